#!/usr/bin/env bash
# Times twinlex-cli against peers that build the same five results from two generated
# 1,000,000-line lists: `LC_ALL=C sort -u` + `comm` (results unordered), DuckDB through its Node.js
# package (ordered as ours) and an order-preserving python3 script. Prints wall time, CPU time and
# peak RSS of each and the ratios; checks that the ordered peers write our bytes and sort+comm our
# sets. The machine may be shared: compare figures within one run only.
# KEYED=1 compares CSV records by their second field instead (twinlex-cli --csv --field 2 against
# DuckDB and python3 doing the same, byte for byte; sort+comm cannot key quoted CSV and sits out):
# two files of id,email,name[,city] from bench/csv-records.py.
# DuckDB's npm package is installed on first use into $XDG_CACHE_HOME/twinlex-bench (not by
# `make test`); DUCKDB=0 leaves it out.
# Usage: bash bench/compare-peers.sh <build-dir>
#   (env: LINES_PER_LIST, RUNS, SETTLE_SECONDS, DUCKDB, KEYED)
set -euo pipefail

build=${1:?usage: bash bench/compare-peers.sh <build-dir>}
cli=$(cd "$build" && pwd)/app/twinlex-cli
lines=${LINES_PER_LIST:-1000000}
runs=${RUNS:-3}
settle=${SETTLE_SECONDS:-3}
[ -x "$cli" ] || { echo "compare-peers: $cli is not built" >&2; exit 1; }
[ -x /usr/bin/time ] ||
  { echo "compare-peers: GNU time is missing (Debian package 'time')" >&2; exit 1; }
duckdb=${DUCKDB:-1}
keyed=${KEYED:-0}
here=$(cd "$(dirname "$0")" && pwd)
duckdb_version=1.5.6-r.1
duckdb_dir=${XDG_CACHE_HOME:-$HOME/.cache}/twinlex-bench/duckdb-$duckdb_version
if [ "$duckdb" = 1 ] && [ ! -d "$duckdb_dir/node_modules/@duckdb/node-api" ]; then
  command -v npm >/dev/null ||
    { echo "compare-peers: npm is missing (Debian package 'npm'), or set DUCKDB=0" >&2; exit 1; }
  mkdir -p "$duckdb_dir"
  echo "compare-peers: installing @duckdb/node-api@$duckdb_version into $duckdb_dir" >&2
  npm install --prefix "$duckdb_dir" --no-audit --no-fund --loglevel=error \
    "@duckdb/node-api@$duckdb_version" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/twinlex-peers-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

key_args=()
if [ "$keyed" = 1 ]; then
  key_args=(--csv --field 2)
  python3 "$here/csv-records.py" "$lines" list1.txt list2.txt
else
# Two lists: items of 5-30 characters; of each list's distinct items half are shared with the
# other list; 10% of the lines repeat an item already in the same list. Shuffled, no final newline
# (which --final-empty-line would read as an empty item in both lists).
python3 - "$lines" <<'EOF'
import random, string, sys
n = int(sys.argv[1])
rng = random.Random(20240611)
alphabet = string.ascii_letters + string.digits + " -_.,"
distinct = n - n // 10
shared_count = distinct // 2
pool, seen = [], set()
while len(pool) < shared_count + 2 * (distinct - shared_count):
    item = "".join(rng.choices(alphabet, k=rng.randint(5, 30))).strip()
    if len(item) >= 5 and item not in seen:
        seen.add(item)
        pool.append(item)
shared = pool[:shared_count]
own_count = distinct - shared_count
own = [pool[shared_count:shared_count + own_count], pool[shared_count + own_count:]]
for k, name in enumerate(("list1.txt", "list2.txt")):
    items = shared + own[k]
    items += rng.choices(items, k=n - len(items))
    rng.shuffle(items)
    with open(name, "w", encoding="utf-8", newline="") as f:
        f.write("\n".join(items))
EOF
fi
input_bytes=$(( $(stat -c %s list1.txt) + $(stat -c %s list2.txt) ))

cat > peer.py <<'EOF'
import sys
def read(path):
    with open(path, encoding="utf-8", newline="") as f:
        return f.read().split("\n")
def strip(items):  # keep each item's last occurrence, in the order of those occurrences
    last = {item: i for i, item in enumerate(items)}
    return [item for i, item in enumerate(items) if last[item] == i]
a, b = strip(read(sys.argv[1])), strip(read(sys.argv[2]))
in_b = set(b)
dup = [x for x in a if x in in_b]
in_dup = set(dup)
ex1 = [x for x in a if x not in in_dup]
ex2 = [x for x in b if x not in in_dup]
joined = list(dict.fromkeys(dup + a + b))
joined_no = [x for x in joined if x not in in_dup]
out = sys.argv[3]
for name, items in (("duplicates", dup), ("file1-excluded", ex1), ("file2-excluded", ex2),
                    ("joined-with-duplicates-once", joined), ("joined-without-duplicates", joined_no)):
    with open(f"{out}/{name}.txt", "w", encoding="utf-8", newline="") as f:
        f.write("".join(x + "\n" for x in items))
EOF

# Blank lines would be skipped by read_csv; the generated lists have none. The script finds the
# package through the link beside it.
[ "$duckdb" = 1 ] && ln -s "$duckdb_dir/node_modules" node_modules
cat > peer.mjs <<'EOF'
// The five results in DuckDB, as a data engineer would write them: each list read as one VARCHAR
// column, stripped to each item's last position, semi and anti joins, ordered by position.
import { DuckDBInstance } from '@duckdb/node-api';
const [list1, list2, out] = process.argv.slice(2);
const db = await DuckDBInstance.create(':memory:');
const sql = await db.connect();
const literal = (s) => `'${s.replaceAll("'", "''")}'`;
// One column: no delimiter, quote or escape can occur in an item, and no item reads as NULL.
const read = (path) => `read_csv(${literal(path)}, columns={'item': 'VARCHAR'}, header=false,
  auto_detect=false, delim=E'\\x01', quote='', escape='', nullstr=E'\\x02', new_line='\\n')`;
for (const [t, path] of [['t1', list1], ['t2', list2]]) {
  // A table keeps the input's order in its rowid.
  await sql.run(`CREATE TABLE ${t} AS SELECT item FROM ${read(path)}`);
  await sql.run(`CREATE TABLE s${t} AS SELECT item, max(rowid) AS pos FROM ${t} GROUP BY item`);
}
await sql.run(`CREATE VIEW dup AS SELECT item, pos FROM st1 SEMI JOIN st2 USING (item)`);
await sql.run(`CREATE VIEW ex1 AS SELECT item, pos FROM st1 ANTI JOIN st2 USING (item)`);
await sql.run(`CREATE VIEW ex2 AS SELECT item, pos FROM st2 ANTI JOIN st1 USING (item)`);
const parts = (...views) => views.map((v, k) => `SELECT item, ${k} AS part, pos FROM ${v}`)
  .join(' UNION ALL ');
const results = {
  'duplicates.txt': parts('dup'),
  'file1-excluded.txt': parts('ex1'),
  'file2-excluded.txt': parts('ex2'),
  'joined-with-duplicates-once.txt': parts('dup', 'ex1', 'ex2'),
  'joined-without-duplicates.txt': parts('ex1', 'ex2'),
};
for (const [name, query] of Object.entries(results)) {
  await sql.run(`COPY (SELECT item FROM (${query}) ORDER BY part, pos) TO ${literal(`${out}/${name}`)}
    (FORMAT csv, HEADER false, DELIMITER E'\\x01', QUOTE '', ESCAPE '', NULLSTR E'\\x02')`);
}
EOF

if [ "$keyed" = 1 ]; then
# The same five results keyed by the second CSV field: each file stripped to the last line of
# each key, in place; the results are whole lines as written.
cat > peer.py <<'EOF'
import csv, sys
def read(path):
    with open(path, encoding="utf-8", newline="") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    # A line without a second field equals only the same keyless line.
    return [(("key", row[1]) if len(row) > 1 else ("line", line), line)
            for row, line in zip(csv.reader(lines), lines)]
def strip(records):  # keep each key's last line, in the order of those lines
    last = {key: i for i, (key, _) in enumerate(records)}
    return [r for i, r in enumerate(records) if last[r[0]] == i]
a, b = strip(read(sys.argv[1])), strip(read(sys.argv[2]))
keys_a, keys_b = {k for k, _ in a}, {k for k, _ in b}
dup = [line for k, line in a if k in keys_b]
ex1 = [line for k, line in a if k not in keys_b]
ex2 = [line for k, line in b if k not in keys_a]
out = sys.argv[3]
for name, items in (("duplicates", dup), ("file1-excluded", ex1), ("file2-excluded", ex2),
                    ("joined-with-duplicates-once", dup + ex1 + ex2),
                    ("joined-without-duplicates", ex1 + ex2)):
    with open(f"{out}/{name}.txt", "w", encoding="utf-8", newline="") as f:
        f.write("".join(x + "\n" for x in items))
EOF
cat > peer.mjs <<'EOF'
// The five results keyed by the email column in DuckDB: each file read twice, as CSV (every
// column VARCHAR: no type guessed, so '007' stays apart from '7'; a missing last column is NULL)
// and as raw lines, the two put side by side by position; each file stripped to the last line of
// each key, semi and anti joins on the key, ordered by position, the raw lines written back.
import { DuckDBInstance } from '@duckdb/node-api';
const [list1, list2, out] = process.argv.slice(2);
const db = await DuckDBInstance.create(':memory:');
const sql = await db.connect();
const literal = (s) => `'${s.replaceAll("'", "''")}'`;
const records = (path) => `read_csv(${literal(path)}, columns={'id': 'VARCHAR',
  'email': 'VARCHAR', 'name': 'VARCHAR', 'city': 'VARCHAR'}, header=false, auto_detect=false,
  delim=',', quote='"', escape='"', null_padding=true, nullstr=E'\\x02', new_line='\\n')`;
const lines = (path) => `read_csv(${literal(path)}, columns={'line': 'VARCHAR'}, header=false,
  auto_detect=false, delim=E'\\x01', quote='', escape='', nullstr=E'\\x02', new_line='\\n')`;
for (const [t, path] of [['t1', list1], ['t2', list2]]) {
  await sql.run(`CREATE TABLE ${t} AS SELECT r.email AS key, l.line
    FROM ${lines(path)} l POSITIONAL JOIN ${records(path)} r`);
  await sql.run(`CREATE TABLE s${t} AS SELECT key, max(rowid) AS pos, arg_max(line, rowid) AS line
    FROM ${t} GROUP BY key`);
}
await sql.run(`CREATE VIEW dup AS SELECT line, pos FROM st1 SEMI JOIN st2 USING (key)`);
await sql.run(`CREATE VIEW ex1 AS SELECT line, pos FROM st1 ANTI JOIN st2 USING (key)`);
await sql.run(`CREATE VIEW ex2 AS SELECT line, pos FROM st2 ANTI JOIN st1 USING (key)`);
const parts = (...views) => views.map((v, k) => `SELECT line, ${k} AS part, pos FROM ${v}`)
  .join(' UNION ALL ');
const results = {
  'duplicates.txt': parts('dup'),
  'file1-excluded.txt': parts('ex1'),
  'file2-excluded.txt': parts('ex2'),
  'joined-with-duplicates-once.txt': parts('dup', 'ex1', 'ex2'),
  'joined-without-duplicates.txt': parts('ex1', 'ex2'),
};
for (const [name, query] of Object.entries(results)) {
  await sql.run(`COPY (SELECT line FROM (${query}) ORDER BY part, pos) TO ${literal(`${out}/${name}`)}
    (FORMAT csv, HEADER false, DELIMITER E'\\x01', QUOTE '', ESCAPE '', NULLSTR E'\\x02')`);
}
EOF
fi

cat > sortcomm.sh <<'EOF'
set -e
export LC_ALL=C
out=$3
sort -u "$1" > "$out/s1"
sort -u "$2" > "$out/s2"
comm -12 "$out/s1" "$out/s2" > "$out/duplicates.txt"
comm -23 "$out/s1" "$out/s2" > "$out/file1-excluded.txt"
comm -13 "$out/s1" "$out/s2" > "$out/file2-excluded.txt"
sort -m -u "$out/s1" "$out/s2" > "$out/joined-with-duplicates-once.txt"
sort -m "$out/file1-excluded.txt" "$out/file2-excluded.txt" > "$out/joined-without-duplicates.txt"
EOF

# One run of a tool, the output folder as its last argument; appends its wall and CPU seconds to
# runs-NAME and its peak RSS (KiB) to rss-NAME.
run_once() {
  local name=$1; shift
  local t m u s
  rm -rf "out-$name"; mkdir "out-$name"
  # Each run starts on a quiet disk, not behind the writeback of the files made before it, and
  # after a pause: on a virtual machine that hands freed memory back to its host, a run that
  # starts right after another tool exits reuses that tool's memory cheaply, which would favour
  # whichever tool comes second in a round.
  sync
  sleep "$settle"
  if ! /usr/bin/time -o "time-$name" -f '%e %M %U %S' "$@" "out-$name" >/dev/null; then
    echo "compare-peers: $name failed:" >&2; cat "time-$name" >&2; exit 1
  fi
  read -r t m u s < "time-$name"
  awk -v t="$t" -v u="$u" -v s="$s" 'BEGIN { print t, u + s }' >> "runs-$name"
  echo "$m" >> "rss-$name"
}

# Leaves in result-NAME the wall and CPU seconds of the run with the median wall time, and the
# largest peak RSS.
summarise() {
  local name=$1
  echo "$(sort -g "runs-$name" | sed -n "$(( (runs + 1) / 2 ))p") $(sort -g "rss-$name" | tail -1)" \
    > "result-$name"
}

# twinlex-cli and its peers take turns, round after round, so a machine whose speed drifts over
# the minutes (a shared host) slows all alike. python3, only a reference, runs after them.
timed=(twinlex)
[ "$keyed" = 1 ] || timed+=(sortcomm)
[ "$duckdb" = 1 ] && timed+=(duckdb)
for name in "${timed[@]}" python; do : > "runs-$name"; : > "rss-$name"; done
for ((r = 0; r < runs; r++)); do
  # Options may follow the file names, so the output folder can come last here too.
  run_once twinlex "$cli" -q "${key_args[@]}" list1.txt list2.txt -o
  [ "$keyed" = 1 ] || run_once sortcomm bash sortcomm.sh list1.txt list2.txt
  if [ "$duckdb" = 1 ]; then run_once duckdb node peer.mjs list1.txt list2.txt; fi
done
for ((r = 0; r < runs; r++)); do run_once python python3 peer.py list1.txt list2.txt; done
for name in "${timed[@]}" python; do summarise "$name"; done
# Our bytes in the ordered peers' format, for the check below; not timed.
mkdir out-utf8
"$cli" -q "${key_args[@]}" list1.txt list2.txt -o out-utf8 --utf8
python3 - "$input_bytes" "$lines" "$runs" "$duckdb" "$keyed" <<'EOF'
import sys
input_bytes, lines, runs = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
with_duckdb, keyed = sys.argv[4] == "1", sys.argv[5] == "1"
def result(name):
    wall, cpu, rss = open(f"result-{name}").read().split()
    return float(wall), float(cpu), float(rss) * 1024
cli, py = result("twinlex"), result("python")
srt = None if keyed else result("sortcomm")
duck = result("duckdb") if with_duckdb else None
print(f"Two {'CSV files' if keyed else 'lists'} of {lines:,} lines, "
      f"{input_bytes / 2**20:.1f} MiB together; median of {runs} run(s).")
print(f"{'tool':<26}{'wall s':>8}{'CPU s':>8}{'peak RSS MiB':>14}{'RSS / input':>13}")
rows = [("twinlex-cli --csv --field 2" if keyed else "twinlex-cli -o", cli)]
if srt: rows.append(("sort -u + comm", srt))
if duck: rows.append(("DuckDB (node-api)", duck))
for name, (wall, cpu, rss) in rows + [("python3 (dict/set)", py)]:
    print(f"{name:<26}{wall:>8.2f}{cpu:>8.2f}{rss / 2**20:>14.1f}{rss / input_bytes:>13.2f}")
ratio = lambda a, b: a / b if b else float("inf")
rss_ratio = cli[2] / input_bytes
if srt:
    time_ratio = ratio(cli[0], srt[0])
    print(f"twinlex-cli / sort+comm wall time: {time_ratio:.3f} (goal <= 0.2: "
          f"{'met' if time_ratio <= 0.2 else 'NOT met'}); CPU time: {ratio(cli[1], srt[1]):.3f}")
if duck:
    # Keyed, DuckDB reads each file twice and joins by key: a looser goal.
    goal = 0.25 if keyed else 0.1
    duck_ratio = ratio(cli[0], duck[0])
    print(f"twinlex-cli / DuckDB wall time:    {duck_ratio:.3f} (goal <= {goal}: "
          f"{'met' if duck_ratio <= goal else 'NOT met'}); CPU time: {ratio(cli[1], duck[1]):.3f}")
print(f"twinlex-cli / python3 wall time:   {ratio(cli[0], py[0]):.3f}; "
      f"CPU time: {ratio(cli[1], py[1]):.3f}")
print(f"twinlex-cli peak RSS / input:      {rss_ratio:.2f} (goal <= 2.5: "
      f"{'met' if rss_ratio <= 2.5 else 'NOT met'})")
EOF

# The ordered peers must write our bytes; sort+comm, which sorts, our sets.
python3 - "$duckdb" "$keyed" <<'EOF'
import sys
peers = ["python"] + (["duckdb"] if sys.argv[1] == "1" else [])
keyed = sys.argv[2] == "1"
files = ["duplicates.txt", "file1-excluded.txt", "file2-excluded.txt",
         "joined-with-duplicates-once.txt", "joined-without-duplicates.txt"]
def utf8_set(path):
    with open(path, encoding="utf-8", newline="") as f:
        return set(f.read().split("\n")[:-1])
def utf16_set(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:2] == b"\xff\xfe", path
    text = data[2:].decode("utf-16-le")
    return set(text.split("\r\n")) if text else set()
def read(path):
    with open(path, "rb") as f:
        return f.read()
bad = []
for file in files:
    mine = read(f"out-utf8/{file}")
    for peer in peers:
        if read(f"out-{peer}/{file}") != mine:
            bad.append(f"{file}: {peer}'s bytes differ from ours")
    if keyed:
        continue
    mine_set, other = utf16_set(f"out-twinlex/{file}"), utf8_set(f"out-sortcomm/{file}")
    if mine_set != other:
        bad.append(f"{file} vs sortcomm: {len(mine_set)} items against {len(other)}, "
                   f"{len(mine_set ^ other)} differ")
if bad:
    print("Results DIFFER:\n  " + "\n  ".join(bad))
    sys.exit(1)
print(f"Results: {' and '.join(peers)} wrote our bytes"
      + ("." if keyed else "; sort+comm our sets."))
EOF
