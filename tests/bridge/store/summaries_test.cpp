/*
 * Checks sale summaries from the filter SQL to the printed slip. Sales go in through the sales
 * database, their date, number and status are then set by SQL, and summaries are read back at a
 * fixed time. Most expected figures are sums of small amounts, often powers of two, so a wrong
 * total shows which sales were counted. Daily closings change the store and hold a transaction, so
 * the order of storing, closing and reading matters in those tests. The last part formats
 * summaries built by hand and compares the text exactly.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "StoreFixture.h"
#include "bridge/store/SaleSummaries.h"
#include "bridge/store/SalesDatabase.h"
#include "platform/Cp1250Literal.h"
#include "tests/support/Calendar.h"
#include "tests/support/ScopedTimeZone.h"

using zelvo::core::Interval;
using zelvo::core::ReportKind;
using zelvo::core::SaleSummary;

using namespace zelvo::store;

namespace {

using test_support::utcTime;

// Noon UTC on 13 December 2026 stands for now wherever a test passes the time itself. With it a
// monthly summary means December 2026, and a range that runs through today ends with the 13th.
const std::time_t kNow = utcTime(2026, 12, 13, 12);

using test_support::ScopedTimeZone;

// Builds a line of quantity 1. strncpy copies at most four bytes and adds no terminator after a
// code of four characters, so anything beyond them stays as SaleItem itself set it up.
zelvo::core::SaleItem item(const char* esc, double amount, std::int16_t vat) {
    zelvo::core::SaleItem i;
    std::strncpy(i.escSeq, esc, 4);
    i.amount = amount;
    i.vat = vat;
    i.quantity = 1;
    return i;
}

// One receipt as a test wants it in the file. The defaults describe a sale that counts: errCode is
// 1, the value the summary filter asks for, the date lies on the day of kNow, and the CHDU is the
// one the fixture reads by default. A test changes just the fields it is about.
struct Stored {
    char type = 'b';
    double amount = 0;
    std::vector<zelvo::core::SaleItem> items;
    std::vector<zelvo::core::SaleTender> tenders;
    std::string date = "2026-12-13 09:00:00";
    std::string uniqueNumber = "";
    const char* chdu = "CHDU-1";
    int errCode = 1;
};

class Summaries : public ::testing::Test {
  protected:
    // The zone is state of the whole process, and it decides which calendar day a time_t falls on.
    // It is pinned to UTC so that the date keys do not depend on the machine.
    static void SetUpTestSuite() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }

    ScratchFolder folder;
    // The folder is declared first and therefore destroyed last, after the service has closed its
    // file. db refers to the connection inside the service, so SQL run by a test shares the
    // service's transactions.
    SalesDatabase service{folder.file("sales.db").c_str()};
    SqliteDatabase& db = service.connection();

    // addSale takes no date, number or status from here, so the row is stored first and then
    // updated. Its items and tenders are already in place at that point. The returned id is the
    // receipt's key for later updates.
    std::int32_t put(const Stored& s) {
        zelvo::core::SaleRecord record;
        record.type = s.type;
        record.amount = s.amount;
        record.items = s.items;
        record.tenders = s.tenders;
        const std::int32_t id = service.addSale(s.chdu, record);
        SqliteStatement(db.handle(),
                        "UPDATE Receipt SET date = ?, uniqueNumber = ?, errCode = ? WHERE id = ?", s.date,
                        s.uniqueNumber, s.errCode, id)
            .execute();
        return id;
    }
    // A plain sale of `amount` at 20 %, paid with tender 1.
    std::int32_t sale(double amount, std::string date = "2026-12-13 09:00:00", std::string number = "",
                      const char* chdu = "CHDU-1", int errCode = 1) {
        // Item, tender and receipt carry the same amount, so the movements, the VAT turnover and
        // the payments of a summary can be checked against one number.
        Stored s;
        s.amount = amount;
        s.items = {item("1NNN", amount, 20)};
        s.tenders = {{1, amount}};
        s.date = std::move(date);
        s.uniqueNumber = std::move(number);
        s.chdu = chdu;
        s.errCode = errCode;
        return put(s);
    }
    // Reads without closing anything, so it may be repeated. getSaleSummary with the Daily kind is
    // different: it closes the sales it counted.
    SaleSummary read(ReportKind kind, const Interval& interval = {}, const char* chdu = "CHDU-1") {
        return service.readSaleSummary(chdu, kind, interval, kNow).summary;
    }
    // Adds up the movements of every type, including deposits, withdrawals and 'N' documents, so
    // it answers which receipts were counted rather than what the turnover was.
    double total(const SaleSummary& s) {
        double sum = 0;
        for (const auto& [type, t] : s.activities) sum += t.amount;
        return sum;
    }
    std::string one(const std::string& sql) { return scalar(db, sql); }
};

TEST(WhereClause, KindsAndIntervalFlags) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const std::string base = "WHERE (chduId == ? OR chduId IS NULL) AND Receipt.errCode == 1";
    // The flags are bits. In the cases below 1 asks for a date range, 2 for a number range and 4
    // for the month of dateFrom. With 5 both date bits are set and the range wins, and with 3 the
    // date and number conditions are joined by AND.
    auto interval = [](std::uint8_t flags, std::time_t from, std::time_t to, std::string nFrom = "",
                       std::string nTo = "") {
        Interval i;
        i.flags = flags;
        i.dateFrom = from;
        i.dateTo = to;
        i.numberFrom = std::move(nFrom);
        i.numberTo = std::move(nTo);
        return i;
    };
    // The end key of a date range is the day after the last one. Stored dates carry a time, and as
    // text "2026-12-12 23:59:59" sorts before "2026-12-13" while "2026-12-13 00:00:00" sorts after
    // it, so BETWEEN takes in the whole of the 12th and nothing of the 13th.
    const std::time_t dec1 = utcTime(2026, 12, 1), dec12 = utcTime(2026, 12, 12);
    struct Case {
        ReportKind kind;
        Interval interval;
        std::string tail;
        std::vector<std::string> parameters;
    } cases[] = {
        {ReportKind::Daily, {}, " AND Receipt.summaryId == 0", {}},
        {ReportKind::Intermediate, {}, " AND Receipt.summaryId == 0", {}},
        // A range of the date index; December's ends where January's begins.
        {ReportKind::Monthly, {}, " AND (Receipt.date >= ? AND Receipt.date < ?)", {"2026-12", "2027-01"}},
        {ReportKind::Interval, interval(0, dec1, dec12), "", {}},
        {ReportKind::Interval,
         interval(1, dec1, dec12),
         " AND (Receipt.date BETWEEN ? AND ?)",
         {"2026-12-01", "2026-12-13"}},
        // An end before the start runs through today.
        {ReportKind::Interval,
         interval(1, dec12, dec1),
         " AND (Receipt.date BETWEEN ? AND ?)",
         {"2026-12-12", "2026-12-14"}},
        {ReportKind::Interval,
         interval(5, dec1, dec12),
         " AND (Receipt.date BETWEEN ? AND ?)",
         {"2026-12-01", "2026-12-13"}},
        {ReportKind::Interval,
         interval(4, utcTime(2026, 11, 30, 23), 0),
         " AND (Receipt.date >= ? AND Receipt.date < ?)",
         {"2026-11", "2026-12"}},
        {ReportKind::Interval,
         interval(2, 0, 0, "20261200001", "20261200009"),
         " AND (Receipt.uniqueNumber BETWEEN ? AND ?)",
         {"20261200001", "20261200009"}},
        {ReportKind::Interval,
         interval(2, 0, 0, "20261200001"),
         " AND (Receipt.uniqueNumber > ?)",
         {"20261200001"}},
        {ReportKind::Interval,
         interval(2, 0, 0, "", "20261200009"),
         " AND (Receipt.uniqueNumber < ?)",
         {"20261200009"}},
        {ReportKind::Interval, interval(2, 0, 0), "", {}},
        {ReportKind::Interval,
         interval(3, dec1, dec12, "20261200001"),
         " AND (Receipt.date BETWEEN ? AND ?) AND (Receipt.uniqueNumber > ?)",
         {"2026-12-01", "2026-12-13", "20261200001"}},
        {static_cast<ReportKind>(7), {}, "", {}},
    };
    for (const auto& c : cases) {
        // The CHDU id contains a quote. It must turn up unchanged as the first parameter and leave
        // the text alone, whose placeholders take the parameters in the order listed.
        const WhereClause where = buildWhereClause("X'1", c.kind, c.interval, kNow);
        EXPECT_EQ(where.text, base + c.tail) << c.tail;
        std::vector<std::string> parameters = {"X'1"};
        parameters.insert(parameters.end(), c.parameters.begin(), c.parameters.end());
        EXPECT_EQ(where.parameters, parameters) << c.tail;
    }
}

// A range ends with the key of the next calendar date, whatever the length of the day: Bratislava's
// clocks go back an hour on 25 October 2026 and forward an hour on 29 March 2026.
TEST(WhereClause, DayRangesEndOnTheNextCalendarDate) {
    const ScopedTimeZone zone("Europe/Bratislava");
    struct Case {
        const char* name;
        std::time_t to;
        std::time_t now;
        const char* end;
    } cases[] = {
        {"first hour of the 25-hour day", utcTime(2026, 10, 24, 22, 30), 0, "2026-10-26"},
        {"last hour of the 25-hour day", utcTime(2026, 10, 25, 22, 30), 0, "2026-10-26"},
        {"eve of the 23-hour day", utcTime(2026, 3, 28, 22, 30), 0, "2026-03-29"},
        {"last hour of the 23-hour day", utcTime(2026, 3, 29, 21, 30), 0, "2026-03-30"},
        {"new year's eve", utcTime(2026, 12, 31, 22, 30), 0, "2027-01-01"},
        {"now, in the first hour of the 25-hour day", 0, utcTime(2026, 10, 24, 22, 30), "2026-10-26"},
    };
    // Adding 24 hours would give wrong ends. 24 October 22:30 UTC is 00:30 on the 25th in
    // Bratislava, and a day's worth of seconds later it is 23:30, still the 25th. 28 March 22:30
    // UTC is 23:30 on the 28th, and 24 hours later it is already 00:30 on the 30th, one date too
    // far.
    for (const Case& c : cases) {
        Interval interval;
        interval.flags = Interval::kDateRange;
        interval.dateFrom = utcTime(2026, 3, 1);
        interval.dateTo = c.to;  // 0 lies before the start: the range runs to now
        const WhereClause where = buildWhereClause("C", ReportKind::Interval, interval, c.now);
        // The three parameters are the CHDU id, the first day and the day after the last one.
        ASSERT_EQ(where.parameters.size(), 3u) << c.name;
        EXPECT_EQ(where.parameters[1], "2026-03-01") << c.name;
        EXPECT_EQ(where.parameters[2], c.end) << c.name;
    }
}

TEST_F(Summaries, ARangeEndingInTheFirstHourOfTheLongDayCountsThatDay) {
    const ScopedTimeZone zone("Europe/Bratislava");
    sale(1, "2026-10-24 23:59:59");
    sale(2, "2026-10-25 02:30:00");  // an hour that comes twice
    sale(4, "2026-10-25 23:59:59");
    sale(8, "2026-10-26 00:00:01");
    Interval interval;
    interval.flags = Interval::kDateRange;
    interval.dateFrom = interval.dateTo = utcTime(2026, 10, 24, 22, 30);  // 00:30 local, summer time
    // The range covers the 25th alone: 2 + 4 = 6. Losing the late sale would give 2, and letting
    // in a neighbouring day would add 1 or 8.
    EXPECT_DOUBLE_EQ(total(read(ReportKind::Interval, interval)), 6);
}

TEST_F(Summaries, AnEmptyStoreGivesAnEmptySummaryAndClosesNothing) {
    // This is the call that closes a day. With nothing counted it must not write a DailySummary
    // row, which the count further down confirms.
    const SaleSummary s = service.getSaleSummary("CHDU-1", ReportKind::Daily, {});
    EXPECT_EQ(s.reportKind, 0);
    EXPECT_EQ(s.dateFrom.tm_year, 0);
    EXPECT_EQ(s.numberFrom + s.numberTo, 0u);
    EXPECT_EQ(s.invoiceAmount, 0);
    EXPECT_TRUE(s.vats.empty() && s.tenders.empty() && s.activities.empty() && s.negative.empty() &&
                s.specialRegulations.empty());
    EXPECT_EQ(one("SELECT COUNT(*) AS v FROM DailySummary"), "0");
    EXPECT_EQ(read(ReportKind::Monthly).reportKind, 1);
}

TEST_F(Summaries, EveryFigureOfAFullSummary) {
    Stored receipt;
    receipt.amount = 185.0;
    receipt.uniqueNumber = "20261200003";
    receipt.date = "2026-12-13 08:05:09";
    receipt.items = {item("1NNN", 120, 20),  item("2NNN", 55, 10), item("3NNP", 3, 0),
                     item("3NNN", 5, 0),     item("3NNZ", 2, 0),   item("4ANN", -4.5, 20),
                     item("6DNZ", -1.25, 0), item("8NNN", 0.5, 20)};
    receipt.tenders = {{1, 150}, {3, 35}};
    put(receipt);

    Stored invoice;
    invoice.type = 'B';
    invoice.amount = 30.504;
    invoice.uniqueNumber = "20261200007";
    invoice.date = "2026-12-13 17:45:00";
    invoice.items = {item("1NNN", 30.5, 20)};
    invoice.tenders = {{1, 30.5}};
    invoice.chdu = nullptr;  // a sale without a CHDU id counts for every CHDU
    put(invoice);

    Stored invalid;  // 'N' counts only among the movements
    invalid.type = 'N';
    invalid.amount = 9;
    invalid.uniqueNumber = "20261200005";
    invalid.items = {item("4ANN", 9, 20), item("3NNP", 9, 0)};
    invalid.tenders = {{2, 9}};
    put(invalid);

    Stored withdrawal;
    withdrawal.type = 'v';
    withdrawal.amount = -20;
    withdrawal.uniqueNumber = "20261200004";
    withdrawal.tenders = {{1, -20}};
    put(withdrawal);

    sale(1000, "2026-12-13 10:00:00", "20261200006", "CHDU-2");       // another CHDU
    sale(1000, "2026-12-13 10:00:00", "20261200008", "CHDU-1", 0);    // pending
    sale(1000, "2026-12-13 10:00:00", "20261200009", "CHDU-1", -21);  // failed

    // The figures below come from the first receipt, the invoice, the 'N' document and the
    // withdrawal. The three sales of 1000 are large enough to spoil any sum they slip into.
    const SaleSummary s = read(ReportKind::Intermediate);
    EXPECT_EQ(dateTimeText(s.dateFrom), "2026-12-13 08:05:09");
    EXPECT_EQ(dateTimeText(s.dateTo), "2026-12-13 17:45:00");
    // The numbers are what follows the first six digits of the unique number, so 20261200003 gives
    // 3. The smallest and largest come from the first receipt and the invoice, although the
    // receipts were not stored in number order.
    EXPECT_EQ(s.numberFrom, 3u);
    EXPECT_EQ(s.numberTo, 7u);

    ASSERT_EQ(s.activities.size(), 4u);
    EXPECT_EQ(s.activities.at('b').count, 1u);
    EXPECT_EQ(s.activities.at('b').amount, 185);
    EXPECT_EQ(s.activities.at('B').amount, 30.5);  // rounded to the cent
    EXPECT_EQ(s.activities.at('N').count, 1u);
    EXPECT_EQ(s.activities.at('v').amount, -20);

    ASSERT_EQ(s.vats.size(), 3u);  // neither 'B' nor 'N'
    // At 20 %: 120 - 4.50 + 0.50 = 116, of which the tax is 116 / 120 * 20 = 19.33. The zero rate
    // takes in the special items as well: 3 + 5 + 2 - 1.25 = 8.75.
    EXPECT_DOUBLE_EQ(s.vats.at(20).amount, 116);
    EXPECT_DOUBLE_EQ(s.vats.at(20).tax, 19.33);
    EXPECT_DOUBLE_EQ(s.vats.at(10).amount, 55);
    EXPECT_DOUBLE_EQ(s.vats.at(10).tax, 5);
    EXPECT_DOUBLE_EQ(s.vats.at(0).amount, 8.75);
    EXPECT_EQ(s.vats.at(0).tax, 0);

    EXPECT_DOUBLE_EQ(s.invoiceAmount, 30.5);
    ASSERT_EQ(s.tenders.size(), 2u);  // tender 2 paid only the 'N' document
    // 150 from the receipt, 30.50 from the invoice and -20 from the withdrawal make 160.50, so
    // payments include movements that the VAT lines leave out.
    EXPECT_DOUBLE_EQ(s.tenders.at(1), 160.5);
    EXPECT_DOUBLE_EQ(s.tenders.at(3), 35);

    ASSERT_EQ(s.specialRegulations.size(), 3u);
    EXPECT_DOUBLE_EQ(s.specialRegulations.at("OOD"), 5);
    EXPECT_DOUBLE_EQ(s.specialRegulations.at("PDP"), 3);
    // The sale item ending in Z brings 2 and the voucher ending in Z takes 1.25 away. A negative
    // item thus counts both under its regulation and among the negative items.
    EXPECT_DOUBLE_EQ(s.specialRegulations.at("ZP"), 0.75);

    ASSERT_EQ(s.negative.size(), 3u);
    EXPECT_EQ(s.negative.at(W1250("Vrátenie tovaru")).count, 1u);
    EXPECT_DOUBLE_EQ(s.negative.at(W1250("Vrátenie tovaru")).amount, -4.5);
    EXPECT_DOUBLE_EQ(s.negative.at(W1250("Výmenný poukaz")).amount, -1.25);
    // The kind of item decides what is listed here, not the sign: this one has a positive amount
    // and is listed all the same.
    EXPECT_DOUBLE_EQ(s.negative.at(W1250("Vratné obaly")).amount, 0.5);

    // The other CHDU sees its own sale and the one without an id.
    const SaleSummary other = read(ReportKind::Intermediate, {}, "CHDU-2");
    // Two movement types remain: the other CHDU's own sale of 1000 and the invoice of 30.50 that
    // carries no id.
    EXPECT_EQ(other.activities.size(), 2u);
    EXPECT_DOUBLE_EQ(total(other), 1030.5);
    // A CHDU id is a value, never SQL.
    const SaleSummary injected = read(ReportKind::Intermediate, {}, "x' OR 1=1 OR chduId == '");
    // The odd id matches no stored CHDU, so what is left is the invoice without an id. Had the
    // text been run as SQL, the sales of 1000 would appear in the total.
    EXPECT_DOUBLE_EQ(total(injected), 30.5);
}

// The tenders of the counted receipts, whether they lie close together or far apart in the file, and
// never those of a receipt between them that is not counted.
TEST_F(Summaries, TendersOfCountedReceiptsCloseTogetherAndFarApart) {
    sale(10);
    sale(1000, "2026-12-13 10:00:00", "", "CHDU-1", 0);  // pending
    sale(5);
    EXPECT_DOUBLE_EQ(read(ReportKind::Intermediate).tenders.at(1), 15);

    // Inserts with a chosen id, which addSale does not offer, to put wide gaps between the counted
    // receipts. The statement names no totals column, so these rows are not written the way
    // addSale writes them.
    const auto stored = [this](std::int64_t id, int errCode, double paid) {
        SqliteStatement(
            db.handle(),
            "INSERT INTO Receipt(id,chduId,type,amount,isParagon,number,uniqueNumber,errCode,date) "
            "VALUES(?,'CHDU-1','b',?,0,0,'',?,'2026-12-13 11:00:00')",
            id, paid, errCode)
            .execute();
        SqliteStatement(db.handle(), "INSERT INTO Tender(receiptId,tag,value) VALUES(?,1,?)", id, paid)
            .execute();
    };
    stored(500000, 0, 700);
    stored(1000000, 1, 20);
    const SaleSummary s = read(ReportKind::Intermediate);
    ASSERT_EQ(s.tenders.size(), 1u);
    // 10 + 5 + 20 = 35. The 700 belongs to a receipt whose id lies between counted ones, so a bare
    // range of receipt ids would wrongly include it.
    EXPECT_DOUBLE_EQ(s.tenders.at(1), 35);
}

// A summary reads the sales it counts through an index and never walks a whole table of sales: on a year's
// file a scan of the receipts, their items or their tenders costs a tenth of a second or more. Every
// statement a summary runs is traced and its plan asked of SQLite.
TEST_F(Summaries, NoSummaryStatementScansATableOfSales) {
    sale(10, "2026-12-13 09:00:00", "20261200001");
    sale(5, "2026-11-20 09:00:00", "20261100001");
    // Far apart in the file, with a sale that is not counted between them.
    SqliteStatement(db.handle(),
                    "INSERT INTO Receipt(id,chduId,type,amount,isParagon,number,uniqueNumber,errCode,date) "
                    "VALUES(500000,'CHDU-1','b',7,0,0,'20261200002',1,'2026-12-13 11:00:00')")
        .execute();
    sale(3, "2026-12-13 12:00:00", "20261200003", "CHDU-1", 0);
    db.exec("INSERT INTO Tender(receiptId,tag,value) VALUES(500000,1,7)");

    std::vector<std::string> statements;
    // A lambda without captures converts to the C function pointer SQLite wants, and the vector
    // travels through the context pointer. sqlite3_sql returns text owned by the statement, so it
    // is copied into a string before the statement goes away.
    const auto traced = [](unsigned, void* into, void* statement, void*) {
        static_cast<std::vector<std::string>*>(into)->push_back(
            sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        return 0;
    };
    Interval days;
    days.flags = Interval::kDateRange;
    days.dateFrom = utcTime(2026, 12, 1);
    days.dateTo = utcTime(2026, 12, 13);
    Interval month;
    month.flags = Interval::kMonth;
    month.dateFrom = utcTime(2026, 11, 15);
    Interval daysAndNumbers = days;
    daysAndNumbers.flags |= Interval::kNumberRange;
    daysAndNumbers.numberFrom = "20261200002";
    daysAndNumbers.numberTo = "20261200009";
    const struct {
        const char* name;
        ReportKind kind;
        Interval interval;
        double total;
    } cases[] = {{"intermediate", ReportKind::Intermediate, {}, 22},
                 {"month", ReportKind::Monthly, {}, 17},
                 {"days", ReportKind::Interval, days, 17},
                 {"a month asked for", ReportKind::Interval, month, 5},
                 {"days and numbers", ReportKind::Interval, daysAndNumbers, 7},
                 {"daily closing", ReportKind::Daily, {}, 22}};
    // The totals tell which sales a case reaches: 10, 5 and 7 are counted and the pending 3 is
    // not. All open sales give 22, December gives 10 + 7 = 17, November gives 5, and the number
    // range starting at 20261200002 leaves 7.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        statements.clear();
        sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, traced, &statements);
        SaleSummary s;
        if (c.kind == ReportKind::Daily) {
            // The closing is read but never closed, so its destructor rolls it back. It is built
            // directly instead of through the service so that the fixed time can be passed.
            DailyClosing closing(db, "CHDU-1", kNow);
            s = closing.summary();
        } else {
            s = read(c.kind, c.interval);
        }
        // Tracing has to stop before the plans are asked for. Otherwise the EXPLAIN statements
        // would be pushed into the very vector the loop below is walking.
        sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(total(s), c.total);
        EXPECT_DOUBLE_EQ(s.tenders.at(1), c.total);
        ASSERT_FALSE(statements.empty());
        for (const std::string& sql : statements) {
            if (sql.rfind("SELECT", 0) != 0) continue;  // BEGIN, COMMIT, ROLLBACK
            // EXPLAIN QUERY PLAN describes a statement without running it, so its parameters can
            // stay unbound. The fourth column, index 3, holds the readable step.
            SqliteStatement plan(db.handle(), "EXPLAIN QUERY PLAN " + sql);
            while (plan.step()) {
                const std::string detail =
                    reinterpret_cast<const char*>(sqlite3_column_text(plan.handle(), 3));
                for (const char* table : {"Receipt", "Item", "Tender"}) {
                    // The plan step must not begin with SCAN and the table name. That also refuses
                    // a walk through a whole index, which SQLite words as a SCAN of the table
                    // using that index. A SEARCH is what passes.
                    EXPECT_NE(detail.rfind(std::string("SCAN ") + table, 0), 0u) << sql << "\n" << detail;
                }
            }
        }
    }
}

TEST_F(Summaries, VatIsRoundedPerReceipt) {
    sale(10);
    sale(10);
    const SaleSummary s = read(ReportKind::Intermediate);
    EXPECT_DOUBLE_EQ(s.vats.at(20).amount, 20);
    // Each receipt gives 10 / 120 * 20 = 1.666..., rounded to 1.67, and two of them make 3.34.
    // Taking the tax from the sum of 20 would give 3.33.
    EXPECT_DOUBLE_EQ(s.vats.at(20).tax, 3.34);
}

// The summary rounds each receipt's part and its VAT to cents exactly as SQLite's ROUND does, also at
// and near half a cent, where a plain round of the scaled value would differ.
TEST_F(Summaries, CentsRoundAsSqliteRounds) {
    const double amounts[] = {1.005,  1.115,  2.675,      0.125,     0.285,        10.345,
                              -1.115, -0.125, 123456.785, 0.0049999, 7.7749999999, 19.99};
    for (const double amount : amounts) {
        SCOPED_TRACE(amount);
        // Empties the sales before each amount, so that the summary consists of a single rounded
        // value and no sum hides a difference.
        db.exec("DELETE FROM Item; DELETE FROM Tender; DELETE FROM Receipt");
        sale(amount);
        // SQLite itself supplies the expected values. The part is rounded first and the tax is
        // taken from the rounded part, as for 19.99: 19.99 / 120 * 20 = 3.3317, which gives 3.33.
        // ?1 appears twice but is bound once.
        SqliteStatement expected(db.handle(), "SELECT ROUND(?1, 2), ROUND(ROUND(?1, 2) / 120 * 20, 2)");
        expected.bind(amount);
        ASSERT_TRUE(expected.step());
        const SaleSummary s = read(ReportKind::Intermediate);
        ASSERT_EQ(s.vats.count(20), 1u);
        // EXPECT_EQ on doubles asks for exactly the same value, where EXPECT_DOUBLE_EQ would let
        // the last bits differ.
        EXPECT_EQ(s.vats.at(20).amount, expected.columnDouble(0));
        EXPECT_EQ(s.vats.at(20).tax, expected.columnDouble(1));
        EXPECT_EQ(s.activities.at('b').amount, expected.columnDouble(0));
    }
}

TEST_F(Summaries, NamesSharedByTwoRows) {
    db.exec(
        "UPDATE SpecialReg SET name = 'OOD' WHERE id = 2; UPDATE NegativeType SET name = 'Z' WHERE id IN (1, "
        "2)");
    Stored s;
    // The two regulated items now share the name OOD and the kinds 4A and 4B share the name Z. The
    // amounts 5 and 3, and -1, -2 and -3, make a sum distinguishable from an overwritten entry: 3
    // rather than 8 above, -6 below.
    s.items = {item("3NNN", 5, 0), item("3NNP", 3, 0), item("4ANN", -1, 20), item("4BNN", -2, 20),
               item("4BNN", -3, 20)};
    put(s);
    const SaleSummary summary = read(ReportKind::Intermediate);
    EXPECT_DOUBLE_EQ(summary.specialRegulations.at("OOD"), 3);  // the later row stands
    EXPECT_EQ(summary.negative.at("Z").count, 3u);              // both kinds add up
    EXPECT_DOUBLE_EQ(summary.negative.at("Z").amount, -6);
}

TEST_F(Summaries, UniqueNumbersOfAnotherLengthGiveZero) {
    // One number has ten digits and the other twelve, while the form that yields a sequence number
    // has eleven. Both must give 0 instead of digits cut from the wrong place.
    sale(1, "2026-12-13 09:00:00", "2026120001");
    sale(1, "2026-12-13 09:00:00", "202612000012");
    const SaleSummary s = read(ReportKind::Intermediate);
    EXPECT_EQ(s.numberFrom, 0u);
    EXPECT_EQ(s.numberTo, 0u);
}

TEST_F(Summaries, DailyClosingCountsAndClosesEachSaleOnce) {
    sale(10, "2026-12-13 09:00:00", "20261200001");
    sale(20, "2026-12-13 09:30:00", "20261200002");
    const std::int32_t pending = sale(40, "2026-12-13 10:00:00", "", "CHDU-1", 0);
    const std::int32_t otherChdu = sale(80, "2026-12-13 10:00:00", "20261200003", "CHDU-2");

    // The plain reading comes first, because afterwards the two sales are closed and an
    // intermediate summary no longer sees them. Both must agree, which shows that the closing
    // counts the same sales.
    const SaleSummary before = read(ReportKind::Intermediate);
    const SaleSummary daily = service.getSaleSummary("CHDU-1", ReportKind::Daily, {});
    EXPECT_DOUBLE_EQ(total(before), 30);
    EXPECT_DOUBLE_EQ(total(daily), 30);
    EXPECT_EQ(daily.vats.at(20).tax, before.vats.at(20).tax);
    EXPECT_EQ(one("SELECT COUNT(*) AS v FROM DailySummary"), "1");

    // What the closing did not count stays open: the pending sale and the other CHDU's sale.
    EXPECT_EQ(one("SELECT group_concat(id) AS v FROM Receipt WHERE summaryId == 0"),
              std::to_string(pending) + "," + std::to_string(otherChdu));
    EXPECT_TRUE(read(ReportKind::Intermediate).activities.empty());
    // A second closing finds nothing to count, so its summary is empty and the number of
    // DailySummary rows stays at 1.
    EXPECT_TRUE(service.getSaleSummary("CHDU-1", ReportKind::Daily, {}).activities.empty());
    EXPECT_EQ(one("SELECT COUNT(*) AS v FROM DailySummary"), "1");

    // Settled later, the pending sale goes into the next closing.
    service.updateSale(zelvo::core::StatusRecord{pending, "P-0000000001", "20261200004", "OKP", "T", 1});
    // Writes the date by SQL so that the December sum below rests on a known day.
    db.exec(
        ("UPDATE Receipt SET date = '2026-12-13 11:00:00' WHERE id = " + std::to_string(pending)).c_str());
    EXPECT_DOUBLE_EQ(total(service.getSaleSummary("CHDU-1", ReportKind::Daily, {})), 40);
    EXPECT_EQ(one("SELECT COUNT(*) AS v FROM DailySummary"), "2");

    // Monthly and interval summaries still reach closed sales.
    EXPECT_DOUBLE_EQ(total(read(ReportKind::Monthly)), 70);
    EXPECT_DOUBLE_EQ(total(read(ReportKind::Interval)), 70);
}

// The closing holds the database from its reading to its close: another connection's sale cannot land
// in between, and the closing closes exactly what it counted, once.
TEST_F(Summaries, ADailyClosingHoldsTheDatabaseUntilItCloses) {
    sale(10);
    // A second connection to the same file is needed, because a transaction never blocks writes
    // made over its own connection.
    SalesDatabase other(folder.file("sales.db").c_str(), std::chrono::milliseconds(0));
    {
        // The block sets how long the closing lives. The other connection's sale is refused while
        // the closing is open and accepted once the block has ended.
        DailyClosing closing = service.dailyClosing("CHDU-1");
        ASSERT_EQ(closing.counted().size(), 1u);
        EXPECT_THROW(other.addSale("CHDU-1", zelvo::core::SaleRecord{}),
                     SQLite3Error);  // while the slip prints
        // close() returns the id of the DailySummary row it wrote, the first one here. A second
        // call on the same object is a misuse and throws std::logic_error, so one reading cannot
        // be closed twice.
        EXPECT_EQ(closing.close(), 1);
        EXPECT_THROW(closing.close(), std::logic_error);
    }
    const std::int32_t late = other.addSale("CHDU-1", zelvo::core::SaleRecord{});
    EXPECT_EQ(one("SELECT COUNT(*) AS v FROM DailySummary"), "1");
    // The late sale still has summaryId 0. It arrived after the reading and must wait for the next
    // closing instead of being marked closed without having been counted.
    EXPECT_EQ(one("SELECT summaryId AS v FROM Receipt WHERE id = " + std::to_string(late)), "0");

    // Nothing counted: the closing writes nothing.
    EXPECT_EQ(service.dailyClosing("CHDU-1").close(), 0);
    EXPECT_EQ(one("SELECT COUNT(*) AS v FROM DailySummary"), "1");

    // A closing left unclosed (its slip failed) rolls back and leaves the day open.
    sale(25);
    // The returned object is a temporary and dies at the semicolon. Its destructor rolls the
    // transaction back, which is why the next statement can start a closing of its own and still
    // find the 25.
    service.dailyClosing("CHDU-1");
    EXPECT_EQ(one("SELECT COUNT(*) AS v FROM DailySummary"), "1");
    EXPECT_DOUBLE_EQ(total(service.getSaleSummary("CHDU-1", ReportKind::Daily, {})), 25);
    EXPECT_EQ(one("SELECT COUNT(*) AS v FROM DailySummary"), "2");
    EXPECT_THROW(service.dailyClosing(""), std::invalid_argument);
}

// The closing moves its receipts one by one: a write failing half way moves none of them, and their uids
// stay where the uid check finds them.
TEST_F(Summaries, AClosingWhoseWriteFailsClosesNothing) {
    // Three sales of 1, 2 and 3, each given its own uid and number through updateSale. The ids are
    // kept in storing order, the order counted() is expected to return.
    std::vector<std::int32_t> ids;
    for (int k = 1; k <= 3; ++k) {
        ids.push_back(sale(k));
        service.updateSale(zelvo::core::StatusRecord{ids.back(), "U-000000000" + std::to_string(k),
                                                     "2026120000" + std::to_string(k), "OKP", "T", 1});
    }
    // The trigger aborts the moment the last of the three receipts gets a new summaryId. The two
    // before it can already have been moved by then, so this tests that their move is taken back
    // as well.
    db.exec(("CREATE TRIGGER full BEFORE UPDATE OF summaryId ON Receipt WHEN NEW.id = " +
             std::to_string(ids.back()) + " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
                .c_str());
    {
        DailyClosing closing = service.dailyClosing("CHDU-1");
        EXPECT_EQ(closing.counted(), ids);
        EXPECT_THROW(closing.close(), SQLite3Error);
    }
    EXPECT_EQ(one("SELECT COUNT(*) AS v FROM DailySummary"), "0");
    // INDEXED BY makes SQLite answer from the named index or refuse the statement. The count of 3
    // therefore proves that the uids are back in the index of open receipts, not merely in the
    // table.
    EXPECT_EQ(one("SELECT COUNT(*) AS v FROM Receipt INDEXED BY ReceiptByUidOpen WHERE uid IS NOT NULL AND "
                  "summaryId = 0"),
              "3");
    // The integrity check also compares the indexes with their tables, so an entry left behind by
    // the half-done move would show up here.
    EXPECT_EQ(one("SELECT integrity_check AS v FROM pragma_integrity_check"), "ok");
    // A pending sale that tries to take a uid already in use. It is refused first while the uid's
    // owner is open, and again below once the owners are closed, so the uid check has to cover
    // both indexes.
    const std::int32_t again = sale(1, "2026-12-13 09:00:00", "", "CHDU-1", 0);
    EXPECT_THROW(
        service.updateSale(zelvo::core::StatusRecord{again, "U-0000000001", "20261200009", "", "", 1}),
        UniqueUidError);

    db.exec("DROP TRIGGER full");
    // 1 + 2 + 3 = 6. The extra sale stays out because its update was refused and it is still
    // pending.
    EXPECT_DOUBLE_EQ(total(service.getSaleSummary("CHDU-1", ReportKind::Daily, {})), 6);
    EXPECT_EQ(one("SELECT COUNT(*) AS v FROM Receipt INDEXED BY ReceiptByUidClosed WHERE uid IS NOT NULL "
                  "AND summaryId != 0"),
              "3");
    EXPECT_THROW(
        service.updateSale(zelvo::core::StatusRecord{again, "U-0000000003", "20261200009", "", "", 1}),
        UniqueUidError);
}

TEST_F(Summaries, MonthAndIntervals) {
    // The amounts are powers of two, so every total names exactly the sales behind it: 30 is 2 + 4
    // + 8 + 16, and 6 is 2 + 4.
    sale(1, "2026-11-30 23:59:59", "20261100001");
    sale(2, "2026-12-01 00:00:00", "20261200001");
    sale(4, "2026-12-12 23:59:59", "20261200002");
    sale(8, "2026-12-13 00:00:00", "20261200003");
    sale(16, "2026-12-14 08:00:00", "20261200004");

    EXPECT_DOUBLE_EQ(total(read(ReportKind::Monthly)), 30);

    Interval days;
    days.flags = Interval::kDateRange;
    days.dateFrom = utcTime(2026, 12, 1);
    days.dateTo = utcTime(2026, 12, 12);
    EXPECT_DOUBLE_EQ(total(read(ReportKind::Interval, days)), 6);
    days.dateFrom = days.dateTo = utcTime(2026, 12, 12, 15);  // one whole day
    EXPECT_DOUBLE_EQ(total(read(ReportKind::Interval, days)), 4);
    days.dateTo = utcTime(2026, 12, 1);  // the end before the start: through today
    // From the 12th through the 13th, the day of kNow: 4 + 8 = 12. The sale of the 14th is left
    // out.
    EXPECT_DOUBLE_EQ(total(read(ReportKind::Interval, days)), 12);

    Interval month;
    month.flags = Interval::kMonth;
    month.dateFrom = utcTime(2026, 11, 15);
    EXPECT_DOUBLE_EQ(total(read(ReportKind::Interval, month)), 1);

    Interval numbers;
    numbers.flags = Interval::kNumberRange;
    numbers.numberFrom = "20261200001";
    // With a lower bound alone the condition is "greater than", so the sale numbered 20261200001
    // drops out: 4 + 8 + 16 = 28. With both bounds BETWEEN takes in the ends and gives 2 + 4 + 8 =
    // 14.
    EXPECT_DOUBLE_EQ(total(read(ReportKind::Interval, numbers)), 28);  // the lower bound itself is left out
    numbers.numberTo = "20261200003";
    EXPECT_DOUBLE_EQ(total(read(ReportKind::Interval, numbers)), 14);  // both ends counted
    numbers.numberFrom.clear();
    // With the upper bound alone 20261200003 is left out, but the November number sorts below it
    // and is counted: 1 + 2 + 4 = 7.
    EXPECT_DOUBLE_EQ(total(read(ReportKind::Interval, numbers)), 7);
    numbers.numberTo = "2026120000' OR '1'='1";
    // As text the bound differs from 20261200001 at the eleventh character, where the quote sorts
    // before the digit 0. The December numbers are therefore greater and the November sale alone
    // remains. Run as SQL, the condition would let in everything.
    EXPECT_DOUBLE_EQ(total(read(ReportKind::Interval, numbers)), 1);  // compared as text, never run

    // December ends before the first second of January.
    sale(32, "2027-01-01 00:00:00", "20270100001");
    month.dateFrom = utcTime(2026, 12, 31, 12);
    // The month reaches the 31st at noon and still ends before January, so the sale of 32 leaves
    // the December total at 30.
    EXPECT_DOUBLE_EQ(total(read(ReportKind::Interval, month)), 30);
}

// Every figure of a summary, so that two summaries compare as texts: amounts to the last bit, or to the
// cent as a summary prints them (then without the kind, which two ways of asking may differ in).
std::string figuresOf(const SaleSummary& s, bool toTheCent) {
    // "%a" prints a double in hexadecimal without loss, so two texts are equal exactly when the
    // values are. "%.2f" gives the printed cents and hides differences in the last bits.
    const auto money = [toTheCent](double value) {
        char text[48];
        std::snprintf(text, sizeof text, toTheCent ? "%.2f" : "%a", value);
        return std::string(text);
    };
    std::string out = "from " + dateTimeText(s.dateFrom) + " " + std::to_string(s.numberFrom) + " to " +
                      dateTimeText(s.dateTo) + " " + std::to_string(s.numberTo);
    if (!toTheCent) out += " kind " + std::to_string(s.reportKind);
    out += '\n';
    for (const auto& [vat, v] : s.vats) {
        char rate[48];
        std::snprintf(rate, sizeof rate, toTheCent ? "%g" : "%a", vat);
        out += "vat " + std::string(rate) + ": " + money(v.amount) + " tax " + money(v.tax) + "\n";
    }
    out += "invoices " + money(s.invoiceAmount) + "\n";
    for (const auto& [tag, value] : s.tenders)
        out += "tender " + std::to_string(tag) + ": " + money(value) + "\n";
    for (const auto& [type, a] : s.activities)
        out += std::string("type ") + type + ": " + std::to_string(a.count) + " " + money(a.amount) + "\n";
    for (const auto& [name, n] : s.negative)
        out += "negative " + name + ": " + std::to_string(n.count) + " " + money(n.amount) + "\n";
    for (const auto& [name, amount] : s.specialRegulations)
        out += "special " + name + ": " + money(amount) + "\n";
    return out;
}

std::string exactly(const SaleSummary& s) { return figuresOf(s, false); }
std::string toTheCent(const SaleSummary& s) { return figuresOf(s, true); }

// What a receipt's items and tenders add to a summary is kept with the receipt, so that a summary need not
// read them. Every figure from those totals is the one from the rows, to the last bit, for every kind and
// filter: receipts whose totals are gone are read from their rows (alone, or between receipts with
// totals), so are totals of another form, and a file from before the totals were kept gets them when it is
// opened. Items and tenders given out of order add up in another order than a summary of the rows would.
TEST_F(Summaries, KeptTotalsGiveTheFiguresOfTheItems) {
    // Builds a receipt whose amount is the sum of its items. Unless a case brings its own tenders,
    // it is paid with tender 1 for that amount plus 0.35 of tender 4, so a second tender is
    // present too.
    const auto with = [](char type, std::vector<zelvo::core::SaleItem> items, const char* date,
                         const char* number, std::vector<zelvo::core::SaleTender> tenders = {}) {
        Stored s;
        s.type = type;
        for (const auto& i : items) s.amount += i.amount;
        s.items = std::move(items);
        s.tenders =
            tenders.empty() ? std::vector<zelvo::core::SaleTender>{{1, s.amount}, {4, 0.35}} : tenders;
        s.date = date;
        s.uniqueNumber = number;
        return s;
    };
    const struct {
        const char* name;
        std::vector<Stored> receipts;
    } cases[] = {
        {"several rates, their parts rounded per receipt",
         {with('b', {item("1NNN", 1.005, 20), item("1NNN", 2.675, 10), item("2NNN", 0.125, 5)},
               "2026-12-13 08:00:00", "20261200001"),
          with('b', {item("1NNN", 10.345, 20), item("1NNN", 0.005, 20), item("1NNN", 7.7749999999, 0)},
               "2026-12-13 09:00:00", "20261200002"),
          with('b', {item("1NNN", 19.99, 23)}, "2026-11-30 18:00:00", "20261100009")}},
        // Amounts of one rate and one regulation given out of order: summed in another order they differ
        // in the last bit.
        {"items out of order, several of one regulation and kind",
         {with('b',
               {item("3NNN", 3.3, 0), item("3NNN", 1.1, 0), item("3NNN", -0.7, 0), item("3NNN", 2.2, 0),
                item("4ANN", -0.3, 20), item("4ANN", -0.1, 20), item("4ANN", -0.2, 20), item("1NNN", 5, 20)},
               "2026-12-13 08:00:00", "20261200001"),
          with('b', {item("3NNN", 0.1, 0), item("3NNP", 0.2, 0), item("3NNN", 0.7, 0)}, "2026-12-13 10:00:00",
               "20261200002", {{1, 1.1}, {1, 2.2}, {4, 0.35}, {1, 3.3}, {2, 0}, {1, -0.7}})}},
        {"invoices and returns among sales",
         {with('b', {item("1NNN", 12.5, 20), item("6DNZ", -1.25, 0), item("8NNN", 0.5, 20)},
               "2026-12-13 08:00:00", "20261200001"),
          with('B', {item("1NNN", 30.504, 20), item("3NNK", 2.5, 0), item("4BNN", -1, 20)},
               "2026-12-13 09:00:00", "20261200002"),
          with('N', {item("4ANN", 9, 20), item("3NNP", 9, 0)}, "2026-12-13 10:00:00", "20261200003"),
          with('b', {item("5CNN", -2.5, 10), item("6ANT", -3, 0), item("3NNU", 4, 0)}, "2026-12-13 11:00:00",
               "20261200004")}},
        {"deposits, withdrawals and receipts without items",
         {with('V', {}, "2026-12-13 08:00:00", "20261200001"),
          with('v', {}, "2026-12-13 09:00:00", "20261200002"),
          with('b', {item("1NNN", 4.2, 20)}, "2026-12-13 10:00:00", "20261200003")}},
    };
    Interval days;
    days.flags = Interval::kDateRange;
    days.dateFrom = utcTime(2026, 11, 30);
    days.dateTo = utcTime(2026, 12, 13);
    Interval numbers;
    numbers.flags = Interval::kNumberRange;
    numbers.numberFrom = "20261200001";
    numbers.numberTo = "20261200003";
    Interval month;
    month.flags = Interval::kMonth;
    month.dateFrom = utcTime(2026, 11, 15);
    const std::pair<ReportKind, Interval> asked[] = {
        {ReportKind::Intermediate, {}},  {ReportKind::Monthly, {}},     {ReportKind::Interval, days},
        {ReportKind::Interval, numbers}, {ReportKind::Interval, month}, {ReportKind::Daily, {}}};
    // Every summary of the file, as this connection reads it.
    const auto summaries = [&](SalesDatabase& store) {
        std::string all;
        for (const auto& [kind, interval] : asked) {
            if (kind == ReportKind::Daily) {
                // Read, then left without closing: the day stays open.
                DailyClosing closing(store.connection(), "CHDU-1", kNow);
                all += exactly(closing.summary());
            } else {
                all += exactly(store.readSaleSummary("CHDU-1", kind, interval, kNow).summary);
            }
        }
        return all;
    };
    const struct {
        const char* name;
        const char* change;  // done to the file before it is read again
    } keptAs[] = {
        {"none kept", "UPDATE Receipt SET totals = NULL"},
        {"every other one kept", "UPDATE Receipt SET totals = NULL WHERE id % 2 = 0"},
        {"bytes of another form", "UPDATE Receipt SET totals = X'02'"},
        {"bytes cut short", "UPDATE Receipt SET totals = substr(totals, 1, length(totals) - 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db.exec("DELETE FROM Item; DELETE FROM Tender; DELETE FROM Receipt");
        for (const Stored& s : c.receipts) put(s);
        // addSale must have stored the totals already. Without this check the baseline could come
        // from the rows, and the comparison would then compare the rows with themselves.
        ASSERT_EQ(one("SELECT COUNT(*) AS v FROM Receipt WHERE totals IS NULL"), "0");
        const std::string fromTotals = summaries(service);
        // Guards against comparing two empty texts: at least one receipt of type b has to be in
        // the summaries.
        EXPECT_NE(fromTotals.find("type b"), std::string::npos) << fromTotals;
        // The stored bytes of every receipt as hexadecimal text, kept so that rebuilt totals can
        // be compared byte for byte.
        const std::string kept = one("SELECT group_concat(hex(totals)) AS v FROM Receipt");
        for (const auto& k : keptAs) {
            SCOPED_TRACE(k.name);
            db.exec(k.change);
            // Read over the connection that was already open, so no opening has had the chance to
            // fill anything in. The figures must come from the rows wherever the totals are absent
            // or unreadable.
            EXPECT_EQ(summaries(service), fromTotals);
            // Opening the file mends what is missing.
            SalesDatabase reopened(folder.file("sales.db"));
            EXPECT_EQ(one("SELECT COUNT(*) AS v FROM Receipt WHERE totals IS NULL"), "0");
            EXPECT_EQ(summaries(reopened), fromTotals);
            // Clears the totals of every receipt, so that fillMissingTotals has to work each one
            // out from its rows. The result must be the same bytes addSale wrote, whatever change
            // was made before.
            db.exec("UPDATE Receipt SET totals = NULL");
            fillMissingTotals(db);
            EXPECT_EQ(one("SELECT group_concat(hex(totals)) AS v FROM Receipt"), kept);
        }

        // A file from before the totals were kept: no such column, and the date index without it.
        db.exec(
            "DROP INDEX ReceiptByDate; DROP INDEX ReceiptWithoutTotals; ALTER TABLE Receipt DROP COLUMN "
            "totals");
        {
            // The opening has to add the column and the index again by itself. The indexes were
            // dropped first because SQLite refuses to drop a column that an index still uses.
            SalesDatabase migrated(folder.file("sales.db"));
            EXPECT_EQ(one("SELECT group_concat(hex(totals)) AS v FROM Receipt"), kept);
            EXPECT_EQ(summaries(migrated), fromTotals);
            // The new date index must name the totals column, and an index that merely exists
            // under the right name is not enough.
            EXPECT_NE(one("SELECT sql AS v FROM sqlite_master WHERE name = 'ReceiptByDate'").find("totals"),
                      std::string::npos);
        }
    }
}

// A month's summary adds up each day closing wholly inside the month by the totals the closing kept, and
// reads the receipts of the open day and of the closings that reach over the month's edge or close another
// CHDU. Its figures are those of the same days read receipt by receipt, to the cent, whatever another
// program did to a closed day since (the closing's totals go with the change), and on a file whose
// closings kept nothing (the opening keeps them).
TEST_F(Summaries, AMonthAddsUpItsClosedDaysByWhatTheyKept) {
    // Like the builder of the test above, but with a CHDU, which may be null for a sale that
    // counts for every CHDU.
    const auto with = [](char type, std::vector<zelvo::core::SaleItem> items, const char* date,
                         const char* number, const char* chdu = "CHDU-1") {
        Stored s;
        s.type = type;
        for (const auto& i : items) s.amount += i.amount;
        s.items = std::move(items);
        s.tenders = {{1, s.amount}, {4, 0.35}};
        s.date = date;
        s.uniqueNumber = number;
        s.chdu = chdu;
        return s;
    };
    // Closes what is open for the CHDU and returns the id of the closing. The ids are needed later
    // to tell which closings a month reads receipt by receipt.
    const auto close = [&](const char* chdu) {
        DailyClosing closing(db, chdu, kNow);
        return closing.close();
    };
    // The last of October and the first of November, closed together.
    put(with('b', {item("1NNN", 1.005, 20), item("3NNP", 2.675, 0)}, "2026-10-31 20:00:00", "20261000007"));
    put(with('b', {item("1NNN", 3.335, 10)}, "2026-11-01 09:00:00", "20261100001"));
    // This closing holds a receipt of October and one of November. Its totals cannot be split
    // between the months, so neither month may use them.
    const std::int64_t overTheEdge = close("CHDU-1");
    // Two days wholly in November, one of them with receipts of no CHDU.
    put(with('b', {item("1NNN", 10.345, 20), item("4ANN", -0.3, 20), item("6DNZ", -1.25, 0)},
             "2026-11-02 08:00:00", "20261100002"));
    const std::int32_t closedSale = put(
        with('B', {item("1NNN", 30.504, 20), item("3NNK", 2.5, 0)}, "2026-11-02 09:00:00", "20261100003"));
    put(with('N', {item("4ANN", 9, 20)}, "2026-11-02 10:00:00", "20261100004"));
    const std::int64_t second = close("CHDU-1");
    put(with('V', {}, "2026-11-03 08:00:00", "20261100005", nullptr));
    put(with('b', {item("5CNN", -2.5, 10), item("3NNU", 4, 0), item("1NNN", 7.7749999999, 23)},
             "2026-11-03 09:00:00", "20261100006"));
    const std::int64_t third = close("CHDU-1");
    // Another CHDU's closing, whose receipt of no CHDU counts for this one.
    put(with('b', {item("1NNN", 5, 20)}, "2026-11-04 09:00:00", "20261100007", "CHDU-2"));
    put(with('b', {item("1NNN", 6.1, 20)}, "2026-11-04 10:00:00", "20261100008", nullptr));
    // A receipt without a CHDU was closed under CHDU-2 here. The 6.10 still belongs in the
    // November of CHDU-1, while the sale of 5 in the same closing does not, so that closing's
    // totals are of no use to CHDU-1.
    const std::int64_t otherChdu = close("CHDU-2");
    // The open day in December, with a receipt of November registered late.
    put(with('b', {item("1NNN", 19.99, 23)}, "2026-12-01 09:00:00", "20261200001"));
    put(with('b', {item("1NNN", 0.125, 5)}, "2026-11-30 23:00:00", "20261100009"));
    ASSERT_GT(otherChdu, 0);

    Interval november;
    november.flags = Interval::kMonth;
    november.dateFrom = utcTime(2026, 11, 15);
    Interval octoberAsked = november;
    octoberAsked.dateFrom = utcTime(2026, 10, 15);
    // Read receipt by receipt: the same days as a range of dates.
    const auto days = [](int month, int last) {
        Interval range;
        range.flags = Interval::kDateRange;
        range.dateFrom = utcTime(2026, month, 1);
        range.dateTo = utcTime(2026, month, last);
        return range;
    };
    // Passed as the current time, it makes the Monthly kind mean November, whereas kNow lies in
    // December.
    const std::time_t inNovember = utcTime(2026, 11, 20, 12);
    // November asked for in two ways, as the current month and as an interval of a month, followed
    // by October. The text has the same layout as the one receiptByReceipt builds.
    const auto month = [&](SalesDatabase& store) {
        return toTheCent(store.readSaleSummary("CHDU-1", ReportKind::Monthly, {}, inNovember).summary) +
               "--\n" +
               toTheCent(store.readSaleSummary("CHDU-1", ReportKind::Interval, november, kNow).summary) +
               "--\n" +
               toTheCent(store.readSaleSummary("CHDU-1", ReportKind::Interval, octoberAsked, kNow).summary);
    };
    const auto receiptByReceipt = [&](SalesDatabase& store) {
        const std::string nov =
            toTheCent(store.readSaleSummary("CHDU-1", ReportKind::Interval, days(11, 30), kNow).summary);
        // The November text is repeated because the month is read in two ways above, and both have
        // to match the same reading.
        return nov + "--\n" + nov + "--\n" +
               toTheCent(store.readSaleSummary("CHDU-1", ReportKind::Interval, days(10, 31), kNow).summary);
    };

    // As closed: the two days wholly in November are taken by their totals, the rest read.
    std::vector<std::string> statements;
    sqlite3_trace_v2(
        db.handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* into, void* statement, void*) {
            // The expanded text shows the bound values in place of the placeholders. SQLite
            // allocates it for the caller, so it is copied and freed here, and a null result is
            // stored as an empty string.
            char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
            static_cast<std::vector<std::string>*>(into)->push_back(sql ? sql : "");
            sqlite3_free(sql);
            return 0;
        },
        &statements);
    service.readSaleSummary("CHDU-1", ReportKind::Monthly, {}, inNovember);
    sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
    const std::string readAlso =
        "summaryId IN (0," + std::to_string(overTheEdge) + "," + std::to_string(otherChdu) + ")";
    // The list holds 0 for the open day, the closing over the month's edge and the other CHDU's
    // closing. Exactly one statement may read receipts with it, and the two closings wholly in
    // November must be missing from the list.
    EXPECT_EQ(std::count_if(statements.begin(), statements.end(),
                            [&](const std::string& sql) { return sql.find(readAlso) != std::string::npos; }),
              1)
        << ::testing::PrintToString(statements);
    EXPECT_EQ(one("SELECT COUNT(*) AS v FROM DailySummary WHERE totals IS NULL"), "0");
    const std::string asClosed = month(service);
    EXPECT_EQ(asClosed, receiptByReceipt(service));
    // The invoice is 30.504 + 2.50 = 33.004, which prints as 33.00.
    EXPECT_NE(asClosed.find("type B: 1 33.00"), std::string::npos) << asClosed;
    // Five receipts of type b fall in November: 3.335, 8.795, 9.2749999999, 6.10 and 0.125.
    // Rounded one by one they are 3.34 + 8.80 + 9.27 + 6.10 + 0.13 = 27.64, whereas the plain sum
    // would come to 27.63.
    EXPECT_NE(asClosed.find("type b: 5 27.64"), std::string::npos) << asClosed;

    const std::string closedSaleId = std::to_string(closedSale);
    // The flag says whether the change alters what November comes to. Reopening a closed day moves
    // receipts without changing an amount, and damaged or absent totals must send the reading back
    // to the receipts, so in those cases the figures stay the same.
    const struct {
        const char* name;
        std::string change;
        bool figuresChange;
    } changes[] = {
        {"a closed receipt's amount changed",
         "UPDATE Receipt SET amount = amount + 1 WHERE id = " + closedSaleId, true},
        {"a receipt stored into a closed day",
         "INSERT INTO Receipt(chduId,summaryId,date,uniqueNumber,amount,type,errCode) VALUES('CHDU-1'," +
             std::to_string(third) + ",'2026-11-03 12:00:00','20261100010',2.5,'b',1)",
         true},
        {"a closed receipt removed", "DELETE FROM Receipt WHERE id = " + closedSaleId, true},
        {"a closed day opened again",
         "UPDATE Receipt SET summaryId = 0 WHERE summaryId = " + std::to_string(second), false},
        {"totals of another form", "UPDATE DailySummary SET totals = X'02'", false},
        {"totals cut short", "UPDATE DailySummary SET totals = substr(totals, 1, length(totals) - 1)", false},
        {"a file whose closings kept nothing", "UPDATE DailySummary SET totals = NULL", false},
    };
    for (std::size_t k = 0; k < std::size(changes); ++k) {
        const auto& c = changes[k];
        SCOPED_TRACE(c.name);
        // Each change on a copy of the file as closed.
        const std::string copy = folder.file("changed-" + std::to_string(k) + ".db");
        // VACUUM INTO writes the database as it stands into a new file. The source stays as
        // closed, so no change builds on the one before it.
        SqliteStatement(db.handle(), "VACUUM INTO ?", copy).execute();
        std::string expected;
        {
            SalesDatabase changed(copy);
            changed.connection().exec(c.change.c_str());
            // The expected text is taken after the change and from the receipts, so it follows the
            // change. A month that still used the old totals of the closing would differ from it.
            expected = receiptByReceipt(changed);
            EXPECT_EQ(month(changed), expected);
            // Confirms that the change did what its flag says. Otherwise a change that touched no
            // row would pass unnoticed.
            EXPECT_EQ(expected != asClosed, c.figuresChange) << expected;
        }
        // The opening keeps them anew.
        SalesDatabase reopened(copy);
        EXPECT_EQ(
            scalar(reopened.connection(), "SELECT COUNT(*) AS v FROM DailySummary WHERE totals IS NULL"),
            "0");
        EXPECT_EQ(month(reopened), expected);
    }
}

// The zero rate's turnover is a sum of rounded parts, the regulations sums of item amounts: their
// difference carries binary residue that must not print as a remainder of -0.00.
TEST_F(Summaries, ExemptTurnoverRemainderIsFoundInCents) {
    const struct {
        const char* name;
        std::vector<zelvo::core::SaleItem> items;
        const char* remainder;  // the "VO" line's amount, or null for no line
    } cases[] = {
        {"made up by its regulations", {item("3NNN", 0.10, 0), item("3NNP", 0.20, 0)}, nullptr},
        {"a plain exempt item besides",
         {item("3NNN", 0.10, 0), item("3NNP", 0.20, 0), item("1NNN", 0.05, 0)},
         "0.05"},
    };
    const std::array<std::string, 8> tenders = {"T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stored s;
        s.items = c.items;
        // The receipt has items but no amount and no tenders, since the exempt turnover and its
        // regulations are taken from the items.
        const std::int32_t id = put(s);
        const std::string text = formatSummary(read(ReportKind::Intermediate), 40, tenders);
        const std::size_t vo = text.find(" - VO");
        if (c.remainder) {
            ASSERT_NE(vo, std::string::npos) << text;
            // At a width of 40 the line is made of 5 characters for " - VO", then 31 for the
            // padded amount and 4 for " EUR". For "0.05" that means 27 blanks. The amount itself
            // is 0.35 - 0.30.
            EXPECT_EQ(text.substr(vo, text.find("\r\n", vo) - vo),
                      " - VO" + std::string(31 - std::strlen(c.remainder), ' ') + c.remainder + " EUR");
        } else {
            EXPECT_EQ(vo, std::string::npos) << text;
        }
        // Removes the receipt so that the next case starts from an empty store.
        service.deleteSale(id);
    }
}

// A sale returned in two parts nets to nothing; the sums' binary residue must not print as -0.00.
TEST_F(Summaries, AnAmountThatNetsToNothingPrintsUnsigned) {
    // In doubles 0.30 - 0.10 - 0.20 leaves about -2.8e-17, which a plain "%.2f" would print as
    // -0.00.
    for (const double amount : {0.30, -0.10, -0.20}) {
        Stored s;
        s.amount = amount;
        s.items = {item("1NNN", amount, 20)};
        s.tenders = {{1, amount}};
        put(s);
    }
    const std::array<std::string, 8> tenders = {"T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8"};
    const std::string text = formatSummary(read(ReportKind::Intermediate), 40, tenders);
    EXPECT_EQ(text.find("-0.00"), std::string::npos) << text;
    // Three receipts are counted although their amount is zero, so the movement line must still be
    // printed.
    EXPECT_NE(text.find("\r\nDoklady                  3      0.00 EUR\r\n"), std::string::npos) << text;
}

TEST_F(Summaries, ServiceChecksItsArgumentsFirst) {
    sale(10);
    // A null pointer and an empty id are refused alike. A sale is stored beforehand, so the count
    // below shows that the refusal came before any closing was written.
    for (const char* chdu : {static_cast<const char*>(nullptr), ""}) {
        try {
            service.getSaleSummary(chdu, ReportKind::Daily, {});
            FAIL();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "CHDU ID is needed to read Sale Summary");
        }
    }
    EXPECT_EQ(one("SELECT COUNT(*) AS v FROM DailySummary"), "0");

    try {
        service.updateSale(zelvo::core::StatusRecord{0, "U", "20261200001", "", "", 1});
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Cannot update sale with invalid id");
    }
    // The single sale stored at the start has id 1 in this new file. The update is accepted for
    // it, and the OKP text can be read back.
    service.updateSale(zelvo::core::StatusRecord{1, "U", "20261200042", "OKP", "", 1});
    EXPECT_EQ(service.getSaleOkp(1), "OKP");
}

// ---- printout

const std::array<std::string, 8> kTenders = {
    W1250("Hotovosť"), "Karta", "Stravenky", "T4", "T5", "T6", "T7", "T8"};

// Ends every line with CR LF, the last one too, as the formatter does.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

TEST(SummaryPrintout, EmptyDailySummaryAtForty) {
    const std::string expected = joined({
        "----------------------------------------",
        W1250("            DENNÁ UZÁVIERKA"),
        "-- Obrat--------------------------------",
        W1250("[DPH] [Základ]       [Daň]    [Obrat]"),
        W1250("--------- Rekapitulácia obratu ---------"),
        "          0.00       0.00       0.00 EUR",
        W1250("-- POHYBY ----------- Počet --- Suma ---"),
        W1250("-- ZÁPORNÉ POLOŽKY ---------------------"),
        "----------------------------------------",
        W1250("ZÁPORNÝ OBRAT            0      0.00 EUR"),
        "-- ROZPIS PLATIDIEL --------------------",
    });
    const std::string text = formatSummary(SaleSummary{}, 40, kTenders);
    EXPECT_EQ(text, expected);
    // Nine lines of 40 bytes, the title with 27, the column header with 37 and eleven line ends of
    // 2 bytes make 446. This holds because code page 1250 stores an accented letter in a single
    // byte.
    EXPECT_EQ(text.size(), 446u);
}

SaleSummary fullSummary() {
    SaleSummary s;
    s.reportKind = 2;
    s.dateFrom = test_support::calendar(2019, 7, 10, 8, 5, 9);
    // The sequence numbers 123 and 1234567 show the padding: the first is printed as 000123 with
    // six digits, the second keeps all seven.
    s.numberFrom = 123;
    s.dateTo = test_support::calendar(2019, 7, 10, 17, 45, 0);
    s.numberTo = 1234567;
    // Each rate holds the amount with tax and the tax, and the printout derives the base, 120 - 20
    // = 100. The recapitulation adds the bases to 160 and the taxes to 25.
    s.vats = {{20, {120, 20}}, {10, {55, 5}}, {0, {10, 0}}};
    // The zero rate has 10, of which the regulations explain 3 + 5. The remaining 2 are printed as
    // the VO line.
    s.specialRegulations = {{"PDP", 3}, {"OOD", 5}};
    s.invoiceAmount = 30.5;
    // The total turnover printed is 185 + 30.50 = 215.50, so the withdrawal is listed among the
    // movements without lowering it.
    s.activities = {{'v', {1, -20}}, {'b', {3, 185}}, {'B', {1, 30.5}}};
    s.negative = {{W1250("Zľava"), {1, -1.25}}, {W1250("Vrátenie tovaru"), {2, -4.5}}};
    // Tags 1 to 8 select a name from the list of eight, tag 1 being the first. Tags 0 and 16 have
    // no name there and get no line in the expected text.
    s.tenders = {{0, 1}, {1, 150}, {3, 35}, {16, 2}};
    return s;
}

TEST(SummaryPrintout, FullSummaryAtForty) {
    const std::string expected = joined({
        "----------------------------------------",
        W1250("          PRIEBEŽNÁ UZÁVIERKA"),
        "----------------------------------------",
        "Od: 2019-07-10 08:05:09 000123",
        "Do: 2019-07-10 17:45:00 1234567",
        "-- Obrat--------------------------------",
        W1250("[DPH] [Základ]       [Daň]    [Obrat]"),
        "20%     100.00      20.00     120.00 EUR",
        "10%      50.00       5.00      55.00 EUR",
        " 0%      10.00       0.00      10.00 EUR",
        W1250("Rozpis oslobodených obratov od DPH:"),
        " - OOD                          5.00 EUR",
        " - PDP                          3.00 EUR",
        " - VO                           2.00 EUR",
        W1250("Úhrada Fa                      30.50 EUR"),
        W1250("--------- Rekapitulácia obratu ---------"),
        "        160.00      25.00     215.50 EUR",
        W1250("-- POHYBY ----------- Počet --- Suma ---"),
        W1250("Faktúry                  1     30.50 EUR"),
        "Doklady                  3    185.00 EUR",
        W1250("Výber                    1    -20.00 EUR"),
        W1250("-- ZÁPORNÉ POLOŽKY ---------------------"),
        W1250("Vrátenie tovaru          2     -4.50 EUR"),
        W1250("Zľava                    1     -1.25 EUR"),
        "----------------------------------------",
        W1250("ZÁPORNÝ OBRAT            3     -5.75 EUR"),
        "-- ROZPIS PLATIDIEL --------------------",
        W1250("Hotovosť                      150.00 EUR"),
        "Stravenky                      35.00 EUR",
    });
    EXPECT_EQ(formatSummary(fullSummary(), 40, kTenders), expected);
}

TEST(SummaryPrintout, DetailsOfTheLayout) {
    SaleSummary s;
    s.reportKind = 7;
    s.vats = {{0, {8, 0}}};
    s.specialRegulations = {{"OOD", 5}, {"PDP", 3}};
    const std::string text = formatSummary(s, 40, kTenders);
    // A kind without a title of its own prints NULL, centred like the real titles: (40 - 4) / 2 =
    // 18 blanks.
    EXPECT_NE(text.find("\r\n" + std::string(18, ' ') + "NULL\r\n"), std::string::npos);
    EXPECT_EQ(text.find(" - VO"), std::string::npos);  // the regulations make up the whole zero level
    // An invoice amount of zero prints no line at all.
    EXPECT_EQ(text.find(W1250("Úhrada Fa").str()), std::string::npos);

    // Money stays exact to the cent on large sums.
    s.negative = {{"a", {1, 200000.01}}};
    EXPECT_NE(formatSummary(s, 40, kTenders).find(W1250("ZÁPORNÝ OBRAT            1 200000.01 EUR").str()),
              std::string::npos);
}

TEST(SummaryPrintout, MovementLinesKeepABlankBetweenCountAndAmount) {
    SaleSummary s;
    s.activities = {{'b', {2, 1246929.87}}, {'v', {12345, -10.5}}};
    s.negative = {{"a", {1, -1000000.25}}};
    const std::string text = formatSummary(s, 40, kTenders);
    // The amount column is ten characters wide. 185.00 leaves four blanks in it, but 1246929.87
    // fills it completely and would touch the count, so a blank is put between them and the line
    // grows instead of running the two numbers together.
    for (const std::string& line :
         std::vector<std::string>{"Doklady                  2 1246929.87 EUR",
                                  W1250("Výber                 12345    -10.50 EUR").str(),
                                  "a                        1 -1000000.25 EUR",
                                  W1250("ZÁPORNÝ OBRAT            1 -1000000.25 EUR").str()}) {
        EXPECT_NE(text.find("\r\n" + line + "\r\n"), std::string::npos) << line;
    }
}

TEST(SummaryPrintout, NarrowWidthsPrint) {
    // At these widths the layout has little or uneven room for its padding. The text must still
    // come out with its 29 lines, as many as at forty, and with a ruler of exactly the width asked
    // for.
    for (std::int16_t width : {23, 28, 29, 41}) {
        const std::string text = formatSummary(fullSummary(), width, kTenders);
        std::size_t lines = 0;
        // Counts the line ends. Each search starts two characters after the previous hit, past the
        // CR LF already found.
        for (std::size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string::npos; pos += 2) ++lines;
        EXPECT_EQ(lines, 29u) << width;
        EXPECT_EQ(text.substr(0, static_cast<std::size_t>(width) + 2), std::string(width, '-') + "\r\n");
        EXPECT_NE(text.find(W1250("ZÁPORNÝ OBRAT").str()), std::string::npos);
    }
}

}  // namespace
