#!/bin/sh
# The program's browser for tools/run.sh: pexlor.exe under Wine starts this
# (PEXLOR_BROWSER) with Edge's arguments for the settings window, and Linux
# chromium opens the launch URL as an app window; a help link comes as the
# web address alone, and opens as a normal window. The Windows profile folder
# means nothing here, so chromium keeps its own profile in
# $PEXLOR_CHROMIUM_PROFILE.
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
if [ -n "$app" ]; then
  set -- --app="$app" --window-size="$size"
elif [ -n "$page" ]; then
  set -- --new-window "$page"
else
  echo "chromium-app: no --app=URL and no http(s) address" >&2
  exit 2
fi
[ "$(id -u)" = 0 ] && set -- --no-sandbox "$@"
exec "${PEXLOR_CHROMIUM:-chromium}" "$@" --user-data-dir="$profile" \
  --no-first-run --no-default-browser-check --disable-background-networking --disable-sync \
  --disable-component-update >/dev/null 2>&1
