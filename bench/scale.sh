#!/usr/bin/env bash
# twinlex-cli -o in memory at growing sizes: the time, the peak resident memory and its ratio to
# the input, and how the time grows from the smallest size. The lists have the shape of
# compare-peers.sh's (items of 5-30 characters, half of each list's distinct items in the other,
# 10% repeats, shuffled), made by a small generator fast enough for 100M lines.
#
#   bench/scale.sh [-b BUILD] [-r RUNS] [-k] SIZE... [-- EXTRA OPTIONS...]
#     SIZE   lines per list, e.g. 10000000 100000000 (suffixes M and K are taken)
#     -r     runs per size, the best is kept (default 1)
#     -k     keep the generated lists and results under $BENCH_DIR (default /tmp/twinlex-scale)
set -euo pipefail

build=build
runs=1
keep=0
while getopts "b:r:k" opt; do
    case $opt in
        b) build=$OPTARG ;;
        r) runs=$OPTARG ;;
        k) keep=1 ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
sizes=()
while [[ $# -gt 0 && $1 != -- ]]; do
    size=${1/%M/000000}
    sizes+=("${size/%K/000}")
    shift
done
[[ ${1:-} == -- ]] && shift
[[ ${#sizes[@]} -gt 0 ]] || { echo "usage: bench/scale.sh [-b BUILD] [-r RUNS] [-k] SIZE..." >&2; exit 2; }
cli=$build/app/twinlex-cli
[[ -x $cli ]] || { echo "no $cli: build twinlex-cli first" >&2; exit 1; }

work=${BENCH_DIR:-/tmp/twinlex-scale}
mkdir -p "$work"
[[ $keep == 1 ]] || trap 'rm -rf "$work"' EXIT

generator=$work/generate
if [[ ! -x $generator ]]; then
    cat > "$work/generate.cpp" <<'EOF'
// generate LINES SEED OUT1 OUT2: the two lists, one item a line, no final newline.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

static std::string item(std::uint64_t id) {
    static const char alphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_.,";
    std::uint64_t x = id * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    auto next = [&] {
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 29;
        return x;
    };
    std::string s(5 + next() % 26, ' ');
    for (char& c : s) c = alphabet[next() % (sizeof alphabet - 1)];
    // No space at either end, as trimming would make items equal that are not.
    s.front() = 'a' + static_cast<char>(id % 26);
    s.back() = 'A' + static_cast<char>(id / 26 % 26);
    return s;
}

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::uint64_t n = std::strtoull(argv[1], nullptr, 10);
    std::mt19937_64 rng(std::strtoull(argv[2], nullptr, 10));
    const std::uint64_t distinct = n - n / 10;
    const std::uint64_t shared = distinct / 2;
    const std::uint64_t own = distinct - shared;
    for (int k = 0; k < 2; ++k) {
        std::vector<std::uint64_t> ids;
        ids.reserve(n);
        for (std::uint64_t i = 0; i < shared; ++i) ids.push_back(i);
        for (std::uint64_t i = 0; i < own; ++i) ids.push_back(shared + k * own + i);
        for (std::uint64_t i = distinct; i < n; ++i) ids.push_back(ids[rng() % distinct]);
        std::shuffle(ids.begin(), ids.end(), rng);
        std::FILE* f = std::fopen(argv[3 + k], "wb");
        if (!f) return 1;
        static char buffer[1 << 20];
        std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::string s = item(ids[i]);
            std::fwrite(s.data(), 1, s.size(), f);
            if (i + 1 < n) std::fputc('\n', f);
        }
        if (std::fclose(f) != 0) return 1;
    }
}
EOF
    c++ -O2 -std=c++20 -o "$generator" "$work/generate.cpp"
fi

echo "load before: $(uptime)"
printf '%-12s %10s %10s %12s %8s %8s\n' lines input-MB seconds peak-MiB peak/in time/first
first=
for n in "${sizes[@]}"; do
    one=$work/one-$n.txt
    two=$work/two-$n.txt
    [[ -s $one && -s $two ]] || "$generator" "$n" 20261218 "$one" "$two"
    input=$(( $(stat -c %s "$one") + $(stat -c %s "$two") ))
    best=
    for ((r = 0; r < runs; r++)); do
        rm -rf "$work/out"
        /usr/bin/time -f "%e %M" -o "$work/time.txt" "$cli" -q -o "$work/out" "$@" "$one" "$two"
        read -r seconds peak < "$work/time.txt"
        if [[ -z $best ]] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$seconds
            bestPeak=$peak
        fi
    done
    first=${first:-$best}
    awk -v n="$n" -v bytes="$input" -v s="$best" -v p="$bestPeak" -v f="$first" 'BEGIN {
        printf "%-12d %10.0f %10.2f %12.0f %8.2f %8.2f\n", n, bytes / 1e6, s, p / 1024, p * 1024 / bytes, s / f
    }'
    [[ $keep == 1 ]] || rm -f "$one" "$two"
done
rm -rf "$work/out"
echo "load after: $(uptime)"
