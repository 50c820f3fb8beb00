#!/usr/bin/env bash
# idle-cost.sh BUILD_DIR — pexlor.exe's CPU under Wine while nothing
# happens, with the crosshair, the audio radar and the status panel on: over
# 30 s before any sound, then over 30 s after a switch sound (the crosshair
# switched off and on again through the loopback host, its two clips heard
# out first). CPU is utime+stime from /proc of the processes of this prefix
# whose name is pexlor.exe, as a share of one core; the prefix's wineserver
# (wineserver or wineserver64) is printed beside it, since a Wine process's
# waits and wakes land there.
# Run it on a display (tools/wine/with-display.sh); the sound output is a
# PulseAudio null sink of its own (tools/wine/with-null-sink.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: idle-cost.sh BUILD_DIR}" && pwd)
if [ -z "${PEXLOR_IDLE_COST_SINK:-}" ]; then
  PEXLOR_IDLE_COST_SINK=1 PEXLOR_NULL_SINK_RECORD=0 exec "$root/tools/wine/with-null-sink.sh" "$0" "$@"
fi
source "$root/tools/wine/program-in-prefix.sh"
start_program "$build" "$build/idle-cost" '{"profiles":[],"binds":[],"settings":{"overlayVisible":true,"soundEnabled":true,"status":{"enabled":true},"audio":{"overlayEnabled":true}},"defaultsVersion":0}'

status=0
PYTHONPATH="$root/tools/wine" python3 - "$launch" "$WINEPREFIX" "$program_log" <<'PY' || status=$?
import os, sys, time
from host_client import of_prefix, open_host

launch_file, log = sys.argv[1], sys.argv[3]
WINDOW = 30.0
TICK = os.sysconf("SC_CLK_TCK")

def cpu_ticks(name):
    total = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            stat = open(f"/proc/{pid}/stat").read()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1 : stat.rindex(")")]
        if (comm == name or comm.startswith(name) and comm[len(name):].isdigit()) and of_prefix(pid, sys.argv[2]):
            fields = stat[stat.rindex(")") + 2 :].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
    return total

def window():
    names = ("pexlor.exe", "wineserver")
    before = {n: cpu_ticks(n) for n in names}
    began = time.monotonic()
    time.sleep(WINDOW)
    elapsed = time.monotonic() - began
    return {n: (cpu_ticks(n) - before[n]) / TICK / elapsed * 100 for n in names}

invoke = open_host(launch_file)
state = invoke("state_get")
on = (state["settings"]["overlayVisible"], state["settings"]["audio"]["overlayEnabled"], state["settings"]["status"]["enabled"])
if on != (True, True, True):
    sys.exit(f"idle-cost: crosshair, radar and status panel are not all on: {on}")
time.sleep(10)  # start-up settles: the overlay's windows, capture
if "sound output opened" in open(log, errors="replace").read():
    sys.exit("idle-cost: a sound played before the first window")
before = window()
invoke("overlay_toggle")
time.sleep(2)
invoke("overlay_toggle")
if not invoke("state_get")["settings"]["overlayVisible"]:
    sys.exit("idle-cost: the crosshair did not come back on")
time.sleep(5)  # both clips heard out
if "sound output opened" not in open(log, errors="replace").read():
    sys.exit("idle-cost: the switch sounds did not open the sound output")
after = window()
print(f"idle: before any sound {before['pexlor.exe']:.2f} %, after a switch sound {after['pexlor.exe']:.2f} %")
print(f"wineserver: before any sound {before['wineserver']:.2f} %, after a switch sound {after['wineserver']:.2f} %")
PY

quit_program idle-cost "$status" || status=1
exit "$status"
