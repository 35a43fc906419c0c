#!/usr/bin/env bash
# Builds the Debian package of the release build and prints its path as its last line.
#   scripts/package.sh [build folder]
# Without a folder it configures and builds a release build in build/release. Given one (the test
# build builds the same shipped modules), it builds only what is missing there, the standalone program
# perhaps, so CI packages without compiling the plug-in again. The files and where they go are the
# install rules' (cmake/Install.cmake), installed under /usr; Depends comes from dpkg-shlibdeps.
set -euo pipefail
umask 022

root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${MORVANE_JOBS:-$(nproc)}"

if [ $# -gt 1 ]; then
    echo "usage: $0 [build folder]" >&2
    exit 2
fi

if [ $# -eq 1 ]; then
    build="$(cd "$1" && pwd)"
else
    build="${MORVANE_BUILD_DIR:-$root/build/release}"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_TESTS=OFF -DMORVANE_BUILD_BENCH=OFF >&2
fi

cache="$build/CMakeCache.txt"
setting() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }

if [ ! -f "$cache" ]; then
    echo "$build is no configured build folder" >&2
    exit 1
fi
if [ "$(setting CMAKE_BUILD_TYPE)" != Release ] || [ "$(setting MORVANE_ASAN_UBSAN)" = ON ] || [ "$(setting MORVANE_TSAN)" = ON ]; then
    echo "$build is not a plain release build: no package from it" >&2
    exit 1
fi
for folder in "$(setting MORVANE_INSTALL_VST3_DIR)" "$(setting MORVANE_INSTALL_LV2_DIR)"; do
    case "$folder" in
        /*) echo "$build installs into a user's folders (scripts/build.sh --user): no package from it" >&2; exit 1 ;;
    esac
done

cmake --build "$build" --parallel "$jobs" --target Morvane_VST3 Morvane_LV2 Morvane_Standalone >&2

version="$(setting CMAKE_PROJECT_VERSION)"
arch="$(dpkg --print-architecture)"
work="$build/package"
stage="$work/morvane_${version}_$arch"
deb="$work/morvane_${version}_$arch.deb"

rm -rf "$stage" "$deb"
mkdir -p "$stage/DEBIAN"
# cmake --install records what it installed in the build folder: the staging leaves the record of
# an install from that folder (scripts/build.sh) as it was.
manifest="$build/install_manifest.txt"
[ -f "$manifest" ] && cp "$manifest" "$work/install_manifest.txt"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >&2
if [ -f "$work/install_manifest.txt" ]; then mv "$work/install_manifest.txt" "$manifest"; else rm -f "$manifest"; fi

# As dh_strip does: no debugging symbols, no notes or comments in what ships.
binaries=("$stage/usr/bin/Morvane" "$stage"/usr/lib/vst3/Morvane.vst3/Contents/*/Morvane.so "$stage"/usr/lib/lv2/Morvane.lv2/*.so)
strip --strip-unneeded --remove-section=.comment --remove-section=.note "${binaries[@]}"

# dpkg-shlibdeps reads the package's name from a debian/control of its own folder.
mkdir -p "$work/shlibdeps/debian"
printf 'Source: morvane\n\nPackage: morvane\nArchitecture: any\n' > "$work/shlibdeps/debian/control"
shlibs="$(cd "$work/shlibdeps" && dpkg-shlibdeps -O "${binaries[@]/#/-e}")"
shlibs="${shlibs#shlibs:Depends=}"

# JUCE opens the X11 libraries itself (dlopen) to show the editor and the program's window.
depends="$shlibs, libx11-6, libxcursor1, libxext6, libxinerama1, libxrandr2, libxrender1"

cat > "$stage/DEBIAN/control" <<CONTROL
Package: morvane
Version: $version
Architecture: $arch
Maintainer: Tarnwick <plugins@tarnwick.com>
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Suggests: jackd
Section: sound
Priority: optional
Homepage: https://tarnwick.com/plugins/morvane
Description: buffer-repeat and grain-delay audio effect (VST3, LV2, standalone)
 Morvane is a stereo audio effect: a buffer repeat that replays slices of
 the input a chosen number of times at a chosen speed, and a sixteen-grain
 delay, side by side, each with a resonant multimode filter, followed by a
 tempo-syncable feedback delay and a dry/wet mix. Four wavetable LFOs
 modulate sixteen targets through patch cords.
 .
 This package holds the VST3 plug-in, the LV2 plug-in and a standalone
 program for JACK or ALSA. Each user's first instance writes the factory
 presets into that user's preset folder.
CONTROL

(cd "$stage" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | LC_ALL=C sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"

dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >&2

if command -v lintian > /dev/null; then
    lintian --fail-on error "$deb" >&2
fi

echo "$deb"
