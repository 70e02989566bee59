#!/usr/bin/env bash
# The window as a user meets it: a real X window (Xvfb), the sources opened through the real Open
# dialog, and the peak of the whole process; once with a screen reader's accessibility bridge on
# (a session bus with the AT-SPI bus up, QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1), once with it off.
#   bench/gui-real.sh [BUILD_DIR [LINES [RUNS]]]     (defaults: build 1000000 2)
set -euo pipefail
build=${1:-build}
lines=${2:-1000000}
runs=${3:-2}
bench=$(cd "$build/bench" && pwd)/bench_gui
for tool in xvfb-run dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "gui-real.sh: $tool is missing" >&2; exit 1; }
done
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "gui-real.sh: $launcher is missing (at-spi2-core)" >&2; exit 1; }
xvfb=(xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp")

echo "== accessibility bridge on =="
QT_QPA_PLATFORM=xcb "${xvfb[@]}" dbus-run-session -- bash -c '
  "$0" --launch-immediately & sleep 1
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$1" --real-dialog "$2" "$3"
  kill %1 2>/dev/null || true' "$launcher" "$bench" "$lines" "$runs" 2>&1 | grep -v '^QStandardPaths'
echo "== accessibility bridge off =="
QT_QPA_PLATFORM=xcb "${xvfb[@]}" "$bench" --real-dialog "$lines" "$runs" 2>&1 | grep -v '^QStandardPaths'
