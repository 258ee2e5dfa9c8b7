#include "bridge/bill/EKasaItem.h"

#include "bridge/bill/EKasaCodes.h"
#include "bridge/bill/XmlValidator.h"
#include "bridge/core/FmException.h"
#include "bridge/core/Utils.h"
#include "platform/Cp1250Literal.h"

namespace {

bool isComplete(const ItemDraft& draft) {
    return draft.nameSet && draft.typeSet && draft.quantitySet && draft.vatSet && draft.priceSet &&
           draft.sellerIdSet == draft.sellerIdTypeSet;
}

// The check of an item that needs no other item.
void checkReference(const EKasaItem& item) {
    if ((item.itemType == EKasa::V || item.itemType == EKasa::O) && item.referenceReceiptId.empty()) {
        throw FmException(-117, W1250("Opravná a Vrátená položka musí obsahovať ReferenceReceiptId"));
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

void EKasaItem::validate(const ItemDraft& given) {
    checkReference(*this);
    complete = isComplete(given);
}

ReceiptLine::ReceiptLine(ItemDraft&& draft) : EKasaItem(std::move(draft)) {}

BillNumber EKasaItem::totalPrice() const {
    if (price.value != 0 || price.value != price.value) return price;  // a NaN counts as not 0
    return BillNumber(unitPrice.value * quantity.value);
}

ReceiptLine ReceiptLine::textLine(std::string text) {
    ReceiptLine line{EKasaItem(ItemDraft{})};
    line.freeText = std::move(text);
    return line;
}

void ItemDraft::checkName(const std::string& value) {
    static const EKasa::XmlValidator::Check& check = EKasa::XmlValidator::validators().at("String1To255");
    if (!check(value)) throw FmException(-507, "Item name is not valid");
}

void ItemDraft::checkSellerId(std::string_view value) {
    if (value.empty() || value.size() > 50 || !matchesCharRanges(value, "0-9a-zA-Z")) {
        throw FmException(-507, "Seller Id is not valid");
    }
}

void ItemDraft::checkVoucherNumber(std::string_view value) const {
    if (value.empty() || value.size() > 50) throw FmException(-507, "Voucher number is not valid");
    if (itemType != EKasa::NoItemType && itemType != EKasa::VP) {
        throw FmException(-131, "Invalid voucher item type");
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
