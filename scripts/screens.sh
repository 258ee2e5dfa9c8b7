#!/usr/bin/env bash
# Pictures of every window and card of both programs, for a look at how they are laid out: RX7100N and
# kv_desk_7100 run on Qt's offscreen platform beside the simulated PPEKK, with their shipped language
# files, driven through the form layer's widget script. The point-of-sale program sells two rows and
# prints the receipt first, so the lists and figures are filled. The bridge's windows are grabbed in
# Slovak and in English (the point-of-sale program ships Slovak alone). Message boxes are pictured by
# their answer lines, tray menus as they pop up. Usage: scripts/screens.sh [folder]   (default: screens/)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-screens}
mkdir -p "$out"
out=$(cd "$out" && pwd)

bash scripts/install-deps.sh >/dev/null
source scripts/demo-lib.sh

build=${BUILD_DIR:-build/demo}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVO_TESTS=ON >/dev/null
cmake --build "$build" --parallel "${DEMO_JOBS:-4}" --target RX7100N ppekk-sim kv_desk_7100 >/dev/null

bridge=$(cd "$build/bridge" && pwd)/RX7100N
desk_dir=$(cd "$build/pos" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/screens-XXXXXX")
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
    for log in bridge.log desk.log; do
        [ -s "$work/$log" ] && { echo "== $log" >&2; sed 's/^/   /' "$work/$log" >&2; }
    done
    for t in "$work"/*-trace.txt; do
        [ -s "$t" ] && { echo "== $(basename "$t")" >&2; grep -v '^text' "$t" | tail -40 | sed 's/^/   /' >&2; }
    done
    exit 1
}

control="$work/ppekk-control.txt"
: >"$control"
# The PPEKK's VAT rates A to E; the bridge's config.ini below gives the same (DPH1..5).
start_ppekk_sim "$build" "$work/ppekk.log" --control "$control" \
    --var "121=121;23" --var "122=122;19" --var "123=123;5" --var "124=124;0" --var "125=125;0" ||
    fail "ppekk-sim did not start"
# A fault of the simulated PPEKK from now on (or "clear"), once the sim has taken it.
sim_control() {
    sim_line="control $1"
    sim_before=$(grep -cxF "$sim_line" "$work/ppekk.log" || true)
    printf '%s\n' "$1" >>"$control"
    wait_for '[ "$(grep -cxF "$sim_line" "$work/ppekk.log")" -gt "$sim_before" ]' 300 || fail "ppekk-sim: $1"
}

# ---- the widget script of one program at a time: $app names it (desk or bridge)
declare -A lines=([desk]=0 [bridge]=0) checked=([desk]=0 [bridge]=0)
app=desk
traced() {
    local IFS=$'\t'
    want="$*" awk 'index($0, ENVIRON["want"]) == 1 { found = 1 } END { exit !found }' "$work/$app-trace.txt" \
        2>/dev/null
}
await() {
    awaited=("$@")
    wait_for 'traced "${awaited[@]}"' 300 || fail "$app: no trace line $(printf '%q ' "$@")"
}
# How many trace lines begin with these fields.
trace_count() {
    local IFS=$'\t'
    want="$*" awk 'index($0, ENVIRON["want"]) == 1 { n++ } END { print n + 0 }' "$work/$app-trace.txt"
}
# Appends a command without waiting (it may open a modal form whose own commands follow).
send() {
    local IFS=$'\t'
    printf '%s\n' "$*" >>"$work/$app-script.txt"
    lines[$app]=$((lines[$app] + 1))
}
# Waits for the answer of line $1; an error answer of it or of a line before it fails.
answered() {
    awaited=("$1")
    wait_for 'traced script "${awaited[0]}" ok || traced script "${awaited[0]}" error' 600 ||
        fail "$app: script line $1 was not answered"
    while [ "${checked[$app]}" -lt "$1" ]; do
        checked[$app]=$((checked[$app] + 1))
        local n=${checked[$app]}
        traced script "$n" ok || fail "$app: script line $n ($(sed -n "${n}p" "$work/$app-script.txt" |
            tr '\t' ' ')): $(awk -F'\t' -v n="$n" '$1 == "script" && $2 == n { print $4 }' "$work/$app-trace.txt")"
    done
}
run() {
    send "$@"
    answered "${lines[$app]}"
}
# One command to its answer, leaving earlier lines alone (a modal form's opener is still unanswered).
run_inside() {
    send "$@"
    answered_alone "${lines[$app]}"
}
answered_alone() {
    local n=$1
    wait_for 'traced script '"$n"' ok || traced script '"$n"' error' 600 || fail "$app: script line $n was not answered"
    traced script "$n" ok || fail "$app: script line $n: $(awk -F'\t' -v n="$n" \
        '$1 == "script" && $2 == n { print $4 }' "$work/$app-trace.txt")"
}
# A picture of a form into the folder: shot <form> <file name without .png>. A menu pops up for it.
shot() {
    run_inside grab "$1" "$out/$2.png"
    echo "   $2.png"
}
# The next message box of $app is pictured, then answered: box_shot <file name without .png> [answer].
# Its picture is awaited by box_shot_taken.
box_shot() {
    printf 'grab\t%s\t%s\n' "$out/$1.png" "${2:-}" >>"$work/$app-answers.txt"
    box_file="$out/$1.png"
    echo "   $1.png"
}
box_shot_taken() {
    wait_for '[ -s "$box_file" ]' 600 || fail "$app: no message box for $(basename "$box_file")"
}
# Waits until the control shows a text (a form that fills itself from the device after it opens).
until_text() {
    local tries=200
    while :; do
        run_inside read "$1" "$2"
        awk -F'\t' -v n="${lines[$app]}" '$1 == "script" && $2 == n && $3 == "ok" { exit !($4 != "") }' \
            "$work/$app-trace.txt" && return 0
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "$app: $1 $2 stays empty"
        sleep 0.1
    done
}
# Waits until the control's enabled flag reads 1 (a loader holding a form).
until_enabled() {
    local tries=200
    while :; do
        run_inside read "$1" "$2"
        awk -F'\t' -v n="${lines[$app]}" '$1 == "script" && $2 == n && $3 == "ok" { exit !($(NF-2) == 1) }' \
            "$work/$app-trace.txt" && return 0
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "$app: $1 $2 stays disabled"
        sleep 0.1
    done
}

# ---- the bridge, with its windows; the program folder as scripts/demo.sh makes it
program="$work/RX7100N"
shared="$work/shared"
title=KV8200S
mkdir -p "$program" "$shared"
cp "$build/bridge/SK.lang" "$build/bridge/EN.lang" "$program/"
write_qorvcfg "$program" "$address"
# Starts the bridge in language $1; its welcome panel, up while the start waits, is pictured.
start_bridge() {
    cat >"$program/config.ini" <<INI
[GENERAL]
lang=$1
saveToJournal=1
billCopy=0
billRelease=0
appDelay=3000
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
[CONFIG]
DPH1=23
DPH2=19
DPH3=5
DPH4=0
DPH5=0
INI
    : >"$work/bridge-answers.txt"
    : >"$work/bridge-script.txt"
    : >"$work/bridge-trace.txt"
    lines[bridge]=0
    checked[bridge]=0
    (cd "$program" && exec env ZELVO_PROGRAM_DIR="$program" ZELVO_WM_DIR="$work/bus" QT_QPA_PLATFORM=offscreen \
        ZELVO_UI_TRACE="$work/bridge-trace.txt" ZELVO_UI_ANSWERS="$work/bridge-answers.txt" \
        ZELVO_UI_SCRIPT="$work/bridge-script.txt" "$bridge") >"$work/bridge.log" 2>&1 &
    bridge_pid=$!
    app=bridge
    await window formMain normal
    shot formMain "bridge-welcome-$1"
    wait_for 'grep -qs "balloon" "$work/bridge-trace.txt" || ! kill -0 $bridge_pid 2>/dev/null' 300 &&
        kill -0 "$bridge_pid" 2>/dev/null || fail "RX7100N did not start"
}
stop_bridge() {
    app=bridge
    send click formMain Ukon1
    wait_for "! kill -0 $bridge_pid 2>/dev/null" 300 || fail "RX7100N did not end"
    wait "$bridge_pid" || true
    bridge_pid=""
}
echo "== RX7100N"
start_bridge SK

# ---- kv_desk_7100, as scripts/pos-demo.sh runs it
desk="$work/kv_desk_7100"
mkdir -p "$desk/cennik"
cp "$desk_dir/kv7100_sk.lng" "$desk_dir/kv7100_sk.msg" "$desk/"
printf '%s\r\n' "[CONFIG]" "KV_DESK=$shared/blocek.txt" "RXW=$title" "LAN_DC=8000" "LAN_INFO=8000" \
    "LAN_REPEAT=100" "POKL_START=0" "[PLATBA]" "SHOW=1" >"$desk/cennik/pokladna.ini"
printf '%s\r\n' "[CONFIG]" "opozdenie=0" "path_in=$shared/blocek.txt" "path_out=$program/zurnal.txt" \
    "path_info=$shared" "path_err=$desk/fm_err.txt" "path_debug=$desk/debug.txt" >"$desk/lm7100_cfg.ini"
: >"$work/desk-answers.txt"
: >"$work/desk-script.txt"
(cd "$desk" && exec env ZELVO_PROGRAM_DIR="$desk" ZELVO_WM_DIR="$work/bus" QT_QPA_PLATFORM=offscreen \
    ZELVO_UI_TRACE="$work/desk-trace.txt" ZELVO_UI_ANSWERS="$work/desk-answers.txt" \
    ZELVO_UI_SCRIPT="$work/desk-script.txt" "$desk_dir/kv_desk_7100") >"$work/desk.log" 2>&1 &
desk_pid=$!
app=desk
wait_for 'traced tray 1 0 || ! kill -0 $desk_pid 2>/dev/null' 300 || fail "kv_desk_7100 did not find the bridge"
kill -0 "$desk_pid" 2>/dev/null || fail "kv_desk_7100 ended at its start"
await text SLM7100 L_dokl

echo "== kv_desk_7100: a sale of two rows"
run click SLM7100 pop_pokladna
await text Form_predaj_medic L_celkom
form=Form_predaj_medic
sell "Káva espresso" 23 ks 1.80 2
sell "Minerálka" 19 ks 0.95 1
echo "== kv_desk_7100's windows"
shot SLM7100 desk-main
shot "$form" desk-sales
# The payment form, then the receipt printed.
send click "$form" F12_tlac
printing=${lines[desk]}
# The payment form comes once the print's check with the bridge is done; lines for it before then would
# wait behind the check.
await window Form_platba normal
shot Form_platba desk-payment
send text Form_platba Edit_hotovost 10
send click Form_platba BitBtn_ok
answered "$printing"
answered "${lines[desk]}"
wait_for '[ ! -e "$shared/blocek.txt" ]' 300 || fail "the receipt did not reach the bridge"
shot "$form" desk-sales-after-receipt
arm() { run key "$form" "$form" Alt+A; }
arm
send click "$form" BitBtn_vklad
opened=${lines[desk]}
await window Form_financie normal
send text Form_financie Edit_celkom 20
shot Form_financie desk-cash-deposit
send close Form_financie
answered "$opened"
answered "${lines[desk]}"
arm
send click "$form" BitBtn_zostavy
opened=${lines[desk]}
shot Form_prehlad desk-overview
send select Form_prehlad CB_sumar "súhrnne"
shot Form_prehlad desk-overview-summary
send close Form_prehlad
answered "$opened"
answered "${lines[desk]}"
arm
send click "$form" BitBtn_cennik
opened=${lines[desk]}
shot Form_skladm desk-stock
send click Form_skladm BitBtn_servis
service=${lines[desk]}
for tab in eKASA Sklad "Informácia" "Pokladník" "Import/Export"; do
    send select Form_cennik_servis PageControl1 "$tab"
    shot Form_cennik_servis "desk-service-$(echo "$tab" | tr -cd 'A-Za-z' | tr 'A-Z' 'a-z')"
done
# The import's dialog, behind its question, with a supplier's workbook chosen (its preview and the
# columns each field takes); closing it imports nothing.
printf 'yes\n%s\n' "$root/tests/pos/import/fixtures/cennik.xlsx" >>"$work/desk-answers.txt"
send select Form_cennik_servis PageControl1 "Import/Export"
send click Form_cennik_servis BitBtn_nacitaj_ostatne
importing=${lines[desk]}
await window SMIWizardDlg1 normal
run_inside click SMIWizardDlg1 BitBtn_subor
shot SMIWizardDlg1 desk-import
send close SMIWizardDlg1
answered_alone "$importing"
send close Form_cennik_servis
answered_alone "$service"
send close Form_skladm
answered "$opened"
answered "${lines[desk]}"
shot PopupLM5100 desk-tray-menu

# ---- the bridge's windows, in Slovak and English
bridge_shots() {
    local lang=$1
    app=bridge
    echo "== RX7100N's windows ($lang)"
    shot formMain "bridge-main-$lang"
    # The information form fills its report from the device once it is up.
    for item in Mincovka1:formMincovka:mincovka Info1:formInfo:info:memoInfo Poloha1:formLocation:location \
        Vklad1:formOperations:operations menuItemPrehlady:FormPrehlad:overview; do
        IFS=: read -r menu window name filled <<<"$item"
        send click formMain "$menu"
        opened=${lines[bridge]}
        [ -z "$filled" ] || until_text "$window" "$filled"
        shot "$window" "bridge-$name-$lang"
        send close "$window"
        answered "$opened"
        answered "${lines[bridge]}"
    done
    send click formMain Konfigurcia1
    opened=${lines[bridge]}
    until_enabled formConfig buttonLogin
    shot formConfig "bridge-settings-login-$lang"
    run_inside select formConfig comboLoginName Admin
    run_inside text formConfig editLoginPass admin
    run_inside click formConfig buttonLogin
    until_enabled formConfig panelConfig
    # The eKV7100 card opens first, then its three pages; the rounding card is hidden from users.
    for card in btnListener:intake btnFiles:intake-files btnTcpServer:intake-tcp btnConnection:connection \
        btnEKasa:ekasa btnEkasaUser:ekasa-user btnEkasaImport:ekasa-import btnDphEmail:vat-email \
        btnKv7100:ekv7100 btnEKv7100Settings:ekv7100-settings btnHeaderFooter:ekv7100-header-footer \
        btnTenders:ekv7100-tenders btnUser:users btnExpert:expert; do
        IFS=: read -r button name <<<"$card"
        run_inside click formConfig "$button"
        shot formConfig "bridge-settings-$name-$lang"
    done
    send close formConfig
    answered "$opened"
    answered "${lines[bridge]}"
    shot popupMenuTray "bridge-tray-menu-$lang"
    for menu in QORV1Menu:qorv EKasa1Menu:ekasa menuItemReportsMenu:reports Hotovostnopercie1Menu:cash; do
        IFS=: read -r menu name <<<"$menu"
        shot "$menu" "bridge-tray-menu-$name-$lang"
    done
    # No job of the bridge reports progress: its window as it is built.
    shot formProgress "bridge-progress-$lang"
    # The question of a close by the window's button (No keeps it), and a device error of a tray command.
    box_shot "bridge-box-close-question-$lang" no
    run close formMain
    box_shot_taken
    sim_control "refuse 0xa8 3"
    box_shot "bridge-box-device-error-$lang"
    run click formMain mitemPrintOff
    box_shot_taken
    sim_control clear
}
bridge_shots SK
stop_bridge

# kv_desk_7100's boxes: without the bridge the print is refused; with the PPEKK refusing the receipt the
# bridge does not register it, and the cashier is asked whether to repeat it (No).
app=desk
echo "== kv_desk_7100's boxes"
sell "Rožok" 23 ks 0.12 5
box_shot desk-box-no-bridge-error
run click "$form" F12_tlac
box_shot_taken

start_bridge EN
bridge_shots EN

app=desk
sim_control "refuse 0x20 3"
shown=$(trace_count window Form_platba normal)
send click "$form" F12_tlac
printing=${lines[desk]}
wait_for '[ "$(trace_count window Form_platba normal)" -gt "$shown" ]' 300 || fail "desk: no payment form"
send text Form_platba Edit_hotovost 1
box_shot desk-box-repeat-question no
send click Form_platba BitBtn_ok
answered "$printing"
answered "${lines[desk]}"
box_shot_taken
sim_control clear
stop_bridge

app=desk
answer_yes() { printf 'yes\n' >>"$work/desk-answers.txt"; }
answer_yes
send click SLM7100 Ukonenieaplikcie1
wait_for "! kill -0 $desk_pid 2>/dev/null" 300 || fail "kv_desk_7100 did not end"
desk_pid=""
echo "== $(ls "$out" | wc -l) pictures in $out"
