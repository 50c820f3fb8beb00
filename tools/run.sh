#!/usr/bin/env bash
# Builds the Windows program and starts it under Wine on the current display
# (a private Xvfb display when there is none). Its Wine prefix, and so its
# data folder, lives in the build tree. The settings window opens in Linux
# chromium as an app window (PEXLOR_BROWSER, unless one is set already).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
cmake --preset windows >/dev/null
cmake --build --preset windows --target pexlor
export WINEPREFIX="$root/build/windows/run-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export PEXLOR_BROWSER="${PEXLOR_BROWSER:-$root/tools/wine/chromium-app.sh}"
export PEXLOR_CHROMIUM_PROFILE="$root/build/windows/run-chromium-profile"
# Update checks stay on this machine unless a developer names another endpoint.
loopback_endpoint='https://127.0.0.1:9/api/update/{{target}}/{{arch}}/{{current_version}}'
export PEXLOR_UPDATE_ENDPOINT="${PEXLOR_UPDATE_ENDPOINT:-$loopback_endpoint}"
if [ -z "${DISPLAY:-}" ]; then
  echo "run: no DISPLAY; starting Pexlor on a private Xvfb display" >&2
  exec tools/wine/with-display.sh tools/wine/run-session.sh build/windows/desktop/pexlor.exe
fi
exec tools/wine/run-session.sh build/windows/desktop/pexlor.exe
