#!/bin/sh
# The program's browser for tools/run.sh: pexlor.exe under Wine starts this
# (PEXLOR_BROWSER) with Edge's arguments for the settings window, and Linux
# chromium opens the launch URL as an app window; a help link comes as the
# web address alone, and opens as a normal window. The Windows profile folder
# means nothing here, so chromium keeps its own profile in
# $PEXLOR_CHROMIUM_PROFILE.
#
# Windows open at PEXLOR_CHROMIUM_POSITION (x,y), off the top-left corner:
# on a display without a window manager a window goes to (0, 0) and would
# cover Wine's system tray there, and with it the tray menu.
app=""
page=""
size="1180,780"
for argument in "$@"; do
  case "$argument" in
    --app=*) app=${argument#--app=} ;;
    --window-size=*) size=${argument#--window-size=} ;;
    http://* | https://*) page=$argument ;;
  esac
done
profile="${PEXLOR_CHROMIUM_PROFILE:-${TMPDIR:-/tmp}/pexlor-chromium}"
position="${PEXLOR_CHROMIUM_POSITION:-100,20}"
if [ -n "$app" ]; then
  set -- --app="$app" --window-size="$size" --window-position="$position"
elif [ -n "$page" ]; then
  set -- --new-window --window-position="$position" "$page"
else
  echo "chromium-app: no --app=URL and no http(s) address" >&2
  exit 2
fi
# As root chromium starts only without its sandbox, and then shows a bar
# about the switch across every window; --test-type leaves the bar out.
[ "$(id -u)" = 0 ] && set -- --no-sandbox --test-type "$@"
exec "${PEXLOR_CHROMIUM:-chromium}" "$@" --user-data-dir="$profile" \
  --no-first-run --no-default-browser-check --disable-background-networking --disable-sync \
  --disable-component-update >/dev/null 2>&1
