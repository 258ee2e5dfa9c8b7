// Receipt commands of the device client: open, items, discounts, vouchers, payment, close.
#include <cmath>

#include "bridge/device/KovlinkTable.h"
#include "bridge/device/QorvClient.h"

using zelvo::bill::BillNumber;
using zelvo::bill::withoutSign;

namespace zelvo::device {

namespace {

// A test of its own, since std::isspace has undefined behaviour for the negative values a signed
// char takes from 0x80 up. Such bytes count as part of a word here.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The first word of the unit's first three characters.
std::string unitText(const std::string& unit) {
    // The cut comes before the blanks are skipped: "a bc" gives "a", while "  ks" is first cut to
    // "  k" and gives "k". A unit that is empty or starts with three blanks gives an empty text.
    const std::string head = unit.substr(0, 3);
    std::size_t start = 0;
    while (start < head.size() && isBlank(head[start])) ++start;
    std::size_t end = start;
    while (end < head.size() && !isBlank(head[end])) ++end;
    return head.substr(start, end - start);
}

constexpr std::size_t kDiscountDescriptionLength = 17;

}  // namespace

// The order total, VAT letter, quantity, unit price, unit is a contract: the item commands pass
// t[0] to t[4] on by position. Signs are dropped, so it is the device function called that tells a
// sale from a return.
ItemTexts makeItemTexts(const BillNumber& total, char vat, const BillNumber& quantity,
                        const BillNumber& unitPrice, const std::string& unit) {
    return {withoutSign(total), std::string(1, vat), withoutSign(quantity), withoutSign(unitPrice),
            unitText(unit)};
}

// Value first, then VAT letter, the order in which subTotalDiscount() passes them on. A discount
// of -5 and one of 5 go out alike.
DiscountTexts makeDiscountTexts(const BillNumber& value, char vat) {
    return {withoutSign(value), std::string(1, vat)};
}

void QorvClient::setEmail(const std::string& address) {
    Action action("setEmail", kovlink().setEmail, config_.devNum, address.c_str());
    execute(action);
}

void QorvClient::setBCparm(int textPosition, int textFont, int height, int width) {
    Action action("setBCparm", kovlink().setBCparm, config_.devNum, textPosition, textFont, height, width);
    execute(action);
}

void QorvClient::paragonBegin(int saleType, int commType) {
    // Sent ahead of each receipt, so changed barcode settings take effect from the next one. If
    // this throws, the open flag has not been touched and no begin was sent.
    setBCparm(config_.barcodeParams[0], config_.barcodeParams[1], config_.barcodeParams[2],
              config_.barcodeParams[3]);
    Action action("paragonBegin", kovlink().paragonBegin, config_.devNum, config_.rowNum, saleType, commType,
                  0, config_.recapitulation, config_.graphicHeader);
    // Open from the moment it is sent: a begin whose answer was lost may have opened it.
    documentOpen_ = true;
    execute(action);
    documentOpen_ = true;  // a leftover document cancelled by the recovery closed the flag
}

void QorvClient::itemSale(const std::string& name, const BillNumber& total, char vat,
                          const BillNumber& quantity, const BillNumber& unitPrice, const std::string& unit) {
    // The action is given pointers into these strings, so the texts must stay in a local until
    // execute() returns; a temporary would be gone before that.
    const ItemTexts t = makeItemTexts(total, vat, quantity, unitPrice, unit);
    Action action("itemSale", kovlink().itemSale_str, config_.devNum, config_.rowNum, name.c_str(),
                  t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str());
    execute(action);
}

// Takes the same texts in the same order as itemSale() and differs in the device function. A total
// of -3.50 arrives there without its minus.
void QorvClient::itemNegative(const std::string& name, const BillNumber& total, char vat,
                              const BillNumber& quantity, const BillNumber& unitPrice,
                              const std::string& unit) {
    const ItemTexts t = makeItemTexts(total, vat, quantity, unitPrice, unit);
    Action action("itemNegative", kovlink().itemNegative_str, config_.devNum, config_.rowNum, name.c_str(),
                  t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str());
    execute(action);
}

void QorvClient::itemReturn(const std::string& name, const BillNumber& total, char vat,
                            const BillNumber& quantity, const BillNumber& unitPrice,
                            const std::string& receiptNumber, const std::string& unit) {
    const ItemTexts t = makeItemTexts(total, vat, quantity, unitPrice, unit);
    // The number of the receipt that is referred to follows the five item texts as the last
    // argument.
    Action action("itemReturn", kovlink().itemReturn_str, config_.devNum, config_.rowNum, name.c_str(),
                  t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(),
                  receiptNumber.c_str());
    execute(action);
}

// Quantity comes before total here, the reverse of the other item methods. Both are BillNumber, so
// the compiler accepts swapped arguments; makeItemTexts() puts them back into the common order.
void QorvClient::itemFix(const std::string& name, const BillNumber& quantity, char vat,
                         const BillNumber& total, const BillNumber& unitPrice,
                         const std::string& receiptNumber, const std::string& unit) {
    const ItemTexts t = makeItemTexts(total, vat, quantity, unitPrice, unit);
    Action action("itemFix", kovlink().itemVoid_str, config_.devNum, config_.rowNum, name.c_str(),
                  t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(),
                  receiptNumber.c_str());
    execute(action);
}

void QorvClient::subTotalDiscount(const std::string& description, const BillNumber& value, char vat) {
    // Counts bytes, not letters: a description of 20 bytes loses its last three, a shorter one
    // passes whole.
    const std::string text = description.substr(0, kDiscountDescriptionLength);
    const DiscountTexts t = makeDiscountTexts(value, vat);
    Action action("subTotalDiscount", kovlink().subTotalDiscount_str, config_.devNum, config_.rowNum,
                  text.c_str(), 0, t[0].c_str(), t[1].c_str());
    execute(action);
}

// Unlike the item commands, this one sends numbers instead of texts, so std::fabs drops the signs
// in place of withoutSign().
void QorvClient::deductDownPayment(const std::string& title, const BillNumber& quantity, char vat,
                                   const BillNumber& total) {
    Action action("deductDownPayment", kovlink().deductDownPayment, config_.devNum, title.c_str(),
                  std::fabs(quantity.value), vat, std::fabs(total.value));
    execute(action);
}

// Sends the same figures as deductDownPayment(), with a fixed title and the voucher number at the
// end.
void QorvClient::redeemVoucher(const std::string& voucherNumber, const BillNumber& quantity, char vat,
                               const BillNumber& total) {
    Action action("redeemVoucher", kovlink().redeemVoucher, config_.devNum, "Poukaz",
                  std::fabs(quantity.value), vat, std::fabs(total.value), voucherNumber.c_str());
    execute(action);
}

void QorvClient::payment(int tenderNumber, double paidAmount, double total) {
    // Tender numbers start at 1 and name indexes at 0, so tender 1 asks for index 0. A name not
    // yet cached is read from the device here, before the payment is sent.
    const std::string name = getTenderName(tenderNumber - 1);
    // The device call takes the total before the paid amount, the reverse of this method's
    // parameters. Both are plain doubles, so a mix-up would compile.
    Action action("payment", kovlink().payment, config_.devNum, config_.rowNum, tenderNumber,
                  std::fabs(total), std::fabs(paidAmount), 0.0, name.c_str());
    execute(action);
}

void QorvClient::paragonEnd() {
    Action action("paragonEnd", kovlink().paragonEnd, config_.devNum, config_.rowNum, 0);
    execute(action);
    // Cleared only after execute() returns. If it throws, the document still counts as open, which
    // matches paragonBegin(): in doubt, the flag says open.
    documentOpen_ = false;
}

}  // namespace zelvo::device
