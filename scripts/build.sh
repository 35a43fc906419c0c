#!/usr/bin/env bash
# Builds the plug-in and installs it.
#   scripts/build.sh         as root: installs what the build needs, then the VST3, the LV2 and the
#                            standalone program for every user, under /usr/local
#   scripts/build.sh --user  for the running user alone, without root: ~/.vst3, ~/.lv2, ~/.local
# The factory presets come with the plug-in: its first instance writes them into the user's preset folder.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MORVANE_BUILD_DIR:-$root/build/release}"
jobs="${MORVANE_JOBS:-$(nproc)}"

user=0
case "${1:-}" in
    --user) user=1 ;;
    "") ;;
    *) echo "usage: $0 [--user]" >&2; exit 2 ;;
esac

if [ "$(id -u)" -eq 0 ]; then
    "$root/scripts/deps.sh"
else
    missing="$("$root/scripts/deps.sh" --missing)"
    if [ -n "$missing" ]; then
        echo "These Debian packages are missing; install them as root, then run this again:" >&2
        echo "  apt-get install $missing" >&2
        exit 1
    fi
    if [ "$user" -eq 0 ]; then
        echo "Installing for every user needs root; for yourself alone: $0 --user" >&2
        exit 1
    fi
fi

if [ "$user" -eq 1 ]; then
    options=(-DCMAKE_INSTALL_PREFIX="$HOME/.local" -DMORVANE_INSTALL_VST3_DIR="$HOME/.vst3" -DMORVANE_INSTALL_LV2_DIR="$HOME/.lv2")
else
    options=(-DCMAKE_INSTALL_PREFIX=/usr/local -DMORVANE_INSTALL_VST3_DIR=lib/vst3 -DMORVANE_INSTALL_LV2_DIR=lib/lv2)
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_TESTS=OFF -DMORVANE_BUILD_BENCH=OFF "${options[@]}"
cmake --build "$build" --parallel "$jobs" --target Morvane_VST3 Morvane_LV2 Morvane_Standalone
cmake --install "$build" --strip

if [ "$user" -eq 1 ]; then
    echo "Installed $HOME/.vst3/Morvane.vst3, $HOME/.lv2/Morvane.lv2 and $HOME/.local/bin/Morvane"
else
    echo "Installed /usr/local/lib/vst3/Morvane.vst3, /usr/local/lib/lv2/Morvane.lv2 and /usr/local/bin/Morvane"
fi
