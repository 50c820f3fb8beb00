#!/usr/bin/env bash
# gif-memory.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR — the memory of the largest
# GIF the limits accept (tools/gif_fixture: 200 frames of 512 x 512 on a
# 256 x 256 screen), in one run, side by side: the native command harness's
# peak while it imports the GIF (its store file is what the rest starts
# from), then pexlor.exe under Wine with the crosshair shown, idle with an
# empty store and with the GIF's store, each read three times: once start-up
# has settled (its window launched, no page yet), after a page's state_get,
# and after that page's window has closed to the tray. Memory is VmRSS of
# the prefix's pexlor.exe; the harness's peak is its ru_maxrss.
# Run it on a display (tools/wine/with-display.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: gif-memory.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR}" && pwd)
native=$(cd "${2:?usage: gif-memory.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR}" && pwd)
gif="$native/fixtures/gif-200.gif"
harness="$native/tools/command_harness/command_harness"
[ -f "$gif" ] || cmake --build "$native" --target pexlor-gif-fixture >/dev/null
[ -x "$harness" ] || { echo "gif-memory: no $harness" >&2; exit 1; }

work="$build/gif-memory"
rm -rf "$work/appdata"
mkdir -p "$work/appdata"

# The import, natively: its peak, and the store it leaves.
peak_kb=$(python3 - "$harness" "$gif" "$work/appdata" <<'PY'
import json, os, resource, subprocess, sys
harness, gif, appdata = sys.argv[1:]
lines = "\n".join(json.dumps(l) for l in [{"command": "state_get"}, {"dialogAnswer": gif}, {"command": "profile_add_image"}]) + "\n"
env = dict(os.environ, APPDATA=appdata, PEXLOR_LOG="off")
subprocess.run([harness], input=lines.encode(), env=env, stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
)
store="$work/appdata/pexlor/pexlor-store.json"
python3 - "$store" <<'PY' || exit 1
import json, sys
store = json.load(open(sys.argv[1]))
frames = [len(p.get("animation", {}).get("frames", [])) for p in store["profiles"]]
if 200 not in frames:
    sys.exit(f"gif-memory: the import left no 200-frame profile ({frames})")
PY
store_bytes=$(stat -c %s "$store")

source "$root/tools/wine/program-in-prefix.sh"
start_session "$build" "$work"

# One run of pexlor.exe over the store file given: "<settled kB> <after state_get kB> <closed kB>".
measure() {
  rm -rf "$data"
  mkdir -p "$data"
  cp "$1" "$data/pexlor-store.json"
  run_program
  local figures status=0
  figures=$(PYTHONPATH="$root/tools/wine" python3 - "$launch" "$WINEPREFIX" "$program_log" <<'PY'
import http.client, json, os, sys, time
from host_client import launch_url, of_prefix, open_window
launch_file, prefix = sys.argv[1], sys.argv[2]
SETTLE = 15.0

def rss_kb():
    total = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            comm = open(f"/proc/{pid}/comm").read().strip()
            if comm != "pexlor.exe" or not of_prefix(pid, prefix):
                continue
            for line in open(f"/proc/{pid}/status"):
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
        except OSError:
            continue
    return total

url = launch_url(launch_file, 180)
if url is None:
    sys.exit("gif-memory: no launch file")
time.sleep(SETTLE)
idle = rss_kb()
port = url[0]
cookie = open_window(*url)
asking = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
asking.request("POST", "/_pexlor/invoke", json.dumps({"command": "state_get", "args": {}}).encode(),
               {"Cookie": cookie, "Origin": f"http://127.0.0.1:{port}", "Content-Type": "application/json"})
answer = asking.getresponse().read()
asking.close()
if not answer.startswith(b'{"resolve"'):
    sys.exit("gif-memory: state_get was not answered")
time.sleep(3)
read = rss_kb()
# The page's stream opens and ends: the window has closed.
stream = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
stream.request("GET", "/_pexlor/events", headers={"Cookie": cookie})
opened = stream.getresponse()
opened.read1(1)
opened.close()  # the response holds the socket as well
stream.close()
time.sleep(8)  # the reconnect grace, then the release
if "config window destroyed" not in open(sys.argv[3], errors="replace").read():
    sys.exit("gif-memory: the window was not released")
print(idle, read, rss_kb())
PY
) || status=$?
  quit_program gif-memory "$status" || return 1
  echo "$figures"
}

empty="$work/empty-store.json"
printf '%s\n' '{"profiles":[],"binds":[],"settings":{"overlayVisible":true,"minimizeToTray":true},"defaultsVersion":2}' >"$empty"
# The GIF's store with the crosshair shown: the overlay holds its frames.
shown="$work/gif-store.json"
python3 - "$store" "$shown" <<'PY'
import json, sys
store = json.load(open(sys.argv[1]))
store["settings"]["overlayVisible"] = True
store["settings"]["minimizeToTray"] = True
json.dump(store, open(sys.argv[2], "w"), separators=(",", ":"))
PY
read -r empty_idle empty_read empty_closed < <(measure "$empty")
read -r gif_idle gif_read gif_closed < <(measure "$shown")

python3 - "$store_bytes" "$peak_kb" "$empty_idle" "$empty_read" "$empty_closed" "$gif_idle" "$gif_read" "$gif_closed" <<'PY'
import sys
store, peak, empty_idle, empty_read, empty_closed, gif_idle, gif_read, gif_closed = (int(v) for v in sys.argv[1:])
mb = lambda b: b / 1e6
print(f"store file: {mb(store):.1f} MB")
print(f"import peak (native harness): {peak / 1e3:.1f} MB = {peak * 1e3 / store:.2f} x the store file")
print(f"{'pexlor.exe':<22} {'empty store':>12} {'GIF store':>12} {'extra':>10} {'extra / file':>13}")
for name, empty, gif in (("settled, no page yet", empty_idle, gif_idle), ("after state_get", empty_read, gif_read),
                         ("window closed", empty_closed, gif_closed)):
    extra = (gif - empty) * 1e3
    print(f"{name:<22} {empty / 1e3:>9.1f} MB {gif / 1e3:>9.1f} MB {mb(extra):>7.1f} MB {extra / store:>12.2f}x")
PY
