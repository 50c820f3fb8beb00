#!/usr/bin/env bash
# Sound files for the decoder tests, the fuzz seeds and the benchmark, made
# here with sox and lame (nothing downloaded): make-sound-fixtures.sh OUT_DIR [long]
# "long" makes only the 5-minute 48 kHz stereo WAV, Ogg and MP3 of the benchmark.
# With oggdec (vorbis-tools) at hand, the Ogg files the decoder is compared
# against get the reference decode beside them (NAME.oggdec.raw: 16-bit
# little-endian, Vorbis channel order).
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
tone() { sox -q -n -r "$1" -c "$2" "${@:4}" synth "$3" sine 440 sine 660 gain -6; }

if [[ "${2:-}" == long ]]; then
    sox -q -n -r 48000 -c 2 -e signed-integer -b 16 long-48000.wav synth 300 sine 220:880 sine 330 gain -6
    sox -q long-48000.wav -C 3 long-48000.ogg
    lame --silent -b 192 long-48000.wav long-48000.mp3
    exit 0
fi

# 0.5 s of two tones in every WAV sample format.
for format in "u8:-e unsigned-integer -b 8" "s16:-e signed-integer -b 16" "s24:-e signed-integer -b 24" \
            "s32:-e signed-integer -b 32" "f32:-e floating-point -b 32" "f64:-e floating-point -b 64"; do
    name=${format%%:*}
    # shellcheck disable=SC2086
    tone 22050 2 0.5 ${format#*:} "wav-$name.wav"
done
tone 44100 1 1 -e signed-integer -b 16 mono-44100.wav
tone 48000 2 2 -e signed-integer -b 16 stereo-48000.wav
# sox writes EXTENSIBLE headers for more than two channels.
tone 32000 4 0.25 -e signed-integer -b 16 extensible-4ch.wav

tone 44100 2 1.5 -C 3 stereo-44100.ogg
tone 22050 1 1 -C 0 mono-22050.ogg
tone 48000 1 0.7 -C 5 mono-48000.ogg
# 5.1: a tone of its own in each channel, so a channel in the wrong place shows.
for rate in 44100 48000; do
    sox -q -n -r "$rate" -c 6 "surround-$rate.ogg" synth 0.8 sine 220 sine 330 sine 440 sine 550 sine 660 sine 770 gain -8
done
tone 8000 9 0.1 -C 0 nine-channels.ogg
cat mono-22050.ogg mono-22050.ogg > chained-22050.ogg
if command -v oggdec >/dev/null; then
    for ogg in mono-22050 stereo-44100 mono-48000 surround-44100 surround-48000 chained-22050; do
        oggdec -Q -R -b 16 -e 0 -s 1 -o "$ogg.oggdec.raw" "$ogg.ogg"
    done
fi

lame --silent -b 128 stereo-48000.wav stereo-48000.mp3
lame --silent -b 64 -m m mono-44100.wav mono-44100.mp3
lame --silent -b 128 --add-id3v2 --id3v2-only --tt "fixture" stereo-48000.wav tagged-48000.mp3

printf 'This is a text file, not a sound.\nIt only carries the name of one.\n' > text.mp3
head -c 3000 /dev/zero > zeros.mp3
head -c 20000 stereo-48000.mp3 > cut-48000.mp3

