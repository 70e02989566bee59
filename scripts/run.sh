#!/usr/bin/env bash
# Starts Twinlex from a build folder. Without a display it runs twinlex-cli on the sample lists.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$build/app/twinlex" ]; then
  exec "$build/app/twinlex"
fi

if [ ! -x "$build/app/twinlex-cli" ]; then
  echo "run: $build/app/twinlex-cli is not built yet" >&2
  exit 1
fi
out="$build/sample-results"
echo "No display found: running twinlex-cli on the sample lists instead of the window."
"$build/app/twinlex-cli" -o "$out" "$here/samples/list1.txt" "$here/samples/list2.txt"
echo "Results written to $out/ (UTF-16 text files):"
ls -l "$out"
