#!/usr/bin/env bash
# twinlex-cli in memory and with --memory-limit, on generated lists under /tmp: checks that both
# write the same bytes, and reports the time and peak resident memory of each.
#
#   bench/bounded.sh [-b BUILD] [-n LINES] [-l LIMIT] [-k] [-- EXTRA OPTIONS...]
#     -n LINES   lines per list (default 10000000)
#     -l LIMIT   the --memory-limit of the bounded run (default 256M)
#     -s         skip the in-memory run (for lists it cannot hold); only the bounded one runs
#     -k         keep the generated lists (they are deleted at the end otherwise)
#   EXTRA OPTIONS go to both runs (e.g. --words, --ignore-case).
set -euo pipefail

build=build
lines=10000000
limit=256M
keep=0
skipMemory=0
while getopts "b:n:l:ks" opt; do
    case $opt in
        b) build=$OPTARG ;;
        n) lines=$OPTARG ;;
        l) limit=$OPTARG ;;
        k) keep=1 ;;
        s) skipMemory=1 ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[[ ${1:-} == -- ]] && shift
cli=$build/app/twinlex-cli
[[ -x $cli ]] || { echo "no $cli: build twinlex-cli first" >&2; exit 1; }

work=${BENCH_DIR:-/tmp/twinlex-bounded-bench}
mkdir -p "$work"
one=$work/one-$lines.txt
two=$work/two-$lines.txt

# About 37 bytes a line, half of each list in the other, repeats inside each, mixed letter case
# and a few words per line (so words mode has work too).
generate() {  # FILE SEED OFFSET
    [[ -s $1 ]] && return
    echo "generating $1 ..." >&2
    awk -v n="$lines" -v seed="$2" -v offset="$3" 'BEGIN {
        srand(seed)
        for (i = 0; i < n; i++) {
            k = int(rand() * n * 1.5) + (rand() < 0.5 ? 0 : offset)
            printf "entry %010d of %s list %05d\n", k, (k % 3 ? "the" : "THE"), k % 50000
        }
    }' > "$1"
}
generate "$one" 1 0
generate "$two" 2 "$lines"

# Runs twinlex-cli into a results folder; prints "seconds peak-KiB".
measure() {  # OUT ARGS...
    local out=$1; shift
    rm -rf "$out"
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$cli" -q -o "$out" "$@" "$one" "$two"
    cat "$work/time.txt"
}

echo "lists: $lines lines each, $(du -h "$one" | cut -f1) + $(du -h "$two" | cut -f1); options: ${*:-none}; limit $limit"
echo "load before: $(uptime)"
if [[ $skipMemory == 0 ]]; then
    read -r memSeconds memPeak < <(measure "$work/out-memory" --memory-limit 0 "$@")
    echo "in memory:  ${memSeconds} s, peak $((memPeak / 1024)) MiB"
fi
read -r bndSeconds bndPeak < <(measure "$work/out-bounded" --memory-limit "$limit" --temp-dir "$work" "$@")
echo "bounded:    ${bndSeconds} s, peak $((bndPeak / 1024)) MiB (limit $limit)"
echo "load after: $(uptime)"

status=0
if [[ $skipMemory == 0 ]]; then
    for f in "$work"/out-memory/*.txt; do
        if ! cmp -s "$f" "$work/out-bounded/$(basename "$f")"; then
            echo "DIFFERENT: $(basename "$f")"
            status=1
        fi
    done
    [[ $status == 0 ]] && echo "results: byte-identical ($(ls "$work/out-memory" | wc -l) files)"
    awk -v b="$bndSeconds" -v m="$memSeconds" 'BEGIN { printf "time ratio bounded/in-memory: %.2f\n", b / m }'
fi
rm -rf "$work/out-memory" "$work/out-bounded" "$work/time.txt"
[[ $keep == 1 ]] || rm -f "$one" "$two"
exit $status
