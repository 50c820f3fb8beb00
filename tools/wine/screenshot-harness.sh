#!/usr/bin/env bash
# screenshot-harness.sh EXE [ARGS...] — runs a Windows test under Wine that
# checks what is on the X screen and sends X input. The test asks by creating
# a request file in $PEXLOR_SHOT_DIR; this script answers with NAME.done:
#   NAME.request  a screenshot: NAME.rgb is the root window as raw 8-bit RGB
#                 (`import -window root`).
#   NAME.input    input, one step a line: "focus TITLE" gives the visible
#                 window of that exact title X focus; "key K", "keydown K" and
#                 "keyup K" send keys with xdotool; "mousemove X Y" puts the
#                 pointer at screen pixel (X, Y). A failed step stops the
#                 rest and its reason goes to NAME.error before NAME.done.
# Needs an X display with a compositing manager (with-display.sh).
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

# The window appears once the test has shown it: polled up to a deadline.
focus_window() {
  local title=$1 id="" deadline=$((SECONDS + 10))
  while [ -z "$id" ]; do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    [ "$SECONDS" -ge "$deadline" ] && { echo "no visible window named \"$title\""; return 1; }
    sleep 0.02  # polling interval
  done
  timeout 10 xdotool windowfocus --sync "$id" || { echo "window \"$title\" ($id) did not take the focus"; return 1; }
}

run_input() {
  local line verb arg
  while IFS= read -r line || [ -n "$line" ]; do
    [ -z "$line" ] && continue
    verb=${line%% *}
    arg=${line#* }
    case "$verb" in
      focus) focus_window "$arg" || return 1 ;;
      key|keydown|keyup) xdotool "$verb" "$arg" || { echo "xdotool $verb $arg failed"; return 1; } ;;
      mousemove) read -r x y <<<"$arg"; xdotool mousemove "$x" "$y" || { echo "xdotool mousemove $arg failed"; return 1; } ;;
      *) echo "unknown input step: $line"; return 1 ;;
    esac
  done <"$1"
}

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
  for request in "$dir"/*.input; do
    [ -e "$request" ] || continue
    base=${request%.input}
    if ! run_input "$request" >"$base.error.tmp" 2>&1; then mv "$base.error.tmp" "$base.error"; fi
    rm -f "$request" "$base.error.tmp"
    : > "$base.done"
  done
  sleep 0.02  # the polling interval, not a wait for anything to settle
done
status=0
wait "$test_pid" || status=$?
test_pid=""
exit "$status"
