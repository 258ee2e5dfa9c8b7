// Daily, monthly, intermediate and interval summaries of the stored sales, their printout, and the day
// closing; SalesDatabase runs them on its connection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "bridge/core/SaleRecords.h"
#include "bridge/store/Sqlite.h"

namespace zelvo::store {

// The condition of every summary query; each outside value is a parameter, bound in order.
struct WhereClause {
    std::string text;  // begins with "WHERE (chduId == ? OR chduId IS NULL)"
    std::vector<std::string> parameters;
};

// A summary together with the receipts it counted, which a daily closing closes.
struct SummaryReading {
    core::SaleSummary summary;
    std::vector<std::int32_t> counted;  // filled for the daily kind only
};

// `now` stands for the current time: the month of a monthly summary, the end of an open interval.
WhereClause buildWhereClause(const char* chduId, core::ReportKind kind, const core::Interval& interval,
                             std::time_t now);

// What a receipt's items and tenders add to a summary, kept in its row (Receipt.totals) so that a summary
// reads one row a receipt instead of its items and tenders: per VAT rate the sum of the rate's items
// (rounded to cents only where the summary takes the receipt's part), each item of a special regulation
// or a negative kind, and each tender. They are taken in their indexes' order (items by rate, then amount;
// tenders by tag, then value), the order in which a summary read them, so that every figure adds up
// exactly as from the rows themselves. The receipt's type is not in it: the summary decides by the type
// what of it counts.
class ReceiptTotals {
  public:
    struct Part {
        double vat = 0;
        double sum = 0;  // not rounded
    };
    struct Marked {
        double amount = 0;
        std::int64_t regulation = 0;  // SpecialReg id, 0 for none
        std::int64_t kind = 0;        // NegativeType id, 0 for none
    };
    struct Paid {
        std::int64_t tag = 0;
        double value = 0;
    };

    // The next item in the order of the item index.
    void add(double vat, double amount, std::int64_t regulation, std::int64_t kind);
    // The next tender in the order of the tender index.
    void addTender(std::int64_t tag, double value);
    void clear();
    const std::vector<Part>& parts() const { return parts_; }
    const std::vector<Marked>& marked() const { return marked_; }
    const std::vector<Paid>& tenders() const { return tenders_; }

    // The bytes kept in the row.
    std::string encoded() const;
    // Appends the parts, marked items and tenders of kept bytes; false, with nothing appended, for bytes
    // of another form.
    static bool decode(const unsigned char* bytes, std::size_t size, std::vector<Part>& parts,
                       std::vector<Marked>& marked, std::vector<Paid>& tenders);

  private:
    std::vector<Part> parts_;
    std::vector<Marked> marked_;
    std::vector<Paid> tenders_;
};

// The totals of a sale as its rows are stored (items classified by their escape codes, tenders of
// nothing left out).
ReceiptTotals totalsOfSale(const core::SaleRecord& sale);

// Gives every receipt without totals (stored by an older bridge, or written by another program) its
// totals from its items and tenders; returns how many it filled.
std::size_t fillMissingTotals(SqliteDatabase& db);

// Gives every day closing without its kept totals (made by an older bridge, or one of whose receipts
// changed since) its totals from its receipts; returns how many it filled. A closing whose receipts name
// two CHDUs keeps none, and is read receipt by receipt.
std::size_t fillMissingClosings(SqliteDatabase& db);

// A daily closing whose slip went out without its outcome being stored.
struct PendingClosing {
    std::int64_t id = 0;
    std::string okpBefore;
    bool slipWhole = false;  // every line of its slip was acknowledged
};

// The statement of SalesDatabase::pendingClosings, which the opening compiles with a receipt's others.
extern const char* const kPendingClosings;

// The sequence part of an 11-character unique number (its last five digits); 0 for any other text.
std::uint32_t sequenceNumber(const std::string& uniqueNumber);

// The printout of a summary in Windows-1250, CR LF after every line, laid out for `width` columns; tender
// names 1 to 8 at index 0 to 7.
std::string formatSummary(const core::SaleSummary& summary, std::int16_t width,
                          const std::array<std::string, 8>& tenderNames);
// "DENNÁ UZÁVIERKA" and the other titles of the four kinds; "NULL" for any other value.
std::string summaryTitle(std::int32_t kind);
// "Doklady", "Faktúry" and the other names of the receipt type letters; "Nezaradené" for the rest.
std::string receiptTypeLabel(char type);

// A daily closing that holds the database from its reading to its close: the daily summary is read in a
// write transaction, so that another connection's write waits (or fails) instead of landing between the
// reading and the close, and a printed slip is closed by the same transaction. Left without close(), the
// transaction rolls back and the day stays open. The connection serves nothing else meanwhile.
class DailyClosing {
  public:
    // Takes the write lock, waiting for another connection's as any write does, then reads.
    DailyClosing(SqliteDatabase& db, const char* chduId, std::time_t now);
    DailyClosing(const DailyClosing&) = delete;
    DailyClosing& operator=(const DailyClosing&) = delete;

    const core::SaleSummary& summary() const { return reading_.summary; }
    const std::vector<std::int32_t>& counted() const { return reading_.counted; }
    // Closes exactly the counted receipts under a new DailySummary row and commits; returns its id, or 0
    // with nothing written when nothing was counted.
    std::int64_t close();
    // As close(), but the closing stays pending with the okp of the PPEKK's last document before its
    // slip until settleClosing decides it: durable before the slip goes out. A bill file's identity is
    // kept with it, and the digest of a bill known by its bytes alone.
    std::int64_t reserve(const std::string& okpBefore, const zelvo::core::BillIdentity& bill = {});

  private:
    std::int64_t closeWith(const std::string* okpBefore, const zelvo::core::BillIdentity& bill);
    SqliteDatabase& db_;
    Transaction transaction_;
    SummaryReading reading_;
    // What the closing keeps for the month's summaries: its receipts' totals and their first and last date.
    std::string chdu_, totals_, firstDate_, lastDate_;
    bool closed_ = false;
};

}  // namespace zelvo::store
