#!/usr/bin/env bash
# Loads Morvane's LV2 in Ardour 7 by its URI as a new user would, headless: Debian's ardour, its Lua
# session tool ardour7-lua and the "None (Dummy)" backend (scripts/ardour-lv2-check.lua). Each case
# prints PASS or FAIL:
#   reload    a saved session reopens with the plug-in's state byte for byte as it was saved
#   preset    a user preset, loaded after the state has moved, gives back the state it saved
#   controls  after that preset load, Ardour's controls of the plug-in's ports show the preset's values
#   write     a control moved during a pass in Write mode is recorded as automation
#   tempo     at 90 and at 140 BPM, the synced delay's echo comes a quarter note (within 1 ms) after
#             an impulse, as Ardour plays it: the tempo reaches the plug-in
#   damaged   sessions whose saved state string begins "-1." or "2000000000." still open
# Ardour dumps the plug-in's state into a preset (save_preset); the dumps' state strings are
# compared. A hang fails a case after a timeout.
#
#   scripts/ardour-lv2-check.sh [Morvane.lv2]
#
# The bundle defaults to the test build's. Installs Ardour when it is missing (a large install, so CI
# leaves this out). Ardour runs with HOME and XDG_* pointed at a temporary folder, never the user's.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bundle="${1:-${MORVANE_BUILD_DIR:-$root/build/tests}/Morvane_artefacts/Release/LV2/Morvane.lv2}"
uri="${MORVANE_LV2_URI:-https://tarnwick.com/plugins/morvane}"
timeout_seconds="${MORVANE_ARDOUR_TIMEOUT:-120}"
# ardour7-lua 7.3 sometimes dies by itself on exit (heap corruption in its own teardown); a step
# that crashes after printing DONE is as good as done, one that crashes before it runs again.
attempts="${MORVANE_ARDOUR_ATTEMPTS:-3}"

if [ ! -f "$bundle/manifest.ttl" ]; then
    echo "No LV2 bundle at $bundle (build Morvane_LV2 first, or name one)." >&2
    exit 2
fi

if ! command -v ardour7-lua > /dev/null; then
    echo "Installing Ardour"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends ardour
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/morvane-ardour-lv2-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
unset LV2_PATH
mkdir -p "$HOME/.lv2"
cp -R "$bundle" "$HOME/.lv2/Morvane.lv2"

# Two Lua DSP probes on Ardour's script path for the tempo case: one sends an impulse 0.25 s into
# every 2 s the transport rolls, the other finds the loudest sample 0.2 s to 1.9 s after each and
# keeps its delay. Both count the same rolling samples.
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts"
cat > "$XDG_CONFIG_HOME/ardour7/scripts/morvane_check_impulses.lua" <<'LUA'
ardour { ["type"] = "dsp", name = "Morvane Check Impulses", category = "Utility", license = "MIT", author = "Morvane", description = [[test probe]] }
function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end
function dsp_init (rate) period = 2 * rate; offset = math.floor (0.25 * rate); done = 0 end
function dsp_run (ins, outs, n)
	local rolling = Session:transport_rolling ()
	local a = {}
	for i = 1, n do a[i] = (rolling and (done + i - 1) % period == offset) and 1.0 or 0.0 end
	for c = 1, 2 do outs[c]:set_table (a, n) end
	if rolling then done = done + n end
end
LUA
cat > "$XDG_CONFIG_HOME/ardour7/scripts/morvane_check_echoes.lua" <<'LUA'
ardour { ["type"] = "dsp", name = "Morvane Check Echoes", category = "Utility", license = "MIT", author = "Morvane", description = [[test probe]] }
function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end
function dsp_init (rate)
	period = 2 * rate; offset = math.floor (0.25 * rate); from = math.floor (0.2 * rate); to = math.floor (1.9 * rate)
	done = 0; peak = 0; at = -1
	self:shmem ():allocate (2)
	self:shmem ():clear ()
end
function dsp_run (ins, outs, n)
	if ins[1] ~= outs[1] then ARDOUR.DSP.copy_vector (outs[1]:offset (0), ins[1]:offset (0), n) end
	if ins[2] ~= outs[2] then ARDOUR.DSP.copy_vector (outs[2]:offset (0), ins[2]:offset (0), n) end
	if not Session:transport_rolling () then return end
	local a = ins[1]:array ()
	for i = 1, n do
		local since = (done + i - 1 - offset) % period
		if since == to and done + i - 1 > offset then
			self:shmem ():atomic_set_int (0, self:shmem ():atomic_get_int (0) + 1)
			self:shmem ():atomic_set_int (1, at)
			peak = 0; at = -1
		elseif since >= from and since < to and math.abs (a[i]) > peak then
			peak = math.abs (a[i]); at = since
		end
	end
	done = done + n
end
LUA

# Runs one step of the Lua script on a session folder (with the step's own arguments after the log);
# its output goes to the log named.
run_step() {
    local step="$1" session="$2" log="$3" status attempt
    shift 3
    for ((attempt = 1; attempt <= attempts; attempt++)); do
        status=0
        timeout -k 10 "$timeout_seconds" ardour7-lua "$root/scripts/ardour-lv2-check.lua" "$step" "$session" "$uri" "$@" \
            > "$log" 2>&1 || status=$?
        grep -v -e '^\[WARNING\]' -e '^\[INFO\]' "$log" | sed 's/^/    /'

        if [ "$status" = 124 ] || [ "$status" = 137 ]; then
            echo "    ardour7-lua did not finish within ${timeout_seconds} s (hung)"
            return 1
        fi
        if grep -q '^DONE$' "$log"; then
            [ "$status" = 0 ] || echo "    (ardour7-lua exited with $status after finishing)"
            return 0
        fi
        if grep -q '^FAIL' "$log" || [ "$status" -lt 128 ]; then
            return 1
        fi
        echo "    ardour7-lua crashed (exit $status) before finishing; attempt $attempt of $attempts"
    done
    return 1
}

# The plug-in's state string in a preset or state file Ardour wrote.
state_string() {
    grep -h -o ':StateString> *"[^"]*"' "$1" | sed 's/^[^"]*"//; s/"$//'
}

preset_file() {
    find "$HOME/.lv2" -path "*_$1.lv2/$1.ttl" | head -n 1
}

# The state file that the session's XML names for the plug-in.
session_state_file() {
    local session="$1" xml dir
    xml="$session/lv2-check.ardour"
    dir="$(grep -o 'state-dir="[^"]*"' "$xml" | head -n 1 | sed 's/state-dir="//; s/"$//')"
    [ -n "$dir" ] || return 1
    find "$session/plugins" -path "*/$dir/*.ttl" ! -name manifest.ttl | head -n 1
}

failures=0
report() {
    echo "$1: $2"
    [ "$1" = PASS ] || failures=$((failures + 1))
}

session="$scratch/session"
echo "Creating a session with <$uri> (timeout ${timeout_seconds} s per step)"
if ! run_step create "$session" "$scratch/create.log"; then
    echo "FAIL: could not set up a session with the plug-in; no case ran"
    exit 1
fi

saved="$(state_string "$(preset_file Saved)")"
state_file="$(session_state_file "$session")"
if [ -z "$saved" ] || [ -z "$state_file" ]; then
    echo "FAIL: found no saved state to compare (preset Saved: '$(preset_file Saved)', session state: '$state_file')"
    exit 1
fi
cp -R "$session" "$scratch/saved-session"

echo "Reopening the session, then loading a preset"
reload_ok=0
run_step reload "$session" "$scratch/reload.log" && reload_ok=1

reloaded="$(state_string "$(preset_file Reloaded)" 2> /dev/null)"
if [ -z "$reloaded" ]; then
    report FAIL "reload: no state could be read after reopening the session"
elif [ "$(state_string "$state_file")" = "$saved" ] && [ "$reloaded" = "$saved" ]; then
    report PASS "reload: the reopened session's state equals the saved one byte for byte (${#saved} characters)"
else
    report FAIL "reload: the state after reopening the session differs from the saved one"
fi

moved="$(state_string "$(preset_file Moved)" 2> /dev/null)"
loaded="$(state_string "$(preset_file Loaded)" 2> /dev/null)"
if [ "$reload_ok" = 1 ] && [ -n "$moved" ] && [ "$moved" != "$saved" ] && [ "$loaded" = "$saved" ]; then
    report PASS "preset: loading the preset Saved gave back its state byte for byte"
elif [ "$reload_ok" = 1 ] && [ -n "$moved" ] && [ "$moved" = "$saved" ]; then
    report FAIL "preset: moving the parameters did not change the state, so the preset load proves nothing"
elif [ "$reload_ok" = 1 ]; then
    report FAIL "preset: the state after loading the preset Saved differs from the preset"
else
    report FAIL "preset: the step did not finish"
fi

if grep -q '^CONTROLS:' "$scratch/reload.log"; then
    report PASS "controls: after loading the preset Saved, Ardour's controls show its values"
else
    report FAIL "controls: Ardour's controls do not show the loaded preset's values (or the step did not get there)"
fi

if grep -q '^WRITE:' "$scratch/reload.log"; then
    report PASS "write: $(grep '^WRITE:' "$scratch/reload.log" | sed 's/^WRITE: //')"
else
    report FAIL "write: a control moved in a Write pass was not recorded (or the step did not get there)"
fi

for bpm in 90 140; do
    echo "Playing impulses through the plug-in at $bpm BPM"
    if run_step tempo "$scratch/tempo-$bpm" "$scratch/tempo.log" "$bpm"; then
        echo_samples="$(sed -n 's/^ECHO \([0-9]*\) samples.*/\1/p' "$scratch/tempo.log")"
        expected=$((48000 * 60 / bpm))
        if [ -n "$echo_samples" ] && [ "$(( echo_samples > expected ? echo_samples - expected : expected - echo_samples ))" -le 48 ]; then
            report PASS "tempo $bpm: the synced delay's echo comes $echo_samples samples after the impulse (a quarter note: $expected)"
        else
            report FAIL "tempo $bpm: the echo comes ${echo_samples:-no} samples after the impulse, not a quarter note ($expected)"
        fi
    else
        report FAIL "tempo $bpm: the step did not finish"
    fi
done

for damage in "-1." "2000000000."; do
    damaged="$scratch/damaged-$damage"
    cp -R "$scratch/saved-session" "$damaged"
    file="$(session_state_file "$damaged")"
    # The state string is the state's size, a dot and the state in base 64: the size is replaced.
    sed -i "s/\(:StateString> *\"\)[0-9]*\./\1$damage/" "$file"
    if ! grep -q ":StateString> *\"$damage" "$file"; then
        report FAIL "damaged $damage: could not damage $file"
        continue
    fi

    echo "Opening a session whose saved state begins \"$damage\""
    if run_step open "$damaged" "$scratch/damaged.log"; then
        report PASS "damaged $damage: the session opens with the plug-in"
    else
        report FAIL "damaged $damage: the session does not open"
    fi
done

if [ "$failures" = 0 ]; then
    echo "PASS"
else
    echo "FAIL: $failures case(s)"
    exit 1
fi
