#!/usr/bin/env bash
# tools/test.sh [STAGE...] — every test: native suites, the same under
# ASan/UBSan and under TSan, the cross-built suites under Wine, the fuzz
# targets for a bounded time, and the front end. Given stage names (as the
# "=== name" lines spell them), runs those alone, in this file's order; a
# stage that reads another's build (the fuzz replays, the front end) is then
# named with it: tools/test.sh "thread sanitizer build" "thread sanitizer tests".
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc)

# CPU time of the finished children of this shell: what a stage costs on a
# machine of any size or load, beside its wall time here.
tick=$(getconf CLK_TCK)
cpu_seconds() { awk -v tick="$tick" '{ printf "%d", ($16 + $17) / tick }' "/proc/$$/stat"; }

only=("$@")
ran=()
stage() {
  local name=$1; shift
  if [ ${#only[@]} -gt 0 ] && ! printf '%s\n' "${only[@]}" | grep -qxF -- "$name"; then return 0; fi
  ran+=("$name")
  local start=$SECONDS cpu
  cpu=$(cpu_seconds)
  echo "=== $name"
  "$@"
  echo "=== $name: $((SECONDS - start)) s, $(($(cpu_seconds) - cpu)) CPU-s"
}

build() { cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs" "${@:2}"; }

stage "native build" build linux
# A test that fails prints its output and runs once more; a second failure
# fails the stage. The threaded suites time their waits generously, but a
# machine whose load spikes can still starve one: the first failure's output
# stays in the log to be read.
stage "native tests" ctest --preset linux -j "$jobs" --output-on-failure --repeat until-pass:2
stage "sanitizer build" build linux-asan
stage "sanitizer tests" ctest --preset linux-asan -j "$jobs" --output-on-failure --repeat until-pass:2
# Data races: every native suite under ThreadSanitizer, which ends a test at
# its first report. A test that fails runs once more, as above, for the
# timing of a starved thread; a race that showed once fails the stage even so.
race_tests() {
  local log=build/linux-tsan/race-tests.log
  ctest --preset linux-tsan -j "$jobs" --output-on-failure --repeat until-pass:2 2>&1 | tee "$log"
  if grep -q "WARNING: ThreadSanitizer" "$log"; then
    echo "ThreadSanitizer reported the races above (in $log)" >&2
    return 1
  fi
}
stage "thread sanitizer build" build linux-tsan
stage "thread sanitizer tests" race_tests
stage "windows build" build windows
# The pexlor.exe a user gets (tools/run.sh's, the one to copy to Windows):
# built without the test builds' lock-order checks, and importing only
# Windows' own DLLs.
stage "release build" build windows-release --target pexlor
stage "release program" tools/setup/tests/release-program.sh build/windows-release
# The Win32 suites open windows, so Wine gets a display of its own.
# A test that fails there runs once more: the X screen tests share one display
# with other Wine processes, and a window that takes the foreground at the wrong
# moment is not the fault they look for. A second failure fails the stage.
stage "windows tests under wine" tools/wine/with-display.sh ctest --preset windows -j "$jobs" --repeat until-pass:2
# pexlor.exe as a whole: its settings host driven by Playwright, the overlay on the X screen.
stage "end to end under wine" tools/wine/with-display.sh tests/e2e/run-e2e.sh build/windows
# The sound output and loopback capture through a private sound server (the
# bind's Ogg file made by the native build's fixture tool), and the pointer
# replaced and put back across a killed session.
stage "sound end to end under wine" tools/wine/with-display.sh tests/e2e/run-audio-e2e.sh build/windows
stage "pointer end to end under wine" tools/wine/with-display.sh tests/e2e/run-pointer.sh build/windows
# pexlor.exe through the user's run scripts: a second start hands over and leaves the first
# copy's session running, and a help link reaches chromium as a normal window; then a
# settings window left open while pexlor.exe is killed and started again.
stage "user's run end to end under wine" tools/wine/with-display.sh tests/e2e/run-as-user.sh build/windows
stage "fuzz build" build fuzz --target fuzzers
stage "fuzzing" tools/fuzz/run-fuzzers.sh build/fuzz
# ASan cannot see uninitialised reads: the seeds and what the fuzzers found, under memcheck.
stage "fuzz corpora under valgrind" tools/fuzz/replay-valgrind.sh build/linux build/fuzz
if [ -f tests/ui/package.json ]; then
  # The native build ran above, so a suite that needs it fails rather than skips.
  stage "front-end tests" env PEXLOR_REQUIRE_NATIVE=1 npm --prefix tests/ui test
fi
if [ ${#only[@]} -gt 0 ]; then
  # A misspelt name would otherwise pass by running nothing.
  for name in "${only[@]}"; do
    if ! printf '%s\n' "${ran[@]}" | grep -qxF -- "$name"; then
      echo "tools/test.sh: no stage is named \"$name\"" >&2
      exit 2
    fi
  done
  echo "the stages named passed: $SECONDS s, $(cpu_seconds) CPU-s"
else
  echo "all tests passed: $SECONDS s, $(cpu_seconds) CPU-s"
fi
