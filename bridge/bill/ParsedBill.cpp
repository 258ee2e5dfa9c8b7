#include "bridge/bill/ParsedBill.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "bridge/bill/BillEscape.h"
#include "bridge/bill/ByteScan.h"
#include "bridge/bill/EscAttributesLoader.h"
#include "bridge/bill/LocationBlock.h"
#include "bridge/core/FmException.h"
#include "bridge/core/Utils.h"
#include "platform/Cp1250Literal.h"

namespace zelvo::bill {

using zelvo::core::doubleToString;
using zelvo::core::FmException;
namespace code = zelvo::core::code;

namespace {

constexpr char kEtx = '\x03';

constexpr std::string_view kCommandLetters = "XmxdG!Ii\x11QqCU+F>cgtpLonbBVv";
constexpr std::string_view kQueryLetters = "CqQUIgLi!\x11+";
constexpr std::string_view kTextLetters = "F>n";
constexpr std::string_view kActionLetters = "XmxdcCQqUo";

bool has(std::string_view letters, char c) { return letters.find(c) != std::string_view::npos; }

// The bytes of the block at p that may open a code (p[kBlock] must exist): an ESC before 'e' or 'n', a
// caret before anything but "k" where that is no code. Most carets of a bill end an attribute.
billscan::Mask marksIn(const char* p, bool kIsCode) {
    using billscan::equal;
    const billscan::Mask escapes = equal(p, kEsc) & (equal(p + 1, 'e') | equal(p + 1, 'n'));
    billscan::Mask carets = equal(p, '^');
    if (carets != 0 && !kIsCode) carets &= ~equal(p + 1, 'k');
    return escapes | carets;
}

// Whether the pair at p is a code (p[1] must exist). Most carets of a bill open an attribute or end one,
// so this cheap look comes before any copying.
inline bool isCodeAt(const char* p, const PrinterSequences& sequences) {
    const char c0 = p[0];
    const char c1 = p[1];
    if (c0 == kEsc) return c1 == 'e' || c1 == 'n';
    return c0 == '^' && ((c1 >= '0' && c1 <= '9') || sequences.find(c1) != nullptr);
}

// The pair at p, a code: the plain bytes since `copied` and the code's replacement are appended.
void substituteAt(const char* p, const PrinterSequences& sequences, std::string& out, const char*& copied) {
    const char c1 = p[1];
    out.append(copied, p);
    if (p[0] == '^') {
        if (c1 >= '0' && c1 <= '9') {
            out += static_cast<char>(c1 - '0');
        } else {
            out += *sequences.find(c1);
        }
    }
    copied = p + 2;
}

}  // namespace

BillCommand::BillCommand(const std::string& bytes) {
    if (bytes.size() < 2 || !has(kCommandLetters, bytes[1])) return;
    text_ = bytes;
    query_ = has(kQueryLetters, bytes[1]);
    textCommand_ = has(kTextLetters, bytes[1]);
    actionCommand_ = has(kActionLetters, bytes[1]);
}

bool BillCommand::isDataQuery() const {
    for (const std::string* constant : {&ESC_EXCL, &ESC_PLUS, &ESC_U, &ESC_Q, &ESC_q, &ESC_C}) {
        if (commandEquals(*this, *constant)) return true;
    }
    return false;
}

bool BillCommand::isPlainDataQuery() const {
    return commandEquals(*this, ESC_PLUS) || commandEquals(*this, ESC_C);
}

bool commandEquals(const BillCommand& command, const std::string& constant) {
    const std::string text = command.text();
    if (constant.size() == 3 && constant[1] == 'X') return text == constant;
    return text.substr(0, 2) == constant;
}

PrinterSequences::PrinterSequences() {
    const std::pair<char, const char*> initial[] = {
        {'t', ""},  {'F', "\x0C"}, {'L', "\x0A"}, {'C', "\x0D"}, {'E', "\x1B"},
        {'^', "^"}, {'H', ""},     {'N', ""},     {'B', ""},     {'Z', ""}};
    for (const auto& [code, bytes] : initial) set(code, bytes);
}

void PrinterSequences::set(char code, std::string&& bytes) {
    const auto index = static_cast<unsigned char>(code);
    table_[index] = std::move(bytes);
    present_[index] = true;
}

bool ParsedBill::isLocation() const { return commandEquals(billCommand, ESC_G) || location != nullptr; }

BillKind ParsedBill::kind() const {
    if (isLocation()) return BillKind::Location;
    if (billCommand.isQuery() || billCommand.isActionCommand() || billCommand.isTextCommand()) {
        return BillKind::Command;
    }
    return BillKind::Receipt;
}

std::string ParsedBill::payload() const {
    const auto last = text.find_last_not_of(std::string{kEsc, 'e'});
    if (last == std::string::npos || last < 2) return {};
    return text.substr(2, last - 1);
}

void ParsedBill::setTotalAmount(double amount) {
    const auto command = text.find("\x1Bk");
    if (command == std::string::npos) return;
    const auto from = command + 2;
    const auto lineEnd = text.find("\r\n", from);
    if (lineEnd == std::string::npos) return;
    text.replace(from, lineEnd - from, doubleToString(amount, 2));
}

namespace {

// The letters after the bill's ESC bytes, looked at in one pass: FmException -553 for an ESC '#' anywhere;
// else whether an ESC 'F' or ESC '>' opens a raw-data span.
[[gnu::hot]] bool checkEscapes(std::string_view text) {
    const char* const data = text.data();
    const std::size_t size = text.size();
    bool rawSpan = false;
    auto look = [&](std::size_t i) {
        if (i + 1 >= size) return;
        const char letter = data[i + 1];
        if (letter == '#') throw FmException(code::kUnknownSequence, W1250("Nepovolená sekvencia v doklade"));
        rawSpan = rawSpan || letter == 'F' || letter == '>';
    };
    std::size_t pos = 0;
    for (; size - pos >= billscan::kBlock; pos += billscan::kBlock) {
        for (billscan::Mask escapes = billscan::equal(data + pos, kEsc); escapes != 0;
             escapes &= escapes - 1) {
            look(pos + billscan::first(escapes));
        }
    }
    for (; pos < size; ++pos) {
        if (data[pos] == kEsc) look(pos);
    }
    return rawSpan;
}

// The bill with its raw-data spans removed and its codes replaced; a bill without spans (most
// receipts) is not copied before the codes are replaced.
std::string transformed(std::string_view text, bool rawSpan, const PrinterSequences& sequences) {
    return rawSpan ? substituteCodes(stripRawSpans(text), sequences) : substituteCodes(text, sequences);
}

}  // namespace

std::string stripRawSpans(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const std::size_t size = text.size();
    auto opensSpan = [&](std::size_t pos) { return pos < size && (text[pos] == 'F' || text[pos] == '>'); };
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t open = text.find(kEsc, pos);
        while (open != std::string_view::npos && !opensSpan(open + 1)) open = text.find(kEsc, open + 1);
        if (open == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, open + 1 - pos));  // the ESC that opened the span stays
        // The letter, the content and the closing ETX go; a span without ETX runs to the end. A span whose
        // last byte is ESC opens the next one at once when a letter follows its ETX.
        std::size_t content = open + 2;
        for (;;) {
            const std::size_t close = text.find(kEtx, content);
            if (close == std::string_view::npos) return out;
            pos = close + 1;
            if (close > content && text[close - 1] == kEsc && opensSpan(pos)) {
                content = pos + 1;
                continue;
            }
            break;
        }
    }
    return out;
}

[[gnu::hot]] std::string substituteCodes(std::string_view text, const PrinterSequences& sequences) {
    std::string out;
    out.reserve(text.size());
    const char* const begin = text.data();
    // A last byte with no byte after it is copied unchanged, so codes are looked for before it. An
    // ESC or caret without a code stays, and the byte after it is looked at anew.
    const char* const last = begin + (text.empty() ? 0 : text.size() - 1);
    const char* copied = begin;  // [copied, p) is copied unchanged
    const char* p = begin;
    const bool kIsCode = sequences.find('k') != nullptr;
    // A block at a time, taking each ESC and caret among them that may open a code in turn.
    while (last - p >= static_cast<std::ptrdiff_t>(billscan::kBlock)) {
        const char* next = p + billscan::kBlock;
        for (billscan::Mask marks = marksIn(p, kIsCode); marks != 0;) {
            const std::size_t at = billscan::first(marks);
            if (isCodeAt(p + at, sequences)) {
                substituteAt(p + at, sequences, out, copied);
                // The code's second byte is no mark of its own.
                next = std::max(next, p + at + 2);
                marks = billscan::from(marks, at + 2);
            } else {
                marks &= marks - 1;
            }
        }
        p = next;
    }
    while (p < last) {
        if (isCodeAt(p, sequences)) {
            substituteAt(p, sequences, out, copied);
            p += 2;
        } else {
            ++p;
        }
    }
    out.append(copied, begin + text.size());
    return out;
}

// The parsing path's functions are marked hot, which keeps their code together: a core that another
// program shares holds less of it.
[[gnu::hot]] std::unique_ptr<ParsedBill> parseBill(const std::string& data,
                                                   const PrinterSequences& sequences) {
    // Every ESC of the bill lies in the part from its first ESC on, which the transformations take.
    const bool rawSpan = checkEscapes(data);
    const auto first = data.find(kEsc);
    // The bill from its first ESC on; copied only where no transformation makes a copy anyway.
    const std::string_view from =
        first == std::string::npos ? std::string_view() : std::string_view(data).substr(first);

    BillCommand command;
    bool found = false;
    for (std::size_t pos = 0; !from.empty() && pos + 1 < from.size();) {
        command = BillCommand(std::string(from.substr(pos, 2)));
        if (!command.text().empty()) {
            const char letter = from[pos + 1];
            if ((letter == '!' || letter == 'X') && pos + 2 < from.size())
                command = BillCommand(std::string(from.substr(pos, 3)));
            found = true;
            break;
        }
        pos = from.find(kEsc, pos + 1);
        if (pos == std::string_view::npos) break;
    }
    if (!found) throw FmException(code::kNoStartSequence, "Inicializacna sekvencia nebola najdena");

    auto bill = std::make_unique<ParsedBill>();
    std::string text;
    if (commandEquals(command, ESC_G)) {
        text = from;
        BillCursor cursor(text);
        bill->location = parseLocationBlock(cursor);
    } else if (!command.isQuery() && !command.isTextCommand() && !command.isActionCommand()) {
        zelvo::bill::EscAttributesLoader loader(transformed(from, rawSpan, sequences));
        bill->receipt = loader.load();
        text = std::move(loader).releaseText();
    } else if (!commandEquals(command, ESC_F)) {
        text = transformed(from, rawSpan, sequences);
    } else {
        text = from;
    }
    bill->text = std::move(text);
    bill->billCommand = std::move(command);
    return bill;
}

}  // namespace zelvo::bill
