#!/usr/bin/env bash
# screenshot-harness.sh EXE [ARGS...] — runs a Windows test under Wine that
# checks what is on the X screen. The test asks for a screenshot by creating
# NAME.request in $PEXLOR_SHOT_DIR; this script answers with NAME.rgb (the
# root window as raw 8-bit RGB, taken with `import -window root`) and then
# NAME.done. Needs an X display with a compositing manager (with-display.sh).
set -euo pipefail
: "${DISPLAY:?run under tools/wine/with-display.sh}"
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
test_pid=""
cleanup() {
  [ -n "$test_pid" ] && kill "$test_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
export PEXLOR_SHOT_DIR="$dir"

"$here/run-in-wine.sh" "$@" &
test_pid=$!
while kill -0 "$test_pid" 2>/dev/null; do
  for request in "$dir"/*.request; do
    [ -e "$request" ] || continue
    base=${request%.request}
    rm -f "$request"
    import -window root -depth 8 "rgb:$base.tmp" && mv "$base.tmp" "$base.rgb"
    : > "$base.done"
  done
  sleep 0.02  # the polling interval, not a wait for anything to settle
done
status=0
wait "$test_pid" || status=$?
test_pid=""
exit "$status"
