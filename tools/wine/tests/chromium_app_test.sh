#!/usr/bin/env bash
# chromium-app.sh, the browser tools/run.sh hands the program, against a fake
# chromium that writes the arguments it was started with, one a line: the
# settings window's launch opens as an app window and a help link's bare
# address as a normal one, both on our own profile; anything else starts nothing.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/chromium" <<'FAKE'
#!/bin/sh
printf '%s\n' "$@" >"$FAKE_ARGUMENTS"
FAKE
chmod +x "$work/chromium"
profile="$work/profile"
# Every window's switches after its own: the profile and no first-run or background traffic.
common="--user-data-dir=$profile;--no-first-run;--no-default-browser-check;--disable-background-networking;--disable-sync;--disable-component-update"
# As root: no sandbox, and no bar that says so.
sandbox=""
[ "$(id -u)" = 0 ] && sandbox="--no-sandbox;--test-type;"
# Off the corner where Wine's tray sits on a display without a window manager.
position="--window-position=100,20"
launch='http://127.0.0.1:49152/_pexlor/launch?token=a1b2'

failures=0
# name | arguments the program passes (; between) | status | chromium's arguments (; between), "-" when not started
cases=(
  "the settings window opens as an app window|--app=$launch;--user-data-dir=C:\\users\\me\\AppData\\Roaming\\pexlor\\browser;--window-size=1180,780|0|$sandbox--app=$launch;--window-size=1180,780;$position;$common"
  "an app window without a size takes the program's|--app=$launch|0|$sandbox--app=$launch;--window-size=1180,780;$position;$common"
  "a help link opens as a normal window|https://pexlor.app/guide|0|$sandbox--new-window;$position;https://pexlor.app/guide;$common"
  "a plain http address too, query and all|http://127.0.0.1:8/a?b=c&d=e f|0|$sandbox--new-window;$position;http://127.0.0.1:8/a?b=c&d=e f;$common"
  "nothing to open starts nothing||2|-"
  "the profile switch alone starts nothing|--user-data-dir=C:\\x|2|-"
  "an address of another scheme starts nothing|file:///etc/passwd|2|-"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name arguments want_status want_chromium <<<"$case"
  args=()
  [ -z "$arguments" ] || IFS=';' read -r -a args <<<"$arguments"
  rm -f "$work/started"
  status=0
  PEXLOR_CHROMIUM="$work/chromium" PEXLOR_CHROMIUM_PROFILE="$profile" FAKE_ARGUMENTS="$work/started" \
    "$here/../chromium-app.sh" "${args[@]}" 2>/dev/null || status=$?
  got_chromium=-
  [ -f "$work/started" ] && got_chromium=$(paste -sd ';' "$work/started")
  if [ "$status" = "$want_status" ] && [ "$got_chromium" = "$want_chromium" ]; then
    echo "ok   $name"
  else
    echo "FAIL $name: exit $status, chromium: $got_chromium"
    echo "     expected exit $want_status, chromium: $want_chromium"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "all passed"
