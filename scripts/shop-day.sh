#!/usr/bin/env bash
# A shop's day: kv_desk_7100, RX7100N and the simulated PPEKK together, sales under random faults, then every
# document the PPEKK registered reconciled with the bridge's and the point of sale's books. Options and exit
# statuses: bash scripts/shop-day.sh --help. BUILD_DIR names the Release build folder (default build/demo),
# DEMO_JOBS its parallel jobs (default 4).
set -euo pipefail
cd "$(dirname "$0")/.."

for a in "$@"; do
    case $a in -h | --help) exec python3 scripts/shop_day.py --help ;; esac
done
build=${BUILD_DIR:-build/demo}
if ! { bash scripts/install-deps.sh >/dev/null &&
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVO_TESTS=ON >/dev/null &&
    cmake --build "$build" --parallel "${DEMO_JOBS:-4}" --target RX7100N ppekk-sim kv_desk_7100 >/dev/null; }; then
    echo "== the day could not be run: the programs did not build in $build"
    exit 2
fi
exec python3 scripts/shop_day.py --build "$build" "$@"
