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
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300

# The bill parser under libFuzzer for a bounded time, its corpus seeded from the sample bills.
fuzz=${FUZZ_BUILD_DIR:-build/fuzz}
cmake -S . -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DZELVO_FUZZ=ON -DZELVO_TESTS=OFF
cmake --build "$fuzz" --parallel "$(nproc)" --target bill_fuzz
mkdir -p "$fuzz/corpus"
"$fuzz/tests/fuzz/bill_fuzz" "$fuzz/corpus" tests/bridge/bill/bills -dict=tests/fuzz/bill.dict \
    -max_total_time="${FUZZ_SECONDS:-20}" -timeout=10 -print_final_stats=1

# ThreadSanitizer: a separate quick build of the threaded test programs only.
tsan=${TSAN_BUILD_DIR:-build/tsan}
tsan_programs=(platform_tests bridge_intake_tests)
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELVO_SANITIZE=OFF -DZELVO_TESTS=ON \
    -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
cmake --build "$tsan" --parallel "$(nproc)" --target "${tsan_programs[@]}"
for program in "${tsan_programs[@]}"; do
    TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} "$tsan/tests/$program"
done
