#!/usr/bin/env bash
# Builds the Windows program as a user gets it (the windows-release preset:
# none of the test builds' checks or symbols) and starts it under Wine on the current
# display (a private Xvfb display when there is none). Its Wine prefix, and so
# its data folder, lives in the build tree. The settings window opens in Linux
# chromium as an app window (PEXLOR_BROWSER, unless one is set already).
# The build's output goes to build/windows-release/run-build.log; only its
# progress shows, and the log's end when it fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=build/windows-release
mkdir -p "$build"
log=$build/run-build.log

# Ninja's "[done/total]" lines become one line that counts up (on a terminal).
progress() {
  local line
  while IFS= read -r line; do
    if [ -t 2 ] && [[ $line =~ ^\[([0-9]+/[0-9]+)\] ]]; then
      printf '\rrun: building pexlor.exe [%s]' "${BASH_REMATCH[1]}" >&2
    fi
  done
  [ -t 2 ] && printf '\r\033[K' >&2
  return 0
}

echo "run: building pexlor.exe (log: $log)" >&2
: >"$log"
status=0
{ cmake --preset windows-release && cmake --build --preset windows-release --target pexlor; } 2>&1 | tee -a "$log" | progress \
  || status=$?
if [ "$status" != 0 ]; then
  echo "run: the build failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit "$status"
fi

export WINEPREFIX="$root/$build/run-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export PEXLOR_BROWSER="${PEXLOR_BROWSER:-$root/tools/wine/chromium-app.sh}"
export PEXLOR_CHROMIUM_PROFILE="$root/$build/run-chromium-profile"
# Update checks stay on this machine unless a developer names another endpoint.
loopback_endpoint='https://127.0.0.1:9/api/update/{{target}}/{{arch}}/{{current_version}}'
export PEXLOR_UPDATE_ENDPOINT="${PEXLOR_UPDATE_ENDPOINT:-$loopback_endpoint}"
echo "run: starting pexlor.exe under Wine" >&2
if [ -z "${DISPLAY:-}" ]; then
  echo "run: no DISPLAY; starting Pexlor on a private Xvfb display" >&2
  exec tools/wine/with-display.sh tools/wine/run-session.sh "$build/desktop/pexlor.exe"
fi
exec tools/wine/run-session.sh "$build/desktop/pexlor.exe"
