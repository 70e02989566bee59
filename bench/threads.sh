#!/usr/bin/env bash
# twinlex-cli -q on two generated 10M-line lists with --threads 1 and with the default, on two cores
# (taskset, as a small CI machine has) and on every core, then the load alone (bench_load).
#
#   bench/threads.sh [-b BUILD] [-n LINES] [-r RUNS] [-k]
set -euo pipefail

build=build
lines=10000000
runs=5
keep=0
while getopts "b:n:r:k" opt; do
    case $opt in
        b) build=$OPTARG ;;
        n) lines=$OPTARG ;;
        r) runs=$OPTARG ;;
        k) keep=1 ;;
        *) exit 2 ;;
    esac
done
cli=$build/app/twinlex-cli
load=$build/bench/bench_load
[[ -x $cli && -x $load ]] || { echo "no $cli or $load: build twinlex-cli and bench_load first" >&2; exit 1; }

work=${BENCH_DIR:-/tmp/twinlex-threads-bench}
mkdir -p "$work"
one=$work/one-$lines.txt
two=$work/two-$lines.txt
source "$(dirname "${BASH_SOURCE[0]}")/lists.sh"
generate "$one" 1 0
generate "$two" 2 "$lines"

# The median wall time of RUNS runs, the thread counts taking turns so that a change in the
# machine's load reaches both alike.
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
compare() {  # LABEL PREFIX...
    local label=$1; shift
    : > "$work/t1"; : > "$work/tn"
    for ((r = 0; r < runs; r++)); do
        /usr/bin/time -f "%e" -o "$work/t" "$@" "$cli" -q --threads 1 "$one" "$two" > /dev/null
        cat "$work/t" >> "$work/t1"
        /usr/bin/time -f "%e" -o "$work/t" "$@" "$cli" -q "$one" "$two" > /dev/null
        cat "$work/t" >> "$work/tn"
    done
    local t1 tn
    t1=$(median < "$work/t1"); tn=$(median < "$work/tn")
    awk -v l="$label" -v a="$t1" -v b="$tn" \
        'BEGIN { printf "%-22s --threads 1: %.2f s, default: %.2f s, ratio %.2f\n", l, a, b, b / a }'
}

echo "lists: $lines lines each, $(du -hL "$one" | cut -f1) + $(du -hL "$two" | cut -f1); load: $(uptime)"
compare "-q on 2 cores (0,1):" taskset -c 0,1
compare "-q on every core:"
echo "the load alone, both files one after the other, on 2 cores:"
taskset -c 0,1 "$load" -r "$runs" -t 1,2 "$one" "$two"
echo "the load alone, on every core:"
"$load" -r "$runs" -t "1,2,4,8,$(nproc)" "$one" "$two"
rm -f "$work/t" "$work/t1" "$work/tn"
[[ $keep == 1 ]] || rm -f "$one" "$two"
