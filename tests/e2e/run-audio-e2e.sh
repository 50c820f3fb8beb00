#!/usr/bin/env bash
# run-audio-e2e.sh BUILD_DIR — loopback capture end to end: pexlor.exe under
# Wine with the audio radar switched on in its store, a private PulseAudio
# server whose null sink plays a tone, and Playwright reading the page's
# audio:frame events and the overlay on the X screen.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tests/e2e/tray-quit.sh"
build=$(cd "${1:?usage: run-audio-e2e.sh BUILD_DIR}" && pwd)
work="$build/e2e-audio"
user=${USER:-$(id -un)}
data="$work/prefix/drive_c/users/$user/AppData/Roaming/pexlor"
rm -rf "$data" "$work/launch.txt" "$work/pulse"
mkdir -p "$work" "$data" "$work/pulse/run" "$work/pulse/home"
chmod 700 "$work/pulse/run"
# The radar on from the start: the setup step starts capture.
printf '%s\n' '{"profiles":[],"binds":[],"settings":{"audio":{"overlayEnabled":true}},"defaultsVersion":0}' \
  >"$data/pexlor-store.json"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$root/tools/wine/wine-session.sh" stop "$WINEPREFIX"
}
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$root/tools/wine/wine-session.sh" start "$WINEPREFIX"
trap cleanup EXIT

# A sound server of our own (its socket in the build tree), one null sink, a 1 kHz tone.
export XDG_RUNTIME_DIR="$work/pulse/run" PULSE_SERVER="unix:$work/pulse/run/native"
# No session bus and no display: where the bus would be launched for it (X11
# autolaunch) the server can take longer to start than the whole test.
HOME="$work/pulse/home" env -u DISPLAY DBUS_SESSION_BUS_ADDRESS="unix:path=$work/pulse/no-bus" pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=stderr \
  -L "module-native-protocol-unix socket=$work/pulse/run/native auth-anonymous=1" \
  -L "module-null-sink sink_name=pexlor_null rate=48000 channels=2" >"$work/pulse.log" 2>&1 &
pids+=($!)
pulse_up=""
for _ in $(seq 1 300); do pactl list short sinks 2>/dev/null | grep -q pexlor_null && { pulse_up=1; break; }; sleep 0.1; done
[ -n "$pulse_up" ] || { echo "audio e2e: the sound server did not start in 30 s" >&2; cat "$work/pulse.log" >&2; exit 1; }
sox -n -r 48000 -c 2 -b 16 "$work/tone.wav" synth 60 sine 1000 vol 0.5
# A sound bind's file as taggers write them: cover art, then tags, over
# several small pages (the shape that once crashed the program), of a 440 Hz
# note that the tone's 1 kHz cannot be mistaken for.
shapes=${PEXLOR_OGG_SHAPES:-$root/build/linux/tools/sound_fixtures/ogg_shapes}
mkdir -p "$data/assets" "$work/shapes"
sox -n -r 44100 -c 2 "$work/note.ogg" synth 1.5 sine 440 vol 0.7
"$shapes" "$work/note.ogg" "$work/shapes" >/dev/null
cp "$work/shapes/cover-then-tags-small-pages.ogg" "$data/assets/e2e-cover.ogg"
# A 3-s note for the output device pulled while it plays.
sox -n -r 44100 -c 2 "$data/assets/e2e-long.ogg" synth 3 sine 440 vol 0.7
paplay --device=pexlor_null "$work/tone.wav" &
pids+=($!)

export PEXLOR_BROWSER="$root/tests/e2e/record-launch.sh" PEXLOR_E2E_LAUNCH_FILE="$work/launch.txt" PEXLOR_LOG=debug
wine "$build/desktop/pexlor.exe" >"$work/pexlor.log" 2>&1 &
pexlor=$!

status=0
PEXLOR_E2E_LOG="$work/pexlor.log" PEXLOR_E2E_WORK="$work" node --test --test-reporter=tap "$root/tests/e2e/audio.test.js" || status=$?

# Closing the page leaves the program in its tray; it quits from the menu.
sleep 2
kill -0 "$pexlor" 2>/dev/null || { echo "audio e2e: pexlor.exe ended when its window closed" >&2; status=1; }
quit_from_tray "$build" "$pexlor" || status=1
code=$quit_code
if [ "$code" != 0 ]; then
  echo "audio e2e: pexlor.exe did not exit with 0 after Quit in its tray menu (${code:-still running})" >&2
  kill "$pexlor" 2>/dev/null || true
  status=1
fi
grep -i "audio" "$work/pexlor.log" | head -20 || true
if [ "$status" != 0 ]; then
  echo "--- pexlor.exe log" >&2
  cat "$work/pexlor.log" >&2
  echo "--- sound server log" >&2
  grep -v "^W: " "$work/pulse.log" >&2 || true
fi
exit "$status"
