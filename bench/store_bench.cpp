// The sales store against hand-written SQLite on the same kind of file, in the same run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "bridge/store/SaleSummaries.h"
#include "bridge/store/SalesStore.h"

using namespace zelvo::lm8200;
using namespace zelvo::lm8200::dal;

namespace {

class ScratchFolder {
  public:
    ScratchFolder() {
        // On tmpfs where there is one: the disk flush of each commit is the same for both sides and, on a
        // shared machine, mostly noise.
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (base / "zelvo-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

const char* const kCodes[] = {"3NNP", "1NNN", "4ANN", "6DNZ", "2NNN"};

be::SaleRecord bigSale(int items) {
    be::SaleRecord sale;
    sale.type = 'b';
    sale.tenders = {{1, 100.5}, {2, 0}, {3, 20.25}};
    for (int i = 0; i < items; ++i) {
        be::SaleItem item;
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

void BM_StoreSale500(benchmark::State& state) {
    ScratchFolder folder;
    auto db = SalesStore::openDatabase(folder.file("sales.db"));
    const be::SaleRecord sale = bigSale(500);
    for (auto _ : state) benchmark::DoNotOptimize(SalesStore::addSale(*db, "88812345678900001", sale));
}

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// The same rows through statements prepared once, in one transaction.
void BM_HandInsert500(benchmark::State& state) {
    ScratchFolder folder;
    SalesStore::openDatabase(folder.file("sales.db")).reset();
    sqlite3* db = nullptr;
    check(sqlite3_open(folder.file("sales.db").c_str(), &db), db);
    const be::SaleRecord sale = bigSale(500);
    sqlite3_stmt *receipt = nullptr, *tender = nullptr, *item = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO Receipt(chduId,type,amount,isParagon,number,uniqueNumber,errCode) "
                             "VALUES(?,?,?,?,0,'',0)",
                             -1, &receipt, nullptr),
          db);
    check(
        sqlite3_prepare_v2(db, "INSERT INTO Tender(receiptId,tag,value) VALUES(?,?,?)", -1, &tender, nullptr),
        db);
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO Item(receiptId,escSeq,amount,vat,name,mj,quantity,negativeTypeId,"
                             "specialRegId) VALUES(?,?,?,?,?,?,?,?,?)",
                             -1, &item, nullptr),
          db);
    for (auto _ : state) {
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
            const ItemClass kind = SalesStore::classifyItem(i.escSeq);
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
    sqlite3_finalize(receipt);
    sqlite3_finalize(tender);
    sqlite3_finalize(item);
    sqlite3_close(db);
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
        auto store = SalesStore::openDatabase(path_);
        sqlite3* db = store->handle();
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
                const ItemClass kind = SalesStore::classifyItem(code);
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

    ScratchFolder folder_;
    std::string path_;
};

void BM_Summary1M(benchmark::State& state) {
    auto db = SalesStore::openDatabase(MillionItems::instance().path());
    for (auto _ : state) {
        const SummaryReading r = SalesStore::readSaleSummary(
            *db, "88812345678900001", ReportKind::Intermediate, {}, std::time(nullptr));
        if (r.summary.activities.empty()) state.SkipWithError("nothing summed");
        benchmark::DoNotOptimize(r.summary.vats);
    }
}

// The turnover per VAT rate of the same open receipts in one hand-written aggregate.
void BM_HandAggregate1M(benchmark::State& state) {
    sqlite3* db = nullptr;
    check(sqlite3_open(MillionItems::instance().path().c_str(), &db), db);
    sqlite3_stmt* sum = nullptr;
    check(sqlite3_prepare_v2(db,
                             "SELECT Item.vat, SUM(Item.amount) FROM Item JOIN Receipt ON Receipt.id = "
                             "Item.receiptId WHERE (Receipt.chduId == ? OR Receipt.chduId IS NULL) AND "
                             "Receipt.errCode == 1 AND Receipt.summaryId == 0 GROUP BY Item.vat",
                             -1, &sum, nullptr),
          db);
    for (auto _ : state) {
        sqlite3_bind_text(sum, 1, "88812345678900001", -1, SQLITE_STATIC);
        double total = 0;
        while (sqlite3_step(sum) == SQLITE_ROW) total += sqlite3_column_double(sum, 1);
        sqlite3_reset(sum);
        benchmark::DoNotOptimize(total);
    }
    sqlite3_finalize(sum);
    sqlite3_close(db);
}

BENCHMARK(BM_HandInsert500)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_StoreSale500)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_HandAggregate1M)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_Summary1M)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

// Keeps each benchmark's best CPU time per iteration for the comparison printed at the end: both sides run
// in this process on tmpfs, and on a shared machine the wall clock mostly measures the neighbours.
class BestTimeReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Best of the repetitions: the machine's other load only ever slows a run down.
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
            const double seconds = r.cpu_accumulated_time / static_cast<double>(r.iterations);
            auto [it, fresh] = best.emplace(r.run_name.function_name, seconds);
            if (!fresh) it->second = std::min(it->second, seconds);
        }
    }
    std::map<std::string, double> best;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto show = [&](const char* what, const std::string& ours, const std::string& baseline) {
        auto a = reporter.best.find(ours), b = reporter.best.find(baseline);
        if (a == reporter.best.end() || b == reporter.best.end()) return;
        std::printf("%-34s store %9.3f ms   hand-written %9.3f ms   ratio %.2f\n", what, a->second * 1e3,
                    b->second * 1e3, a->second / b->second);
    };
    std::printf("\nbest CPU time of the repetitions:\n");
    show("storing a 500-item sale", "BM_StoreSale500", "BM_HandInsert500");
    show("summary over 1 000 000 items", "BM_Summary1M", "BM_HandAggregate1M");
    benchmark::Shutdown();
    return 0;
}
