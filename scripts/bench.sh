#!/usr/bin/env bash
# Builds Release and runs every benchmark; each prints our figure beside its baseline, measured in
# alternating rounds, as the median of the per-round ratios with its spread.
#
# Every program runs pinned to one CPU (BENCH_CPU, else the last one), and so do all its threads: on a
# virtual machine a loopback round trip between threads on two CPUs costs many times one on the same CPU,
# and where the scheduler puts them would decide the figures.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVO_TESTS=OFF -DZELVO_BENCH=ON
cmake --build "$build" --parallel "$(nproc)"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
echo "pinned to CPU $cpu"
# The verdicts are ratios to baselines of the same short rounds; the load says what they ran beside.
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for b in "$build"/bench/*_bench; do
    [ -x "$b" ] || continue
    taskset -c "$cpu" "$b" | tee "$logs/$(basename "$b").txt"
done
# The lines that set a figure beside its target (median ± half the interquartile range of the rounds),
# from every program of this run.
echo
echo "== targets (pinned to CPU $cpu) =="
grep -h -E ': (met|NOT met)$' "$logs"/*.txt || true
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
