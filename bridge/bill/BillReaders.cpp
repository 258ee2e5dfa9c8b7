#include "bridge/bill/BillReaders.h"

#include <charconv>
#include <cstdint>

#include "bridge/core/FmException.h"
#include "bridge/core/Utils.h"

namespace {

constexpr char kEsc = '\x1B';

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// A number of at most 15 digits, with or without a leading '-' and a '.': its digits as a whole number
// and the power of ten that divides them are both exact in a double, so the one division rounds as
// from_chars does, at a fraction of its cost. False for any other text.
bool readShortDecimal(const std::string& text, double& value) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    std::uint64_t digits = 0;
    int count = 0;
    int decimals = -1;  // none before a point
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            if (++count > 15) return false;
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            if (decimals >= 0) ++decimals;
        } else if (c == '.' && decimals < 0) {
            decimals = 0;
        } else {
            return false;
        }
    }
    if (count == 0) return false;
    double result = static_cast<double>(digits);
    if (decimals > 0) result /= kPowersOfTen[decimals];
    value = negative ? -result : result;
    return true;
}

[[noreturn]] void numberNotFound() { throw FmException(-1003, "Cislo v blocku nenajdene"); }

}  // namespace

std::string readUntil(BillCursor& in, std::string_view terminator) {
    const std::string_view text = in.text();
    const std::size_t start = in.position();
    for (std::size_t pos = text.find(terminator[0], start); pos != std::string_view::npos;
         pos = text.find(terminator[0], pos + 1)) {
        if (pos + 1 < text.size() && text[pos + 1] == terminator[1]) {
            in.seek(pos + 2);
            return std::string(text.substr(start, pos - start));
        }
    }
    in.seek(text.size());
    char c;
    in.get(c);  // the read past the end fails the cursor, as a stream would be left
    throw FmException(-1003, "CHYBA,Ukoncovacia sekvencia " + std::string(terminator) + " nenajdena");
}

BillNumber readNumber(BillCursor& in) {
    const char point = in.decimalPoint();
    std::string text;
    bool separatorTaken = false;
    char c = 0;
    if (!in.get(c)) numberNotFound();
    // Skip to a digit, a '-' before a digit, or a decimal point before a digit (with or without '-').
    while (!isDigit(c)) {
        if (c == '-' && isDigit(in.peek())) break;
        if ((c == '.' || c == ',') && isDigit(in.peek())) {
            text = std::string("0") + point;
            separatorTaken = true;
            in.get(c);
            break;
        }
        if (c == '-' && (in.peek() == '.' || in.peek() == ',')) {
            in.get(c);
            if (isDigit(in.peek())) {
                text = std::string("-0") + point;
                separatorTaken = true;
                in.get(c);
                break;
            }
            continue;  // the separator itself is looked at next
        }
        if (!in.get(c)) numberNotFound();
    }
    // The number's characters are copied at once; the one that ends it is consumed, as a read of it.
    const std::string_view source = in.text();
    const std::size_t start = in.position() - 1;  // where `c` was read
    std::size_t end = start;
    std::size_t separator = std::string_view::npos;
    for (; end < source.size(); ++end) {
        const char ch = source[end];
        if (isDigit(ch) || ch == '-') continue;
        if ((ch == '.' || ch == ',') && !separatorTaken) {
            separatorTaken = true;
            separator = end;
            continue;
        }
        break;
    }
    const std::size_t before = text.size();
    text.append(source.substr(start, end - start));
    if (separator != std::string_view::npos) text[before + (separator - start)] = point;
    in.seek(end + 1);
    if (end >= source.size()) in.get(c);  // the number ran to the end: the cursor fails there
    // The common case, at most a leading minus, reads directly; strToLongDouble gives the same value.
    // A value out of range goes to strToLongDouble too, which saturates it for the callers' range checks.
    double value = 0;
    bool read = false;
    if (point == '.' && !hasMisplacedMinus(text)) {
        read = readShortDecimal(text, value);
        if (!read) {
            const auto result =
                std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
            read = result.ec == std::errc();
        }
    }
    if (!read) value = static_cast<double>(strToLongDouble(text));
    return BillNumber(value, std::move(text));
}

std::string_view readItemBlock(BillCursor& in, std::string& scratch) {
    scratch.clear();
    if (in.failed()) return {};
    const std::string_view text = in.text();
    const std::size_t size = text.size();
    const std::size_t start = in.position();
    std::size_t pos = start;
    std::size_t copied = pos;  // text[copied, pos) still to be appended once a '-' was left out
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
    while (pos < size) {
        const char c = text[pos++];
        if (c == '^' && pos < size && text[pos] == 'Q') {
            ++pos;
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
        } else if (c == kEsc && pos < size && isDigit(static_cast<unsigned char>(text[pos]))) {
            const std::size_t lineEnd = text.find('\n', pos);
            if (lineEnd == std::string_view::npos) return finish(size, size);
            return finish(lineEnd, lineEnd + 1);
        }
    }
    return finish(size, size);
}
