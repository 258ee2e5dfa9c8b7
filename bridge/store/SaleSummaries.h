// Daily, monthly, intermediate and interval summaries of the stored sales, and the day closing.
#pragma once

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

namespace SalesStore {

// `now` stands for the current time: the month of a monthly summary, the end of an open interval.
WhereClause buildWhereClause(const char* chduId, core::ReportKind kind, const core::Interval& interval,
                             std::time_t now);

// Reads the summary in a read transaction; writes nothing, whatever the kind. Throws std::invalid_argument
// for a null chduId.
SummaryReading readSaleSummary(SqliteDatabase& db, const char* chduId, core::ReportKind kind,
                               const core::Interval& interval, std::time_t now);

// readSaleSummary at the current time; the daily kind closes what it counted in the same transaction.
core::SaleSummary getSaleSummary(SqliteDatabase& db, const char* chduId, core::ReportKind kind,
                                 const core::Interval& interval);

// A daily closing whose slip went out without its outcome being stored.
struct PendingClosing {
    std::int64_t id = 0;
    std::string okpBefore;
    bool slipWhole = false;  // every line of its slip was acknowledged
};
// Every pending closing, oldest first.
std::vector<PendingClosing> pendingClosings(SqliteDatabase& db);
// Every line of the closing's slip was acknowledged; only its end may be missing.
void markClosingWhole(SqliteDatabase& db, std::int64_t id);
// A printed closing is closed for good; one not printed gives its sales back to the open day.
void settleClosing(SqliteDatabase& db, std::int64_t id, bool printed);
// Whether a printed closing came from this bill file (the same file read again); never for a bill that
// came by another channel.
bool hasBillClosing(SqliteDatabase& db, const zelvo::core::BillIdentity& bill);

// The sequence part of an 11-character unique number (its last five digits); 0 for any other text.
std::uint32_t sequenceNumber(const std::string& uniqueNumber);

}  // namespace SalesStore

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
    // kept with it.
    std::int64_t reserve(const std::string& okpBefore, const zelvo::core::BillIdentity& bill = {});

  private:
    std::int64_t closeWith(const std::string* okpBefore, const zelvo::core::BillIdentity& bill);
    SqliteDatabase& db_;
    Transaction transaction_;
    SummaryReading reading_;
    bool closed_ = false;
};

}  // namespace zelvo::store
