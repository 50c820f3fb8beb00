#!/usr/bin/env bash
# run-second-start.sh BUILD_DIR — two starts of pexlor.exe in one prefix, each
# through tools/wine/run-session.sh as tools/run.sh starts it: with the first
# copy in its tray (its window closed), the second hands over and its run
# exits 0, and the first opens its window again, answers on its host and runs
# on; only the first run, which started the Wine session, ends it. Run it
# inside tools/wine/with-display.sh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: run-second-start.sh BUILD_DIR}" && pwd)
work="$build/second-start-e2e"
user=${USER:-$(id -un)}
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
data="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/pexlor"
rm -rf "$data" "$work/launch.txt" && mkdir -p "$data"
printf '{"settings": {"status": {"pingHost": "127.0.0.1"}}}' >"$data/pexlor-store.json"
export PEXLOR_BROWSER="$root/tests/e2e/record-launch.sh" PEXLOR_E2E_LAUNCH_FILE="$work/launch.txt"
export PEXLOR_UPDATE_ENDPOINT='https://127.0.0.1:9/api/update/{{target}}/{{arch}}/{{current_version}}'

first=""
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null || true
  "$root/tools/wine/wine-session.sh" stop "$WINEPREFIX"
}
trap cleanup EXIT
fail() {
  echo "second start: $*" >&2
  for log in first second; do
    [ -f "$work/$log.log" ] && { echo "--- the $log run's output" >&2; cat "$work/$log.log" >&2; }
  done
  exit 1
}
wait_for() {  # wait_for SECONDS COMMAND...
  local limit=$1; shift
  for _ in $(seq 1 $((limit * 5))); do "$@" && return 0; sleep 0.2; done
  return 1
}
launch_url() { sed -n 's/^--app=//p' "$work/launch.txt" 2>/dev/null; }
opened_after() { local url; url=$(launch_url); [ -n "$url" ] && [ "$url" != "$1" ]; }
# The launch sets the session cookie, and a command sent with it is answered.
answers() {
  local url=$1 origin=${1%%/_pexlor/*} code
  code=$(curl -s -o /dev/null -w '%{http_code}' -c "$work/cookies" "$url") || return 1
  [ "$code" = 303 ] || return 1
  curl -s -b "$work/cookies" -H "Origin: $origin" -H 'Content-Type: application/json' \
    --data '{"command": "state_get", "args": {}}' "$origin/_pexlor/invoke" | grep -q '"resolve"'
}
session_ended() {  # nothing holds the prefix's server lock: a server of our own starts, and goes
  local status=0
  wineserver -p >/dev/null 2>&1 || status=$?
  [ "$status" = 0 ] && wineserver -k
  [ "$status" = 0 ]
}

"$root/tools/wine/run-session.sh" "$build/desktop/pexlor.exe" >"$work/first.log" 2>&1 &
first=$!
wait_for 90 opened_after "" || fail "the first copy opened no window"
url=$(launch_url)
answers "$url" || fail "the first copy's host does not answer"
echo "second start: the first copy opened its window on ${url%%\?*}"
# The window's page holds the event stream; closing the window ends it, and the
# copy runs on in its tray (a start while the window is open only brings it forward).
curl -s -N -b "$work/cookies" "${url%%/_pexlor/*}/_pexlor/events" >/dev/null &
stream=$!
sleep 2
kill "$stream"
wait_for 40 grep -q 'config window destroyed' "$work/first.log" || fail "the first copy's window did not close"

second=0
timeout 120 "$root/tools/wine/run-session.sh" "$build/desktop/pexlor.exe" >"$work/second.log" 2>&1 || second=$?
[ "$second" = 0 ] || fail "the second run exited with $second"
kill -0 "$first" 2>/dev/null || fail "the first run ended with the second"
wait_for 30 opened_after "$url" || fail "the first copy did not open its window again"
answers "$(launch_url)" || fail "the first copy's host does not answer after the second start"
echo "second start: the second run exited 0, the first copy opened its window again and answers"

# Quit from the tray ("Quit Pexlor", the menu's sixth item): the first run ends, and the session with it.
wine "$build/tools/tray_driver/pexlor-tray-driver.exe" pick 6 || fail "the tray driver failed"
code=""
for _ in $(seq 1 150); do
  if ! kill -0 "$first" 2>/dev/null; then
    wait "$first" && code=0 || code=$?
    break
  fi
  sleep 0.2
done
[ -n "$code" ] || fail "the first run did not end after Quit"
first=""
[ "$code" = 0 ] || fail "the first run exited with $code"
wait_for 10 session_ended || fail "the Wine session outlived the run that started it"
echo "second start: the first run exited 0 after Quit and ended the Wine session"
