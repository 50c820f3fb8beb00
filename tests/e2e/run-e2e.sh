#!/usr/bin/env bash
# run-e2e.sh BUILD_DIR — the Windows program end to end: pexlor.exe under Wine
# (on the caller's display, Xvfb in the test command), its browser replaced
# by record-launch.sh, and Playwright driving Linux chromium against its host.
# Exits non-zero unless every check passes and the program, still running in
# its tray once the page is closed, exits 0 after Quit in the tray menu.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tests/e2e/tray-quit.sh"
build=$(cd "${1:?usage: run-e2e.sh BUILD_DIR}" && pwd)
work="$build/e2e"
user=${USER:-$(id -un)}
rm -rf "$work/prefix/drive_c/users/$user/AppData/Roaming/pexlor" "$work/launch.txt"
mkdir -p "$work"
# The default ping host is public: the run starts with loopback, whatever
# order the tests turn the status panel's network rows on in.
data="$work/prefix/drive_c/users/$user/AppData/Roaming/pexlor"
mkdir -p "$data" && printf '{"settings": {"status": {"pingHost": "127.0.0.1"}}}' >"$data/pexlor-store.json"

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$root/tools/wine/wine-session.sh" start "$WINEPREFIX"
trap '"$root/tools/wine/wine-session.sh" stop "$WINEPREFIX"' EXIT
# Text draws as a user's run draws it: fonts under their Windows names.
"$root/tools/wine/prefix-fonts.sh" "$WINEPREFIX"

export PEXLOR_BROWSER="$root/tests/e2e/record-launch.sh" PEXLOR_E2E_LAUNCH_FILE="$work/launch.txt" PEXLOR_LOG=debug
# Nothing listens on port 9 here: update checks fail on loopback instead of leaving the machine.
export PEXLOR_UPDATE_ENDPOINT='https://127.0.0.1:9/api/update/{{target}}/{{arch}}/{{current_version}}'
# Equalizer APO faked inside the prefix (never the machine's): its key, the DSP
# library, a configurator outside Program Files and the user's own CR LF config.txt.
apo_folder="$WINEPREFIX/drive_c/PexlorApoTest/EqualizerAPO"
mkdir -p "$apo_folder/config"
printf 'dll' >"$apo_folder/EqualizerAPO64.dll"
printf 'exe' >"$apo_folder/Configurator.exe"
printf 'Preamp: -1 dB\r\n' >"$apo_folder/config/config.txt"
rm -f "$apo_folder/config/pexlor.txt" "$apo_folder/config/pexlor.txt.bak"
wine reg add 'HKLM\SOFTWARE\EqualizerAPO' /v InstallPath /t REG_SZ /d 'C:\PexlorApoTest\EqualizerAPO' /f >/dev/null 2>&1
export PEXLOR_E2E_APO_CONFIG="$apo_folder/config"
wine "$build/desktop/pexlor.exe" >"$work/pexlor.log" 2>&1 &
pexlor=$!
# Another program's windows for the magnifier's source list and its lens.
wine "$build/overlay/overlay_capture_helper.exe" >/dev/null 2>&1 &
helper=$!
# No window manager here: the overlays stay above windows that raise themselves.
"$root/tools/wine/keep-overlays-on-top.py" &
keeper=$!
trap 'kill "$helper" "$keeper" 2>/dev/null || true; "$root/tools/wine/wine-session.sh" stop "$WINEPREFIX"' EXIT

status=0
PEXLOR_E2E_STORE="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/pexlor/pexlor-store.json" PEXLOR_E2E_PID="$pexlor" \
  PEXLOR_E2E_COUNTS="$build/tools/process_counts/pexlor-process-counts.exe" \
  node --test --test-reporter=tap "$root/tests/e2e/e2e.test.js" || status=$?

# The test closed the page: the program stays in the tray, and quits from
# its menu as a user would quit it.
sleep 3
if ! kill -0 "$pexlor" 2>/dev/null; then
  echo "e2e: pexlor.exe ended when its window closed; it should stay in the tray" >&2
  status=1
fi
quit_from_tray "$build" "$pexlor" || status=1
code=$quit_code
if [ -z "$code" ]; then
  echo "e2e: pexlor.exe did not exit after Quit in its tray menu" >&2
  kill "$pexlor" 2>/dev/null || true
  status=1
elif [ "$code" != 0 ]; then
  echo "e2e: pexlor.exe exited with $code" >&2
  status=1
else
  echo "e2e: pexlor.exe exited with 0 after Quit in its tray menu"
fi
# Quit's clean-up took the include block out and left the user's text as it was.
if [ "$(od -An -c "$apo_folder/config/config.txt" | tr -s ' ')" != "$(printf 'Preamp: -1 dB\r\n\n' | od -An -c | tr -s ' ')" ]; then
  echo "e2e: config.txt after Quit:" >&2
  cat -A "$apo_folder/config/config.txt" >&2
  status=1
elif ! grep -qx 'Preamp: 0 dB' "$apo_folder/config/pexlor.txt"; then
  echo "e2e: pexlor.txt was not disarmed on Quit" >&2
  status=1
else
  echo "e2e: Quit removed the Equalizer APO include block"
fi
if [ "$status" != 0 ]; then
  echo "--- pexlor.exe log" >&2
  cat "$work/pexlor.log" >&2
fi
exit "$status"
