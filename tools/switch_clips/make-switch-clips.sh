#!/usr/bin/env bash
# Makes the two switch-feedback clips in desktop/sound/clips: a rising
# two-note chime for "on" and a falling one for "off", synthesised with sox
# and encoded with lame. The on clip is given an ID3v2.4 tag (lame writes
# v2.3), the off clip starts directly with its first MPEG-1 Layer III frame.
# Run it by hand after changing the sound; the clips are committed.
set -euo pipefail
out=${1:-$(cd "$(dirname "$0")/../.." && pwd)/desktop/sound/clips}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

note() { sox -q -n -r 44100 -c 1 -b 16 "$work/$1.wav" synth "$2" sine "$3" fade q 0.005 "$2" 0.08 gain "$4"; }
note on1 0.09 880 -8
note on2 0.16 1320 -8
note off1 0.09 1100 -8
note off2 0.16 660 -8
sox -q "$work/on1.wav" "$work/on2.wav" "$work/on.wav" pad 0 0.05
sox -q "$work/off1.wav" "$work/off2.wav" "$work/off.wav" pad 0 0.05

lame --silent -b 128 -m m "$work/on.wav" "$work/on-frames.mp3"
lame --silent -b 96 -m m "$work/off.wav" "$out/switch-off.mp3"

# ID3v2.4: "ID3" 4 0, no flags, a syncsafe size; one TIT2 frame (v2.4 frame
# sizes are syncsafe too), UTF-8 text.
python3 - "$work/on-frames.mp3" "$out/switch-on.mp3" <<'PY'
import sys
def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
text = b"\x03" + "Pexlor switch on".encode()
frame = b"TIT2" + syncsafe(len(text)) + b"\x00\x00" + text
body = frame + bytes(64)  # padding
tag = b"ID3\x04\x00\x00" + syncsafe(len(body)) + body
with open(sys.argv[1], "rb") as f:
    frames = f.read()
with open(sys.argv[2], "wb") as f:
    f.write(tag + frames)
PY
ls -l "$out"
