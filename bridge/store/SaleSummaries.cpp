#include "bridge/store/SaleSummaries.h"

#include <cctype>
#include <map>
#include <stdexcept>

namespace zelvo::lm8200::dal::SalesStore {

namespace {

// Runs the statement with the clause's parameters bound.
SqliteResult run(SqliteDatabase& db, const std::string& sql, const WhereClause& where) {
    SqliteStatement statement(db.handle(), sql);
    statement.bindTexts(where.parameters);
    return statement.fetch();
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
            where.text += " AND (Receipt.date LIKE ?)";
            where.parameters.push_back(monthKey(localTime(now)) + "%");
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
                where.text += " AND (Receipt.date LIKE ?)";
                where.parameters.push_back(monthKey(localTime(static_cast<std::time_t>(interval.dateFrom))) +
                                           "%");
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

// Every figure and the list of counted receipts, read inside the caller's transaction so that they come
// from the same rows.
SummaryReading readWithin(SqliteDatabase& db, const char* chduId, ReportKind kind, const Interval& interval,
                          std::time_t now) {
    const WhereClause where = buildWhereClause(chduId, kind, interval, now);
    const std::string& w = where.text;
    SummaryReading reading;
    SaleSummary& summary = reading.summary;
    summary.reportKind = static_cast<std::int32_t>(kind);

    SqliteResult r =
        run(db,
            "SELECT MAX(Receipt.date) AS maxDate,MIN(Receipt.date) AS minDate, MAX(Receipt.uniqueNumber) "
            "AS maxNum, MIN(Receipt.uniqueNumber) AS minNum FROM Receipt " +
                w,
            where);
    if (!r.hasRow() || r.get<std::string>("minDate").empty()) return reading;
    summary.dateFrom = r.get<std::tm>("minDate");
    summary.dateTo = r.get<std::tm>("maxDate");
    summary.numberFrom = sequenceNumber(r.get<std::string>("minNum"));
    summary.numberTo = sequenceNumber(r.get<std::string>("maxNum"));

    r = run(
        db,
        "SELECT Receipt.type,SUM(ROUND(Receipt.amount,2)) AS value,COUNT(Receipt.type) AS cnt FROM Receipt " +
            w + " GROUP BY Receipt.type",
        where);
    if (!r.hasRow()) return reading;
    do {
        summary.activities.emplace(r.get<char>("type"),
                                   CountedAmount{r.get<std::uint32_t>("cnt"), r.get<double>("value")});
    } while (r.next());

    // The VAT of each receipt's part at a rate is rounded on its own, as on the receipt. SQLite rounds; the
    // parts are added up here, which spares sorting them by rate.
    {
        SqliteStatement parts(
            db.handle(),
            "SELECT A.vat, A.sum, ROUND(A.sum/(100+A.vat) * A.vat,2) FROM ( SELECT Item.vat AS vat, "
            "ROUND(SUM(Item.amount),2) AS sum FROM Item JOIN Receipt ON Receipt.id = Item.receiptId " +
                w + " AND Receipt.type != 'B' AND Receipt.type != 'N' GROUP BY Receipt.id,Item.vat) A");
        parts.bindTexts(where.parameters);
        while (parts.step()) {
            VatAmount& total = summary.vats[parts.columnDouble(0)];
            total.amount += parts.columnDouble(1);
            total.tax += parts.columnDouble(2);
        }
    }

    r = run(db, "SELECT DISTINCT SUM(ROUND(amount,2)) AS sum FROM Receipt " + w + " AND Receipt.type == 'B'",
            where);
    if (r.hasRow()) summary.invoiceAmount = r.get<double>("sum");

    r = run(db,
            "SELECT Tender.tag AS tag, SUM(Tender.value) AS sum FROM Tender JOIN Receipt ON Receipt.id = "
            "Tender.receiptId " +
                w + " AND Receipt.type != 'N' GROUP BY Tender.tag",
            where);
    if (r.hasRow()) {
        do {
            summary.tenders.emplace(r.get<std::int16_t>("tag"), r.get<double>("sum"));
        } while (r.next());
    }

    // Special regulations and negative kinds in one pass over the items, named by their lookup tables.
    std::map<std::int64_t, double> special;
    std::map<std::int64_t, CountedAmount> negative;
    {
        SqliteStatement items(
            db.handle(),
            "SELECT Item.specialRegId, Item.negativeTypeId, Item.amount FROM Item JOIN Receipt ON "
            "Receipt.id = Item.receiptId " +
                w +
                " AND Receipt.type != 'N' AND (Item.specialRegId IS NOT NULL OR "
                "Item.negativeTypeId IS NOT NULL)");
        items.bindTexts(where.parameters);
        while (items.step()) {
            const double amount = items.columnDouble(2);
            if (!items.columnIsNull(0)) special[items.columnInt64(0)] += amount;
            if (!items.columnIsNull(1)) {
                CountedAmount& total = negative[items.columnInt64(1)];
                ++total.count;
                total.amount += amount;
            }
        }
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

    if (kind == ReportKind::Daily) {
        SqliteStatement ids(db.handle(), "SELECT Receipt.id FROM Receipt " + w);
        ids.bindTexts(where.parameters);
        while (ids.step()) reading.counted.push_back(static_cast<std::int32_t>(ids.columnInt64(0)));
    }
    return reading;
}

}  // namespace

SummaryReading readSaleSummary(SqliteDatabase& db, const char* chduId, ReportKind kind,
                               const Interval& interval, std::time_t now) {
    Transaction transaction(db);
    SummaryReading reading = readWithin(db, chduId, kind, interval, now);
    transaction.commit();
    return reading;
}

SaleSummary getSaleSummary(SqliteDatabase& db, const char* chduId, ReportKind kind,
                           const Interval& interval) {
    if (kind != ReportKind::Daily)
        return readSaleSummary(db, chduId, kind, interval, std::time(nullptr)).summary;
    DailyClosing closing(db, chduId, std::time(nullptr));
    closing.close();
    return closing.summary();
}

}  // namespace zelvo::lm8200::dal::SalesStore

namespace zelvo::lm8200::dal {

DailyClosing::DailyClosing(SqliteDatabase& db, const char* chduId, std::time_t now)
    : db_(db),
      transaction_(db, Transaction::Write),
      reading_(SalesStore::readWithin(db, chduId, ReportKind::Daily, Interval{}, now)) {}

std::int64_t DailyClosing::close() {
    if (closed_) throw std::logic_error("The daily closing is already closed");
    closed_ = true;
    std::int64_t summaryId = 0;
    if (!reading_.counted.empty()) {
        db_.exec("INSERT INTO DailySummary DEFAULT VALUES");
        summaryId = db_.lastInsertRowId();
        // Only what the summary counted: the write lock held since the reading kept out any other sale.
        SqliteStatement closeOne(db_.handle(),
                                 "UPDATE Receipt SET summaryId = ? WHERE id = ? AND summaryId == 0");
        for (std::int32_t id : reading_.counted) closeOne.bind(summaryId, id).execute().reset();
    }
    transaction_.commit();
    return summaryId;
}

}  // namespace zelvo::lm8200::dal
