// Ours and the baseline in alternating rounds (A B A B ...), each round the same work on both sides, and
// the median of the per-round ratios with its spread. A neighbour's burst then slows both sides of the
// same round, and the ratio of the round stays; the median drops the rounds it hit unevenly.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Median and quartiles of a set of figures.
struct Spread {
    double median = 0;
    double low = 0;   // first quartile
    double high = 0;  // third quartile
    std::size_t count = 0;
    // Half the interquartile range: the "±" printed beside the median.
    double half() const { return (high - low) / 2; }
};

inline double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const auto below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, v.size() - 1);
    return v[below] + (v[above] - v[below]) * (at - static_cast<double>(below));
}

inline Spread spreadOf(const std::vector<double>& v) {
    return Spread{quantile(v, 0.5), quantile(v, 0.25), quantile(v, 0.75), v.size()};
}

inline double secondsOf(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Seconds `work` takes.
template <class Work>
double timed(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return secondsOf(std::chrono::steady_clock::now() - start);
}

// One pair of a round's measurements: ours and the baseline, the baseline first in every other pair, so
// that a drift within a pair falls on both sides alike.
template <class Ours, class Baseline>
void inTurn(std::size_t pair, Ours&& ours, Baseline&& baseline) {
    if (pair % 2 == 1) baseline();
    ours();
    if (pair % 2 == 0) baseline();
}

// Per-round figures by name, kept for the lines printed after the benchmarks.
inline std::map<std::string, std::vector<double>>& kept() {
    static std::map<std::string, std::vector<double>> figures;
    return figures;
}

inline void keep(const std::string& name, double figure) { kept()[name].push_back(figure); }

inline Spread keptSpread(const std::string& name) {
    const auto it = kept().find(name);
    return it == kept().end() ? Spread{} : spreadOf(it->second);
}

// One target's line: "<what>: <figure> ± <spread> over <n> rounds (<target>): met" - the form
// scripts/bench.sh gathers.
inline void verdict(const char* what, const Spread& s, const char* unit, bool met, const char* target) {
    if (s.count == 0) {
        std::printf("%s: no rounds ran: NOT met\n", what);
        return;
    }
    std::printf("%s: %.2f%s ± %.2f (quartiles %.2f-%.2f) over %zu rounds (%s): %s\n", what, s.median, unit,
                s.half(), s.low, s.high, s.count, target, met ? "met" : "NOT met");
}

// A ratio that must be at least `floor` (ours a second over the baseline's).
inline void atLeast(const char* what, const std::string& name, double floor) {
    const Spread s = keptSpread(name);
    char target[64];
    std::snprintf(target, sizeof target, "at least %.2f", floor);
    verdict(what, s, "", s.count > 0 && s.median >= floor, target);
}

// A ratio that must be at most `ceiling` (our time over the baseline's).
inline void atMost(const char* what, const std::string& name, double ceiling) {
    const Spread s = keptSpread(name);
    char target[64];
    std::snprintf(target, sizeof target, "at most %.2f", ceiling);
    verdict(what, s, "", s.count > 0 && s.median <= ceiling, target);
}

}  // namespace bench
