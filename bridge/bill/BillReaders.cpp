#include "bridge/bill/BillReaders.h"

#include <locale>

#include "bridge/core/FmException.h"
#include "bridge/core/Utils.h"

namespace {

constexpr char kEsc = '\x1B';

bool isDigit(int c) { return c >= '0' && c <= '9'; }

[[noreturn]] void numberNotFound() { throw FmException(-1003, "Cislo v blocku nenajdene"); }

}  // namespace

std::string readUntil(std::istream& in, const std::string& terminator) {
    std::string value;
    char c = 0;
    while (in.get(c)) {
        if (c == terminator[0] && in.peek() == static_cast<unsigned char>(terminator[1])) {
            in.get();
            return value;
        }
        value += c;
    }
    throw FmException(-1003, "CHYBA,Ukoncovacia sekvencia " + terminator + " nenajdena");
}

BillNumber readNumber(std::istream& in) {
    const char point = std::use_facet<std::numpunct<char>>(in.getloc()).decimal_point();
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
    return BillNumber(static_cast<double>(strToLongDouble(text)), text);
}

std::string readItemBlock(std::istream& in) {
    std::string block;
    if (!in) return block;
    char c = 0;
    while (in.get(c)) {
        block += c;
        if (c == '^' && in.peek() == 'Q') {
            block += static_cast<char>(in.get());
            for (;;) {
                if (!in.get(c)) return block;
                if (c == '-') break;
                block += c;
                if (isDigit(c) || c == '^') break;
            }
        } else if (c == kEsc && isDigit(in.peek())) {
            while (in.get(c)) {
                if (c == '\n') return block;
                block += c;
            }
            return block;
        }
    }
    return block;
}
