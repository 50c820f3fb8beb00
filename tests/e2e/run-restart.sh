#!/usr/bin/env bash
# run-restart.sh BUILD_DIR — a settings window left open while pexlor.exe is
# killed and started again in the same prefix (tests/e2e/restart.test.js,
# Playwright driving Linux chromium, the program's browser replaced by
# record-launch.sh). The test starts and kills the program by the pids it
# got; the Wine session is this script's. Run it inside
# tools/wine/with-display.sh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: run-restart.sh BUILD_DIR}" && pwd)
work="$build/restart-e2e"
source "$root/tools/wine/program-in-prefix.sh"
start_session "$build" "$work"
# The default ping host is public.
printf '{"settings": {"status": {"pingHost": "127.0.0.1"}}}' >"$data/pexlor-store.json"
rm -f "$work"/pexlor-*.log

status=0
PEXLOR_E2E_PROGRAM="$build/desktop/pexlor.exe" PEXLOR_E2E_TRAY_DRIVER="$build/tools/tray_driver/pexlor-tray-driver.exe" \
  PEXLOR_E2E_STORE="$data/pexlor-store.json" PEXLOR_E2E_LOG_DIR="$work" \
  node --test --test-reporter=tap "$root/tests/e2e/restart.test.js" || status=$?
if [ "$status" != 0 ]; then
  for log in "$work"/pexlor-*.log; do
    [ -f "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 60 "$log" >&2; }
  done
fi
exit "$status"
