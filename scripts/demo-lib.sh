# Shared by demo.sh and pos-demo.sh (sourced): waiting, the simulated PPEKK and the bridge's link file.

demo_started=$SECONDS

# Configures and builds Release in build folder $1 with the targets that follow, saying so first.
demo_build() {
    local build=$1
    shift
    echo "== building Release in $build: $* (the first run compiles the suite and takes several minutes)"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVO_TESTS=ON >/dev/null
    cmake --build "$build" --parallel "${DEMO_JOBS:-4}" --target "$@"
}

# The last line of a demo: how long it took, build included.
demo_done() {
    echo "== done in $((SECONDS - demo_started)) s"
}

# Waits up to $2 tenths of a second for the command $1 to succeed.
wait_for() {
    local tries=$2
    until eval "$1"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

# Starts ppekk-sim of build folder $1 with its log in $2 and any further arguments: a ready device with a
# CHDU, tender names, identifiers of each registered receipt ({n} counts the receipts closed) and the text
# of the last receipt. Sets sim_pid and, once it listens, address; returns 1 when it does not start.
start_ppekk_sim() {
    local build=$1 log=$2
    shift 2
    echo "== starting ppekk-sim, the simulated PPEKK (its answers and receipt texts are canned)"
    "$build/tests/support/ppekk-sim" --port 0 \
        --var "F11=F11;1;2;3;4;4;6;115" \
        --var "B11=B11;CHDU-DEMO-1;2.0;17;4;5;1000;900;8;9;10;11" \
        --var "F92=F92;1;0;0;1;0;0" \
        --var "E21=E21;1;2024120100{n}" \
        --var "B41=B41;2024120100{n};O-DEMO-0000{n};OKP-DEMO-{n};-;;TX-{n}" \
        --var "B51=B51;0" \
        --var "E31=E31;CHDU-DEMO-1;12345678;2020202020;88812345678901;SK2020202020" \
        --var "151=151;0;0;0" \
        --var "B31=B31;31122099" \
        $(for t in 1 2 3 4 5 6 7 8 9 A B C D E F G; do printf -- '--var E7%s=E7%s;Platidlo%s ' $t $t $t; done) \
        --answer $'0x93=POKLADNICNY DOKLAD\r\nPolozky podla bloku\r\nSPOLU EUR\r\n' \
        "$@" >"$log" 2>&1 &
    sim_pid=$!
    wait_for "grep -qs 'listening on' '$log'" 100 || return 1
    address=$(sed -n 's/^listening on //p' "$log")
}

# The bridge's qorvcfg.ini in program folder $1: the PPEKK at $2, started elsewhere.
write_qorvcfg() {
    cat >"$1/qorvcfg.ini" <<INI
[GENERAL]
configured=1
devNum=1
[TCP]
host=$2
localhost=0
connTimeout=2000
readTimeout=5000
[PPEKK]
startupDelay=0
INI
}

# On kv_desk_7100's sales screen $form: a new free item (name, VAT rate, unit, price, quantity), added by
# Enter in its quantity. The calling script's `run` drives the widget script.
sell() {
    run click "$form" Ins_Nova
    run text "$form" Edit_nazov "$1"
    run select "$form" CB_dph "$2"
    run select "$form" CB_mj "$3"
    run text "$form" Edit_jc "$4"
    run text "$form" Edit_pocet "$5"
    run key "$form" Edit_pocet Return
}
