# A JACK client for scripts/jalv-tempo-check.sh: the transport's timebase master at the tempo given,
# it rolls the transport, plays one impulse into jalv's Morvane and records what comes back, then
# prints how many samples after the direct sound the synced delay's echo comes.
import sys
import time

import jack
import numpy as np

bpm = float(sys.argv[1])
client = jack.Client("morvane-tempo-probe")
impulse = client.outports.register("impulse")
record = client.inports.register("record")
rate = client.samplerate
impulse_at = int(2.0 * rate)
blocks = []
frame = 0


@client.set_process_callback
def process(frames):
    global frame
    out = impulse.get_array()
    out[:] = 0.0

    if frame <= impulse_at < frame + frames:
        out[impulse_at - frame] = 1.0

    blocks.append(np.array(record.get_array(), copy=True))
    frame += frames


# Only the tempo matters to the delay: the bar and the beat stay at the start.
def timebase(state, blocksize, position, new_position):
    position.valid |= jack.POSITION_BBT
    position.bar, position.beat, position.tick, position.bar_start_tick = 1, 1, 0, 0.0
    position.beats_per_minute = bpm
    position.beats_per_bar = 4.0
    position.beat_type = 4.0
    position.ticks_per_beat = 1920.0


client.set_timebase_callback(timebase, False)

with client:
    client.connect(impulse, "Morvane:audio_in_1")
    client.connect("Morvane:audio_out_1", record)
    client.transport_start()
    time.sleep(5.0)
    client.transport_stop()

# The recording may lag the impulse by a period (the graph is a loop): the direct sound is found
# first, the echo more than 4000 samples after it.
signal = np.abs(np.concatenate(blocks)[impulse_at:])
direct = int(np.argmax(signal[:4000]))
echo = direct + 4000 + int(np.argmax(signal[direct + 4000:]))
quarter = rate * 60.0 / bpm
ok = abs((echo - direct) - quarter) <= rate / 1000.0
print(f"{'PASS' if ok else 'FAIL'}: tempo {bpm:g}: the synced delay's echo comes {echo - direct} samples after the direct sound (a quarter note: {quarter:.0f})")
sys.exit(0 if ok else 1)
