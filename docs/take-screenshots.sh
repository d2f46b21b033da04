#!/usr/bin/env bash
# Takes the README's pictures of the window with the demo movie open, under Xvfb:
#   docs/take-screenshots.sh [BUILD_DIR [OUT_DIR]]
# BUILD_DIR is a build with tests (the screenshot program) and the demo movie, build/dev by
# default; the pictures go to OUT_DIR, docs by default. The audio picture is taken while the demo
# tune plays, on a silent SDL device unless SDL_AUDIODRIVER says otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/dev}")
out=${2:-$root/docs}
mkdir -p "$out"
out=$(realpath "$out")
cd "$root"
cmake --build "$build" --target window_screenshots player_screenshots demo_movie sorvex pelidor
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$build/bin/window_screenshots" "$build/bin/demo.swf" "$out"

# The player: the demo tune as an audio EXE with the lyrics of docs/player.lrc, and one that asks
# for a password.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tune=$("$build/bin/sorvex" sounds "$build/bin/demo.swf" | awk -F'\t' '$2 == "SoundStreamBlock" { n = $1 } END { print n }')
"$build/bin/sorvex" sound "$build/bin/demo.swf" "$tune" --exe "$scratch/lyrics.exe" --title "Lumo 演示曲" \
    --lyrics docs/player.lrc > /dev/null
"$build/bin/sorvex" sound "$build/bin/demo.swf" "$tune" --exe "$scratch/password.exe" --password Lumo2024 > /dev/null
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$build/bin/player_screenshots" "$scratch/lyrics.exe" \
    "$scratch/password.exe" "$out"
