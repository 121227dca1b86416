#!/bin/sh
# Runs the script benchmark's programs in our interpreter and in python3 and
# prints, per program, both CPU times and the ratio python / ours (above 1:
# we are faster). CPU time, not wall time, so a busy machine skews both
# sides less. Builds a Release tree without sanitizers first.
#   bench/script_vs_python.sh [build folder]
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/script-release}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKT_SANITIZE=OFF \
  -DKT_BUILD_UI=OFF -DKT_BUILD_TESTS=OFF -DKT_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_ScriptBench >/dev/null
bin=$build/bench/bench_ScriptBench

printf '%-14s %12s %12s %8s\n' program "ours ms" "python ms" ratio
for name in $("$bin" --list); do
  ours=$("$bin" --benchmark_filter="^$name\$" --benchmark_format=json --benchmark_min_time=1 2>/dev/null |
    python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["cpu_time"])')
  py=$("$bin" --python "$name" | python3 -c '
import sys, time
code = compile(sys.stdin.read(), "bench", "exec")
best = None
for _ in range(5):
    t = time.process_time()
    exec(code, {})
    d = (time.process_time() - t) * 1000
    best = d if best is None or d < best else best
print(best)')
  python3 -c "import sys; o=float(sys.argv[2]); p=float(sys.argv[3]); print('%-14s %12.2f %12.2f %8.2f' % (sys.argv[1], o, p, p / o))" "$name" "$ours" "$py"
done
