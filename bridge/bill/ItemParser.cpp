#include "bridge/bill/ItemParser.h"

#include <algorithm>
#include <string_view>

#include "bridge/bill/BillReaders.h"
#include "bridge/bill/EKasaCodes.h"
#include "bridge/core/FmException.h"
#include "platform/Cp1250Literal.h"

namespace zelvo::bill {

using zelvo::core::FmException;
namespace code = zelvo::core::code;

namespace {

constexpr char kEsc = '\x1B';
constexpr double kAmountLimit = 10'000'000;
constexpr std::size_t kFreeTextLimit = 127;
bool outOfBounds(double value, int itemType) {
    return value < -kAmountLimit || value > kAmountLimit || (value < 0 && itemType == zelvo::bill::K);
}

bool outOfBounds(const BillNumber& number, int itemType) {
    return hasMisplacedMinus(number.text) || outOfBounds(number.value, itemType);
}

bool isAttributeLetter(int c) {
    switch (c) {
        case 'D':
        case 'J':
        case 'M':
        case 'Q':
        case 'R':
        case 'S':
        case 'V':
            return true;
        default:
            return false;
    }
}

// The place of an attribute letter in "DJMQRSV"; the last, 'V', as readAttribute takes any other letter.
int attributeIndex(char letter) {
    switch (letter) {
        case 'D':
            return 0;
        case 'J':
            return 1;
        case 'M':
            return 2;
        case 'Q':
            return 3;
        case 'R':
            return 4;
        case 'S':
            return 5;
        default:
            return 6;
    }
}

// The refusals, out of line: the readers that may throw them stay small.
[[noreturn]] void refuse(std::int16_t code, std::string_view text) {
    throw FmException(code, std::string(text));
}
// The text BillNumber(value) writes for a value of at most 13 digits before the point: perhaps a '-', no
// needless leading zero, exactly two decimals. A number read from such a text writes it back unchanged.
bool isTwoDecimalText(const std::string& text) {
    const std::size_t from = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() < from + 4 || text[text.size() - 3] != '.') return false;
    const std::size_t point = text.size() - 3;
    const std::size_t whole = point - from;
    if (whole > 13 || (whole > 1 && text[from] == '0')) return false;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (i != point && (text[i] < '0' || text[i] > '9')) return false;
    }
    return true;
}

[[noreturn]] void invalidPrice() { refuse(code::kInvalidValue, "Item price is not valid"); }

std::string secondOccurrenceText(char letter) {
    switch (letter) {
        case 'D':
            return W1250("Položka môže obsahovať len jedno meno");
        case 'J':
            return W1250("Položka môže obsahovať len jednu cenu");
        case 'M':
            return W1250("Položka môže obsahovať len jednu mernu jednotku");
        case 'Q':
            return W1250("Položka môže obsahovať len jedno množstvo");
        case 'R':
            return W1250("Položka môže obsahovať len jedno RRI");
        case 'S':
            return W1250("Položka môže obsahovať len jeden sellerId");
        default:
            return W1250("Položka môže obsahovať len jeden voucher");
    }
}

[[noreturn]] void secondOccurrence(char letter) {
    throw FmException(code::kSecondOccurrence, secondOccurrenceText(letter));
}

}  // namespace

ItemParser::ItemParser(std::string_view text)
    : in_(text), ownDraft_(std::make_unique<ItemDraft>()), item_(*ownDraft_) {
    parse();
}

ItemParser::ItemParser(std::string_view text, EKasaItem& target) : in_(text), item_(target) { parse(); }

[[gnu::hot, gnu::flatten]] void ItemParser::parse() {
    const std::string_view text = in_.text();
    const std::size_t size = text.size();
    std::size_t written = std::string_view::npos;  // after the last ESC and digit
    for (std::size_t pos = in_.position(); pos < size; pos = in_.position()) {
        // Only a caret or an ESC starts anything: the bytes between them are passed over.
        while (pos < size && text[pos] != '^' && text[pos] != kEsc) ++pos;
        if (pos >= size) break;
        const char c = text[pos];
        in_.seek(pos + 1);
        const int next = in_.peek();
        if (c == '^') {
            // Any other caret is dropped and what follows it is read as usual ("^k" ends).
            if (isAttributeLetter(next)) {
                in_.skip();
                readAttribute(static_cast<char>(next));
            }
            continue;
        }
        if (next >= '0' && next <= '9') written = pos + 1;
        if (next < '1' || next > '8') continue;
        // The code's four characters, or what is left of the text; a shorter code is no code.
        const std::string_view typed = text.substr(pos + 1, 4);
        in_.seek(pos + 1 + typed.size());
        if (typed.size() < 4) break;
        char code[4];
        // Blanks read as 'N', as zelvo::bill::normalizeItemCode has them.
        for (std::size_t i = 0; i < 4; ++i) code[i] = typed[i] == ' ' ? 'N' : typed[i];
        readCode(std::string_view(code, 4));
    }
    finish();
    if (ownDraft_) static_cast<ItemGiven&>(*ownDraft_) = given_;
    if (given_.typeSet || written == std::string_view::npos) return;
    const std::string_view typed = text.substr(written, 4);
    const auto control = std::find_if(typed.begin(), typed.end(),
                                      [](char ch) { return static_cast<unsigned char>(ch) < 0x20; });
    writtenCode_.assign(typed.data(), static_cast<std::size_t>(control - typed.begin()));
}

// The helpers of parse() are defined inline: this code is built position-independent, where the compiler
// takes into its caller only a function that no other library could stand in for.
inline std::size_t ItemParser::offsetOf(std::string_view value) const {
    return static_cast<std::size_t>(value.data() - in_.text().data());
}

[[gnu::hot]] inline void ItemParser::assignAttribute(std::string& out) {
    const std::string_view value = viewUntil(in_, "^k");
    assignText(out, in_.text(), offsetOf(value), value.size());
}

[[gnu::hot]] inline void ItemParser::readAttribute(char letter) {
    EKasaItem& item = item_;
    ItemGiven& given = given_;
    const unsigned bit = 1u << attributeIndex(letter);
    if (seen_ & bit) secondOccurrence(letter);
    seen_ |= bit;
    switch (letter) {
        case 'D':
            // Checked where it lands: a refused name fails the whole item.
            assignAttribute(item.name);
            ItemDraft::checkName(item.name);
            given.nameSet = true;
            break;
        case 'J': {
            // Read in place: a refused number fails the whole item.
            readNumber(in_, item.unitPrice);
            if (outOfBounds(item.unitPrice, item.itemType)) invalidPrice();
            if (item.unitPrice.value < 0) item.negativeUnitPrice = true;
            given.priceSet = true;
            break;
        }
        case 'M':
            assignAttribute(item.unit);
            break;
        case 'Q': {
            readNumber(in_, item.quantity);
            const BillNumber& number = item.quantity;
            if (hasMisplacedMinus(number.text) || number.value < 0 || number.value > kAmountLimit) {
                refuse(code::kInvalidValue, "Item quantity is not valid");
            }
            given.quantitySet = true;
            break;
        }
        case 'R': {
            const std::string_view id = viewUntil(in_, "^k");
            if (id.empty() || id.size() > 44)
                refuse(code::kInvalidValue, "Reference Reciept Id is not valid");
            assignText(item.referenceReceiptId, in_.text(), offsetOf(id), id.size());
            break;
        }
        case 'S': {
            char kind = 0;
            in_.get(kind);
            item.sellerIdType = kind == '1' ? zelvo::bill::SellerDIC : zelvo::bill::SellerIC_DPH;
            given.sellerIdTypeSet = true;
            const std::string_view id = viewUntil(in_, "^k");
            ItemDraft::checkSellerId(id);
            assignText(item.sellerId, in_.text(), offsetOf(id), id.size());
            given.sellerIdSet = true;
            break;
        }
        default: {
            const std::string_view number = viewUntil(in_, "^k");
            ItemDraft::checkVoucherNumber(number, typeGiven_);
            item.voucherNumber.assign(number);
            break;
        }
    }
}

[[gnu::hot]] inline void ItemParser::readCode(std::string_view code) {
    EKasaItem& item = item_;
    ItemGiven& given = given_;
    const auto [type, regulation] = zelvo::bill::itemTypeAndRegulationOf(code);
    if (type == zelvo::bill::K && given.priceSet && (item.unitPrice.value < 0 || item.price.value < 0)) {
        refuse(code::kNegativePositiveItem, W1250("Kladná položka nemôže mať zápornú hodnotu"));
    }
    item.itemType = type;
    typeGiven_ = type;  // the voucher number's check reads it there
    given.typeSet = true;
    if (regulation != zelvo::bill::NoRegulation) item.specialRegulation = regulation;
    negate_ = zelvo::bill::isNegativeItemCode(code);

    // Free text between the code and the amount is not kept, and only so much of it is allowed.
    std::size_t counted = 0;
    for (int next = in_.peek(); next != BillCursor::kEnd; next = in_.peek()) {
        if ((next >= '0' && next <= '9') || next == '-') break;
        in_.skip();
        if (next == ' ' || next == '\t' || next == '\r' || next == '\n') continue;
        if (++counted >= kFreeTextLimit)
            refuse(code::kFreeTextTooLong, "Maximum allowed free length exceeded");
    }

    readNumber(in_, item.price);
    if (outOfBounds(item.price, type)) invalidPrice();
    given.priceSet = true;
    item.vatRate = zelvo::bill::vatIndexOf(code);
    given.vatSet = true;
    // Every code is four characters: a copy of known length, made in place.
    if (code.size() == 4) {
        item.escSequence.assign(code.data(), 4);
    } else {
        item.escSequence.assign(code);
    }
}

[[gnu::hot]] inline void ItemParser::finish() {
    EKasaItem& item = item_;
    const double base = item.price.value != 0 ? item.price.value : item.unitPrice.value * item.quantity.value;
    if (base != 0) {
        const double factor = base < 0 ? 1 : (negate_ ? -1 : 1);
        const double price = base * factor;
        if (outOfBounds(price, item.itemType)) invalidPrice();
        // A price read from the text that BillNumber writes for it keeps that text.
        if (price != item.price.value || !isTwoDecimalText(item.price.text)) item.price.assign(price);
        given_.priceSet = true;
    } else {
        if (item.unitPrice.value != 0) {
            const double factor = item.unitPrice.value < 0 ? 1 : (negate_ ? -1 : 1);
            const double unitPrice = item.unitPrice.value * factor;
            if (outOfBounds(unitPrice, item.itemType)) invalidPrice();
            item.unitPrice.assign(unitPrice);
            if (unitPrice < 0) item.negativeUnitPrice = true;
        }
        given_.priceSet = true;
    }
}

}  // namespace zelvo::bill
