#!/usr/bin/env bash
# Installs what is missing, builds Debug with ASan and UBSan, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${BUILD_DIR:-build/test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELVO_SANITIZE=ON -DZELVO_TESTS=ON
cmake --build "$build" --parallel "$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# A failing test's output is printed again at the very end, where a log cut to its tail still shows it.
if ! ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300; then
    python3 scripts/failed_tests.py "$build/Testing/Temporary/LastTest.log"
    exit 1
fi

# A short shop's day on this build: the three programs under heavy faults with a fixed seed, then the
# books of the PPEKK, the bridge and the point of sale reconciled (killed programs leave no leak report).
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 python3 scripts/shop_day.py --build "$build" --sales 30 \
    --faults heavy --seed 7

# ThreadSanitizer, built with Clang: only the programs below and what they link (about two thirds of the
# tree's compiling), whose thread-racing tests run again. One line per program:
# "<test target> <gtest filter>".
tsan_tests=(
    "kovlink_link_tests *Race*:*Wakes*"
    "kovlink_serial_tests *Wakes*"
    "platform_tests HeadlessDispatcherTest.*:TimerTest.*"
    "platform_qt_tests DispatcherContractTest*:QtDispatcherTest.*:DeviceWaitTest.*"
    "bridge_intake_tests TcpBillListenerTest.*:TimerBillListenerTest.*:ListenerFactoryTest.*:-TcpBillListenerTest.ClientThatTakesNoAnswer*:TcpBillListenerTest.OversizedBill*"
    "bridge_app_tests ProgramTest.PpekkBackAfterAnOutage*:*ReceiptFaultTest.*:WindowedProgramTest.ACloseDuringTheLoad*:CloseDuringABillTest.AnAnswer*"
    "bridge_model_tests ReloadTest.*:StateTest.*:QueryWatchTest.*:BillRoadTest.*:WindowMessageTest.*:ReceiptRoadTest.*:DeviceLockTest.*"
    "pos_core_tests StartTest.MessagesToTheProgram:StartTest.TheTimers*"
    "bridge_forms_tests ConfigTaskTest.*"
    "bridge_ui_tests LoadSequenceTest.*:LoadSimTest.*:MainWindowSimTest.*"
    "bridge_forms_tests SwitchTest.*:WriteTest.*:LoaderTest.*"
    "bridge_forms_tests ConfigSaveTest.*:ExpertCardTest.*:TenderVatTest.*"
    "bridge_ui_tests ConfigLoginWindowTest.*:TrayCommandsSimTest.*"
    "bridge_forms_tests ConnectionCardTest.*:InfoSimTest.*:SummaryOverviewSimTest.*:OperationsModelTest.*"
)
tsan_build=${TSAN_BUILD_DIR:-build/tsan}
# The test lists are read when a test runs, not at build time: these programs run only as below.
cmake -S . -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELVO_TSAN=ON -DZELVO_TESTS=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST
tsan_targets=()
for entry in "${tsan_tests[@]}"; do tsan_targets+=("${entry%% *}"); done
cmake --build "$tsan_build" --parallel "$(nproc)" --target $(printf '%s\n' "${tsan_targets[@]}" | sort -u)
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp}
for entry in "${tsan_tests[@]}"; do
    target=${entry%% *}
    exe=$(find "$tsan_build" -type f -name "$target" -perm -u+x | head -n 1)
    [[ -n "$exe" ]] || { echo "no ThreadSanitizer program $target" >&2; exit 1; }
    (cd "$(dirname "$exe")" && "./$target" --gtest_filter="${entry#* }")
done

# The bill parser under libFuzzer for a bounded time, its corpus seeded from the sample bills.
fuzz=${FUZZ_BUILD_DIR:-build/fuzz}
cmake -S . -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DZELVO_FUZZ=ON -DZELVO_TESTS=OFF
cmake --build "$fuzz" --parallel "$(nproc)" --target bill_fuzz
mkdir -p "$fuzz/corpus"
"$fuzz/tests/fuzz/bill_fuzz" "$fuzz/corpus" tests/bridge/bill/bills -dict=tests/fuzz/bill.dict \
    -max_total_time="${FUZZ_SECONDS:-20}" -timeout=10 -print_final_stats=1
