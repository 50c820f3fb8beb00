#!/usr/bin/env bash
# run-in-wine.sh retries only a process Wine never started, against a fake
# `wine` that plays each attempt from a script.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# Each attempt takes the next "STATUS OUTPUT" line of $work/attempts.
cat >"$work/bin/wine" <<'FAKE'
#!/usr/bin/env bash
n=$(($(cat "$FAKE_DIR/count" 2>/dev/null || echo 0) + 1))
echo "$n" >"$FAKE_DIR/count"
read -r status output < <(sed -n "${n}p" "$FAKE_DIR/attempts")
[ "$output" = - ] || echo "$output"
exit "$status"
FAKE
chmod +x "$work/bin/wine"

failures=0
# name | attempts (STATUS OUTPUT, "-" for none; ; between) | expected status | expected attempts
cases=(
  "a passing suite runs once|0 [==========] Running 3 tests|0|1"
  "a failing suite is not retried|1 [==========] Running 3 tests|1|1"
  "a suite Wine did not start runs again|53 -;0 [==========] Running 3 tests|0|2"
  "and fails when Wine fails twice|53 -;53 -|53|2"
  "a retried suite's own failure stands|53 -;1 [  FAILED  ] 1 test|1|2"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name attempts want_status want_attempts <<<"$case"
  tr ';' '\n' <<<"$attempts" >"$work/attempts"
  rm -f "$work/count"
  status=0
  PATH="$work/bin:$PATH" FAKE_DIR="$work" WINEPREFIX="$work/prefix" \
    "$here/../run-in-wine.sh" suite.exe >/dev/null 2>&1 || status=$?
  got_attempts=$(cat "$work/count")
  if [ "$status" = "$want_status" ] && [ "$got_attempts" = "$want_attempts" ]; then
    echo "ok   $name"
  else
    echo "FAIL $name: exit $status after $got_attempts attempts (expected $want_status after $want_attempts)"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "all passed"
