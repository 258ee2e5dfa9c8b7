// The log writes a connection gathers into one must be in the file before anyone can rely on them: another
// connection reading the commit, SQLite reading its own spilled pages, a checkpoint, a reopening.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "StoreFixture.h"
#include "bridge/store/WalGathering.h"

namespace {

// A bare connection: the default file system layer, or the gathering one.
class Connection {
  public:
    Connection(const std::string& path, const char* vfs) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs) != SQLITE_OK)
            ADD_FAILURE() << "open: " << sqlite3_errmsg(db_);
    }
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(const std::string& sql) {
        if (run(sql) != SQLITE_OK) ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    }
    int run(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
    // The first column of the first row as text; "" with none.
    std::string value(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return out;
        }
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW && sqlite3_column_text(s, 0)) {
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        } else if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
        }
        sqlite3_finalize(s);
        return out;
    }

  private:
    sqlite3* db_ = nullptr;
};

const char* const kTotals = "SELECT count(*) || '/' || total(length(b)) FROM t";

std::string totals(int rows, int size) {
    return std::to_string(rows) + "/" + std::to_string(rows * size) + ".0";
}

// A connection through the gathering layer in WAL mode at `sync`, with the table the cases write.
void makeTable(Connection& writer, const std::string& sync) {
    writer.exec("PRAGMA journal_mode=WAL");
    writer.exec("PRAGMA synchronous=" + sync);
    writer.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB)");
}

// Every sync level: where a commit does not sync the log, the frames must still be written before the
// commit is published to other connections.
TEST(WalGathering, EveryCommitIsReadByAnotherConnection) {
    for (const char* sync : {"OFF", "NORMAL", "FULL"}) {
        SCOPED_TRACE(sync);
        ScratchFolder folder;
        const std::string path = folder.file("g.db");
        Connection writer(path, zelvo::store::walGatheringVfs());
        makeTable(writer, sync);
        Connection reader(path, nullptr);
        for (int i = 1; i <= 12; ++i) {
            writer.exec("INSERT INTO t(b) VALUES(randomblob(700))");
            EXPECT_EQ(reader.value(kTotals), totals(i, 700)) << "after commit " << i;
            // A checkpoint that empties the log makes the next commit write from its start again.
            if (i % 5 == 0) writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        EXPECT_EQ(reader.value("PRAGMA integrity_check"), "ok");
    }
}

// A commit whose frames cannot reach the log (a file size limit at the log's present end) fails, at every
// sync level, and another connection still reads the last commit that did.
TEST(WalGathering, ACommitWhoseFramesCannotBeWrittenFails) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ::sigaction(SIGXFSZ, &ignore, &before);
    for (const char* sync : {"OFF", "NORMAL", "FULL"}) {
        SCOPED_TRACE(sync);
        ScratchFolder folder;
        const std::string path = folder.file("g.db");
        Connection writer(path, zelvo::store::walGatheringVfs());
        makeTable(writer, sync);
        writer.exec("INSERT INTO t(b) VALUES(randomblob(700))");
        Connection reader(path, nullptr);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit capped{static_cast<rlim_t>(std::filesystem::file_size(path + "-wal")), limit.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &capped);
        const int rc = writer.run("INSERT INTO t(b) VALUES(randomblob(700))");
        ::setrlimit(RLIMIT_FSIZE, &limit);
        EXPECT_NE(rc, SQLITE_OK);
        EXPECT_EQ(reader.value(kTotals), totals(1, 700));
    }
    ::sigaction(SIGXFSZ, &before, nullptr);
}

// A transaction larger than its cache writes pages to the log before its commit and reads them back.
TEST(WalGathering, SpilledPagesAreReadBackAndKept) {
    ScratchFolder folder;
    const std::string path = folder.file("g.db");
    {
        Connection writer(path, zelvo::store::walGatheringVfs());
        makeTable(writer, "FULL");
        writer.exec("PRAGMA cache_size=4");
        writer.exec("BEGIN IMMEDIATE");
        writer.exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 400) "
            "INSERT INTO t(b) SELECT randomblob(1500) FROM n");
        EXPECT_EQ(writer.value(kTotals), totals(400, 1500));
        writer.exec("COMMIT");
        Connection reader(path, nullptr);
        EXPECT_EQ(reader.value(kTotals), totals(400, 1500));
        EXPECT_EQ(reader.value("PRAGMA integrity_check"), "ok");
    }
    // Closed: whatever was kept reached the file.
    Connection again(path, nullptr);
    EXPECT_EQ(again.value(kTotals), totals(400, 1500));
    EXPECT_EQ(again.value("PRAGMA integrity_check"), "ok");
}

}  // namespace
