#!/usr/bin/env bash
# Builds the test suite with a sanitizer and runs it through CTest:
#   scripts/sanitize.sh asan   AddressSanitizer + UndefinedBehaviorSanitizer, in build/asan
#   scripts/sanitize.sh tsan   ThreadSanitizer, in build/tsan
# MORVANE_SANITIZE_HOST_TESTS=OFF leaves out the program that loads the built VST3 (it compiles
# JUCE a second time).
set -euo pipefail

kind="${1:-}"
case "$kind" in
    asan) option=MORVANE_ASAN_UBSAN ;;
    tsan) option=MORVANE_TSAN ;;
    *) echo "usage: scripts/sanitize.sh asan|tsan" >&2; exit 2 ;;
esac

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MORVANE_SANITIZE_BUILD_DIR:-$root/build/$kind}"
jobs="${MORVANE_JOBS:-$(nproc)}"

"$root/scripts/deps.sh"

host="${MORVANE_SANITIZE_HOST_TESTS:-ON}"
targets=(MorvaneTests MorvaneEngineTests MorvaneEngineTestsPortable)
[ "$host" = ON ] && targets+=(MorvaneHostTests)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_BUILD_TESTS=ON -DMORVANE_BUILD_BENCH=OFF \
      "-D$option=ON" "-DMORVANE_HOST_TESTS=$host"
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

cd "$build"
ctest --output-on-failure --parallel "$jobs" --timeout 1800
