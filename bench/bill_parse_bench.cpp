// Parsing a generated 500-item receipt bill, beside a plain scan of the same bytes (memchr for every ESC)
// as the baseline, in MB/s (of CPU time, as Google Benchmark counts bytes a second).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

// Keeps each run's bytes a second as well as printing it, for the line that sets them side by side.
class KeepingReporter : public benchmark::ConsoleReporter {
  public:
    KeepingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && rate != run.counters.end()) {
                rates[run.run_name.function_name].push_back(rate->second.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> rates;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

}  // namespace

BENCHMARK(BM_ParseBill500Items)->Repetitions(5);
BENCHMARK(BM_PlainScanBaseline)->Repetitions(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& rates = reporter.rates;
    const auto parse = rates.find("BM_ParseBill500Items");
    const auto scan = rates.find("BM_PlainScanBaseline");
    if (parse != rates.end() && scan != rates.end()) {
        const double parsed = median(parse->second) / 1e6, scanned = median(scan->second) / 1e6;
        std::printf(
            "\nmedian of %zu runs: parsing %.1f MB/s, a plain scan of the same bytes %.1f MB/s (%.0f times "
            "faster); parsing at least 100 MB/s: %s\n",
            parse->second.size(), parsed, scanned, parsed > 0 ? scanned / parsed : 0.0,
            parsed >= 100 ? "met" : "NOT met");
    }
    benchmark::Shutdown();
    return 0;
}
