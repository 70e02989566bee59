#!/usr/bin/env bash
# How soon Ctrl-C ends twinlex-cli while it makes keys: one line of a million combining marks,
# then ten million short decomposed lines, under --normalize=nfc; SIGINT at several delays, and
# the time from the signal to the exit (goal: within 0.5 s in any step).
#   bench/stop-latency.sh [BUILD_DIR [LINES]]     (defaults: build 10000000)
set -euo pipefail
build=${1:-build}
lines=${2:-10000000}
cli=$(cd "$build/app" && pwd)/twinlex-cli
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 - "$dir" "$lines" <<'PY'
import sys
folder, lines = sys.argv[1], int(sys.argv[2])
with open(folder + '/a.txt', 'w', encoding='utf-8') as f:
    f.write('a' + '\u0301\u0316' * 500000 + '\n')
    for start in range(0, lines, 1000000):
        f.write(''.join('e\u0301%d\n' % i for i in range(start, min(lines, start + 1000000))))
with open(folder + '/b.txt', 'w') as f:
    f.write('x\ny\n')
PY
python3 - "$cli" "$dir" <<'PY'
import signal, subprocess, sys, time
cli, folder = sys.argv[1], sys.argv[2]
args = [cli, '-q', '--normalize=nfc', folder + '/a.txt', folder + '/b.txt']
start = time.time()
subprocess.run(args, stdout=subprocess.DEVNULL, check=True)
whole = time.time() - start
print(f"whole run: {whole:.2f} s")
worst = 0.0
for share in (0.1, 0.25, 0.4, 0.55, 0.7, 0.85):
    p = subprocess.Popen(args, stdout=subprocess.DEVNULL)
    time.sleep(whole * share)
    if p.poll() is not None:
        print(f"SIGINT at {whole * share:.2f} s: the run had ended")
        continue
    sent = time.time()
    p.send_signal(signal.SIGINT)
    p.wait()
    took = time.time() - sent
    worst = max(worst, took)
    print(f"SIGINT at {whole * share:.2f} s: exit {p.returncode} after {took:.3f} s")
print(f"longest: {worst:.3f} s (goal <= 0.5 s)")
PY
