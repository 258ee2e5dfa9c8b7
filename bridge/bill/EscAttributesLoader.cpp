#include "bridge/bill/EscAttributesLoader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "bridge/bill/BillEscape.h"
#include "bridge/bill/BillReaders.h"
#include "bridge/bill/ByteScan.h"
#include "bridge/bill/EKasaCodes.h"
#include "bridge/bill/EKasaTime.h"
#include "bridge/bill/ItemParser.h"
#include "bridge/core/FmException.h"
#include "bridge/core/Utils.h"
#include "platform/Cp1250Literal.h"

namespace zelvo::bill {

using zelvo::core::FmException;
using zelvo::core::matchesCharRanges;
using zelvo::core::strToLongDouble;
namespace code = zelvo::core::code;

namespace {

constexpr char kEtx = '\x03';
constexpr double kAmountLimit = 10'000'000;
constexpr std::size_t kMaxLines = 500;
constexpr std::string_view kAttributeLetters = "DIJMPQcet";
constexpr std::string_view kCommandLetters = "FkP09bBNVvl";

constexpr std::size_t kReservedTextLines = 256;

// What load() needs to know of the whole text before reading it: whether it is a text bill (an ESC 'n'
// before any ESC that ends the text), how many item codes (ESC and 1 .. 8) come before that, and how
// many LF bytes it holds. A block of bytes at a time.
struct TextCounts {
    bool textBill = false;
    std::size_t codeLines = 0;
    std::size_t lineFeeds = 0;
};

[[gnu::hot]] TextCounts countText(std::string_view text) {
    TextCounts counts;
    const char* const data = text.data();
    const std::size_t size = text.size();
    // The letter after an ESC at i; false, and the counting over, for the 'n' of a text bill.
    auto escape = [&](std::size_t i) {
        if (i + 1 >= size) return true;
        const char letter = data[i + 1];
        if (letter == 'n') {
            counts.textBill = true;
            return false;
        }
        if (letter >= '1' && letter <= '8') ++counts.codeLines;
        return true;
    };
    std::size_t pos = 0;
    for (; size - pos >= billscan::kBlock; pos += billscan::kBlock) {
        // Few LF bytes to a block: counted one by one (the machine's own bit count may be missing).
        for (billscan::Mask feeds = billscan::equal(data + pos, '\n'); feeds != 0; feeds &= feeds - 1) {
            ++counts.lineFeeds;
        }
        for (billscan::Mask escapes = billscan::equal(data + pos, kEsc); escapes != 0;
             escapes &= escapes - 1) {
            if (!escape(pos + billscan::first(escapes))) return counts;
        }
    }
    for (; pos < size; ++pos) {
        if (data[pos] == '\n') ++counts.lineFeeds;
        if (data[pos] == kEsc && !escape(pos)) return counts;
    }
    return counts;
}

using LetterSet = std::array<bool, 256>;

constexpr LetterSet letterSet(std::string_view letters) {
    LetterSet set{};
    for (char c : letters) set[static_cast<unsigned char>(c)] = true;
    return set;
}

constexpr LetterSet kAttributeSet = letterSet(kAttributeLetters);
constexpr LetterSet kCommandSet = letterSet(kCommandLetters);

// `c` is a byte 0 .. 255 or BillCursor::kEnd.
bool isOneOf(int c, const LetterSet& letters) { return c > 0 && letters[static_cast<std::size_t>(c)]; }

[[noreturn]] void badParagon() {
    throw FmException(code::kBadParagonNumber, W1250("chyba v čísle paragonu"));
}

// Leading blanks and a sign allowed, stops at the first non-digit; no digit or out of range fails.
int paragonField(const std::string& text, std::size_t from, std::size_t count = std::string::npos) {
    if (from >= text.size()) badParagon();
    try {
        return std::stoi(text.substr(from, count));
    } catch (const std::exception&) {
        badParagon();
    }
}

bool isValidDate(int year, int month, int day) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace

EscAttributesLoader::EscAttributesLoader(const std::string& text) : text_(text), stream_(text_) {}

EscAttributesLoader::EscAttributesLoader(std::string&& text) : text_(std::move(text)), stream_(text_) {}

void EscAttributesLoader::rewind() {
    stream_.clear();
    stream_.seek(0);
}

[[gnu::hot]] std::unique_ptr<EKasaReceipt> EscAttributesLoader::load() {
    paragonSeen_ = totalSeen_ = customerSeen_ = false;
    pending_ = std::make_unique<ReceiptDraft>();
    if (stream_.failed()) throw FmException(code::kNoInputFile, W1250("vstupný súbor neexisuje"));
    const TextCounts counts = countText(text_);
    // A text bill is no receipt: its empty draft is refused by the receipt's own check.
    if (counts.textBill) return std::make_unique<EKasaReceipt>(std::move(*pending_));
    stream_.seek(0);
    // Room for every line, so that the lines (large records) are not moved while the list grows. Each
    // line takes at least one LF of the text, but for an item that runs to the end; beyond the item
    // code lines, room is kept for so many text lines, and more grow the list as usual.
    pending_->items_.reserve(
        std::min(counts.lineFeeds + 1, std::min(counts.codeLines, kMaxLines + 1) + kReservedTextLines));
    scan();
    if (!totalSeen_) throw FmException(code::kNoTotal, W1250("Bloček neobsahuje sekvenciu s celkovou sumou"));
    pending_->creationDate_ = creationStamp();
    return std::make_unique<EKasaReceipt>(std::move(*pending_));
}

[[gnu::hot, gnu::flatten]] void EscAttributesLoader::scan() {
    std::string line;
    char c = 0;
    while (stream_.get(c)) {
        const int next = stream_.peek();
        if (c == '\r' && next == '\n' && !line.empty()) {
            stream_.skip();
            endLine(line, false);
        } else if (c == '^' && isOneOf(next, kAttributeSet)) {
            stream_.skip();
            runAttribute(static_cast<char>(next));
            line.clear();
        } else if (c == kEsc && isOneOf(next, kCommandSet)) {
            line.clear();
            stream_.skip();
            runCommand(static_cast<char>(next));
        } else {
            line += c;
        }
    }
    // A last line without CR LF is dropped.
}

// The helpers of scan() are defined inline: this code is built position-independent, where the compiler
// takes into its caller only a function that no other library could stand in for.
inline void EscAttributesLoader::endLine(std::string& line, bool isTender) {
    if (pending_->afterTotal) {
        pending_->postTotalLines.push_back({line, isTender});
    } else if (!line.empty()) {
        pending_->items_.push_back(ReceiptLine::textLine(line));
    }
    line.clear();
}

[[gnu::hot]] inline void EscAttributesLoader::runAttribute(char letter) {
    switch (letter) {
        case 'D':
        case 'J':
        case 'M':
        case 'Q':
            stream_.seek(stream_.position() - 2);  // the item text starts at its caret
            readItem();
            break;
        case 'P':
            paragonSeen_ = true;
            readParagon();
            break;
        case 'I':
            readInvoiceNumber();
            break;
        case 'c':
            readCustomer();
            break;
        case 'e':
            pending_->email_ = readUntil(stream_, "^k");
            break;
        default:  // 't'
            break;
    }
}

inline void EscAttributesLoader::runCommand(char letter) {
    ReceiptDraft& receipt = *pending_;
    switch (letter) {
        case 'b':
        case 'B':
        case 'N':
        case 'v':
        case 'V': {
            if (receipt.isParagon()) break;
            constexpr std::string_view letters = "bBNvV";
            receipt.setType(static_cast<std::int32_t>(letters.find(letter)));
            break;
        }
        case 'P': {
            const int next = stream_.peek();
            if (next >= '0' && next <= '9') readTender();
            break;
        }
        case 'F':
            skipPast(kEtx);
            break;
        case 'k':
            readTotal();
            break;
        case '9':
            if (stream_.peek() == 'A') {
                skipPast('\n');
                receipt.cancellation = true;
            }
            break;
        case '0':
            if (stream_.peek() == 'N') {
                skipPast('\n');
                receipt.cancellation = false;
            }
            break;
        default:  // 'l'
            break;
    }
}

inline void EscAttributesLoader::skipPast(char end) {
    char c = 0;
    while (stream_.get(c) && c != end) {
    }
}

[[gnu::hot]] inline void EscAttributesLoader::readItem() {
    ReceiptDraft& receipt = *pending_;
    const std::string_view block = readItemBlock(stream_, itemScratch_);
    // Read straight into its place in the list, and taken out again when it is refused.
    ReceiptLine& line = receipt.items_.emplace_back();
    try {
        ItemParser parser(block, line);
        // Without a code the item has neither type nor VAT rate: it would be sold at the basic rate.
        if (!parser.given().typeSet) {
            const std::string& code = parser.writtenCode();
            throw FmException(code::kInvalidValue, code.empty() ? W1250("Položka nemá sekvenciu").str()
                                                                : W1250("Sekvencia položky ").str() + code +
                                                                      W1250(" nie je platná").str());
        }
        line.validate(parser.given());  // the item's own refusal comes first
        if (!receipt.invoiceNumber_.empty()) {
            throw FmException(code::kInvalidValue, W1250("Nemôže byť faktúra a položky v jednom doklade"));
        }
        if (receipt.items_.size() > kMaxLines) {
            throw FmException(code::kInvalidValue, W1250("Maximálny počet položiek nesmie presahovať 500"));
        }
    } catch (...) {
        receipt.items_.pop_back();
        throw;
    }
}

void EscAttributesLoader::readParagon() {
    const std::string value = readUntil(stream_, "^k");
    const int year = paragonField(value, 0, 4);
    const int month = paragonField(value, 4, 2);
    const int day = paragonField(value, 6, 2);
    const int hour = paragonField(value, 8, 2);
    const int minute = paragonField(value, 10, 2);
    const int second = paragonField(value, 12, 2);
    const int number = paragonField(value, 14);
    if (!isValidDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59) {
        badParagon();
    }
    std::tm issued{};
    issued.tm_year = year - 1900;
    issued.tm_mon = month - 1;
    issued.tm_mday = day;
    issued.tm_hour = hour;
    issued.tm_min = minute;
    issued.tm_sec = second;

    ReceiptDraft& receipt = *pending_;
    receipt.issueDate_ = formatEKasaDate(issued);
    if (receipt.type() == PD) {
        receipt.setType(ParagonPD);
    } else if (receipt.type() == UF) {
        receipt.setType(ParagonUF);
    } else {
        throw FmException(code::kParagonNotAllowed,
                          "Paragon sequence on type: " + codeOf(receiptTypeCodes(), receipt.type()));
    }
    if (number == 0) throw FmException(code::kBadParagonNumber, "Paragon number is not valid");
    receipt.paragonNumber_ = number;
}

void EscAttributesLoader::readInvoiceNumber() {
    ReceiptDraft& receipt = *pending_;
    receipt.setType(paragonSeen_ ? ParagonUF : UF);
    std::string value = readUntil(stream_, "^k");
    if (value.empty() || value.size() > 50)
        throw FmException(code::kInvalidValue, "Invoice number is not valid");
    for (const ReceiptLine& line : receipt.items_) {
        if (!line.isTextLine())
            throw FmException(code::kInvalidValue, W1250("Nemôže byť faktúra a položky v jednom doklade"));
    }
    receipt.invoiceNumber_ = std::move(value);
}

void EscAttributesLoader::readCustomer() {
    if (customerSeen_)
        throw FmException(code::kSecondOccurrence, W1250("Bloček môže obsahovať iba jeden typ zákazníka"));
    ReceiptDraft& receipt = *pending_;
    char kind = 0;
    stream_.get(kind);
    if (kind < '1' || kind > '4') {
        receipt.customerIdType_ = NoCustomerId;  // the rest is read as ordinary text
        return;
    }
    receipt.customerIdType_ = kind - '1';
    customerSeen_ = true;
    std::string id = readUntil(stream_, "^k");
    if (id.empty() || id.size() > 50 || !matchesCharRanges(id, "0-9a-zA-Z")) {
        throw FmException(code::kInvalidValue, "CustomerId is not valid");
    }
    receipt.customerId_ = std::move(id);
}

void EscAttributesLoader::readTender() {
    const auto number = static_cast<std::uint8_t>(stream_.peek() - '0');
    stream_.skip();
    std::string rest;
    char c = 0;
    while (stream_.get(c) && c != '\n') rest += c;
    const double amount = static_cast<double>(strToLongDouble(rest));
    // The amount reads only up to a '-' inside it: "1-50" would pay 1.00 of 1.50.
    const auto first = rest.find_first_not_of(" \t\r");
    const std::string digits = first == std::string::npos
                                   ? std::string()
                                   : rest.substr(first, rest.find_last_not_of(" \t\r") + 1 - first);
    if (hasMisplacedMinus(digits) || amount < -kAmountLimit || amount > kAmountLimit)
        throw FmException(code::kInvalidValue, "Tender amount is not valid");

    ReceiptDraft& receipt = *pending_;
    receipt.postTotalLines.push_back({std::to_string(number), true});
    for (auto& [tender, paid] : receipt.tenders) {
        if (tender == number) {
            paid += amount;
            return;
        }
    }
    receipt.tenders.emplace_back(number, amount);
}

void EscAttributesLoader::readTotal() {
    totalSeen_ = true;
    const BillNumber number = readNumber(stream_);
    const double value = number.value;
    if (hasMisplacedMinus(number.text) || value < -kAmountLimit || value > kAmountLimit) {
        throw FmException(code::kInvalidValue, "Total amount is not valid");
    }
    ReceiptDraft& receipt = *pending_;
    receipt.afterTotal = true;
    if (receipt.type() == VK) {
        receipt.declaredTotal = std::fabs(value);
    } else if (receipt.type() == VY) {
        receipt.declaredTotal = -std::fabs(value);
    } else {
        receipt.declaredTotal = value;
    }
}

}  // namespace zelvo::bill
