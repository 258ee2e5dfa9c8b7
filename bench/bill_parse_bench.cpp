// Parsing a generated 500-item receipt bill beside a plain split of the same bytes into their fields (cut
// at every ESC, '^' and line end, each field copied into a fresh string, each line's fields in a vector
// of their own) in alternating short rounds; the verdict is the ratio of the two, the MB/s printed beside
// it.
//
// The split, not a bare memchr, is the baseline: it allocates and branches as the parser does. On this
// virtual machine a CPU goes through phases of seconds in which the parser runs at half its speed and
// memchr at full speed, so a ratio to memchr flipped with them; the split slows as the parser does (one
// vector of all the fields did not: it grew past malloc's mapping threshold, and its page faults slowed
// more than the parser).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Rounds.h"
#include "bridge/bill/ParsedBill.h"

using zelvo::bill::parseBill;
using zelvo::bill::ParsedBill;
using zelvo::bill::PrinterSequences;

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

constexpr std::size_t kParsesPerRound = 5;
// The split runs at about 300 MB/s on this machine, so 1.5 times its time stands where the old 200 MB/s
// stood.
constexpr double kOverSplit = 1.5;

// The bill cut into fresh fields, a vector of them for each line.
void splitBill(const std::string& text, std::vector<std::vector<std::string>>& lines) {
    lines = {};
    std::vector<std::string> fields;
    const char* start = text.data();
    const char* const end = start + text.size();
    for (const char* p = start; p != end; ++p) {
        if (*p == '\x1B' || *p == '^' || *p == '\r' || *p == '\n') {
            if (p != start) fields.emplace_back(start, p);
            start = p + 1;
            if (*p == '\n') lines.push_back(std::exchange(fields, {}));
        }
    }
    if (start != end) fields.emplace_back(start, end);
    lines.push_back(std::move(fields));
}

// Each round parses the bill and splits it kParsesPerRound times, the two taking turns and the side that
// starts alternating; the round's ratio is that of the two sides' medians, so that a burst that stretches
// a single parse or split is dropped.
void BM_ParseBill500Items(benchmark::State& state) {
    const std::string& text = bill();
    const PrinterSequences sequences;
    // As in the model, a parsed bill lives until the next bill's result replaces it; so do the split's
    // fresh lines of fields.
    std::unique_ptr<ParsedBill> current;
    std::vector<std::vector<std::string>> lines;
    const double megabytes = static_cast<double>(text.size()) / 1e6;
    std::vector<double> parses(kParsesPerRound), splits(kParsesPerRound);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kParsesPerRound; ++i) {
            bench::inTurn(
                i,
                [&] {
                    parses[i] = bench::timed([&] {
                        current = parseBill(text, sequences);
                        benchmark::DoNotOptimize(current.get());
                    });
                },
                [&] {
                    splits[i] = bench::timed([&] {
                        splitBill(text, lines);
                        benchmark::DoNotOptimize(lines.data());
                    });
                });
        }
        const double parse = bench::quantile(parses, 0.5), split = bench::quantile(splits, 0.5);
        state.SetIterationTime(parse);
        bench::keep("parse", megabytes / parse);
        bench::keep("split", megabytes / split);
        bench::keep("split over parse", parse / split);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}

}  // namespace

BENCHMARK(BM_ParseBill500Items)->UseManualTime()->Iterations(101);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const bench::Spread rate = bench::keptSpread("parse");
    const bench::Spread split = bench::keptSpread("split");
    if (rate.count)
        std::printf("\nbill parsing (500 items): %.0f MB/s ± %.0f, the split %.0f MB/s ± %.0f\n", rate.median,
                    rate.half(), split.median, split.half());
    bench::atMost("bill parsing (500 items) over a plain split of the same bytes", "split over parse",
                  kOverSplit);
    benchmark::Shutdown();
    return 0;
}
