#!/usr/bin/env bash
# run-as-user.sh BUILD_DIR — pexlor.exe started as tools/run.sh starts it:
# through tools/wine/run-session.sh, with tools/wine/chromium-app.sh as its
# browser (chromium itself replaced by record-launch.sh). A second start, with
# the first copy in its tray (its window closed), hands over and its run exits
# 0; the first copy opens its window again, answers on its host and runs on;
# a help link reaches chromium as a normal window; only the first run, which
# started the Wine session, ends it. Then run-restart.sh: a window left open
# while the program is killed and started again follows the new run. Run it
# inside tools/wine/with-display.sh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tests/e2e/tray-quit.sh"
build=$(cd "${1:?usage: run-as-user.sh BUILD_DIR}" && pwd)
work="$build/as-user-e2e"
user=${USER:-$(id -un)}
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
data="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/pexlor"
rm -rf "$data" "$work/launch.txt" && mkdir -p "$data"
printf '{"settings": {"status": {"pingHost": "127.0.0.1"}}}' >"$data/pexlor-store.json"
export PEXLOR_BROWSER="$root/tools/wine/chromium-app.sh" PEXLOR_CHROMIUM_PROFILE="$work/chromium-profile"
export PEXLOR_CHROMIUM="$root/tests/e2e/record-launch.sh" PEXLOR_E2E_LAUNCH_FILE="$work/launch.txt"
export PEXLOR_UPDATE_ENDPOINT='https://127.0.0.1:9/api/update/{{target}}/{{arch}}/{{current_version}}'

first=""
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null || true
  "$root/tools/wine/wine-session.sh" stop "$WINEPREFIX"
}
trap cleanup EXIT
fail() {
  echo "as user: $*" >&2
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
invoke() {  # invoke ORIGIN COMMAND: the answer's JSON, sent with the session cookie
  curl -s -b "$work/cookies" -H "Origin: $1" -H 'Content-Type: application/json' \
    --data "{\"command\": \"$2\", \"args\": {}}" "$1/_pexlor/invoke"
}
# The launch sets the session cookie, and a command sent with it is answered.
answers() {
  local url=$1 code
  code=$(curl -s -o /dev/null -w '%{http_code}' -c "$work/cookies" "$url") || return 1
  [ "$code" = 303 ] && invoke "${url%%/_pexlor/*}" state_get | grep -q '"resolve"'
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
# Off the corner of Wine's tray, and as root without the no-sandbox bar.
grep -qx -- '--window-position=100,20' "$work/launch.txt" || fail "the window opens at chromium's own place"
[ "$(id -u)" != 0 ] || grep -qx -- '--test-type' "$work/launch.txt" || fail "chromium as root shows its sandbox bar"
echo "as user: the first copy opened its window on ${url%%\?*}"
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
grep -q 'Pexlor is already running: handed over to it' "$work/second.log" ||
  fail "the second run did not say it handed over"
kill -0 "$first" 2>/dev/null || fail "the first run ended with the second"
wait_for 30 opened_after "$url" || fail "the first copy did not open its window again"
answers "$(launch_url)" || fail "the first copy's host does not answer after the second start"
echo "as user: the second run exited 0, the first copy opened its window again and answers"

# The guide link: chromium gets the address alone, as a normal window on the run's profile.
url=$(launch_url)
[ "$(invoke "${url%%/_pexlor/*}" help_open_guide)" = '{"resolve":null}' ] || fail "help_open_guide was not answered with null"
guide() { grep -qx 'https://pexlor.app/guide' "$work/launch.txt"; }
wait_for 30 guide || fail "the guide page did not reach chromium: $(paste -sd ' ' "$work/launch.txt")"
grep -qx -- '--new-window' "$work/launch.txt" && ! grep -q -- '^--app=' "$work/launch.txt" &&
  grep -qx -- "--user-data-dir=$PEXLOR_CHROMIUM_PROFILE" "$work/launch.txt" ||
  fail "the guide page is not a normal window on the run's profile: $(paste -sd ' ' "$work/launch.txt")"
echo "as user: the guide link opened in chromium as a normal window"

# Quit from the tray ("Quit Pexlor", the menu's sixth item): the first run ends, and the session with it.
quit_from_tray "$build" "$first" || fail "the tray driver failed"
[ -n "$quit_code" ] || fail "the first run did not end after Quit"
first=""
[ "$quit_code" = 0 ] || fail "the first run exited with $quit_code"
wait_for 10 session_ended || fail "the Wine session outlived the run that started it"
echo "as user: the first run exited 0 after Quit and ended the Wine session"

# Its own browser is Playwright's chromium, not the one named for chromium-app.sh above.
env -u PEXLOR_CHROMIUM -u PEXLOR_CHROMIUM_PROFILE "$root/tests/e2e/run-restart.sh" "$build"
