#!/usr/bin/env bash
# The cost of the compare keys, of many inputs and of --counts, in paired runs of twinlex-cli on
# generated lists: each line shows the plain run, the run with the option, and their ratio (best
# of REPS); for many small files, the peak resident memory with and without --counts.
# Usage: bench/compare-keys.sh [BUILD_DIR] [LINES] [REPS]    (defaults: build 10000000 3)
# The last case compares comma items with words: LINES values per file, ten to a line.
set -euo pipefail
build=${1:-build} lines=${2:-10000000} reps=${3:-3}
values=$lines  # per file in the last case
cli=$build/app/twinlex-cli
[ -x "$cli" ] || { echo "compare-keys: no $cli (build twinlex-cli first)" >&2; exit 1; }
data=${TMPDIR:-/tmp}/twinlex-compare-keys
mkdir -p "$data"
trap 'rm -rf "$data"' EXIT

# gen FILE SEED KIND: `lines` distinct-ish lines, half of them shared with the other seed's file.
# ascii: words and numbers, one line in a hundred with an accented letter; cyrillic, greek: every
# letter in that script, upper and lower case mixed.
gen() {
  awk -v n="$lines" -v seed="$2" -v kind="$3" 'BEGIN {
    split("а б в г д е ж з и к л м н о п р с т у ф", cyr, " ");
    split("А Б В Г Д Е Ж З И К Л М Н О П Р С Т У Ф", CYR, " ");
    split("α β γ δ ε ζ η θ ι κ λ μ ν ξ ο π ρ σ τ υ", gre, " ");
    split("Α Β Γ Δ Ε Ζ Η Θ Ι Κ Λ Μ Ν Ξ Ο Π Ρ Σ Τ Υ", GRE, " ");
    for (i = 0; i < n; i++) {
      k = (i % 2 == 0) ? i : i + seed * n;   # even lines shared, odd ones apart
      if (kind == "ascii") {
        s = "Item " k " of the list";
        if (i % 100 == 7) s = s " caf\303\251";
      } else {
        s = ""; x = k;
        do {
          d = x % 20 + 1; x = int(x / 20);
          if (kind == "cyrillic") s = s ((x + i) % 2 ? cyr[d] : CYR[d]);
          else s = s ((x + i) % 2 ? gre[d] : GRE[d]);
        } while (x > 0);
        s = s (kind == "cyrillic" ? " слово" : " λέξη");
      }
      print s;
    }
  }' > "$1"
}

best() {  # best wall time in seconds of REPS runs of the command
  local t best=
  for _ in $(seq "$reps"); do
    /usr/bin/time -f %e -o "$data/time" "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    t=$(tail -1 "$data/time")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

pair() {  # pair LABEL "PLAIN ARGS" "OPTION ARGS" FILES...
  local label=$1 plain=$2 option=$3; shift 3
  local a b
  # shellcheck disable=SC2086
  a=$(best "$cli" -q $plain "$@")
  # shellcheck disable=SC2086
  b=$(best "$cli" -q $option "$@")
  printf '%-44s plain %6.2f s  option %6.2f s  ratio %.2f  (load %s)\n' "$label" "$a" "$b" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN { print (a > 0 ? b / a : 0) }')" "$(cut -d' ' -f1 /proc/loadavg)"
}

for kind in ascii cyrillic greek; do
  gen "$data/$kind-1" 1 "$kind"
  gen "$data/$kind-2" 2 "$kind"
done
echo "twinlex-cli, $lines lines per file, best of $reps"
pair "--ignore-case=unicode, mostly ASCII" "--ignore-case" "--ignore-case=unicode" "$data/ascii-1" "$data/ascii-2"
pair "--ignore-case=unicode, all Cyrillic" "--ignore-case" "--ignore-case=unicode" "$data/cyrillic-1" "$data/cyrillic-2"
pair "--ignore-case=unicode, all Greek" "--ignore-case" "--ignore-case=unicode" "$data/greek-1" "$data/greek-2"
pair "--normalize=nfc, mostly ASCII" "" "--normalize=nfc" "$data/ascii-1" "$data/ascii-2"
pair "--normalize=nfc, all Cyrillic" "" "--normalize=nfc" "$data/cyrillic-1" "$data/cyrillic-2"
pair "--ignore-space-change, mostly ASCII" "" "--ignore-space-change" "$data/ascii-1" "$data/ascii-2"
rm -f "$data"/cyrillic-* "$data"/greek-*

# One line of a million combining marks of two classes in turn (acute, grave below) against a
# small file: the normal forms sort each run of marks whole, so this takes about as long as
# reading the line, not minutes.
awk 'BEGIN { s = "a"; for (i = 0; i < 500000; i++) s = s "\314\201\314\226"; print s; print "plain" }' \
  > "$data/marks-1"
printf 'plain\nother\n' > "$data/marks-2"
for form in nfc nfkc; do
  printf '%-44s %6.2f s  (load %s)\n' "--normalize=$form, 1M marks on one line" \
    "$(best "$cli" -q --normalize=$form "$data/marks-1" "$data/marks-2")" "$(cut -d' ' -f1 /proc/loadavg)"
done
rm -f "$data"/marks-*

# Many inputs: ten files of a tenth of the lines each against two files of half the lines each,
# the same items in all (per item, the two runs should cost alike).
tenth=$((lines / 10)) half=$((lines / 2))
lines=$half; gen "$data/half-1" 1 ascii; gen "$data/half-2" 2 ascii
lines=$tenth
for k in $(seq 1 10); do gen "$data/tenth-$k" "$k" ascii; done
a=$(best "$cli" -q "$data/half-1" "$data/half-2")
b=$(best "$cli" -q "$data"/tenth-{1..10})
printf '%-44s two %6.2f s  ten %6.2f s  ratio %.2f  (load %s)\n' \
  "10 x $tenth lines against 2 x $half lines" "$a" "$b" \
  "$(awk -v a="$a" -v b="$b" 'BEGIN { print (a > 0 ? b / a : 0) }')" "$(cut -d' ' -f1 /proc/loadavg)"

# --counts over two and ten of those files (past two files both runs compare N lists).
pair "--counts, 2 x $tenth lines" "" "--counts" "$data"/tenth-{1,2}
pair "--counts, 10 x $tenth lines" "" "--counts" "$data"/tenth-{1..10}
rm -f "$data"/half-* "$data"/tenth-*

# Many small files, no line in two of them: the counts must stay near the size of the items.
peak() {  # peak resident memory in MB of the command
  /usr/bin/time -f %M -o "$data/peak" "$@" > /dev/null 2>&1 || { echo "failed: $1 ..." >&2; exit 1; }
  awk '{ v = $1 } END { printf "%.0f", v / 1024 }' "$data/peak"
}
mkdir -p "$data/many"
awk -v dir="$data/many" 'BEGIN { for (f = 1; f <= 2000; f++) { name = sprintf("%s/%04d", dir, f);
  for (i = 0; i < 100; i++) print f "-" i > name; close(name) } }'
a=$(peak "$cli" -q "$data"/many/*)
b=$(peak "$cli" -q --counts "$data"/many/*)
printf '%-44s plain %6s MB  --counts %6s MB\n' "2000 x 100 lines, peak memory" "$a" "$b"

# Comma items against words: the same values, ten to a line, joined by ", " for --items=comma and
# by " " for --words (so both runs compare the same items).
genValues() {  # genValues FILE SEED SEPARATOR
  awk -v n="$values" -v seed="$2" -v sep="$3" 'BEGIN {
    for (i = 0; i < n; i++) {
      k = (i % 2 == 0) ? i : i + seed * n;   # even values shared, odd ones apart
      printf "%s%s", "v" k "x", (i % 10 == 9 || i == n - 1) ? "\n" : sep;
    }
  }' > "$1"
}
genValues "$data/words-1" 1 " "; genValues "$data/words-2" 2 " "
genValues "$data/comma-1" 1 ", "; genValues "$data/comma-2" 2 ", "
a=$(best "$cli" -q --words "$data/words-1" "$data/words-2")
b=$(best "$cli" -q --items=comma "$data/comma-1" "$data/comma-2")
printf '%-44s words %6.2f s  comma %6.2f s  ratio %.2f  (load %s)\n' \
  "--items=comma vs --words, $values values" "$a" "$b" \
  "$(awk -v a="$a" -v b="$b" 'BEGIN { print (a > 0 ? b / a : 0) }')" "$(cut -d' ' -f1 /proc/loadavg)"
