#!/usr/bin/env bash
# Builds what the tests need and runs them all through CTest.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MORVANE_BUILD_DIR:-$root/build/tests}"
jobs="${MORVANE_JOBS:-$(nproc)}"

"$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_TESTS=ON -DMORVANE_BUILD_BENCH=OFF
cmake --build "$build" --parallel "$jobs" --target MorvaneTests

cd "$build"
ctest --output-on-failure --parallel "$jobs" --timeout 900
