#!/usr/bin/env bash
# sound-latency.sh BUILD_DIR — how soon a bind's sound starts after its
# trigger, pexlor.exe under Wine: after 5 s of silence (the output's stream
# released in between) and on a running stream (triggered while the stream
# still lingers after the sound before), nine of each, interleaved. The
# trigger is the bind trigger command through the loopback host; the start
# is the first sample of the bind's 1 kHz tone on the null sink's monitor,
# read in 10-ms blocks and placed on the clock by the block that arrived
# soonest. Prints one line, the medians:
#   sound start: after 5 s idle X ms, on a running stream Y ms
# and each trigger's figure on stderr. Run it on a display
# (tools/wine/with-display.sh); the sound output is a PulseAudio null sink of
# its own (tools/wine/with-null-sink.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: sound-latency.sh BUILD_DIR}" && pwd)
if [ -z "${PEXLOR_LATENCY_SINK:-}" ]; then
  PEXLOR_LATENCY_SINK=1 PEXLOR_NULL_SINK_RECORD=0 exec "$root/tools/wine/with-null-sink.sh" "$0" "$@"
fi
source "$root/tools/wine/program-in-prefix.sh"
start_program "$build" "$build/sound-latency" '{"profiles":[],"binds":[],"settings":{},"defaultsVersion":0}'
mkdir -p "$data/assets"
sox -n -r 48000 -c 2 -b 16 "$data/assets/latency.wav" synth 0.15 sine 1000 vol 0.5

status=0
PYTHONPATH="$root/tools/wine" python3 - "$launch" "$program_log" <<'PY' || status=$?
import statistics, subprocess, sys, threading, time
from host_client import open_host

launch_file, log = sys.argv[1], sys.argv[2]
RATE, PAIRS, IDLE = 48000, 9, 5.0
THRESHOLD = 0.05 * 32768  # the tone is at half scale

invoke = open_host(launch_file)
bind = {"id": "latency", "name": "Latency", "kind": "sound", "hotkey": "", "asset": "latency.wav", "volume": 1}
invoke("bind_save", {"bind": bind})

recorder = subprocess.Popen(["parec", "--device=pexlor_null.monitor", "--raw", "--format=s16le", f"--rate={RATE}",
                             "--channels=2", "--latency-msec=10"], stdout=subprocess.PIPE)
recorded = bytearray()
arrivals = []  # (monotonic time a block arrived, frames recorded with it)

def read():
    while chunk := recorder.stdout.read1(65536):
        now = time.monotonic()
        recorded.extend(chunk)
        arrivals.append((now, len(recorded) // 4))

reader = threading.Thread(target=read)
reader.start()
while not arrivals:
    time.sleep(0.05)

def trigger():
    at = time.monotonic()
    invoke("bind_trigger", {"id": "latency"})
    return at

trigger()  # the first sound opens the output, once per process
time.sleep(3)
idle, running = [], []
for _ in range(PAIRS):
    time.sleep(IDLE)
    idle.append(trigger())
    time.sleep(0.55)  # the tone has ended; the stream lingers
    running.append(trigger())
    time.sleep(0.6)
recorder.terminate()
reader.join()

# Frame 0's time: no block can arrive before its frames were recorded.
zero = min(at - frames / RATE for at, frames in arrivals)
left = memoryview(recorded)[: len(recorded) // 4 * 4].cast("h")[::2]

def delay_ms(at):
    first = max(0, int((at - zero) * RATE))
    for frame in range(first, min(len(left), first + 2 * RATE)):
        if abs(left[frame]) > THRESHOLD:
            return (zero + frame / RATE - at) * 1000
    sys.exit(f"sound-latency: no tone within 2 s of a trigger at {at - zero:.3f} s")

idle_ms, running_ms = [delay_ms(t) for t in idle], [delay_ms(t) for t in running]
opened = open(log, errors="replace").read().count("sound output opened:")
if opened != PAIRS + 1:
    sys.exit(f"sound-latency: the stream opened {opened} times, not at the first trigger and once per idle trigger ({PAIRS + 1})")
print("after idle: " + " ".join(f"{v:.0f}" for v in idle_ms) + " ms", file=sys.stderr)
print("running:    " + " ".join(f"{v:.0f}" for v in running_ms) + " ms", file=sys.stderr)
print(f"sound start: after 5 s idle {statistics.median(idle_ms):.0f} ms, on a running stream {statistics.median(running_ms):.0f} ms")
PY

quit_program sound-latency "$status" || status=1
exit "$status"
