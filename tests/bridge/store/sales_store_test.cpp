#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "StoreFixture.h"
#include "bridge/store/SalesDatabase.h"
#include "platform/Cp1250Literal.h"

using namespace zelvo::store;

namespace {

zelvo::core::SaleItem item(const char* esc, double amount, std::int16_t vat = 20, std::string name = "Chlieb",
                           std::string mj = "ks", double quantity = 1) {
    zelvo::core::SaleItem i;
    std::strncpy(i.escSeq, esc, 4);
    i.amount = amount;
    i.vat = vat;
    i.name = std::move(name);
    i.mj = std::move(mj);
    i.quantity = quantity;
    return i;
}

zelvo::core::SaleRecord sale(char type, double amount, std::vector<zelvo::core::SaleTender> tenders = {},
                             std::vector<zelvo::core::SaleItem> items = {}) {
    zelvo::core::SaleRecord s;
    s.type = type;
    s.amount = amount;
    s.tenders = std::move(tenders);
    s.items = std::move(items);
    return s;
}

zelvo::core::StatusRecord status(std::int32_t id, std::string uid, std::string uniqueNumber,
                                 std::int32_t errCode = 1, std::string okp = "OKP-1",
                                 std::string transactionId = "T-1") {
    zelvo::core::StatusRecord s;
    s.id = id;
    s.uid = std::move(uid);
    s.uniqueNumber = std::move(uniqueNumber);
    s.okp = std::move(okp);
    s.transactionId = std::move(transactionId);
    s.errCode = errCode;
    return s;
}

class SalesDb : public ::testing::Test {
  protected:
    ScratchFolder folder;
    std::string path = folder.file("sales.db");
    std::unique_ptr<SalesDatabase> db = std::make_unique<SalesDatabase>(path);

    std::string one(const std::string& sql) { return scalar(db->connection(), sql); }
    int count(const std::string& table) { return std::stoi(one("SELECT COUNT(*) AS v FROM " + table)); }
};

TEST_F(SalesDb, NewFileHasTheTablesAndSeeds) {
    const std::pair<const char*, const char*> tables[] = {
        {"DailySummary",
         "CREATE TABLE DailySummary(id INTEGER PRIMARY KEY NOT NULL,date DATE NOT NULL DEFAULT "
         "(datetime('now','localtime')),okpBefore TEXT DEFAULT NULL,billDigest TEXT,billDevice INT,billInode "
         "INT,billSize INT,billModified INT,slipWhole INT NOT NULL DEFAULT 0,answered INT NOT NULL DEFAULT "
         "0,totals "
         "BLOB,firstDate TEXT,lastDate TEXT,chduId TEXT)"},
        {"Receipt",
         "CREATE TABLE Receipt(id INTEGER PRIMARY KEY NOT NULL,chduId TEXT DEFAULT NULL,summaryId INTEGER "
         "NOT "
         "NULL DEFAULT 0,date DATE NOT NULL DEFAULT (datetime('now','localtime')),number INT,uniqueNumber "
         "TEXT,uid TEXT DEFAULT NULL,okp TEXT DEFAULT NULL,transactionId TEXT DEFAULT NULL,amount REAL NOT "
         "NULL DEFAULT 0,type CHAR,isParagon BOOL,errCode INT DEFAULT 1,settled INT NOT NULL DEFAULT "
         "0,billDigest TEXT,billDevice INT,billInode INT,billSize INT,billModified INT,answered INT NOT NULL "
         "DEFAULT 0,totals BLOB,FOREIGN KEY(summaryId) REFERENCES DailySummary(id))"},
        {"Tender",
         "CREATE TABLE Tender(receiptId INT NOT NULL,tag BYTE NOT NULL,value REAL NOT NULL,FOREIGN "
         "KEY(receiptId) REFERENCES Receipt(id))"},
        {"SpecialReg",
         "CREATE TABLE SpecialReg(id INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL DEFAULT "
         "'EMPTY',UNIQUE(id,name))"},
        {"NegativeType",
         "CREATE TABLE NegativeType(id INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL DEFAULT "
         "'EMPTY',UNIQUE(id,name))"},
        {"Item",
         "CREATE TABLE Item(id INTEGER PRIMARY KEY NOT NULL,receiptId INTEGER NOT NULL DEFAULT "
         "0,negativeTypeId INT,specialRegId INT,name TEXT,amount REAL NOT NULL,quantity REAL,vat SHORT NOT "
         "NULL,mj TEXT,escSeq CHAR(4),FOREIGN KEY(receiptId) REFERENCES Receipt(id),FOREIGN "
         "KEY(negativeTypeId) REFERENCES NegativeType(id),FOREIGN KEY(specialRegId) REFERENCES "
         "SpecialReg(id))"},
    };
    for (const auto& [name, sql] : tables) {
        EXPECT_EQ(
            one(std::string("SELECT sql AS v FROM sqlite_master WHERE type='table' AND name='") + name + "'"),
            sql);
    }
    EXPECT_EQ(one("SELECT group_concat(name, '|') AS v FROM (SELECT name FROM NegativeType ORDER BY id)"),
              W1250("Vrátenie tovaru|Zľava|Odpočítaná záloha|Výmenný poukaz|Vratné obaly").str());
    EXPECT_EQ(one("SELECT group_concat(name, '|') AS v FROM (SELECT name FROM SpecialReg ORDER BY id)"),
              "OOD|PDP|CK|PT|UD|ZP");
    EXPECT_EQ(one("SELECT COUNT(*) AS v FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"), "16");
}

TEST_F(SalesDb, ReopeningChangesNothing) {
    const std::int32_t id = db->addSale("CHDU1", sale('b', 5, {{1, 5}}, {item("3NNP", 5)}));
    db->connection().exec("UPDATE SpecialReg SET name = 'Other' WHERE id = 6");
    db.reset();
    db = std::make_unique<SalesDatabase>(path);
    EXPECT_EQ(count("NegativeType"), 5);
    EXPECT_EQ(count("SpecialReg"), 6);
    EXPECT_EQ(one("SELECT name AS v FROM SpecialReg WHERE id = 6"), "Other");
    EXPECT_EQ(one("SELECT id AS v FROM Receipt"), std::to_string(id));
    EXPECT_EQ(count("Item"), 1);
}

TEST(SalesDbMigration, OldFilesGetEveryMissingColumn) {
    // Every column of the time before bills were recorded.
    const char* const kReceiptOfItsTime =
        "CREATE TABLE Receipt(id INTEGER PRIMARY KEY NOT NULL,summaryId INTEGER NOT NULL DEFAULT 0,date DATE "
        "NOT NULL DEFAULT (datetime('now','localtime')),number INT,amount REAL NOT NULL DEFAULT 0,type "
        "CHAR,isParagon BOOL,transactionId TEXT,okp TEXT,uid TEXT,errCode INT DEFAULT 1)";
    const char* const kItemOfItsTime =
        "CREATE TABLE Item(id INTEGER PRIMARY KEY NOT NULL,receiptId INTEGER NOT NULL DEFAULT "
        "0,negativeTypeId INT,specialRegId INT,amount REAL NOT NULL,vat SHORT NOT NULL,escSeq CHAR(4),name "
        "TEXT,quantity REAL,mj TEXT)";
    struct Case {
        const char* name;
        const char* receipt;
        const char* item;
        const char* index = "";     // as an older bridge made it
        const char* document = "";  // the document records as an older bridge made them
    } cases[] = {
        {"before all migrations",
         "CREATE TABLE Receipt(id INTEGER PRIMARY KEY NOT NULL,summaryId INTEGER NOT NULL DEFAULT 0,date "
         "DATE "
         "NOT NULL DEFAULT (datetime('now','localtime')),number INT,amount REAL NOT NULL DEFAULT 0,type "
         "CHAR,isParagon BOOL)",
         "CREATE TABLE Item(id INTEGER PRIMARY KEY NOT NULL,receiptId INTEGER NOT NULL DEFAULT "
         "0,negativeTypeId INT,specialRegId INT,amount REAL NOT NULL,vat SHORT NOT NULL,escSeq CHAR(4))"},
        // Half migrated: the first columns are there, the later ones are not.
        {"half migrated",
         "CREATE TABLE Receipt(id INTEGER PRIMARY KEY NOT NULL,summaryId INTEGER NOT NULL DEFAULT 0,date "
         "DATE "
         "NOT NULL DEFAULT (datetime('now','localtime')),number INT,amount REAL NOT NULL DEFAULT 0,type "
         "CHAR,isParagon BOOL,transactionId TEXT,okp TEXT,uid TEXT)",
         "CREATE TABLE Item(id INTEGER PRIMARY KEY NOT NULL,receiptId INTEGER NOT NULL DEFAULT "
         "0,negativeTypeId INT,specialRegId INT,amount REAL NOT NULL,vat SHORT NOT NULL,escSeq CHAR(4),name "
         "TEXT,quantity REAL,mj TEXT)",
         "CREATE INDEX ReceiptByUid ON Receipt(uid)"},
        {"every column of its time, the indexes over every sale", kReceiptOfItsTime, kItemOfItsTime,
         "CREATE INDEX ReceiptByUid ON Receipt(uid);CREATE INDEX ReceiptByState ON "
         "Receipt(summaryId,errCode)"},
        {"one uid index over every day", kReceiptOfItsTime, kItemOfItsTime,
         "CREATE INDEX ReceiptByUid ON Receipt(uid) WHERE uid IS NOT NULL"},
        {"document records without the document they printed as", kReceiptOfItsTime, kItemOfItsTime, "",
         "CREATE TABLE Document(id INTEGER PRIMARY KEY NOT NULL,date DATE NOT NULL DEFAULT "
         "(datetime('now','localtime')),kind TEXT NOT NULL,okpBefore TEXT,billDigest TEXT,billDevice "
         "INT,billInode INT,billSize INT,billModified INT,printed INT DEFAULT NULL)"},
        {"document records and closings before bills known by their bytes", kReceiptOfItsTime, kItemOfItsTime,
         "",
         "CREATE TABLE Document(id INTEGER PRIMARY KEY NOT NULL,date DATE NOT NULL DEFAULT "
         "(datetime('now','localtime')),kind TEXT NOT NULL,okpBefore TEXT,billDigest TEXT,billDevice "
         "INT,billInode INT,billSize INT,billModified INT,printed INT DEFAULT NULL,uniqueNumber TEXT,uid "
         "TEXT,okp TEXT,transactionId TEXT);CREATE TABLE DailySummary(id INTEGER PRIMARY KEY NOT NULL,date "
         "DATE NOT NULL DEFAULT (datetime('now','localtime')),okpBefore TEXT DEFAULT NULL,billDigest "
         "TEXT,billDevice INT,billInode INT,billSize INT,billModified INT,slipWhole INT NOT NULL DEFAULT "
         "0)"},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        const std::string path = folder.file("sales.db");
        {
            SqliteDatabase old(path.c_str(), nullptr);
            old.exec(c.receipt);
            old.exec(c.item);
            old.exec(c.index);
            old.exec(c.document);
            old.exec("INSERT INTO Receipt(amount,type,isParagon) VALUES(12.5,'b',0)");
        }
        auto db = std::make_unique<SalesDatabase>(path);
        for (const char* column :
             {"transactionId", "okp", "uid", "errCode", "uniqueNumber", "chduId", "settled", "billDigest",
              "billDevice", "billInode", "billSize", "billModified", "answered"}) {
            EXPECT_EQ(
                scalar(db->connection(),
                       std::string("SELECT COUNT(*) AS v FROM pragma_table_info('Receipt') WHERE name='") +
                           column + "'"),
                "1")
                << c.name << " " << column;
        }
        for (const char* column : {"uniqueNumber", "uid", "okp", "transactionId", "answered"}) {
            EXPECT_EQ(
                scalar(db->connection(),
                       std::string("SELECT COUNT(*) AS v FROM pragma_table_info('Document') WHERE name='") +
                           column + "'"),
                "1")
                << c.name << " " << column;
        }
        EXPECT_EQ(scalar(db->connection(),
                         "SELECT COUNT(*) AS v FROM pragma_table_info('DailySummary') WHERE name='answered'"),
                  "1")
            << c.name;
        for (const char* column : {"name", "quantity", "mj"}) {
            EXPECT_EQ(scalar(db->connection(),
                             std::string("SELECT COUNT(*) AS v FROM pragma_table_info('Item') WHERE name='") +
                                 column + "'"),
                      "1")
                << c.name << " " << column;
        }
        // A sale stored before the status column existed was registered.
        EXPECT_EQ(scalar(db->connection(), "SELECT errCode AS v FROM Receipt"), "1") << c.name;
        EXPECT_EQ(scalar(db->connection(), "SELECT settled AS v FROM Receipt"), "0") << c.name;
        // What every receipt looks up (the uid check of its status update, the pending sales it settles
        // first, the sale of its bill, also among many of the same bytes) goes through an index instead of
        // reading or sorting the table; the pending index holds only the sales not yet decided, and is read
        // whole; the summaries find the registered sales of the open day through the state index, and those
        // of a month through the date index. The uid
        // and state indexes of an older file are made again without the sales they need not hold.
        const struct {
            const char* query;
            std::vector<const char*> plan;  // how the table is read, in the plan's order
        } lookups[] = {
            {"SELECT id FROM Receipt WHERE uid = ?1 AND summaryId = 0 AND id != ?2 UNION ALL SELECT id FROM "
             "Receipt WHERE uid = ?1 AND summaryId != 0 AND id != ?2 LIMIT 1",
             {"SEARCH Receipt USING INDEX ReceiptByUidOpen (uid=?)",
              "SEARCH Receipt USING INDEX ReceiptByUidClosed (uid=?)"}},
            {"SELECT id,uniqueNumber,transactionId,errCode,okp FROM Receipt WHERE errCode IS NOT 1 AND "
             "settled = 0 ORDER BY id",
             {"SCAN Receipt USING INDEX ReceiptPending"}},
            {"SELECT id FROM Receipt WHERE id = (SELECT max(id) FROM Receipt WHERE billModified = ? AND "
             "billDigest = ? AND billDevice = ? AND billInode = ? AND billSize = ?)",
             {"SEARCH Receipt USING INTEGER PRIMARY KEY (rowid=?)",
              "SEARCH Receipt USING INDEX ReceiptByBill (billModified=? AND billDigest=?)"}},
            {"SELECT id FROM Receipt WHERE billDigest = ? AND billModified IS NULL AND billInode IS NULL AND "
             "answered = 0 ORDER BY id DESC LIMIT 1",
             {"SEARCH Receipt USING INDEX ReceiptByBill (billModified=? AND billDigest=? AND answered=?)"}},
            // A command bill known by its bytes alone looks for its unanswered record.
            {"SELECT printed FROM Document WHERE billDigest = ? AND billModified IS NULL AND answered = 0 "
             "ORDER BY id DESC LIMIT 1",
             {"SEARCH Document USING INDEX DocumentUnanswered (billDigest=?)"}},
            // The sales a daily or intermediate summary counts, and their items, a range of receipts.
            {"SELECT Receipt.id, Receipt.type, Receipt.amount, Receipt.date, Receipt.uniqueNumber FROM "
             "Receipt "
             "WHERE (chduId == ? OR chduId IS NULL) AND Receipt.errCode == 1 AND Receipt.summaryId == 0",
             {"SEARCH Receipt USING INDEX ReceiptByState (summaryId=?)"}},
            {"SELECT receiptId, vat, amount, specialRegId, negativeTypeId FROM Item WHERE receiptId BETWEEN "
             "? "
             "AND ? ORDER BY receiptId, vat",
             {"SEARCH Item USING COVERING INDEX ItemByReceipt (receiptId>? AND receiptId<?)"}},
            // The sales a month's summary counts, a range of the date index read alone.
            {"SELECT Receipt.id, Receipt.type, Receipt.amount, Receipt.date, Receipt.uniqueNumber FROM "
             "Receipt "
             "WHERE (chduId == ? OR chduId IS NULL) AND Receipt.errCode == 1 AND (Receipt.date >= ? AND "
             "Receipt.date < ?)",
             {"SEARCH Receipt USING COVERING INDEX ReceiptByDate (date>? AND date<?)"}},
        };
        for (const auto& lookup : lookups) {
            sqlite3_stmt* plan = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db->connection().handle(),
                                         (std::string("EXPLAIN QUERY PLAN ") + lookup.query).c_str(), -1,
                                         &plan, nullptr),
                      SQLITE_OK);
            std::string detail;
            while (sqlite3_step(plan) == SQLITE_ROW)
                detail += std::string(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3))) + "; ";
            sqlite3_finalize(plan);
            std::size_t at = 0;
            for (const char* step : lookup.plan) {
                at = detail.find(step, at);
                EXPECT_NE(at, std::string::npos) << c.name << ": " << lookup.query << ": " << detail;
            }
            EXPECT_EQ(detail.find("TEMP B-TREE"), std::string::npos) << c.name << ": " << detail;
        }
        EXPECT_EQ(scalar(db->connection(),
                         "SELECT group_concat(sql, ';') AS v FROM sqlite_master WHERE name LIKE "
                         "'ReceiptByUid%'"),
                  "CREATE INDEX ReceiptByUidOpen ON Receipt(uid) WHERE uid IS NOT NULL AND summaryId = 0;"
                  "CREATE INDEX ReceiptByUidClosed ON Receipt(uid) WHERE uid IS NOT NULL AND summaryId != 0")
            << c.name;
        // A sale enters the state index once, at its status update.
        EXPECT_EQ(
            scalar(db->connection(), "SELECT sql AS v FROM sqlite_master WHERE name = 'ReceiptByState'"),
            "CREATE INDEX ReceiptByState ON Receipt(summaryId) WHERE errCode = 1")
            << c.name;
        const std::int32_t id = db->addSale("X", sale('b', 1, {}, {item("3NNP", 1)}));
        db->updateSale(status(id, "U-00000000001", "20190700007"));
        EXPECT_EQ(
            scalar(db->connection(), "SELECT number AS v FROM Receipt WHERE id = " + std::to_string(id)),
            "7");
    }
}

TEST_F(SalesDb, AddSaleStoresAPendingSaleWithItsRows) {
    auto record =
        sale('b', 200000.01, {{1, 200000.01}, {2, 0}, {3, -4.5}, {1, 2}},
             {item("3NNP", 150000, 20, W1250("Šunka"), "kg", 2.5), item("1NN", 50000.01, 0, "", "", 0)});
    record.isParagon = true;
    const std::int32_t id = db->addSale("88812345678900001", record);
    EXPECT_EQ(id, 1);
    auto r = db->connection().query("SELECT * FROM Receipt");
    ASSERT_TRUE(r.hasRow());
    EXPECT_EQ(r.get<std::string>("chduId"), "88812345678900001");
    EXPECT_EQ(r.get<std::string>("type"), "b");
    EXPECT_EQ(r.get<double>("amount"), 200000.01);
    EXPECT_EQ(r.get<int>("isParagon"), 1);
    EXPECT_EQ(r.get<std::string>("number"), "0");
    EXPECT_EQ(r.get<std::string>("uniqueNumber"), "");
    EXPECT_EQ(r.get<std::string>("errCode"), "0");
    EXPECT_EQ(r.get<std::string>("summaryId"), "0");
    EXPECT_EQ(one("SELECT typeof(uid) || typeof(okp) || typeof(transactionId) AS v FROM Receipt"),
              "nullnullnull");
    EXPECT_TRUE(
        std::regex_match(r.get<std::string>("date"), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));

    // Tenders in record order, a zero one left out, money kept to the cent.
    EXPECT_EQ(
        one("SELECT group_concat(tag || '=' || value, ' ') AS v FROM (SELECT * FROM Tender ORDER BY rowid)"),
        "1=200000.01 3=-4.5 1=2.0");
    EXPECT_EQ(
        one("SELECT group_concat(receiptId || ',' || escSeq || ',' || amount || ',' || vat || ',' || name || "
            "',' || mj || ',' || quantity, ' ') AS v FROM (SELECT * FROM Item ORDER BY id)"),
        "1,3NNP,150000.0,20," + W1250("Šunka").str() + ",kg,2.5 1,1NN,50000.01,0,,,0.0");

    EXPECT_EQ(db->lastPendingSaleId(), id);  // never answered: pending
    const auto pending = db->getPendingSales();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].id, id);
    EXPECT_EQ(pending[0].errCode, 0);

    const std::int32_t bare = db->addSale(nullptr, sale('V', 10));
    EXPECT_EQ(one("SELECT typeof(chduId) AS v FROM Receipt WHERE id = " + std::to_string(bare)), "null");
    EXPECT_EQ(count("Tender"), 3);
    EXPECT_EQ(count("Item"), 2);
}

TEST_F(SalesDb, ItemsAreClassifiedByTheirEscapeCode) {
    struct Case {
        const char* esc;
        const char* negative;  // NegativeType id, "" for none
        const char* special;   // SpecialReg id, "" for none
    } cases[] = {
        {"8NNN", "5", ""}, {"4ANN", "1", ""}, {"5BNN", "2", ""}, {"4CNN", "3", ""}, {"6DNZ", "4", "6"},
        {"3NNN", "", "1"}, {"4ENN", "", ""},  {"6ENK", "", "3"}, {"3NNP", "", "2"}, {"3NNT", "", "4"},
        {"3NNU", "", "5"}, {"3N", "", "1"},   {"6A", "1", "1"},  {"", "", ""},      {"1NNK", "", ""},
    };
    zelvo::core::SaleRecord record = sale('b', 0);
    for (const auto& c : cases) record.items.push_back(item(c.esc, 1));
    db->addSale("C", record);
    auto r = db->connection().query("SELECT escSeq, negativeTypeId, specialRegId FROM Item ORDER BY id");
    for (const auto& c : cases) {
        ASSERT_TRUE(r.hasRow());
        EXPECT_EQ(r.get<std::string>("escSeq"), c.esc);
        EXPECT_EQ(r.get<std::string>("negativeTypeId"), c.negative) << c.esc;
        EXPECT_EQ(r.get<std::string>("specialRegId"), c.special) << c.esc;
        r.next();
    }
}

TEST_F(SalesDb, AFailedAddSaleLeavesNothing) {
    sqlite3_limit(db->connection().handle(), SQLITE_LIMIT_LENGTH, 100);
    auto record = sale('b', 3, {{1, 3}},
                       {item("3NNP", 1), item("3NNP", 1, 20, std::string(200, 'n')), item("3NNP", 1)});
    EXPECT_THROW(db->addSale("C", record), SQLite3Error);
    EXPECT_EQ(count("Receipt"), 0);
    EXPECT_EQ(count("Tender"), 0);
    EXPECT_EQ(count("Item"), 0);
    // Nothing is left open: the next sale goes in.
    EXPECT_EQ(db->addSale("C", sale('b', 1, {{1, 1}}, {item("3NNP", 1)})), 1);
    EXPECT_EQ(count("Item"), 1);
}

TEST_F(SalesDb, UpdateSaleWritesTheStatusAndTheNumber) {
    struct Case {
        std::string uniqueNumber;
        std::string number;
    } cases[] = {
        {"2019070004", "1"},    // shorter than 11
        {"00000000000", "0"},   // eleven zeros
        {"20190700042", "42"},  // last five 00042
        {"201907  -42", "-42"}, {"2019070004212", "4212"},
    };
    for (const auto& c : cases) {
        const std::int32_t id = db->addSale("C", sale('b', 1));
        db->updateSale(status(id, "U-" + c.uniqueNumber, c.uniqueNumber, 1, "OKP", "TX"));
        auto r = db->connection().query(("SELECT * FROM Receipt WHERE id = " + std::to_string(id)).c_str());
        EXPECT_EQ(r.get<std::string>("number"), c.number) << c.uniqueNumber;
        EXPECT_EQ(r.get<std::string>("uniqueNumber"), c.uniqueNumber);
        EXPECT_EQ(r.get<std::string>("uid"), "U-" + c.uniqueNumber);
        EXPECT_EQ(r.get<std::string>("okp"), "OKP");
        EXPECT_EQ(r.get<std::string>("transactionId"), "TX");
        EXPECT_EQ(r.get<std::string>("errCode"), "1");
        EXPECT_TRUE(
            std::regex_match(r.get<std::string>("date"), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    }

    const std::int32_t id = db->addSale("C", sale('b', 1));
    try {
        db->updateSale(status(id, "U-bad", "201907abcde"));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid stol argument");
    }
    EXPECT_EQ(one("SELECT typeof(uid) || errCode AS v FROM Receipt WHERE id = " + std::to_string(id)),
              "null0");

    db->updateSale(status(999, "U-nobody-00001", "20190700001"));  // no such sale: nothing
    EXPECT_EQ(one("SELECT COUNT(*) AS v FROM Receipt WHERE uid = 'U-nobody-00001'"), "0");
}

// A status without a uid (the mark of a whole document, a sale not registered) keeps the sale out of the
// uid indexes: an empty uid there is one more page written at the mark and again at the status.
TEST_F(SalesDb, AStatusWithoutUidLeavesTheUidIndexesAlone) {
    const auto inUidIndexes = [&] {
        return one(
            "SELECT (SELECT count(*) FROM Receipt INDEXED BY ReceiptByUidOpen WHERE uid IS NOT NULL AND "
            "summaryId = 0) + (SELECT count(*) FROM Receipt INDEXED BY ReceiptByUidClosed WHERE uid IS NOT "
            "NULL AND summaryId != 0) AS v");
    };
    const std::int32_t id = db->addSale("C", sale('b', 1));
    const std::string row = " FROM Receipt WHERE id = " + std::to_string(id);
    db->updateSale(status(id, "", "", zelvo::core::kWholeDocumentOpen, "OKP-1", ""));
    EXPECT_EQ(one("SELECT typeof(uid) || ' ' || errCode || ' ' || okp AS v" + row), "null -1019 OKP-1");
    EXPECT_EQ(inUidIndexes(), "0");
    db->updateSale(status(id, "O-0000000001", "20190700001"));
    EXPECT_EQ(one("SELECT uid AS v" + row), "O-0000000001");
    EXPECT_EQ(inUidIndexes(), "1");
}

// Another sale's uid is refused whether that sale is of the open day or of a closed one.
TEST_F(SalesDb, UidMustBeUniqueFromElevenCharacters) {
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "held by a sale of a closed day" : "held by a sale of the open day");
        const std::string uid = closed ? "O-CCCCCCCCCCC" : "O-AAAAAAAAAAA";
        const std::int32_t first = db->addSale("C", sale('b', 1));
        const std::int32_t second = db->addSale("C", sale('b', 1));
        db->updateSale(status(first, uid, "20190700001"));
        if (closed) {
            db->connection().exec(
                ("INSERT INTO DailySummary DEFAULT VALUES;UPDATE Receipt SET summaryId = (SELECT "
                 "max(id) FROM DailySummary) WHERE id = " +
                 std::to_string(first))
                    .c_str());
        }
        db->updateSale(status(first, uid, "20190700001", 1, "OKP2"));  // its own uid
        EXPECT_EQ(db->getSaleOkp(first), "OKP2");

        try {
            db->updateSale(status(second, uid, "20190700002"));
            FAIL();
        } catch (const UniqueUidError& e) {
            EXPECT_EQ(e.what(), "uid unique constraint violated: " + uid);
        }
        EXPECT_EQ(one("SELECT errCode AS v FROM Receipt WHERE id = " + std::to_string(second)), "0");
    }

    const std::int32_t first = db->addSale("C", sale('b', 1));
    const std::int32_t second = db->addSale("C", sale('b', 1));
    db->updateSale(status(first, "SHORT-UID1", "20190700001"));  // 10 characters: not checked
    db->updateSale(status(second, "SHORT-UID1", "20190700002"));
    EXPECT_EQ(one("SELECT COUNT(*) AS v FROM Receipt WHERE uid = 'SHORT-UID1'"), "2");
}

// On a file of many closed days neither the opening nor the first status update reads their uid index
// ahead: each reads a few pages, as every later update does, so that the first receipt after a start on a
// year of sales waits no longer than a later one. The check still finds a closed day's uid.
TEST_F(SalesDb, TheFirstStatusUpdateReadsNoMoreOfTheClosedUidsThanALaterOne) {
    constexpr int kUids = 20000;
    // Receipts without items as this bridge stores them, their totals kept (none to fill at the opening).
    db->connection().exec(
        ("BEGIN;INSERT INTO DailySummary DEFAULT VALUES;"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(kUids) +
         ") INSERT INTO Receipt(summaryId,uid,errCode,totals) SELECT 1, printf('O-%032X', i * 2654435761 % "
         "4294967296), 1, X'010000' FROM n;COMMIT")
            .c_str());
    const auto uidOf = [](long long i) {
        char uid[40];
        std::snprintf(uid, sizeof uid, "O-%032llX", i * 2654435761LL % 4294967296LL);
        return std::string(uid);
    };
    const auto misses = [&] {
        int read = 0, highest = 0;
        sqlite3_db_status(db->connection().handle(), SQLITE_DBSTATUS_CACHE_MISS, &read, &highest, 1);
        return read;
    };
    // The first opening keeps the closing's totals.
    db.reset();
    db = std::make_unique<SalesDatabase>(path);
    db.reset();
    db = std::make_unique<SalesDatabase>(path);
    // The opening read a few pages of the schema, not the index's hundreds.
    EXPECT_LT(misses(), 20);
    const std::int32_t first = db->addSale("C", sale('b', 1));
    misses();
    db->updateSale(status(first, "K-FIRST-0000001", "20190700001"));
    EXPECT_LT(misses(), 20);
    const std::int32_t next = db->addSale("C", sale('b', 2));
    EXPECT_THROW(db->updateSale(status(next, uidOf(5), "20190700002")), UniqueUidError);
    EXPECT_EQ(one("SELECT errCode AS v FROM Receipt WHERE id = " + std::to_string(next)), "0");
}

// A receipt's road after the opening, as the sale book walks it for a bill file and for bytes sent over
// the link, compiles no statement: the opening compiled them all, so that the first customer after a
// start waits no longer for them than a later one.
TEST_F(SalesDb, AReceiptAfterTheOpeningCompilesNothing) {
    // A closed day, an open one, a printed text of a bill file and one sent as bytes.
    int n = 0;
    const auto sold = [&](const zelvo::core::BillIdentity& bill) {
        zelvo::core::SaleRecord record = sale('b', 3, {{1, 3}}, {item("3NNP", 1), item("1NNN", 2, 10)});
        record.bill = bill;
        const std::int32_t id = db->addSale("C", record);
        char uid[40];
        std::snprintf(uid, sizeof uid, "O-%032X", static_cast<unsigned>(++n) * 2654435761u);
        db->updateSale(status(id, uid, "201907" + std::to_string(10000 + n)));
        return id;
    };
    const auto fileBill = [](int k) {
        return zelvo::core::BillIdentity{"f" + std::to_string(k), true, 8, 100 + k, 42,
                                         1700000000000000000 + k};
    };
    for (int k = 0; k < 5; ++k) sold(fileBill(k));
    db->getSaleSummary("C", zelvo::core::ReportKind::Daily, {});
    for (int k = 5; k < 10; ++k) db->markAnswered(sold({"b" + std::to_string(k), false}));
    db->settleDocument(db->addDocument("text", "OKP-0", fileBill(10)), true);
    db->settleDocument(db->addDocument("text", "OKP-0", {"t1", false}), true);
    db->markRecordsAnswered();

    const struct {
        const char* name;
        zelvo::core::BillIdentity bill;
    } cases[] = {{"a bill file", fileBill(20)}, {"bytes over the link", {"b20", false}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db.reset();
        db = std::make_unique<SalesDatabase>(path);
        sqlite3* handle = db->connection().handle();
        const auto compiled = [handle] {
            int statements = 0;
            for (sqlite3_stmt* s = sqlite3_next_stmt(handle, nullptr); s; s = sqlite3_next_stmt(handle, s)) {
                ++statements;
            }
            return statements;
        };
        const int atOpening = compiled();

        EXPECT_FALSE(db->hasBillTestRecord(c.bill));
        {
            Transaction reading(db->connection());
            EXPECT_TRUE(db->getPendingSales().empty());
            EXPECT_TRUE(db->pendingClosings().empty());
            EXPECT_TRUE(db->openDocuments().empty());
            EXPECT_FALSE(db->findBillSale(c.bill));
            EXPECT_FALSE(db->hasOthersUnanswered(c.bill.digest));
            EXPECT_FALSE(c.bill.fromFile && db->hasBillDocument(c.bill));
            reading.commit();
        }
        EXPECT_EQ(db->lastPendingSaleId(), 0);
        zelvo::core::SaleRecord record = sale('b', 3, {{1, 3}}, {item("3NNP", 1), item("1NNN", 2, 10)});
        record.bill = c.bill;
        const std::int32_t id = db->addSale("C", record);
        db->updateSale(status(id, "", "", zelvo::core::kWholeDocumentOpen, "OKP-9", ""));
        db->updateSale(status(id, "O-" + std::string(32, c.bill.fromFile ? 'F' : 'B'), "20190799999"));
        if (!c.bill.fromFile) db->markAnswered(id);

        EXPECT_EQ(compiled(), atOpening);
        EXPECT_EQ(db->getSale(id)->errCode, 1);
    }
}

TEST_F(SalesDb, DeleteAndOkp) {
    const std::int32_t keep = db->addSale("C", sale('b', 1, {{1, 1}}, {item("3NNP", 1)}));
    const std::int32_t gone = db->addSale("C", sale('b', 2, {{1, 2}}, {item("3NNP", 1), item("4ANN", 1)}));
    EXPECT_EQ(db->getSaleOkp(keep), "");  // no status yet
    db->updateSale(status(keep, "K-0000000001", "20190700001", 1, "OKP-KEEP"));
    EXPECT_EQ(db->getSaleOkp(keep), "OKP-KEEP");
    EXPECT_EQ(db->getSaleOkp(4711), "");

    db->deleteSale(gone);
    db->deleteSale(4711);
    EXPECT_EQ(one("SELECT group_concat(id) AS v FROM Receipt"), std::to_string(keep));
    EXPECT_EQ(one("SELECT group_concat(receiptId) AS v FROM Item"), std::to_string(keep));
    EXPECT_EQ(one("SELECT group_concat(receiptId) AS v FROM Tender"), std::to_string(keep));
}

TEST_F(SalesDb, PendingSales) {
    EXPECT_EQ(db->lastPendingSaleId(), 0);
    EXPECT_TRUE(db->getPendingSales().empty());

    const std::int32_t a = db->addSale("C", sale('b', 1));
    const std::int32_t b = db->addSale("C", sale('b', 1));
    db->updateSale(status(a, "", "", -21, "", "T-A"));
    db->updateSale(status(b, "B-0000000001", "20190700002"));
    EXPECT_EQ(db->lastPendingSaleId(), 0);  // an older one is pending, the newest is not

    const std::int32_t c = db->addSale("C", sale('b', 1));
    db->connection().exec(("UPDATE Receipt SET errCode = NULL WHERE id = " + std::to_string(c)).c_str());
    EXPECT_EQ(db->lastPendingSaleId(), c);

    const auto pending = db->getPendingSales();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].id, a);
    EXPECT_EQ(pending[0].errCode, -21);
    EXPECT_EQ(pending[0].uniqueNumber, "");
    EXPECT_EQ(pending[0].transactionId, "T-A");
    EXPECT_EQ(pending[1].id, c);
    EXPECT_EQ(pending[1].errCode, 0);  // NULL

    // Settled as not registered (or closed incomplete): no longer pending, never counted.
    zelvo::core::StatusRecord settled = status(c, "", "", -1014, "OKP-C", "T-C");
    settled.settled = true;
    db->updateSale(settled);
    EXPECT_EQ(db->lastPendingSaleId(), 0);
    ASSERT_EQ(db->getPendingSales().size(), 1u);
    EXPECT_EQ(db->getPendingSales()[0].id, a);
}

// The statements of a sale are kept between sales: none may keep a lock on the file after its use,
// also when the use failed, or the point-of-sale side and the summaries would find the file busy.
TEST_F(SalesDb, KeptStatementsHoldNoLockBetweenUses) {
    const auto otherCanWrite = [this] {
        SqliteDatabase other(path.c_str(), nullptr);
        try {
            other.exec("BEGIN EXCLUSIVE; COMMIT");
            return true;
        } catch (const SQLite3Error&) {
            return false;
        }
    };
    const std::int32_t first = db->addSale("C", sale('b', 1, {{1, 1}}, {item("3NNP", 1)}));
    EXPECT_TRUE(otherCanWrite());
    EXPECT_EQ(db->lastPendingSaleId(), first);
    EXPECT_TRUE(otherCanWrite());
    db->updateSale(status(first, "O-AAAAAAAAAAA", "20190700001"));
    const std::int32_t second = db->addSale("C", sale('b', 1));
    EXPECT_THROW(db->updateSale(status(second, "O-AAAAAAAAAAA", "20190700002")), UniqueUidError);
    EXPECT_TRUE(otherCanWrite());
    sqlite3_limit(db->connection().handle(), SQLITE_LIMIT_LENGTH, 100);
    EXPECT_THROW(db->addSale("C", sale('b', 1, {}, {item("3NNP", 1, 20, std::string(200, 'n'))})),
                 SQLite3Error);
    EXPECT_TRUE(otherCanWrite());
    // And they serve again.
    db->updateSale(status(second, "O-BBBBBBBBBBB", "20190700002"));
    EXPECT_EQ(db->lastPendingSaleId(), 0);
    EXPECT_EQ(db->addSale("C", sale('b', 1, {{1, 1}}, {item("3NNP", 1)})), second + 1);
    EXPECT_EQ(count("Item"), 2);
}

// A bill is found again by its file (same digest, device, inode, size and time), or by its bytes alone
// while its answer has not reached its client.
TEST_F(SalesDb, BillIsFoundAgainByItsFileOrByUnansweredBytes) {
    zelvo::core::BillIdentity file{"d1", true, 8, 100, 42, 1700000000000000001};
    zelvo::core::BillIdentity bytes{"d1", false};
    zelvo::core::SaleRecord fromFile = sale('b', 1);
    fromFile.bill = file;
    zelvo::core::SaleRecord fromChannel = sale('b', 1);
    fromChannel.bill = bytes;
    const std::int32_t a = db->addSale("C", fromFile);
    const std::int32_t b = db->addSale("C", fromChannel);
    db->addSale("C", sale('b', 1));  // no identity: never found

    ASSERT_TRUE(db->findBillSale(file));
    EXPECT_EQ(db->findBillSale(file)->id, a);
    for (auto other : {zelvo::core::BillIdentity{"d2", true, 8, 100, 42, 1700000000000000001},
                       zelvo::core::BillIdentity{"d1", true, 8, 101, 42, 1700000000000000001},
                       zelvo::core::BillIdentity{"d1", true, 8, 100, 42, 1700000000000000002}}) {
        EXPECT_FALSE(db->findBillSale(other)) << other.fileInode << " " << other.fileModified;
    }
    ASSERT_TRUE(db->findBillSale(bytes));
    EXPECT_EQ(db->findBillSale(bytes)->id, b);
    EXPECT_FALSE(db->findBillSale(zelvo::core::BillIdentity{}));

    // Answered: the same bytes again are a new sale, also beside a file's sale never marked (the bridge
    // marks only sales known by their bytes); the same file stays the same bill.
    db->markAnswered(b);
    EXPECT_FALSE(db->findBillSale(bytes));
    db->markAnswered(a);
    EXPECT_TRUE(db->findBillSale(file));
}

// A text's or a report's record and a closing of a bill known by its bytes alone answer those bytes
// while they printed and their answer was never given; a record not printed lets them print. Answered,
// or retired by a receipt of other bytes, they stop matching; a closing of these bytes keeps them.
TEST_F(SalesDb, RecordsAnswerUnansweredBytesUntilAnswered) {
    const zelvo::core::BillIdentity bytes{"x1", false};
    const struct {
        const char* name;
        std::function<void(SalesDatabase&)> answer;
        bool stillMatching;
    } cases[] = {
        {"answered", [](SalesDatabase& d) { d.markRecordsAnswered(); }, false},
        {"a receipt of other bytes", [](SalesDatabase& d) { d.retireUnanswered("r1"); }, false},
        {"a closing of the same bytes", [](SalesDatabase& d) { d.retireUnanswered("x1"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        SalesDatabase books(scratch.file("sales.db"));
        books.settleDocument(books.addDocument("slip", "OKP-0", bytes), false);
        EXPECT_FALSE(books.hasBillDocument(bytes));
        const std::int64_t printed = books.addDocument("slip", "OKP-0", bytes);
        EXPECT_FALSE(books.hasBillDocument(bytes));  // open: the settlement decides it first
        books.settleDocument(printed, true);
        const std::int32_t id = books.addSale("C", sale('b', 1));
        books.updateSale(status(id, "U-00000000001", "20190700007"));
        const std::int64_t closing = books.dailyClosing("C").reserve("OKP-1", bytes);
        EXPECT_FALSE(books.hasBillClosing(bytes));  // pending
        books.settleClosing(closing, true);

        EXPECT_TRUE(books.hasBillDocument(bytes));
        EXPECT_TRUE(books.hasBillClosing(bytes));
        // A file of the same bytes, and other bytes, are other bills.
        const zelvo::core::BillIdentity file{"x1", true, 8, 100, 42, 1700000000000000001};
        EXPECT_FALSE(books.hasBillDocument(file));
        EXPECT_FALSE(books.hasBillClosing(file));
        EXPECT_FALSE(books.hasBillDocument({"x2", false}));
        EXPECT_TRUE(books.hasOthersUnanswered("r1"));
        EXPECT_FALSE(books.hasOthersUnanswered("x1"));

        c.answer(books);
        EXPECT_EQ(books.hasBillDocument(bytes), c.stillMatching);
        EXPECT_EQ(books.hasBillClosing(bytes), c.stillMatching);
        EXPECT_EQ(books.hasOthersUnanswered("r1"), c.stillMatching);
    }
}

}  // namespace
