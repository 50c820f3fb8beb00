#!/bin/sh
# The settings window's browser for tools/run.sh: pexlor.exe under Wine starts
# this (PEXLOR_BROWSER) with Edge's arguments, and Linux chromium opens the
# launch URL as an app window. The Windows profile folder means nothing here,
# so chromium keeps its own profile in $PEXLOR_CHROMIUM_PROFILE.
url=""
size="1180,780"
for argument in "$@"; do
  case "$argument" in
    --app=*) url=${argument#--app=} ;;
    --window-size=*) size=${argument#--window-size=} ;;
  esac
done
[ -n "$url" ] || { echo "chromium-app: no --app=URL" >&2; exit 2; }
sandbox=""
[ "$(id -u)" = 0 ] && sandbox="--no-sandbox"
exec "${PEXLOR_CHROMIUM:-chromium}" $sandbox --app="$url" --window-size="$size" \
  --user-data-dir="${PEXLOR_CHROMIUM_PROFILE:-${TMPDIR:-/tmp}/pexlor-chromium}" \
  --no-first-run --no-default-browser-check --disable-background-networking --disable-sync \
  --disable-component-update >/dev/null 2>&1
