#!/usr/bin/env bash
# Copies the factory presets into a preset folder: install-presets.sh <dest>.
# A preset already there under the same name is the user's and stays as it is.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: $0 <preset folder>" >&2
    exit 2
fi

bank="$(cd "$(dirname "$0")/.." && pwd)/resources/presets"
dest="$1"

mkdir -p "$dest"

missing=()
for preset in "$bank"/*.mrvp; do
    target="$dest/${preset##*/}"
    # -e is false for a dangling link, which cp would follow: test -L as well.
    if [ ! -e "$target" ] && [ ! -L "$target" ]; then
        missing+=("$preset")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    cp -- "${missing[@]}" "$dest/"
fi
