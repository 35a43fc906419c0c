#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
# deps.sh --missing only prints the missing ones, on one line, and installs nothing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache patch
    juce-modules-source googletest libgtest-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev libgl-dev
    xvfb xauth libxtst-dev
    openbox
    liblilv-dev lv2-dev lilv-utils sordi
    dpkg-dev lintian
    libebur128-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${1:-}" = --missing ]; then
    echo "${missing[*]}"
    exit 0
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
