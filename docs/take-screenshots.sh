#!/usr/bin/env bash
# Takes the README's pictures of the window with the demo movie open, under Xvfb.
# Needs a build with tests (the screenshot program) and the demo movie: build/dev by default.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
cmake --build "$build" --target window_screenshots demo_movie
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$build/bin/window_screenshots" "$build/bin/demo.swf" docs
