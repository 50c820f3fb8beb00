#!/usr/bin/env bash
# startup-timing.sh BUILD_DIR [RUNS] — how long pexlor.exe takes under Wine
# from its launch to the first answered `state_get`, on the store a previous
# start wrote and on one grown to about 70 MB with picture crosshairs. Prints
# the machine's load, a trivial exe's start and end as the anchor, each run
# with its steps (from the log and the browser-side client, startup-client.py) and whether the file had been
# written by the time state_get answered, and the median of each store. Run
# it on a display (tools/wine/with-display.sh). Loopback only.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: startup-timing.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-5}
work="$build/startup-timing"
user=${USER:-$(id -un)}
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
data="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/pexlor"
store="$data/pexlor-store.json"
launch="$work/launch.txt"
mkdir -p "$work"
"$root/tools/wine/wine-session.sh" start "$WINEPREFIX"
trap '"$root/tools/wine/wine-session.sh" stop "$WINEPREFIX"' EXIT
export PEXLOR_BROWSER="$root/tests/e2e/record-launch.sh" PEXLOR_E2E_LAUNCH_FILE="$launch"
export PEXLOR_UPDATE_ENDPOINT='https://127.0.0.1:9/api/update/{{target}}/{{arch}}/{{current_version}}'

now() { date +%s.%N; }

modified() { stat -c %y "$store" 2>/dev/null || echo none; }

# One start: prints the milliseconds to the first answered state_get, its
# steps (Wine to the program's first log line, the store step, on to the
# browser's launch, the launch page, state_get with its last try's first byte
# and whole answer) and whether the store file had been written by then, then
# quits the program (whose Quit saves the store). The browser's side is one
# client started before the program, on one kept connection: a process
# started for each request would add its own start, about 50 ms, to each.
start_once() {
  rm -f "$launch" "$work/client.txt"
  local began pexlor client before
  before=$(modified)
  python3 "$root/tools/wine/startup-client.py" "$launch" "$work/client.txt" &
  client=$!
  sleep 0.2  # the client is up and waiting
  began=$(now)
  wine "$build/desktop/pexlor.exe" >"$work/pexlor.log" 2>&1 &
  pexlor=$!
  if ! wait "$client"; then
    echo "startup-timing: no answer to state_get" >&2
    kill "$pexlor"
    return 1
  fi
  # The log's times of day (UTC) of its "starting" and "store:" lines.
  local marks
  marks=$(awk '/ starting\r?$/ || / store: / { split(substr($1, 12, 12), t, ":"); printf "%.3f ", t[1] * 3600 + t[2] * 60 + t[3] }' \
    "$work/pexlor.log")
  awk -v a="$began" -v m="$marks" -v c="$(cat "$work/client.txt")" \
    -v w="$([ "$before" = "$(modified)" ] && echo kept || echo written)" \
    'BEGIN { split(m, s, " "); split(c, t, " "); day = a - a % 86400
      printf "%.0f ms (first line %.0f, store step %.0f, to launch %.0f, launch page %.0f, state_get %.0f in %d tries, the last: first byte %.0f / whole %.0f ms; file %s)\n",
        (t[3] - a) * 1000, (day + s[1] - a) * 1000, (s[2] - s[1]) * 1000, (t[1] - day - s[2]) * 1000, (t[2] - t[1]) * 1000,
        (t[3] - t[2]) * 1000, t[4], t[5], t[6], w }'
  # "Quit Pexlor" is the tray menu's sixth item once separators are skipped.
  wine "$build/tools/tray_driver/pexlor-tray-driver.exe" pick 6 >/dev/null 2>&1 || kill "$pexlor"
  wait "$pexlor" || true
}

# The anchor: a trivial exe of ours started and ended under Wine.
trivial_once() {
  local began
  began=$(now)
  wine "$build/tools/tray_driver/pexlor-tray-driver.exe" >/dev/null 2>&1 || true
  awk -v a="$began" -v b="$(now)" 'BEGIN { printf "%.0f\n", (b - a) * 1000 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Each store: the first start is left out (Wine's and the disk's caches).
measure() {
  local name=$1 results=()
  start_once >/dev/null
  for _ in $(seq 1 "$runs"); do results+=("$(start_once)"); done
  echo "$name ($(du -m "$store" | cut -f1) MB): $(printf '%s; ' "${results[@]}")median" \
    "$(printf '%s\n' "${results[@]}" | median) ms"
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
trivial_once >/dev/null
echo "trivial exe: $(for _ in $(seq 1 "$runs"); do trivial_once; done | tr '\n' ' ')ms"

rm -rf "$data"
mkdir -p "$data"
start_once >/dev/null  # writes the default store
measure "default store"

# The default library plus 48 picture crosshairs of 512 x 512 (1.4 MB of Base64 each).
python3 - "$store" <<'EOF'
import base64, copy, json, random, sys
path = sys.argv[1]
with open(path, encoding="utf-8") as f:
    store = json.load(f)
model = next(p for p in store["profiles"] if p.get("pixels"))
random.seed(7)
for i in range(48):
    profile = copy.deepcopy(model)
    profile.update(id=f"large-{i:02d}", name=f"Large {i}", width=512, height=512,
                   pixels=base64.b64encode(random.randbytes(512 * 512 * 4)).decode())
    store["profiles"].append(profile)
with open(path, "w", encoding="utf-8") as f:
    json.dump(store, f, indent=2, sort_keys=True)
EOF
measure "70 MB store"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
