#!/usr/bin/env bash
# with-display.sh CMD... — runs CMD on a private Xvfb display with a
# compositing manager (half-transparent layered windows only blend with one).
# Xvfb picks a free display itself (-displayfd), so runs side by side never
# share one, and CMD starts only once the server answers.
set -euo pipefail
fifo=$(mktemp -u /tmp/with-display.XXXXXX)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  [ -n "${xcomp_pid:-}" ] && kill "$xcomp_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -f "$fifo"
}
trap cleanup EXIT
number=""
# Xvfb writes the display number once it listens; EOF without one means it died.
if ! read -r -t 30 number <"$fifo" || [ -z "$number" ]; then
  echo "with-display: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$number"
xcompmgr >/dev/null 2>&1 &
xcomp_pid=$!
"$@"
