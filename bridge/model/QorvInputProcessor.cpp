/*
 * Turns a receipt into an ordered run of QorvClient commands: opening, header, buyer, items,
 * settlement, payment breakdown, footer and end. process drives that run; it has checkBreakdown
 * test the payment lines before the device is touched, and printPaymentBreakdown later relies on
 * that test having passed. Lines go out through sendItem, which picks the device command by item
 * type. Client failures pass to the caller, except an invalid state at the opening, which gets one
 * recovery attempt. sendLocation is a separate entry that shares only the connection handling.
 */
#include "bridge/model/QorvInputProcessor.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <set>
#include <vector>

#include "bridge/bill/EKasaCodes.h"
#include "bridge/core/FmException.h"
#include "bridge/core/QorvException.h"
#include "bridge/core/Utils.h"
#include "bridge/device/QorvClient.h"
#include "platform/Cp1250Literal.h"

using zelvo::bill::BillNumber;
using zelvo::bill::EKasaItem;
using zelvo::bill::EKasaReceipt;
using zelvo::bill::PostTotalLine;
using zelvo::bill::ReceiptLine;
using zelvo::bill::Tenders;
using zelvo::device::QorvClient;

using zelvo::core::doubleToString;
using zelvo::core::FmException;
using zelvo::core::parseDateTime;
namespace code = zelvo::core::code;

namespace zelvo::model {

namespace {

// Every closing money command goes to the PPEKK's own settlement tender.
constexpr int kClosingTender = 16;
constexpr std::size_t kNameLength = 40;
constexpr std::size_t kBreakdownLineWidth = 40;
constexpr const char* kHeadingStart = "~1B~47~01-- ROZPIS PLATIDIEL   ";
constexpr const char* kHeadingEnd = "~1B~47~00";

struct DocumentParameters {
    int saleType;
    int commType;
};

// Picks the two numbers paragonBegin needs. Types not listed open as {0, 1}; VY and VK are the
// only ones with commType 0.
DocumentParameters documentParameters(std::int32_t type) {
    switch (type) {
        case zelvo::bill::UF:
        case zelvo::bill::ParagonUF:
            return {9, 1};
        case zelvo::bill::ND:
            return {4, 1};
        case zelvo::bill::VY:
        case zelvo::bill::VK:
            return {5, 0};
        default:
            return {0, 1};
    }
}

bool isCashMovement(std::int32_t type) { return type == zelvo::bill::VY || type == zelvo::bill::VK; }

// The dashes that fill the breakdown heading to the output width.
int headingDashes(std::int32_t width, std::int32_t type) { return width - (isCashMovement(type) ? 23 : 22); }

// The tender number of a flagged line; false when its text is no decimal number.
bool tenderNumberOf(const std::string& text, int& number) {
    const char* end = text.data() + text.size();
    // from_chars accepts neither leading blanks nor a '+', and last == end refuses trailing
    // characters, so "4" passes while " 4", "4 " and "4x" fail.
    const auto [last, error] = std::from_chars(text.data(), end, number);
    return error == std::errc() && last == end && !text.empty();
}

// Returns a pointer so that a tender with amount 0 stays distinct from a missing one, which gives
// null. It points into `tenders` and is valid only as long as that container is unchanged.
const double* tenderAmount(const Tenders& tenders, int number) {
    for (const auto& [tender, amount] : tenders) {
        if (tender == number) return &amount;
    }
    return nullptr;
}

std::string fixed2(double value) { return doubleToString(value, 2); }

std::string padLeft(const std::string& text, std::size_t width) {
    // Text already at or over the width comes back whole, never cut; this also keeps the
    // subtraction from wrapping around.
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// "%-29s%10.2f" as long as that fits the 40 characters of a breakdown line; beyond that the name gives
// way to the amount, one blank apart.
std::string tenderLine(const std::string& name, double amount) {
    const std::string value = fixed2(amount);
    std::string out = name.substr(0, 29);
    out.resize(29, ' ');
    out += padLeft(value, 10);
    // Amounts of up to 11 characters fit, as 29 + 11 = 40. 123456789.00 has 12, which makes 41, so
    // the name is cut to 40 - 12 - 1 = 27 characters and one blank parts it from the amount.
    if (out.size() <= kBreakdownLineWidth) return out;
    const std::size_t room = value.size() < kBreakdownLineWidth ? kBreakdownLineWidth - value.size() - 1 : 0;
    out = name.substr(0, room);
    out.resize(room, ' ');
    return (out + " " + value).substr(0, kBreakdownLineWidth);
}

}  // namespace

char vatLetter(std::int32_t vatRate, bool vatPayer) {
    // For a seller who is no VAT payer the rate is ignored. For a payer, 0 and 3 give 'A', 1 and 4
    // give 'B', and the rest share 'C' with the non-payer.
    if (!vatPayer) return 'C';
    switch (vatRate) {
        case 0:
        case 3:
            return 'A';
        case 1:
        case 4:
            return 'B';
        default:
            return 'C';
    }
}

std::string cleanItemName(const std::string& name) {
    std::string out = name.substr(0, kNameLength);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        // Each refused byte is replaced by a blank rather than removed, so the other characters
        // keep their places. The comparison is on the unsigned byte, since 0xA7 would not match a
        // signed char.
        if (byte < 0x20 || byte == '"' || byte == 0xA7 || byte == '~') c = ' ';
    }
    return out;
}

QorvInputProcessor::QorvInputProcessor(QorvClient* client, std::int16_t outWidth)
    : client(client), outWidth(outWidth) {}

void QorvInputProcessor::openIfClosed() {
    if (!client->isConnected()) client->open();
}

void QorvInputProcessor::process(const EKasaReceipt& receipt, const std::string& header,
                                 const std::string& footer) {
    // A breakdown that cannot be printed must not leave a document open on the device.
    checkBreakdown(receipt);

    openIfClosed();
    const std::int32_t type = receipt.type();
    // A known value spares the query to the device; the flag is read once here and serves all
    // lines of the receipt.
    const bool vatPayer = knownVatPayer ? *knownVatPayer : client->getVar151Flag();
    const double total = receipt.total();

    beginReceipt(receipt);
    if (!header.empty()) printLines(header);

    std::string buyerLine;
    if (receipt.customerIdType() != zelvo::bill::NoCustomerId) {
        // This PPEKK version cannot register a buyer: the id is printed after the breakdown instead.
        if (client->getF11Field7() != "115") {
            client->setClientID(receipt.customerId(), receipt.customerIdType() + 1);
        } else {
            buyerLine = "ID: " + receipt.customerId();
        }
    }

    if (!receipt.email().empty()) client->setEmail(receipt.email());

    // An invoice payment is booked as one line over the whole total, quantity 1 and VAT letter 'C'
    // whatever vatPayer says. A cancellation sends it as a return instead of a sale. The invoice
    // number goes out ahead of that line.
    if (type == zelvo::bill::UF || type == zelvo::bill::ParagonUF) {
        client->setInvoiceNumber(receipt.invoiceNumber());
        if (receipt.cancellation) {
            client->itemReturn("Storno FA", BillNumber(total), 'C', BillNumber(1.0), BillNumber(total), "",
                               "");
        } else {
            client->itemSale(W1250("Úhrada FA"), BillNumber(total), 'C', BillNumber(1.0), BillNumber(total),
                             "");
        }
    }

    std::vector<ReceiptLine> vouchers;
    for (const ReceiptLine& line : receipt.getItems()) {
        if (line.isTextLine()) {
            client->printTextLine(line.freeText, outWidth, true);
        } else if (line.itemType == zelvo::bill::VP) {
            // Held back until the other lines are sent, because vouchers settle the receipt and
            // have to follow what they pay for. Their own order is kept.
            vouchers.push_back(line);
        } else {
            sendItem(line, vatPayer);
        }
    }
    for (const ReceiptLine& line : vouchers) sendItem(line, vatPayer);

    // Voucher lines settle the receipt themselves.
    if (vouchers.empty()) {
        // VK and VY pass the total to the closing command, while the other types close with a
        // payment that carries zeros.
        if (type == zelvo::bill::VK) {
            client->deposit(kClosingTender, total);
        } else if (type == zelvo::bill::VY) {
            client->withdraw(kClosingTender, total);
        } else {
            client->payment(kClosingTender, 0, 0);
        }
    }
    // Set before the breakdown is printed, so a failure in the printing below still finds the
    // receipt marked as settled. onSettled runs at this same point, ahead of any further output.
    settled = true;
    if (onSettled) onSettled();

    printPaymentBreakdown(receipt);
    if (!buyerLine.empty()) client->printTextLine(buyerLine, outWidth, false);
    if (!footer.empty()) printLines(footer);
    client->paragonEnd();
}

void QorvInputProcessor::checkBreakdown(const EKasaReceipt& receipt) const {
    // The heading's visible text takes 22 characters, so a width of 40 leaves 18 dashes, or 17 for
    // VY and VK. A negative count would turn into a huge std::string length in
    // printPaymentBreakdown.
    if (headingDashes(outWidth, receipt.type()) < 0) {
        throw FmException(code::kOther, "Output width " + std::to_string(outWidth) +
                                            " is too narrow for the payment breakdown");
    }
    for (const PostTotalLine& line : receipt.postTotalLines) {
        if (!line.isTender) continue;
        int number = 0;
        // Both conditions are needed later: printPaymentBreakdown ignores the result of
        // tenderNumberOf and dereferences tenderAmount without a null test.
        if (!tenderNumberOf(line.text, number) || tenderAmount(receipt.tenders, number) == nullptr) {
            throw FmException(code::kOther,
                              "Payment line '" + line.text + "' names no tender of the receipt");
        }
    }
}

void QorvInputProcessor::beginReceipt(const EKasaReceipt& receipt) {
    const DocumentParameters parameters = documentParameters(receipt.type());
    try {
        client->paragonBegin(parameters.saleType, parameters.commType);
    } catch (const zelvo::core::InvalidStateError& error) {
        // A document left open by an earlier failure is cancelled, then the receipt opens once more.
        if (!client->recoverState(error)) throw;
        // This second try stands outside the try block, so another failure goes to the caller and
        // there is no loop. When recovery is refused, the original error is rethrown.
        client->paragonBegin(parameters.saleType, parameters.commType);
    }
    // The paragon's number and issue date go out right after the opening, before the header and
    // the items.
    if (receipt.isParagon()) {
        std::tm issued = parseDateTime(receipt.issueDate());
        client->printIssuedParagon(static_cast<unsigned int>(receipt.paragonNumber()), issued);
    }
}

void QorvInputProcessor::printLines(const std::string& text) {
    std::size_t start = 0;
    // A final line end adds no blank line, but empty lines inside are kept: "a\n\nb\n" prints "a",
    // "" and "b". A '\r' before the '\n' stays in the printed line.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            client->printTextLine(text.substr(start), outWidth, false);
            return;
        }
        client->printTextLine(text.substr(start, end - start), outWidth, false);
        start = end + 1;
    }
}

void QorvInputProcessor::sendItem(const EKasaItem& item, bool vatPayer) {
    const std::string name = cleanItemName(item.name);
    const BillNumber price = item.totalPrice();
    const char vat = vatLetter(item.vatRate, vatPayer);

    switch (item.itemType) {
        case zelvo::bill::VO:
            client->itemNegative(name, price, vat, item.quantity, item.unitPrice, item.unit);
            break;
        case zelvo::bill::V:
            client->itemReturn(name, price, vat, item.quantity, item.unitPrice, item.referenceReceiptId,
                               item.unit);
            break;
        case zelvo::bill::O:
            // Takes the quantity before the price, unlike the other item commands.
            client->itemFix(name, item.quantity, vat, price, item.unitPrice, item.referenceReceiptId,
                            item.unit);
            break;
        case zelvo::bill::Z:
            // The discount is sent without quantity or unit price; only its total and VAT letter
            // count.
            client->subTotalDiscount(name, price, vat);
            break;
        case zelvo::bill::OZ:
            client->deductDownPayment(name, item.quantity, vat, price);
            break;
        case zelvo::bill::VP:
            // A voucher is identified by its number, so the cleaned name is not sent.
            client->redeemVoucher(item.voucherNumber, item.quantity, vat, price);
            break;
        case zelvo::bill::K:
            client->itemSale(name, price, vat, item.quantity, item.unitPrice, item.unit);
            // The announcement follows directly after the item it belongs to, before the seller id
            // and the next line.
            if (item.escSequence == "3NNP") {
                client->printAnnouncementNF(W1250("Prenesenie daňovej povinnosti"), outWidth);
            }
            break;
        default:
            client->itemSale(name, price, vat, item.quantity, item.unitPrice, item.unit);
            break;
    }

    if (item.sellerIdType != zelvo::bill::NoSellerId) {
        // SellerDIC maps to '0' and any other seller type to '1'. The id is sent after the item
        // command, so a new item case must break out of the switch rather than return.
        client->setSellerId(item.sellerId, item.sellerIdType == zelvo::bill::SellerDIC ? '0' : '1');
    }
}

void QorvInputProcessor::printPaymentBreakdown(const EKasaReceipt& receipt) {
    const std::string heading =
        kHeadingStart + std::string(static_cast<std::size_t>(headingDashes(outWidth, receipt.type())), '-') +
        kHeadingEnd;
    const std::string rule(kBreakdownLineWidth, '-');
    const auto print = [this](const std::string& line) { client->printTextLine(line, outWidth, false); };
    const auto& lines = receipt.postTotalLines;

    const bool anyTenderLine =
        std::any_of(lines.begin(), lines.end(), [](const PostTotalLine& line) { return line.isTender; });
    // Without payment lines, all tenders are listed in the receipt's order, and the texts follow
    // below the rule.
    if (!anyTenderLine) {
        print(heading);
        for (const auto& [tender, amount] : receipt.tenders) {
            const std::string name = client->getTenderName(tender - 1);
            // Name and amount together fill outWidth: at 40, the name is right-aligned in 30 and
            // the amount in 10. checkBreakdown has refused widths below 22, so outWidth - 10
            // cannot be negative. Tender numbers start at 1 and the device's names at 0, hence
            // tender - 1.
            print(padLeft(name, static_cast<std::size_t>(outWidth - 10)) + padLeft(fixed2(amount), 10));
        }
        print(rule);
        for (const PostTotalLine& line : lines) print(line.text);
        return;
    }

    // Each tender is printed once, at its first payment line, with the sum of all its payment lines.
    std::set<int> printed;
    std::size_t next = 0;
    // Stops once as many different tenders are printed as the receipt holds. `next` keeps the
    // position, so texts met up to then stand above the rule and the remaining ones below it.
    while (next < lines.size() && printed.size() < receipt.tenders.size()) {
        const PostTotalLine& line = lines[next++];
        if (!line.isTender) {
            print(line.text);
            continue;
        }
        int number = 0;
        tenderNumberOf(line.text, number);
        if (!printed.insert(number).second) continue;
        // The heading waits for the first tender, so texts that precede it are printed above the
        // heading.
        if (printed.size() == 1) print(heading);
        print(tenderLine(client->getTenderName(number - 1), *tenderAmount(receipt.tenders, number)));
    }
    print(rule);
    for (; next < lines.size(); ++next) {
        // Tender lines reached here repeat a tender whose sum is already printed, so they are
        // skipped.
        if (!lines[next].isTender) print(lines[next].text);
    }
}

void QorvInputProcessor::sendLocation(const zelvo::bill::Location& location) {
    openIfClosed();
    // kind() alone decides the static_cast, so a location class must return the number that
    // matches its type; a mismatch would be undefined behaviour. An unknown kind sends no
    // location, though the connection has been opened by then.
    switch (location.kind()) {
        case 0: {
            const auto& gps = static_cast<const zelvo::bill::Gps&>(location);
            client->setLocationGps(gps.axisX(), gps.axisY());
            break;
        }
        case 1: {
            const auto& address = static_cast<const zelvo::bill::Address&>(location);
            client->setLocationAddress(address.municipality(), address.streetName(),
                                       address.propertyRegistrationNumber(), address.buildingNumber(),
                                       address.deliveryAddress());
            break;
        }
        case 2:
            client->setLocationOther(static_cast<const zelvo::bill::Other&>(location).text());
            break;
        default:
            break;
    }
}

}  // namespace zelvo::model
