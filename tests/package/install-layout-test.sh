#!/usr/bin/env bash
# `cmake --install --strip` with a prefix and DESTDIR, as `make install` runs it, into a throwaway
# root; then the tree's checks.   install-layout-test.sh BUILD_DIR [EXTRA_FILE...]
set -euo pipefail
build=$1
shift
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /opt/twinlex-test --strip >/dev/null
[ -z "$(find "$root" -path "$root/opt" -prune -o -type f -print)" ] || {
  echo "FAIL: files installed outside DESTDIR/prefix" >&2; exit 1; }
bash "$(dirname "$0")/check-tree.sh" "$root" /opt/twinlex-test "$@"
