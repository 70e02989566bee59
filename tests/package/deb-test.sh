#!/usr/bin/env bash
# Makes the .deb afresh in a throwaway folder, reads its control data, unpacks it with dpkg -x and
# checks the unpacked tree like an installed one; lintian must find no error.
#   deb-test.sh BUILD_DIR "FONT_PACKAGE..." [EXTRA_FILE...]
set -euo pipefail
build=$1 fonts=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null)
debs=("$work"/out/twinlex_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
[ "$(basename "$deb")" = twinlex_3.1-1_amd64.deb ] || fail "named $(basename "$deb")"
dpkg-deb --info "$deb" >/dev/null

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = twinlex ] || fail "Package: $(field Package)"
[ "$(field Version)" = 3.1-1 ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"

# The libraries from shlibdeps; libqt6gui6 also carries the xcb and offscreen platform plugins and
# the GIF plugin, which are loaded at run time; and the fonts.
depends=$(field Depends)
names=$(tr ',' '\n' <<<"$depends" | sed -E 's/^ *([^ ]+).*/\1/')
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 $fonts; do
  grep -qx "$package" <<<"$names" || fail "Depends lacks $package: $depends"
done
for plugin in platforms/libqxcb.so platforms/libqoffscreen.so imageformats/libqgif.so; do
  owner=$(dpkg -S "*/qt6/plugins/$plugin" 2>/dev/null | cut -d: -f1 | head -1)
  grep -qx "$owner" <<<"$names" || fail "$plugin comes from '$owner', which Depends lacks"
done

dpkg -x "$deb" "$work/root"
bash "$here/check-tree.sh" "$work/root" /usr "$@"

# Errors fail the test; warnings are printed for the record.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh)"
status=0
tags=$(lintian --fail-on error "$deb" 2>&1) || status=$?
grep -v 'running with root privileges' <<<"$tags" || true
[ "$status" -eq 0 ] || fail "lintian reports an error"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes; Depends: $depends"
