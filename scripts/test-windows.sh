#!/usr/bin/env bash
# The Windows suite, run here under wine: cross-builds the parts without Qt for Windows, runs
# their tests under wine, then runs the Linux and the Windows twinlex-cli on the same inputs and
# compares every output byte.
#   scripts/test-windows.sh WINDOWS_BUILD_FOLDER LINUX_TWINLEX_CLI [JOBS]
# Headless: no display is used. The wine prefix lives in the build folder; one wine server is
# kept for the whole suite and stopped at the end, also on failure.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "$1")
linux_cli=$2
jobs=${3:-2}
werror=${WERROR:-OFF}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DTWINLEX_BUILD_UI=OFF -DTWINLEX_BUILD_BENCH=OFF -DTWINLEX_WERROR="$werror"
fi
cmake --build "$build" -j "$jobs"

export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "test-windows: making the wine prefix $WINEPREFIX"
  # Its status is not telling: a 64-bit-only wine reports the missing 32-bit part as a failure.
  wineboot -i > "$build/wineboot.log" 2>&1 < /dev/null || true
  wineserver -w  # the registry is on disk once the server has gone
  [ -f "$WINEPREFIX/system.reg" ] || { cat "$build/wineboot.log" >&2; exit 1; }
fi
wineserver -p
# wine's own services start with the first program; started here, they hold none of ctest's
# pipes open (ctest would wait for them to the end of each test's time limit).
wine cmd /c exit > /dev/null 2>&1 < /dev/null || true

# A test wine fails to start (it then ends at once, printing nothing) is run once more; one that
# fails twice fails the suite.
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:2)
bash "$source_dir/scripts/compare-builds.sh" "$linux_cli" "$build/app/twinlex-cli.exe" "$build/compare-builds"
