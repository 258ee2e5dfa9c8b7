#!/usr/bin/env bash
# The fault explorer (scripts/explore.py --help): builds RX7100N and ppekk-sim, then runs seeded random
# sequences of bills under faults for --seconds N and prints each failing seed with its shortest
# reproduction. BUILD_DIR names the build folder (default build/demo, Release).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/demo}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVO_TESTS=ON >/dev/null
fi
cmake --build "$build" --parallel "${DEMO_JOBS:-4}" --target RX7100N ppekk-sim >/dev/null
exec python3 scripts/explore.py --build "$build" "$@"
