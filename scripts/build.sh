#!/usr/bin/env bash
# Installs what the build needs, builds the plug-in and installs it:
# the VST3 into ~/.vst3, the LV2 into ~/.lv2 and the standalone program into /usr/local/bin.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MORVANE_BUILD_DIR:-$root/build/release}"
jobs="${MORVANE_JOBS:-$(nproc)}"

"$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_TESTS=OFF -DMORVANE_BUILD_BENCH=OFF
cmake --build "$build" --parallel "$jobs" --target Morvane_VST3 Morvane_LV2 Morvane_Standalone

artefacts="$build/Morvane_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Morvane.vst3"
cp -R "$artefacts/VST3/Morvane.vst3" "$HOME/.vst3/"
mkdir -p "$HOME/.lv2"
rm -rf "$HOME/.lv2/Morvane.lv2"
cp -R "$artefacts/LV2/Morvane.lv2" "$HOME/.lv2/"
install -m 755 "$artefacts/Standalone/Morvane" /usr/local/bin/Morvane
"$root/scripts/install-presets.sh" "${XDG_CONFIG_HOME:-$HOME/.config}/Audio/Presets/Tarnwick/Morvane"

echo "Installed $HOME/.vst3/Morvane.vst3, $HOME/.lv2/Morvane.lv2 and /usr/local/bin/Morvane"
