#!/usr/bin/env bash
# Runs each fuzz target in a build folder for a few seconds; any finding fails (exit 1) after
# every target has run. Findings are kept in <build>/fuzz/findings.
set -euo pipefail
build=$1
seconds=${2:-20}
shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then echo "fuzz: no targets built"; exit 0; fi
findings="$build/fuzz/findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
for t in "${targets[@]}"; do
  [ -f "$t" ] && [ -x "$t" ] || continue
  name=$(basename "$t")
  echo "fuzz: $name for ${seconds}s"
  mkdir -p "$work/$name" "$findings"
  if "$t" -max_total_time="$seconds" -print_final_stats=0 -artifact_prefix="$findings/$name-" \
       "$work/$name" >"$work/$name.log" 2>&1; then
    tail -n 3 "$work/$name.log"
  else
    # The report without libFuzzer's progress lines: the failed check or sanitizer, its stack.
    grep -v -E '^#[0-9]+' "$work/$name.log" | tail -n 80
    echo "fuzz: $name FAILED, reproducer in $findings (run: $t <file>)"
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
