#include "bridge/bill/BillReaders.h"

#include <charconv>
#include <cstdint>

#include "bridge/bill/BillEscape.h"
#include "bridge/bill/ByteScan.h"
#include "bridge/core/FmException.h"
#include "bridge/core/Utils.h"

namespace zelvo::bill {

using zelvo::core::FmException;
using zelvo::core::strToLongDouble;
namespace code = zelvo::core::code;

namespace {

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// The first place at or after pos that holds "^Q" or an item code (ESC and a digit); npos when there is
// none. A block of bytes at a time.
std::size_t findQuantityOrCode(std::string_view text, std::size_t pos) {
    const char* const data = text.data();
    const std::size_t size = text.size();
    auto opens = [&](std::size_t i) {
        return i + 1 < size &&
               (data[i] == '^' ? data[i + 1] == 'Q' : isDigit(static_cast<unsigned char>(data[i + 1])));
    };
    for (; size - pos > billscan::kBlock && pos < size; pos += billscan::kBlock) {
        using billscan::equal;
        billscan::Mask marks =
            (equal(data + pos, '^') & equal(data + pos + 1, 'Q')) | equal(data + pos, kEsc);
        for (; marks != 0; marks &= marks - 1) {
            const std::size_t at = pos + billscan::first(marks);
            if (opens(at)) return at;
        }
    }
    for (; pos < size; ++pos) {
        if ((data[pos] == '^' || data[pos] == kEsc) && opens(pos)) return pos;
    }
    return std::string_view::npos;
}

[[noreturn]] void numberNotFound() { throw FmException(code::kNumberNotFound, "Cislo v blocku nenajdene"); }

}  // namespace

std::string readUntil(BillCursor& in, std::string_view terminator) {
    return std::string(viewUntil(in, terminator));
}

void terminatorNotFound(BillCursor& in, std::string_view terminator) {
    in.seek(in.text().size());
    char c;
    in.get(c);  // the read past the end fails the cursor, as a stream would be left
    throw FmException(code::kNumberNotFound,
                      "CHYBA,Ukoncovacia sekvencia " + std::string(terminator) + " nenajdena");
}

BillNumber readNumber(BillCursor& in) {
    BillNumber number;
    readNumber(in, number);
    return number;
}

void readGeneralNumber(BillCursor& in, BillNumber& out) {
    const char point = in.decimalPoint();
    // "0." or "-0." written for a number that starts at its decimal point.
    char prefix[3] = {'-', '0', point};
    const char* prefixStart = prefix + 3;
    bool separatorTaken = false;
    char c = 0;
    if (!in.get(c)) numberNotFound();
    // Skip to a digit, a '-' before a digit, or a decimal point before a digit (with or without '-').
    while (!isDigit(c)) {
        if (c == '-' && isDigit(in.peek())) break;
        if ((c == '.' || c == ',') && isDigit(in.peek())) {
            prefixStart = prefix + 1;
            separatorTaken = true;
            in.get(c);
            break;
        }
        if (c == '-' && (in.peek() == '.' || in.peek() == ',')) {
            in.get(c);
            if (isDigit(in.peek())) {
                prefixStart = prefix;
                separatorTaken = true;
                in.get(c);
                break;
            }
            continue;  // the separator itself is looked at next
        }
        if (!in.get(c)) numberNotFound();
    }
    const auto prefixSize = static_cast<std::size_t>(prefix + 3 - prefixStart);
    // The number's characters in one pass over the text: where they end, the separator, a '-' inside, and
    // the digits as a whole number while there are at most 15 of them (the "0" of a prefix counts).
    const std::string_view source = in.text();
    const std::size_t start = in.position() - 1;  // where `c` was read
    std::size_t end = start;
    std::size_t separator = std::string_view::npos;
    std::uint64_t digits = 0;
    int count = prefixSize > 0 ? 1 : 0;
    int decimals = 0;
    bool misplacedMinus = false;
    for (; end < source.size(); ++end) {
        const char ch = source[end];
        if (isDigit(ch)) {
            if (++count <= 15) digits = digits * 10 + static_cast<std::uint64_t>(ch - '0');
            if (separatorTaken) ++decimals;
            continue;
        }
        if (ch == '-') {
            misplacedMinus = misplacedMinus || end > start || prefixSize > 0;
            continue;
        }
        if ((ch == '.' || ch == ',') && !separatorTaken) {
            separatorTaken = true;
            separator = end;
            continue;
        }
        break;
    }
    // The number's characters are copied at once; the one that ends it is consumed, as a read of it.
    std::string& text = out.text;
    if (prefixSize == 0) {
        text.assign(source.data() + start, end - start);
    } else {
        text.assign(prefixStart, prefixSize);
        text.append(source.data() + start, end - start);
    }
    if (separator != std::string_view::npos) text[prefixSize + (separator - start)] = point;
    in.seek(end + 1);
    if (end >= source.size()) in.get(c);  // the number ran to the end: the cursor fails there
    // The common case, at most a leading minus and up to 15 digits, reads directly: the digits as a whole
    // number and the power of ten that divides them are both exact in a double, so the one division rounds
    // as from_chars does. strToLongDouble gives the same value for the others, and saturates a value out
    // of range for the callers' range checks.
    double value = 0;
    bool read = false;
    if (point == '.' && !misplacedMinus) {
        if (count <= 15) {
            value = static_cast<double>(digits);
            if (decimals > 0) value /= billread::kPowersOfTen[decimals];
            if (text[0] == '-') value = -value;
            read = true;
        } else {
            const auto result =
                std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
            read = result.ec == std::errc();
        }
    }
    if (!read) value = static_cast<double>(strToLongDouble(text));
    out.value = value;
}

[[gnu::hot]] std::string_view readItemBlock(BillCursor& in, std::string& scratch) {
    scratch.clear();
    if (in.failed()) return {};
    const std::string_view text = in.text();
    const std::size_t size = text.size();
    const std::size_t start = in.position();
    std::size_t copied = start;  // text[copied, ...) still to be appended once a '-' was left out
    bool dropped = false;
    auto finish = [&](std::size_t end, std::size_t next) {
        in.seek(next);
        if (next >= size && end == next) {
            char c;
            in.get(c);  // the block ran to the end of the text: the cursor fails there
        }
        if (!dropped) return text.substr(start, end - start);
        scratch.append(text.substr(copied, end - copied));
        return std::string_view(scratch);
    };
    // The item's code (ESC and a digit) ends the block; a "^Q" before it may read past it.
    std::size_t pos = start;
    for (;;) {
        const std::size_t at = findQuantityOrCode(text, pos);
        if (at == std::string_view::npos) return finish(size, size);
        if (text[at] == kEsc) {
            const std::size_t lineEnd =
                billscan::findByte(text.data(), size, at + 1, '\n', std::string_view::npos);
            if (lineEnd == std::string_view::npos) return finish(size, size);
            return finish(lineEnd, lineEnd + 1);
        }
        pos = at + 2;
        // The first '-' before a digit or '^' is left out.
        for (;;) {
            if (pos >= size) return finish(pos, pos);
            const char q = text[pos];
            if (q == '-') {
                scratch.append(text.substr(copied, pos - copied));
                dropped = true;
                copied = ++pos;
                break;
            }
            ++pos;
            if (isDigit(q) || q == '^') break;
        }
    }
}

}  // namespace zelvo::bill
