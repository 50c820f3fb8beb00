#!/usr/bin/env bash
# run-session.sh PROGRAM.exe [ARGS...] — runs a Windows program under Wine in
# $WINEPREFIX as a user would see it: the prefix made quietly (a copy of a
# fresh one), text fonts under their Windows names, a sound output that
# exists (the running sound server, else a private one with a null sink) and
# the overlays kept above other windows. The prefix's Wine server ends with
# the program, when this run started it; a run inside a session already
# running (a second start, which hands over to the running copy) leaves it up.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
: "${WINEPREFIX:?set WINEPREFIX}"
: "${DISPLAY:?run on an X display (tools/wine/with-display.sh gives one)}"

# Without a sound server Wine falls back to ALSA, which complains about every
# missing card: then the program gets a private one whose output is a null sink.
if ! { command -v pactl >/dev/null && pactl info >/dev/null 2>&1; } && [ -z "${PEXLOR_IN_NULL_SINK:-}" ]; then
  PEXLOR_IN_NULL_SINK=1 PEXLOR_NULL_SINK_RECORD=0 exec "$here/with-null-sink.sh" "$0" "$@"
fi

keeper=""
session=""
cleanup() {
  [ -n "$keeper" ] && kill "$keeper" 2>/dev/null || true
  if [ "$session" != joined ]; then "$here/wine-session.sh" stop "$WINEPREFIX"; fi
}
trap cleanup EXIT
session=$("$here/wine-session.sh" start "$WINEPREFIX")
"$here/prefix-fonts.sh" "$WINEPREFIX"

"$here/keep-overlays-on-top.py" &
keeper=$!
status=0
wine "$@" || status=$?
exit "$status"
