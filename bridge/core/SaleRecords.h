// Records carried between the business model and the sales store: sales, their status, summaries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bridge/core/Codes.h"

namespace zelvo::core {

struct SaleTender {
    std::int16_t tag = 0;  // tender number 0 .. 9
    double value = 0;      // money stays double: a float turns 200000.01 into 200000.02
};

struct SaleItem {
    char escSeq[5] = {};  // the line's escape code, at most four characters, zero-terminated
    double amount = 0;
    std::int16_t vat = 0;  // percentage; 0 when the cash register is no VAT payer
    std::string name;
    std::string mj;  // unit of measure
    double quantity = 0;
};

// A bill as the sales store recognises it again: the same file read again after a restart, or the same
// bytes over a channel without files whose answer never reached its client.
struct BillIdentity {
    std::string digest;  // SHA-256 of the bill's bytes, in hex; empty when unknown
    bool fromFile = false;
    std::int64_t fileDevice = 0;
    std::int64_t fileInode = 0;
    std::int64_t fileSize = 0;
    std::int64_t fileModified = 0;  // nanoseconds since the epoch
};

// One receipt as stored when it is handed to the eKasa client.
struct SaleRecord {
    char type = 0;      // letter of the bill's leading command
    double amount = 0;  // a withdrawal or a cancelled document carries minus the absolute total
    bool isParagon = false;
    std::vector<SaleTender> tenders;
    std::vector<SaleItem> items;
    // The okp of the PPEKK's last document before this receipt: the pending sale counts only once the
    // PPEKK's last document has moved past it.
    std::string okp;
    // Which bill the sale is: the SHA-256 of its bytes and, for a bill file, the file as it was read.
    BillIdentity bill;
};

// The result code of a sale whose document the PPEKK closed incomplete: stored, never counted and never
// settled later as the bill's sale.
constexpr std::int32_t kIncompleteDocument = code::kIncompleteDocument;
// The result code of a receipt whose outcome the bridge cannot tell yet: the PPEKK may have registered it
// (its end went out) but could not be asked since. The sale stays pending until a road settles it, and
// the document query asks the PPEKK again; until then the point of sale hands nothing new over.
constexpr std::int32_t kOutcomeUnknown = code::kOutcomeUnknown;
// A pending sale whose every item and payment the PPEKK acknowledged: a document of it that a later run
// finds open and has to repair holds the whole sale and counts. Never a final result code.
constexpr std::int32_t kWholeDocumentOpen = code::kWholeDocumentOpen;

// The identifiers and result code that complete a stored sale.
struct StatusRecord {
    std::int32_t id = 0;
    std::string uid;
    std::string uniqueNumber;
    std::string okp;
    std::string transactionId;
    std::int32_t errCode = 0;  // 1 registered, anything else the failure that leaves the sale pending
    // Settled as not registered: the sale is no longer pending, whatever document the PPEKK makes next.
    bool settled = false;
};

// One line of the current parsed receipt, as makeSaleRecord reads it.
struct SaleLineSource {
    virtual ~SaleLineSource() = default;
    virtual std::string freeText() const = 0;  // non-empty exactly for text lines
    virtual std::string escSequence() const = 0;
    virtual double totalPrice() const = 0;
    virtual std::string name() const = 0;
    virtual std::string unit() const = 0;
    virtual double quantity() const = 0;
    virtual int vatRate() const = 0;  // VAT-rate index 0 .. 4
};

// The current parsed receipt bill, as makeSaleRecord reads it.
struct SaleReceiptSource {
    virtual ~SaleReceiptSource() = default;
    virtual std::string commandText() const = 0;  // the bill's leading command bytes (ESC and its letter)
    virtual double total() const = 0;
    virtual int receiptType() const = 0;  // 0 .. 6; 3 is a withdrawal
    virtual bool isCancelled() const = 0;
    virtual int paragonNumber() const = 0;
    virtual std::size_t lineCount() const = 0;
    virtual const SaleLineSource& line(std::size_t index) const = 0;
    // (tender number, amount) in the tender table's own order
    virtual std::vector<std::pair<std::int16_t, double>> tenderTable() const = 0;
};

// The device read makeSaleRecord needs: whether the cash register is a VAT payer.
struct VatPayerSource {
    virtual ~VatPayerSource() = default;
    virtual bool isVatPayer() = 0;  // asked once per record, at its first item; errors propagate
};

// The sale record of a parsed receipt. `vatPercentages` are the configured rates of the VAT-rate indexes.
// A cancelled receipt's tenders are negated when they add up to the opposite sign of its amount.
// Throws std::invalid_argument for a bill without a command and std::out_of_range for a VAT-rate index
// outside 0 .. 4 of a VAT payer; errors of the VAT-payer read propagate. Nothing is returned half-built.
SaleRecord makeSaleRecord(const SaleReceiptSource& receipt, VatPayerSource& device,
                          const std::array<std::int16_t, 5>& vatPercentages);

struct VatAmount {
    double amount = 0;  // turnover at the rate, VAT included
    double tax = 0;     // the VAT contained in it
};

struct CountedAmount {
    std::uint32_t count = 0;
    double amount = 0;
};

enum class ReportKind : std::int32_t { Daily = 0, Monthly = 1, Intermediate = 2, Interval = 3 };

// Totals of the stored receipts for one summary.
struct SaleSummary {
    std::tm dateFrom{};  // earliest selected receipt; all zero when none
    std::uint32_t numberFrom = 0;
    std::tm dateTo{};
    std::uint32_t numberTo = 0;
    std::map<double, VatAmount> vats;  // by VAT percentage
    double invoiceAmount = 0;
    std::map<std::int16_t, double> tenders;         // by tender tag
    std::map<char, CountedAmount> activities;       // by type letter
    std::map<std::string, CountedAmount> negative;  // by negative-line type name
    std::map<std::string, double> specialRegulations;
    std::int32_t reportKind = 0;  // a ReportKind
};

// Filter of an interval summary.
struct Interval {
    static constexpr std::uint8_t kDateRange = 1;
    static constexpr std::uint8_t kNumberRange = 2;
    static constexpr std::uint8_t kMonth = 4;

    std::int64_t dateFrom = 0;  // seconds since 1970 of a local calendar time
    std::int64_t dateTo = 0;
    std::string numberFrom;  // unique numbers YYYYMMxxxxx; may be empty
    std::string numberTo;
    std::uint8_t flags = 0;

    // The document-number range from..to, both dates 0; a maker rather than a constructor, so that the
    // record stays an aggregate.
    static Interval numberRange(const std::string& from, const std::string& to) {
        Interval interval;
        interval.numberFrom = from;
        interval.numberTo = to;
        interval.flags = kNumberRange;
        return interval;
    }
};

}  // namespace zelvo::core
