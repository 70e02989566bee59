#!/usr/bin/env bash
# Runs each fuzz target in a build folder for a few seconds; any finding fails.
set -euo pipefail
build=$1
seconds=${2:-20}
shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then echo "fuzz: no targets built"; exit 0; fi
for t in "${targets[@]}"; do
  [ -x "$t" ] || continue
  echo "fuzz: $(basename "$t") for ${seconds}s"
  corpus=$(mktemp -d)
  "$t" -max_total_time="$seconds" -print_final_stats=0 "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
