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
work="$build/idle-cost"
user=${USER:-$(id -un)}
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
data="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/pexlor"
launch="$work/launch.txt"
rm -rf "$data" "$launch"
mkdir -p "$data"
printf '%s\n' '{"profiles":[],"binds":[],"settings":{"overlayVisible":true,"soundEnabled":true,"status":{"enabled":true},"audio":{"overlayEnabled":true}},"defaultsVersion":0}' \
  >"$data/pexlor-store.json"
source "$root/tools/wine/program-session.sh"
export PEXLOR_BROWSER="$root/tests/e2e/record-launch.sh" PEXLOR_E2E_LAUNCH_FILE="$launch" PEXLOR_LOG=debug
export PEXLOR_UPDATE_ENDPOINT='https://127.0.0.1:9/api/update/{{target}}/{{arch}}/{{current_version}}'
wine "$build/desktop/pexlor.exe" >"$work/pexlor.log" 2>&1 &
pexlor=$!

status=0
python3 - "$launch" "$WINEPREFIX" "$work/pexlor.log" <<'PY' || status=$?
import http.client, json, os, re, sys, time

launch_file, prefix, log = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3]
WINDOW = 30.0
TICK = os.sysconf("SC_CLK_TCK")

def of_prefix(pid):
    try:
        env = open(f"/proc/{pid}/environ", "rb").read().split(b"\0")
    except OSError:
        return False
    return any(e == b"WINEPREFIX=" + prefix.encode() or e == b"WINEPREFIX=" + sys.argv[2].encode() for e in env)

def cpu_ticks(name):
    total = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            stat = open(f"/proc/{pid}/stat").read()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1 : stat.rindex(")")]
        if (comm == name or comm.startswith(name) and comm[len(name):].isdigit()) and of_prefix(pid):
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

deadline = time.time() + 120
url = None
while time.time() < deadline and url is None:
    try:
        url = re.search(r"http://127\.0\.0\.1:(\d+)(/_pexlor/launch\?token=[0-9a-f]+)", open(launch_file).read())
    except FileNotFoundError:
        pass
    time.sleep(0.1)
if url is None:
    sys.exit("idle-cost: no launch file")
port = int(url.group(1))
connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
connection.request("GET", url.group(2))
response = connection.getresponse()
response.read()
connection.close()
cookie = "; ".join(v.split(";", 1)[0] for k, v in response.getheaders() if k.lower() == "set-cookie")

def invoke(command):
    # A connection of its own: the host may close the launch page's one.
    body = json.dumps({"command": command, "args": {}}).encode()
    headers = {"Cookie": cookie, "Origin": f"http://127.0.0.1:{port}", "Content-Type": "application/json"}
    for _ in range(50):
        asking = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        try:
            asking.request("POST", "/_pexlor/invoke", body, headers)
            response = asking.getresponse()
            answer = response.read()
        except (ConnectionError, http.client.HTTPException):
            time.sleep(0.1)
            continue
        finally:
            asking.close()
        if response.status == 200 and answer.startswith(b'{"resolve"'):
            return json.loads(answer)["resolve"]
        time.sleep(0.1)
    sys.exit(f"idle-cost: {command} was not answered")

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

source "$root/tests/e2e/tray-quit.sh"
quit_from_tray "$build" "$pexlor" || status=1
[ "$quit_code" = 0 ] || { echo "idle-cost: pexlor.exe did not quit from its tray (${quit_code:-still running})" >&2; status=1; }
[ "$status" = 0 ] || { echo "--- pexlor.exe log" >&2; tail -n 40 "$work/pexlor.log" >&2; }
exit "$status"
