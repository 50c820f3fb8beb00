#!/usr/bin/env bash
# sound-latency.sh BUILD_DIR [hitch] — how soon a bind's sound starts after
# its trigger, pexlor.exe under Wine: after 5 s of silence (the output's
# stream released in between) and on a running stream (triggered while the
# stream still lingers after the sound before), nine of each, interleaved.
# The trigger is the bind trigger command through the loopback host; the
# start is the first sample of the bind's 1 kHz tone on the null sink's
# monitor, read in 10-ms blocks and placed on the clock by the block that
# arrived soonest. Prints one line, the medians:
#   sound start: after 5 s idle X ms, on a running stream Y ms
# and each trigger's figure on stderr.
# With "hitch": five pairs before a hitch, three right after it and five
# from 60 s after it, a line for each. The hitch holds the output thread off
# while a 15-s tone plays, 300 ms at a time thirty times 150 ms apart, beside
# busy loops on its CPU, so the device runs dry again and again as on a
# machine that stalls; a line after the first says how often the queue
# deepened (the program's debug log) and how deep it was as the hitch ended:
#   hitch: the queue deepened N times, Q frames queued after it
# Run it on a display (tools/wine/with-display.sh); the sound output is a
# PulseAudio null sink of its own (tools/wine/with-null-sink.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: sound-latency.sh BUILD_DIR [hitch]}" && pwd)
step=${2:-}
[ -z "$step" ] || [ "$step" = hitch ] || { echo "sound-latency: no step is named \"$step\" (only hitch)" >&2; exit 2; }
if [ -z "${PEXLOR_LATENCY_SINK:-}" ]; then
  PEXLOR_LATENCY_SINK=1 PEXLOR_NULL_SINK_RECORD=0 exec "$root/tools/wine/with-null-sink.sh" "$0" "$@"
fi
source "$root/tools/wine/program-in-prefix.sh"
start_program "$build" "$build/sound-latency" '{"profiles":[],"binds":[],"settings":{},"defaultsVersion":0}'
mkdir -p "$data/assets"
sox -n -r 48000 -c 2 -b 16 "$data/assets/latency.wav" synth 0.15 sine 1000 vol 0.5
sox -n -r 48000 -c 2 -b 16 "$data/assets/hitch.wav" synth 15 sine 440 vol 0.5

status=0
PYTHONPATH="$root/tools/wine" python3 - "$launch" "$program_log" "$pexlor" "$step" <<'PY' || status=$?
import os, re, statistics, subprocess, sys, threading, time
from host_client import open_host

launch_file, log, pexlor, step = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
RATE, PAIRS, IDLE = 48000, 9, 5.0
THRESHOLD = 0.05 * 32768  # the tone is at half scale
HELD, BETWEEN, TIMES, LOOPS = 0.3, 0.15, 30, 2  # the hitch; held longer than the 100-ms buffer

invoke = open_host(launch_file)
for name in ("latency", "hitch"):
    bind = {"id": name, "name": name.title(), "kind": "sound", "hotkey": "", "asset": f"{name}.wav", "volume": 1}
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

def hold_off_output_thread():
    """The output thread shares one CPU with busy loops and, TIMES times,
    runs there only when nothing else would (SCHED_IDLE) for HELD s, then
    as before for BETWEEN s. Stopping the whole process would not do: Wine's
    own feed to the sound server stops with it, and the buffer never shows
    empty."""
    tasks = f"/proc/{pexlor}/task"
    name = "pexlor-sound-output"[:15]  # as much of a thread's name as the kernel keeps
    tid = next(int(t) for t in os.listdir(tasks) if open(f"{tasks}/{t}/comm").read().strip() == name)
    # The CPU it last ran on, so runs side by side most likely hold theirs off on different ones.
    stat = open(f"{tasks}/{tid}/stat").read()
    cpu = int(stat[stat.rindex(")") + 2 :].split()[36])
    print(f"hitch: the output thread held off on CPU {cpu}", file=sys.stderr)
    affinity, policy, param = os.sched_getaffinity(tid), os.sched_getscheduler(tid), os.sched_getparam(tid)
    loops = []
    try:
        os.sched_setaffinity(tid, {cpu})
        for _ in range(LOOPS):
            loops.append(subprocess.Popen([sys.executable, "-c", "while True: pass"],
                                          preexec_fn=lambda: os.sched_setaffinity(0, {cpu})))
        for _ in range(TIMES):
            os.sched_setscheduler(tid, os.SCHED_IDLE, os.sched_param(0))
            time.sleep(HELD)
            os.sched_setscheduler(tid, policy, param)
            time.sleep(BETWEEN)
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()
        os.sched_setscheduler(tid, policy, param)
        os.sched_setaffinity(tid, affinity)

def log_text():
    return open(log, errors="replace").read()

def trigger(bind="latency"):
    at = time.monotonic()
    invoke("bind_trigger", {"id": bind})
    return at

# (name, idle triggers, running triggers, the log they wrote)
phases = []

def pairs(name, count, first=False):
    began = len(log_text())
    if first:
        trigger()  # the first sound opens the output, once per process
        time.sleep(3)
    idle, running = [], []
    for _ in range(count):
        time.sleep(IDLE)
        idle.append(trigger())
        time.sleep(0.55)  # the tone has ended; the stream lingers
        running.append(trigger())
        time.sleep(0.6)
    phases.append((name, idle, running, log_text()[began:]))

if step != "hitch":
    pairs("sound start", PAIRS, first=True)
else:
    pairs("before the hitch", 5, first=True)
    time.sleep(IDLE)
    began = len(log_text())
    trigger("hitch")
    time.sleep(0.5)
    hold_off_output_thread()
    time.sleep(5)  # the tone, late by the holds, ends and its stream lingers and goes
    to_hitch_end = log_text()
    hitch_log = to_hitch_end[began:]
    ended = time.monotonic()
    pairs("right after it", 3)
    time.sleep(max(0.0, ended + 60 - IDLE - time.monotonic()))
    pairs("60 s after it", 5)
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

def figures(values):
    return " ".join(f"{v:.0f}" for v in values) + " ms"

lines = []
for number, (name, idle, running, text) in enumerate(phases):
    idle_ms, running_ms = [delay_ms(t) for t in idle], [delay_ms(t) for t in running]
    opened = text.count("sound output opened:")
    expected = len(idle) + (number == 0)
    if opened != expected:
        sys.exit(f"sound-latency: {name}, the stream opened {opened} times, not once per idle trigger"
                 f"{' and at the first' if number == 0 else ''} ({expected})")
    print(f"{name}, after idle: {figures(idle_ms)}", file=sys.stderr)
    print(f"{name}, running:    {figures(running_ms)}", file=sys.stderr)
    # Builds that log the depth each stream opens with.
    if queues := re.findall(r"the sound output queues (\d+) frames", text):
        print(f"{name}, queued at each opening: {' '.join(queues)} frames", file=sys.stderr)
    lines.append(f"{name}: after 5 s idle {statistics.median(idle_ms):.0f} ms, "
                 f"on a running stream {statistics.median(running_ms):.0f} ms")
if step == "hitch":
    deepened = hitch_log.count("the sound output ran dry:")
    depths = re.findall(r"(\d+) frames queued from now on", to_hitch_end)
    depth = f"{depths[-1]} frames queued after it" if depths else "the queue as it began"
    lines.insert(1, f"hitch: the queue deepened {deepened} times, {depth}")
print("\n".join(lines))
PY

quit_program sound-latency "$status" || status=1
exit "$status"
