#!/usr/bin/env bash
# Runs kv_desk_7100 beside RX7100N and the simulated PPEKK: the point-of-sale program, on Qt's offscreen
# platform and driven through the form layer's widget script, sells two rows, pays them in cash and
# prints the receipt, makes a cash deposit and saves the printed sales overview as PDF. Then the receipt
# text, info.txt, the point-of-sale sales rows, the bridge's sales.db and the PDF's text are shown.
# Any step that fails ends the script with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 0 ] || { echo "usage: $0" >&2; exit 2; }

bash scripts/install-deps.sh >/dev/null
source scripts/demo-lib.sh

build=${BUILD_DIR:-build/demo}
demo_build "$build" RX7100N ppekk-sim kv_desk_7100

bridge=$(cd "$build/bridge" && pwd)/RX7100N
desk_dir=$(cd "$build/pos" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kv-desk-demo-XXXXXX")
sim_pid=""
bridge_pid=""
desk_pid=""
stop_all() {
    for pid in "$desk_pid" "$bridge_pid" "$sim_pid"; do
        [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap stop_all EXIT

fail() {
    echo "FAILED: $*" >&2
    for log in bridge.log desk.log trace.txt; do
        [ -s "$work/$log" ] && { echo "== $log" >&2; grep -v '^text' "$work/$log" | sed 's/^/   /' >&2; }
    done
    exit 1
}


# The simulated PPEKK as scripts/demo.sh starts it, with VAT rates for the point-of-sale program.
start_ppekk_sim "$build" "$work/ppekk.log" \
    --var "121=121;23" --var "122=122;19" --var "123=123;5" --var "124=124;0" --var "125=125;0" ||
    fail "ppekk-sim did not start"

# The point-of-sale program's folder: its settings, its data folder cennik and the folder it shares
# with the bridge (the bill file it writes, the answer files the bridge writes).
desk="$work/kv_desk_7100"
shared="$work/shared"
title=KV8200S
mkdir -p "$desk/cennik" "$shared"
cp "$desk_dir/kv7100_sk.lng" "$desk_dir/kv7100_sk.msg" "$desk/"
printf '%s\r\n' "[CONFIG]" "KV_DESK=$shared/blocek.txt" "RXW=$title" "LAN_DC=8000" "LAN_INFO=8000" \
    "LAN_REPEAT=100" "POKL_START=0" "[PLATBA]" "SHOW=1" >"$desk/cennik/pokladna.ini"
printf '%s\r\n' "[CONFIG]" "opozdenie=0" "path_in=$shared/blocek.txt" "path_out=$work/RX7100N/zurnal.txt" \
    "path_info=$shared" "path_err=$desk/fm_err.txt" "path_debug=$desk/debug.txt" >"$desk/lm7100_cfg.ini"

# The bridge reads the point-of-sale program's bill file and answers into the same folder; the program
# finds it on the bus by its title.
program="$work/RX7100N"
mkdir -p "$program"
write_qorvcfg "$program" "$address"
cat >"$program/config.ini" <<INI
[GENERAL]
saveToJournal=1
billCopy=0
billRelease=0
appDelay=0
[PATHS]
infoPath=$shared
outPath=$program/zurnal.txt
inputPath=$shared/blocek.txt
[LISTENER]
type=0
interval=200
[MESSAGES]
use=0
idApp=$title
INI

echo "== RX7100N in $program, PPEKK at $address"
# Run from its program folder (the link library writes its call log fmlog.txt there).
(cd "$program" && exec env ZELVO_PROGRAM_DIR="$program" ZELVO_WM_DIR="$work/bus" ZELVO_HEADLESS=1 "$bridge") \
    >"$work/bridge.log" 2>&1 &
bridge_pid=$!
wait_for 'grep -q "RX7100N running" "$work/bridge.log" || ! kill -0 $bridge_pid 2>/dev/null' 300 &&
    kill -0 "$bridge_pid" 2>/dev/null || fail "RX7100N did not start"

# kv_desk_7100 on the same private bus, scripted: no box waits for an answer (questions take theirs
# from answers.txt), every box, window text and script answer goes to trace.txt.
trace="$work/trace.txt"
: >"$work/answers.txt"
: >"$work/script.txt"
echo "== kv_desk_7100 in $desk"
(cd "$desk" && exec env ZELVO_PROGRAM_DIR="$desk" ZELVO_WM_DIR="$work/bus" QT_QPA_PLATFORM=offscreen \
    ZELVO_UI_TRACE="$trace" ZELVO_UI_ANSWERS="$work/answers.txt" ZELVO_UI_SCRIPT="$work/script.txt" \
    "$desk_dir/kv_desk_7100") >"$work/desk.log" 2>&1 &
desk_pid=$!

# True when the trace has a line starting with the tab-separated fields given.
traced() {
    local IFS=$'\t'
    want="$*" awk 'index($0, ENVIRON["want"]) == 1 { found = 1 } END { exit !found }' "$trace" 2>/dev/null
}
# Waits up to 30 s for a traced line.
await() {
    awaited=("$@")
    wait_for 'traced "${awaited[@]}"' 300 || fail "no trace line $(printf '%q ' "$@")"
}

lines=0
# Appends one command to the widget script without waiting for its answer (it may open a modal form
# whose own commands follow).
send() {
    local IFS=$'\t'
    printf '%s\n' "$*" >>"$work/script.txt"
    lines=$((lines + 1))
}
# Waits for the answer of script line $1; an error answer of it, or of a line before it, fails the demo.
# (The commands run inside a modal form are answered before the command that opened it.)
checked=0
answered() {
    awaited=("$1")
    wait_for 'traced script "${awaited[0]}" ok || traced script "${awaited[0]}" error' 600 ||
        fail "script line $1 was not answered"
    while [ "$checked" -lt "$1" ]; do
        checked=$((checked + 1))
        traced script "$checked" ok || fail "script line $checked ($(sed -n "${checked}p" "$work/script.txt" |
            tr '\t' ' ')): $(awk -F'\t' -v n="$checked" '$1 == "script" && $2 == n { print $4 }' "$trace")"
    done
}
# One command, run to its answer.
run() {
    send "$@"
    answered "$lines"
}
answer() { printf '%s\n' "$1" >>"$work/answers.txt"; }

# Started: the bridge was found (tray icon 0) and the start-up timer has filled the main form.
wait_for 'traced tray 1 0 || ! kill -0 $desk_pid 2>/dev/null' 300 || fail "kv_desk_7100 did not find the bridge"
kill -0 "$desk_pid" 2>/dev/null || fail "kv_desk_7100 ended at its start"
await text SLM7100 L_dokl

echo "== sales screen: a free item and a second row"
run click SLM7100 pop_pokladna
await text Form_predaj_medic L_celkom
form=Form_predaj_medic
sell "Káva espresso" 23 ks 1.80 2
sell "Minerálka" 19 ks 0.95 1
run read "$form" L_celkom
traced script "$lines" ok 4,55 || traced script "$lines" ok 4.55 || fail "the document's total is not 4.55"

echo "== receipt, paid in cash"
# F12: the payment form; its amount field comes filled with the total, 10.00 leaves change.
send click "$form" F12_tlac
printing=$lines
# The payment form comes once the print's check with the bridge is done.
await window Form_platba normal
send text Form_platba Edit_hotovost 10
send click Form_platba BitBtn_ok
answered "$printing"
answered "$lines"
wait_for '[ ! -e "$shared/blocek.txt" ] && [ -e "$desk/lan_bl.txt" ]' 300 || fail "the receipt did not reach the bridge"
# The bridge's answer to the receipt, before the deposit's replaces it.
cp "$shared/info.txt" "$work/info-receipt.txt"

# Alt held on the screen arms its buttons, as the operator's mouse press does.
arm() { run key "$form" "$form" Alt+A; }

echo "== cash deposit"
arm
send click "$form" BitBtn_vklad
depositing=$lines
await window Form_financie normal
send text Form_financie Edit_celkom 20
send text Form_financie Edit_hotovost 20
send click Form_financie BitBtn_ok
answered "$depositing"
answered "$lines"

echo "== sales overview, printed to PDF"
pdf="$work/prehlad.pdf"
answer "$pdf"
arm
send click "$form" BitBtn_zostavy
overview=$lines
send click Form_prehlad BitBtn_tlac
send click ReportPreview btnSavePdf
send close ReportPreview
send close Form_prehlad
answered "$overview"
answered "$lines"
[ -s "$pdf" ] || fail "no PDF of the overview"

echo "== closing kv_desk_7100 (its question answered yes)"
answer yes
send click SLM7100 Ukonenieaplikcie1
# Waits up to 30 s for the program of pid $1 to end; fails unless it ends with status 0.
ended() {
    wait_for "! kill -0 $1 2>/dev/null" 300 || fail "$2 did not end"
    local status=0
    wait "$1" || status=$?
    [ "$status" -eq 0 ] || fail "$2 ended with status $status"
}
ended "$desk_pid" kv_desk_7100
desk_pid=""

# Stopped before its files are shown: a bill in work is finished first.
kill -TERM "$bridge_pid"
ended "$bridge_pid" RX7100N
bridge_pid=""
kill -TERM "$sim_pid"
wait "$sim_pid" || true
sim_pid=""

echo "== lan_bl.txt, the last receipt text (control bytes as ^X, ESC as ^[)"
python3 - "$desk/lan_bl.txt" <<'PY'
import sys
text = open(sys.argv[1], "rb").read().decode("cp1250")
print("".join(c if c == "\n" or c >= " " else "^" + chr(ord(c) + 64) for c in text))
PY
echo "== info.txt after the receipt"
tr -d '\003\r' <"$work/info-receipt.txt"
echo "== info.txt after the cash deposit"
tr -d '\003\r' <"$shared/info.txt"
sales_table="$desk/cennik/predaj_$(date +%Y).db"
# Prints the rows of a query as a table: show_rows <database> <query>.
show_rows() {
    python3 - "$1" "$2" <<'PY'
import sqlite3, sys
cursor = sqlite3.connect(sys.argv[1]).execute(sys.argv[2])
rows = [[d[0] for d in cursor.description]] + [["" if v is None else str(v) for v in r] for r in cursor]
widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
for r in rows:
    print("   " + "  ".join(v.ljust(w) for v, w in zip(r, widths)).rstrip())
PY
}
echo "== kv_desk_7100's sales rows (cennik/$(basename "$sales_table")): FISK 1 = registered as DOKLAD"
show_rows "$sales_table" "SELECT ID_PRIMARY, KOD, NAZOV, POCET, MJ, JC, DPH, CENA, DU, DOKLAD, ID_DOKLAD, FISK,
                                 DATUM, CAS FROM data ORDER BY ID_PRIMARY"
echo "== RX7100N's sales.db"
show_rows "$program/Sales/sales.db" "SELECT id, type, amount, uid, uniqueNumber, errCode, date FROM Receipt ORDER BY id"
echo "== ppekk-sim's command log, the simulated PPEKK (without the status polls)"
grep -avE 'command 0x92 \[(F11|B11|F92)\]$' "$work/ppekk.log" | iconv -f WINDOWS-1250 -t UTF-8 2>/dev/null || true
echo "== the printed overview (pdftotext)"
pdftotext -layout "$pdf" -
echo "== kv_desk_7100's user-interface trace (boxes, windows, script answers; without the texts set)"
grep -v '^text' "$trace" | sed 's/^/   /' || true

# The demo holds: the receipt and the deposit registered, the rows marked with the receipt's number.
count() { python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()[0])' "$@"; }
registered=$(count "$program/Sales/sales.db" "SELECT count(*) FROM Receipt WHERE errCode = 1")
[ "$registered" -eq 2 ] || fail "RX7100N registered $registered documents, not the receipt and the deposit"
number=$((10#$(sed -n 5p "$work/info-receipt.txt" | tr -d '\r')))
marked=$(count "$sales_table" "SELECT count(*) FROM data WHERE FISK = 1 AND DOKLAD = $number")
[ "$marked" -eq 2 ] || fail "$marked of the 2 sales rows are marked registered as document $number"
pdftotext "$pdf" - | grep -q "Minerálka" || fail "the printed overview lacks the sold items"
demo_done
