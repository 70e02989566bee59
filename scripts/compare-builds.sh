#!/usr/bin/env bash
# Runs two builds of twinlex-cli (the Linux one and the Windows one under wine) on the same
# inputs and option sets, and compares standard output, the exit status and every result file
# byte for byte. Inputs: samples/ and a generated 100k-line pair, also under non-ASCII names.
#   scripts/compare-builds.sh LINUX_CLI WINDOWS_CLI WORK_FOLDER
set -euo pipefail

linux_cli=$(realpath "$1")
windows_cli=$(realpath "$2")
work=$3
source_dir=$(cd "$(dirname "$0")/.." && pwd)
wine=${WINE:-wine}

rm -rf "$work"
mkdir -p "$work/in"
cd "$work"

cp "$source_dir/samples/list1.txt" in/sample1.txt
cp "$source_dir/samples/list2.txt" in/sample2.txt
# 100k lines each, overlapping by half: repeats, letter case, edge spaces, non-ASCII, CR LF.
awk 'BEGIN {
  for (i = 0; i < 100000; i++) {
    k = (i * 7919) % 150000
    line = "item " k
    if (k % 11 == 0) line = "Item " k
    if (k % 13 == 0) line = "  " line " "
    if (k % 17 == 0) line = line " été 日本 😀"
    if (k % 19 == 0) line = line " word" (k % 5) " other" (k % 3)
    printf "%s%s", line, (k % 23 == 0 ? "\r\n" : "\n")
  }
}' > in/big1.txt
awk 'BEGIN {
  for (i = 0; i < 100000; i++) {
    k = 75000 + (i * 104729) % 150000
    line = "item " k
    if (k % 11 == 0) line = "ITEM " k
    if (k % 13 == 0) line = line "  "
    if (k % 17 == 0) line = line " été 日本 😀"
    if (k % 19 == 0) line = line " word" (k % 7) " other" (k % 3)
    printf "%s\n", line
  }
}' > in/big2.txt
# Where the Unicode compare keys matter: each row is two spellings that a key joins (case, normal
# form, compatibility form, white space) or that stay apart (dotless i). File 1 takes mostly the
# first, file 2 mostly the second, with repeats.
unicode_rows=(
  'Stra\u00dfe|STRASSE' '\u1e9e|ss' 'caf\u00e9|cafe\u0301' 'CAF\u00c9|cafe\u0301'
  '\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3|\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2'
  '\u041f\u0440\u0438\u0432\u0435\u0442|\u041f\u0420\u0418\u0412\u0415\u0422'
  '\ufb01le|FILE' 'x\u00b2|x2' '\u00bd|1\u20442' '\u212aelvin|kelvin' '\u212b|\u00e5'
  '\ud55c\uad6d\uc5b4|\u1112\u1161\u11ab\u1100\u116e\u11a8\u110b\u1165'
  '\u3131|\u1100' '\u0130stanbul|i\u0307stanbul' '\u0131rmak|IRMAK' '\u01c5|d\u017e'
  'e\u0323\u0302|e\u0302\u0323' '\u1e69|s\u0307\u0323' '\u0587|\u0565\u0582'
  'a\u00a0b|a  b' '\u3000\u65e5\u672c\u3000|\u65e5\u672c' 'one\u2003two\u2028|one two'
  '\U00010400|\U00010428' '\uff21\uff22|AB' '\u1f80|\u1f08\u0345' '\u0958|\u0915\u093c'
)
for side in 1 2; do
  for ((i = 0; i < 6000; i++)); do
    row=${unicode_rows[i % ${#unicode_rows[@]}]}
    if (( (i % 5 == 0) == (side == 1) )); then text=${row#*|}; else text=${row%%|*}; fi
    LC_ALL=C.UTF-8 printf '%b %d\n' "$text" $(( i % 1500 ))
  done > "in/unicode$side.txt"
done
# The same texts under names a Windows program gets wrong from the ANSI code page.
cp in/sample1.txt "in/liste été 1 日本.txt"
cp in/sample2.txt "in/liste été 2 日本.txt"

pairs=("in/sample1.txt in/sample2.txt" "in/big1.txt in/big2.txt")
option_sets=(
  ""
  "-p duplicates"
  "--words -p joined-with-duplicates-once"
  "--trim --ignore-case -o OUT"
  "--keep-internal-duplicates -o OUT --utf8"
  "--no-excluded --no-joined -o OUT"
  "--final-empty-line -p file1-excluded"
  "--words --ignore-case --keep-internal-duplicates -p joined-without-duplicates"
  "--counts -o OUT --utf8"
  "--memory-limit 64M -o OUT"
  "--memory-limit 64M --words --ignore-case -p joined-with-duplicates-once"
)

failures=0
runs=0
# run NAME SIDE CLI FILE1 FILE2 OPTIONS...: its output in runs/NAME/SIDE/
run() {
  local name=$1 side=$2 cli=$3 file1=$4 file2=$5
  shift 5
  local folder="runs/$name/$side"
  mkdir -p "$folder"
  local args=()
  for option in "$@"; do
    [ "$option" = OUT ] && option="$folder/out"
    args+=("$option")
  done
  local status=0
  if [ "$side" = windows ]; then
    "$wine" "$cli" "${args[@]}" "$file1" "$file2" > "$folder/stdout" 2> "$folder/stderr" < /dev/null || status=$?
  else
    "$cli" "${args[@]}" "$file1" "$file2" > "$folder/stdout" 2> "$folder/stderr" < /dev/null || status=$?
  fi
  echo "$status" > "$folder/status"
}

compare() {
  local name=$1 file1=$2 file2=$3
  shift 3
  runs=$((runs + 1))
  run "$name" linux "$linux_cli" "$file1" "$file2" "$@"
  run "$name" windows "$windows_cli" "$file1" "$file2" "$@"
  # Standard error holds the paths of the run's own folder, which differ; it is not compared.
  if ! diff -r -x stderr "runs/$name/linux" "runs/$name/windows" > "runs/$name.diff"; then
    echo "compare-builds: $name differs (twinlex-cli $* $file1 $file2):" >&2
    head -c 2000 "runs/$name.diff" >&2
    failures=$((failures + 1))
  fi
}

for p in "${!pairs[@]}"; do
  read -r file1 file2 <<< "${pairs[$p]}"
  for o in "${!option_sets[@]}"; do
    read -r -a options <<< "${option_sets[$o]}"
    compare "pair$p-options$o" "$file1" "$file2" "${options[@]}"
  done
done
# Three files: the first one is given among the options.
compare three-files in/sample2.txt in/big2.txt in/big1.txt --counts -o OUT
# The bounded run through many spill files each.
TWINLEX_CLI_TEST_PARTITIONS=16 compare bounded-partitions in/big1.txt in/big2.txt \
  --memory-limit 64M -o OUT
# The Unicode compare keys, alone and together, on the text they are for and on the big pair.
unicode_option_sets=(
  "--ignore-case=unicode"
  "--normalize=nfc -p duplicates"
  "--normalize=nfkc -o OUT"
  "--ignore-space-change -o OUT"
  "--ignore-case=unicode --normalize=nfc -o OUT"
  "--ignore-case=unicode --normalize=nfkc --ignore-space-change -o OUT --utf8"
  "--words --ignore-case=unicode --normalize=nfkc -p joined-with-duplicates-once"
  "--trim --ignore-space-change --keep-internal-duplicates -p joined-without-duplicates"
  "--counts --ignore-case=unicode --normalize=nfc"
)
for o in "${!unicode_option_sets[@]}"; do
  read -r -a options <<< "${unicode_option_sets[$o]}"
  compare "unicode-options$o" in/unicode1.txt in/unicode2.txt "${options[@]}"
done
compare big-unicode-keys in/big1.txt in/big2.txt --ignore-case=unicode --normalize=nfkc \
  --ignore-space-change -o OUT
TWINLEX_CLI_TEST_PARTITIONS=16 compare bounded-unicode-keys in/unicode1.txt in/unicode2.txt \
  --memory-limit 64M --ignore-case=unicode --normalize=nfc --ignore-space-change -o OUT
compare non-ascii-names "in/liste été 1 日本.txt" "in/liste été 2 日本.txt" -o OUT
compare missing-file in/sample1.txt "in/nowhere 日本.txt" -p duplicates

if [ "$(cat runs/non-ascii-names/windows/status)" != 0 ]; then
  echo "compare-builds: the Windows build could not read non-ASCII file names" >&2
  failures=$((failures + 1))
fi
echo "compare-builds: $((runs - failures)) of $runs runs byte-identical"
[ "$failures" -eq 0 ]
