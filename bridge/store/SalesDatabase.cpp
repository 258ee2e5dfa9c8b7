#include "bridge/store/SalesDatabase.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "platform/Cp1250Literal.h"

namespace zelvo::store {

const char* const kCreationScript =
    "CREATE TABLE IF NOT EXISTS DailySummary(id INTEGER PRIMARY KEY NOT NULL,date DATE NOT NULL DEFAULT "
    "(datetime('now','localtime')),okpBefore TEXT DEFAULT NULL,billDigest TEXT,billDevice INT,billInode "
    "INT,billSize INT,billModified INT,slipWhole INT NOT NULL DEFAULT 0,answered INT NOT NULL DEFAULT "
    "0,totals BLOB,firstDate TEXT,lastDate TEXT,chduId TEXT);"
    "CREATE TABLE IF NOT EXISTS Document(id INTEGER PRIMARY KEY NOT NULL,date DATE NOT NULL DEFAULT "
    "(datetime('now','localtime')),kind TEXT NOT NULL,okpBefore TEXT,billDigest TEXT,billDevice "
    "INT,billInode "
    "INT,billSize INT,billModified INT,printed INT DEFAULT NULL,uniqueNumber TEXT,uid TEXT,okp TEXT,"
    "transactionId TEXT,answered INT NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS Receipt(id INTEGER PRIMARY KEY NOT NULL,chduId TEXT DEFAULT NULL,summaryId "
    "INTEGER NOT NULL DEFAULT 0,date DATE NOT NULL DEFAULT (datetime('now','localtime')),number "
    "INT,uniqueNumber TEXT,uid TEXT DEFAULT NULL,okp TEXT DEFAULT NULL,transactionId TEXT DEFAULT "
    "NULL,amount REAL NOT NULL DEFAULT 0,type CHAR,isParagon BOOL,errCode INT DEFAULT 1,settled INT NOT NULL "
    "DEFAULT 0,billDigest TEXT,billDevice INT,billInode INT,billSize INT,billModified INT,answered INT NOT "
    "NULL "
    "DEFAULT 0,totals BLOB,FOREIGN "
    "KEY(summaryId) REFERENCES DailySummary(id));"
    "CREATE TABLE IF NOT EXISTS Tender(receiptId INT NOT NULL,tag BYTE NOT NULL,value REAL NOT NULL,FOREIGN "
    "KEY(receiptId) REFERENCES Receipt(id));"
    "CREATE TABLE IF NOT EXISTS SpecialReg(id INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL DEFAULT "
    "'EMPTY',UNIQUE(id,name));"
    "CREATE TABLE IF NOT EXISTS NegativeType(id INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL DEFAULT "
    "'EMPTY',UNIQUE(id,name));"
    "CREATE TABLE IF NOT EXISTS Item(id INTEGER PRIMARY KEY NOT NULL,receiptId INTEGER NOT NULL DEFAULT "
    "0,negativeTypeId INT,specialRegId INT,name TEXT,amount REAL NOT NULL,quantity REAL,vat SHORT NOT "
    "NULL,mj TEXT,escSeq CHAR(4),FOREIGN KEY(receiptId) REFERENCES Receipt(id),FOREIGN "
    "KEY(negativeTypeId) REFERENCES NegativeType(id),FOREIGN KEY(specialRegId) REFERENCES "
    "SpecialReg(id));";

namespace {

// Columns that older files lack, in the order they were added.
struct Migration {
    const char* table;
    const char* column;
    const char* definition;
};

constexpr Migration kMigrations[] = {
    {"Receipt", "transactionId", "transactionId TEXT"},
    // Set while a daily closing's slip is out and not known to be printed: the okp of the PPEKK's last
    // document before it.
    {"DailySummary", "okpBefore", "okpBefore TEXT DEFAULT NULL"},
    {"Receipt", "okp", "okp TEXT"},
    {"Item", "name", "name TEXT"},
    {"Item", "quantity", "quantity REAL"},
    {"Item", "mj", "mj TEXT"},
    {"Receipt", "uid", "uid TEXT"},
    {"Receipt", "errCode", "errCode INT DEFAULT 1"},
    {"Receipt", "uniqueNumber", "uniqueNumber TEXT"},
    {"Receipt", "chduId", "chduId TEXT DEFAULT NULL"},
    {"Receipt", "settled", "settled INT NOT NULL DEFAULT 0"},
    {"Receipt", "billDigest", "billDigest TEXT"},
    {"Receipt", "billDevice", "billDevice INT"},
    {"Receipt", "billInode", "billInode INT"},
    {"Receipt", "billSize", "billSize INT"},
    {"Receipt", "billModified", "billModified INT"},
    {"Receipt", "answered", "answered INT NOT NULL DEFAULT 0"},
    // The bill file a daily closing came from, so that the same file read again after a restart is
    // answered from it.
    {"DailySummary", "billDigest", "billDigest TEXT"},
    {"DailySummary", "billDevice", "billDevice INT"},
    {"DailySummary", "billInode", "billInode INT"},
    {"DailySummary", "billSize", "billSize INT"},
    {"DailySummary", "billModified", "billModified INT"},
    // Set once every line of a closing's slip was acknowledged, before its end: a slip a later run must
    // have repaired holds the closing's sales only then.
    {"DailySummary", "slipWhole", "slipWhole INT NOT NULL DEFAULT 0"},
    // The document a record printed as, so that the status record of the next start names it.
    {"Document", "uniqueNumber", "uniqueNumber TEXT"},
    {"Document", "uid", "uid TEXT"},
    {"Document", "okp", "okp TEXT"},
    {"Document", "transactionId", "transactionId TEXT"},
    // A record of a bill known by its bytes alone whose answer reached its client: the same bytes again
    // are a new bill.
    {"Document", "answered", "answered INT NOT NULL DEFAULT 0"},
    {"DailySummary", "answered", "answered INT NOT NULL DEFAULT 0"},
    // What a receipt's items and tenders add to a summary, so that a summary need not read them
    // (ReceiptTotals).
    {"Receipt", "totals", "totals BLOB"},
    // What a closing's receipts add to a month's summary, their first and last date and the CHDU it closed
    // (see the triggers below).
    {"DailySummary", "totals", "totals BLOB"},
    {"DailySummary", "firstDate", "firstDate TEXT"},
    {"DailySummary", "lastDate", "lastDate TEXT"},
    {"DailySummary", "chduId", "chduId TEXT"},
};

// The summaries look items and tenders up by their receipt; the item index also carries every column
// the summaries read of an item.
constexpr const char* kIndexes =
    "CREATE INDEX IF NOT EXISTS ItemByReceipt ON Item(receiptId,vat,amount,specialRegId,negativeTypeId);"
    "CREATE INDEX IF NOT EXISTS TenderByReceipt ON Tender(receiptId,tag,value);"
    // The receipts whose totals are still to be filled from their items: none but on an older file.
    "CREATE INDEX IF NOT EXISTS ReceiptWithoutTotals ON Receipt(id) WHERE totals IS NULL;"
    // The few records of bills known by their bytes alone whose answer was never given.
    "CREATE INDEX IF NOT EXISTS DocumentUnanswered ON Document(billDigest) WHERE billModified IS NULL AND "
    "billDigest IS NOT NULL AND answered = 0;"
    "CREATE INDEX IF NOT EXISTS ClosingUnanswered ON DailySummary(billDigest) WHERE billModified IS NULL AND "
    "billDigest IS NOT NULL AND answered = 0;"
    // Every receipt also asks for the texts and reports of its bill file, for the documents and the
    // closing whose print is not known: a year's of each would otherwise be read whole at each receipt.
    "CREATE INDEX IF NOT EXISTS DocumentByBill ON Document(billModified,billDigest) WHERE billModified IS "
    "NOT NULL;"
    "CREATE INDEX IF NOT EXISTS DocumentUnprinted ON Document(id) WHERE printed IS NULL;"
    "CREATE INDEX IF NOT EXISTS ClosingOut ON DailySummary(id) WHERE okpBefore IS NOT NULL;"
    // A month's summary finds the closings that may hold some of its days by their last date, and those
    // whose totals are not kept.
    "CREATE INDEX IF NOT EXISTS ClosingByDate ON DailySummary(lastDate, firstDate) WHERE totals IS NOT NULL;"
    "CREATE INDEX IF NOT EXISTS ClosingWithoutTotals ON DailySummary(id) WHERE totals IS NULL;"
    // A closed receipt that changes or leaves its closing, or a receipt stored into a closing, by any
    // program's hand takes that closing's kept totals with it: the summaries then read its receipts, and the
    // next opening keeps them anew. A receipt of the open day changes freely; only a closing moves it into
    // a closing.
    "CREATE TRIGGER IF NOT EXISTS ClosedReceiptChanged AFTER UPDATE ON Receipt WHEN OLD.summaryId != 0 BEGIN "
    "UPDATE DailySummary SET totals = NULL WHERE id = OLD.summaryId AND totals IS NOT NULL; END;"
    "CREATE TRIGGER IF NOT EXISTS ClosedReceiptAdded AFTER INSERT ON Receipt WHEN NEW.summaryId != 0 BEGIN "
    "UPDATE DailySummary SET totals = NULL WHERE id = NEW.summaryId AND totals IS NOT NULL; END;"
    "CREATE TRIGGER IF NOT EXISTS ClosedReceiptRemoved AFTER DELETE ON Receipt WHEN OLD.summaryId != 0 BEGIN "
    "UPDATE DailySummary SET totals = NULL WHERE id = OLD.summaryId AND totals IS NOT NULL; END;";

// What every receipt looks up: its uid, checked for uniqueness at its status update; the pending sales
// it settles first; the sale of its bill. Without an index each of these reads the whole table, and a
// receipt grows slower with every one stored. Made where missing, on files of any age (the columns are
// there once migrated). Each holds only the sales it can find, so that a receipt touches as few pages
// as it can: the uid indexes no sale before its status, the pending index only the few sales not yet
// decided, the bill index no sale stored before bills were recorded. Uids come in random order, so one
// index over every uid would have each status update write a leaf of its own in a file-sized tree (and
// the next checkpoint copy it back): the open day's uids have an index of their own, small and cached,
// and a sale moves to the closed days' index at the daily closing, where a day's leaves are written in
// one transaction. The bill index leads with the file's modification time, so that a file bill's sale
// goes at its end, and finds one sale also among many of the same bytes (a shop selling one article all
// day): a file's by its time, bytes by being unanswered. The summaries and the day closing count
// registered sales by their closing: the state index holds only registered sales, so that a sale enters
// it once, at its status update, instead of being put in as pending and moved at its status update (two
// more pages written per receipt).
struct IndexDefinition {
    const char* name;
    const char* definition;  // what follows the name in CREATE INDEX
};
constexpr IndexDefinition kReceiptIndexes[] = {
    {"ReceiptByState", "ON Receipt(summaryId) WHERE errCode = 1"},
    {"ReceiptByUidOpen", "ON Receipt(uid) WHERE uid IS NOT NULL AND summaryId = 0"},
    {"ReceiptByUidClosed", "ON Receipt(uid) WHERE uid IS NOT NULL AND summaryId != 0"},
    {"ReceiptPending", "ON Receipt(id) WHERE errCode IS NOT 1 AND settled = 0"},
    {"ReceiptByBill", "ON Receipt(billModified,billDigest,answered) WHERE billDigest IS NOT NULL"},
    // The month's and an interval's summaries read registered sales by date: a range of this index, which
    // holds every column they read of a receipt, so that a month's 25,000 receipts are read from it alone
    // instead of each looked up in the table. Dates only grow, so a sale enters it at the right edge.
    {"ReceiptByDate", "ON Receipt(date,chduId,errCode,type,amount,uniqueNumber,totals) WHERE errCode = 1"},
};
// Made by older bridges and replaced by the above.
constexpr const char* kRetiredIndexes[] = {"ReceiptByUid"};

// Each index as defined above: one that older files hold in another form (over every sale, or one uid
// index over all days) is made again.
void makeReceiptIndexes(SqliteDatabase& db) {
    for (const char* name : kRetiredIndexes) db.exec((std::string("DROP INDEX IF EXISTS ") + name).c_str());
    for (const IndexDefinition& index : kReceiptIndexes) {
        const std::string wanted = std::string("CREATE INDEX ") + index.name + " " + index.definition;
        SqliteResult held = db.statement("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?")
                                ->bind(index.name)
                                .fetch();
        if (held.hasRow() && held.get<std::string>("sql") != wanted) {
            db.exec((std::string("DROP INDEX ") + index.name).c_str());
        }
        db.exec((std::string("CREATE INDEX IF NOT EXISTS ") + index.name + " " + index.definition).c_str());
    }
}

bool hasColumn(SqliteDatabase& db, const std::string& table, const std::string& column) {
    SqliteResult info = db.query(("PRAGMA table_info(" + table + ")").c_str());
    if (!info.hasRow()) return false;
    do {
        if (info.get<std::string>("name") == column) return true;
    } while (info.next());
    return false;
}

void migrate(SqliteDatabase& db) {
    for (const Migration& m : kMigrations) {
        if (hasColumn(db, m.table, m.column)) continue;
        db.exec((std::string("ALTER TABLE ") + m.table + " ADD COLUMN " + m.definition).c_str());
    }
}

void seed(SqliteDatabase& db) {
    const std::string negativeTypes[] = {W1250("Vrátenie tovaru"), W1250("Zľava"), W1250("Odpočítaná záloha"),
                                         W1250("Výmenný poukaz"), W1250("Vratné obaly")};
    const std::string specialRegs[] = {"OOD", "PDP", "CK", "PT", "UD", "ZP"};
    SqliteStatement insert(db.handle(), "INSERT OR IGNORE INTO NegativeType VALUES(?,?)");
    std::int32_t id = 0;
    for (const std::string& name : negativeTypes) insert.bind(++id, name).execute().reset();
    insert = SqliteStatement(db.handle(), "INSERT OR IGNORE INTO SpecialReg VALUES(?,?)");
    id = 0;
    for (const std::string& name : specialRegs) insert.bind(++id, name).execute().reset();
}

// What every receipt runs on the sales: prepared at the opening, with the rest of the start's work.
constexpr const char* kInsertReceipt =
    "INSERT INTO Receipt(chduId, type, amount, isParagon, number, uniqueNumber, errCode, okp, "
    "billDigest, billDevice, billInode, billSize, billModified, totals) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kInsertTender = "INSERT INTO Tender(receiptId,tag,value) VALUES(?,?,?)";
constexpr const char* kInsertItem =
    "INSERT INTO Item(receiptId,escSeq,amount,vat,name,mj,quantity,negativeTypeId,"
    "specialRegId)VALUES(?,?,?,?,?,?,?,?,?)";
constexpr const char* kOtherUid =
    "SELECT id FROM Receipt WHERE uid = ?1 AND summaryId = 0 AND id != ?2 UNION ALL "
    "SELECT id FROM Receipt WHERE uid = ?1 AND summaryId != 0 AND id != ?2 LIMIT 1";
constexpr const char* kWriteStatus =
    "UPDATE Receipt SET uid = NULLIF(?, ''), uniqueNumber = ?, number = ?, errCode = ?, okp = ?, "
    "transactionId = ?, date = ?, settled = ? WHERE id = ?";
constexpr const char* kNewestSale =
    "SELECT id, errCode IS NOT 1 AND settled = 0 FROM Receipt ORDER BY id DESC LIMIT 1";
constexpr const char* kFileBillSale =
    "SELECT id,errCode,uid,okp,uniqueNumber,transactionId FROM Receipt WHERE id = (SELECT "
    "max(id) FROM Receipt WHERE billModified = ? AND billDigest = ? AND billDevice = ? AND "
    "billInode = ? AND billSize = ?)";
constexpr const char* kBytesBillSale =
    "SELECT id,errCode,uid,okp,uniqueNumber,transactionId FROM Receipt WHERE billDigest = ? "
    "AND billModified IS NULL AND billInode IS NULL AND answered = 0 ORDER BY id DESC LIMIT "
    "1";
constexpr const char* kPendingSales =
    "SELECT id,uniqueNumber,transactionId,errCode,okp FROM Receipt WHERE errCode IS NOT "
    "1 AND settled = 0 ORDER BY id";
// What the sale book reads before every receipt besides the pending sales and the sale of the bill (the
// documents and closings whose print is not known, the document of the same bill file, whether that file
// was a test receipt, the sales and records of other bytes never answered), and the answer's mark of a
// sale known by its bytes.
constexpr const char* kOpenDocuments =
    "SELECT id, okpBefore, kind FROM Document WHERE printed IS NULL ORDER BY id";
constexpr const char* kFileBillDocument =
    "SELECT 1 FROM Document WHERE printed = 1 AND billModified = ? AND billDigest = ? AND billDevice = ? AND "
    "billInode = ? AND billSize = ? LIMIT 1";
constexpr const char* kBillTestRecord =
    "SELECT 1 FROM Document WHERE kind = 'test' AND billModified = ? AND billDigest = ? AND billDevice = ? "
    "AND billInode = ? AND billSize = ? LIMIT 1";
constexpr const char* kMarkAnswered = "UPDATE Receipt SET answered = 1 WHERE id = ?";
// The tables whose rows of bills known by their bytes alone match until their answer was given.
constexpr const char* kAnsweredTables[] = {"Receipt", "Document", "DailySummary"};
constexpr std::string_view kOthersUnanswered =
    " WHERE billModified IS NULL AND billDigest IS NOT NULL AND answered = 0 AND billDigest != ?1";

const std::string& othersUnanswered() {
    static const std::string sql = [] {
        std::string text;
        for (const char* table : kAnsweredTables) {
            if (!text.empty()) text += " UNION ALL ";
            text.append("SELECT 1 FROM ").append(table).append(kOthersUnanswered);
        }
        return text.append(" LIMIT 1");
    }();
    return sql;
}

constexpr const char* kReceiptStatements[] = {
    kInsertReceipt,    kInsertTender,   kInsertItem,    kOtherUid,     kWriteStatus,
    kNewestSale,       kFileBillSale,   kBytesBillSale, kPendingSales, kOpenDocuments,
    kFileBillDocument, kBillTestRecord, kMarkAnswered};

std::string nowText() { return dateTimeText(localTime(std::time(nullptr))); }

}  // namespace

namespace {

std::unique_ptr<SqliteDatabase> openDatabase(const std::string& path, std::chrono::milliseconds busyTimeout) {
    // Readers in other processes (a point-of-sale program, a backup) then never hold up a sale, and a
    // commit costs one sync of the log, still durable before the device is asked to register the sale.
    // The mode stays with the file; the sync level is the connection's.
    // The page cache is kept at 512 KB: a receipt and a closing touch a few paths of the indexes, and a
    // month's summary streams several megabytes through any cache we would keep; a larger one only
    // grew on fresh memory, so that the first summary after a start paid for faulting it in (a third
    // more than a later one on a virtual machine).
    const std::string script =
        std::string("PRAGMA journal_mode=WAL;PRAGMA synchronous=FULL;PRAGMA cache_size=-512;") +
        kCreationScript;
    auto db = std::make_unique<SqliteDatabase>(path.c_str(), script.c_str(), busyTimeout);
    Transaction transaction(*db, Transaction::Write);
    migrate(*db);
    db->exec(kIndexes);
    // Before the date index is made again with them, so that it is built once.
    fillMissingTotals(*db);
    makeReceiptIndexes(*db);
    // After the state index, which it reads by.
    fillMissingClosings(*db);
    seed(*db);
    // Compiled now, each kept for the life of the connection, and not at the first receipt.
    db->prepareTransactions();
    for (const char* sql : kReceiptStatements) db->statement(sql);
    db->statement(kPendingClosings);
    db->statement(othersUnanswered());
    // The opening's transaction writes its header page again, unchanged, when nothing else changed: its
    // commit starts the write-ahead log (the file made and its header synced), which the first receipt
    // after every start paid for otherwise, twice its later ones' time on a disk.
    const SqliteResult version = db->query("PRAGMA user_version");
    const std::string rewrite =
        "PRAGMA user_version = " + std::to_string(version.get<std::int64_t>("user_version"));
    db->exec(rewrite.c_str());
    transaction.commit();
    // The log's first commit after its start waits longer for its sync on a disk than any later one (a
    // third of a receipt's time, measured on a loaded machine): one more of the header page, unchanged,
    // pays it here rather than at the first receipt.
    Transaction again(*db, Transaction::Write);
    db->exec(rewrite.c_str());
    again.commit();
    return db;
}

}  // namespace

SalesDatabase::SalesDatabase(const std::string& path, std::chrono::milliseconds busyTimeout)
    : db_(openDatabase(path, busyTimeout)) {}

ItemClass classifyItem(const char* escSeq) {
    ItemClass result;
    if (!escSeq) return result;
    char code[4] = {};
    for (int i = 0; i < 4 && escSeq[i] != '\0'; ++i) code[i] = escSeq[i];
    if (code[0] == '8') {
        result.negativeTypeId = 5;
    } else if (code[0] == '4' || code[0] == '5' || code[0] == '6') {
        switch (code[1]) {
            case 'A':
                result.negativeTypeId = 1;
                break;
            case 'B':
                result.negativeTypeId = 2;
                break;
            case 'C':
                result.negativeTypeId = 3;
                break;
            case 'D':
                result.negativeTypeId = 4;
                break;
            default:
                break;
        }
    }
    if (code[0] == '3' || code[0] == '6') {
        switch (code[3]) {
            case 'K':
                result.specialRegId = 3;
                break;
            case 'P':
                result.specialRegId = 2;
                break;
            case 'T':
                result.specialRegId = 4;
                break;
            case 'U':
                result.specialRegId = 5;
                break;
            case 'Z':
                result.specialRegId = 6;
                break;
            default:
                result.specialRegId = 1;
                break;
        }
    }
    return result;
}

std::int32_t SalesDatabase::addSale(const char* chduId, const zelvo::core::SaleRecord& sale) {
    SqliteDatabase& db = *db_;
    Transaction transaction(db, Transaction::Write);
    // Pending until the device's answer is written: a bridge stopped in between must not leave a sale
    // counted that the device never registered. The bill's digest and file identity are recorded with
    // it before the device is asked: a bill read again is then known.
    const zelvo::core::BillIdentity& bill = sale.bill;
    const bool digest = !bill.digest.empty();
    const bool fromFile = digest && bill.fromFile;
    // Kept with the receipt, in the transaction of its items and tenders: nothing else writes them.
    const std::string totals = totalsOfSale(sale).encoded();
    db.statement(kInsertReceipt)
        ->bind(chduId, sale.type, sale.amount, sale.isParagon, std::int32_t{0}, "", std::int32_t{0},
               sale.okp.empty() ? nullptr : sale.okp.c_str(), digest ? bill.digest.c_str() : nullptr,
               fromFile ? std::optional(bill.fileDevice) : std::nullopt,
               fromFile ? std::optional(bill.fileInode) : std::nullopt,
               fromFile ? std::optional(bill.fileSize) : std::nullopt,
               fromFile ? std::optional(bill.fileModified) : std::nullopt, SqlBlob{totals})
        .execute();
    const std::int64_t saleId = db.lastInsertRowId();

    const auto tender = db.statement(kInsertTender);
    for (const zelvo::core::SaleTender& t : sale.tenders) {
        if (t.value == 0.0) continue;
        tender->bind(saleId, static_cast<std::int32_t>(t.tag), t.value).execute().reset();
    }

    const auto item = db.statement(kInsertItem);
    for (const zelvo::core::SaleItem& i : sale.items) {
        char escSeq[5] = {};
        for (int k = 0; k < 4 && i.escSeq[k] != '\0'; ++k) escSeq[k] = i.escSeq[k];
        const ItemClass kind = classifyItem(escSeq);
        item->bind(saleId, static_cast<const char*>(escSeq), i.amount, i.vat, i.name, i.mj, i.quantity,
                   kind.negativeTypeId, kind.specialRegId)
            .execute()
            .reset();
    }
    transaction.commit();
    return static_cast<std::int32_t>(saleId);
}

std::int32_t documentNumber(const std::string& uniqueNumber) {
    if (uniqueNumber.size() < 11) return 1;
    const std::string tail = uniqueNumber.substr(uniqueNumber.size() - 5);
    const char* p = tail.c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        throw std::invalid_argument("invalid stol argument");
    errno = 0;
    const long value = std::strtol(p, nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        throw std::out_of_range("stol argument out of range");
    }
    return static_cast<std::int32_t>(value);
}

void SalesDatabase::updateSale(const zelvo::core::StatusRecord& status) {
    if (status.id < 1) throw std::invalid_argument("Cannot update sale with invalid id");
    SqliteDatabase& db = *db_;
    Transaction transaction(db, Transaction::Write);
    const std::string date = nowText();
    const std::int32_t number = documentNumber(status.uniqueNumber);
    if (status.uid.size() >= 11) {
        // The open day first: a uid given twice is most likely a recent one.
        const auto other = db.statement(kOtherUid);
        if (other->bind(status.uid, status.id).step()) throw UniqueUidError(status.uid);
    }
    // No uid is NULL, not an empty text: the uid indexes hold only sales with one, so that the mark of
    // a whole document writes no uid leaf, and the status no second one to take it out.
    db.statement(kWriteStatus)
        ->bind(status.uid, status.uniqueNumber, number, status.errCode, status.okp, status.transactionId,
               date, std::int32_t{status.settled ? 1 : 0}, status.id)
        .execute();
    transaction.commit();
}

void SalesDatabase::deleteSale(std::int32_t id) {
    SqliteDatabase& db = *db_;
    Transaction transaction(db, Transaction::Write);
    db.statement("DELETE FROM Item WHERE receiptId = ?")->bind(id).execute();
    db.statement("DELETE FROM Tender WHERE receiptId = ?")->bind(id).execute();
    db.statement("DELETE FROM Receipt WHERE id = ?")->bind(id).execute();
    transaction.commit();
}

std::string SalesDatabase::getSaleOkp(std::int32_t id) {
    SqliteDatabase& db = *db_;
    SqliteResult rows = db.statement("SELECT okp FROM Receipt WHERE id = ?")->bind(id).fetch();
    return rows.hasRow() ? rows.get<std::string>("okp") : std::string();
}

std::optional<BilledSale> SalesDatabase::getSale(std::int32_t id) {
    SqliteDatabase& db = *db_;
    SqliteResult rows =
        db.statement("SELECT id,errCode,uid,okp,uniqueNumber,transactionId FROM Receipt WHERE id = ?")
            ->bind(id)
            .fetch();
    if (!rows.hasRow()) return std::nullopt;
    return BilledSale{rows.get<std::int32_t>("id"),          rows.get<std::int32_t>("errCode"),
                      rows.get<std::string>("uid"),          rows.get<std::string>("okp"),
                      rows.get<std::string>("uniqueNumber"), rows.get<std::string>("transactionId")};
}

std::optional<BilledSale> SalesDatabase::newestSale() {
    SqliteDatabase& db = *db_;
    SqliteResult rows =
        db.statement("SELECT id,errCode,uid,okp,uniqueNumber,transactionId FROM Receipt ORDER BY id DESC "
                     "LIMIT 1")
            ->fetch();
    if (!rows.hasRow()) return std::nullopt;
    return BilledSale{rows.get<std::int32_t>("id"),          rows.get<std::int32_t>("errCode"),
                      rows.get<std::string>("uid"),          rows.get<std::string>("okp"),
                      rows.get<std::string>("uniqueNumber"), rows.get<std::string>("transactionId")};
}

std::int32_t SalesDatabase::lastPendingSaleId() {
    SqliteDatabase& db = *db_;
    // One statement reads in a transaction of its own.
    const auto newest = db.statement(kNewestSale);
    if (!newest->step() || newest->columnInt64(1) == 0) return 0;
    const std::int64_t id = newest->columnInt64(0);
    return id < INT32_MIN || id > INT32_MAX ? 0 : static_cast<std::int32_t>(id);
}

std::optional<BilledSale> SalesDatabase::findBillSale(const zelvo::core::BillIdentity& bill) {
    SqliteDatabase& db = *db_;
    if (bill.digest.empty()) return std::nullopt;
    // One statement reads in a transaction of its own.
    SqliteResult rows =
        bill.fromFile
            // The newest of the few sales of this file, without sorting them.
            ? db.statement(kFileBillSale)
                  ->bind(bill.fileModified, bill.digest, bill.fileDevice, bill.fileInode, bill.fileSize)
                  .fetch()
            : db.statement(kBytesBillSale)->bind(bill.digest).fetch();
    if (!rows.hasRow()) return std::nullopt;
    return BilledSale{rows.get<std::int32_t>("id"),          rows.get<std::int32_t>("errCode"),
                      rows.get<std::string>("uid"),          rows.get<std::string>("okp"),
                      rows.get<std::string>("uniqueNumber"), rows.get<std::string>("transactionId")};
}

void SalesDatabase::markAnswered(std::int32_t id) {
    SqliteDatabase& db = *db_;
    Transaction transaction(db, Transaction::Write);
    db.statement(kMarkAnswered)->bind(id).execute();
    transaction.commit();
}

void SalesDatabase::markRecordsAnswered() {
    SqliteDatabase& db = *db_;
    // Looked for first: mostly there is none, and a read costs no commit.
    if (!db.statement("SELECT 1 FROM Document WHERE billModified IS NULL AND billDigest IS NOT NULL AND "
                      "answered = 0 UNION ALL SELECT 1 FROM DailySummary WHERE billModified IS NULL AND "
                      "billDigest IS NOT NULL AND answered = 0 LIMIT 1")
             ->step())
        return;
    Transaction transaction(db, Transaction::Write);
    for (const char* table : {"Document", "DailySummary"}) {
        db.statement(std::string("UPDATE ") + table +
                     " SET answered = 1 WHERE billModified IS NULL AND billDigest IS NOT NULL AND answered = 0")
            ->execute();
    }
    transaction.commit();
}

bool SalesDatabase::hasOthersUnanswered(const std::string& keepDigest) {
    return db_->statement(othersUnanswered())->bind(keepDigest).step();
}

void SalesDatabase::retireUnanswered(const std::string& keepDigest) {
    SqliteDatabase& db = *db_;
    // Looked for first: a bill mostly finds none, and a read costs no commit.
    if (!hasOthersUnanswered(keepDigest)) return;
    Transaction transaction(db, Transaction::Write);
    for (const char* table : kAnsweredTables) {
        db.statement(std::string("UPDATE ")
                         .append(table)
                         .append(" SET answered = 1 WHERE id IN (SELECT id FROM ")
                         .append(table)
                         .append(kOthersUnanswered)
                         .append(")"))
            ->bind(keepDigest)
            .execute();
    }
    transaction.commit();
}

std::vector<PendingSale> SalesDatabase::getPendingSales() {
    SqliteDatabase& db = *db_;
    std::vector<PendingSale> pending;
    // One statement reads in a transaction of its own; the conditions are those of the pending index.
    SqliteResult rows = db.statement(kPendingSales)->fetch();
    if (rows.hasRow()) {
        do {
            pending.push_back(PendingSale{rows.get<std::int32_t>("id"), rows.get<std::int32_t>("errCode"),
                                          rows.get<std::string>("uniqueNumber"),
                                          rows.get<std::string>("transactionId"),
                                          rows.get<std::string>("okp")});
        } while (rows.next());
    }
    return pending;
}

std::int64_t SalesDatabase::addDocument(const std::string& kind, const std::string& okpBefore,
                                        const zelvo::core::BillIdentity& bill) {
    SqliteDatabase& db = *db_;
    Transaction transaction(db, Transaction::Write);
    if (bill.fromFile && !bill.digest.empty()) {
        db.statement(
              "INSERT INTO Document(kind,okpBefore,billDigest,billDevice,billInode,billSize,billModified) "
              "VALUES(?,?,?,?,?,?,?)")
            ->bind(kind, okpBefore, bill.digest, bill.fileDevice, bill.fileInode, bill.fileSize,
                   bill.fileModified)
            .execute();
    } else if (!bill.digest.empty()) {
        // Known by its bytes alone: the same bytes sent again before it was answered are answered from it.
        db.statement("INSERT INTO Document(kind,okpBefore,billDigest) VALUES(?,?,?)")
            ->bind(kind, okpBefore, bill.digest)
            .execute();
    } else {
        db.statement("INSERT INTO Document(kind,okpBefore) VALUES(?,?)")->bind(kind, okpBefore).execute();
    }
    const std::int64_t id = db.lastInsertRowId();
    transaction.commit();
    return id;
}

std::vector<OpenDocument> SalesDatabase::openDocuments() {
    SqliteDatabase& db = *db_;
    std::vector<OpenDocument> open;
    SqliteResult rows = db.statement(kOpenDocuments)->fetch();
    if (rows.hasRow()) {
        do {
            open.push_back(OpenDocument{rows.get<std::int64_t>("id"), rows.get<std::string>("okpBefore"),
                                        rows.get<std::string>("kind")});
        } while (rows.next());
    }
    return open;
}

void SalesDatabase::settleDocument(std::int64_t id, bool printed) {
    SqliteDatabase& db = *db_;
    Transaction transaction(db, Transaction::Write);
    db.statement("UPDATE Document SET printed = ? WHERE id = ?")->bind(printed ? 1 : 0, id).execute();
    transaction.commit();
}

void SalesDatabase::documentPrintedAs(std::int64_t id, const zelvo::core::StatusRecord& document) {
    SqliteDatabase& db = *db_;
    Transaction transaction(db, Transaction::Write);
    db.statement("UPDATE Document SET printed = 1, uniqueNumber = ?, uid = NULLIF(?, ''), okp = ?, "
                 "transactionId = ? WHERE id = ?")
        ->bind(document.uniqueNumber, document.uid, document.okp, document.transactionId, id)
        .execute();
    transaction.commit();
}

std::optional<BilledSale> SalesDatabase::heldDocument(const std::string& uniqueNumber) {
    SqliteDatabase& db = *db_;
    Transaction transaction(db, Transaction::Read);
    // The newest sale and the newest document record alone: the PPEKK's last document is the newest of
    // the books when they hold it, and neither read walks a year's rows.
    std::optional<BilledSale> held;
    SqliteResult sale = db.statement("SELECT id,errCode,uid,okp,uniqueNumber,transactionId FROM Receipt "
                                     "ORDER BY id DESC LIMIT 1")
                            ->fetch();
    if (sale.hasRow() && sale.get<std::int32_t>("errCode") == 1 &&
        sale.get<std::string>("uniqueNumber") == uniqueNumber && !sale.get<std::string>("uid").empty()) {
        held = BilledSale{sale.get<std::int32_t>("id"),          1,
                          sale.get<std::string>("uid"),          sale.get<std::string>("okp"),
                          sale.get<std::string>("uniqueNumber"), sale.get<std::string>("transactionId")};
    }
    SqliteResult document = db.statement("SELECT printed,uid,okp,uniqueNumber,transactionId FROM Document "
                                         "ORDER BY id DESC LIMIT 1")
                                ->fetch();
    if (!held && document.hasRow() && document.get<std::int32_t>("printed") == 1 &&
        document.get<std::string>("uniqueNumber") == uniqueNumber &&
        !document.get<std::string>("uid").empty()) {
        held = BilledSale{0,
                          1,
                          document.get<std::string>("uid"),
                          document.get<std::string>("okp"),
                          document.get<std::string>("uniqueNumber"),
                          document.get<std::string>("transactionId")};
    }
    transaction.commit();
    return held;
}

bool SalesDatabase::hasBillTestRecord(const zelvo::core::BillIdentity& bill) {
    SqliteDatabase& db = *db_;
    if (!bill.fromFile || bill.digest.empty()) return false;
    return db.statement(kBillTestRecord)
        ->bind(bill.fileModified, bill.digest, bill.fileDevice, bill.fileInode, bill.fileSize)
        .step();
}

bool SalesDatabase::hasBillDocument(const zelvo::core::BillIdentity& bill) {
    SqliteDatabase& db = *db_;
    if (bill.digest.empty()) return false;
    if (!bill.fromFile) {
        // The newest unanswered record of these bytes: one not printed lets them go as a first attempt.
        SqliteResult rows = db.statement("SELECT printed FROM Document WHERE billDigest = ? AND billModified IS "
                                         "NULL AND answered = 0 ORDER BY id DESC LIMIT 1")
                                ->bind(bill.digest)
                                .fetch();
        return rows.hasRow() && rows.get<std::int32_t>("printed") == 1;
    }
    return db.statement(kFileBillDocument)
        ->bind(bill.fileModified, bill.digest, bill.fileDevice, bill.fileInode, bill.fileSize)
        .step();
}

}  // namespace zelvo::store
