#!/usr/bin/env bash
# Builds Release and runs every benchmark; each prints our figure beside its baseline.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVO_TESTS=OFF -DZELVO_BENCH=ON
cmake --build "$build" --parallel "$(nproc)"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
for b in "$build"/bench/*_bench; do
    [ -x "$b" ] || continue
    "$b" | tee "$logs/$(basename "$b").txt"
done
# The lines that set a figure beside its target, from every program of this run.
echo
echo "== targets =="
grep -h -E ': (met|NOT met)$' "$logs"/*.txt || true
