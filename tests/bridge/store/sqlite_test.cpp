/*
 * Runs the SQLite wrapper against real database files in scratch folders: statements, result
 * cursors, typed reads, binding, transactions and the opening of files. A fresh fixture is built
 * for each SqliteLayer test, so its tests share no rows and a row id or a count can be stated
 * outright. SQL goes in through the database object or through a prepared statement on its raw
 * handle, and comes back through a cursor read by column name. Failures are compared by their
 * exact message text, so rewording a message in the wrapper breaks tests here.
 */
#include "bridge/store/Sqlite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <string>
#include <vector>

#include "StoreFixture.h"

using namespace zelvo::store;

namespace {

class SqliteLayer : public ::testing::Test {
  protected:
    ScratchFolder folder;
    SqliteDatabase db{folder.file("t.db").c_str(), "CREATE TABLE t(id INTEGER PRIMARY KEY, a, b)"};

    // Runs the callable and turns a thrown std::exception into its message. When nothing is thrown
    // it returns a fixed text, so a call that wrongly succeeds fails the comparison with a
    // readable value.
    template <typename F>
    std::string errorOf(F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }
};

TEST_F(SqliteLayer, CursorWalksEveryRowOnce) {
    SqliteResult none = db.query("SELECT 1 AS x WHERE 0");
    EXPECT_FALSE(none.hasRow());
    // On an empty result next() has to answer false at once. The second query asks for the same
    // after the last of three rows, where a further call must leave the cursor ended instead of
    // wrapping round.
    EXPECT_FALSE(none.next());

    SqliteResult three = db.query("SELECT 1 AS x UNION ALL SELECT 2 UNION ALL SELECT 3");
    ASSERT_TRUE(three.hasRow());
    EXPECT_EQ(three.get<int>("x"), 1);
    EXPECT_TRUE(three.next());
    EXPECT_TRUE(three.next());
    EXPECT_EQ(three.get<int>("x"), 3);
    EXPECT_FALSE(three.next());
    EXPECT_FALSE(three.hasRow());
    EXPECT_FALSE(three.next());
}

TEST_F(SqliteLayer, TypedReads) {
    struct Case {
        const char* value;  // SQL expression
        std::string text;
        char character;
        std::int16_t i16;
        std::int32_t i32;
        std::uint32_t u32;
        double real;
    } cases[] = {
        {"NULL", "", 0, 0, 0, 0, 0},
        {"''", "", 0, 0, 0, 0, 0},
        {"'ab' || char(10) || 'cd'", "ab", 'a', 0, 0, 0, 0},
        {"40000", "40000", '4', 0, 40000, 40000, 40000},
        {"'  7x'", "  7x", '7', 7, 7, 7, 7},
        {"-12", "-12", '-', -12, -12, 0, -12},
        {"2.5", "2.5", '2', 2, 2, 2, 2.5},
        {"'12abc'", "12abc", '1', 12, 12, 12, 12},
        {"5000000000", "5000000000", '5', 0, 0, 0, 5e9},
    };
    // The rows pin the conversions. A number outside the target type reads as 0: 40000 does not
    // fit 16 bits, -12 is no unsigned value and 5000000000 exceeds 32 bits, though the double
    // keeps it. Leading digits count, so '12abc' gives 12, and 2.5 is cut to 2. Text stops at a
    // line feed, while reading a char skips the leading blanks that the string read keeps.
    for (const auto& c : cases) {
        SqliteResult r = db.query((std::string("SELECT ") + c.value + " AS v").c_str());
        ASSERT_TRUE(r.hasRow()) << c.value;
        EXPECT_EQ(r.get<std::string>("v"), c.text) << c.value;
        EXPECT_EQ(r.get<char>("v"), c.character) << c.value;
        EXPECT_EQ(r.get<std::int16_t>("v"), c.i16) << c.value;
        EXPECT_EQ(r.get<std::int32_t>("v"), c.i32) << c.value;
        EXPECT_EQ(r.get<std::uint32_t>("v"), c.u32) << c.value;
        EXPECT_EQ(r.get<double>("v"), c.real) << c.value;
    }
}

TEST_F(SqliteLayer, DateReads) {
    SqliteResult r = db.query("SELECT '2019-07-10 13:45:09' AS full, '2019-07-10' AS day, '' AS empty");
    const std::tm full = r.get<std::tm>("full");
    // std::tm counts years from 1900 and months from 0, so 2019 reads as 119 and July as 6.
    EXPECT_EQ(full.tm_year, 119);
    EXPECT_EQ(full.tm_mon, 6);
    EXPECT_EQ(full.tm_mday, 10);
    EXPECT_EQ(full.tm_hour, 13);
    EXPECT_EQ(full.tm_min, 45);
    EXPECT_EQ(full.tm_sec, 9);
    const std::tm day = r.get<std::tm>("day");
    EXPECT_EQ(day.tm_mday, 10);
    // A date without a time must leave the time fields at zero, and an empty text must leave the
    // date fields at zero too, not at whatever the memory held.
    EXPECT_EQ(day.tm_hour + day.tm_min + day.tm_sec, 0);
    const std::tm empty = r.get<std::tm>("empty");
    EXPECT_EQ(empty.tm_year + empty.tm_mon + empty.tm_mday + empty.tm_hour, 0);

    std::tm march{};
    march.tm_year = 120;
    march.tm_mon = 2;
    march.tm_mday = 5;
    EXPECT_EQ(dayKey(march), "2020-03-05");
    EXPECT_EQ(monthKey(march), "2020-03");
    EXPECT_EQ(dateTimeText(march), "2020-03-05 00:00:00");
}

TEST_F(SqliteLayer, ColumnsByExactNameFirstOfEqualNamesKept) {
    SqliteResult r = db.query("SELECT 1 AS a, 2 AS a");
    EXPECT_EQ(r.get<int>("a"), 1);
    EXPECT_EQ(errorOf([&] { r.get<int>("A"); }), "There is no column by name: 'A' in current resultset");
    EXPECT_THROW(r.get<std::string>("A"), ColumnNotFound);

    // The same query through a prepared statement, because the rule that the first of two equal
    // names stands must hold for both ways of getting a result.
    SqliteResult s = SqliteStatement(db.handle(), "SELECT 1 AS a, 2 AS a").fetch();
    EXPECT_EQ(s.get<int>("a"), 1);
}

TEST_F(SqliteLayer, BindsEveryKindAndCopiesTexts) {
    SqliteStatement insert(db.handle(), "INSERT INTO t(a,b) VALUES(?,?)");
    // A null pointer is stored as NULL while an empty string is stored as empty text. Both read
    // back as "", so the check below needs typeof() to tell them apart. reset() readies the
    // statement for the next set of values.
    insert.bind(static_cast<const char*>(nullptr), std::string("")).execute().reset();
    insert.bind('B', std::int64_t{1} << 40).execute().reset();
    insert.bind(std::string(100, 'x') + "y", true).execute().reset();  // the text dies before execute
    insert.bind(std::int16_t{-5}, std::uint16_t{65535}).execute().reset();
    insert.bind(std::optional<int>(), std::optional<int>(7)).execute().reset();
    // The float is widened to a double before it is stored, which makes the rounding error of 0.1f
    // visible as 0.100000001490116.
    insert.bind(0.1f, 200000.01).execute().reset();

    SqliteResult r = db.query("SELECT typeof(a) AS ta, a, typeof(b) AS tb, b FROM t ORDER BY id");
    const std::vector<std::array<std::string, 4>> expected = {
        {"null", "", "text", ""},
        {"text", "B", "integer", "1099511627776"},
        {"text", std::string(100, 'x') + "y", "integer", "1"},
        {"integer", "-5", "integer", "65535"},
        {"null", "", "integer", "7"},
        {"real", "0.100000001490116", "real", "200000.01"},
    };
    for (const auto& row : expected) {
        ASSERT_TRUE(r.hasRow());
        EXPECT_EQ(r.get<std::string>("ta"), row[0]);
        EXPECT_EQ(r.get<std::string>("a"), row[1]);
        EXPECT_EQ(r.get<std::string>("tb"), row[2]);
        EXPECT_EQ(r.get<std::string>("b"), row[3]);
        r.next();
    }
}

TEST_F(SqliteLayer, BindFailures) {
    // The statement's own parameters count, not '?' inside a literal.
    SqliteStatement literal(db.handle(), "SELECT ? AS v, '?' AS w");
    EXPECT_EQ(literal.parameterCount(), 1);
    EXPECT_EQ(errorOf([&] { literal.bind(1, 2); }),
              "Count of arguments does not equal count of questionmarks");
    EXPECT_EQ(literal.bind(3).fetch().get<int>("v"), 3);

    // A failing bind before the last one is reported too.
    sqlite3_limit(db.handle(), SQLITE_LIMIT_LENGTH, 10);
    // The limit of 10 bytes set just above makes the 20-byte text fail in the first bind. The
    // second value, 1, binds without trouble, so an error taken from the last bind alone would be
    // missed.
    SqliteStatement insert(db.handle(), "INSERT INTO t(a,b) VALUES(?,?)");
    EXPECT_EQ(errorOf([&] { insert.bind(std::string(20, 'z'), 1); }), "string or blob too big");
}

TEST_F(SqliteLayer, StatementErrors) {
    EXPECT_THROW(SqliteStatement(db.handle(), "SELEC 1"), SQLite3Error);
    EXPECT_EQ(errorOf([&] { SqliteStatement(db.handle(), "SELECT * FROM missing"); }),
              "no such table: missing");

    db.exec("INSERT INTO t(a) VALUES(1),(2),(3)");
    // The third row fails: the statement reports it instead of handing out two rows as the whole result.
    SqliteStatement failing(
        db.handle(),
        "SELECT CASE WHEN a = 3 THEN abs(-9223372036854775808) ELSE a END AS v FROM t ORDER BY a");
    // Sorted by a, rows 1 and 2 come out before the third one fails, because the absolute value of
    // the smallest 64-bit integer does not fit. fetch() therefore has to look at the final step
    // code, not just at the rows it gathered.
    EXPECT_EQ(errorOf([&] { failing.fetch(); }), "integer overflow");
    SqliteStatement failingExec(db.handle(), "INSERT INTO t(id) VALUES(1)");
    EXPECT_EQ(errorOf([&] { failingExec.execute(); }), "UNIQUE constraint failed: t.id");
}

TEST_F(SqliteLayer, TextRunningAndTransactions) {
    EXPECT_EQ(errorOf([&] { db.exec(nullptr); }), "No sql parameter");
    EXPECT_EQ(errorOf([&] { db.query(nullptr); }), "No sql parameter");
    EXPECT_EQ(errorOf([&] { db.endTransaction(); }), "cannot commit - no transaction is active");
    db.beginTransaction();
    // SQLite transactions do not nest. The refused second begin leaves the first transaction open,
    // so the commit after it still succeeds.
    EXPECT_EQ(errorOf([&] { db.beginTransaction(); }), "cannot start a transaction within a transaction");
    db.endTransaction();

    SqliteResult both = db.query("SELECT 1 AS x; SELECT 2 AS x");
    // Both statements of the text are run and their rows land in one result.
    EXPECT_EQ(both.size(), 2u);

    db.exec("INSERT INTO t(a) VALUES('row')");
    EXPECT_EQ(db.lastInsertRowId(), 1);
}

TEST_F(SqliteLayer, TransactionRollsBackUnlessCommitted) {
    try {
        Transaction tx(db);
        db.exec("INSERT INTO t(a) VALUES('lost')");
        // The missing table throws before commit() is reached, so the destructor of tx runs during
        // unwinding and has to undo the first insert as well.
        db.exec("INSERT INTO nowhere VALUES(1)");
        tx.commit();
    } catch (const SQLite3Error&) {
    }
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) AS v FROM t"), "0");

    {
        Transaction tx(db);
        db.exec("INSERT INTO t(a) VALUES('kept')");
        tx.commit();
    }
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) AS v FROM t"), "1");
}

TEST_F(SqliteLayer, FailedCommitIsReportedAndUndone) {
    db.exec(
        "PRAGMA foreign_keys = ON;"
        "CREATE TABLE child(p INTEGER REFERENCES t(id) DEFERRABLE INITIALLY DEFERRED)");
    std::string error;
    try {
        Transaction tx(db);
        db.exec("INSERT INTO child VALUES(99)");
        // The reference to the absent row 99 is deferred, so the insert passes and the check
        // happens at COMMIT. SQLite keeps the transaction open after such a failure, and without a
        // rollback the Transaction started at the end of this test could not begin.
        tx.commit();
    } catch (const SQLite3Error& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "FOREIGN KEY constraint failed");
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) AS v FROM child"), "0");
    Transaction next(db);  // nothing was left open
    next.commit();
}

TEST(SqliteOpen, FailuresCarryTheResultCode) {
    ScratchFolder folder;
    try {
        SqliteDatabase db(folder.file("bad.db").c_str(), "CREATE TABLE x(a);CREATE TABL y(b)");
        FAIL() << "no error";
    } catch (const SQLite3Error& e) {
        // The first statement of the script is valid and the second is not. The message carries
        // result code 1 and then SQLite's own text after a tab.
        EXPECT_EQ(std::string(e.what()),
                  "Database can't be initialized: \nResult: 1\tnear \"TABL\": syntax error");
    }
    try {
        SqliteDatabase db(folder.file("missing/folder.db").c_str(), nullptr);
        FAIL() << "no error";
    } catch (const SQLite3Error& e) {
        // The folder "missing" does not exist, so the file cannot be opened. Just the beginning of
        // the message, with code 14, is compared, and the rest is printed when the comparison
        // fails.
        EXPECT_EQ(std::string(e.what()).rfind("Database can't be initialized: \nResult: 14\t", 0), 0u)
            << e.what();
    }
}

}  // namespace

namespace {

// Sales are customer data: a new database and the journals SQLite makes beside it are the user's
// alone whatever the umask; a database that is there keeps the bits it was given.
TEST(SqliteFiles, NewDatabaseAndItsJournalsArePrivate) {
    ScratchFolder folder;
    const std::string kept = folder.file("kept.db");
    { SqliteDatabase given(kept.c_str(), "CREATE TABLE t(a)"); }
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    // With a umask of 0 the system takes no permission bits away, so the modes read below are the
    // ones the creation asked for. The old mask is put back afterwards, since it belongs to the
    // whole process.
    const mode_t umask = ::umask(0);
    {
        SqliteDatabase db(folder.file("sales.db").c_str(),
                          "PRAGMA journal_mode=WAL; CREATE TABLE t(a); INSERT INTO t VALUES (1)");
        SqliteDatabase again(kept.c_str(), "INSERT INTO t VALUES (1)");
        // The files are looked at while the database is open, because SQLite normally removes the
        // -wal and -shm files when the last connection closes.
        for (const char* name : {"sales.db", "sales.db-wal", "sales.db-shm"}) {
            struct stat st {};
            ASSERT_EQ(::stat(folder.file(name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
        }
    }
    ::umask(umask);
    // Checked after a second opening that wrote a row: neither the opening nor the write may
    // change the 0640 set by hand.
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
