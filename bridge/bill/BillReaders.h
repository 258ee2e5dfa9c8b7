// Low-level reads of bill text: attribute values, numbers and one item's block.
#pragma once

#include <string>
#include <string_view>

#include "bridge/bill/BillCursor.h"
#include "bridge/bill/BillNumber.h"
#include "bridge/bill/ByteScan.h"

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

// The next number: digits, any '-' and the first '.' or ',' (written as the cursor's decimal point); a
// number may start with its decimal point (".5" reads as 0.5). The character that ends the number is
// consumed. A value too large for a double reads as the largest double of its sign. FmException -1003
// when the text ends before a number.
BillNumber readNumber(BillCursor& in);
// The same into `out`, whose text's room is used again.
void readNumber(BillCursor& in, BillNumber& out);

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
