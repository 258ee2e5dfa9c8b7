#include "bridge/bill/BillReaders.h"

#include <charconv>

#include "bridge/core/FmException.h"
#include "bridge/core/Utils.h"

namespace {

constexpr char kEsc = '\x1B';

bool isDigit(int c) { return c >= '0' && c <= '9'; }

[[noreturn]] void numberNotFound() { throw FmException(-1003, "Cislo v blocku nenajdene"); }

}  // namespace

std::string readUntil(BillCursor& in, const std::string& terminator) {
    const std::string_view text = in.text();
    const std::size_t start = in.position();
    for (std::size_t pos = start; pos < text.size(); ++pos) {
        if (text[pos] == terminator[0] && pos + 1 < text.size() && text[pos + 1] == terminator[1]) {
            in.seek(pos + 2);
            return std::string(text.substr(start, pos - start));
        }
    }
    in.seek(text.size());
    char c;
    in.get(c);  // the read past the end fails the cursor, as a stream would be left
    throw FmException(-1003, "CHYBA,Ukoncovacia sekvencia " + terminator + " nenajdena");
}

bool hasMisplacedMinus(const std::string& text) { return text.find('-', 1) != std::string::npos; }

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
    for (;;) {
        if (isDigit(c) || c == '-') {
            text += c;
        } else if ((c == '.' || c == ',') && !separatorTaken) {
            text += point;
            separatorTaken = true;
        } else {
            break;
        }
        if (!in.get(c)) break;
    }
    // The common case, at most a leading minus, reads directly; strToLongDouble gives the same value.
    // A value out of range goes to strToLongDouble too, which saturates it for the callers' range checks.
    double value = 0;
    bool read = false;
    if (point == '.' && !hasMisplacedMinus(text)) {
        const auto result =
            std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
        read = result.ec == std::errc();
    }
    if (!read) value = static_cast<double>(strToLongDouble(text));
    return BillNumber(value, std::move(text));
}

std::string readItemBlock(BillCursor& in) {
    std::string block;
    if (in.failed()) return block;
    const std::string_view text = in.text();
    const std::size_t size = text.size();
    std::size_t pos = in.position();
    std::size_t copied = pos;  // text[copied, pos) still to be appended
    auto finish = [&](std::size_t end, std::size_t next) {
        block.append(text.substr(copied, end - copied));
        in.seek(next);
        if (next >= size && end == next) {
            char c;
            in.get(c);  // the block ran to the end of the text: the cursor fails there
        }
        return block;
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
                    block.append(text.substr(copied, pos - copied));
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
