#!/usr/bin/env bash
# Loads Morvane in Ardour 7 as a new user would and saves and loads a preset through Ardour's own
# preset calls, headless: Debian's ardour, its Lua session tool ardour7-lua and the "None (Dummy)"
# backend, after ardour-vst3-scanner has scanned the bundle. A hang fails it after a timeout.
#
#   scripts/ardour-preset-check.sh [Morvane.vst3]
#
# The bundle defaults to the test build's. Installs Ardour when it is missing (a large install, so CI
# leaves this out). Ardour runs with HOME and XDG_* pointed at a temporary folder, never the user's.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bundle="${1:-${MORVANE_BUILD_DIR:-$root/build/tests}/Morvane_artefacts/Release/VST3/Morvane.vst3}"
timeout_seconds="${MORVANE_ARDOUR_TIMEOUT:-120}"

if [ ! -d "$bundle" ]; then
    echo "No bundle at $bundle (build Morvane_VST3 first, or name one)." >&2
    exit 2
fi

if ! command -v ardour7-lua > /dev/null || [ ! -x /usr/lib/ardour7/ardour-vst3-scanner ]; then
    echo "Installing Ardour"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends ardour
fi

scratch="$(cd "$(mktemp -d "${TMPDIR:-/tmp}/morvane-ardour-XXXXXX")" && pwd)"  # absolute: the plug-in ignores a relative XDG_CONFIG_HOME
trap 'rm -rf "$scratch"' EXIT

export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME/.vst3"
cp -R "$bundle" "$HOME/.vst3/Morvane.vst3"
# Ardour takes the scanner's cache for stale when the module is not older than it, to the second.
find "$HOME/.vst3" -exec touch -d '1 minute ago' {} +

echo "Scanning $bundle"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout "$timeout_seconds" \
    /usr/lib/ardour7/ardour-vst3-scanner -q "$HOME/.vst3/Morvane.vst3"

echo "Saving and loading a preset in ardour7-lua (timeout ${timeout_seconds} s)"
status=0
timeout -k 10 "$timeout_seconds" ardour7-lua "$root/scripts/ardour-preset-check.lua" "$scratch/session" \
    > "$scratch/ardour.log" 2>&1 || status=$?
grep -v -e '^\[WARNING\]' -e '^\[INFO\]' "$scratch/ardour.log" || true

if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    echo "FAIL: Ardour did not finish within ${timeout_seconds} s (hung)"
    exit 1
fi

if [ "$status" != 0 ] || ! grep -q '^PASS$' "$scratch/ardour.log"; then
    echo "FAIL: ardour7-lua exited with $status"
    exit 1
fi
