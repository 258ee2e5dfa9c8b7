#!/usr/bin/env bash
# Runs the bridge against the simulated PPEKK: two sample receipts and a daily-report command bill go in
# as bill files; info.txt, the journal, the PPEKK's command log, the daily slip and the day's summary from
# sales.db come out. With --windows the bridge runs with its windows (on Qt's offscreen platform when
# there is no display), scripted through the form layer's trace, answer and widget scripts.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
windows=0
case "${1:-}" in
    --windows) windows=1 ;;
    "") ;;
    *) echo "usage: $0 [--windows]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh >/dev/null
source scripts/demo-lib.sh

build=${BUILD_DIR:-build/demo}
demo_build "$build" RX7100N ppekk-sim

bridge=$(cd "$build/bridge" && pwd)/RX7100N
work=$(mktemp -d "${TMPDIR:-/tmp}/rx7100n-demo-XXXXXX")
sim_pid=""
bridge_pid=""
stop_all() {
    [ -n "$bridge_pid" ] && kill -TERM "$bridge_pid" 2>/dev/null && wait "$bridge_pid" 2>/dev/null || true
    [ -n "$sim_pid" ] && kill -TERM "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap stop_all EXIT


start_ppekk_sim "$build" "$work/ppekk.log" || { cat "$work/ppekk.log"; echo "ppekk-sim did not start" >&2; exit 1; }

program="$work/RX7100N"
mkdir -p "$program/in"
# The language files lie beside the program, as the build puts them beside RX7100N.
cp "$build/bridge/SK.lang" "$build/bridge/EN.lang" "$program/"
write_qorvcfg "$program" "$address"
cat >"$program/config.ini" <<INI
[GENERAL]
saveToJournal=1
billCopy=0
appDelay=0
[PATHS]
infoPath=$program
outPath=$program/zurnal.txt
inputPath=$program/in/blocek.txt
[LISTENER]
type=0
interval=200
[MESSAGES]
use=0
INI

echo "== starting RX7100N in $program, PPEKK at $address"
bridge_env=(ZELVO_PROGRAM_DIR="$program" ZELVO_WM_DIR="$work/bus")
if [ "$windows" = 1 ]; then
    # No box waits for an answer; the widget script is read as it grows.
    : >"$work/answers.txt"
    : >"$work/script.txt"
    bridge_env+=(ZELVO_UI_TRACE="$work/trace.txt" ZELVO_UI_ANSWERS="$work/answers.txt"
        ZELVO_UI_SCRIPT="$work/script.txt")
    [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && bridge_env+=(QT_QPA_PLATFORM=offscreen)
    started='grep -qs "balloon" "$work/trace.txt"'
else
    bridge_env+=(ZELVO_HEADLESS=1)
    started='grep -q "RX7100N running" "$work/bridge.log"'
fi
# Run from its program folder (the link library writes its call log fmlog.txt there).
(cd "$program" && exec env "${bridge_env[@]}" "$bridge") >"$work/bridge.log" 2>&1 &
bridge_pid=$!
if ! wait_for "$started"' || ! kill -0 $bridge_pid 2>/dev/null' 300 ||
    ! kill -0 "$bridge_pid" 2>/dev/null; then
    cat "$work/bridge.log"
    echo "RX7100N did not start" >&2
    exit 1
fi

# Each bill is written beside its final name and renamed into place, as a point-of-sale program does.
drop_bill() {
    cp "$1" "$program/in/.blocek.tmp"
    mv "$program/in/.blocek.tmp" "$program/in/blocek.txt"
    wait_for '[ ! -e "$program/in/blocek.txt" ]' 300
    sleep 0.5
}
echo "== first receipt"
drop_bill "$root/tests/bridge/bill/bills/sale.txt"
echo "== second receipt"
drop_bill "$root/tests/bridge/bill/bills/paragon_invoice.txt"
# The daily report as a point-of-sale program asks for it: the command bill ESC d ESC e.
echo "== daily report (command bill ESC d)"
daily_from=$(($(wc -l <"$work/ppekk.log") + 1))
printf '\033d\033e' >"$work/daily.txt"
drop_bill "$work/daily.txt"
# The status fields as the main window shows them.
[ "$windows" = 1 ] && printf 'read\tformMain\teditBl\nread\tformMain\teditObrat1\n' >>"$work/script.txt" &&
    sleep 1

# Stopped before the files are shown: a bill in work is finished first.
echo "== stopping RX7100N and ppekk-sim"
kill -TERM "$bridge_pid"
result=0
wait "$bridge_pid" || { result=$?; echo "RX7100N ended with $result"; }
bridge_pid=""
kill -TERM "$sim_pid"
wait "$sim_pid" || true
sim_pid=""

echo "== RX7100N console"
sed 's/^/   /' "$work/bridge.log"
if [ "$windows" = 1 ]; then
    echo "== user-interface trace (boxes, balloons, tray, windows, texts set)"
    sed 's/^/   /' "$work/trace.txt"
fi
echo "== info.txt"
tr -d '\003' <"$program/info.txt" | tr -d '\r'
echo "== journal (zurnal.txt): each receipt's text as the PPEKK returned it; ppekk-sim returns the same canned text"
iconv -f WINDOWS-1250 -t UTF-8 "$program/zurnal.txt" 2>/dev/null | tr -d '\r' || true
echo "== ppekk-sim's command log (what the simulated PPEKK received)"
iconv -f WINDOWS-1250 -t UTF-8 "$work/ppekk.log" 2>/dev/null || cat "$work/ppekk.log"
echo "== daily report slip, as ppekk-sim received it"
tail -n +"$daily_from" "$work/ppekk.log" | LC_ALL=C sed -n 's/^device [0-9]* command 0x3[12] \[[0-9]*\] \[\(.*\)\]$/   \1/p' |
    iconv -f WINDOWS-1250 -t UTF-8 2>/dev/null || true
tail -n +"$daily_from" "$work/ppekk.log" | grep -q 'command 0x50 \[Z\] \[5\]' &&
    echo "   (followed by the device's own daily report)"
echo "== today's sales from Sales/sales.db"
python3 - "$program/Sales/sales.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
rows = db.execute("SELECT id, type, amount, uid, uniqueNumber, errCode, date FROM Receipt "
                  "WHERE date(date) = date('now', 'localtime') OR date IS NULL ORDER BY id").fetchall()
for r in rows:
    print("receipt %s type %s amount %.2f uid %s number %s status %s at %s" % r)
ok = [r for r in rows if r[5] == 1]
print("registered: %d, total %.2f" % (len(ok), sum(r[2] for r in ok)))
closed = db.execute("SELECT count(*) FROM Receipt WHERE summaryId != 0").fetchone()[0]
print("daily closings: %d, receipts closed by them: %d" %
      (db.execute("SELECT count(*) FROM DailySummary").fetchone()[0], closed))
PY
demo_done
exit "$result"
