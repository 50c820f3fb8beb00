#!/usr/bin/env bash
# startup-timing.sh BUILD_DIR [RUNS] — how long pexlor.exe takes under Wine
# from its launch to the first answered `state_get`, on the store a previous
# start wrote and on one grown to about 70 MB with picture crosshairs. Prints
# each run (with its store step from the log, and whether the file had been
# written by the time state_get answered) and the median of each store. Run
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

# One start: prints the milliseconds to the first answered state_get and
# whether the store file had been written by then, then quits the program
# (whose Quit saves the store).
start_once() {
  rm -f "$launch"
  local began pexlor url port answered="" before
  before=$(modified)
  began=$(now)
  wine "$build/desktop/pexlor.exe" >"$work/pexlor.log" 2>&1 &
  pexlor=$!
  for _ in $(seq 1 3000); do [ -s "$launch" ] && break; sleep 0.005; done
  url=$(grep -o 'http://127.0.0.1:[0-9]*/_pexlor/launch?token=[0-9a-f]*' "$launch")
  port=$(sed 's|http://127.0.0.1:\([0-9]*\)/.*|\1|' <<<"$url")
  curl -s -o /dev/null -c "$work/cookies" "$url"
  for _ in $(seq 1 3000); do
    if curl -s -f -b "$work/cookies" -H "Origin: http://127.0.0.1:$port" -H 'Content-Type: application/json' \
      --data '{"command": "state_get", "args": {}}' "http://127.0.0.1:$port/_pexlor/invoke" | grep -q '"resolve"'; then
      answered=$(now)
      break
    fi
    sleep 0.005
  done
  [ -n "$answered" ] || { echo "startup-timing: no answer to state_get" >&2; kill "$pexlor"; return 1; }
  # The store step: from the log's "starting" line to its "store:" line.
  local store_step
  store_step=$(awk '/ starting\r?$/ || / store: / { split(substr($1, 12, 12), t, ":"); s[++n] = t[1] * 3600 + t[2] * 60 + t[3] }
    END { printf "%.0f", (s[2] - s[1]) * 1000 }' "$work/pexlor.log")
  awk -v a="$began" -v b="$answered" -v w="$([ "$before" = "$(modified)" ] && echo kept || echo written)" -v s="$store_step" \
    'BEGIN { printf "%.0f ms (store step %s ms, file %s)\n", (b - a) * 1000, s, w }'
  # "Quit Pexlor" is the tray menu's sixth item once separators are skipped.
  wine "$build/tools/tray_driver/pexlor-tray-driver.exe" pick 6 >/dev/null 2>&1 || kill "$pexlor"
  wait "$pexlor" || true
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
