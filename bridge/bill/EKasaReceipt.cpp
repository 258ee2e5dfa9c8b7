#include "bridge/bill/EKasaReceipt.h"

#include <cmath>
#include <stdexcept>

#include "bridge/bill/EKasaCodes.h"
#include "bridge/config/Configuration.h"
#include "bridge/core/Cp1250Literal.h"
#include "bridge/core/FmException.h"

namespace {

// VAT contained in a gross amount, in whole cents with halves away from zero.
double vatOf(double sum, double percent) {
    if (sum == 0) return 0;
    return std::round(sum * percent / (percent + 100) * 100) / 100;
}

}  // namespace

EKasaReceipt::EKasaReceipt(ReceiptDraft&& draft) {
    if (draft.items_.empty() && draft.sumsItems()) {
        throw FmException(-116, W1250("Bloček musí obsahovať aspoň jednu položku"));
    }
    if (draft.issueDate_.empty()) draft.issueDate_ = draft.creationDate_;
    if (draft.tenders.empty()) draft.tenders.emplace_back(1, draft.total());
    static_cast<EKasaReceipt&>(*this) = std::move(static_cast<EKasaReceipt&>(draft));
}

void EKasaReceipt::reset() {
    type_ = EKasa::PD;
    customerIdType_ = EKasa::NoCustomerId;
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

bool EKasaReceipt::isParagon() const { return type_ == EKasa::ParagonPD || type_ == EKasa::ParagonUF; }

bool EKasaReceipt::sumsItems() const {
    return type_ == EKasa::PD || type_ == EKasa::ND || type_ == EKasa::ParagonPD;
}

double EKasaReceipt::total() const { return sumsItems() ? ItemSums(items_).amount : declaredTotal; }

double EKasaReceipt::sumDifference() const {
    return sumsItems() ? std::fabs(declaredTotal - ItemSums(items_).amount) : 0;
}

ItemSums::ItemSums(const std::vector<ReceiptLine>& lines) : items(lines) {
    double perRate[EKasa::kVatIndexCount] = {};
    bool voucher = false;
    for (const ReceiptLine& line : lines) {
        if (line.isTextLine()) continue;
        double value = line.totalPrice().value;
        if (value > 0 &&
            (line.itemType == EKasa::VO || line.itemType == EKasa::V || line.itemType == EKasa::Z)) {
            value = -value;
        }
        if (line.vatRate < 0 || line.vatRate >= EKasa::kVatIndexCount) {
            throw std::out_of_range("VAT index " + std::to_string(line.vatRate) + " outside the five rates");
        }
        perRate[line.vatRate] += value;
        amount += value;
        if (line.itemType == EKasa::VO) voAmount += value;
        if (line.itemType == EKasa::VP) voucher = true;
    }
    // Compared in whole cents: a balanced exchange rarely sums to an exact zero in doubles.
    if (voucher && std::llround(amount * 100) != 0) {
        throw FmException(-512, "Voucher price minus items price has to equal zero");
    }
    const auto& rates = zelvo::configuration.vatRates;
    const double vat0 = vatOf(perRate[0], rates[0]);
    const double vat1 = vatOf(perRate[1], rates[1]);
    const double vat3 = vatOf(perRate[3], rates[3]);
    const double vat4 = vatOf(perRate[4], rates[4]);
    basicVatAmount = vat0 + vat3;
    reducedVatAmount = vat1 + vat4;
    taxFreeAmount = perRate[2];
    taxBaseBasic = perRate[0] + perRate[3] - basicVatAmount;
    taxBaseReduced = perRate[1] + perRate[4] - reducedVatAmount;
}
