// Parsing a generated 500-item receipt bill, beside a plain scan of the same bytes (memchr for every ESC)
// as the baseline, in MB/s.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "bridge/bill/ParsedBill.h"

namespace {

std::string makeBill(int items) {
    const std::string esc = "\x1B";
    std::string bill = esc + "b" + "^c21234567890^k^ezakaznik@example.sk^k\r\n";
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 4) {
            case 0:
                bill += "^DChlieb " + n + "^k^J1,20^k^Q2,000^k^Mks^k\r\n" + esc + "1NNN 2,40\r\n";
                break;
            case 1:
                bill += "^DMlieko " + n + "^k^J0,89^k^Q-1^k^Ml^k^RO-E2A1B3C4D5E6F7A8B9C0^k\r\n" + esc +
                        "4ANN 0\r\n";
                break;
            case 2:
                bill +=
                    "^DKniha " + n + "^k^J10^k^Q1^k^Mks^k^S1SK2020123456^k\r\n" + esc + "2NNN 10,00 EUR\r\n";
                break;
            default:
                bill += "^DSluzba " + n + "^k^J5^k^Q1^k^Mh^k" + esc + "3NNP 5,00\r\n";
                break;
        }
    }
    for (int i = 0; i < 20; ++i) bill += "Poznamka " + std::to_string(i) + "\r\n";
    bill += esc + "k 0,00 EUR\r\n" + esc + "P1 100,00\r\nDakujeme\r\n" + esc + "e";
    return bill;
}

const std::string& bill() {
    static const std::string text = makeBill(500);
    return text;
}

void BM_ParseBill500Items(benchmark::State& state) {
    const std::string& text = bill();
    const PrinterSequences sequences;
    // As in the model, a parsed bill lives until the next bill's result replaces it.
    std::unique_ptr<ParsedBill> current;
    for (auto _ : state) {
        current = parseBill(text, sequences);
        benchmark::DoNotOptimize(current.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_PlainScanBaseline(benchmark::State& state) {
    const std::string& text = bill();
    for (auto _ : state) {
        std::size_t escapes = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while ((p = static_cast<const char*>(std::memchr(p, '\x1B', static_cast<std::size_t>(end - p))))) {
            ++escapes;
            ++p;
        }
        benchmark::DoNotOptimize(escapes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_ParseBill500Items);
BENCHMARK(BM_PlainScanBaseline);

BENCHMARK_MAIN();
