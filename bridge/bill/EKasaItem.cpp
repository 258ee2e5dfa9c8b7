#include "bridge/bill/EKasaItem.h"

#include "bridge/bill/EKasaCodes.h"
#include "bridge/core/FmException.h"
#include "platform/Cp1250Literal.h"

namespace zelvo::bill {

using zelvo::core::FmException;
namespace code = zelvo::core::code;

namespace {

// Only 0-9, a-z and A-Z: the ranges "0-9a-zA-Z" without their reading for every item.
bool isPlainAlphanumeric(std::string_view text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (!((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'))) return false;
    }
    return true;
}

bool isComplete(const ItemGiven& draft) {
    return draft.nameSet && draft.typeSet && draft.quantitySet && draft.vatSet && draft.priceSet &&
           draft.sellerIdSet == draft.sellerIdTypeSet;
}

// The check of an item that needs no other item.
void checkReference(const EKasaItem& item) {
    if ((item.itemType == zelvo::bill::V || item.itemType == zelvo::bill::O) &&
        item.referenceReceiptId.empty()) {
        throw FmException(code::kNoReferenceReceipt,
                          W1250("Opravná a Vrátená položka musí obsahovať ReferenceReceiptId"));
    }
}

// The draft's item part, once it has passed that check.
EKasaItem&& checked(ItemDraft& draft) {
    checkReference(draft);
    return static_cast<EKasaItem&&>(draft);
}

}  // namespace

// The draft's flags are its own members, left as they were by the move of its item part.
EKasaItem::EKasaItem(ItemDraft&& draft) : EKasaItem(checked(draft)) { complete = isComplete(draft); }

[[gnu::hot]] void EKasaItem::validate(const ItemGiven& given) {
    checkReference(*this);
    complete = isComplete(given);
}

ReceiptLine::ReceiptLine(ItemDraft&& draft) : EKasaItem(std::move(draft)) {}

BillNumber EKasaItem::totalPrice() const {
    if (price.value != 0 || price.value != price.value) return price;  // a NaN counts as not 0
    return BillNumber(unitPrice.value * quantity.value);
}

ReceiptLine ReceiptLine::textLine(std::string text) {
    ReceiptLine line;
    line.freeText = std::move(text);
    return line;
}

[[gnu::hot]] // checkName's refusal; the check itself (String1To255 of the validators) is inline.
void ItemDraft::nameNotValid() {
    throw FmException(code::kInvalidValue, "Item name is not valid");
}

void ItemDraft::checkSellerId(std::string_view value) {
    if (value.empty() || value.size() > 50 || !isPlainAlphanumeric(value)) {
        throw FmException(code::kInvalidValue, "Seller Id is not valid");
    }
}

void ItemDraft::checkVoucherNumber(std::string_view value, std::int32_t type) {
    if (value.empty() || value.size() > 50)
        throw FmException(code::kInvalidValue, "Voucher number is not valid");
    if (type != zelvo::bill::NoItemType && type != zelvo::bill::VP) {
        throw FmException(code::kNotVoucherItem, "Invalid voucher item type");
    }
}

void ItemDraft::assignName(std::string value) {
    checkName(value);
    name = std::move(value);
}

void ItemDraft::assignSellerId(std::string value) {
    checkSellerId(value);
    sellerId = std::move(value);
}

void ItemDraft::assignVoucherNumber(std::string value) {
    checkVoucherNumber(value);
    voucherNumber = std::move(value);
}

}  // namespace zelvo::bill
