/*
 * Turns a filled draft into a finished receipt and derives its money sums from the item lines. The
 * draft constructor refuses an empty list where lines are needed, fills in a missing issue date
 * and tender, then moves the receipt part of the draft across. PD, ND and paragon PD receipts take
 * their total from ItemSums, the other types from the declared total.
 */
#include "bridge/bill/EKasaReceipt.h"

#include <cmath>
#include <stdexcept>

#include "bridge/bill/EKasaCodes.h"
#include "bridge/core/FmException.h"
#include "bridge/core/Utils.h"
#include "platform/Cp1250Literal.h"

namespace zelvo::bill {

using zelvo::core::FmException;
using zelvo::core::toCents;
using zelvo::core::vatCents;
namespace code = zelvo::core::code;

namespace {

// The item sum needs no VAT rates.
double itemSum(const std::vector<ReceiptLine>& items) { return ItemSums(items, config::VatRates{}).amount; }

}  // namespace

EKasaReceipt::EKasaReceipt(ReceiptDraft&& draft) {
    if (draft.items_.empty() && draft.sumsItems()) {
        throw FmException(code::kNoItems, W1250("Bloček musí obsahovať aspoň jednu položku"));
    }
    if (draft.issueDate_.empty()) draft.issueDate_ = draft.creationDate_;
    // Must run before the move below, which takes the lines that total() sums. For types that sum
    // items, an unbalanced voucher exchange throws here.
    if (draft.tenders.empty()) draft.tenders.emplace_back(1, draft.total());
    static_cast<EKasaReceipt&>(*this) = std::move(static_cast<EKasaReceipt&>(draft));
}

void EKasaReceipt::reset() {
    type_ = zelvo::bill::PD;
    customerIdType_ = zelvo::bill::NoCustomerId;
    issueDate_.clear();
    creationDate_.clear();
    invoiceNumber_.clear();
    customerId_.clear();
    email_.clear();
    paragonNumber_ = 0;
    declaredTotal = 0;
    cancellation = false;
    items_.clear();
}

bool EKasaReceipt::isParagon() const {
    return type_ == zelvo::bill::ParagonPD || type_ == zelvo::bill::ParagonUF;
}

// Decides both where total() comes from and whether a draft without lines is refused, so adding a
// type changes both.
bool EKasaReceipt::sumsItems() const {
    return type_ == zelvo::bill::PD || type_ == zelvo::bill::ND || type_ == zelvo::bill::ParagonPD;
}

double EKasaReceipt::total() const { return sumsItems() ? itemSum(items_) : declaredTotal; }

double EKasaReceipt::sumDifference() const {
    return sumsItems() ? std::fabs(declaredTotal - itemSum(items_)) : 0;
}

// Keeps a reference to the lines, not a copy, so the vector must outlive this object.
ItemSums::ItemSums(const std::vector<ReceiptLine>& lines, const config::VatRates& rates) : items(lines) {
    double perRate[zelvo::bill::kVatIndexCount] = {};
    bool voucher = false;
    for (const ReceiptLine& line : lines) {
        if (line.isTextLine()) continue;
        double value = line.totalPrice().value;
        // VO, V and Z lines lower the sum whichever sign the bill gave: 2.50 and -2.50 both count
        // as -2.50.
        if (value > 0 && (line.itemType == zelvo::bill::VO || line.itemType == zelvo::bill::V ||
                          line.itemType == zelvo::bill::Z)) {
            value = -value;
        }
        if (line.vatRate < 0 || line.vatRate >= zelvo::bill::kVatIndexCount) {
            throw std::out_of_range("VAT index " + std::to_string(line.vatRate) + " outside the five rates");
        }
        perRate[line.vatRate] += value;
        amount += value;
        if (line.itemType == zelvo::bill::VO) voAmount += value;
        if (line.itemType == zelvo::bill::VP) voucher = true;
    }
    // Compared in whole cents: a balanced exchange rarely sums to an exact zero in doubles.
    if (voucher && std::llround(amount * 100) != 0) {
        // A remainder such as 5.5e-17 from 0.1 + 0.2 - 0.3 rounds to 0 cents and passes; 0.01
        // rounds to 1 and is refused.
        throw FmException(code::kVoucherNotBalanced, "Voucher price minus items price has to equal zero");
    }
    // VAT and base in whole cents by integer arithmetic: in doubles a VAT of exactly half a cent often
    // lands just below the half and loses its cent.
    std::int64_t gross[zelvo::bill::kVatIndexCount];
    std::int64_t vat[zelvo::bill::kVatIndexCount];
    for (int i = 0; i < zelvo::bill::kVatIndexCount; ++i) {
        gross[i] = toCents(perRate[i]);
        vat[i] = i == 2 ? 0 : vatCents(gross[i], rates[static_cast<std::size_t>(i)]);
    }
    // Indexes 0 and 3 form the basic group, 1 and 4 the reduced one. Prices include VAT, so 123
    // cents gross with 23 cents VAT leaves a base of 1.00.
    basicVatAmount = static_cast<double>(vat[0] + vat[3]) / 100;
    reducedVatAmount = static_cast<double>(vat[1] + vat[4]) / 100;
    taxFreeAmount = perRate[2];
    taxBaseBasic = static_cast<double>(gross[0] + gross[3] - vat[0] - vat[3]) / 100;
    taxBaseReduced = static_cast<double>(gross[1] + gross[4] - vat[1] - vat[4]) / 100;
}

}  // namespace zelvo::bill
