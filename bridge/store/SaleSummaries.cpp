#include "bridge/store/SaleSummaries.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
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
using Paid = zelvo::store::ReceiptTotals::Paid;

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

// Receipt ids close together (a day, a month) are read as one range of an index, and a gap wider than
// this starts another, so that a range reads few rows of receipts that do not count.
constexpr std::int64_t kGap = 256;

template <typename Ids, typename IdOf, typename Read>
void eachRange(const Ids& ids, const IdOf& idOf, const Read& read) {
    for (auto from = ids.begin(); from != ids.end();) {
        auto to = from;
        while (to + 1 != ids.end() && idOf(*(to + 1)) - idOf(*to) <= kGap) ++to;
        read(idOf(*from), idOf(*to));
        from = to + 1;
    }
}

// A range of rows of one index, by receipt, read along with the receipts that it serves in turn.
class ReceiptRows {
  public:
    ReceiptRows(SqliteDatabase& db, std::string_view sql) : rows_(db.handle(), sql) {}
    void open(std::int64_t from, std::int64_t to) {
        rows_.bind(from, to);
        has_ = rows_.step();
    }
    void close() {
        rows_.reset();
        has_ = false;
    }
    // Whether the current row is one of receipt `id`, after the rows of any receipt before it.
    bool at(std::int64_t id) {
        while (has_ && rows_.columnInt64(0) < id) has_ = rows_.step();
        return has_ && rows_.columnInt64(0) == id;
    }
    void next() { has_ = rows_.step(); }
    const SqliteStatement& row() const { return rows_; }

  private:
    SqliteStatement rows_;
    bool has_ = false;
};

// The totals of the receipts `ids` (ascending) from their items and tenders, by ranges of the item and
// tender indexes in their order; `take` gets each receipt's in turn, a receipt without rows too.
template <typename Take>
void totalsFromRows(SqliteDatabase& db, const std::vector<std::int64_t>& ids, const Take& take) {
    ReceiptRows items(db,
                      "SELECT receiptId, vat, amount, specialRegId, negativeTypeId FROM Item "
                      "WHERE receiptId BETWEEN ? AND ? ORDER BY receiptId, vat");
    ReceiptRows tenders(db,
                        "SELECT receiptId, tag, value FROM Tender WHERE receiptId BETWEEN ? AND ? "
                        "ORDER BY receiptId");
    const ConnectionLock lock(db.handle());
    ReceiptTotals totals;
    auto next = ids.begin();
    eachRange(
        ids, [](std::int64_t id) { return id; },
        [&](std::int64_t from, std::int64_t to) {
            items.open(from, to);
            tenders.open(from, to);
            for (; next != ids.end() && *next <= to; ++next) {
                totals.clear();
                for (; items.at(*next); items.next()) {
                    // Id 0 (or NULL) names no regulation or kind.
                    const SqliteStatement& r = items.row();
                    totals.add(r.columnDouble(1), r.columnDouble(2), r.columnInt64(3), r.columnInt64(4));
                }
                for (; tenders.at(*next); tenders.next()) {
                    totals.addTender(tenders.row().columnInt64(1), tenders.row().columnDouble(2));
                }
                take(*next, static_cast<const ReceiptTotals&>(totals));
            }
            items.close();
            tenders.close();
        });
}

// Writes a little-endian base-128 number.
void putUnsigned(std::string& out, std::uint64_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<char>((n & 0x7F) | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

std::uint64_t zigzag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

std::int64_t unzigzag(std::uint64_t n) {
    return static_cast<std::int64_t>(n >> 1) ^ -static_cast<std::int64_t>(n & 1);
}

// Zigzagged, so that a negative id stays short too.
void putNumber(std::string& out, std::int64_t value) { putUnsigned(out, zigzag(value)); }

void putDouble(std::string& out, double value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof bytes);
}

// An amount in whole cents, when the cents divided by 100 give back exactly its bits (nearly every
// amount: the figures are added up from what is kept, to the last bit), takes a few bytes: the cents
// zigzagged and doubled; any other is 1 and the double.
void putMoney(std::string& out, double value) {
    if (std::isfinite(value) && std::fabs(value) < 1e13 && !(value == 0 && std::signbit(value))) {
        const long long cents = std::llround(value * 100.0);
        if (static_cast<double>(cents) / 100.0 == value) {
            putUnsigned(out, zigzag(cents) << 1);
            return;
        }
    }
    putUnsigned(out, 1);
    putDouble(out, value);
}

// Reads what the writers above wrote; false past the end.
class TotalsReader {
  public:
    TotalsReader(const unsigned char* at, std::size_t size) : at_(at), end_(at + size) {}
    bool unsignedNumber(std::uint64_t& n) {
        n = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at_ == end_) return false;
            const unsigned char byte = *at_++;
            n |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return true;
        }
        return false;
    }
    bool number(std::int64_t& value) {
        std::uint64_t n = 0;
        if (!unsignedNumber(n)) return false;
        value = unzigzag(n);
        return true;
    }
    bool money(double& value) {
        std::uint64_t n = 0;
        if (!unsignedNumber(n)) return false;
        if (n == 1) return real(value);
        if (n & 1) return false;
        value = static_cast<double>(unzigzag(n >> 1)) / 100.0;
        return true;
    }
    bool real(double& value) {
        if (static_cast<std::size_t>(end_ - at_) < sizeof value) return false;
        std::memcpy(&value, at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    bool byte(unsigned char& value) {
        if (at_ == end_) return false;
        value = *at_++;
        return true;
    }
    bool atEnd() const { return at_ == end_; }

  private:
    const unsigned char* at_;
    const unsigned char* end_;
};

// The form of the kept bytes: this first, then the parts, the marked items and the tenders, each list led
// by its length. A rate of a whole percent up to 254 takes one byte, any other kSomeRate and the double.
constexpr unsigned char kTotalsForm = 1;
constexpr unsigned char kSomeRate = 255;

// What a set of receipts adds to a summary, before its ids are named and its ends read. A daily closing
// keeps its own (DailySummary.totals), so that a month's summary adds up its closed days instead of
// reading every receipt of them.
struct Tally {
    std::map<char, CountedAmount> activities;
    std::map<double, VatAmount> vats;
    std::map<std::int16_t, double> tenders;
    std::map<std::int64_t, double> special;          // by SpecialReg id
    std::map<std::int64_t, CountedAmount> negative;  // by NegativeType id
    std::optional<std::string> firstDate, lastDate, firstNumber, lastNumber;

    void add(const Tally& other);
    // All but the dates, which the closing's row keeps in columns of their own.
    std::string encoded() const;
    static std::optional<Tally> decode(const unsigned char* bytes, std::size_t size);
};

void widen(std::optional<std::string>& low, std::optional<std::string>& high, std::string_view text) {
    if (!low || text < *low) low = text;
    if (!high || text > *high) high = text;
}

void Tally::add(const Tally& other) {
    for (const auto& [type, a] : other.activities) {
        CountedAmount& to = activities[type];
        to.count += a.count;
        to.amount += a.amount;
    }
    for (const auto& [rate, v] : other.vats) {
        VatAmount& to = vats[rate];
        to.amount += v.amount;
        to.tax += v.tax;
    }
    for (const auto& [tag, value] : other.tenders) tenders[tag] += value;
    for (const auto& [id, amount] : other.special) special[id] += amount;
    for (const auto& [id, n] : other.negative) {
        CountedAmount& to = negative[id];
        to.count += n.count;
        to.amount += n.amount;
    }
    if (other.firstDate) widen(firstDate, lastDate, *other.firstDate);
    if (other.lastDate) widen(firstDate, lastDate, *other.lastDate);
    if (other.firstNumber) widen(firstNumber, lastNumber, *other.firstNumber);
    if (other.lastNumber) widen(firstNumber, lastNumber, *other.lastNumber);
}

void putText(std::string& out, const std::optional<std::string>& text) {
    // 0 for none, else its length plus one.
    putUnsigned(out, text ? text->size() + 1 : 0);
    if (text) out += *text;
}

constexpr unsigned char kTallyForm = 1;

std::string Tally::encoded() const {
    std::string out(1, static_cast<char>(kTallyForm));
    putUnsigned(out, activities.size());
    for (const auto& [type, a] : activities) {
        out.push_back(type);
        putUnsigned(out, a.count);
        putMoney(out, a.amount);
    }
    putUnsigned(out, vats.size());
    for (const auto& [rate, v] : vats) {
        putDouble(out, rate);
        putMoney(out, v.amount);
        putMoney(out, v.tax);
    }
    putUnsigned(out, tenders.size());
    for (const auto& [tag, value] : tenders) {
        putNumber(out, tag);
        putMoney(out, value);
    }
    putUnsigned(out, special.size());
    for (const auto& [id, amount] : special) {
        putNumber(out, id);
        putMoney(out, amount);
    }
    putUnsigned(out, negative.size());
    for (const auto& [id, n] : negative) {
        putNumber(out, id);
        putUnsigned(out, n.count);
        putMoney(out, n.amount);
    }
    putText(out, firstNumber);
    putText(out, lastNumber);
    return out;
}

std::optional<Tally> Tally::decode(const unsigned char* bytes, std::size_t size) {
    TotalsReader in(bytes, size);
    Tally t;
    unsigned char form = 0;
    std::uint64_t count = 0;
    // Each list no longer than the bytes left could hold.
    const auto listOf = [&] { return in.unsignedNumber(count) && count <= size; };
    if (!in.byte(form) || form != kTallyForm || !listOf()) return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        unsigned char type = 0;
        std::uint64_t n = 0;
        double amount = 0;
        if (!in.byte(type) || !in.unsignedNumber(n) || n > UINT32_MAX || !in.money(amount))
            return std::nullopt;
        t.activities[static_cast<char>(type)] = CountedAmount{static_cast<std::uint32_t>(n), amount};
    }
    if (!listOf()) return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        double rate = 0;
        VatAmount v;
        if (!in.real(rate) || !in.money(v.amount) || !in.money(v.tax)) return std::nullopt;
        t.vats[rate] = v;
    }
    if (!listOf()) return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::int64_t tag = 0;
        double value = 0;
        if (!in.number(tag) || tag < INT16_MIN || tag > INT16_MAX || !in.money(value)) return std::nullopt;
        t.tenders[static_cast<std::int16_t>(tag)] = value;
    }
    if (!listOf()) return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::int64_t id = 0;
        double amount = 0;
        if (!in.number(id) || !in.money(amount)) return std::nullopt;
        t.special[id] = amount;
    }
    if (!listOf()) return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::int64_t id = 0;
        std::uint64_t n = 0;
        double amount = 0;
        if (!in.number(id) || !in.unsignedNumber(n) || n > UINT32_MAX || !in.money(amount))
            return std::nullopt;
        t.negative[id] = CountedAmount{static_cast<std::uint32_t>(n), amount};
    }
    for (std::optional<std::string>* text : {&t.firstNumber, &t.lastNumber}) {
        std::uint64_t length = 0;
        if (!in.unsignedNumber(length) || length > size) return std::nullopt;
        if (length == 0) continue;
        std::string s;
        for (std::uint64_t k = 1; k < length; ++k) {
            unsigned char c = 0;
            if (!in.byte(c)) return std::nullopt;
            s.push_back(static_cast<char>(c));
        }
        *text = std::move(s);
    }
    if (!in.atEnd()) return std::nullopt;
    return t;
}

// Adds the receipts that `where` selects (after "FROM Receipt" and `index`, an INDEXED BY clause or
// nothing) to `tally`, and their ids to `counted` when given, in receipt order.
void tallyReceipts(SqliteDatabase& db, std::string_view index, const WhereClause& where, CentRounder& round,
                   Tally& tally, std::vector<std::int32_t>* counted) {
    // Per receipt, through the index that finds the counted receipts, unsorted (no table of sales is
    // walked, and SQLite sorts nothing; the few receipts out of order are put in order here): the first and
    // last date and number, per type letter the count and the sum of the amounts, each rounded to cents as
    // on its receipt, and what its items add (its kept totals; a receipt without them has its items read).
    // Then, in receipt order, the totals: the VAT of each receipt's part at a rate, rounded on its own as on
    // the receipt (an invoice's items count towards no rate, a return's ('N') towards nothing), and the
    // special regulations and negative kinds.
    // A receipt as the first pass takes it, before the receipts are put in order.
    struct Receipt {
        std::int64_t id;
        double amount;  // rounded to cents
        char type;
        bool typed;  // the type is not NULL
        bool pays;
        bool totalled;  // its totals were kept
        // Its parts, marked items and tenders in the lists below.
        std::uint32_t partsFrom, partsTo, markedFrom, markedTo, tendersFrom, tendersTo;
    };
    std::vector<Receipt> receipts;
    std::vector<ReceiptTotals::Part> parts;
    std::vector<ReceiptTotals::Marked> marked;
    std::vector<ReceiptTotals::Paid> paid;
    {
        SqliteStatement rows(
            db.handle(),
            "SELECT Receipt.id, Receipt.type, Receipt.amount, Receipt.date, Receipt.uniqueNumber, "
            "Receipt.type != 'N', Receipt.totals FROM Receipt " +
                std::string(index) + where.text);
        rows.bindTexts(where.parameters);
        const ConnectionLock lock(db.handle());
        sqlite3_stmt* row = rows.handle();
        const auto text = [row](int column) -> std::optional<std::string_view> {
            const unsigned char* value = sqlite3_column_text(row, column);
            if (!value) return std::nullopt;
            // Compared where it lies; copied only when it widens the range.
            return std::string_view(reinterpret_cast<const char*>(value),
                                    static_cast<std::size_t>(sqlite3_column_bytes(row, column)));
        };
        while (rows.step()) {
            if (const auto date = text(3)) widen(tally.firstDate, tally.lastDate, *date);
            if (const auto number = text(4)) widen(tally.firstNumber, tally.lastNumber, *number);
            char type = 0;
            if (const auto* letters = sqlite3_column_text(row, 1)) {
                for (const auto* c = letters; *c; ++c) {
                    if (!std::isspace(*c)) {
                        type = static_cast<char>(*c);
                        break;
                    }
                }
            }
            Receipt c{rows.columnInt64(0), round(rows.columnDouble(2)), type, !rows.columnIsNull(1),
                      // As SQL reads "type != 'N'": a receipt without a type pays nothing either.
                      rows.columnInt64(5) != 0, false, static_cast<std::uint32_t>(parts.size()), 0,
                      static_cast<std::uint32_t>(marked.size()), 0, static_cast<std::uint32_t>(paid.size()),
                      0};
            // A return's items and tenders count towards nothing.
            if (type != 'N' && sqlite3_column_type(row, 6) == SQLITE_BLOB) {
                const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(row, 6));
                c.totalled = ReceiptTotals::decode(
                    bytes, static_cast<std::size_t>(sqlite3_column_bytes(row, 6)), parts, marked, paid);
            }
            c.partsTo = static_cast<std::uint32_t>(parts.size());
            c.markedTo = static_cast<std::uint32_t>(marked.size());
            c.tendersTo = static_cast<std::uint32_t>(paid.size());
            receipts.push_back(c);
        }
    }
    // The day's index gives them in order already, the date's nearly so.
    const auto byId = [](const Receipt& a, const Receipt& b) { return a.id < b.id; };
    if (!std::is_sorted(receipts.begin(), receipts.end(), byId))
        std::sort(receipts.begin(), receipts.end(), byId);

    // Receipts without kept totals (stored by an older bridge, or by another program) have their items and
    // tenders read, by ranges of their indexes.
    std::vector<std::int64_t> untotalled;
    for (const Receipt& c : receipts) {
        if (c.type != 'N' && !c.totalled) untotalled.push_back(c.id);
    }
    if (!untotalled.empty()) {
        auto next = receipts.begin();
        totalsFromRows(db, untotalled, [&](std::int64_t id, const ReceiptTotals& totals) {
            while (next->id != id) ++next;
            next->partsFrom = static_cast<std::uint32_t>(parts.size());
            next->markedFrom = static_cast<std::uint32_t>(marked.size());
            next->tendersFrom = static_cast<std::uint32_t>(paid.size());
            parts.insert(parts.end(), totals.parts().begin(), totals.parts().end());
            marked.insert(marked.end(), totals.marked().begin(), totals.marked().end());
            paid.insert(paid.end(), totals.tenders().begin(), totals.tenders().end());
            next->partsTo = static_cast<std::uint32_t>(parts.size());
            next->markedTo = static_cast<std::uint32_t>(marked.size());
            next->tendersTo = static_cast<std::uint32_t>(paid.size());
            ++next;
        });
    }

    const auto addTender = [&tally](std::int64_t tag, double value) {
        const auto key = static_cast<std::int16_t>(tag < INT16_MIN || tag > INT16_MAX ? 0 : tag);
        tally.tenders[key] += value;
    };
    // In receipt order, as the figures were always added up.
    std::int64_t lastRegulation = 0, lastKind = 0;
    double* regulationSum = nullptr;
    CountedAmount* kindTotal = nullptr;
    for (const Receipt& c : receipts) {
        if (counted) counted->push_back(static_cast<std::int32_t>(c.id));
        CountedAmount& activity = tally.activities[c.type];
        if (c.typed) ++activity.count;
        activity.amount += c.amount;
        if (c.type == 'N') continue;
        if (c.pays) {
            for (std::uint32_t k = c.tendersFrom; k < c.tendersTo; ++k) addTender(paid[k].tag, paid[k].value);
        }
        if (c.type != 'B') {
            for (std::uint32_t k = c.partsFrom; k < c.partsTo; ++k) {
                // As SQL would: ROUND(sum, 2), and its VAT ROUND(rounded / (100 + vat) * vat, 2).
                const double vat = parts[k].vat;
                const double amount = round(parts[k].sum);
                VatAmount& total = tally.vats[vat];
                total.amount += amount;
                total.tax += round(amount / (100 + vat) * vat);
            }
        }
        // A file uses a handful of ids, so the entry of the last one is kept at hand. Id 0 names none:
        // such lines are left out by name below anyway.
        for (std::uint32_t k = c.markedFrom; k < c.markedTo; ++k) {
            const ReceiptTotals::Marked& m = marked[k];
            if (m.regulation != 0) {
                if (m.regulation != lastRegulation || !regulationSum) {
                    regulationSum = &tally.special[m.regulation];
                    lastRegulation = m.regulation;
                }
                *regulationSum += m.amount;
            }
            if (m.kind != 0) {
                if (m.kind != lastKind || !kindTotal) {
                    kindTotal = &tally.negative[m.kind];
                    lastKind = m.kind;
                }
                ++kindTotal->count;
                kindTotal->amount += m.amount;
            }
        }
    }
}

// A month's summary takes each day closing wholly inside the month, of the same CHDU, by the totals it
// kept; the receipts of the open day and of any other closing that may hold some of the month are read.
// The figures are the same to the cent as from every receipt: only the order in which cents add differs.
void tallyMonth(SqliteDatabase& db, const WhereClause& where, CentRounder& round, Tally& tally) {
    const std::string& chdu = where.parameters.at(0);
    const std::string& from = where.parameters.at(1);
    const std::string& to = where.parameters.at(2);
    std::string others = "0";
    SqliteStatement closings(
        db.handle(),
        "SELECT id, totals, firstDate, lastDate, chduId FROM DailySummary WHERE totals IS "
        "NOT NULL AND lastDate >= ?1 AND firstDate < ?2 UNION ALL SELECT id, NULL, NULL, "
        "NULL, NULL FROM DailySummary WHERE totals IS NULL");
    closings.bind(from, to);
    while (closings.step()) {
        sqlite3_stmt* row = closings.handle();
        const auto text = [row](int column) {
            const unsigned char* value = sqlite3_column_text(row, column);
            return value ? std::optional<std::string>(reinterpret_cast<const char*>(value)) : std::nullopt;
        };
        const std::optional<std::string> first = text(2), last = text(3), ofChdu = text(4);
        std::optional<Tally> kept;
        if (first && last && *first >= from && *last < to && (!ofChdu || *ofChdu == chdu) &&
            sqlite3_column_type(row, 1) == SQLITE_BLOB) {
            kept = Tally::decode(static_cast<const unsigned char*>(sqlite3_column_blob(row, 1)),
                                 static_cast<std::size_t>(sqlite3_column_bytes(row, 1)));
        }
        if (kept) {
            kept->firstDate = first;
            kept->lastDate = last;
            tally.add(*kept);
        } else {
            others += "," + std::to_string(closings.columnInt64(0));
        }
    }
    WhereClause rest = where;
    rest.text += " AND Receipt.summaryId IN (" + others + ")";
    tallyReceipts(db, "INDEXED BY ReceiptByState ", rest, round, tally, nullptr);
}

// The summary of a tally: its ids named, its ends read.
SaleSummary summaryOf(SqliteDatabase& db, Tally& tally, ReportKind kind) {
    SaleSummary summary;
    summary.reportKind = static_cast<std::int32_t>(kind);
    // Read as a stored value is read anywhere else.
    SqliteResult ends;
    ends.append({{"minDate", *tally.firstDate},
                 {"maxDate", *tally.lastDate},
                 {"minNum", tally.firstNumber.value_or("")},
                 {"maxNum", tally.lastNumber.value_or("")}});
    summary.dateFrom = ends.get<std::tm>("minDate");
    summary.dateTo = ends.get<std::tm>("maxDate");
    summary.numberFrom = sequenceNumber(ends.get<std::string>("minNum"));
    summary.numberTo = sequenceNumber(ends.get<std::string>("maxNum"));
    summary.activities = std::move(tally.activities);
    summary.vats = std::move(tally.vats);
    summary.tenders = std::move(tally.tenders);
    if (const auto invoices = summary.activities.find('B'); invoices != summary.activities.end())
        summary.invoiceAmount = invoices->second.amount;

    if (!tally.special.empty()) {
        const auto names = namesOf(db, "SELECT id, name FROM SpecialReg");
        for (const auto& [id, amount] : tally.special) {
            // Of two regulations with one name, the later one stands.
            if (auto it = names.find(id); it != names.end()) summary.specialRegulations[it->second] = amount;
        }
    }
    if (!tally.negative.empty()) {
        const auto names = namesOf(db, "SELECT id, name FROM NegativeType");
        for (const auto& [id, counted] : tally.negative) {
            // Kinds that share a name add up.
            const auto it = names.find(id);
            if (it == names.end()) continue;
            CountedAmount& total = summary.negative[it->second];
            total.count += counted.count;
            total.amount += counted.amount;
        }
    }
    return summary;
}

// Every figure and the list of counted receipts, read inside the caller's transaction so that they come
// from the same rows; a daily reading also gives what its closing keeps.
SummaryReading readWithin(SqliteDatabase& db, const char* chduId, ReportKind kind, const Interval& interval,
                          std::time_t now, Tally* daily = nullptr) {
    const WhereClause where = buildWhereClause(chduId, kind, interval, now);
    CentRounder round(db.handle());
    Tally tally;
    SummaryReading reading;
    const bool month =
        kind == ReportKind::Monthly ||
        (kind == ReportKind::Interval && (interval.flags & (Interval::kDateRange | Interval::kNumberRange |
                                                            Interval::kMonth)) == Interval::kMonth);
    if (month) {
        tallyMonth(db, where, round, tally);
    } else {
        // The daily closing marks exactly the receipts it counted.
        tallyReceipts(db, "", where, round, tally, kind == ReportKind::Daily ? &reading.counted : nullptr);
    }
    if (!tally.firstDate || tally.firstDate->empty()) {
        // Nothing to sum up, and nothing for a closing to mark.
        reading = SummaryReading{};
        reading.summary.reportKind = static_cast<std::int32_t>(kind);
        return reading;
    }
    if (daily) *daily = tally;
    reading.summary = summaryOf(db, tally, kind);
    return reading;
}

}  // namespace

// What each closing without kept totals (made by an older bridge, or whose receipts changed since) adds
// to a month; a closing whose receipts name two CHDUs is left to be read receipt by receipt.
std::size_t fillMissingClosings(SqliteDatabase& db) {
    std::vector<std::int64_t> ids;
    {
        SqliteStatement missing(db.handle(), "SELECT id FROM DailySummary WHERE totals IS NULL ORDER BY id");
        while (missing.step()) ids.push_back(missing.columnInt64(0));
    }
    if (ids.empty()) return 0;
    CentRounder round(db.handle());
    SqliteStatement chdus(db.handle(),
                          "SELECT COUNT(DISTINCT chduId), MAX(chduId) FROM Receipt INDEXED BY ReceiptByState "
                          "WHERE summaryId = ? AND errCode = 1");
    SqliteStatement write(
        db.handle(),
        "UPDATE DailySummary SET totals = ?, firstDate = ?, lastDate = ?, chduId = ? WHERE id = ?");
    std::size_t filled = 0;
    for (std::int64_t id : ids) {
        chdus.bind(id);
        const bool one = chdus.step() && chdus.columnInt64(0) <= 1;
        const std::optional<std::string> chdu =
            one && !chdus.columnIsNull(1) ? std::optional<std::string>(reinterpret_cast<const char*>(
                                                sqlite3_column_text(chdus.handle(), 1)))
                                          : std::nullopt;
        chdus.reset();
        if (!one) continue;
        Tally tally;
        const WhereClause of{"WHERE Receipt.summaryId == " + std::to_string(id) + " AND Receipt.errCode == 1",
                             {}};
        tallyReceipts(db, "INDEXED BY ReceiptByState ", of, round, tally, nullptr);
        write.bind(SqlBlob{tally.encoded()}, tally.firstDate, tally.lastDate, chdu, id).execute().reset();
        ++filled;
    }
    return filled;
}

void ReceiptTotals::add(double vat, double amount, std::int64_t regulation, std::int64_t kind) {
    // As a summary read them: a new part where the rate changes, each part summed from zero.
    if (parts_.empty() || parts_.back().vat != vat) parts_.push_back(Part{vat, 0});
    parts_.back().sum += amount;
    if (regulation != 0 || kind != 0) marked_.push_back(Marked{amount, regulation, kind});
}

void ReceiptTotals::addTender(std::int64_t tag, double value) { tenders_.push_back(Paid{tag, value}); }

void ReceiptTotals::clear() {
    parts_.clear();
    marked_.clear();
    tenders_.clear();
}

std::string ReceiptTotals::encoded() const {
    std::string out;
    out.reserve(3 + parts_.size() * 9 + marked_.size() * 10);
    out.push_back(static_cast<char>(kTotalsForm));
    putNumber(out, static_cast<std::int64_t>(parts_.size()));
    for (const Part& p : parts_) {
        if (p.vat >= 0 && p.vat < kSomeRate && p.vat == std::floor(p.vat) && !std::signbit(p.vat)) {
            out.push_back(static_cast<char>(static_cast<unsigned char>(p.vat)));
        } else {
            out.push_back(static_cast<char>(kSomeRate));
            putDouble(out, p.vat);
        }
        putMoney(out, p.sum);
    }
    putNumber(out, static_cast<std::int64_t>(marked_.size()));
    for (const Marked& m : marked_) {
        putMoney(out, m.amount);
        putNumber(out, m.regulation);
        putNumber(out, m.kind);
    }
    putNumber(out, static_cast<std::int64_t>(tenders_.size()));
    for (const Paid& t : tenders_) {
        putNumber(out, t.tag);
        putMoney(out, t.value);
    }
    return out;
}

bool ReceiptTotals::decode(const unsigned char* bytes, std::size_t size, std::vector<Part>& parts,
                           std::vector<Marked>& marked, std::vector<Paid>& tenders) {
    const std::size_t partsBefore = parts.size(), markedBefore = marked.size(),
                      tendersBefore = tenders.size();
    const auto fail = [&] {
        parts.resize(partsBefore);
        marked.resize(markedBefore);
        tenders.resize(tendersBefore);
        return false;
    };
    TotalsReader in(bytes, size);
    unsigned char form = 0;
    std::int64_t count = 0;
    if (!in.byte(form) || form != kTotalsForm || !in.number(count) || count < 0 ||
        static_cast<std::uint64_t>(count) > size)
        return fail();
    for (std::int64_t i = 0; i < count; ++i) {
        Part p;
        unsigned char rate = 0;
        if (!in.byte(rate)) return fail();
        if (rate == kSomeRate) {
            if (!in.real(p.vat)) return fail();
        } else {
            p.vat = rate;
        }
        if (!in.money(p.sum)) return fail();
        parts.push_back(p);
    }
    if (!in.number(count) || count < 0 || static_cast<std::uint64_t>(count) > size) return fail();
    for (std::int64_t i = 0; i < count; ++i) {
        Marked m;
        if (!in.money(m.amount) || !in.number(m.regulation) || !in.number(m.kind)) return fail();
        marked.push_back(m);
    }
    if (!in.number(count) || count < 0 || static_cast<std::uint64_t>(count) > size) return fail();
    for (std::int64_t i = 0; i < count; ++i) {
        Paid t;
        if (!in.number(t.tag) || !in.money(t.value)) return fail();
        tenders.push_back(t);
    }
    return in.atEnd() ? true : fail();
}

ReceiptTotals totalsOfSale(const core::SaleRecord& sale) {
    const std::vector<core::SaleItem>& items = sale.items;
    struct Line {
        double vat;
        double amount;
        ItemClass kind;
    };
    std::vector<Line> lines;
    lines.reserve(items.size());
    for (const core::SaleItem& i : items) {
        char escSeq[5] = {};
        for (int k = 0; k < 4 && i.escSeq[k] != '\0'; ++k) escSeq[k] = i.escSeq[k];
        lines.push_back(Line{static_cast<double>(i.vat), i.amount, classifyItem(escSeq)});
    }
    // The item index's order: by rate, then amount (a NaN, which no item row can hold, last).
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        if (a.vat != b.vat) return a.vat < b.vat;
        if (std::isnan(a.amount) || std::isnan(b.amount))
            return !std::isnan(a.amount) && std::isnan(b.amount);
        return a.amount < b.amount;
    });
    ReceiptTotals totals;
    for (const Line& l : lines) {
        totals.add(l.vat, l.amount, l.kind.specialRegId.value_or(0), l.kind.negativeTypeId.value_or(0));
    }
    // The tender index's order: by tag, then value; a tender of nothing is not stored.
    std::vector<Paid> paid;
    for (const core::SaleTender& t : sale.tenders) {
        if (t.value != 0.0) paid.push_back(Paid{t.tag, t.value});
    }
    std::stable_sort(paid.begin(), paid.end(), [](const Paid& a, const Paid& b) {
        if (a.tag != b.tag) return a.tag < b.tag;
        if (std::isnan(a.value) || std::isnan(b.value)) return !std::isnan(a.value) && std::isnan(b.value);
        return a.value < b.value;
    });
    for (const Paid& t : paid) totals.addTender(t.tag, t.value);
    return totals;
}

std::size_t fillMissingTotals(SqliteDatabase& db) {
    std::vector<std::int64_t> ids;
    {
        // Through the index of the receipts without totals, empty once they are filled.
        SqliteStatement missing(db.handle(), "SELECT id FROM Receipt WHERE totals IS NULL ORDER BY id");
        while (missing.step()) ids.push_back(missing.columnInt64(0));
    }
    if (ids.empty()) return 0;
    SqliteStatement write(db.handle(), "UPDATE Receipt SET totals = ? WHERE id = ?");
    totalsFromRows(db, ids, [&write](std::int64_t id, const ReceiptTotals& totals) {
        const std::string bytes = totals.encoded();
        write.bind(SqlBlob{bytes}, id).execute().reset();
    });
    return ids.size();
}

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

const char* const kPendingClosings =
    "SELECT id, okpBefore, slipWhole FROM DailySummary WHERE okpBefore IS NOT NULL ORDER BY id";

std::vector<PendingClosing> SalesDatabase::pendingClosings() {
    SqliteDatabase& db = *db_;
    std::vector<PendingClosing> pending;
    SqliteResult rows = db.statement(kPendingClosings)->fetch();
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

// A missing CHDU is refused by the reading, with its own error, and never copied.
DailyClosing::DailyClosing(SqliteDatabase& db, const char* chduId, std::time_t now)
    : db_(db), transaction_(db, Transaction::Write), chdu_(chduId ? chduId : "") {
    Tally tally;
    reading_ = readWithin(db, chduId, ReportKind::Daily, Interval{}, now, &tally);
    if (tally.firstDate && tally.lastDate) {
        totals_ = tally.encoded();
        firstDate_ = *tally.firstDate;
        lastDate_ = *tally.lastDate;
    }
}

std::int64_t DailyClosing::close() { return closeWith(nullptr, {}); }

std::int64_t DailyClosing::reserve(const std::string& okpBefore, const zelvo::core::BillIdentity& bill) {
    return closeWith(&okpBefore, bill);
}

std::int64_t DailyClosing::closeWith(const std::string* okpBefore, const zelvo::core::BillIdentity& bill) {
    if (closed_) throw std::logic_error("The daily closing is already closed");
    closed_ = true;
    std::int64_t summaryId = 0;
    if (!reading_.counted.empty()) {
        // A bill known by its bytes alone keeps its digest: sent again before it was answered, it is
        // answered from the closing. A bill file keeps its identity too. What a month's summary takes of
        // the day instead of its receipts is kept from the start.
        const bool bytes = okpBefore && !bill.digest.empty() && !bill.fromFile;
        const bool file = okpBefore && !bill.digest.empty() && bill.fromFile;
        const auto ofFile = [file](std::int64_t value) {
            return file ? std::optional<std::int64_t>(value) : std::nullopt;
        };
        SqliteStatement(
            db_.handle(),
            "INSERT INTO DailySummary(okpBefore,billDigest,billDevice,billInode,billSize,billModified,"
            "totals,firstDate,lastDate,chduId) VALUES(?,?,?,?,?,?,?,?,?,?)")
            .bind(okpBefore ? std::optional<std::string>(*okpBefore) : std::nullopt,
                  bytes || file ? std::optional<std::string>(bill.digest) : std::nullopt,
                  ofFile(bill.fileDevice), ofFile(bill.fileInode), ofFile(bill.fileSize),
                  ofFile(bill.fileModified), SqlBlob{totals_}, firstDate_, lastDate_, chdu_)
            .execute();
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
