#!/usr/bin/env bash
# Makes resources/screenshots/select-files.png and duplicates.png from the real window under
# Xvfb: the Select Files page with the sample lists opened, and the Duplicates page after a run.
# The PNGs are committed; run this after changing how the window looks.
#   scripts/make-screenshots.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
out=$here/resources/screenshots
mkdir -p "$out"
[ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target e2e_screenshots
# The window shows the lists' full paths: open them from a fixed folder, not from this checkout.
samples=/tmp/twinlex-samples
rm -rf "$samples"
cp -r "$here/samples" "$samples"
trap 'rm -rf "$samples"' EXIT
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  "$build/tests/e2e/e2e_screenshots" "$samples" "$out"
