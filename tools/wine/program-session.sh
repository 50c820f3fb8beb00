# Sourced by a figure script once WINEPREFIX is set: starts the prefix's Wine
# session, and on exit ends the program whose id is in $pexlor (when it still
# runs) and stops the session.
"$root/tools/wine/wine-session.sh" start "$WINEPREFIX"
pexlor=""
cleanup() {
  if [ -n "$pexlor" ] && kill -0 "$pexlor" 2>/dev/null; then kill "$pexlor" 2>/dev/null || true; fi
  "$root/tools/wine/wine-session.sh" stop "$WINEPREFIX"
}
trap cleanup EXIT
