#include "bridge/store/SaleSummaries.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "bridge/store/SalesDatabase.h"

using zelvo::core::CountedAmount;
using zelvo::core::Interval;
using zelvo::core::ReportKind;
using zelvo::core::SaleSummary;
using zelvo::core::VatAmount;

namespace zelvo::store {

namespace {

void requireChdu(const char* chduId) {
    if (!chduId || *chduId == '\0') throw std::invalid_argument("CHDU ID is needed to read Sale Summary");
}

std::map<std::int64_t, std::string> namesOf(SqliteDatabase& db, const char* sql) {
    std::map<std::int64_t, std::string> names;
    SqliteResult r = db.query(sql);
    if (r.hasRow()) {
        do {
            names.emplace(r.get<std::int64_t>("id"), r.get<std::string>("name"));
        } while (r.next());
    }
    return names;
}

// The calendar date after the day of `time`: a day of 23 or 25 hours is still one day.
std::tm nextDay(const std::tm& time) {
    std::tm date{};
    date.tm_year = time.tm_year;
    date.tm_mon = time.tm_mon;
    date.tm_mday = time.tm_mday + 1;
    date.tm_hour = 12;
    const std::time_t normalized = timegm(&date);
    std::tm next{};
    gmtime_r(&normalized, &next);
    return next;
}

// The month key after the month of `time` ("2027-01" after December 2026).
std::string nextMonthKey(const std::tm& time) {
    std::tm first{};
    first.tm_year = time.tm_year + (time.tm_mon == 11 ? 1 : 0);
    first.tm_mon = (time.tm_mon + 1) % 12;
    first.tm_mday = 1;
    return monthKey(first);
}

// The sales of the month of `time`: a range of the date index, where LIKE would read every sale. A stored
// date begins with its month key, and the bare key sorts before every date of its month.
void addMonth(WhereClause& where, const std::tm& time) {
    where.text += " AND (Receipt.date >= ? AND Receipt.date < ?)";
    where.parameters.push_back(monthKey(time));
    where.parameters.push_back(nextMonthKey(time));
}

}  // namespace

std::uint32_t sequenceNumber(const std::string& uniqueNumber) {
    if (uniqueNumber.size() != 11) return 0;
    std::uint32_t value = 0;
    for (char c : uniqueNumber.substr(6)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

WhereClause buildWhereClause(const char* chduId, ReportKind kind, const Interval& interval, std::time_t now) {
    if (!chduId) throw std::invalid_argument("CHDU ID is needed to read Sale Summary");
    WhereClause where;
    where.text = "WHERE (chduId == ? OR chduId IS NULL) AND Receipt.errCode == 1";
    where.parameters.push_back(chduId);
    switch (kind) {
        case ReportKind::Daily:
        case ReportKind::Intermediate:
            where.text += " AND Receipt.summaryId == 0";
            break;
        case ReportKind::Monthly:
            addMonth(where, localTime(now));
            break;
        case ReportKind::Interval: {
            if (interval.flags & Interval::kDateRange) {
                const auto from = static_cast<std::time_t>(interval.dateFrom);
                std::time_t to = static_cast<std::time_t>(interval.dateTo);
                if (to < from) to = now;
                // A stored date carries its time, so the bare key of the following day ends the range.
                where.text += " AND (Receipt.date BETWEEN ? AND ?)";
                where.parameters.push_back(dayKey(localTime(from)));
                where.parameters.push_back(dayKey(nextDay(localTime(to))));
            } else if (interval.flags & Interval::kMonth) {
                addMonth(where, localTime(static_cast<std::time_t>(interval.dateFrom)));
            }
            if (interval.flags & Interval::kNumberRange) {
                const bool from = !interval.numberFrom.empty(), to = !interval.numberTo.empty();
                if (from && to) {
                    where.text += " AND (Receipt.uniqueNumber BETWEEN ? AND ?)";
                    where.parameters.push_back(interval.numberFrom);
                    where.parameters.push_back(interval.numberTo);
                } else if (from) {
                    where.text += " AND (Receipt.uniqueNumber > ?)";
                    where.parameters.push_back(interval.numberFrom);
                } else if (to) {
                    where.text += " AND (Receipt.uniqueNumber < ?)";
                    where.parameters.push_back(interval.numberTo);
                }
            }
            break;
        }
    }
    return where;
}

namespace {

// Rounds to cents as SQLite's ROUND(x, 2) does (half away from zero, from the value's exact binary
// form). Only a value within a hair of a half cent could come out otherwise by this short way; those
// are asked of SQLite itself.
class CentRounder {
  public:
    explicit CentRounder(sqlite3* db) : exact_(db, "SELECT ROUND(?, 2)") {}

    double operator()(double x) {
        const long double cents = std::fabs(static_cast<long double>(x)) * 100.0L;
        if (cents != cents) return x;  // NaN
        if (cents > 1e15L) return exact(x);
        // Whole cents by truncation: below 1e15 they and the fraction are exact in a long double.
        const auto truncated = static_cast<std::int64_t>(cents);
        const long double fraction = cents - static_cast<long double>(truncated);
        if (std::fabs(fraction - 0.5L) < 1e-6L) return exact(x);
        const double whole = static_cast<double>(truncated + (fraction > 0.5L ? 1 : 0));
        return (x < 0 ? -whole : whole) / 100.0;
    }

  private:
    double exact(double x) {
        exact_.bind(x);
        const double rounded = exact_.step() ? exact_.columnDouble(0) : x;
        exact_.reset();
        return rounded;
    }
    SqliteStatement exact_;
};

// Holds the connection's own (recursive) mutex over a read of many rows. Each call on the rows takes it
// again, which costs next to nothing while this thread holds it, instead of a lock and an unlock for
// every column of every row. Nothing when the connection has no mutex.
class ConnectionLock {
  public:
    explicit ConnectionLock(sqlite3* db) : mutex_(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(mutex_); }
    ~ConnectionLock() { sqlite3_mutex_leave(mutex_); }
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;

  private:
    sqlite3_mutex* mutex_;
};

// Every figure and the list of counted receipts, read inside the caller's transaction so that they come
// from the same rows.
SummaryReading readWithin(SqliteDatabase& db, const char* chduId, ReportKind kind, const Interval& interval,
                          std::time_t now) {
    const WhereClause where = buildWhereClause(chduId, kind, interval, now);
    const std::string& w = where.text;
    SummaryReading reading;
    SaleSummary& summary = reading.summary;
    summary.reportKind = static_cast<std::int32_t>(kind);

    CentRounder round(db.handle());

    // Two passes, each reading only its own columns: a receipt's texts are not carried on every row of its
    // items.
    // - per receipt, through the index that finds the counted receipts, unsorted (no table of sales is
    //   walked, and SQLite sorts nothing; the few receipts out of order are put in order here): the first
    //   and last date and number, and, in receipt order, per type letter the count and the sum of the
    //   amounts, each rounded to cents as on its receipt;
    // - per item of a receipt that is not a return ('N'), by ranges of the item index (by receipt, then
    //   rate), in that index's order: the VAT of each receipt's part at a rate, rounded on its own as on
    //   the receipt (an invoice's items count towards no rate), and the special regulations and negative
    //   kinds.
    std::map<std::int64_t, double> special;
    std::map<std::int64_t, CountedAmount> negative;
    std::vector<std::int64_t> paying;  // the receipts whose tenders count, ascending
    // What the item pass needs of each receipt, ascending by id.
    struct ReceiptItems {
        std::int64_t id;
        bool itemsCount;  // not a return
        bool vatCounted;  // neither a return nor an invoice
    };
    std::vector<ReceiptItems> receipts;
    {
        // A counted receipt as the first pass takes it, before the receipts are put in order.
        struct Counted {
            std::int64_t id;
            double amount;  // rounded to cents
            char type;
            bool typed;  // the type is not NULL
            bool pays;
        };
        std::vector<Counted> counted;
        SqliteStatement rows(
            db.handle(),
            "SELECT Receipt.id, Receipt.type, Receipt.amount, Receipt.date, Receipt.uniqueNumber, "
            "Receipt.type != 'N' FROM Receipt " +
                w);
        rows.bindTexts(where.parameters);
        const ConnectionLock lock(db.handle());
        sqlite3_stmt* row = rows.handle();
        std::optional<std::string> firstDate, lastDate, firstNumber, lastNumber;
        const auto widen = [row](std::optional<std::string>& low, std::optional<std::string>& high,
                                 int column) {
            const unsigned char* value = sqlite3_column_text(row, column);
            if (!value) return;
            // Compared where it lies; copied only when it widens the range.
            const std::string_view text(reinterpret_cast<const char*>(value),
                                        static_cast<std::size_t>(sqlite3_column_bytes(row, column)));
            if (!low || text < *low) low = text;
            if (!high || text > *high) high = text;
        };
        while (rows.step()) {
            widen(firstDate, lastDate, 3);
            widen(firstNumber, lastNumber, 4);
            char type = 0;
            if (const auto* text = sqlite3_column_text(row, 1)) {
                for (const auto* c = text; *c; ++c) {
                    if (!std::isspace(*c)) {
                        type = static_cast<char>(*c);
                        break;
                    }
                }
            }
            // As SQL reads "type != 'N'": a receipt without a type pays nothing either.
            counted.push_back(Counted{rows.columnInt64(0), round(rows.columnDouble(2)), type,
                                      !rows.columnIsNull(1), rows.columnInt64(5) != 0});
        }
        if (!firstDate || firstDate->empty()) {
            // Nothing to sum up, and nothing for a closing to mark.
            reading = SummaryReading{};
            reading.summary.reportKind = static_cast<std::int32_t>(kind);
            return reading;
        }
        // The day's index gives them in order already, the date's nearly so.
        const auto byId = [](const Counted& a, const Counted& b) { return a.id < b.id; };
        if (!std::is_sorted(counted.begin(), counted.end(), byId))
            std::sort(counted.begin(), counted.end(), byId);
        receipts.reserve(counted.size());
        for (const Counted& c : counted) {
            // The daily closing marks exactly the receipts it counted.
            if (kind == ReportKind::Daily) reading.counted.push_back(static_cast<std::int32_t>(c.id));
            if (c.pays) paying.push_back(c.id);
            CountedAmount& activity = summary.activities[c.type];
            if (c.typed) ++activity.count;
            activity.amount += c.amount;
            receipts.push_back(ReceiptItems{c.id, c.type != 'N', c.type != 'B' && c.type != 'N'});
        }
        // Read as a stored value is read anywhere else.
        SqliteResult ends;
        ends.append({{"minDate", *firstDate},
                     {"maxDate", *lastDate},
                     {"minNum", firstNumber.value_or("")},
                     {"maxNum", lastNumber.value_or("")}});
        summary.dateFrom = ends.get<std::tm>("minDate");
        summary.dateTo = ends.get<std::tm>("maxDate");
        summary.numberFrom = sequenceNumber(ends.get<std::string>("minNum"));
        summary.numberTo = sequenceNumber(ends.get<std::string>("maxNum"));
        if (const auto invoices = summary.activities.find('B'); invoices != summary.activities.end())
            summary.invoiceAmount = invoices->second.amount;
    }
    // Receipt ids close together (a day, a month) are read as one range of an index, and a gap wider than
    // this starts another, so that a range reads few rows of receipts that do not count.
    constexpr std::int64_t kGap = 256;
    const auto eachRange = [](const auto& ids, const auto& idOf, const auto& read) {
        for (auto from = ids.begin(); from != ids.end();) {
            auto to = from;
            while (to + 1 != ids.end() && idOf(*(to + 1)) - idOf(*to) <= kGap) ++to;
            read(idOf(*from), idOf(*to));
            from = to + 1;
        }
    };
    {
        SqliteStatement rows(db.handle(),
                             "SELECT receiptId, vat, amount, specialRegId, negativeTypeId FROM Item "
                             "WHERE receiptId BETWEEN ? AND ? ORDER BY receiptId, vat");
        const ConnectionLock lock(db.handle());
        auto current = receipts.begin();
        std::int64_t lastRegulation = 0, lastKind = 0;
        double* regulationSum = nullptr;
        CountedAmount* kindTotal = nullptr;
        bool partOpen = false;
        double vat = 0, part = 0;
        const auto closePart = [&] {
            if (!partOpen || !current->vatCounted) return;
            // As SQL would: ROUND(sum, 2), and its VAT ROUND(rounded / (100 + vat) * vat, 2).
            const double amount = round(part);
            VatAmount& total = summary.vats[vat];
            total.amount += amount;
            total.tax += round(amount / (100 + vat) * vat);
        };
        const auto readRange = [&](std::int64_t from, std::int64_t to) {
            rows.bind(from, to);
            while (current != receipts.end() && rows.step()) {
                const std::int64_t id = rows.columnInt64(0);
                if (id != current->id) {
                    closePart();
                    partOpen = false;
                    // Both passes read the same rows in the same order, inside one transaction.
                    while (current != receipts.end() && current->id < id) ++current;
                    if (current == receipts.end()) break;
                }
                // Another receipt's items, or a return's.
                if (current->id != id || !current->itemsCount) continue;
                const double rate = rows.columnDouble(1);
                const double amount = rows.columnDouble(2);
                if (!partOpen || rate != vat) {
                    closePart();
                    vat = rate;
                    part = 0;
                    partOpen = true;
                }
                part += amount;
                // Id 0 (or NULL) names no regulation or kind: such lines are left out by name below
                // anyway. A file uses a handful of ids, so the entry of the last one is kept at hand.
                if (const std::int64_t regulation = rows.columnInt64(3)) {
                    if (regulation != lastRegulation || !regulationSum) {
                        regulationSum = &special[regulation];
                        lastRegulation = regulation;
                    }
                    *regulationSum += amount;
                }
                if (const std::int64_t kindId = rows.columnInt64(4)) {
                    if (kindId != lastKind || !kindTotal) {
                        kindTotal = &negative[kindId];
                        lastKind = kindId;
                    }
                    ++kindTotal->count;
                    kindTotal->amount += amount;
                }
            }
            rows.reset();
        };
        eachRange(
            receipts, [](const ReceiptItems& r) { return r.id; }, readRange);
        if (current != receipts.end()) closePart();
    }

    const auto addTender = [&summary](std::int64_t tag, double value) {
        const auto key = static_cast<std::int16_t>(tag < INT16_MIN || tag > INT16_MAX ? 0 : tag);
        summary.tenders[key] += value;
    };
    {
        // The paying receipts' tenders by ranges of the tender index, in receipt order, without visiting
        // any receipt again.
        SqliteStatement tenders(db.handle(),
                                "SELECT receiptId, tag, value FROM Tender WHERE receiptId BETWEEN ? AND ? "
                                "ORDER BY receiptId");
        const ConnectionLock lock(db.handle());
        auto next = paying.begin();
        eachRange(
            paying, [](std::int64_t id) { return id; },
            [&](std::int64_t from, std::int64_t to) {
                tenders.bind(from, to);
                while (tenders.step()) {
                    const std::int64_t id = tenders.columnInt64(0);
                    while (next != paying.end() && *next < id) ++next;
                    if (next == paying.end()) break;
                    if (*next == id) addTender(tenders.columnInt64(1), tenders.columnDouble(2));
                }
                tenders.reset();
            });
    }

    if (!special.empty()) {
        const auto names = namesOf(db, "SELECT id, name FROM SpecialReg");
        for (const auto& [id, amount] : special) {
            // Of two regulations with one name, the later one stands.
            if (auto it = names.find(id); it != names.end()) summary.specialRegulations[it->second] = amount;
        }
    }
    if (!negative.empty()) {
        const auto names = namesOf(db, "SELECT id, name FROM NegativeType");
        for (const auto& [id, counted] : negative) {
            // Kinds that share a name add up.
            const auto it = names.find(id);
            if (it == names.end()) continue;
            CountedAmount& total = summary.negative[it->second];
            total.count += counted.count;
            total.amount += counted.amount;
        }
    }

    return reading;
}

}  // namespace

SummaryReading SalesDatabase::readSaleSummary(const char* chduId, ReportKind kind, const Interval& interval,
                                              std::time_t now) {
    requireChdu(chduId);
    SqliteDatabase& db = *db_;
    Transaction transaction(db);
    SummaryReading reading = readWithin(db, chduId, kind, interval, now);
    transaction.commit();
    return reading;
}

SaleSummary SalesDatabase::getSaleSummary(const char* chduId, ReportKind kind, const Interval& interval) {
    requireChdu(chduId);
    if (kind != ReportKind::Daily) return readSaleSummary(chduId, kind, interval, std::time(nullptr)).summary;
    DailyClosing closing(*db_, chduId, std::time(nullptr));
    closing.close();
    return closing.summary();
}

DailyClosing SalesDatabase::dailyClosing(const char* chduId) {
    requireChdu(chduId);
    return DailyClosing(*db_, chduId, std::time(nullptr));
}

std::vector<PendingClosing> SalesDatabase::pendingClosings() {
    SqliteDatabase& db = *db_;
    std::vector<PendingClosing> pending;
    SqliteResult rows =
        db.statement(
              "SELECT id, okpBefore, slipWhole FROM DailySummary WHERE okpBefore IS NOT NULL ORDER BY id")
            ->fetch();
    if (rows.hasRow()) {
        do {
            pending.push_back(PendingClosing{rows.get<std::int64_t>("id"), rows.get<std::string>("okpBefore"),
                                             rows.get<std::int64_t>("slipWhole") != 0});
        } while (rows.next());
    }
    return pending;
}

void SalesDatabase::markClosingWhole(std::int64_t id) {
    SqliteDatabase& db = *db_;
    Transaction transaction(db, Transaction::Write);
    SqliteStatement(db.handle(), "UPDATE DailySummary SET slipWhole = 1 WHERE id = ?").bind(id).execute();
    transaction.commit();
}

void SalesDatabase::settleClosing(std::int64_t id, bool printed) {
    SqliteDatabase& db = *db_;
    Transaction transaction(db, Transaction::Write);
    if (printed) {
        SqliteStatement(db.handle(), "UPDATE DailySummary SET okpBefore = NULL WHERE id = ?")
            .bind(id)
            .execute();
    } else {
        SqliteStatement(db.handle(), "UPDATE Receipt SET summaryId = 0 WHERE summaryId = ?")
            .bind(id)
            .execute();
        SqliteStatement(db.handle(), "DELETE FROM DailySummary WHERE id = ?").bind(id).execute();
    }
    transaction.commit();
}

bool SalesDatabase::hasBillClosing(const zelvo::core::BillIdentity& bill) {
    if (bill.digest.empty()) return false;
    SqliteDatabase& db = *db_;
    // One statement reads in a transaction of its own.
    if (!bill.fromFile) {
        return db
            .statement("SELECT 1 FROM DailySummary WHERE okpBefore IS NULL AND billDigest = ? AND billModified "
                       "IS NULL AND answered = 0 LIMIT 1")
            ->bind(bill.digest)
            .step();
    }
    return db
        .statement(
            "SELECT 1 FROM DailySummary WHERE okpBefore IS NULL AND billModified = ? AND billDigest = ? AND "
            "billDevice = ? AND billInode = ? AND billSize = ? LIMIT 1")
        ->bind(bill.fileModified, bill.digest, bill.fileDevice, bill.fileInode, bill.fileSize)
        .step();
}

DailyClosing::DailyClosing(SqliteDatabase& db, const char* chduId, std::time_t now)
    : db_(db),
      transaction_(db, Transaction::Write),
      reading_(readWithin(db, chduId, ReportKind::Daily, Interval{}, now)) {}

std::int64_t DailyClosing::close() { return closeWith(nullptr, {}); }

std::int64_t DailyClosing::reserve(const std::string& okpBefore, const zelvo::core::BillIdentity& bill) {
    return closeWith(&okpBefore, bill);
}

std::int64_t DailyClosing::closeWith(const std::string* okpBefore, const zelvo::core::BillIdentity& bill) {
    if (closed_) throw std::logic_error("The daily closing is already closed");
    closed_ = true;
    std::int64_t summaryId = 0;
    if (!reading_.counted.empty()) {
        if (okpBefore && !bill.digest.empty() && !bill.fromFile) {
            // Known by its bytes alone: sent again before it was answered, it is answered from the closing.
            SqliteStatement(db_.handle(), "INSERT INTO DailySummary(okpBefore,billDigest) VALUES(?,?)")
                .bind(*okpBefore, bill.digest)
                .execute();
        } else if (okpBefore && bill.fromFile && !bill.digest.empty()) {
            SqliteStatement(db_.handle(),
                            "INSERT INTO DailySummary(okpBefore,billDigest,billDevice,billInode,billSize,"
                            "billModified) VALUES(?,?,?,?,?,?)")
                .bind(*okpBefore, bill.digest, bill.fileDevice, bill.fileInode, bill.fileSize,
                      bill.fileModified)
                .execute();
        } else if (okpBefore) {
            SqliteStatement(db_.handle(), "INSERT INTO DailySummary(okpBefore) VALUES(?)")
                .bind(*okpBefore)
                .execute();
        } else {
            db_.exec("INSERT INTO DailySummary DEFAULT VALUES");
        }
        summaryId = db_.lastInsertRowId();
        // Only what the summary counted: the write lock held since the reading kept out any other sale.
        SqliteStatement closeOne(db_.handle(),
                                 "UPDATE Receipt SET summaryId = ? WHERE id = ? AND summaryId == 0");
        for (std::int32_t id : reading_.counted) closeOne.bind(summaryId, id).execute().reset();
    }
    transaction_.commit();
    return summaryId;
}

}  // namespace zelvo::store
