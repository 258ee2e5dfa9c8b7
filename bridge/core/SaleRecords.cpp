#include "bridge/core/SaleRecords.h"

#include <cmath>
#include <optional>
#include <stdexcept>

namespace zelvo::core {

namespace {

constexpr int kWithdrawal = 3;

}  // namespace

SaleRecord makeSaleRecord(const SaleReceiptSource& receipt, VatPayerSource& device,
                          const std::array<std::int16_t, 5>& vatPercentages) {
    SaleRecord record;
    const std::string command = receipt.commandText();
    if (command.empty()) throw std::invalid_argument("Bill has no command");
    record.type = command.back();

    const double total = receipt.total();
    record.amount = receipt.isCancelled() || receipt.receiptType() == kWithdrawal ? -std::fabs(total) : total;
    record.isParagon = receipt.paragonNumber() != 0;

    const std::size_t lines = receipt.lineCount();
    record.items.reserve(lines);
    // Asked at the first item and kept for the others: nothing between two items can change it.
    std::optional<bool> vatPayer;
    for (std::size_t i = 0; i < lines; ++i) {
        const SaleLineSource& line = receipt.line(i);
        if (!line.freeText().empty()) continue;
        SaleItem item;
        const std::string esc = line.escSequence();
        esc.copy(item.escSeq, 4);
        item.amount = line.totalPrice();
        item.name = line.name();
        item.mj = line.unit();
        item.quantity = line.quantity();
        if (!vatPayer) vatPayer = device.isVatPayer();
        if (*vatPayer) {
            const int rate = line.vatRate();
            if (rate < 0 || rate >= static_cast<int>(vatPercentages.size())) {
                throw std::out_of_range("VAT rate index " + std::to_string(rate) + " out of range");
            }
            item.vat = vatPercentages[static_cast<std::size_t>(rate)];
        }
        record.items.push_back(std::move(item));
    }

    double paid = 0;
    for (const auto& [tag, value] : receipt.tenderTable()) {
        record.tenders.push_back(SaleTender{tag, value});
        paid += value;
    }
    // A storno pays money back: its tenders take the sign of its amount, or the day's tender totals
    // would count a refund as money received. Tenders the bill already gave that sign stay.
    if (receipt.isCancelled() && paid * record.amount < 0) {
        for (SaleTender& tender : record.tenders) tender.value = -tender.value;
    }
    return record;
}

}  // namespace zelvo::core
