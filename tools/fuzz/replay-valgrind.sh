#!/usr/bin/env bash
# replay-valgrind.sh BUILD_DIR [FUZZ_BUILD_DIR] [SECONDS] — replays every fuzz
# corpus (the committed seeds, and what the fuzzers found in FUZZ_BUILD_DIR)
# through the plain replay_* builds under valgrind's memcheck, smallest inputs
# first, for a bounded time per target. Any memcheck error, uninitialised
# values above all, fails the run; a target stopped by the time bound passes
# if nothing was reported before it.
set -euo pipefail
build=$1
fuzz_build=${2:-}
seconds=${3:-${PEXLOR_REPLAY_SECONDS:-60}}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
command -v valgrind >/dev/null || { echo "replay: valgrind is not installed" >&2; exit 1; }

replay_one() {
  local replay=$1 seconds=$2 root=$3 fuzz_build=$4
  local name=${replay##*/replay_} log inputs status=0 dirs=()
  log="$(dirname "$replay")/replay_$name.valgrind.log"
  for dir in "$root"/*/fuzz/seeds/"fuzz_$name" "$fuzz_build/corpus/fuzz_$name"; do [ -d "$dir" ] && dirs+=("$dir"); done
  [ ${#dirs[@]} -gt 0 ] || { echo "replay: $name has no corpus"; return 0; }
  mapfile -t inputs < <(find "${dirs[@]}" -type f -printf '%s %p\n' | sort -n | cut -d' ' -f2-)
  timeout --signal=KILL "$seconds" valgrind --tool=memcheck --error-exitcode=99 --track-origins=yes --quiet \
    --log-file="$log" "$replay" "${inputs[@]}" >/dev/null || status=$?
  # Error reports start a line with a capital; memcheck's notes on large
  # allocations ("Warning: set address range perms") are not errors.
  if grep -E '^==[0-9]+== [A-Z]' "$log" | grep -vq '== Warning: '; then
    head -60 "$log"; echo "replay: $name: memcheck reported errors (see $log)" >&2; return 1
  fi
  case $status in
    0) echo "replay: $name clean, ${#inputs[@]} inputs" ;;
    137) echo "replay: $name clean until stopped after ${seconds}s (${#inputs[@]} inputs, smallest first)" ;;
    *) echo "replay: $name failed (exit $status)" >&2; return 1 ;;
  esac
}
export -f replay_one

replays=()
for replay in "$build"/*/fuzz/replay_*; do [ -x "$replay" ] && replays+=("$replay"); done
[ ${#replays[@]} -gt 0 ] || { echo "replay: no replay_* builds in $build" >&2; exit 1; }
printf '%s\n' "${replays[@]}" | xargs -P "$(nproc)" -I{} bash -c 'replay_one "$@"' _ {} "$seconds" "$root" "$fuzz_build"
echo "replay: ${#replays[@]} corpora replayed under memcheck"
