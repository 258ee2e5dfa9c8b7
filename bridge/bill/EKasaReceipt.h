// The eKasa receipt read from one receipt bill, and the sums of its items per VAT rate.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bridge/bill/EKasaItem.h"
#include "bridge/config/Configuration.h"

namespace zelvo::bill {

// A text line after the total, or a payment (its text is then the tender number in decimal).
struct PostTotalLine {
    std::string text;
    bool isTender = false;
};

// Tender number (1 .. 9, 0 allowed) to the amount paid, in order of first appearance.
using Tenders = std::vector<std::pair<std::uint8_t, double>>;

class ReceiptDraft;

class EKasaReceipt {
  public:
    EKasaReceipt() { reset(); }
    // Validating: -116 for a PD, ND or paragon PD receipt without lines; an empty issue date takes the
    // creation stamp; without tenders, tender 1 gets the total.
    explicit EKasaReceipt(ReceiptDraft&& draft);
    EKasaReceipt(EKasaReceipt&&) = default;
    EKasaReceipt& operator=(EKasaReceipt&&) = default;
    EKasaReceipt(const EKasaReceipt&) = default;
    EKasaReceipt& operator=(const EKasaReceipt&) = default;
    virtual ~EKasaReceipt() = default;

    // Back to the defaults; tenders and the lines after the total stay.
    void reset();

    std::int32_t type() const { return type_; }
    void setType(std::int32_t type) { type_ = type; }
    bool isParagon() const;
    std::int32_t customerIdType() const { return customerIdType_; }
    std::int32_t paragonNumber() const { return paragonNumber_; }
    const std::vector<ReceiptLine>& items() const { return items_; }
    std::vector<ReceiptLine> getItems() const { return items_; }
    std::string email() const { return email_; }
    std::string customerId() const { return customerId_; }
    std::string invoiceNumber() const { return invoiceNumber_; }
    std::string issueDate() const { return issueDate_; }
    std::string creationDate() const { return creationDate_; }

    // The item sum for PD, ND and paragon PD, the declared total otherwise.
    double total() const;
    // |declared total - item sum| for PD, ND and paragon PD, 0 otherwise.
    double sumDifference() const;

    double declaredTotal = 0;  // stored positive for VK, negative for VY
    Tenders tenders;
    bool cancellation = false;
    std::vector<PostTotalLine> postTotalLines;

  protected:
    bool sumsItems() const;

    std::int32_t type_ = 0;
    std::int32_t customerIdType_ = 4;
    std::string issueDate_;
    std::string creationDate_;
    std::string invoiceNumber_;
    std::string customerId_;
    std::string email_;
    std::int32_t paragonNumber_ = 0;
    std::vector<ReceiptLine> items_;
};

// Sums of a receipt's items; text lines are skipped. VAT amounts and tax bases are in whole cents (exact,
// halves away from zero), the other sums unrounded.
struct ItemSums {
    // -512 when a voucher exchange does not balance to zero; `rates` are the VAT percentages of the
    // letters A to E, as the caller's settings give them.
    ItemSums(const std::vector<ReceiptLine>& items, const config::VatRates& rates);

    const std::vector<ReceiptLine>& items;
    double amount = 0;
    double basicVatAmount = 0;
    double reducedVatAmount = 0;
    double taxFreeAmount = 0;
    double taxBaseBasic = 0;
    double taxBaseReduced = 0;
    double voAmount = 0;
};

// The receipt while the bill scanner fills it.
class ReceiptDraft : public EKasaReceipt {
  public:
    bool afterTotal = false;

    using EKasaReceipt::creationDate_;
    using EKasaReceipt::customerId_;
    using EKasaReceipt::customerIdType_;
    using EKasaReceipt::email_;
    using EKasaReceipt::invoiceNumber_;
    using EKasaReceipt::issueDate_;
    using EKasaReceipt::items_;
    using EKasaReceipt::paragonNumber_;
    using EKasaReceipt::type_;
};

}  // namespace zelvo::bill
