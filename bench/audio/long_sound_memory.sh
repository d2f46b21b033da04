#!/bin/sh
# Peak resident size of converting a one-hour MP3 stream (44100 Hz stereo, 128 kbit/s, in a
# DefineSound tag) to WAV, MP3 and an audio EXE with `sorvex sound`, measured by /usr/bin/time -v;
# ffmpeg decoding the same MP3 to WAV in the same run is the peer.
# Usage: bench/audio/long_sound_memory.sh [BUILD_DIR]   (build/release by default)
set -eu
build=$(realpath "${1:-build/release}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 30 seconds of a chord with noise, encoded without an info frame, repeated to one hour.
sox -n -r 44100 -c 2 -b 16 piece.wav synth 30 sine 220 sine 277.2 sine 329.6 whitenoise remix 1,2,4 1,3,4 gain -6
lame --quiet -t -b 128 piece.wav piece.mp3
i=0
while [ $i -lt 120 ]; do cat piece.mp3; i=$((i + 1)); done > hour.mp3

# The movie: one DefineSound tag (MP3, 44 kHz, 16-bit, stereo) and the End tag.
python3 - <<'PY'
import struct
mp3 = open("hour.mp3", "rb").read()
body = struct.pack("<HBIH", 1, 0x2F, 44100 * 3600, 0) + mp3
tags = struct.pack("<HI", (14 << 6) | 0x3F, len(body)) + body + b"\0\0"
bits = "01111" + "".join(format(v, "015b") for v in (0, 11000, 0, 8000))  # 15-bit fields, twips
bits += "0" * (-len(bits) % 8)
rect = int(bits, 2).to_bytes(len(bits) // 8, "big")
rest = rect + struct.pack("<HH", 12 << 8, 1) + tags
open("hour.swf", "wb").write(b"FWS" + bytes([10]) + struct.pack("<I", 8 + len(rest)) + rest)
PY

peak_mb() {
  /usr/bin/time -v "$@" 2> time.txt > /dev/null || { cat time.txt; exit 1; }
  awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' time.txt
}
echo "movie: $(stat -c %s hour.swf) bytes, one hour of sound"
for mode in wav mp3 exe; do
  echo "sorvex sound --$mode: peak RSS $(peak_mb "$build/bin/sorvex" sound hour.swf 1 --$mode "out.$mode") MB"
  rm -f "out.$mode"
done
echo "ffmpeg -i hour.mp3 out.wav: peak RSS $(peak_mb ffmpeg -nostdin -v error -y -i hour.mp3 out.wav) MB"
