#!/usr/bin/env bash
# Builds the three test programs (and the VST3 and LV2 the host tests load, and the standalone program for
# the package) and runs them all through CTest, the package's test last,
# then runs the in-process and engine tests again built with AddressSanitizer +
# UndefinedBehaviorSanitizer (MORVANE_SKIP_SANITIZERS=1 leaves that out).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MORVANE_BUILD_DIR:-$root/build/tests}"
jobs="${MORVANE_JOBS:-$(nproc)}"

"$root/scripts/deps.sh"

# ccache keys on paths relative to the checkout, so a fresh clone elsewhere reuses what was compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_TESTS=ON -DMORVANE_BUILD_BENCH=OFF
cmake --build "$build" --parallel "$jobs" --target MorvaneTests MorvaneEngineTests MorvaneEngineTestsPortable MorvaneHostTests Morvane_VST3 Morvane_LV2 Morvane_Standalone

(cd "$build" && ctest --output-on-failure --parallel "$jobs" --timeout 900 --label-exclude package)
# Last, the Debian package of what was built (scripts/package.sh on this build folder).
(cd "$build" && ctest --output-on-failure --timeout 900 --label-regex package)

if [ "${MORVANE_SKIP_SANITIZERS:-0}" != 1 ]; then
    MORVANE_SANITIZE_BUILD_DIR="${build}-asan" MORVANE_SANITIZE_HOST_TESTS=OFF "$root/scripts/sanitize.sh" asan
fi
