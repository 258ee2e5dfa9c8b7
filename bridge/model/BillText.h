// Operator documents (invoice payments and stornos, cash deposits and withdrawals, coin counts) composed
// as bill text for the bridge's own bill road.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zelvo::model {

class ZelvoModel;

// Amount per tender; index 0 is tender 1. A bill names one tender digit, so index 9 must stay 0.
using TenderAmounts = std::array<double, 10>;

// One invoice payment or storno as the money-operation form fills it.
struct InvoicePaymentRecord {
    TenderAmounts tenders{};
    std::string description;  // empty, or the entry and CR LF
    std::string issuedBy;     // empty, or "Vyhotovil: ", the operator and CR LF
    std::string invoiceNumber;
    double amount = 0;
    std::string paymentForm;  // no line end
    bool storno = false;
};

// Denomination and number of pieces.
using CoinCounts = std::vector<std::pair<std::int32_t, std::int32_t>>;

class BillTextBuilder {
  public:
    // The coin count's date and time; tests fix it.
    using Clock = std::function<std::time_t()>;

    // The form's model; the documents need nothing of it.
    explicit BillTextBuilder(ZelvoModel& model);
    explicit BillTextBuilder(Clock clock);

    // Each operation replaces the whole of `text`. Operator texts lose their control bytes (their
    // CR LF line ends stay) and cannot add '^' codes. std::invalid_argument for an amount that is
    // not a number or a non-zero tenth tender; `text` is then left empty.
    void invoicePayment(const InvoicePaymentRecord& record);
    void cashOperation(const TenderAmounts& tenders, const std::string& description,
                       const std::string& issuedBy, bool isWithdrawal);
    void deposit(const TenderAmounts& tenders, const std::string& description, const std::string& issuedBy) {
        cashOperation(tenders, description, issuedBy, false);
    }
    void withdrawal(const TenderAmounts& tenders, const std::string& description,
                    const std::string& issuedBy) {
        cashOperation(tenders, description, issuedBy, true);
    }
    void coinCount(const CoinCounts& euroCounts, const CoinCounts& centCounts);

    // The finished document; take it with text.str().
    std::stringstream text;

  private:
    Clock clock_;
};

}  // namespace zelvo::model
