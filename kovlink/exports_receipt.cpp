// Receipt exports: one acknowledged command each (items, discounts, subtotal, drawer, payments, cancel).
#include <string>
#include <string_view>

#include "kovlink/CommandExport.h"
#include "kovlink/KovlinkDLL.h"

namespace {

using kovlink::CommandFrame;
using kovlink::DeviceSession;
using kovlink::firstByte;
using kovlink::orEmpty;
using kovlink::sendFrame;

// Command codes, each handed to sendFrame as the code of one frame. The variants that carry an
// extra total (kItemDiscount2, kSubTotalDiscount2, kPayment2) have their own codes because their
// field lists differ, so a code and the helper that lays out its fields have to be changed
// together.
constexpr unsigned char kSaleItem = 0x24;
constexpr unsigned char kVoidItem = 0x25;
constexpr unsigned char kItemDiscount = 0x26;
constexpr unsigned char kSubTotal = 0x27;
constexpr unsigned char kReturnItem = 0x28;
constexpr unsigned char kSellingDayBegin = 0x29;
constexpr unsigned char kCancelReceipt = 0x2B;
constexpr unsigned char kSubTotalDiscount = 0x2C;
constexpr unsigned char kNegativeItem = 0x2D;
constexpr unsigned char kDeposit = 0x2E;
constexpr unsigned char kPayment = 0x30;
constexpr unsigned char kItemDiscount2 = 0x34;
constexpr unsigned char kSubTotalDiscount2 = 0x35;
constexpr unsigned char kPayment2 = 0x36;

// An amount field: a number with fixed decimals, or the caller's text sent unchanged (the _str forms).
struct Amount {
    // The factories below fill these members by position in brace initialisation, so reordering
    // the fields or inserting one in the middle would change what number, paid and given build.
    double value = 0;
    int decimals = 2;
    // Borrowed from the caller, not copied. It has to stay valid until wire() has run, which holds
    // while the Amount lives only for the duration of one export call.
    const char* text = nullptr;  // set for the _str forms
    bool zeroAsDigit = false;    // payments send an amount equal to 0 as "0"

    // Picks one of three forms in order of precedence: the caller's text, the bare "0", or the
    // formatted number. With paid(0, 2) the result is "0"; with number(0, 2) the zero goes through
    // formatDecimal with 2 decimals instead.
    std::string wire() const {
        // Tested first, so value, decimals and zeroAsDigit have no effect once text is set. An
        // empty string is still a non-null pointer and is sent as an empty field, not as a number.
        if (text) return text;
        // This is an exact comparison made before any rounding: 0.0 and -0.0 give "0", while 0.001
        // with 2 decimals is not equal to 0 and is left to formatDecimal.
        if (zeroAsDigit && value == 0.0) return "0";
        return kovlink::formatDecimal(value, decimals);
    }
};

// Builds a plain numeric field, used for prices, quantities, discounts, deposits and payment
// totals. The decimals argument is the count handed to formatDecimal.
Amount number(double v, int decimals) { return Amount{v, decimals, nullptr, false}; }
// Same as number, but an exact zero becomes "0". Used for the paid amount, the exchange rate and
// the total paid of payment2.
Amount paid(double v, int decimals) { return Amount{v, decimals, nullptr, true}; }
// orEmpty stands in front so that a null argument still takes the text path in wire(). The two
// zeros are placeholders that wire() does not reach when text is set.
Amount given(const char* s) { return Amount{0, 0, orEmpty(s), false}; }

// Text cut or blank-padded to exactly `width` bytes (units and payment descriptions have fixed widths).
std::string fixedWidth(const char* s, std::size_t width) {
    // A std::string must not be built from a null pointer, hence orEmpty before the constructor.
    std::string out(orEmpty(s));
    // resize both cuts and pads: with width 3, "kg" becomes "kg" plus one blank and "litre"
    // becomes "lit". The count is in bytes, not characters.
    out.resize(width, ' ');
    return out;
}

// The four item commands share their fields; voided and returned items add the receipt number.
int sendItem(unsigned char code, int device, int row, const char* commodityName, const Amount& totalPrice,
             char vat, const Amount& amount, const Amount& unitPrice, const char* unit,
             const char* receiptNumber = nullptr) {
    // The lambda captures by reference, so it relies on the arguments and the temporary Amounts of
    // the calling export still being alive when it runs. It takes the session as well as the frame
    // because itemName needs the session to produce the name that goes into the frame.
    return sendFrame(device, code, [&](CommandFrame& frame, const DeviceSession& s) {
        // The order of these calls is the order of the fields: row, name, total price, VAT letter,
        // quantity, unit price, unit. The Amounts go through raw because wire() has already turned
        // them into text.
        frame.integer(row)
            .text(kovlink::itemName(s, orEmpty(commodityName)))
            .raw(totalPrice.wire())
            .character(vat)
            .raw(amount.wire())
            .raw(unitPrice.wire())
            .text(fixedWidth(unit, 3));
        // A null pointer means the command has no such field, as for sales and negative items. The
        // void and return exports pass orEmpty(receiptNumber), so a missing number there gives an
        // empty field and the field count stays the same.
        if (receiptNumber) frame.text(receiptNumber);
    });
}

// One type A covers all three amounts, so a call passes either three doubles or three strings;
// mixing them fails template deduction. The numeric exports log doubles and the _str exports log
// the caller's text.
template <class A>
void logItem(const char* name, int device, int row, const char* commodityName, const A& totalPrice, char vat,
             const A& amount, const A& unitPrice, const char* unit) {
    kovlink::callLog(name, "Device ", device, ", row ", row, ", commodityName ", orEmpty(commodityName),
                     ", total price ", totalPrice, ", vat ", vat, ", amount ", amount, ", unit price ",
                     unitPrice, ", unit ", orEmpty(unit));
}

// Overload for voided and returned items, chosen by the extra receiptNumber argument. It is a
// separate overload so that the log line of a sale has no receipt number in it.
template <class A>
void logItem(const char* name, int device, int row, const char* commodityName, const A& totalPrice, char vat,
             const A& amount, const A& unitPrice, const char* unit, const char* receiptNumber) {
    kovlink::callLog(name, "Device ", device, ", row ", row, ", commodityName ", orEmpty(commodityName),
                     ", total price ", totalPrice, ", vat ", vat, ", amount ", amount, ", unit price ",
                     unitPrice, ", unit ", orEmpty(unit), ", receiptNumber ", orEmpty(receiptNumber));
}

// Item discounts leave the VAT field empty for a blank; subtotal discounts send the blank.
enum class BlankVat { Empty, Sent };

// Shared by item and subtotal discounts, whose fields are the same apart from a blank VAT letter.
// The caller picks that behaviour through blank: with vat ' ', Empty writes an empty field and
// Sent writes the blank character itself.
int sendDiscount(unsigned char code, int device, int row, const char* description, int operationType,
                 const Amount& value, char vat, BlankVat blank) {
    return sendFrame(device, code, [&](CommandFrame& f) {
        // operationType is forwarded as given, with no range check here.
        f.integer(row).text(orEmpty(description)).integer(operationType).raw(value.wire());
        // Both conditions are needed: a real letter such as 'A' is sent in either mode, and a
        // blank is dropped only for item discounts.
        if (vat == ' ' && blank == BlankVat::Empty) {
            // raw("") still adds the field, only with no content, so the position of the VAT field
            // is kept in the frame.
            f.raw("");
        } else {
            f.character(vat);
        }
    });
}

// The letter is logged as received, before sendDiscount may turn a blank into an empty field, so a
// logged ' ' can stand for either form in the frame.
template <class A>
void logDiscount(const char* name, int device, int row, const char* description, int operationType,
                 const A& value, char vat) {
    kovlink::callLog(name, "Device ", device, ", row ", row, ", description ", orEmpty(description),
                     ", operationType ", operationType, ", discountValue ", value, ", vat ", vat);
}

// Item discount with total: the VAT letter stands between the two values.
int sendItemDiscount2(int device, int row, const char* description, int operationType, const Amount& value,
                      char vat, const Amount& totalValue) {
    // The code is fixed here and not a parameter, because this layout belongs to kItemDiscount2
    // alone. The value comes from the first Amount and the total from the second; both have the
    // same type, so swapping them would compile.
    return sendFrame(device, kItemDiscount2, [&](CommandFrame& f) {
        f.integer(row).text(orEmpty(description)).integer(operationType).raw(value.wire());
        // Same rule as BlankVat::Empty in sendDiscount. The empty field must stay, because the
        // total follows it and would otherwise move into the VAT position.
        if (vat == ' ') {
            f.raw("");
        } else {
            f.character(vat);
        }
        f.raw(totalValue.wire());
    });
}

// Parameters follow the field order of sendItemDiscount2, with the letter between the two values.
template <class A>
void logItemDiscount2(const char* name, int device, int row, const char* description, int operationType,
                      const A& value, char vat, const A& totalValue) {
    kovlink::callLog(name, "Device ", device, ", row ", row, ", description ", orEmpty(description),
                     ", operationType ", operationType, ", discountValue ", value, ", vat ", vat,
                     ", discountTotalValue ", totalValue);
}

// Subtotal discount with total: the VAT letter comes after both values.
int sendSubTotalDiscount2(int device, int row, const char* description, int operationType,
                          const Amount& value, const Amount& totalValue, char vat) {
    // A blank letter is sent as a character here, matching BlankVat::Sent in sendDiscount, so no
    // test for ' ' is made.
    return sendFrame(device, kSubTotalDiscount2, [&](CommandFrame& f) {
        f.integer(row)
            .text(orEmpty(description))
            .integer(operationType)
            .raw(value.wire())
            .raw(totalValue.wire())
            .character(vat);
    });
}

// Keeps vat last, in step with sendSubTotalDiscount2 and unlike logItemDiscount2, where it comes
// before the total.
template <class A>
void logSubTotalDiscount2(const char* name, int device, int row, const char* description, int operationType,
                          const A& value, const A& totalValue, char vat) {
    kovlink::callLog(name, "Device ", device, ", row ", row, ", description ", orEmpty(description),
                     ", operationType ", operationType, ", discountValue ", value, ", discountTotalValue ",
                     totalValue, ", vat ", vat);
}

// Lays out the cash drawer command: row, description, operation type, amount, payment number. The
// integers are passed on unchecked; the three exports differ only in how they build the amount.
int sendDeposit(int device, int row, const char* description, int operationType, const Amount& amount,
                int paymentNumber) {
    return sendFrame(device, kDeposit, [&](CommandFrame& f) {
        f.integer(row)
            .text(orEmpty(description))
            .integer(operationType)
            .raw(amount.wire())
            .integer(paymentNumber);
    });
}

// Templated so that the text form can log the caller's string unchanged while the other two log a
// double.
template <class A>
void logDeposit(const char* name, int device, int row, const char* description, int operationType,
                const A& amount, int paymentNumber) {
    kovlink::callLog(name, "Device ", device, ", row ", row, ", description ", orEmpty(description),
                     ", operationType ", operationType, ", amount ", amount, ", paymentNumber ",
                     paymentNumber);
}

// Payments: `ratePrefix` is "+" for the plus-marked rate; `totalPaid` is sent last when given.
int sendPayment(unsigned char code, int device, int row, int paymentNumber, const Amount& total,
                const Amount& payedAmount, const Amount& exchangeRate, const char* description,
                std::string_view ratePrefix = {}, const Amount* totalPaid = nullptr) {
    // One layout serves both payment codes. kPayment is used with no totalPaid, with or without a
    // rate prefix, and kPayment2 with totalPaid and an empty prefix.
    return sendFrame(device, code, [&](CommandFrame& f) {
        // The prefix is joined to the rate before raw, so both form a single field: "+" with a
        // rate of 0 gives "+0". The description is brought to 10 bytes, so "Cash" is followed by
        // six blanks.
        f.integer(row)
            .integer(paymentNumber)
            .raw(total.wire())
            .raw(payedAmount.wire())
            .raw(std::string(ratePrefix) + exchangeRate.wire())
            .text(fixedWidth(description, 10));
        // A pointer is used so that "not given" differs from "given as zero": null leaves the
        // field out, while a zero Amount made by paid is sent as "0".
        if (totalPaid) f.raw(totalPaid->wire());
    });
}

// The rate is logged without its prefix, so a payment1 entry is told apart from a payment entry by
// the name, not by a "+".
template <class A>
void logPayment(const char* name, int device, int row, int paymentNumber, const A& total,
                const A& payedAmount, const A& exchangeRate, const char* description) {
    kovlink::callLog(name, "device ", device, ", row ", row, ", paymentNumber ", paymentNumber, ", total ",
                     total, ", payedAmount ", payedAmount, ", exchangeRate ", exchangeRate, ", description ",
                     orEmpty(description));
}

// Adds the total paid at the end, the same place it takes in the frame built by sendPayment.
template <class A>
void logPayment2(const char* name, int device, int row, int paymentNumber, const A& total,
                 const A& payedAmount, const A& exchangeRate, const char* description,
                 const A& totalPayedAmount) {
    kovlink::callLog(name, "device ", device, ", row ", row, ", paymentNumber ", paymentNumber, ", total ",
                     total, ", payedAmount ", payedAmount, ", exchangeRate ", exchangeRate, ", description ",
                     orEmpty(description), ", totalPayedAmount ", totalPayedAmount);
}

// Scaled integers of the _int forms.
double hundredths(int v) { return v / 100.0; }
// Quantities of the item commands: 1500 stands for 1.5, which is then formatted with 3 decimals.
double thousandths(int v) { return v / 1000.0; }
// In the payment exports this scales the exchange rate: 12345 stands for 1.2345 and is formatted
// with 4 decimals, so all four digits are kept.
double tenThousandths(int v) { return v / 10000.0; }

}  // namespace

extern "C" {

// saleMode is the only field of this command and is passed on without a check; the return value is
// whatever sendFrame reports.
int sellingDayBegin(int device, int saleMode) {
    kovlink::callLog("sellingDayBegin", "deviceNumber ", device, ", saleMode ", saleMode);
    return sendFrame(device, kSellingDayBegin, [&](CommandFrame& f) { f.integer(saleMode); });
}

// ---- items

int itemSale(int device, int row, const char* commodityName, double totalPrice, char vat, double amount,
             double unitPrice, const char* unit) {
    // Logging comes before sending, here and in the other exports, so the call is recorded even if
    // sendFrame reports a failure.
    logItem("itemSale ", device, row, commodityName, totalPrice, vat, amount, unitPrice, unit);
    // Leaves out the last argument of sendItem, so it defaults to null and the frame ends with the
    // unit.
    return sendItem(kSaleItem, device, row, commodityName, number(totalPrice, 2), vat, number(amount, 3),
                    number(unitPrice, 2), unit);
}

// Takes vat as a string, unlike the double form, which takes a char. These are C exports, so the
// difference is part of the calling convention and cannot be evened out without breaking callers.
int itemSale_int(int device, int row, const char* commodityName, int totalPrice, const char* vat, int amount,
                 int unitPrice, const char* unit) {
    // The scaled values are computed once and used for both the log and the frame, so the log
    // shows 12.5 for a totalPrice of 1250, not the raw integer.
    const double t = hundredths(totalPrice), a = thousandths(amount), u = tenThousandths(unitPrice);
    logItem("itemSale_int ", device, row, commodityName, t, firstByte(vat), a, u, unit);
    return sendItem(kSaleItem, device, row, commodityName, number(t, 2), firstByte(vat), number(a, 3),
                    number(u, 2), unit);
}

int itemSale_str(int device, int row, const char* commodityName, const char* totalPrice, const char* vat,
                 const char* amount, const char* unitPrice, const char* unit) {
    // orEmpty is applied here as well as inside given: the log needs printable text, and all three
    // amounts must have the same type for the template.
    logItem("itemSale_str ", device, row, commodityName, orEmpty(totalPrice), firstByte(vat), orEmpty(amount),
            orEmpty(unitPrice), unit);
    // The amounts go out exactly as written, with no rounding or check on the number of decimals,
    // so "12.5" stays "12.5". Text is the caller's responsibility.
    return sendItem(kSaleItem, device, row, commodityName, given(totalPrice), firstByte(vat), given(amount),
                    given(unitPrice), unit);
}

int itemNegative(int device, int row, const char* commodityName, double totalPrice, char vat, double amount,
                 double unitPrice, const char* unit) {
    logItem("itemNegative", device, row, commodityName, totalPrice, vat, amount, unitPrice, unit);
    // Same fields as a sale; only the code tells the two apart. The amounts are not negated here,
    // so their sign is the one the caller gives.
    return sendItem(kNegativeItem, device, row, commodityName, number(totalPrice, 2), vat, number(amount, 3),
                    number(unitPrice, 2), unit);
}

int itemNegative_int(int device, int row, const char* commodityName, int totalPrice, const char* vat,
                     int amount, int unitPrice, const char* unit) {
    const double t = hundredths(totalPrice), a = thousandths(amount), u = tenThousandths(unitPrice);
    logItem("itemNegative_int", device, row, commodityName, t, firstByte(vat), a, u, unit);
    return sendItem(kNegativeItem, device, row, commodityName, number(t, 2), firstByte(vat), number(a, 3),
                    number(u, 2), unit);
}

int itemNegative_str(int device, int row, const char* commodityName, const char* totalPrice, const char* vat,
                     const char* amount, const char* unitPrice, const char* unit) {
    logItem("itemNegative_str", device, row, commodityName, orEmpty(totalPrice), firstByte(vat),
            orEmpty(amount), orEmpty(unitPrice), unit);
    return sendItem(kNegativeItem, device, row, commodityName, given(totalPrice), firstByte(vat),
                    given(amount), given(unitPrice), unit);
}

int itemVoid(int device, int row, const char* commodityName, double totalPrice, char vat, double amount,
             double unitPrice, const char* unit, const char* receiptNumber) {
    logItem("itemVoid", device, row, commodityName, totalPrice, vat, amount, unitPrice, unit, receiptNumber);
    // orEmpty on the receipt number matters beyond null handling: a null reaching sendItem would
    // mean "no such field" and shorten the frame.
    return sendItem(kVoidItem, device, row, commodityName, number(totalPrice, 2), vat, number(amount, 3),
                    number(unitPrice, 2), unit, orEmpty(receiptNumber));
}

int itemVoid_int(int device, int row, const char* commodityName, int totalPrice, const char* vat, int amount,
                 int unitPrice, const char* unit, const char* receiptNumber) {
    const double t = hundredths(totalPrice), a = thousandths(amount), u = tenThousandths(unitPrice);
    logItem("itemVoid_int", device, row, commodityName, t, firstByte(vat), a, u, unit, receiptNumber);
    return sendItem(kVoidItem, device, row, commodityName, number(t, 2), firstByte(vat), number(a, 3),
                    number(u, 2), unit, orEmpty(receiptNumber));
}

int itemVoid_str(int device, int row, const char* commodityName, const char* totalPrice, const char* vat,
                 const char* amount, const char* unitPrice, const char* unit, const char* receiptNumber) {
    logItem("itemVoid_str", device, row, commodityName, orEmpty(totalPrice), firstByte(vat), orEmpty(amount),
            orEmpty(unitPrice), unit, receiptNumber);
    return sendItem(kVoidItem, device, row, commodityName, given(totalPrice), firstByte(vat), given(amount),
                    given(unitPrice), unit, orEmpty(receiptNumber));
}

int itemReturn(int device, int row, const char* commodityName, double totalPrice, char vat, double amount,
               double unitPrice, const char* unit, const char* receiptNumber) {
    logItem("itemReturn", device, row, commodityName, totalPrice, vat, amount, unitPrice, unit,
            receiptNumber);
    // Differs from itemVoid only in the command code, so a change to the field layout in sendItem
    // affects both.
    return sendItem(kReturnItem, device, row, commodityName, number(totalPrice, 2), vat, number(amount, 3),
                    number(unitPrice, 2), unit, orEmpty(receiptNumber));
}

int itemReturn_int(int device, int row, const char* commodityName, int totalPrice, const char* vat,
                   int amount, int unitPrice, const char* unit, const char* receiptNumber) {
    const double t = hundredths(totalPrice), a = thousandths(amount), u = tenThousandths(unitPrice);
    logItem("itemReturn_int", device, row, commodityName, t, firstByte(vat), a, u, unit, receiptNumber);
    return sendItem(kReturnItem, device, row, commodityName, number(t, 2), firstByte(vat), number(a, 3),
                    number(u, 2), unit, orEmpty(receiptNumber));
}

int itemReturn_str(int device, int row, const char* commodityName, const char* totalPrice, const char* vat,
                   const char* amount, const char* unitPrice, const char* unit, const char* receiptNumber) {
    logItem("itemReturn_str", device, row, commodityName, orEmpty(totalPrice), firstByte(vat),
            orEmpty(amount), orEmpty(unitPrice), unit, receiptNumber);
    // Each amount and the receipt number are forwarded as text, while the unit is still cut or
    // padded to 3 bytes by sendItem.
    return sendItem(kReturnItem, device, row, commodityName, given(totalPrice), firstByte(vat), given(amount),
                    given(unitPrice), unit, orEmpty(receiptNumber));
}

// ---- discounts and surcharges

int itemDiscount(int device, int row, const char* description, int operationType, double discountValue,
                 char vat) {
    logDiscount("itemDiscount", device, row, description, operationType, discountValue, vat);
    // BlankVat::Empty makes a vat of ' ' go out as an empty field, which is how a caller gives no
    // VAT letter for an item discount.
    return sendDiscount(kItemDiscount, device, row, description, operationType, number(discountValue, 2), vat,
                        BlankVat::Empty);
}

int itemDiscount_int(int device, int row, const char* description, int operationType, int discountValue,
                     const char* vat) {
    // A discountValue of 250 becomes 2.5 and is formatted with 2 decimals.
    const double v = hundredths(discountValue);
    logDiscount("itemDiscount_int", device, row, description, operationType, v, firstByte(vat));
    return sendDiscount(kItemDiscount, device, row, description, operationType, number(v, 2), firstByte(vat),
                        BlankVat::Empty);
}

int itemDiscount_str(int device, int row, const char* description, int operationType,
                     const char* discountValue, const char* vat) {
    logDiscount("itemDiscount", device, row, description, operationType, orEmpty(discountValue),
                firstByte(vat));
    return sendDiscount(kItemDiscount, device, row, description, operationType, given(discountValue),
                        firstByte(vat), BlankVat::Empty);
}

// The argument order is value, letter, total, whereas subTotalDiscount2 takes value, total,
// letter. char and double convert to each other implicitly in C++, so mixing up the two orders can
// compile without an error.
int itemDiscount2(int device, int row, const char* description, int operationType, double discountValue,
                  char vat, double discountTotalValue) {
    logItemDiscount2("itemDiscount2", device, row, description, operationType, discountValue, vat,
                     discountTotalValue);
    return sendItemDiscount2(device, row, description, operationType, number(discountValue, 2), vat,
                             number(discountTotalValue, 2));
}

int itemDiscount2_int(int device, int row, const char* description, int operationType, int discountValue,
                      const char* vat, int discountTotalValue) {
    // Both integers use the same scale: 250 and 9750 become 2.5 and 97.5.
    const double v = hundredths(discountValue), t = hundredths(discountTotalValue);
    logItemDiscount2("itemDiscount2_int", device, row, description, operationType, v, firstByte(vat), t);
    return sendItemDiscount2(device, row, description, operationType, number(v, 2), firstByte(vat),
                             number(t, 2));
}

int itemDiscount2_str(int device, int row, const char* description, int operationType,
                      const char* discountValue, const char* vat, const char* discountTotalValue) {
    logItemDiscount2("itemDiscount2", device, row, description, operationType, orEmpty(discountValue),
                     firstByte(vat), orEmpty(discountTotalValue));
    return sendItemDiscount2(device, row, description, operationType, given(discountValue), firstByte(vat),
                             given(discountTotalValue));
}

// ---- subtotal

int subTotal(int device, int row, const char* description, int operationType) {
    kovlink::callLog("subTotal", "Device ", device, ", row ", row, ", description ", orEmpty(description),
                     ", operationType ", operationType);
    // Carries no amount, so it builds its three fields directly instead of going through one of
    // the shared helpers.
    return sendFrame(device, kSubTotal, [&](CommandFrame& f) {
        f.integer(row).text(orEmpty(description)).integer(operationType);
    });
}

int subTotalDiscount(int device, int row, const char* description, int operationType, double discountValue,
                     char vat) {
    logDiscount("subTotalDiscount", device, row, description, operationType, discountValue, vat);
    // BlankVat::Sent keeps a blank letter in the frame as a character. Passing Empty here would
    // turn it into an empty field, as for an item discount.
    return sendDiscount(kSubTotalDiscount, device, row, description, operationType, number(discountValue, 2),
                        vat, BlankVat::Sent);
}

// Takes vat as a plain char, unlike itemDiscount_int, which takes a string, so firstByte is not
// needed.
int subTotalDiscount_int(int device, int row, const char* description, int operationType, int discountValue,
                         char vat) {
    const double v = hundredths(discountValue);
    logDiscount("subTotalDiscount_int", device, row, description, operationType, v, vat);
    return sendDiscount(kSubTotalDiscount, device, row, description, operationType, number(v, 2), vat,
                        BlankVat::Sent);
}

int subTotalDiscount_str(int device, int row, const char* description, int operationType,
                         const char* discountValue, const char* vat) {
    logDiscount("subTotalDiscount", device, row, description, operationType, orEmpty(discountValue),
                firstByte(vat));
    return sendDiscount(kSubTotalDiscount, device, row, description, operationType, given(discountValue),
                        firstByte(vat), BlankVat::Sent);
}

// Here the letter is last, after both values, which is the order sendSubTotalDiscount2 writes them
// in.
int subTotalDiscount2(int device, int row, const char* description, int operationType, double discountValue,
                      double discountTotalValue, char vat) {
    logSubTotalDiscount2("subTotalDiscount2", device, row, description, operationType, discountValue,
                         discountTotalValue, vat);
    return sendSubTotalDiscount2(device, row, description, operationType, number(discountValue, 2),
                                 number(discountTotalValue, 2), vat);
}

int subTotalDiscount2_int(int device, int row, const char* description, int operationType, int discountValue,
                          int discountTotalValue, char vat) {
    const double v = hundredths(discountValue), t = hundredths(discountTotalValue);
    logSubTotalDiscount2("subTotalDiscount2_int", device, row, description, operationType, v, t, vat);
    return sendSubTotalDiscount2(device, row, description, operationType, number(v, 2), number(t, 2), vat);
}

int subTotalDiscount2_str(int device, int row, const char* description, int operationType,
                          const char* discountValue, const char* discountTotalValue, const char* vat) {
    logSubTotalDiscount2("subTotalDiscount2", device, row, description, operationType, orEmpty(discountValue),
                         orEmpty(discountTotalValue), firstByte(vat));
    // Both values pass through unchanged, and only the first byte of the vat string is used.
    return sendSubTotalDiscount2(device, row, description, operationType, given(discountValue),
                                 given(discountTotalValue), firstByte(vat));
}

// ---- drawer

int depositeInDrawer(int device, int row, const char* description, int operationType, double amount,
                     int paymentNumber) {
    logDeposit("depositeInDrawer", device, row, description, operationType, amount, paymentNumber);
    // Uses number and not paid, so a zero amount is formatted with 2 decimals and not shortened to
    // "0".
    return sendDeposit(device, row, description, operationType, number(amount, 2), paymentNumber);
}

int depositeInDrawer_int(int device, int row, const char* description, int operationType, int amount,
                         int paymentNumber) {
    // An amount of 5000 is logged and sent as 50, with 2 decimals in the frame.
    const double a = hundredths(amount);
    logDeposit("depositeInDrawer_int", device, row, description, operationType, a, paymentNumber);
    return sendDeposit(device, row, description, operationType, number(a, 2), paymentNumber);
}

int depositeInDrawer_str(int device, int row, const char* description, int operationType, const char* amount,
                         int paymentNumber) {
    logDeposit("depositeInDrawer_str", device, row, description, operationType, orEmpty(amount),
               paymentNumber);
    return sendDeposit(device, row, description, operationType, given(amount), paymentNumber);
}

// ---- payments

int payment(int device, int row, int paymentNumber, double total, double payedAmount, double exchangeRate,
            const char* description) {
    logPayment("payment ", device, row, paymentNumber, total, payedAmount, exchangeRate, description);
    // Only the paid amount and the rate get the short zero; total is built with number. A paid
    // amount of 0 is sent as "0", while a zero total goes through formatDecimal.
    return sendPayment(kPayment, device, row, paymentNumber, number(total, 2), paid(payedAmount, 2),
                       paid(exchangeRate, 4), description);
}

int payment_int(int device, int row, int paymentNumber, int total, int payedAmount, int exchangeRate,
                const char* description) {
    // The rate has a finer scale than the money values: 10000 means a rate of 1, while 10000 as
    // total means 100.
    const double t = hundredths(total), p = hundredths(payedAmount), r = tenThousandths(exchangeRate);
    logPayment("payment_int ", device, row, paymentNumber, t, p, r, description);
    return sendPayment(kPayment, device, row, paymentNumber, number(t, 2), paid(p, 2), paid(r, 4),
                       description);
}

int payment_str(int device, int row, int paymentNumber, const char* total, const char* payedAmount,
                const char* exchangeRate, const char* description) {
    logPayment("payment_str ", device, row, paymentNumber, orEmpty(total), orEmpty(payedAmount),
               orEmpty(exchangeRate), description);
    // A zero is not shortened for text: "0.00" stays "0.00", because given bypasses the zero rule
    // in wire().
    return sendPayment(kPayment, device, row, paymentNumber, given(total), given(payedAmount),
                       given(exchangeRate), description);
}

int payment1(int device, int row, int paymentNumber, double total, double payedAmount, double exchangeRate,
             const char* description) {
    logPayment("payment1", device, row, paymentNumber, total, payedAmount, exchangeRate, description);
    // Same command code as payment; the "+" in front of the rate is the only difference in the
    // frame. A rate of 0 becomes "+0".
    return sendPayment(kPayment, device, row, paymentNumber, number(total, 2), paid(payedAmount, 2),
                       paid(exchangeRate, 4), description, "+");
}

int payment1_int(int device, int row, int paymentNumber, int total, int payedAmount, int exchangeRate,
                 const char* description) {
    const double t = hundredths(total), p = hundredths(payedAmount), r = tenThousandths(exchangeRate);
    logPayment("payment1_int", device, row, paymentNumber, t, p, r, description);
    return sendPayment(kPayment, device, row, paymentNumber, number(t, 2), paid(p, 2), paid(r, 4),
                       description, "+");
}

int payment2(int device, int row, int paymentNumber, double total, double payedAmount, double exchangeRate,
             const char* description, double totalPayedAmount) {
    logPayment2("payment2 ", device, row, paymentNumber, total, payedAmount, exchangeRate, description,
                totalPayedAmount);
    // Needs a name because sendPayment takes its address. It is a local of this function, so it
    // outlives the call that reads it.
    const Amount totalPaid = paid(totalPayedAmount, 2);
    // The {} leaves the rate without a prefix and is there to reach the last parameter, which adds
    // the total paid at the end of the frame.
    return sendPayment(kPayment2, device, row, paymentNumber, number(total, 2), paid(payedAmount, 2),
                       paid(exchangeRate, 4), description, {}, &totalPaid);
}

int payment2_int(int device, int row, int paymentNumber, int total, int payedAmount, int exchangeRate,
                 const char* description, int totalPayedAmount) {
    // The total paid is scaled like the other money values: 2000 becomes 20.
    const double t = hundredths(total), p = hundredths(payedAmount), r = tenThousandths(exchangeRate),
                 tp = hundredths(totalPayedAmount);
    logPayment2("payment2_int", device, row, paymentNumber, t, p, r, description, tp);
    const Amount totalPaid = paid(tp, 2);
    return sendPayment(kPayment2, device, row, paymentNumber, number(t, 2), paid(p, 2), paid(r, 4),
                       description, {}, &totalPaid);
}

// ---- cancel

int destroyParagon(int device, int row, const char* description) {
    kovlink::callLog("destroyParagon", "device ", device, ", row ", row, ", description ",
                     orEmpty(description));
    // The frame carries the row and the description only; a null description goes through orEmpty,
    // as in the log call above.
    return sendFrame(device, kCancelReceipt,
                     [&](CommandFrame& f) { f.integer(row).text(orEmpty(description)); });
}

}  // extern "C"
