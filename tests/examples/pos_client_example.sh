#!/usr/bin/env bash
# Runs docs/examples/pos_client.py against RX7100N and ppekk-sim: a receipt over TCP, then one as a bill
# file, each read back from the answers. Arguments: the source tree and the build folder.
set -euo pipefail
root=$1
build=$2
source "$root/scripts/demo-lib.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/pos-client-XXXXXX")
sim_pid=""
bridge_pid=""
stop_all() {
    [ -n "$bridge_pid" ] && kill -TERM "$bridge_pid" 2>/dev/null && wait "$bridge_pid" 2>/dev/null || true
    [ -n "$sim_pid" ] && kill -TERM "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap stop_all EXIT

start_ppekk_sim "$build" "$work/ppekk.log" || { cat "$work/ppekk.log"; exit 1; }
program="$work/program"
mkdir -p "$program/in"
write_qorvcfg "$program" "$address"

# $1: the [LISTENER] lines. Sets bridge_pid; the console's "running" line in $running.
run_bridge() {
    cat >"$program/config.ini" <<INI
[GENERAL]
appDelay=0
[PATHS]
infoPath=$program/in
outPath=$program/zurnal.txt
inputPath=$program/in/blocek.txt
[LISTENER]
$1
[MESSAGES]
use=0
INI
    : >"$work/bridge.log"
    (cd "$program" && exec env ZELVO_HEADLESS=1 ZELVO_PROGRAM_DIR="$program" ZELVO_WM_DIR="$work/bus" \
        "$build/bridge/RX7100N") >"$work/bridge.log" 2>&1 &
    bridge_pid=$!
    if ! wait_for 'grep -q "RX7100N running" "$work/bridge.log" || ! kill -0 $bridge_pid 2>/dev/null' 1200 ||
        ! kill -0 "$bridge_pid" 2>/dev/null; then
        cat "$work/bridge.log"
        echo "RX7100N did not start" >&2
        exit 1
    fi
    running=$(grep "RX7100N running" "$work/bridge.log")
}

stop_bridge() {
    kill -TERM "$bridge_pid"
    wait "$bridge_pid" || { echo "RX7100N ended with $?"; cat "$work/bridge.log"; exit 1; }
    bridge_pid=""
}

# A port free now on this machine's loopback address.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
run_bridge "type=1"$'\n'"tcpPort=$port"
# The console names the address; the client takes it from there, as an integrator would.
tcp=$(sed -n 's/.*bills over TCP at \([0-9.]*:[0-9]*\).*/\1/p' <<<"$running")
[ -n "$tcp" ] || { echo "no address at running: $running" >&2; exit 1; }
python3 "$root/docs/examples/pos_client.py" tcp "$tcp" "$program/in" || { cat "$work/bridge.log"; exit 1; }
stop_bridge

run_bridge $'type=0\ninterval=100'
grep -q "bills from the file $program/in/blocek.txt" <<<"$running" || { echo "$running" >&2; exit 1; }
python3 "$root/docs/examples/pos_client.py" file "$program/in/blocek.txt" "$program/in" ||
    { cat "$work/bridge.log"; exit 1; }
stop_bridge
echo "both receipts registered"
