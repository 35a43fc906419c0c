#!/usr/bin/env bash
# Runs Morvane's LV2 in jalv, LV2's own host, on a JACK server with no sound card (the dummy driver),
# as a JACK transport master at 90 and at 140 BPM: the synced delay's echo must come a quarter note
# (within 1 ms) after an impulse, so the host's tempo reaches the plug-in. Prints PASS or FAIL for each.
#
#   scripts/jalv-tempo-check.sh [Morvane.lv2]
#
# The bundle defaults to the test build's. Installs jackd2, jalv and Python's JACK client when they are
# missing (CI leaves this out). Everything runs with HOME pointed at a temporary folder whose settings
# record the factory bank as offered, so the plug-in starts at its parameters' defaults.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bundle="${1:-${MORVANE_BUILD_DIR:-$root/build/tests}/Morvane_artefacts/Release/LV2/Morvane.lv2}"
uri="${MORVANE_LV2_URI:-https://tarnwick.com/plugins/morvane}"

if [ ! -f "$bundle/manifest.ttl" ]; then
    echo "No LV2 bundle at $bundle (build Morvane_LV2 first, or name one)." >&2
    exit 2
fi

if ! command -v jalv > /dev/null || ! command -v jackd > /dev/null || ! /usr/bin/python3 -c "import jack, numpy" 2> /dev/null; then
    echo "Installing jackd2, jalv and Python's JACK client"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends jackd2 jalv python3-jack-client python3-numpy
fi

scratch="$(cd "$(mktemp -d "${TMPDIR:-/tmp}/morvane-jalv-XXXXXX")" && pwd)"
export HOME="$scratch/home" JACK_DEFAULT_SERVER="morvane-check-$$" JACK_NO_AUDIO_RESERVATION=1
export XDG_CONFIG_HOME="$HOME/.config"
export LV2_PATH="$(cd "$(dirname "$bundle")" && pwd):/usr/lib/lv2"
mkdir -p "$XDG_CONFIG_HOME/Tarnwick"
names="$(cd "$root/resources/presets" && ls -- *.mrvp | sed 's/\.mrvp$//' | paste -sd/)"
printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<PROPERTIES>\r\n  <VALUE name="factory_presets" val="%s"/>\r\n</PROPERTIES>\r\n' "$names" \
    > "$XDG_CONFIG_HOME/Tarnwick/Morvane.prefs"

jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$scratch/jackd.log" 2>&1 &
jackd_pid=$!
trap 'kill "$jackd_pid" 2> /dev/null; wait 2> /dev/null; rm -rf "$scratch"' EXIT
sleep 2

status=0

for bpm in 90 140; do
    # The delay alone, synced to a quarter note ("1/4" is 8 on its port), with no feedback.
    sleep 20 | timeout 15 jalv -n Morvane -c Dry_Wet=100 -c Buffer_Repeats=1 -c Delay_Mix=100 -c Delay_Feedback=0 \
        -c Delay_Sync=1 -c Delay_Synced_Time=8 "$uri" > "$scratch/jalv-$bpm.log" 2>&1 &
    jalv_pid=$!
    sleep 3
    /usr/bin/python3 "$root/scripts/jalv-tempo-probe.py" "$bpm" || status=1
    kill "$jalv_pid" 2> /dev/null || true
    wait "$jalv_pid" 2> /dev/null || true
done

[ "$status" = 0 ] && echo PASS || echo FAIL
exit "$status"
