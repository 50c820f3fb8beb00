#!/usr/bin/env bash
# startup-timing.sh BUILD_DIR [RUNS] [after-kill] — how long pexlor.exe takes
# under Wine from its launch to the first answered `state_get`, on the store a
# previous start wrote and on one grown to about 70 MB with picture
# crosshairs. Prints the machine's load, a trivial exe's start and end as the
# anchor, each run with its steps (from the log and the browser-side client,
# startup-client.py) and whether the file had been written by the time
# state_get answered, and the median of each store. With `after-kill`, on the
# default store instead: a start 0.2 s after the previous copy was killed (as
# a crash leaves it) against one 5 s after, in pairs, each with the longest
# quiet gap of its log, on the display as the harness gives it, with Wine's
# windows unmanaged and with a window manager (openbox) as a user's desktop
# has. Run it on a display (tools/wine/with-display.sh). Loopback only.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: startup-timing.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-5}
mode=${3:-stores}
case "$mode" in stores | after-kill) ;; *) echo "startup-timing: unknown mode $mode" >&2; exit 2 ;; esac
work="$build/startup-timing"
user=${USER:-$(id -un)}
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
data="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/pexlor"
store="$data/pexlor-store.json"
launch="$work/launch.txt"
mkdir -p "$work"
"$root/tools/wine/wine-session.sh" start "$WINEPREFIX"
wm_pid=""
trap '[ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null; "$root/tools/wine/wine-session.sh" stop "$WINEPREFIX"' EXIT
export PEXLOR_BROWSER="$root/tests/e2e/record-launch.sh" PEXLOR_E2E_LAUNCH_FILE="$launch"
export PEXLOR_UPDATE_ENDPOINT='https://127.0.0.1:9/api/update/{{target}}/{{arch}}/{{current_version}}'

now() { date +%s.%N; }

modified() { stat -c %y "$store" 2>/dev/null || echo none; }

# One start: prints the milliseconds to the first answered state_get, its
# steps (Wine to the program's first log line, the store step, on to the
# browser's launch, the launch page, state_get with its last try's first byte
# and whole answer) and whether the store file had been written by then, then
# quits the program (whose Quit saves the store), or with `kill` kills it as
# a crash would. The browser's side is one client started before the
# program, on one kept connection: a process started for each request would
# add its own start, about 50 ms, to each.
start_once() {
  local ending=${1:-quit}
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
  if [ "$ending" = kill ]; then
    kill -KILL "$pexlor"
    { wait "$pexlor"; } 2>/dev/null || true  # without the shell's word on the killed job
  else
    # "Quit Pexlor" is the tray menu's sixth item once separators are skipped.
    wine "$build/tools/tray_driver/pexlor-tray-driver.exe" pick 6 >/dev/null 2>&1 || kill "$pexlor"
  fi
  wait "$pexlor" || true
}

# The longest stretch of the last start's log with no line, and the line that ends it.
quiet_gap() {
  awk '{ split(substr($1, 12, 12), t, ":"); at = t[1] * 3600 + t[2] * 60 + t[3]
         if (NR > 1 && at - last > gap) { gap = at - last; line = $0 } last = at }
       END { sub(/\r$/, "", line); printf "longest quiet %.0f ms, before: %s", gap * 1000, substr(line, 25, 90) }' "$work/pexlor.log"
}

# Pairs of starts, each after a killed copy: 0.2 s after it, then 5 s after,
# labelled $1, with Wine's X11 driver's Managed set to $2 (see below). Adds
# the two medians and their ratio to $summary.
summary=()
after_kill() {
  local soon=() later=() result label=$1 managed=$2
  "$root/tools/wine/wine-session.sh" stop "$WINEPREFIX"
  "$root/tools/wine/wine-session.sh" start "$WINEPREFIX"
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d "$managed" /f >/dev/null 2>&1
  # Wine's explorer reads the setting when it starts: a new session, so none is running.
  "$root/tools/wine/wine-session.sh" stop "$WINEPREFIX"
  "$root/tools/wine/wine-session.sh" start "$WINEPREFIX"
  rm -rf "$data"
  mkdir -p "$data"
  start_once kill >/dev/null  # writes the default store
  for _ in $(seq 1 "$runs"); do
    sleep 0.2
    result=$(start_once kill)
    soon+=("${result%% ms*}")
    echo "$label, 0.2 s after a kill: $result; $(quiet_gap)"
    sleep 5
    result=$(start_once kill)
    later+=("${result%% ms*}")
    echo "$label, 5 s after a kill: $result; $(quiet_gap)"
  done
  local a b
  a=$(printf '%s\n' "${soon[@]}" | median)
  b=$(printf '%s\n' "${later[@]}" | median)
  summary+=("$(printf '%-44s %8s ms %8s ms %6s x' "$label" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')")")
}

# The same pairs with a window manager on the display, started for them alone
# and stopped by its pid.
with_window_manager() {
  openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  # Up once it names itself on the root window (EWMH).
  local tries=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    if ! kill -0 "$wm_pid" 2>/dev/null || [ $((tries += 1)) -gt 100 ]; then
      echo "startup-timing: openbox did not start: $(cat "$work/openbox.log")" >&2
      exit 1
    fi
    sleep 0.1
  done
  after_kill "openbox, Managed=Y" Y
  kill "$wm_pid"
  wait "$wm_pid" 2>/dev/null || true
  wm_pid=""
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

if [ "$mode" = after-kill ]; then
  export PEXLOR_LOG=debug  # each start step, so the gap can be read
  # A killed copy leaves its tray icon to Wine's explorer, which removes it
  # and hides its own tray window, now empty, then waits up to 2 s for a
  # window manager to confirm; the harness's display has none. The next
  # program's first window waits for explorer's desktop thread (a WM_NULL
  # sent to the desktop window), so its start pays what is left of the 2 s.
  # First as Wine starts by default (Managed=Y) on that display; then with
  # Wine's windows left unmanaged (Managed=N), which asks no window manager
  # for anything; then with a window manager there to answer, as on a
  # user's desktop.
  after_kill "no window manager (the harness), Managed=Y" Y
  after_kill "no window manager, Managed=N" N
  with_window_manager  # sets Managed=Y again, as the prefix had it
  echo "after a kill, median of $runs pairs:"
  printf '%-44s %11s %11s %8s\n' "" "0.2 s after" "5 s after" "ratio"
  printf '%s\n' "${summary[@]}"
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi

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
