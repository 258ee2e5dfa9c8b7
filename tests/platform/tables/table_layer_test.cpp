/*
 * Checks the SQLite table layer: names and layout of table files, reads and writes with their text
 * conversion, then locks, journals and copies. Most tests share a fixture with an empty items
 * table in a scratch folder and work through the layer's own calls. Raw SQLite connections look at
 * or change the same file from outside, in the part of the sqlite3 command or another workstation.
 * Raw statements call the table data, while the layer's statements name it after its file.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/Codec.h"
#include "platform/Cp1250Literal.h"
#include "platform/tables/Tables.h"
#include "tests/bridge/core/ScratchDir.h"
#include "tests/support/LockHolder.h"

using namespace platform::tables;

namespace {

// A field gives its name, type, size, whether it is required, and its default. The default is SQL
// text, so an empty string is written as two quotes and nullopt means none. The nameless index on
// KOD turns up as the primary key, and IDXNAZOV is made with COLLATE NOCASE; the layout test below
// checks both.
TableDef itemsDef() {
    return {{
                {"KOD", FieldType::alpha, 5, false, "''"},
                {"NAZOV", FieldType::alpha, 10, true, std::nullopt},
                {"CENA", FieldType::number, 0, false, "0"},
                {"POCET", FieldType::longInteger, 0, false, "1"},
                {"PREF", FieldType::logical, 0, false, "0"},
                {"DATUM", FieldType::date, 0, false, std::nullopt},
                {"CAS", FieldType::time, 0, false, std::nullopt},
            },
            {
                {"", {"KOD"}, true, false},
                {"IDXNAZOV", {"NAZOV", "CENA"}, false, true},
            }};
}

// The raw UTF-8 text of one value, as the sqlite3 command sees it.
std::string rawText(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    // A statement that fails or finds nothing gives "(no row)" and an SQL null gives "(null)", so
    // either shows up as a plain mismatch in the caller's comparison.
    std::string text = "(no row)";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* t = sqlite3_column_text(stmt, 0);
        // The text belongs to the statement and goes with sqlite3_finalize, so it is copied first.
        text = t ? reinterpret_cast<const char*>(t) : "(null)";
    }
    // The order matters: sqlite3_close refuses to close a connection that still has an unfinalized
    // statement.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return text;
}

void rawExec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    // Without the create flag a missing file is an error, not a new empty database. No busy
    // time-out is set either, so a lock held by the layer makes the statement fail at once.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // Copied before the message is freed, and thrown only after the connection is closed, so a
    // failing statement leaks neither.
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error(text);
}

class TableFolder : public ::testing::Test {
  protected:
    TableFolder() : folder(dir.path()) { folder.create("items", itemsDef()); }

    Query query(std::vector<std::string> lines, Filter filter = {}) {
        return {std::move(lines), {}, std::move(filter)};
    }
    // The statement behind the rows has to select KOD.
    std::vector<std::string> codes(const Rows& rows) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(asText(rows.at(i, "KOD")));
        return out;
    }
    void add(const std::string& kod, const std::string& nazov, double cena) {
        auto table = folder.open("items");
        // The fields left out take what the layout gives them: POCET is 1, PREF is 0, DATUM and
        // CAS are null.
        table.insert({{"KOD", kod}, {"NAZOV", nazov}, {"CENA", cena}});
    }

    // Must stay above folder: members are built in this order and folder takes its path from dir.
    // On the way out folder goes first, before its files are removed.
    ScratchDir dir;
    DataFolder folder;
};

TEST_F(TableFolder, NamesResolveToFilesOfTheFolderOnly) {
    const std::string file = dir.file("items.db");
    EXPECT_EQ(folder.pathOf("items"), file);
    EXPECT_EQ(folder.pathOf("ITEMS"), file);
    EXPECT_EQ(folder.pathOf("Items.DB"), file);
    // A name without a file still resolves, to a lower-case name with ".db".
    EXPECT_EQ(folder.pathOf("other"), dir.file("other.db"));
    EXPECT_TRUE(folder.exists("ITEMS.db"));
    EXPECT_FALSE(folder.exists("other"));
    // Separators of both kinds, the empty name and the parent folder are refused before any file
    // is looked for.
    for (const char* bad : {"../items", "sub/items", "..\\items", "", ".."}) {
        EXPECT_THROW(folder.pathOf(bad), TableError) << bad;
    }
    add("A1", "Chlieb", 1.5);
    // A statement names its table as the file is named, with or without ".db", in any case.
    for (const char* from : {"FROM items", "FROM ITEMS.DB", "FROM \"items.db\"", "FROM 'Items'"}) {
        EXPECT_EQ(folder.select(query({std::string("SELECT KOD ") + from})).size(), 1u) << from;
    }
    EXPECT_THROW(folder.select(query({"SELECT * FROM \"../items.db\""})), TableError);
    auto table = folder.open("items");
    // The folder picks the file from the statement, but an open table answers only for its own
    // name.
    EXPECT_THROW(table.select(query({"SELECT * FROM other"})), TableError);
    EXPECT_THROW(DataFolder(dir.file("missing")), TableError);
}

TEST_F(TableFolder, FileCreatedElsewhereUnderAnotherCaseIsFound) {
    ::rename(dir.file("items.db").c_str(), dir.file("ITEMS.DB").c_str());
    // The path comes back in the case found on disk, since on a case-sensitive file system
    // items.db would be another file.
    EXPECT_EQ(folder.pathOf("items"), dir.file("ITEMS.DB"));
    EXPECT_NO_THROW(folder.open("items"));
    // A file that differs only in case counts as the same table; creating items.db beside it would
    // leave two files for one name.
    EXPECT_THROW(folder.create("items", itemsDef()), TableError);
}

TEST_F(TableFolder, LayoutTypesDefaultsAndIndexes) {
    auto table = folder.open("items");
    const auto columns = table.columns();
    ASSERT_EQ(columns.size(), 7u);
    // Name, declared type, required, default as SQL text; an empty default stands for none.
    const std::vector<std::tuple<std::string, std::string, bool, std::string>> expected = {
        {"KOD", "VARCHAR(5)", false, "''"}, {"NAZOV", "VARCHAR(10)", true, ""}, {"CENA", "REAL", false, "0"},
        {"POCET", "INTEGER", false, "1"},   {"PREF", "BOOLEAN", false, "0"},    {"DATUM", "DATE", false, ""},
        {"CAS", "TIME", false, ""}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(columns[i].name, std::get<0>(expected[i]));
        EXPECT_EQ(columns[i].type, std::get<1>(expected[i]));
        // KOD is the primary key and still not marked as required: SQLite does not make a text key
        // NOT NULL by itself.
        EXPECT_EQ(columns[i].notNull, std::get<2>(expected[i])) << columns[i].name;
        EXPECT_EQ(columns[i].defaultValue, std::get<3>(expected[i])) << columns[i].name;
        EXPECT_EQ(columns[i].primaryKey, i == 0) << columns[i].name;
    }
    const auto indexes = table.indexes();
    ASSERT_EQ(indexes.size(), 2u);
    EXPECT_EQ(indexes[0].second, std::vector<std::string>{"KOD"});
    EXPECT_EQ(indexes[1].first, "IDXNAZOV");
    EXPECT_EQ(indexes[1].second, (std::vector<std::string>{"NAZOV", "CENA"}));
    EXPECT_NE(
        rawText(table.path(), "SELECT sql FROM sqlite_master WHERE name = 'IDXNAZOV'").find("COLLATE NOCASE"),
        std::string::npos);
    // Rollback journal: workstations on other machines cannot share a write-ahead log's memory.
    EXPECT_EQ(rawText(table.path(), "PRAGMA journal_mode"), "delete");
    // Defaults fill what a writer leaves out; a required field cannot be left out.
    table.insert({{"NAZOV", std::string("x")}});
    // The insert above gave only NAZOV, so KOD, CENA and POCET come from their defaults.
    const auto row = table.select(query({"SELECT * FROM items"}));
    EXPECT_EQ(asText(row.at(0, "KOD")), "");
    EXPECT_EQ(asNumber(row.at(0, "CENA")), 0);
    EXPECT_EQ(asInteger(row.at(0, "POCET")), 1);
    EXPECT_THROW(table.insert({{"KOD", std::string("B")}}), TableError);
    // One unknown field refuses the insert, though the other two are good.
    EXPECT_THROW(
        table.insert({{"KOD", std::string("x")}, {"NAZOV", std::string("y")}, {"NOPE", std::int64_t{1}}}),
        TableError);
}

TEST_F(TableFolder, TextIsStoredAsUtf8AndHandedOverAsWindows1250CutToTheFieldSize) {
    // The cut counts characters, not bytes: the ten kept ones take thirteen bytes in UTF-8, as Ž,
    // ý and č take two each. A cut at ten bytes would lose the end of the word.
    add("A1", W1250("Žltý čaj zelený").str(), 2);
    const std::string path = dir.file("items.db");
    EXPECT_EQ(rawText(path, "SELECT NAZOV FROM data"), "Žltý čaj z");  // ten characters
    EXPECT_EQ(asText(folder.select(query({"SELECT NAZOV FROM items"})).at(0, "NAZOV")),
              W1250("Žltý čaj z").str());
    // A row written by the sqlite3 command reads back the same way; bytes that are no UTF-8 pass as they are.
    rawExec(path, "INSERT INTO data (KOD, NAZOV) VALUES ('B2', 'Šťava'), ('C3', CAST(x'8A41' AS TEXT))");
    // Ordered by KOD the rows are A1, B2, C3, so index 1 is the row written as UTF-8 and index 2
    // the one with the stray byte.
    const auto rows = folder.select(query({"SELECT NAZOV FROM items ORDER BY KOD"}));
    EXPECT_EQ(asText(rows.at(1, "NAZOV")), W1250("Šťava").str());
    // The literal is in two parts because a hex escape runs on over every hex digit: "\x8AA" would
    // be read as one character.
    EXPECT_EQ(asText(rows.at(2, "NAZOV")), std::string("\x8A"
                                                       "A"));
}

TEST_F(TableFolder, UpperKnowsTheSlovakLetters) {
    EXPECT_EQ(upperUtf8("áäčďéíĺľňóôŕšťúýž abc"), "ÁÄČĎÉÍĹĽŇÓÔŔŠŤÚÝŽ ABC");
    EXPECT_EQ(upperWindows1250(W1250("žltý").str()), W1250("ŽLTÝ").str());
    add("A1", W1250("ŽLTÝ ČAJ").str(), 2);
    add("A2", W1250("ZELENÝ").str(), 3);
    // In a statement and in a prefix filter typed in lower case.
    EXPECT_EQ(
        asText(folder.select(query({"SELECT UPPER(NAZOV) AS U FROM items WHERE KOD = 'A2'"})).at(0, "U")),
        W1250("ZELENÝ").str());
    EXPECT_EQ(rawText(dir.file("items.db"), "SELECT upper('čaj')"),
              "čAJ");  // the plain engine knows ASCII only
    // The last argument asks for a match in any case: "žltý č" has to meet "ŽLTÝ ČAJ", which
    // SQLite's own LIKE, folding ASCII only, would miss.
    const auto found = folder.select(
        query({"SELECT KOD FROM items"}, {Predicate::prefix("NAZOV", W1250("žltý č").str(), true)}));
    EXPECT_EQ(codes(found), std::vector<std::string>{"A1"});
}

TEST_F(TableFolder, PredicatesBindTheirValues) {
    // The codes are chosen to collide if a value were read as a pattern: "50%" as a wildcard would
    // also find 500, and "5_" would find 50% and 500.
    add("A'1", "apostrof", 1);
    add("A1", "plain", 2);
    add("50%", "percent", 3);
    add("500", "five", 4);
    add("5_0", "under", 5);
    struct Case {
        const char* name;
        Filter filter;
        std::vector<std::string> codes;
    };
    // Both ends of a range belong to it: 2.0 to 4.0 keeps the prices 2, 3 and 4. The expected
    // codes follow ORDER BY KOD in byte order, where % comes before 0 and 0 before _, hence 50%,
    // 500, 5_0.
    const Case cases[] = {
        {"apostrophe", {Predicate::equal("KOD", std::string("A'1"))}, {"A'1"}},
        {"injection stays a value", {Predicate::equal("KOD", std::string("x' OR '1'='1"))}, {}},
        {"percent is no wildcard", {Predicate::prefix("KOD", "50%", true)}, {"50%"}},
        {"underscore is no wildcard", {Predicate::prefix("KOD", "5_", false)}, {"5_0"}},
        {"case-sensitive prefix", {Predicate::prefix("NAZOV", "P", false)}, {}},
        {"contains anywhere, any case", {Predicate::contains("NAZOV", "ERC")}, {"50%"}},
        {"contains an apostrophe", {Predicate::contains("KOD", "'1")}, {"A'1"}},
        {"contains a literal percent", {Predicate::contains("KOD", "0%")}, {"50%"}},
        {"range", {Predicate::range("CENA", 2.0, 4.0)}, {"50%", "500", "A1"}},
        {"open range", {Predicate::range("CENA", 4.5, {})}, {"5_0"}},
        {"two predicates",
         {Predicate::range("CENA", 2.0, {}), Predicate::prefix("KOD", "5", true)},
         {"50%", "500", "5_0"}},
    };
    for (const auto& c : cases) {
        // ORDER BY is a line of the statement, so the filter's condition has to go in before it
        // and not at the end.
        EXPECT_EQ(codes(folder.select(query({"SELECT KOD FROM items", "ORDER BY KOD"}, c.filter))), c.codes)
            << c.name;
    }
    // A filter joins a statement's own WHERE line.
    EXPECT_EQ(codes(folder.select(query({"SELECT KOD FROM items", "WHERE CENA < 4", "ORDER BY KOD DESC"},
                                        {Predicate::prefix("KOD", "A", false)}))),
              (std::vector<std::string>{"A1", "A'1"}));
    // A field name cannot be bound as a value is, so anything that is more than a name is refused.
    EXPECT_THROW(
        folder.select(query({"SELECT KOD FROM items"}, {Predicate::equal("KOD = KOD --", std::string())})),
        TableError);
}

// A statement's condition spread over OR lines: the filter narrows the whole of it, not its last term.
TEST_F(TableFolder, AFilterBindsToTheWholeCondition) {
    add("A1", "one", 1);
    add("B2", "two", 2);
    add("C3", "three", 3);
    // Keeps A1 and B2 and drops C3, whose price is 3.
    const Filter cheap = {Predicate::range("CENA", {}, 2.0)};
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> codes;
    };
    // AND binds tighter than OR. Joined without brackets, the first statement would read as C3, or
    // A1 with a price up to 2, and C3 would come back too. The last case has its condition in one
    // line, in lower case and with no ORDER BY after it.
    const Case cases[] = {
        {{"SELECT KOD FROM items", "WHERE KOD = 'C3'", "OR KOD = 'A1'", "ORDER BY KOD"}, {"A1"}},
        {{"SELECT KOD FROM items WHERE KOD = 'C3'", "OR KOD LIKE 'B%'", "ORDER BY KOD"}, {"B2"}},
        {{"SELECT KOD FROM items", "where KOD = 'C3' or KOD = 'B2'"}, {"B2"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codes(folder.select(query(c.lines, cheap))), c.codes) << c.lines[1];
    }
}

// A table another program made, opened to be read only: it takes no lock, so another program's
// write transaction neither blocks it nor is disturbed, and nothing can be written through it.
TEST_F(TableFolder, AReadOnlyTableTakesNoLockAndWritesNothing) {
    add("A1", "one", 1);
    const std::string path = folder.pathOf("items");
    // Held until the test ends, so everything below runs against an exclusive lock.
    test_support::LockHolder holder(path, test_support::LockHolder::Exclusive);
    EXPECT_THROW(Table(path, std::chrono::milliseconds(50)), TableError);  // waits, then gives up
    Table table(path, std::chrono::milliseconds(50), Table::Access::readOnly);
    EXPECT_EQ(codes(table.select(query({"SELECT KOD FROM items"}))), std::vector<std::string>{"A1"});
    EXPECT_THROW(table.insert({{"KOD", std::string("B2")}, {"NAZOV", std::string("two")}}), TableError);
    // Opening to read does not create the file.
    EXPECT_THROW(Table(dir.file("missing.db"), kBusyTimeout, Table::Access::readOnly), TableError);
    // The characters %, ? and # have a meaning in SQLite's URI file names. Here they are part of a
    // name that does not exist, and the open has to fail for that.
    EXPECT_THROW(Table(dir.file("50%?x#.db"), kBusyTimeout, Table::Access::readOnly), TableError);
}

// A row the table refuses by its keys is told apart from other failures.
TEST_F(TableFolder, AConstraintFailureSaysSo) {
    add("A1", "one", 1);
    auto table = folder.open("items");
    try {
        // NAZOV is given, so the repeated key is the only rule this row breaks.
        table.insert({{"KOD", std::string("A1")}, {"NAZOV", std::string("again")}});
        FAIL() << "a second A1";
    } catch (const TableError& e) {
        EXPECT_TRUE(e.constraint()) << e.what();
    }
    try {
        table.select(query({"SELECT NIC FROM items"}));
        FAIL() << "no field NIC";
    } catch (const TableError& e) {
        EXPECT_FALSE(e.constraint()) << e.what();
    }
}

TEST_F(TableFolder, NamedParametersAndUpdates) {
    add("A1", "one", 1);
    add("B2", "two", 2);
    auto table = folder.open("items");
    Query q = query({"SELECT NAZOV FROM items", "WHERE KOD = :KOD"});
    // The name is given without the colon it has in the statement.
    q.params = {{"KOD", std::string("B2")}};
    EXPECT_EQ(asText(table.select(q).at(0, "NAZOV")), "two");
    q.params.clear();
    // SQLite itself would take an unbound parameter as null and quietly find no row; the layer
    // reports it instead.
    EXPECT_THROW(table.select(q), TableError);
    // Returns the number of rows changed. An update cuts text to the field size just as an insert
    // does, here to ten characters.
    EXPECT_EQ(table.update({{"NAZOV", std::string("much longer than ten")}},
                           {Predicate::equal("KOD", std::string("A1"))}),
              1);
    EXPECT_EQ(asText(table.select(query({"SELECT NAZOV FROM items WHERE KOD = 'A1'"})).at(0, "NAZOV")),
              "much longe");
    EXPECT_EQ(table.remove({Predicate::equal("KOD", std::string("B2"))}), 1);
    EXPECT_TRUE(table.hasColumn("cena"));
    EXPECT_FALSE(table.hasColumn("ZLAVA"));
}

TEST_F(TableFolder, WriteTransactionRollsBackWhenLeftWithoutCommit) {
    auto table = folder.open("items");
    {
        // Leaving the block without commit is what undoes the insert.
        WriteTransaction write(table);
        table.insert({{"KOD", std::string("A1")}, {"NAZOV", std::string("x")}});
    }
    EXPECT_EQ(folder.select(query({"SELECT * FROM items"})).size(), 0u);
    {
        WriteTransaction write(table);
        // The same key as before: had the first insert stayed, this one would fail on it.
        table.insert({{"KOD", std::string("A1")}, {"NAZOV", std::string("x")}});
        write.commit();
    }
    EXPECT_EQ(folder.select(query({"SELECT * FROM items"})).size(), 1u);
}

// A write commits through a journal kept beside the table, not hot once committed (another connection
// reads the new rows) and cut back to its limit after a write larger than that.
TEST_F(TableFolder, ACommittedWriteLeavesItsJournalColdAndWithinItsLimit) {
    const std::string path = dir.file("items.db");
    // The rows are made by a raw statement, and there are many so that the update below has to
    // journal more than the limit. The five digits of %05d just fill KOD.
    rawExec(path,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
            "INSERT INTO data (KOD, NAZOV, CENA) SELECT printf('%05d', i), 'tovar ' || i, i FROM n");
    // A rollback journal keeps the old content of the pages a write changes. A table smaller than
    // the limit could not push the journal over it, and the check below would prove nothing.
    ASSERT_GT(::ScratchDir::read(path).size(), static_cast<std::size_t>(kJournalSizeLimit));
    {
        auto table = folder.open("items");
        WriteTransaction write(table);
        // An empty filter reaches all rows.
        EXPECT_EQ(table.update({{"CENA", 2.0}}, {}), 40000);
        write.commit();
    }
    struct stat journal {};
    // The journal is expected to be there still after the commit, only shortened.
    ASSERT_EQ(::stat((path + "-journal").c_str(), &journal), 0);
    EXPECT_LE(journal.st_size, kJournalSizeLimit);
    // 40000 rows at 2.0 make 80000. The sum is read through a new connection; a journal still hot
    // would bring the old prices back or stop the read.
    EXPECT_EQ(rawText(path, "SELECT SUM(CENA) FROM data"), "80000.0");
}

// The journal a table keeps between writes may go meanwhile (removed by hand, or by a workstation of
// another version): the next write makes it anew instead of failing on the file it had.
TEST_F(TableFolder, AWriteAfterItsJournalWentMakesItAnew) {
    // The first write makes the journal, the second finds it there.
    add("A1", "one", 1);
    add("A2", "two", 2);
    const std::string journal = dir.file("items.db-journal");
    // Also proves that the two writes left a journal behind, without which the rest would test
    // nothing.
    ASSERT_EQ(::unlink(journal.c_str()), 0);
    add("A3", "three", 3);
    struct stat st {};
    EXPECT_EQ(::stat(journal.c_str(), &st), 0);
    EXPECT_EQ(folder.select(query({"SELECT * FROM items"})).size(), 3u);
}

TEST_F(TableFolder, AnotherWorkstationsLockIsWaitedForWithinTheBusyTimeOut) {
    add("A1", "one", 1);
    const std::string path = dir.file("items.db");
    {
        // The block ends this holder before the second one below asks for the same lock.
        test_support::LockHolder holder(path, test_support::LockHolder::Exclusive);
        // A folder object of its own with a short time-out, so that the refusal comes after 50 ms
        // and not after the default wait.
        DataFolder impatient(dir.path(), std::chrono::milliseconds(50));
        try {
            impatient.select(query({"SELECT * FROM items"}));
            ADD_FAILURE() << "read through an exclusive lock";
        } catch (const TableError& e) {
            EXPECT_NE(std::string(e.what()).find("locked"), std::string::npos) << e.what();
        }
    }
    // A holder that lets go within the time-out is waited for.
    test_support::LockHolder holder(path, test_support::LockHolder::Exclusive,
                                    std::chrono::milliseconds(200));
    // The holder lets go after 200 ms, so this read succeeds only by waiting.
    EXPECT_EQ(folder.select(query({"SELECT * FROM items"})).size(), 1u);
}

// Several tills of one user may share the data folder, and others may be able to put files in it: a
// table is opened only as a regular file of this user, never through a link, and the refusal names the
// file and why (its owner for another user's file).
TEST_F(TableFolder, OnlyTheUsersOwnFilesAreOpenedAsTables) {
    add("1", "Chlieb", 1.2);
    folder.create("other", itemsDef());
    // The link leads to a good table of the same user, so only the link itself can be the reason
    // for the refusal.
    ASSERT_EQ(::symlink(dir.file("other.db").c_str(), dir.file("linked.db").c_str()), 0);
    // Gives the text of the refusal, or "(opened)" when there was none, so a table opened by
    // mistake fails the search for the expected words.
    const auto refusal = [&](const char* name) -> std::string {
        try {
            folder.open(name);
        } catch (const TableError& e) {
            return e.what();
        }
        return "(opened)";
    };
    EXPECT_NE(refusal("linked").find("linked.db' is a symbolic link"), std::string::npos) << refusal("linked");

    // The folder of several tills of one user, open to its group: the user's own tables serve.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0770), 0);
    EXPECT_EQ(folder.open("items").select(query({"SELECT KOD FROM items"})).size(), 1u);

    // Needs root, and comes last so that the checks above have run before the skip. 65534 is by
    // custom the user nobody on Linux, the name expected in the refusal.
    if (::chown(dir.file("items.db").c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "no second uid: another user's table was not tried";
    }
    EXPECT_NE(refusal("items").find("items.db' belongs to user nobody"), std::string::npos) << refusal("items");
}

TEST_F(TableFolder, AnOpenTableTellsWhetherItsFileIsStillTheOneAtItsName) {
    struct Case {
        const char* what;
        void (*change)(const ScratchDir& dir);
        bool inPlace;
    };
    // New content in the same file leaves it in place. The other changes put another file, a link
    // or nothing at the name while the open table still holds the old file. A link counts as not
    // in place even when it leads to that very file.
    const Case cases[] = {
        {"untouched", [](const ScratchDir&) {}, true},
        {"written by another connection",
         [](const ScratchDir& dir) {
             rawExec(dir.file("items.db"), "INSERT INTO data (KOD, NAZOV) VALUES ('9', 'x')");
         },
         true},
        {"another table renamed into place",
         [](const ScratchDir& dir) { ::rename(dir.file("other.db").c_str(), dir.file("items.db").c_str()); },
         false},
        {"another table linked into place",
         [](const ScratchDir& dir) {
             ::unlink(dir.file("items.db").c_str());
             ::link(dir.file("other.db").c_str(), dir.file("items.db").c_str());
         },
         false},
        {"removed", [](const ScratchDir& dir) { ::unlink(dir.file("items.db").c_str()); }, false},
        {"a link to itself in its place",
         [](const ScratchDir& dir) {
             ::rename(dir.file("items.db").c_str(), dir.file("moved.db").c_str());
             ::symlink(dir.file("moved.db").c_str(), dir.file("items.db").c_str());
         },
         false},
    };
    for (const auto& c : cases) {
        // The changes rename and remove the tables, so each case works in a folder of its own.
        ScratchDir own;
        DataFolder place(own.path());
        place.create("items", itemsDef());
        place.create("other", itemsDef());
        // Opened before the change: the question is what an already open table notices.
        const Table table = place.open("items");
        c.change(own);
        EXPECT_EQ(table.stillInPlace(), c.inPlace) << c.what;
    }
    // Given to another user: no longer the user's own table.
    const Table table = folder.open("items");
    if (::chown(dir.file("items.db").c_str(), 65534, 65534) != 0) GTEST_SKIP() << "no second uid";
    EXPECT_FALSE(table.stillInPlace());
}

TEST_F(TableFolder, AFieldAddedByAnotherConnectionIsWrittenThroughAnOpenTable) {
    auto table = folder.open("items");
    // This write comes first so that the table has already worked with the old layout when the new
    // field appears.
    table.insert({{"KOD", std::string("1")}, {"NAZOV", std::string("Chlieb")}});
    rawExec(dir.file("items.db"), "ALTER TABLE data ADD COLUMN POZN VARCHAR(3)");
    table.insert(
        {{"KOD", std::string("2")}, {"NAZOV", std::string("Mlieko")}, {"POZN", std::string("dlhy")}});
    // "dlhy" is cut to three characters, so the size of the new field was learned too, not just
    // its name.
    EXPECT_EQ(rawText(dir.file("items.db"), "SELECT POZN FROM data WHERE KOD = '2'"), "dlh");
}

TEST_F(TableFolder, AnOpenTableReadsTheLayoutAnotherConnectionChanged) {
    add("1", "Chlieb", 1.2);
    auto table = folder.open("items");
    ASSERT_EQ(table.select(query({"SELECT * FROM items"})).columns.size(), 7u);
    rawExec(dir.file("items.db"),
            "ALTER TABLE data DROP COLUMN PREF; ALTER TABLE data ADD COLUMN POZN VARCHAR(3) DEFAULT 'ab'");
    const Rows rows = table.select(query({"SELECT * FROM items"}));
    // One column went and one came, so the count is seven as before and only the names show the
    // new layout.
    ASSERT_EQ(rows.columns.size(), 7u);
    EXPECT_EQ(rows.column("PREF"), -1);
    // The row is older than the column and reads its default.
    EXPECT_EQ(asText(rows.at(0, "POZN")), "ab");
    EXPECT_EQ(asInteger(rows.at(0, "POCET")), 1);
}

TEST_F(TableFolder, FileWithoutTheTableIsRefused) {
    ScratchDir::write(dir.file("text.db"), "no database at all, just text that is long enough to matter");
    EXPECT_THROW(folder.open("text"), TableError);
    // To SQLite an empty file is a valid database without tables, so opening it succeeds and only
    // a look for the table finds it out.
    ScratchDir::write(dir.file("empty.db"), "");
    EXPECT_THROW(folder.open("empty"), TableError);
    EXPECT_THROW(folder.open("missing"), TableError);
}

TEST_F(TableFolder, CopyIsConsistentAndOpensUnderItsOwnName) {
    add("A1", W1250("Čaj").str(), 1);
    add("B2", "two", 2);
    auto table = folder.open("items");
    ::mkdir(dir.file("zaloha").c_str(), 0755);
    // With the mask at zero the mode of the copy is what copyTo itself asks for; a usual mask
    // could hide wider rights. It is put back right after.
    const mode_t umask = ::umask(0);
    table.copyTo(dir.file("zaloha/copy_1.db"));
    ::umask(umask);
    struct stat copied {};
    ASSERT_EQ(::stat(dir.file("zaloha/copy_1.db").c_str(), &copied), 0);
    EXPECT_EQ(copied.st_mode & 07777, 0600u);  // sales and customers: the user's alone
    DataFolder backups(dir.file("zaloha"));
    // The copy is named by its own file name, though it was made from items.
    const auto rows = backups.select(query({"SELECT KOD, NAZOV FROM copy_1", "ORDER BY KOD"}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(asText(rows.at(0, "NAZOV")), W1250("Čaj").str());
    // A folder that cannot take the copy: reported, and nothing is left behind.
    ScratchDir::write(dir.file("plain"), "a file, not a folder");
    EXPECT_THROW(table.copyTo(dir.file("plain/copy.db")), TableError);
    EXPECT_THROW(table.copyTo(dir.file("nowhere/copy.db")), TableError);
    struct stat st {};
    EXPECT_NE(::stat(dir.file("nowhere/copy.db").c_str(), &st), 0);
}

// A result copied aside: read back a part at a time in the statement's order with its values as they
// were, while the table itself is free for other workstations to write.
TEST_F(TableFolder, SnapshotReadsBackInPartsAndLeavesTheTableFree) {
    add("007", W1250("Čaj").str(), 1.5);
    add("B2", "two", 2);
    add("C3", "three", 3);
    add("D4", "four", 4);
    // The range keeps 007, B2 and C3 at 1.5, 2 and 3 and drops D4 at 4. By falling price the order
    // is C3, B2, 007.
    const Snapshot copy(folder, query({"SELECT KOD, NAZOV, CENA, DATUM FROM items", "ORDER BY CENA DESC"},
                                      {Predicate::range("CENA", 1.0, 3.5)}));
    ASSERT_EQ(copy.size(), 3u);
    // Another workstation writes at once, without waiting: the copy holds no lock on the table.
    rawExec(dir.file("items.db"), "INSERT INTO data (KOD, NAZOV, CENA) VALUES ('E5', 'five', 2.5)");
    // The arguments are the first row and the most rows to give: from row 2 only one is left. The
    // new E5 at 2.5 would fit the range but must not appear, as the copy was made before it.
    const Rows head = copy.rows(0, 2), tail = copy.rows(2, 2);
    EXPECT_EQ(head.columns, (std::vector<std::string>{"KOD", "NAZOV", "CENA", "DATUM"}));
    EXPECT_EQ(codes(head), (std::vector<std::string>{"C3", "B2"}));
    // In a column with numeric affinity "007" would have become 7.
    ASSERT_EQ(codes(tail), std::vector<std::string>{"007"});  // a text of digits stays a text
    EXPECT_EQ(asText(tail.at(0, "NAZOV")), W1250("Čaj").str());
    EXPECT_EQ(tail.at(0, "CENA"), Value(1.5));
    EXPECT_TRUE(isNull(tail.at(0, "DATUM")));
    EXPECT_TRUE(copy.rows(3, 2).empty());
    // A bad statement fails when the snapshot is made, not at the first read.
    EXPECT_THROW(Snapshot(folder, query({"SELECT NOPE FROM items"})), TableError);
}

TEST(StatementTable, FindsTheNamedTableOutsideQuotes) {
    // The ".db" stays in the name given back; quotes around it do not, as the next check shows.
    // There the first FROM stands inside a string and is passed over, and the real one is found on
    // the second line.
    EXPECT_EQ(statementTable("SELECT MAX(DU) AS MAX_DU FROM predaj_2024.db"), "predaj_2024.db");
    EXPECT_EQ(statementTable("SELECT 'FROM x' AS t\nFROM \"kv7100_sklad.db\" WHERE 1"), "kv7100_sklad.db");
    EXPECT_EQ(statementTable("ALTER TABLE predaj_2024.db ADD COLUMN ZLAVA_INT INTEGER"), "predaj_2024.db");
    // No table gives an empty name, not an exception.
    EXPECT_EQ(statementTable("SELECT 1"), "");
}

}  // namespace
