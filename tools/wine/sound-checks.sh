#!/usr/bin/env bash
# sound-checks.sh BUILD_DIR — pexlor.exe's bind sounds under Wine on a
# PulseAudio daemon of its own that starts with no output device at all:
#   the first sound finds no device (logged), a null sink is plugged in, and
#   the next sound is heard on it;
#   then, the program started again with a 5.1 sink as the default (Wine
#   reads a device's format once), a mono sound: each channel's peak (centre
#   and LFE silent); and a 30-s tone while a busy process spins on every
#   core: how long it is heard and its longest gap.
# Prints one line for each. Each sink plays silence at a low latency from
# the moment it is plugged in (see with-null-sink.sh); each recording is its
# monitor. Run it on a display (tools/wine/with-display.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: sound-checks.sh BUILD_DIR}" && pwd)
if [ -z "${PEXLOR_SOUND_CHECKS_SINK:-}" ]; then
  PEXLOR_SOUND_CHECKS_SINK=1 PEXLOR_NULL_SINK_RECORD=0 PEXLOR_NULL_SINK_LATER=1 \
    exec "$root/tools/wine/with-null-sink.sh" "$0" "$@"
fi
source "$root/tools/wine/program-in-prefix.sh"
work="$build/sound-checks"
start_program "$build" "$work" '{"profiles":[],"binds":[],"settings":{},"defaultsVersion":0}'
mkdir -p "$data/assets"
sox -n -r 48000 -c 2 -b 16 "$data/assets/tone.wav" synth 1 sine 1000 vol 0.5
sox -n -r 48000 -c 1 -b 16 "$data/assets/mono.wav" synth 1 sine 1000 vol 0.5
sox -n -r 48000 -c 2 -b 16 "$data/assets/long.wav" synth 30 sine 1000 vol 0.5

checks() {
  PYTHONPATH="$root/tools/wine" python3 - "$1" "$launch" "$program_log" "$work" <<'PY'
import os, signal, subprocess, sys, time
from array import array
from host_client import open_host

step, launch_file, log, work = sys.argv[1:5]
RATE = 48000
STEREO = ["front-left", "front-right"]
SURROUND = ["front-left", "front-right", "front-center", "lfe", "rear-left", "rear-right"]
invoke = open_host(launch_file)
for name in ("tone", "mono", "long"):
    invoke("bind_save", {"bind": {"id": name, "name": name, "kind": "sound", "hotkey": "", "asset": f"{name}.wav", "volume": 1}})

def log_count(text):
    return open(log, errors="replace").read().count(text)

def until(what, probe, seconds=20):
    deadline = time.monotonic() + seconds
    while not probe():
        if time.monotonic() > deadline:
            sys.exit(f"sound-checks: no {what} in {seconds} s")
        time.sleep(0.1)

def stream_args(layout):
    return ["--raw", "--format=s16le", f"--rate={RATE}", f"--channels={len(layout)}", f"--channel-map={','.join(layout)}",
            "--latency-msec=10"]

def plug(sink, layout):
    """A null sink made the default, with silence played on it from now on (the process outlives this script's step)."""
    subprocess.run(["pactl", "load-module", "module-null-sink", f"sink_name={sink}", f"rate={RATE}",
                    f"channels={len(layout)}", f"channel_map={','.join(layout)}"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["pactl", "set-default-sink", sink], check=True)
    subprocess.Popen(["pacat", *stream_args(layout), f"--device={sink}"], stdin=open("/dev/zero", "rb"), start_new_session=True)
    time.sleep(2)  # the sink comes down to the silence's latency

def recorded(sink, layout, bind, seconds):
    """The sink's monitor, one array of samples per channel, over `bind` and `seconds` after it."""
    path = f"{work}/{sink}.raw"
    channels = len(layout)
    recorder = subprocess.Popen(["parec", *stream_args(layout), f"--device={sink}.monitor", path])
    time.sleep(0.5)
    invoke("bind_trigger", {"id": bind})
    time.sleep(seconds + 2.5)  # the monitor's last blocks come late
    recorder.send_signal(signal.SIGINT)
    recorder.wait()
    samples = array("h", open(path, "rb").read()[: os.path.getsize(path) // (2 * channels) * 2 * channels])
    return [samples[c::channels] for c in range(channels)]

def heard(samples):
    """Seconds from the first to the last sample above a tenth of the tones' half scale, and the longest run below it inside, in ms."""
    loud = [i for i, s in enumerate(samples) if abs(s) > 0.05 * 32768]
    if not loud:
        return 0.0, 0.0
    longest = max((b - a for a, b in zip(loud, loud[1:])), default=0)
    return (loud[-1] - loud[0] + 1) / RATE, longest / RATE * 1000

if step == "stereo":
    # A machine without an output device: the first sound finds none.
    invoke("bind_trigger", {"id": "tone"})
    until("warning of a missing device", lambda: log_count("could not open an audio output device") > 0)
    time.sleep(2)  # that sound has been drained
    plug("pexlor_null", STEREO)
    left = recorded("pexlor_null", STEREO, "tone", 1)[0]
    length, _ = heard(left)
    print(f"first sound with no device: warned {log_count('could not open an audio output device')} time(s); "
          f"the next after a sink appeared: peak {max(map(abs, left), default=0) / 32768:.3f}, heard {length:.3f} s")
    plug("pexlor_surround", SURROUND)  # the next start's default
else:
    channels = recorded("pexlor_surround", SURROUND, "mono", 1)
    print(f"mono sound on a 5.1 sink ({log_count('sound output opened: 48000 Hz, 6 channels')} stream of 6 channels), "
          "peak per channel: " + " ".join(f"{name} {max(map(abs, c), default=0) / 32768:.3f}" for name, c in zip(SURROUND, channels)))
    time.sleep(2)  # the stream has lingered and gone
    busy = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(os.cpu_count())]
    try:
        length, gap = heard(recorded("pexlor_surround", SURROUND, "long", 30)[0])
    finally:
        for process in busy:
            process.kill()
            process.wait()
    print(f"a 30-s stereo tone on it with {len(busy)} busy processes, one a core: front left heard {length:.3f} s, "
          f"its longest gap {gap:.1f} ms")
PY
}

status=0
checks stereo || status=$?
quit_program sound-checks "$status" || status=1
if [ "$status" = 0 ]; then
  run_program
  checks surround || status=$?
  quit_program sound-checks "$status" || status=1
fi
exit "$status"
