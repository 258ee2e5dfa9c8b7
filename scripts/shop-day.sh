#!/usr/bin/env bash
# A shop's day: kv_desk_7100, RX7100N and the simulated PPEKK together, sales under random faults, then the
# books of the PPEKK, the bridge and the point of sale reconciled. Options: --sales N, --seed S,
# --faults none|light|heavy, --keep. Exits non-zero when the books disagree.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh >/dev/null
build=${BUILD_DIR:-build/demo}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVO_TESTS=ON >/dev/null
cmake --build "$build" --parallel "${DEMO_JOBS:-4}" --target RX7100N ppekk-sim kv_desk_7100 >/dev/null
exec python3 scripts/shop_day.py --build "$build" "$@"
