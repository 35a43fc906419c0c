#!/usr/bin/env bash
# Builds the test suite with a sanitizer and runs it through CTest:
#   scripts/sanitize.sh asan   AddressSanitizer + UndefinedBehaviorSanitizer, in build/asan
#   scripts/sanitize.sh tsan   ThreadSanitizer, in build/tsan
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

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_BUILD_TESTS=ON -DMORVANE_BUILD_BENCH=OFF "-D$option=ON"
cmake --build "$build" --parallel "$jobs" --target MorvaneTests

cd "$build"
ctest --output-on-failure --parallel "$jobs" --timeout 1800
