// The sales store against hand-written SQLite on the same kind of file, in alternating rounds; a
// receipt's store work on a small file beside a large one; a whole month's summary over a year, its first
// call after the start included, beside a bare aggregate; and the first receipt's store work after a start
// on the year beside a later one's.
#include <benchmark/benchmark.h>
#include <linux/magic.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Rounds.h"
#include "Scratch.h"
#include "bridge/store/SaleSummaries.h"
#include "bridge/store/SalesDatabase.h"

using zelvo::core::ReportKind;

using namespace zelvo::store;

namespace {

using bench::ScratchFolder;

// On tmpfs where there is one: the disk flush of each commit is the same for both sides and, on a shared
// machine, mostly noise.
std::filesystem::path scratchRoot() {
    return std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                     : std::filesystem::temp_directory_path();
}

const char* const kCodes[] = {"3NNP", "1NNN", "4ANN", "6DNZ", "2NNN"};

zelvo::core::SaleRecord bigSale(int items) {
    zelvo::core::SaleRecord sale;
    sale.type = 'b';
    sale.tenders = {{1, 100.5}, {2, 0}, {3, 20.25}};
    for (int i = 0; i < items; ++i) {
        zelvo::core::SaleItem item;
        std::memcpy(item.escSeq, kCodes[i % 5], 4);
        item.amount = 1.25 + i;
        item.vat = static_cast<std::int16_t>(i % 3 == 0 ? 20 : 10);
        item.name = "Tovar cislo " + std::to_string(i);
        item.mj = "ks";
        item.quantity = 1 + i % 4;
        sale.amount += item.amount;
        sale.items.push_back(item);
    }
    return sale;
}

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// The same rows through statements prepared once, in one transaction.
class HandInsert {
  public:
    explicit HandInsert(const std::string& path) {
        std::make_unique<SalesDatabase>(path).reset();
        check(sqlite3_open(path.c_str(), &db), db);
        check(sqlite3_prepare_v2(
                  db,
                  "INSERT INTO Receipt(chduId,type,amount,isParagon,number,uniqueNumber,errCode) "
                  "VALUES(?,?,?,?,0,'',0)",
                  -1, &receipt, nullptr),
              db);
        check(sqlite3_prepare_v2(db, "INSERT INTO Tender(receiptId,tag,value) VALUES(?,?,?)", -1, &tender,
                                 nullptr),
              db);
        check(
            sqlite3_prepare_v2(db,
                               "INSERT INTO Item(receiptId,escSeq,amount,vat,name,mj,quantity,negativeTypeId,"
                               "specialRegId) VALUES(?,?,?,?,?,?,?,?,?)",
                               -1, &item, nullptr),
            db);
    }
    ~HandInsert() {
        sqlite3_finalize(receipt);
        sqlite3_finalize(tender);
        sqlite3_finalize(item);
        sqlite3_close(db);
    }
    void insert(const zelvo::core::SaleRecord& sale) {
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_bind_text(receipt, 1, "88812345678900001", -1, SQLITE_STATIC);
        sqlite3_bind_text(receipt, 2, &sale.type, 1, SQLITE_STATIC);
        sqlite3_bind_double(receipt, 3, sale.amount);
        sqlite3_bind_int(receipt, 4, sale.isParagon);
        check(sqlite3_step(receipt), db);
        sqlite3_reset(receipt);
        const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        for (const auto& t : sale.tenders) {
            if (t.value == 0) continue;
            sqlite3_bind_int64(tender, 1, id);
            sqlite3_bind_int(tender, 2, t.tag);
            sqlite3_bind_double(tender, 3, t.value);
            check(sqlite3_step(tender), db);
            sqlite3_reset(tender);
        }
        for (const auto& i : sale.items) {
            const ItemClass kind = classifyItem(i.escSeq);
            sqlite3_bind_int64(item, 1, id);
            sqlite3_bind_text(item, 2, i.escSeq, -1, SQLITE_STATIC);
            sqlite3_bind_double(item, 3, i.amount);
            sqlite3_bind_int(item, 4, i.vat);
            sqlite3_bind_text(item, 5, i.name.data(), static_cast<int>(i.name.size()), SQLITE_STATIC);
            sqlite3_bind_text(item, 6, i.mj.data(), static_cast<int>(i.mj.size()), SQLITE_STATIC);
            sqlite3_bind_double(item, 7, i.quantity);
            if (kind.negativeTypeId) {
                sqlite3_bind_int(item, 8, *kind.negativeTypeId);
            } else {
                sqlite3_bind_null(item, 8);
            }
            if (kind.specialRegId) {
                sqlite3_bind_int(item, 9, *kind.specialRegId);
            } else {
                sqlite3_bind_null(item, 9);
            }
            check(sqlite3_step(item), db);
            sqlite3_reset(item);
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }

  private:
    sqlite3* db = nullptr;
    sqlite3_stmt *receipt = nullptr, *tender = nullptr, *item = nullptr;
};

constexpr int kSalesPerRound = 10;

// Storing a 500-item sale through the store, then the same rows by hand, each round.
void BM_StoreSale500(benchmark::State& state) {
    ScratchFolder folder{scratchRoot()};
    auto db = std::make_unique<SalesDatabase>(folder.file("sales.db"));
    HandInsert hand(folder.file("hand.db"));
    const zelvo::core::SaleRecord sale = bigSale(500);
    for (auto _ : state) {
        const double ours = bench::timed([&] {
            for (int i = 0; i < kSalesPerRound; ++i) db->addSale("88812345678900001", sale);
        });
        const double baseline = bench::timed([&] {
            for (int i = 0; i < kSalesPerRound; ++i) hand.insert(sale);
        });
        state.SetIterationTime(ours);
        bench::keep("sale500", ours / baseline);
    }
}

// A sales.db with one million open items: 100 000 receipts of ten items and two tenders each.
class MillionItems {
  public:
    static constexpr int kReceipts = 100000;
    static constexpr int kItemsPerReceipt = 10;

    static MillionItems& instance() {
        static MillionItems file;
        return file;
    }
    const std::string& path() const { return path_; }

  private:
    MillionItems() : path_(folder_.file("sales.db")) {
        auto store = std::make_unique<SalesDatabase>(path_);
        sqlite3* db = store->connection().handle();
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_stmt *receipt = nullptr, *tender = nullptr, *item = nullptr;
        check(sqlite3_prepare_v2(
                  db,
                  "INSERT INTO Receipt(chduId,type,amount,isParagon,number,uniqueNumber,errCode) "
                  "VALUES('88812345678900001',?,?,0,?,?,1)",
                  -1, &receipt, nullptr),
              db);
        check(sqlite3_prepare_v2(db, "INSERT INTO Tender(receiptId,tag,value) VALUES(?,?,?)", -1, &tender,
                                 nullptr),
              db);
        check(
            sqlite3_prepare_v2(db,
                               "INSERT INTO Item(receiptId,escSeq,amount,vat,name,mj,quantity,negativeTypeId,"
                               "specialRegId) VALUES(?,?,?,?,'Tovar','ks',1,?,?)",
                               -1, &item, nullptr),
            db);
        for (int r = 1; r <= kReceipts; ++r) {
            const char type = r % 50 == 0 ? 'B' : (r % 97 == 0 ? 'N' : 'b');
            char number[16];
            std::snprintf(number, sizeof number, "202612%05d", r % 100000);
            sqlite3_bind_text(receipt, 1, &type, 1, SQLITE_TRANSIENT);
            sqlite3_bind_double(receipt, 2, 12.34 * kItemsPerReceipt);
            sqlite3_bind_int(receipt, 3, r);
            sqlite3_bind_text(receipt, 4, number, -1, SQLITE_TRANSIENT);
            check(sqlite3_step(receipt), db);
            sqlite3_reset(receipt);
            const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
            for (int t = 1; t <= 2; ++t) {
                sqlite3_bind_int64(tender, 1, id);
                sqlite3_bind_int(tender, 2, t);
                sqlite3_bind_double(tender, 3, 6.17 * kItemsPerReceipt);
                check(sqlite3_step(tender), db);
                sqlite3_reset(tender);
            }
            for (int i = 0; i < kItemsPerReceipt; ++i) {
                const char* code = kCodes[(r + i) % 5];
                const ItemClass kind = classifyItem(code);
                sqlite3_bind_int64(item, 1, id);
                sqlite3_bind_text(item, 2, code, -1, SQLITE_STATIC);
                sqlite3_bind_double(item, 3, kind.negativeTypeId ? -1.5 : 12.34 + i);
                sqlite3_bind_int(item, 4, i % 3 == 0 ? 20 : (i % 3 == 1 ? 10 : 0));
                kind.negativeTypeId ? sqlite3_bind_int(item, 5, *kind.negativeTypeId)
                                    : sqlite3_bind_null(item, 5);
                kind.specialRegId ? sqlite3_bind_int(item, 6, *kind.specialRegId)
                                  : sqlite3_bind_null(item, 6);
                check(sqlite3_step(item), db);
                sqlite3_reset(item);
            }
        }
        sqlite3_finalize(receipt);
        sqlite3_finalize(tender);
        sqlite3_finalize(item);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }

    ScratchFolder folder_{scratchRoot()};
    std::string path_;
};

// The turnover per VAT rate in one hand-written aggregate on a connection of its own.
class BareAggregate {
  public:
    // `chdu`, when given, binds the statement's one parameter for every run.
    BareAggregate(const std::string& path, const char* sql, const char* chdu = nullptr) {
        check(sqlite3_open(path.c_str(), &db_), db_);
        check(sqlite3_prepare_v2(db_, sql, -1, &sum_, nullptr), db_);
        if (chdu != nullptr) sqlite3_bind_text(sum_, 1, chdu, -1, SQLITE_STATIC);
    }
    ~BareAggregate() {
        sqlite3_finalize(sum_);
        sqlite3_close(db_);
    }
    double run() {
        double total = 0;
        while (sqlite3_step(sum_) == SQLITE_ROW) total += sqlite3_column_double(sum_, 1);
        sqlite3_reset(sum_);
        return total;
    }

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* sum_ = nullptr;
};

// The same open receipts as the summary's.
constexpr const char* kOpenTurnoverSql =
    "SELECT Item.vat, SUM(Item.amount) FROM Item JOIN Receipt ON Receipt.id = Item.receiptId WHERE "
    "(Receipt.chduId == ? OR Receipt.chduId IS NULL) AND Receipt.errCode == 1 AND Receipt.summaryId == 0 "
    "GROUP BY Item.vat";

void BM_Summary1M(benchmark::State& state) {
    auto db = std::make_unique<SalesDatabase>(MillionItems::instance().path());
    BareAggregate hand(MillionItems::instance().path(), kOpenTurnoverSql, "88812345678900001");
    // The side that goes first alternates by round: the second finds what the first left in the caches.
    std::size_t round = 0;
    for (auto _ : state) {
        bool summed = true;
        double ours = 0;
        double baseline = 0;
        bench::inTurn(
            round++,
            [&] {
                ours = bench::timed([&] {
                    const SummaryReading r = db->readSaleSummary(
                        "88812345678900001", ReportKind::Intermediate, {}, std::time(nullptr));
                    summed = !r.summary.activities.empty();
                    benchmark::DoNotOptimize(r.summary.vats);
                });
            },
            [&] { baseline = bench::timed([&] { benchmark::DoNotOptimize(hand.run()); }); });
        if (!summed) {
            state.SkipWithError("nothing summed");
            break;
        }
        state.SetIterationTime(ours);
        bench::keep("summary", ours / baseline);
    }
}

const char* chduOf() { return "88812345678900001"; }

// ---- a receipt's store work as the file grows ----

// A sales.db holding `count` registered receipts of three items each, every one with its own uid and
// bill file, sold over past days of 300 receipts each, every day closed.
class StoredReceipts {
  public:
    static constexpr int kReceiptsADay = 300;

    explicit StoredReceipts(int count) : path_(folder_.file("sales.db")) {
        db_ = std::make_unique<SalesDatabase>(path_);
        sqlite3* db = db_->connection().handle();
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        for (int day = 0; day < (count + kReceiptsADay - 1) / kReceiptsADay; ++day) {
            check(sqlite3_exec(db, "INSERT INTO DailySummary DEFAULT VALUES", nullptr, nullptr, nullptr), db);
        }
        sqlite3_stmt *receipt = nullptr, *item = nullptr;
        check(
            sqlite3_prepare_v2(db,
                               "INSERT INTO Receipt(chduId,type,amount,isParagon,number,uniqueNumber,uid,okp,"
                               "errCode,billDigest,billDevice,billInode,billSize,billModified,summaryId) "
                               "VALUES('88812345678900001','b',12.5,0,?,?,?,?,1,?,?,?,?,?,?)",
                               -1, &receipt, nullptr),
            db);
        check(sqlite3_prepare_v2(db,
                                 "INSERT INTO Item(receiptId,escSeq,amount,vat,name,mj,quantity) "
                                 "VALUES(?,'1NNN',4.5,20,'Tovar','ks',1)",
                                 -1, &item, nullptr),
              db);
        for (int r = 1; r <= count; ++r) {
            char number[16];
            std::snprintf(number, sizeof number, "202612%05d", r % 100000);
            const std::string uid = uidOf(r);
            sqlite3_bind_int(receipt, 1, r);
            sqlite3_bind_text(receipt, 2, number, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(receipt, 3, uid.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(receipt, 4, uid.c_str() + 2, -1, SQLITE_TRANSIENT);
            const zelvo::core::BillIdentity bill = billOf(r);
            sqlite3_bind_text(receipt, 5, bill.digest.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(receipt, 6, bill.fileDevice);
            sqlite3_bind_int64(receipt, 7, bill.fileInode);
            sqlite3_bind_int64(receipt, 8, bill.fileSize);
            sqlite3_bind_int64(receipt, 9, bill.fileModified);
            sqlite3_bind_int(receipt, 10, (r - 1) / kReceiptsADay + 1);
            check(sqlite3_step(receipt), db);
            sqlite3_reset(receipt);
            const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
            for (int i = 0; i < 3; ++i) {
                sqlite3_bind_int64(item, 1, id);
                check(sqlite3_step(item), db);
                sqlite3_reset(item);
            }
        }
        sqlite3_finalize(receipt);
        sqlite3_finalize(item);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        // Measured as a bridge started on the file finds it.
        db_.reset();
        db_ = std::make_unique<SalesDatabase>(path_);
        next_ = count + 1;
    }

    // What the bill road does with the store for one receipt: the pending sales settled, the bill
    // looked up, the pending check, the sale stored as pending with its bill file's identity, its status
    // written when the device registered it.
    void receipt(const zelvo::core::SaleRecord& sale) {
        zelvo::core::SaleRecord billed = sale;
        billed.bill = billOf(next_);
        db_->getPendingSales();
        db_->findBillSale(billed.bill);
        db_->lastPendingSaleId();
        zelvo::core::StatusRecord status;
        status.id = db_->addSale("88812345678900001", billed);
        status.uid = uidOf(next_);
        status.okp = status.uid.substr(2);
        char number[16];
        std::snprintf(number, sizeof number, "202612%05d", next_ % 100000);
        status.uniqueNumber = number;
        status.errCode = 1;
        db_->updateSale(status);
        ++next_;
    }

  private:
    // The bill file of the nth receipt: bytes of its own, written a second after the one before.
    static zelvo::core::BillIdentity billOf(int n) {
        zelvo::core::BillIdentity bill;
        bill.digest = uidOf(n).substr(2) + uidOf(-n).substr(2);
        bill.fromFile = true;
        bill.fileDevice = 2049;
        bill.fileInode = 1000 + n;
        bill.fileSize = 365;
        bill.fileModified = 1765700000000000000 + std::int64_t{n} * 1000000000;
        return bill;
    }
    static std::string uidOf(int n) {
        char uid[48];
        std::snprintf(uid, sizeof uid, "O-%032X", static_cast<unsigned>(n) * 2654435761u);
        return uid;
    }

    ScratchFolder folder_{scratchRoot()};
    std::string path_;
    std::unique_ptr<SalesDatabase> db_;
    int next_ = 1;
};

constexpr int kReceiptsPerRound = 20;

// The same receipts' store work on a file of 1,000 receipts and on one of 300,000, one receipt on each
// in turn (which goes first alternates), and the round's ratio that of the two sides' medians: a
// neighbour's burst stretches a few single receipts of either side, which the medians drop, where a
// round timed as two halves would carry it on one side whole.
void BM_ReceiptAsFileGrows(benchmark::State& state) {
    StoredReceipts small(1000), large(300000);
    const zelvo::core::SaleRecord sale = bigSale(5);
    std::vector<double> few(kReceiptsPerRound), many(kReceiptsPerRound);
    for (auto _ : state) {
        for (int i = 0; i < kReceiptsPerRound; ++i) {
            const auto k = static_cast<std::size_t>(i);
            if (i % 2 == 0) {
                few[k] = bench::timed([&] { small.receipt(sale); });
                many[k] = bench::timed([&] { large.receipt(sale); });
            } else {
                many[k] = bench::timed([&] { large.receipt(sale); });
                few[k] = bench::timed([&] { small.receipt(sale); });
            }
        }
        const double median = bench::quantile(many, 0.5);
        state.SetIterationTime(median);
        bench::keep("growth", median / bench::quantile(few, 0.5));
    }
}

// ---- a year of sales at a glance ----

// A sales.db of a shop's last `days` closed days of `perDay` registered receipts each (three items and a
// tender each, dated through the day, every day closed), and an open day of kOpenDay receipts on the
// 1st of December 2026. A month's summary on that day counts the open day alone, so the year and the
// small file hold the same day and the same month: only the history before them differs.
class SalesYear {
  public:
    static constexpr int kOpenDay = 300;

    SalesYear(int days, int perDay, const std::filesystem::path& root = scratchRoot()) : folder_(root) {
        const std::string name = "sales-" + std::to_string(days) + "x" + std::to_string(perDay) + "-v4.db";
        const std::string cached = std::string(BENCH_CACHE_DIR) + "/" + name;
        // Generating a year takes some seconds: it is made once per build folder and copied.
        if (!std::filesystem::exists(cached)) {
            std::filesystem::create_directories(BENCH_CACHE_DIR);
            const std::string making = cached + ".making";
            std::filesystem::remove(making);
            generate(making, days, perDay);
            std::filesystem::rename(making, cached);
        }
        std::filesystem::copy_file(cached, path_);
    }
    const std::string& path() const { return path_; }
    // Midday of the open day, local time, or of the day `back` days before it.
    static std::time_t today(int back = 0) {
        std::tm noon{};
        noon.tm_year = 2026 - 1900;
        noon.tm_mon = 11;
        noon.tm_mday = 1 - back;
        noon.tm_hour = 12;
        noon.tm_isdst = -1;
        return std::mktime(&noon);
    }

  private:
    // "YYYY-MM-DD" of the day `back` days before the open day.
    static std::string dayBefore(int back) {
        std::tm date{};
        date.tm_year = 2026 - 1900;
        date.tm_mon = 11;
        date.tm_mday = 1 - back;
        date.tm_hour = 12;
        const std::time_t normalized = timegm(&date);
        std::tm day{};
        gmtime_r(&normalized, &day);
        char text[16];
        std::strftime(text, sizeof text, "%Y-%m-%d", &day);
        return text;
    }

    static void generate(const std::string& path, int days, int perDay) {
        std::make_unique<SalesDatabase>(path).reset();
        sqlite3* db = nullptr;
        check(sqlite3_open(path.c_str(), &db), db);
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_stmt *summary = nullptr, *receipt = nullptr, *item = nullptr, *tender = nullptr;
        check(sqlite3_prepare_v2(db, "INSERT INTO DailySummary(date) VALUES(?)", -1, &summary, nullptr), db);
        check(
            sqlite3_prepare_v2(db,
                               "INSERT INTO Receipt(chduId,summaryId,date,number,uniqueNumber,uid,okp,amount,"
                               "type,isParagon,errCode) VALUES('88812345678900001',?,?,?,?,?,?,12.5,'b',0,1)",
                               -1, &receipt, nullptr),
            db);
        check(sqlite3_prepare_v2(db,
                                 "INSERT INTO Item(receiptId,escSeq,amount,vat,name,mj,quantity) "
                                 "VALUES(?,?,?,?,'Tovar','ks',1)",
                                 -1, &item, nullptr),
              db);
        check(sqlite3_prepare_v2(db, "INSERT INTO Tender(receiptId,tag,value) VALUES(?,1,12.5)", -1, &tender,
                                 nullptr),
              db);
        int n = 0;
        const auto add = [&](std::int64_t summaryId, const std::string& day, int i) {
            ++n;
            char moment[32], number[16], uid[48];
            std::snprintf(moment, sizeof moment, "%s %02d:%02d:%02d", day.c_str(), 7 + i / 3600 % 14,
                          i / 60 % 60, i % 60);
            std::snprintf(number, sizeof number, "%.4s%.2s%05d", day.c_str(), day.c_str() + 5, n % 100000);
            std::snprintf(uid, sizeof uid, "O-%032X", static_cast<unsigned>(n) * 2654435761u);
            sqlite3_bind_int64(receipt, 1, summaryId);
            sqlite3_bind_text(receipt, 2, moment, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(receipt, 3, n);
            sqlite3_bind_text(receipt, 4, number, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(receipt, 5, uid, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(receipt, 6, uid + 2, -1, SQLITE_TRANSIENT);
            check(sqlite3_step(receipt), db);
            sqlite3_reset(receipt);
            const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
            for (int k = 0; k < 3; ++k) {
                sqlite3_bind_int64(item, 1, id);
                sqlite3_bind_text(item, 2, kCodes[(n + k) % 5], -1, SQLITE_STATIC);
                sqlite3_bind_double(item, 3, 4.5 - k);
                sqlite3_bind_int(item, 4, k == 0 ? 20 : 10);
                check(sqlite3_step(item), db);
                sqlite3_reset(item);
            }
            sqlite3_bind_int64(tender, 1, id);
            check(sqlite3_step(tender), db);
            sqlite3_reset(tender);
        };
        for (int back = days; back >= 1; --back) {
            const std::string day = dayBefore(back);
            sqlite3_bind_text(summary, 1, (day + " 22:00:00").c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(summary), db);
            sqlite3_reset(summary);
            const sqlite3_int64 closing = sqlite3_last_insert_rowid(db);
            for (int i = 0; i < perDay; ++i) add(closing, day, i * 50000 / perDay);
        }
        for (int i = 0; i < kOpenDay; ++i) add(0, dayBefore(0), i * 100);
        for (sqlite3_stmt* st : {summary, receipt, item, tender}) sqlite3_finalize(st);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        sqlite3_close(db);
        // Opened once as the bridge opens it, which fills what the bridge keeps with each receipt.
        std::make_unique<SalesDatabase>(path).reset();
    }

    ScratchFolder folder_;
    std::string path_ = folder_.file("sales.db");
};

// A folder on a disk, where a commit waits for its sync as in a shop: ZELVO_BENCH_DISK_DIR, else the
// system's temporary folder unless that is in memory, else the current folder.
std::filesystem::path diskRoot() {
    if (const char* chosen = std::getenv("ZELVO_BENCH_DISK_DIR")) return chosen;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    struct statfs info {};
    const bool inMemory = ::statfs(temporary.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC;
    return inMemory ? std::filesystem::current_path() : temporary;
}

// The bridge's start on the file (sales.db opened as the bridge opens it), its daily closing's reading
// (the open day's summary in the closing's write transaction, left to roll back so that the day stays
// open for the next round) and the month's summary: over a year of 300,000 receipts, beside the same
// over 1,000 receipts, in alternating rounds.
void BM_YearAtAGlance(benchmark::State& state) {
    SalesYear year(365, (300000 - SalesYear::kOpenDay) / 365), small(1, 1000 - SalesYear::kOpenDay);
    const std::time_t now = SalesYear::today();
    const char* chdu = "88812345678900001";
    struct Timed {
        double start, closing, month;
    };
    const auto measure = [&](const std::string& path) {
        Timed t{};
        std::unique_ptr<SalesDatabase> db;
        t.start = bench::timed([&] { db = std::make_unique<SalesDatabase>(path); });
        t.closing = bench::timed([&] {
            DailyClosing closing(db->connection(), chdu, now);
            benchmark::DoNotOptimize(closing.counted().size());
        });
        t.month = bench::timed([&] {
            const SummaryReading r = db->readSaleSummary(chdu, ReportKind::Monthly, {}, now);
            benchmark::DoNotOptimize(r.summary.vats);
        });
        return t;
    };
    // A round is a few measurements of each file, which goes first alternating, and each figure's ratio
    // that of the two files' medians: a neighbour's burst, or its sync, stretches one measurement of one
    // side, and the medians drop it where a round of one pair would carry it.
    constexpr int kPairs = 5;
    int pair = 0;
    for (auto _ : state) {
        std::vector<double> large[3], few[3];
        for (int i = 0; i < kPairs; ++i, ++pair) {
            const auto take = [](std::vector<double>* into, const Timed& t) {
                into[0].push_back(t.start);
                into[1].push_back(t.closing);
                into[2].push_back(t.month);
            };
            bench::inTurn(
                static_cast<std::size_t>(pair), [&] { take(large, measure(year.path())); },
                [&] { take(few, measure(small.path())); });
        }
        const auto median = [](const std::vector<double>& v) { return bench::quantile(v, 0.5); };
        state.SetIterationTime(median(large[0]) + median(large[1]) + median(large[2]));
        const char* names[3] = {"year start", "year closing", "year month"};
        for (int k = 0; k < 3; ++k) {
            bench::keep(names[k], median(large[k]) / median(few[k]));
            bench::keep(std::string(names[k]) + " ms", median(large[k]) * 1e3);
        }
    }
}

// The whole of November over the year (30 closed days: 24,630 receipts), as the shop asks for it: the
// bridge started on the file, its first month's summary and a later one, beside the same month's
// turnover per rate by a hand-written aggregate, also the first on a connection of its own.
constexpr const char* kNovemberTurnoverSql =
    "SELECT Item.vat, SUM(Item.amount) FROM Receipt JOIN Item ON Item.receiptId = Receipt.id WHERE "
    "Receipt.date >= '2026-11' AND Receipt.date < '2026-12' AND Receipt.errCode == 1 GROUP BY Item.vat";

void BM_MonthOverYear(benchmark::State& state) {
    SalesYear year(365, (300000 - SalesYear::kOpenDay) / 365);
    const std::time_t november = SalesYear::today(16);
    const char* chdu = "88812345678900001";
    std::size_t round = 0;
    for (auto _ : state) {
        double first = 0, later = 0, bareFirst = 0, bareLater = 0;
        std::size_t counted = 0;
        bench::inTurn(
            round++,
            [&] {
                auto db = std::make_unique<SalesDatabase>(year.path());
                const auto month = [&] {
                    const SummaryReading r = db->readSaleSummary(chdu, ReportKind::Monthly, {}, november);
                    counted = r.summary.activities.count('b') ? r.summary.activities.at('b').count : 0;
                };
                first = bench::timed(month);
                later = bench::timed(month);
            },
            [&] {
                BareAggregate bare(year.path(), kNovemberTurnoverSql);
                bareFirst = bench::timed([&] { benchmark::DoNotOptimize(bare.run()); });
                bareLater = bench::timed([&] { benchmark::DoNotOptimize(bare.run()); });
            });
        if (counted != 30 * ((300000 - SalesYear::kOpenDay) / 365)) {
            state.SkipWithError("the month's summary did not count the month");
            break;
        }
        state.SetIterationTime(first);
        bench::keep("month first ms", first * 1e3);
        bench::keep("month later ms", later * 1e3);
        bench::keep("month first", first / bareFirst);
        bench::keep("month later", later / bareLater);
    }
}

// The first receipt's store work after the bridge opens the year on a disk, beside a later one's: the
// first finds its connection's cache empty, as the shop's first customer after a start does.
void BM_FirstReceiptOnYear(benchmark::State& state) {
    SalesYear year(365, (300000 - SalesYear::kOpenDay) / 365, diskRoot());
    const zelvo::core::SaleRecord sale = bigSale(5);
    int n = 0;
    const auto receipt = [&](SalesDatabase& db) {
        ++n;
        zelvo::core::SaleRecord billed = sale;
        billed.bill.digest = "D" + std::to_string(n);
        billed.bill.fromFile = true;
        billed.bill.fileDevice = 2049;
        billed.bill.fileInode = 5000 + n;
        billed.bill.fileSize = 365;
        billed.bill.fileModified = 1795000000000000000 + std::int64_t{n} * 1000000000;
        db.getPendingSales();
        db.findBillSale(billed.bill);
        db.lastPendingSaleId();
        zelvo::core::StatusRecord status;
        status.id = db.addSale(chduOf(), billed);
        char uid[48];
        std::snprintf(uid, sizeof uid, "O-%032X", 0x80000000u + static_cast<unsigned>(n) * 2654435761u);
        status.uid = uid;
        status.okp = status.uid.substr(2);
        status.uniqueNumber = "20261200" + std::to_string(100 + n % 900);
        status.errCode = 1;
        db.updateSale(status);
    };
    constexpr int kLater = 9;
    for (auto _ : state) {
        auto db = std::make_unique<SalesDatabase>(year.path());
        const double first = bench::timed([&] { receipt(*db); });
        std::vector<double> later;
        for (int i = 0; i < kLater; ++i) later.push_back(bench::timed([&] { receipt(*db); }));
        const double median = bench::quantile(later, 0.5);
        state.SetIterationTime(first);
        bench::keep("first receipt", first / median);
        bench::keep("first receipt ms", first * 1e3);
        bench::keep("later receipt ms", median * 1e3);
    }
}

BENCHMARK(BM_StoreSale500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(BM_Summary1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(51);
BENCHMARK(BM_ReceiptAsFileGrows)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(61);
BENCHMARK(BM_YearAtAGlance)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(61);
BENCHMARK(BM_MonthOverYear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(BM_FirstReceiptOnYear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(61);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nour time over the baseline's, per round:\n");
    const bench::Spread sale = bench::keptSpread("sale500");
    if (sale.count) {
        std::printf("storing a 500-item sale over the same rows by hand: %.2f ± %.2f over %zu rounds\n",
                    sale.median, sale.half(), sale.count);
    }
    bench::atMost("sales summary over 1 000 000 items / a hand-written aggregate", "summary", 1.5);
    bench::atMost("a receipt's store work at 300 000 receipts / at 1 000", "growth", 1.1);
    const struct {
        const char* what;
        const char* name;
    } glances[] = {{"the bridge's start on sales.db", "year start"},
                   {"the daily closing's reading", "year closing"},
                   {"the month's summary", "year month"}};
    for (const auto& g : glances) {
        const std::string ratio = std::string(g.what) + " over a year of 300 000 receipts / at 1 000";
        bench::atMost(ratio.c_str(), g.name, 2.0);
        const bench::Spread ms = bench::keptSpread(std::string(g.name) + " ms");
        const std::string absolute = std::string(g.what) + " over a year of 300 000 receipts";
        bench::verdict(absolute.c_str(), ms, " ms", ms.count > 0 && ms.median < 100, "under 100 ms");
    }
    const bench::Spread monthFirst = bench::keptSpread("month first ms");
    const bench::Spread monthLater = bench::keptSpread("month later ms");
    if (monthFirst.count) {
        std::printf(
            "a month's summary over the year: the first call %.3g ± %.2g times a bare aggregate's first, "
            "a later one %.3g ± %.2g times a later one's\n",
            bench::keptSpread("month first").median, bench::keptSpread("month first").half(),
            bench::keptSpread("month later").median, bench::keptSpread("month later").half());
    }
    bench::verdict("a whole month's summary over the year, the first call after the start", monthFirst, " ms",
                   monthFirst.count > 0 && monthFirst.median < 50, "under 50 ms");
    bench::verdict("a whole month's summary over the year, a later call", monthLater, " ms",
                   monthLater.count > 0 && monthLater.median < 50, "under 50 ms");
    const bench::Spread firstReceipt = bench::keptSpread("first receipt ms");
    if (firstReceipt.count) {
        std::printf(
            "a receipt's store work after the start on the year: the first %.2f ms ± %.2f, a later one "
            "%.2f ms ± %.2f\n",
            firstReceipt.median, firstReceipt.half(), bench::keptSpread("later receipt ms").median,
            bench::keptSpread("later receipt ms").half());
    }
    bench::atMost("the first receipt's store work after the start on the year / a later one's",
                  "first receipt", 1.5);
    benchmark::Shutdown();
    return 0;
}
