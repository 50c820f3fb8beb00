#!/usr/bin/env bash
# with-null-sink.sh COMMAND...: runs COMMAND (Wine programs included) with a
# PulseAudio daemon of its own whose only output is a null sink (nothing
# reaches a speaker), records the sink's monitor meanwhile, and then prints
# the recording's peak and how long it sounds (from the first to the last
# frame above a tenth of the peak): "null sink: peak=P frames=N heard=S s".
# Exits with COMMAND's status. Wine's WASAPI reaches the daemon through winepulse.
# PEXLOR_NULL_SINK_RECORD=0 gives only the sound output: no recording, no peak.
# PEXLOR_NULL_SINK_LATER=1 (with RECORD=0) starts the daemon with no sink at
# all: a machine without an output device, until COMMAND loads one.
set -euo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/pexlor-null-sink.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$work" PULSE_RUNTIME_PATH="$work/pulse" PULSE_STATE_PATH="$work/state"
export PULSE_SERVER="unix:$work/pulse.sock"
sink=(-L "module-null-sink sink_name=pexlor_null rate=48000 channels=2")
[ "${PEXLOR_NULL_SINK_LATER:-0}" = 1 ] && sink=()
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
  -L "module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" "${sink[@]}" >"$work/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
[ ${#sink[@]} = 0 ] || pactl set-default-sink pexlor_null
if [ "${PEXLOR_NULL_SINK_RECORD:-1}" = 0 ]; then
  status=0
  "$@" || status=$?
  exit "$status"
fi
# Silence played all along at a low latency: a null sink with no stream sits
# at a latency of seconds, and a stream that arrives then loses its first
# second to the sink's coming down from it (a sound card has no such state).
pacat --raw --format=s16le --rate=48000 --channels=2 --latency-msec=10 -d pexlor_null </dev/zero &
pids+=($!)
parec -d pexlor_null.monitor --format=s16le --rate=48000 --channels=2 --latency-msec=10 "$work/recorded.raw" &
pids+=($!)
sleep 1

status=0
"$@" || status=$?
# The monitor's last blocks come late; an interrupted recorder writes out what it holds.
sleep 2.5
kill -INT "${pids[2]}" 2>/dev/null || true
wait "${pids[2]}" 2>/dev/null || true
python3 - "$work/recorded.raw" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
samples = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
peak = max((abs(s) for s in samples), default=0)
loud = [i // 2 for i, s in enumerate(samples) if peak and abs(s) > peak / 10]
heard = (loud[-1] - loud[0] + 1) / 48000 if loud else 0
print("null sink: peak=%.3f frames=%d heard=%.3f s" % (peak / 32768, len(samples) // 2, heard))
PY
exit "$status"
