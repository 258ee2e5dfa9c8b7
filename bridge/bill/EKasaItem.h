// One item of an eKasa receipt, the receipt line that holds it, and the item under construction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/bill/BillNumber.h"

namespace zelvo::bill {

struct ItemDraft;
struct ItemGiven;

struct EKasaItem {
    std::int32_t itemType = 0;           // zelvo::bill::ItemType; 0 until an item code sets it
    std::int32_t specialRegulation = 0;  // zelvo::bill::SpecialRegulation
    std::int32_t sellerIdType = 0;       // zelvo::bill::SellerIdType
    std::int32_t vatRate = 0;            // VAT index 0 .. 4; an item code always sets it
    BillNumber price;                    // signed price of the whole line
    std::string sellerId;
    std::string voucherNumber;
    std::string name;
    std::string referenceReceiptId;
    std::string unit;
    BillNumber unitPrice;
    BillNumber quantity;
    bool negativeUnitPrice = false;
    bool complete =
        false;  // name, type, quantity, VAT and price given, seller id and its type both or neither
    std::string escSequence;  // the item code, e.g. "3NNP"

    EKasaItem() = default;
    // Validating: computes `complete`; FmException -117 for a returned or corrected item without
    // reference receipt id.
    explicit EKasaItem(ItemDraft&& draft);

    // The same check for an item whose values were read straight into it; `given` tells which values the
    // bill gave.
    void validate(const ItemGiven& given);

    // The price, or unit price times quantity when the price is 0.
    BillNumber totalPrice() const;
};

// An item of a receipt's list; a non-empty free text makes it a text line.
struct ReceiptLine : EKasaItem {
    std::string freeText;

    ReceiptLine() = default;
    explicit ReceiptLine(EKasaItem&& item) : EKasaItem(std::move(item)) {}
    explicit ReceiptLine(const EKasaItem& item) : EKasaItem(item) {}
    // Validating as EKasaItem's constructor from a draft.
    explicit ReceiptLine(ItemDraft&& draft);
    static ReceiptLine textLine(std::string text);
    bool isTextLine() const { return !freeText.empty(); }
};

// Which values the bill gave an item.
struct ItemGiven {
    bool nameSet = false;
    bool typeSet = false;
    bool quantitySet = false;
    bool vatSet = false;
    bool priceSet = false;
    bool sellerIdSet = false;
    bool sellerIdTypeSet = false;
};

// An item while the bill scanner fills it: which values the bill gave.
struct ItemDraft : EKasaItem, ItemGiven {
    // -507 "Item name is not valid" unless 1 to 255 bytes.
    void assignName(std::string value);
    // -507 "Seller Id is not valid" unless 1 to 50 characters of 0-9, a-z, A-Z.
    void assignSellerId(std::string value);
    // -507 "Voucher number is not valid" unless 1 to 50 characters; -131 on an item typed other than VP.
    void assignVoucherNumber(std::string value);

    // The checks of the three, without assigning.
    static void checkName(const std::string& value) {
        if (value.empty() || value.size() > 255) nameNotValid();
    }
    static void checkSellerId(std::string_view value);
    void checkVoucherNumber(std::string_view value) const { checkVoucherNumber(value, itemType); }
    [[noreturn]] static void nameNotValid();
    // The voucher number's check for an item of the given type (0 before its code).
    static void checkVoucherNumber(std::string_view value, std::int32_t type);
};

}  // namespace zelvo::bill
