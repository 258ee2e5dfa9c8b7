// Daily, monthly, intermediate and interval summaries of the stored sales, and the day closing.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "bridge/core/SaleRecords.h"
#include "bridge/store/Sqlite.h"

namespace zelvo::lm8200::dal {

// The condition of every summary query; each outside value is a parameter, bound in order.
struct WhereClause {
    std::string text;  // begins with "WHERE (chduId == ? OR chduId IS NULL)"
    std::vector<std::string> parameters;
};

// A summary together with the receipts it counted, which a daily closing closes.
struct SummaryReading {
    SaleSummary summary;
    std::vector<std::int32_t> counted;  // filled for the daily kind only
};

namespace SalesStore {

// `now` stands for the current time: the month of a monthly summary, the end of an open interval.
WhereClause buildWhereClause(const char* chduId, ReportKind kind, const Interval& interval, std::time_t now);

// Reads the summary; writes nothing, whatever the kind. Throws std::invalid_argument for a null chduId.
SummaryReading readSaleSummary(SqliteDatabase& db, const char* chduId, ReportKind kind,
                               const Interval& interval, std::time_t now);

// Closes the counted receipts that are still open under a new DailySummary row, in one transaction, and
// returns its id; 0 and nothing written when none of them is open any more.
std::int64_t closeDay(SqliteDatabase& db, const std::vector<std::int32_t>& counted);

// readSaleSummary at the current time; the daily kind then closes what it counted.
SaleSummary getSaleSummary(SqliteDatabase& db, const char* chduId, ReportKind kind, const Interval& interval);

// The sequence part of an 11-character unique number (its last five digits); 0 for any other text.
std::uint32_t sequenceNumber(const std::string& uniqueNumber);

}  // namespace SalesStore

}  // namespace zelvo::lm8200::dal
