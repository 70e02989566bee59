#!/usr/bin/env bash
# Runs each fuzz target in a build folder for a few seconds, starting from the committed corpus
# (fuzz/corpus/<target>/, copied: the source tree is never written) and from what earlier runs
# found. What reaches code beyond the committed corpus is merged into
# <build>/fuzz/new-corpus/<target>, and the command that keeps it is printed. Any finding fails
# (exit 1) after every target has run; findings are kept in <build>/fuzz/findings.
set -euo pipefail
build=$1
seconds=${2:-20}
corpora=$(cd "$(dirname "$0")" && pwd)/corpus
shopt -s nullglob
targets=()
for t in "$build"/fuzz/fuzz_*; do
  [[ $t != *_replay ]] && [ -f "$t" ] && [ -x "$t" ] && targets+=("$t")
done
if [ ${#targets[@]} -eq 0 ]; then echo "fuzz: no targets built"; exit 0; fi
findings="$build/fuzz/findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus="$corpora/$name"
  new="$build/fuzz/new-corpus/$name"
  echo "fuzz: $name for ${seconds}s"
  mkdir -p "$work/$name" "$findings" "$new"
  cp -r "$corpus/." "$work/$name/" 2>/dev/null || echo "fuzz: no committed corpus in $corpus"
  # New inputs go to the first folder, the work copy; the earlier finds are read only.
  if "$t" -max_total_time="$seconds" -print_final_stats=0 -artifact_prefix="$findings/$name-" \
       "$work/$name" "$new" >"$work/$name.log" 2>&1; then
    grep -E '^#[0-9]+|^Done' "$work/$name.log" | tail -n 2
  else
    # The report without libFuzzer's progress lines: the failed check or sanitizer, its stack.
    grep -v -E '^#[0-9]+' "$work/$name.log" | tail -n 80
    echo "fuzz: $name FAILED, reproducer in $findings (run: $t <file>);" \
      "add it to $corpus/ with the fix, so the ${name}_corpus test keeps it checked"
    failed+=("$name")
    continue
  fi

  # Of all found so far, the inputs that reach code the committed corpus does not: merged into a
  # copy of that corpus, then the files the copy gained. Branches only, not how often each runs
  # (-use_counters=0), keep the committed corpus a small set.
  mkdir -p "$work/$name.merged"
  cp -r "$corpus/." "$work/$name.merged/" 2>/dev/null || true
  if ! "$t" -merge=1 -use_counters=0 "$work/$name.merged" "$new" "$work/$name" \
       >"$work/$name.merge.log" 2>&1; then
    tail -n 20 "$work/$name.merge.log"
    echo "fuzz: $name: merging the new inputs FAILED"
    failed+=("$name")
    continue
  fi
  rm -rf "$new" && mkdir -p "$new"
  for f in "$work/$name.merged"/*; do
    [ -e "$corpus/$(basename "$f")" ] || cp "$f" "$new/"
  done
  found=("$new"/*)
  if [ ${#found[@]} -ne 0 ]; then
    echo "fuzz: $name: ${#found[@]} inputs reach code the corpus does not, in $new; to keep them:"
    echo "  $t -merge=1 -use_counters=0 $corpus $new"
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
