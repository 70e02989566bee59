#!/usr/bin/env bash
# Checks an installed tree (ROOT holds usr/...): exactly the expected files, stripped binaries
# that start, and a desktop entry and metainfo that their validators accept.
#   check-tree.sh ROOT PREFIX [EXTRA_FILE...]    EXTRA_FILE: further paths relative to PREFIX
set -euo pipefail
root=$1 prefix=$2
shift 2
fail() { echo "FAIL: $*" >&2; exit 1; }

expected=(
  bin/twinlex
  bin/twinlex-cli
  share/applications/twinlex.desktop
  share/doc/twinlex/README.md
  share/doc/twinlex/changelog.Debian.gz
  share/doc/twinlex/copyright
  share/icons/hicolor/scalable/apps/twinlex.svg
  share/metainfo/example.twinlex.Twinlex.metainfo.xml
  share/twinlex/wait.gif
)
for size in 16 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/twinlex.png")
done
expected+=("$@")

top="$root${prefix}"
diff -u <(printf '%s\n' "${expected[@]}" | sort) \
        <(cd "$top" && find . -type f -o -type l | sed 's|^\./||' | sort) \
  || fail "the installed files differ from the expected ones (- expected, + installed)"

for program in twinlex twinlex-cli; do
  if readelf -S "$top/bin/$program" | grep -q '\.symtab'; then fail "$program is not stripped"; fi
done

version=$("$top/bin/twinlex-cli" --version)
[[ $version == *"3.1"* ]] || fail "twinlex-cli --version says '$version'"
# The window takes no command line: it must start and keep running until stopped.
rc=0
QT_QPA_PLATFORM=offscreen timeout 2 "$top/bin/twinlex" >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 124 ] || fail "twinlex ended by itself with status $rc"

desktop-file-validate "$top/share/applications/twinlex.desktop"
appstreamcli validate --no-net --no-color "$top/share/metainfo/example.twinlex.Twinlex.metainfo.xml"

gzip -t "$top/share/doc/twinlex/changelog.Debian.gz" || fail "changelog.Debian.gz is no gzip file"
grep -q '^License: Expat$' "$top/share/doc/twinlex/copyright" || fail "copyright names no licence"
echo "tree under $root$prefix: ${#expected[@]} files as expected"
