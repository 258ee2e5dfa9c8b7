/*
 * Measures how many typing slips separate two keys and picks the closest candidate: nearestKey
 * runs keyDistance against each name and keeps the best.
 */
#include "bridge/core/NearestKey.h"

#include <algorithm>
#include <cstdint>

namespace zelvo::core {

std::size_t keyDistance(const std::string& a, const std::string& b) {
    const auto same = [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    };
    // d[i][j] is the distance between the first i bytes of a and the first j of b; row and column
    // 0 stand for an empty prefix.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = same(a[i - 1], b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two swapped neighbours count once: "prot" against "port" gives 1, not 2.
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1])) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

std::string nearestKey(const std::string& key, const std::vector<std::string>& candidates) {
    std::string nearest;
    std::size_t best = SIZE_MAX;
    for (const std::string& name : candidates) {
        // Strictly less, so ties keep the earlier name; no distance is too far to win.
        if (const std::size_t distance = keyDistance(key, name); distance < best) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

}  // namespace zelvo::core
