#!/usr/bin/env bash
# Builds Release and runs every benchmark; each prints our figure beside its baseline, measured in
# alternating rounds, as the median of the per-round ratios with its spread.
#
# Every program runs pinned to one CPU (BENCH_CPU, else the last one), and so do all its threads: on a
# virtual machine a loopback round trip between threads on two CPUs costs many times one on the same CPU,
# and where the scheduler puts them would decide the figures. Only an observer that stamps what the
# programs do and answers nothing (the link bench's folder clock) moves to the other CPUs.
set -euo pipefail
cd "$(dirname "$0")/.."

# The verdicts are ratios to baselines of the same short rounds; the load says what they ran beside.
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

# BUILD_DIR names a build folder that already holds the benches: it is used as it is, neither configured
# again nor rebuilt (its owner may have built it with tests, sanitizers or other options). Without it the
# script keeps a Release folder of its own, configured once and brought up to date at low priority on half
# the CPUs, so that a run on a shared machine does not take every CPU from its neighbours.
if [ -n "${BUILD_DIR:-}" ]; then
    build=$BUILD_DIR
    if ! compgen -G "$build/bench/*_bench" >/dev/null; then
        echo "no benches in $build: build it with -DZELVO_BENCH=ON, or leave BUILD_DIR unset" >&2
        exit 1
    fi
else
    bash scripts/install-deps.sh
    build=build/bench
    if [ ! -f "$build/CMakeCache.txt" ]; then
        launcher=()
        if command -v ccache >/dev/null; then
            launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
        fi
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVO_TESTS=OFF -DZELVO_BENCH=ON \
            "${launcher[@]}"
    fi
    jobs=$(($(nproc) / 2))
    nice -n 10 cmake --build "$build" --parallel "$((jobs > 0 ? jobs : 1))"
fi
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
echo "pinned to CPU $cpu"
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
