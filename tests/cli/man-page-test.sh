#!/usr/bin/env bash
# The manual page renders without a warning and tells every long option that --help tells.
# Usage: man-page-test.sh PAGE TWINLEX_CLI    (PAGE as installed, gzipped or not)
set -uo pipefail
page=$1 cli=$2
fail() { echo "man-page-test: $*" >&2; exit 1; }
command -v man >/dev/null || fail "man is not installed (scripts/install-deps.sh)"

warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
# Wide, so no option name is broken across lines.
text=$(MANWIDTH=200 man --warnings -l "$page" 2>"$warnings") || fail "man -l failed: $(cat "$warnings")"
[ ! -s "$warnings" ] || fail "man --warnings: $(cat "$warnings")"
[[ $text == *"twinlex-cli - compare two lists of text item by item"* ]] || fail "no NAME line"

options=$("$cli" --help | grep -oE -- '--[a-z0-9]+(-[a-z0-9]+)*' | sort -u)
[ -n "$options" ] || fail "no option in --help"
for option in $options; do
  # man renders hyphens as U+2010 in some locales; compare on plain hyphens.
  plain=$(printf '%s' "$text" | sed 's/\xe2\x80\x90/-/g')
  [[ $plain == *"$option"* ]] || fail "the page lacks $option"
done
echo "man-page-test: the page renders and tells all $(echo "$options" | wc -l) long options"
