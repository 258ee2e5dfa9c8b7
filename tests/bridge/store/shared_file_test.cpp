// sales.db shared with other processes: its write-ahead log, and what each operation does while another
// process holds a read or an exclusive transaction.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "StoreFixture.h"
#include "bridge/store/SalesDatabase.h"
#include "tests/support/LockHolder.h"

using zelvo::core::ReportKind;

using namespace zelvo::store;
using namespace std::chrono_literals;
using test_support::LockHolder;

namespace {

zelvo::core::SaleRecord oneSale(double amount) {
    zelvo::core::SaleRecord s;
    s.type = 'b';
    s.amount = amount;
    zelvo::core::SaleItem i;
    std::memcpy(i.escSeq, "1NNN", 4);
    i.amount = amount;
    i.vat = 20;
    i.quantity = 1;
    s.items = {i};
    s.tenders = {{1, amount}};
    return s;
}

void registerSale(SalesDatabase& service, std::int32_t id) {
    service.updateSale(zelvo::core::StatusRecord{id, "U-000000000" + std::to_string(id),
                                                 "2026120000" + std::to_string(id), "OKP", "T", 1});
}

// A store with one registered sale (id 1), opened with the given busy timeout.
class SharedFile : public ::testing::Test {
  protected:
    ScratchFolder folder;
    std::string path = folder.file("sales.db");
    int files = 0;

    // A fresh file for the next case.
    void nextFile() { path = folder.file("sales-" + std::to_string(++files) + ".db"); }

    std::unique_ptr<SalesDatabase> open(std::chrono::milliseconds busyTimeout = kBusyTimeout) {
        auto service = std::make_unique<SalesDatabase>(path.c_str(), busyTimeout);
        if (scalar(service->connection(), "SELECT COUNT(*) AS v FROM Receipt") == "0") {
            registerSale(*service, service->addSale("CHDU-1", oneSale(10)));
        }
        return service;
    }
    std::string one(SalesDatabase& service, const std::string& sql) {
        return scalar(service.connection(), sql);
    }
};

TEST_F(SharedFile, WriteAheadLogWithFullSyncCheckpointedAtClose) {
    // A file made before: the rollback journal.
    {
        SqliteDatabase old(path.c_str(), kCreationScript);
        EXPECT_EQ(old.query("PRAGMA journal_mode").get<std::string>("journal_mode"), "delete");
    }
    {
        auto service = open();
        EXPECT_EQ(service->connection().query("PRAGMA journal_mode").get<std::string>("journal_mode"), "wal");
        EXPECT_EQ(service->connection().query("PRAGMA synchronous").get<std::string>("synchronous"), "2");
        registerSale(*service, service->addSale("CHDU-1", oneSale(5)));
        EXPECT_TRUE(std::filesystem::exists(path + "-wal"));
    }
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));

    // Everything is in the file itself, and the mode stays with it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM Receipt WHERE errCode == 1", -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 2);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    auto service = open();
    EXPECT_EQ(service->connection().query("PRAGMA journal_mode").get<std::string>("journal_mode"), "wal");
}

// A write waits for another process's transaction and succeeds once it ends within the busy timeout; a
// read never waits for one. A write transaction takes its lock before it reads: a status write reads
// first, and as a read transaction it failed at once instead of waiting.
struct Operation {
    const char* name;
    bool writes;
    std::function<void(SalesDatabase&)> run;
    std::string effect;  // SQL whose value "v" shows whether the operation took effect
    std::string before;
    std::string after;
};

const Operation kOperations[] = {
    {"store a sale", true, [](SalesDatabase& s) { s.addSale("CHDU-1", oneSale(20)); },
     "SELECT COUNT(*) AS v FROM Receipt", "1", "2"},
    {"write a status", true,
     [](SalesDatabase& s) {
         s.updateSale(zelvo::core::StatusRecord{1, "U-0000000009", "20261200009", "OKP", "T", 1});
     },
     "SELECT uid AS v FROM Receipt WHERE id = 1", "U-0000000001", "U-0000000009"},
    {"delete a sale", true, [](SalesDatabase& s) { s.deleteSale(1); }, "SELECT COUNT(*) AS v FROM Receipt",
     "1", "0"},
    {"close the day", true,
     [](SalesDatabase& s) {
         DailyClosing closing = s.dailyClosing("CHDU-1");
         EXPECT_EQ(closing.counted().size(), 1u);
         closing.close();
     },
     "SELECT COUNT(*) AS v FROM DailySummary", "0", "1"},
    {"read the running summary", false,
     [](SalesDatabase& s) {
         EXPECT_EQ(s.readSaleSummary("CHDU-1", ReportKind::Intermediate, {}).summary.activities.size(), 1u);
     },
     "SELECT COUNT(*) AS v FROM DailySummary", "0", "0"},
};

TEST_F(SharedFile, EachOperationWaitsForAnotherProcessWithinTheTimeout) {
    for (const LockHolder::Kind kind : {LockHolder::Read, LockHolder::Exclusive}) {
        for (const Operation& op : kOperations) {
            SCOPED_TRACE(std::string(op.name) + (kind == LockHolder::Read ? " / read" : " / exclusive"));
            nextFile();
            auto service = open();
            {
                LockHolder other(path, kind, 300ms);
                try {
                    op.run(*service);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                }
            }
            EXPECT_EQ(one(*service, op.effect), op.after);
        }
    }
}

TEST_F(SharedFile, PastTheTimeoutAWriteFailsAndLeavesNothing) {
    for (const LockHolder::Kind kind : {LockHolder::Read, LockHolder::Exclusive}) {
        for (const Operation& op : kOperations) {
            const bool blocked = op.writes && kind == LockHolder::Exclusive;
            SCOPED_TRACE(std::string(op.name) + (kind == LockHolder::Read ? " / read" : " / exclusive"));
            nextFile();
            auto service = open(50ms);
            LockHolder other(path, kind);
            try {
                op.run(*service);
                EXPECT_FALSE(blocked) << "no error";
            } catch (const SQLite3Error& e) {
                EXPECT_TRUE(blocked) << e.what();
                EXPECT_STREQ(e.what(), "database is locked");
            }
            other.release();
            EXPECT_EQ(one(*service, op.effect), blocked ? op.before : op.after);
            // The connection serves on.
            registerSale(*service, service->addSale("CHDU-1", oneSale(1)));
        }
    }
}

}  // namespace
