// Low-level reads of bill text: attribute values, numbers and one item's block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/bill/BillCursor.h"
#include "bridge/bill/BillNumber.h"
#include "bridge/bill/ByteScan.h"

namespace zelvo::bill {

// The text before the terminator (every caller passes "^k"); the terminator is consumed.
// FmException -1003 when the text ends first.
std::string readUntil(BillCursor& in, std::string_view terminator);
// Fails the cursor and throws readUntil's -1003.
[[noreturn]] void terminatorNotFound(BillCursor& in, std::string_view terminator);

// readUntil's text as a view of the cursor's text; inline, as an item's every attribute value is read
// through it.
inline std::string_view viewUntil(BillCursor& in, std::string_view terminator) {
    const std::string_view text = in.text();
    const std::size_t start = in.position();
    const std::size_t pos = billscan::findPair(text.data(), text.size(), start, text.size(), terminator[0],
                                               terminator[1], std::string_view::npos);
    if (pos == std::string_view::npos) terminatorNotFound(in, terminator);
    in.seek(pos + 2);
    return text.substr(start, pos - start);
}

// `out` set to text[start, start + n). A short text whose 15 bytes from `start` lie inside `text` is
// copied as that block, in place: a string's assign of any other length calls the library's copy, which
// costs more than the copying, the more so on a core that another program shares.
inline void assignText(std::string& out, std::string_view text, std::size_t start, std::size_t n) {
    constexpr std::size_t kShort = 15;  // what every string holds without allocating
    if (n <= kShort && text.size() - start >= kShort) {
        out.assign(text.data() + start, kShort);  // a copy of known length, made in place
        out.resize(n);
    } else {
        out.assign(text.data() + start, n);
    }
}

namespace billread {

inline constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The number most bills hold, read where the cursor stands: perhaps a '-', digits, perhaps a separator
// and more digits, 15 digits at most, no other '-'. Its digits as a whole number and the power of ten that
// divides them are both exact in a double, so the one division rounds as from_chars does, and the '-'
// turns the sign as the general reading does. False, the cursor untouched, for any other text.
inline bool readPlainNumber(BillCursor& in, BillNumber& out) {
    const std::string_view source = in.text();
    const std::size_t size = source.size();
    const std::size_t start = in.position();
    const bool negative = start < size && source[start] == '-';
    std::size_t end = negative ? start + 1 : start;
    std::uint64_t digits = 0;
    auto readDigits = [&] {
        const std::size_t from = end;
        for (; end < size && (source[end] >= '0' && source[end] <= '9'); ++end) {
            digits = digits * 10 + static_cast<std::uint64_t>(source[end] - '0');
        }
        return end - from;
    };
    std::size_t count = readDigits();
    if (count == 0) return false;
    std::size_t separator = std::string_view::npos;
    std::size_t decimals = 0;
    if (end < size && (source[end] == '.' || source[end] == ',')) {
        separator = end++;
        decimals = readDigits();
        count += decimals;
    }
    // Digits beyond what is exact, or a '-' that the general reading takes into the number.
    if (count > 15 || (end < size && source[end] == '-')) return false;
    assignText(out.text, source, start, end - start);
    if (separator != std::string_view::npos) out.text[separator - start] = '.';
    const double magnitude =
        decimals == 0 ? static_cast<double>(digits) : static_cast<double>(digits) / kPowersOfTen[decimals];
    out.value = negative ? -magnitude : magnitude;
    in.seek(end + 1);
    if (end >= size) {
        char c;
        in.get(c);  // the number ran to the end: the cursor fails there
    }
    return true;
}

}  // namespace billread

// readNumber's reading of any number but a plain one.
void readGeneralNumber(BillCursor& in, BillNumber& out);

// The next number: digits, any '-' and the first '.' or ',' (written as the cursor's decimal point); a
// number may start with its decimal point (".5" reads as 0.5). The character that ends the number is
// consumed. A value too large for a double reads as the largest double of its sign. FmException -1003
// when the text ends before a number.
BillNumber readNumber(BillCursor& in);
// The same into `out`, whose text's room is used again. The plain number most bills hold is read inline,
// as an item's every number is read through here.
inline void readNumber(BillCursor& in, BillNumber& out) {
    if (in.decimalPoint() == '.' && billread::readPlainNumber(in, out)) return;
    readGeneralNumber(in, out);
}

// A '-' after the first character of a number's text. The value reads only up to it while the device
// text drops it ("1-50" is 1 here and 150 there), so callers refuse such a number.
inline bool hasMisplacedMinus(const std::string& text) {
    // A plain loop: numbers are a few characters, shorter than a library search pays off for.
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '-') return true;
    }
    return false;
}

// One item's text: up to the end of the first line that holds ESC and a digit (its LF consumed, not
// returned), or to the end of the text. The first '-' after "^Q" before a digit or '^' is left out.
// A view of the cursor's text, or of `scratch` where a '-' was left out; empty on a failed cursor.
std::string_view readItemBlock(BillCursor& in, std::string& scratch);

}  // namespace zelvo::bill
