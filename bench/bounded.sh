#!/usr/bin/env bash
# twinlex-cli in memory and with --memory-limit, on generated lists under /tmp: checks that both
# write the same bytes, and reports the time and peak resident memory of each.
#
#   bench/bounded.sh [-b BUILD] [-n LINES] [-l LIMIT] [-k] [-- EXTRA OPTIONS...]
#     -n LINES   lines per list (default 10000000)
#     -l LIMIT   the --memory-limit of the bounded run (default 256M)
#     -s         skip the in-memory run (for lists it cannot hold); only the bounded one runs
#     -k         keep the generated lists (they are deleted at the end otherwise)
#     -S         instead: the shapes that defeat a plan made from the first megabyte (a class of long
#                lines repeated, one long line then short ones, runs of CR or U+2028 alone), each
#                at -l 64M, 128M and 1G and by the automatic switch; peak must stay under the limit
#   EXTRA OPTIONS go to both runs (e.g. --words, --ignore-case).
set -euo pipefail

build=build
lines=10000000
limit=256M
keep=0
skipMemory=0
shapes=0
while getopts "b:n:l:ksS" opt; do
    case $opt in
        b) build=$OPTARG ;;
        n) lines=$OPTARG ;;
        l) limit=$OPTARG ;;
        k) keep=1 ;;
        s) skipMemory=1 ;;
        S) shapes=1 ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[[ ${1:-} == -- ]] && shift
cli=$build/app/twinlex-cli
[[ -x $cli ]] || { echo "no $cli: build twinlex-cli first" >&2; exit 1; }

work=${BENCH_DIR:-/tmp/twinlex-bounded-bench}
mkdir -p "$work"

if [[ $shapes == 1 ]]; then
    echo "generating the shapes in $work ..." >&2
    python3 - "$work" <<'PY'
import random, sys
w = sys.argv[1] + "/"
open(w + "long-1", "w").write(("L" * 99 + "\n") * 2000000)
open(w + "long-2", "w").write(("L" * 99 + "\n") * 1000000)
random.seed(1)
short = lambda f: f.writelines("entry %010d of the list\n" % random.randrange(6000000) for _ in range(3000000))
with open(w + "first-1", "w") as f:
    f.write("Q" * 1200000 + "\n")
    short(f)
with open(w + "first-2", "w") as f:
    short(f)
with open(w + "cr-1", "w", newline="") as f:
    f.write("\r" * 20000000 + "x\r")
with open(w + "ls-1", "w", encoding="utf-8", newline="") as f:
    f.write("\u2028" * 20000000 + "x\r")
with open(w + "runs-2", "w") as f:
    f.writelines("item %d\n" % i for i in range(1000000))
PY
    status=0
    for shape in "long long-1 long-2" "first first-1 first-2" "cr cr-1 runs-2" "ls ls-1 runs-2"; do
        read -r name one two <<< "$shape"
        rm -rf "$work/out-memory"
        /usr/bin/time -f "%e %M" -o "$work/time.txt" "$cli" -q --memory-limit 0 -o "$work/out-memory" "$@" "$work/$one" "$work/$two"
        read -r s peak < "$work/time.txt"
        echo "$name in memory: $s s, peak $((peak / 1024)) MiB"
        for limit in 64M 128M 1G auto; do
            rm -rf "$work/out-bounded"
            if [[ $limit == auto ]]; then
                # What the switch sees: a third of what the in-memory run takes.
                args=(-v); env=(TWINLEX_CLI_TEST_MEMORY_AVAILABLE=$((peak * 1024 / 3)))
            else
                args=(-v --memory-limit "$limit"); env=()
            fi
            env "${env[@]}" /usr/bin/time -f "%e %M" -o "$work/time.txt" "$cli" "${args[@]}" --temp-dir "$work" \
                -o "$work/out-bounded" "$@" "$work/$one" "$work/$two" 2> "$work/log.txt"
            read -r s peak2 < "$work/time.txt"
            chosen=$(grep -o 'bounded memory ([^)]*): [0-9]* partitions' "$work/log.txt" || true)
            same=identical
            for f in "$work"/out-memory/*.txt; do
                cmp -s "$f" "$work/out-bounded/$(basename "$f")" || { same=DIFFERENT; status=1; }
            done
            over=
            case $limit in
                *M) (( peak2 / 1024 > ${limit%M} )) && over=" OVER THE LIMIT" ;;
                *G) (( peak2 / 1024 > ${limit%G} * 1024 )) && over=" OVER THE LIMIT" ;;
            esac
            [[ -n $over ]] && status=1
            echo "$name at $limit: $s s, peak $((peak2 / 1024)) MiB$over, ${chosen:-in memory}, results $same"
        done
    done
    rm -rf "$work/out-memory" "$work/out-bounded" "$work/time.txt" "$work/log.txt"
    [[ $keep == 1 ]] || rm -f "$work"/{long,first,cr,ls,runs}-[12]
    exit $status
fi
one=$work/one-$lines.txt
two=$work/two-$lines.txt

source "$(dirname "${BASH_SOURCE[0]}")/lists.sh"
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
