#!/usr/bin/env bash
# The cost of a record key: twinlex-cli -o on two CSV files of id,email,name[,city]
# (bench/csv-records.py), whole lines against `--csv --field 2`, in paired runs taking turns.
# Prints the median wall time and the largest peak RSS of each, their ratio, and the keyed run's
# peak RSS against the inputs' size; then the keyed run's log (-v) with the time of each step.
# Usage: bash bench/keyed.sh [BUILD_DIR] [LINES] [RUNS]    (defaults: build 10000000 3)
set -euo pipefail
build=${1:-build} lines=${2:-10000000} runs=${3:-3}
cli=$(cd "$build" && pwd)/app/twinlex-cli
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$cli" ] || { echo "keyed: no $cli (build twinlex-cli first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "keyed: GNU time is missing (Debian package 'time')" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/twinlex-keyed-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$here/csv-records.py" "$lines" a.csv b.csv
input_bytes=$(( $(stat -c %s a.csv) + $(stat -c %s b.csv) ))

run_once() {  # run_once NAME ARGS...: appends "wall KiB" to runs-NAME
  local name=$1; shift
  rm -rf "out-$name"
  sync; sleep 2  # not behind the writeback of the last run's results
  /usr/bin/time -o time -f '%e %M' "$cli" -q "$@" a.csv b.csv -o "out-$name" > /dev/null ||
    { echo "keyed: twinlex-cli $* failed" >&2; cat time >&2; exit 1; }
  cat time >> "runs-$name"
}
: > runs-plain; : > runs-keyed
for ((r = 0; r < runs; r++)); do
  run_once plain
  run_once keyed --csv --field 2
done
python3 - "$input_bytes" "$lines" "$runs" <<'EOF'
import sys
input_bytes, lines, runs = (int(x) for x in sys.argv[1:4])
def result(name):
    rows = [tuple(map(float, l.split())) for l in open(f"runs-{name}")]
    return sorted(r[0] for r in rows)[(len(rows) - 1) // 2], max(r[1] for r in rows) * 1024
plain, keyed = result("plain"), result("keyed")
print(f"Two CSV files of {lines:,} lines, {input_bytes / 2**20:.1f} MiB together; "
      f"median wall time of {runs} paired run(s), largest peak RSS.")
for name, (wall, rss) in (("twinlex-cli -o", plain), ("twinlex-cli --csv --field 2 -o", keyed)):
    print(f"{name:<32}{wall:>8.2f} s{rss / 2**20:>10.1f} MiB{rss / input_bytes:>7.2f} x input")
t, m = keyed[0] / plain[0], keyed[1] / input_bytes
print(f"keyed / plain wall time: {t:.2f} (goal <= 1.3: {'met' if t <= 1.3 else 'NOT met'})")
print(f"keyed peak RSS / input:  {m:.2f} (goal <= 2.5: {'met' if m <= 2.5 else 'NOT met'})")
EOF
echo "The keyed run's log:"
rm -rf out-log
"$cli" -v --csv --field 2 a.csv b.csv -o out-log 2>&1 > /dev/null | tr '\r' '\n' | grep -v '^\s*$' |
  tail -n 30
