#!/usr/bin/env bash
# host-figures.sh BUILD_DIR — the settings host's figures under Wine, driven
# from outside as a user's browser and other local programs would: on the
# default store, the page's settings_update and state_get round trips, the
# resident memory during an attack of 200 dripping and 20 endless
# connections, and how often each thread wakes when idle; then the
# round trips again with a 200-frame 256 x 256 crosshair in the library.
# Prints figures and checks nothing. Run it on a display
# (tools/wine/with-display.sh). Loopback only.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: host-figures.sh BUILD_DIR}" && pwd)
work="$build/host-figures"
user=${USER:-$(id -un)}
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
data="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/pexlor"
store="$data/pexlor-store.json"
export PEXLOR_E2E_LAUNCH_FILE="$work/launch.txt"
export PEXLOR_BROWSER="$root/tests/e2e/record-launch.sh"
export PEXLOR_UPDATE_ENDPOINT='https://127.0.0.1:9/api/update/{{target}}/{{arch}}/{{current_version}}'
mkdir -p "$work"
"$root/tools/wine/wine-session.sh" start "$WINEPREFIX"
trap '"$root/tools/wine/wine-session.sh" stop "$WINEPREFIX"' EXIT

# One run of the program with the figures script beside it; Quit from the tray.
run_once() {
  rm -f "$PEXLOR_E2E_LAUNCH_FILE"
  wine "$build/desktop/pexlor.exe" >"$work/pexlor.log" 2>&1 &
  local pexlor=$! status=0
  PEXLOR_PID=$pexlor node "$root/tools/wine/host-figures.js" || status=$?
  # "Quit Pexlor" is the tray menu's sixth item once separators are skipped.
  wine "$build/tools/tray_driver/pexlor-tray-driver.exe" pick 6 >/dev/null 2>&1 || kill "$pexlor"
  wait "$pexlor" || true
  return "$status"
}

rm -rf "$data"
mkdir -p "$data"
# The default ping host is public: the status panel pings loopback instead.
printf '{"settings": {"status": {"pingHost": "127.0.0.1"}}}' >"$store"
echo "== default store (load: $(cut -d' ' -f1-3 /proc/loadavg))"
run_once

python3 - "$store" <<'EOF'
import base64, json, random, sys
path = sys.argv[1]
with open(path, encoding="utf-8") as f:
    store = json.load(f)
random.seed(7)
frame = lambda: base64.b64encode(random.randbytes(256 * 256 * 4)).decode()
store["profiles"].append({
    "id": "animated-200", "name": "Animated 200", "width": 256, "height": 256, "pixels": frame(),
    "animation": {"frames": [{"pixels": frame(), "delay": 40} for _ in range(200)]},
    "favorite": False, "createdAt": 1, "updatedAt": 1})
with open(path, "w", encoding="utf-8") as f:
    json.dump(store, f)
EOF
echo "== a 200-frame 256 x 256 crosshair in the library, $(du -m "$store" | cut -f1) MB (load: $(cut -d' ' -f1-3 /proc/loadavg))"
FIGURES=timing run_once
