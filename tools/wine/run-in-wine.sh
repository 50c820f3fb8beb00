#!/usr/bin/env bash
# ctest's emulator for cross-built executables: run one under Wine, quietly,
# in the prefix the test environment names (never ~/.wine).
#
# Wine now and then fails to start a process at all (seen once, 0.03 s, no
# output). That, and only that, is retried once: a test suite that started
# always prints its banner first, so a failure after any output is the
# suite's own and stands, however intermittent.
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX to the prefix in the build tree}"
export WINEDEBUG="${WINEDEBUG:--all}"

out=$(mktemp)
trap 'rm -f "$out"' EXIT

run() {
  local status
  set +e
  wine "$@" | tee "$out"
  status=${PIPESTATUS[0]}
  set -e
  return "$status"
}

status=0
run "$@" || status=$?
if [ "$status" -ne 0 ] && [ ! -s "$out" ]; then
  echo "run-in-wine: Wine did not start $(basename "$1") (exit $status, no output); trying once more" >&2
  status=0
  run "$@" || status=$?
fi
exit "$status"
