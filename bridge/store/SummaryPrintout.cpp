/*
 * Lays out a sale summary as fixed-width text for printing. One pass appends the title, the
 * period, the tax levels, the recapitulation, the movements, the negative items and the tenders to
 * a single string. The tax loop also gathers the totals that the recapitulation prints, so it has
 * to come first. Padding counts bytes as columns, which holds because the fixed texts use a
 * one-byte encoding; names passed in need the same.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "bridge/store/SaleSummaries.h"
#include "platform/Cp1250Literal.h"

using zelvo::core::Interval;
using zelvo::core::ReportKind;
using zelvo::core::SaleSummary;

namespace zelvo::store {

std::string summaryTitle(std::int32_t kind) {
    switch (kind) {
        case 0:
            return W1250("DENNÁ UZÁVIERKA");
        case 1:
            return W1250("MESAČNÁ UZÁVIERKA");
        case 2:
            return W1250("PRIEBEŽNÁ UZÁVIERKA");
        case 3:
            return W1250("SÚHRNNÁ UZÁVIERKA");
        default:
            return "NULL";
    }
}

// Case matters: 'V' is a deposit and 'v' a withdrawal, 'B' invoices and 'b' receipts.
std::string receiptTypeLabel(char type) {
    switch (type) {
        case 'B':
            return W1250("Faktúry");
        case 'N':
            return W1250("Neplatné");
        case 'V':
            return W1250("Vklad");
        case 'b':
            return W1250("Doklady");
        case 'v':
            return W1250("Výber");
        default:
            return W1250("Nezaradené");
    }
}

namespace {

// Runs and fields never go below zero: a narrow width prints shorter lines instead of failing.
std::string dashes(int n) { return std::string(n > 0 ? static_cast<std::size_t>(n) : 0, '-'); }

// A value wider than the field is returned whole, so a line grows rather than losing digits. With
// '0' as fill and width 6, "42" becomes "000042".
std::string right(const std::string& value, int width, char fill = ' ') {
    const int pad = width - static_cast<int>(value.size());
    return pad > 0 ? std::string(static_cast<std::size_t>(pad), fill) + value : value;
}

std::string left(const std::string& value, int width) {
    const int pad = width - static_cast<int>(value.size());
    return pad > 0 ? value + std::string(static_cast<std::size_t>(pad), ' ') : value;
}

std::string money(double value) {
    char text[64];
    // For example, -0.004 would come out as "-0.00", while -0.006 is a real "-0.01".
    std::snprintf(text, sizeof text, "%.2f", value);
    // Sums that net to nothing keep a residue below a cent, of either sign: no amount prints as -0.00.
    if (std::strcmp(text, "-0.00") == 0) return "0.00";
    return text;
}

// The fields add up to the width: name w - 18, count 4, blank 1, amount 9 and " EUR" 4. At 40
// columns the name gets 22.
std::string countedLine(const std::string& name, std::uint32_t count, double amount, int width) {
    // The blank stays between the count and an amount of ten characters or more.
    return left(name, width - 18) + right(std::to_string(count), 4) + " " + right(money(amount), 9) + " EUR";
}

}  // namespace

std::string formatSummary(const SaleSummary& s, std::int16_t width,
                          const std::array<std::string, 8>& tenderNames) {
    const int w = width;
    // Seven columns go to the two-digit level, "%" and " EUR"; three amounts share the rest. Width
    // 40 gives 11 each, and 3 + 33 + 4 fills the line.
    const int c = (w - 7) / 3;
    std::string out;
    auto line = [&out](const std::string& text) { out += text + "\r\n"; };

    line(dashes(w));
    const std::string title = summaryTitle(s.reportKind);
    // The lower bound matters: a title longer than the line would give a negative count, which
    // turns huge as a size. A 15-character title at width 40 starts after 12 blanks.
    line(std::string(static_cast<std::size_t>(std::max(0, (w - static_cast<int>(title.size())) / 2)), ' ') +
         title);

    // A zero year marks a period that was not filled in, and its lines are left out.
    if (s.dateFrom.tm_year != 0) {
        line(dashes(w));
        line("Od: " + dateTimeText(s.dateFrom) + " " + right(std::to_string(s.numberFrom), 6, '0'));
        line("Do: " + dateTimeText(s.dateTo) + " " + right(std::to_string(s.numberTo), 6, '0'));
    }

    line("-- Obrat" + dashes(w - 8));
    line(W1250("[DPH] [Základ]       [Daň]    [Obrat]"));
    double totalBase = 0, totalTax = 0;
    // Walked backwards, so the container's last level prints first.
    for (auto it = s.vats.rbegin(); it != s.vats.rend(); ++it) {
        const auto& [level, vat] = *it;
        // The amount includes the tax: 120.00 with 20.00 tax has a base of 100.00.
        const double base = vat.amount - vat.tax;
        line(right(std::to_string(static_cast<int>(level)), 2) + "%" + right(money(base), c) +
             right(money(vat.tax), c) + right(money(vat.amount), c) + " EUR");
        totalBase += base;
        totalTax += vat.tax;
        if (level == 0.0 && !s.specialRegulations.empty()) {
            line(W1250("Rozpis oslobodených obratov od DPH:"));
            // In whole cents: the level sums rounded parts, the regulations item amounts, and their
            // binary residue is no remainder.
            double rest = std::round(vat.amount * 100.0);
            for (const auto& [name, amount] : s.specialRegulations) {
                line(" - " + left(name, w - 17) + right(money(amount), 10) + " EUR");
                rest -= std::round(amount * 100.0);
            }
            // What the named regulations do not cover: 100.00 less 60.00 and 30.00 leaves 1000
            // cents, printed as 10.00.
            if (rest != 0.0) line(" - " + left("VO", w - 17) + right(money(rest / 100.0), 10) + " EUR");
        }
    }

    if (s.invoiceAmount != 0.0) {
        line(left(W1250("Úhrada Fa"), w - 18) + right(money(s.invoiceAmount), 14) + " EUR");
    }

    // The heading takes 22 columns; an odd width leaves the line one column short.
    const int d = (w - 22) / 2;
    line(dashes(d) + W1250(" Rekapitulácia obratu ").str() + dashes(d));
    // Three blanks replace the level and "%", keeping the columns aligned. The last sum also
    // includes the invoice payments, so it can exceed base plus tax.
    line("   " + right(money(totalBase), c) + right(money(totalTax), c) +
         right(money(totalBase + totalTax + s.invoiceAmount), c) + " EUR");

    // The two fixed parts take 10 and 19 columns, hence 29.
    line("-- POHYBY " + dashes(w - 29) + W1250(" Počet --- Suma ---").str());
    for (const auto& [type, total] : s.activities)
        line(countedLine(receiptTypeLabel(type), total.count, total.amount, w));

    line(W1250("-- ZÁPORNÉ POLOŽKY ").str() + dashes(w - 19));
    std::uint32_t negativeCount = 0;
    double negativeAmount = 0;  // money stays double: a float sum is off by cents from 100000 EUR up
    for (const auto& [name, total] : s.negative) {
        line(countedLine(name, total.count, total.amount, w));
        negativeCount += total.count;
        negativeAmount += total.amount;
    }
    line(dashes(w));
    line(countedLine(W1250("ZÁPORNÝ OBRAT"), negativeCount, negativeAmount, w));

    line("-- ROZPIS PLATIDIEL " + dashes(w - 20));
    for (const auto& [tag, amount] : s.tenders) {
        // Names exist only for tags 1 to 8, at index 0 to 7; another tag would index outside the
        // array, so its amount is not printed.
        if (tag < 1 || tag > 8) continue;
        const std::string& name = tenderNames[static_cast<std::size_t>(tag - 1)];
        // The amount fills what the name and " EUR" leave: 29 columns for a 7-character name at
        // width 40.
        line(name + right(money(amount), w - 4 - static_cast<int>(name.size())) + " EUR");
    }
    return out;
}

}  // namespace zelvo::store
