// The receipt bill road against the simulated PPEKK and a real sales.db: registration, the repair of
// the PPEKK's document after a failure, test mode and the receipt picture's e-mail.
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "StoredSales.h"
#include "bridge/intake/Email.h"
#include "platform/Codec.h"
#include "platform/Cp1250Literal.h"
#include "tests/support/LockHolder.h"
#include "tests/support/SqliteRows.h"
#include "tests/support/WaitUntil.h"

using zelvo::bill::BufferBillLoader;
using zelvo::bill::FileBillLoader;
using zelvo::device::QorvConfig;

using zelvo::core::Log;
using zelvo::core::LogLocator;

namespace {

using model_test::exists;
using model_test::readFile;
using model_test::writeFile;
using zelvo::model::ZelvoModel;
using Rows = std::vector<std::string>;

const std::string ESC = "\x1B";
constexpr unsigned char kBarcodeSetup = 0xD5;  // sent first of a receipt's commands
constexpr unsigned char kParagonBegin = 0x20;
constexpr unsigned char kParagonEnd = 0x22;
constexpr unsigned char kPayment = 0x30;
constexpr unsigned char kRepair = 0x95;
constexpr unsigned char kCancel = 0x2B;
constexpr unsigned char kLastReceipt = 0x93;
constexpr unsigned char kRejected = 10;    // an error byte the client reports as an invalid response
constexpr unsigned char kPpekError = 253;  // the PPEKK's own error; its number is in B51

std::string sale(const std::string& attributes = {}) {
    return ESC + "b" + attributes + "^DChlieb^k" + ESC + "1NNN 10.00\r\n" + ESC + "k 10.00\r\n" + ESC +
           "P1 10.00\r\n" + ESC + "e";
}
std::string registered(std::size_t n) { return ppekk::Sim::documentUid(n); }
std::string deposit() { return ESC + "VVklad\r\n" + ESC + "k -50,00\r\n" + ESC + "P1 50,00\r\n" + ESC + "e"; }

Rows query(const std::string& path, const std::string& sql) { return test_support::queryRows(path, sql); }

class ReceiptRoadTest : public model_test::ModelSimTest {
  protected:
    void SetUp() override {
        ModelSimTest::SetUp();
        settings.testMode = false;
        settings.saveToJournal = true;
        settings.billCopy = false;
        settings.emailConfig = {};
        settings.outWidth = 40;
        ready();
        model = makeModel();
        model->openSalesDatabase();
        ASSERT_TRUE(model->hasSalesDatabase());
        model->setListening(true);
    }
    void TearDown() override {
        model.reset();
        ModelSimTest::TearDown();
    }
    // A ready PPEKK keeping documents, with none registered yet.
    void ready() {
        sim.clear();
        sim.readyForReceipts();
        sim.answer(kLastReceipt, "PARAGON 42\r\n");
    }
    void run(const std::string& bill) {
        model->setListening(true);
        model->onBill(std::make_unique<BufferBillLoader>(std::string(bill)));
        model->joinWorker();
    }
    std::string dbPath() const { return file("exe") + "/Sales/sales.db"; }
    Rows receipts() const {
        return query(dbPath(), "SELECT errCode, ifnull(uid, '') FROM Receipt ORDER BY id");
    }
    std::size_t counted() const { return query(dbPath(), "SELECT id FROM Receipt WHERE errCode = 1").size(); }
    std::string infoCode() const { return infoText().substr(0, infoText().find('\r')); }
    std::string journal() const { return readFile(file("out") + "/zurnal.txt"); }

    std::unique_ptr<ZelvoModel> model;
};

TEST_F(ReceiptRoadTest, RegisteredReceiptIsStoredWithItsStatusAndJournalled) {
    run(sale());
    EXPECT_EQ(infoCode(), "1") << lastError();
    EXPECT_NE(infoText().find(registered(1) + "\r\nOKP-1\r\n"), std::string::npos) << infoText();
    EXPECT_EQ(receipts(), Rows{"1|" + registered(1)});
    EXPECT_EQ(journal(), "PARAGON 42\r\n");
    EXPECT_EQ(sent(kParagonBegin), 1u);
    EXPECT_EQ(sent(kRepair), 0u);
    EXPECT_EQ(sent(0x2A), 0u);  // no copy
    EXPECT_EQ(shown, std::vector<std::int16_t>{1});
}

TEST_F(ReceiptRoadTest, FailedRegistrationIsCancelledOrRepairedWithoutDoubleCount) {
    struct Case {
        const char* name;
        unsigned char failing;  // the command the PPEKK refuses without executing it
        unsigned char processError;
        bool cancelRefused;
        enum { registers, answersOnly, refused } repair;
        const char* ppekNumber;
        const char* info;  // code in info.txt
        Rows sales;
        std::size_t repairs;
        std::size_t documents;  // registered by the PPEKK
    };
    const std::string incomplete = "-1014|" + registered(1);
    const Case cases[] = {
        // Items or payments missing: the document is cancelled, nothing of the sale is registered.
        {"payment refused", kPayment, kRejected, false, Case::registers, "0", "10", {}, 0, 0},
        {"begin refused", kParagonBegin, kRejected, false, Case::registers, "0", "10", {}, 0, 0},
        // Only the end missing: the repair closes the whole document.
        {"end refused",
         kParagonEnd,
         kRejected,
         false,
         Case::registers,
         "0",
         "1",
         {"1|" + registered(1)},
         1,
         1},
        // The cancel refused: the repair closes what there is, stored apart and never counted.
        {"closed incomplete", kPayment, kRejected, true, Case::registers, "0", "-1014", {incomplete}, 1, 1},
        // An answered repair that registered nothing: never 1 with the earlier receipt's uid.
        {"repair answered, nothing registered",
         kPayment,
         kRejected,
         true,
         Case::answersOnly,
         "0",
         "-1012",
         {"0|"},
         1,
         0},
        // No document open: nothing to repair, the sale goes.
        {"nothing to repair", kParagonBegin, kRejected, true, Case::registers, "0", "10", {}, 1, 0},
        // Any other number: the sale stays with the failure code and no uid, pending.
        {"kept pending", kParagonBegin, kRejected, true, Case::refused, "12", "10", {"10|"}, 1, 0},
        // The PPEKK's own error: the worker gets its number, the sale the client's code.
        {"ppekk error", kParagonBegin, kPpekError, true, Case::refused, "12", "12", {"253|"}, 1, 0},
        // Its error number 1 would read as "registered": a failure of its own kind instead.
        {"ppekk error number 1", kParagonBegin, kPpekError, true, Case::refused, "1", "-999", {"253|"}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->openSalesDatabase();
        model_test::clearSales(dbPath());
        ready();
        sim.variable("B51", std::string("B51;") + c.ppekNumber);
        sim.refuse(c.failing, c.processError);
        if (c.cancelRefused) sim.refuse(kCancel, kRejected);
        if (c.repair == Case::answersOnly) sim.acceptBlocks(kRepair);
        if (c.repair == Case::refused) sim.refuse(kRepair, kRejected);
        run(sale());
        EXPECT_EQ(infoCode(), c.info) << lastError();
        EXPECT_EQ(receipts(), c.sales);
        EXPECT_EQ(sent(kRepair), c.repairs);
        EXPECT_EQ(sent(kParagonBegin), 1u);
        EXPECT_EQ(sim.registered().size(), c.documents);
        EXPECT_EQ(counted(), c.info == std::string("1") ? 1u : 0u);
        if (c.info == std::string("-1012")) {
            EXPECT_NE(lastError().find(W1250("Doklad nebol zaregistrovaný v PPEKK").str()),
                      std::string::npos);
        }
        if (c.info == std::string("-1014")) {
            EXPECT_NE(
                lastError().find(W1250("PPEKK uzavrelo neúplný doklad, bloček skontrolujte v PPEKK").str()),
                std::string::npos);
        }
    }
}

// Every line logged while a bill is handled, with the info.txt a point-of-sale program would read then.
class InfoWatchingLog final : public Log {
  public:
    explicit InfoWatchingLog(std::string path) : path_(std::move(path)) {}
    void log(std::int16_t, const std::string&) override {
        std::lock_guard lock(mutex_);
        seen_.push_back(readFile(path_));
    }
    Rows seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    std::string path_;
    mutable std::mutex mutex_;
    Rows seen_;
};

TEST_F(ReceiptRoadTest, FailedReceiptNeverShowsOneInInfoTxt) {
    // A first receipt registers, so that a stale uid is there to be shown.
    run(sale());
    ASSERT_EQ(infoCode(), "1") << lastError();
    struct Case {
        const char* name;
        std::function<void()> fault;
        const char* info;
    };
    const Case cases[] = {
        {"repair answered, nothing registered",
         [&] {
             sim.refuse(kPayment, kRejected);
             sim.refuse(kCancel, kRejected);
             sim.acceptBlocks(kRepair);
         },
         "-1012"},
        {"refused and kept pending",
         [&] {
             sim.variable("B51", "B51;12");
             sim.refuse(kParagonBegin, kRejected);
             sim.refuse(kRepair, kRejected);
             sim.refuse(kCancel, kRejected);
         },
         "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        sim.variable("B51", "B51;0");
        // The case before may leave its document open in the PPEKK: a closing's gate cancels it first,
        // since nothing begins while the PPEKK holds a document no sale resolved.
        if (sim.documentOpen()) run(ESC + "d" + ESC + "e");
        ASSERT_FALSE(sim.documentOpen()) << lastError();
        c.fault();
        // The point-of-sale program removes the answer of the last bill and waits for the next one.
        std::filesystem::remove(file("info") + "/info.txt");
        InfoWatchingLog watch(file("info") + "/info.txt");
        LogLocator::set(&watch);
        run(sale());
        LogLocator::set(&log);
        EXPECT_EQ(infoCode(), c.info) << lastError();
        for (const std::string& seen : watch.seen()) {
            EXPECT_TRUE(seen.empty() || seen.rfind(std::string(c.info) + "\r\n", 0) == 0) << seen;
        }
    }
}

TEST_F(ReceiptRoadTest, EarlierPendingSaleKeepsItsOkpAndAReceiptRegisteredDespiteALostAnswerIsNotSentAgain) {
    // A failed receipt the PPEKK could not repair stays pending, carrying the okp of the last document.
    sim.variable("B51", "B51;12");
    sim.refuse(kParagonBegin, kRejected);
    sim.refuse(kRepair, kRejected);
    sim.refuse(kCancel, kRejected);
    run(sale());
    ASSERT_EQ(receipts(), Rows{"10|"});
    EXPECT_EQ(query(dbPath(), "SELECT okp FROM Receipt"), Rows{"OKP-0"});

    // The next receipt's end is executed but both its answer and the link's own resend are lost; the
    // pending sale's repairs find nothing open. The receipt stands, once.
    ready();
    sim.loseAnswer(kParagonEnd, true, 2);
    run(sale());
    EXPECT_EQ(infoCode(), "1") << lastError();
    EXPECT_NE(infoText().find(registered(1) + "\r\n"), std::string::npos) << infoText();
    EXPECT_EQ(sent(kParagonBegin), 1u);
    EXPECT_EQ(sim.registered().size(), 1u);
    // The earlier sale was never registered: it stays pending and uncounted.
    EXPECT_EQ(receipts(), (Rows{"10|", "1|" + registered(1)}));
}

// The point of sale asks for the last document after handing a receipt over; a query that fails because
// the PPEKK refuses its reads says nothing of that document. The record stays, and the document query
// answers it without the PPEKK.
TEST_F(ReceiptRoadTest, DocumentQueryAnswersTheLastDocumentWhileThePpekkRefusesItsReads) {
    run(sale());
    ASSERT_EQ(infoCode(), "1") << lastError();
    const std::string record = infoText();
    sim.refuseVariable("F11", kRejected);
    run(ESC + "\x11" + ESC + "e");  // the status query fails at its start
    EXPECT_NE(infoCode(), "1");
    run(ESC + "I" + ESC + "e");
    EXPECT_EQ(infoText(), record);
    sim.clearFaults();
    run(ESC + "I" + ESC + "e");
    EXPECT_EQ(infoText(), record);
    EXPECT_EQ(sim.registered().size(), 1u);
}

void execSql(const std::string& db, const char* sql) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    sqlite3_close(handle);
}

// A sale whose bridge stopped before its outcome was stored, taken while the PPEKK's last document was
// document 0.
void insertInterruptedSale(const std::string& db) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(handle,
                           "INSERT INTO Receipt(type, amount, isParagon, number, uniqueNumber, errCode, okp) "
                           "VALUES('b', 10, 0, 0, '', 0, 'OKP-0')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(handle);
}

// Every road that makes the PPEKK close a document settles the pending sales first: the interrupted
// sale is settled as not registered and never counted under the other document's identity.
TEST_F(ReceiptRoadTest, DocumentBetweenAnInterruptedSaleAndTheNextReceiptIsNotTakenForIt) {
    struct Case {
        const char* name;
        std::function<void()> between;
    };
    const Case cases[] = {
        {"test-mode receipt",
         [&] {
             model->settings().testMode = true;
             run(sale());
             model->settings().testMode = false;
         }},
        {"daily closing", [&] { model->printDailyReport(); }},
        {"operator slip", [&] { model->printSlip("Kontrola"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model_test::clearSales(dbPath());
        ready();
        insertInterruptedSale(dbPath());
        c.between();
        ASSERT_EQ(sim.registered().size(), 1u) << lastError();
        run(sale());
        EXPECT_EQ(infoCode(), "1") << lastError();
        EXPECT_EQ(receipts(), (Rows{"-1012|", "1|" + registered(2)}));
        EXPECT_EQ(counted(), 1u);
        EXPECT_EQ(query(dbPath(), "SELECT settled FROM Receipt ORDER BY id"), (Rows{"1", "0"}));
    }
}

// The bridge stopped while the PPEKK held its receipt's document open, at the command `stopAt` (never
// executed), and the same bill comes again after the restart. The open document is the stopped run's: the
// settlement at start leaves its sale pending, and the document is cancelled, or repaired when the PPEKK
// refuses the cancel and booked as that sale's, before the bill's own document could start.
TEST_F(ReceiptRoadTest, DocumentLeftOpenByAStoppedRunBelongsToTheSaleThatOpenedIt) {
    struct Case {
        const char* name;
        unsigned char stopAt;
        bool cancelRefused;
        Rows rows;
        const char* info;
        const char* query;  // the document query's answer after the bill: the sale as booked
    };
    const Case cases[] = {
        {"every payment acknowledged, cancel refused", kParagonEnd, true, {"1|" + registered(1)}, "1", "1"},
        // The bill read again is answered from its incomplete sale: the query never says 1 for it.
        {"payment missing, cancel refused", kPayment, true, {"-1014|" + registered(1)}, "-1014", "-1014"},
        {"every payment acknowledged, cancelled", kParagonEnd, false, {"-1012|", "1|" + registered(1)}, "1",
         "1"},
    };
    const std::string stopped = file("exe") + "/stopped.db";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model_test::clearSales(dbPath());
        ready();
        // sales.db as the stop left it: taken while the bridge waits for the command's answer, and
        // the run's own failure handling (its cancel and repair refused) thrown away.
        std::filesystem::remove(stopped);
        sim.onCommand([&](const ppekk::ReceivedCommand& command) {
            if (command.code == c.stopAt) execSql(dbPath(), ("VACUUM INTO '" + stopped + "'").c_str());
        });
        sim.loseAnswer(c.stopAt, false, 2);
        sim.refuse(kCancel, kRejected);
        sim.refuse(kRepair, kRejected);
        run(sale());
        sim.onCommand(nullptr);
        model.reset();
        ASSERT_TRUE(sim.documentOpen());
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(dbPath() + suffix);
        std::filesystem::rename(stopped, dbPath());
        sim.clearFaults();

        model = makeModel();
        model->openSalesDatabase();
        model->setListening(true);
        model->settleAtStart();
        EXPECT_EQ(query(dbPath(), "SELECT settled FROM Receipt"), Rows{"0"});
        if (c.cancelRefused) sim.refuse(kCancel, kRejected);
        run(sale());
        EXPECT_EQ(infoCode(), c.info) << lastError();
        EXPECT_EQ(receipts(), c.rows);
        EXPECT_EQ(sim.registered().size(), 1u);
        EXPECT_FALSE(sim.documentOpen());
        run(ESC + "I" + ESC + "e");
        EXPECT_EQ(infoCode(), c.query) << infoText();
    }
}

// The PPEKK registered the receipt while another process held sales.db past its busy time-out: the
// status waits for the lock instead of leaving a registered sale uncounted.
TEST_F(ReceiptRoadTest, RegisteredSaleIsStoredOnceAnotherProcessReleasesTheDatabase) {
    model->sales().setBusyTimeout(std::chrono::milliseconds(20));
    model->openSalesDatabase();
    // Taken on the simulated PPEKK's thread, released on this one.
    std::mutex holderMutex;
    std::unique_ptr<test_support::LockHolder> holder;
    sim.onCommand([&](const ppekk::ReceivedCommand& c) {
        std::lock_guard lock(holderMutex);
        if (c.code == kParagonEnd && !holder) {
            holder =
                std::make_unique<test_support::LockHolder>(dbPath(), test_support::LockHolder::Exclusive);
        }
    });
    model->setListening(true);
    model->onBill(std::make_unique<BufferBillLoader>(sale()));
    // Released only once the road reported that it waits.
    ASSERT_TRUE(test_support::waitUntil(
        [&] {
            for (const auto& [code, text] : log.lines())
                if (text.find("Predaj caka na databazu") != std::string::npos) return true;
            return false;
        },
        std::chrono::seconds(20)));
    {
        std::lock_guard lock(holderMutex);
        holder.reset();
    }
    model->joinWorker();
    sim.onCommand(nullptr);
    EXPECT_EQ(infoCode(), "1") << lastError();
    EXPECT_EQ(receipts(), Rows{"1|" + registered(1)});
}

// A receipt whose end the PPEKK executed with its answer lost is registered: answered 1 with its own
// document and never sent again, a test receipt as a real one.
TEST_F(ReceiptRoadTest, ReceiptWhoseEndAnswerWasLostIsAnsweredWithItsDocument) {
    for (const bool testMode : {false, true}) {
        SCOPED_TRACE(testMode ? "test receipt" : "receipt");
        model_test::clearSales(dbPath());
        ready();
        model->settings().testMode = testMode;
        sim.loseAnswer(kParagonEnd, true);
        run(sale());
        EXPECT_EQ(infoCode(), "1") << lastError();
        EXPECT_NE(infoText().find(registered(1)), std::string::npos) << infoText();
        EXPECT_EQ(sent(kParagonBegin), 1u);
        EXPECT_EQ(sim.registered().size(), 1u);
        EXPECT_EQ(receipts(), testMode ? Rows{} : Rows{"1|" + registered(1)});
    }
}

// The daily slip's end executed with its answer lost: the slip is printed, so the day is closed once and
// not printed again.
TEST_F(ReceiptRoadTest, DailySlipWhoseEndAnswerWasLostClosesTheDay) {
    run(sale());
    ASSERT_EQ(infoCode(), "1") << lastError();
    sim.loseAnswer(kParagonEnd, true);
    EXPECT_NO_THROW(model->printDailyReport());
    EXPECT_EQ(query(dbPath(), "SELECT count(*) FROM DailySummary"), Rows{"1"});
    EXPECT_EQ(query(dbPath(), "SELECT count(*) FROM Receipt WHERE summaryId = 0"), Rows{"0"});
    EXPECT_EQ(sim.registered().size(), 2u);  // the receipt and its slip, once
}

// The same bytes whose answer never reached their client (the bridge stopped before answering) are
// answered from their sale; once answered, the same bytes are another customer's sale.
TEST_F(ReceiptRoadTest, SameBytesUnansweredAreAnsweredFromTheirSale) {
    run(sale());
    ASSERT_EQ(infoCode(), "1") << lastError();
    EXPECT_EQ(query(dbPath(), "SELECT answered FROM Receipt"), Rows{"1"});
    // The bytes' SHA-256, as the stored sales of earlier versions hold it.
    EXPECT_EQ(query(dbPath(), "SELECT billDigest FROM Receipt"),
              Rows{"8d0ac4c6833b498b3d92ac29d10b340b09cc28b6852ce22869598a856e7011cb"});
    execSql(dbPath(), "UPDATE Receipt SET answered = 0");
    std::filesystem::remove(file("info") + "/info.txt");
    run(sale());
    EXPECT_EQ(infoCode(), "1") << lastError();
    EXPECT_NE(infoText().find(registered(1) + "\r\nOKP-1\r\n"), std::string::npos) << infoText();
    EXPECT_EQ(sent(kParagonBegin), 1u);
    EXPECT_EQ(receipts(), Rows{"1|" + registered(1)});

    run(sale());
    EXPECT_EQ(infoCode(), "1") << lastError();
    EXPECT_EQ(sent(kParagonBegin), 2u);
    EXPECT_EQ(receipts(), (Rows{"1|" + registered(1), "1|" + registered(2)}));
}

TEST_F(ReceiptRoadTest, SaleTheDatabaseCannotTakeRefusesTheReceiptBeforeAnyReceiptCommand) {
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TRIGGER full BEFORE INSERT ON Receipt BEGIN "
                               "SELECT RAISE(ABORT, 'database or disk is full'); END",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    run(sale());
    EXPECT_EQ(infoCode(), "-999");
    EXPECT_NE(lastError().find("database or disk is full"), std::string::npos) << lastError();
    EXPECT_EQ(sent(kBarcodeSetup), 0u);
    EXPECT_EQ(sent(kParagonBegin), 0u);
    EXPECT_TRUE(sim.registered().empty());
    EXPECT_TRUE(receipts().empty());
}

TEST_F(ReceiptRoadTest, TestModeTurnsACashReceiptIntoAnInvalidDocumentAndRefusesOtherTypes) {
    model->settings().testMode = true;
    run(sale());
    EXPECT_EQ(infoCode(), "1") << lastError();
    EXPECT_EQ(model->getParsedBill()->receipt->type(), 2);
    EXPECT_EQ(sent(kParagonBegin), 1u);
    EXPECT_TRUE(receipts().empty());

    ready();
    run(deposit());
    EXPECT_EQ(infoCode(), "-504");
    EXPECT_EQ(sent(kParagonBegin), 0u);
    EXPECT_TRUE(receipts().empty());
    EXPECT_NE(lastError().find(W1250("Tento typ bločku nie je možné tlačiť v TEST móde").str()),
              std::string::npos);
}

TEST_F(ReceiptRoadTest, ReceiptPictureWithoutMailSettingsGoesToFail) {
    std::filesystem::create_directories(file("exe/EMAIL"));
    struct Case {
        const char* name;
        std::string bill;
        bool filed;
    };
    const Case cases[] = {
        {"no address on the receipt", sale(), false},
        {"address on the receipt", sale("^ezakaznik@example.sk^k"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string picture = file("exe/EMAIL/jan@example.sk_1.png");
        writeFile(picture, "png");
        run(c.bill);
        EXPECT_EQ(infoCode(), "1") << lastError();
        EXPECT_EQ(exists(picture), !c.filed);
        EXPECT_EQ(exists(file("exe/EMAIL/fail/jan@example.sk_1.png")), c.filed);
        std::filesystem::remove(picture);
    }
}

// A configured sender that keeps each message's recipient and attachment with the attachment's bytes
// at the time of sending.
class KeepingMailer final : public zelvo::intake::IEmail {
  public:
    bool send(const zelvo::intake::EmailMessage& message) override {
        const std::string path = platform::codec::windows1250ToUtf8(platform::codec::utf16ToWindows1250(
            message.attachments.empty() ? std::u16string() : message.attachments[0]));
        sent.push_back(platform::codec::windows1250ToUtf8(platform::codec::utf16ToWindows1250(message.recipients)) +
                       " " + readFile(path));
        return true;
    }
    bool isConfigured() override { return true; }
    bool testConnection() override { return true; }
    Rows sent;
};

TEST_F(ReceiptRoadTest, MailedPictureWhoseNameIsTakenIsFiledOnceAndTheNextOneFollows) {
    auto mailer = std::make_unique<KeepingMailer>();
    KeepingMailer& mails = *mailer;
    model->setMailer(std::move(mailer));
    std::filesystem::create_directories(file("exe/EMAIL/ok"));
    writeFile(file("exe/EMAIL/ok/jan@example.sk_1.png"), "filed before");
    writeFile(file("exe/EMAIL/jan@example.sk_1.png"), "first");
    writeFile(file("exe/EMAIL/zuzana@example.sk_2.png"), "second");
    for (int receipt = 0; receipt < 3; ++receipt) {
        run(sale("^ezakaznik@example.sk^k"));
        EXPECT_EQ(infoCode(), "1") << lastError();
    }
    EXPECT_EQ(mails.sent, (Rows{"jan@example.sk first", "zuzana@example.sk second"}));
    EXPECT_EQ(readFile(file("exe/EMAIL/ok/jan@example.sk_1.png")), "filed before");
    EXPECT_EQ(readFile(file("exe/EMAIL/ok/jan@example.sk_1-1.png")), "first");
    EXPECT_EQ(readFile(file("exe/EMAIL/ok/zuzana@example.sk_2.png")), "second");
    EXPECT_FALSE(exists(file("exe/EMAIL/jan@example.sk_1.png")));
}

// The copy fails once the PPEKK registered the receipt: logged, and the receipt answered registered.
TEST_F(ReceiptRoadTest, CopyFailureAfterRegistrationIsLoggedAndTheReceiptAnsweredRegistered) {
    settings.billCopy = true;
    sim.variable("B51", "B51;7");
    sim.refuse(0x2A, kPpekError);
    run(sale());
    EXPECT_EQ(infoCode(), "1");
    EXPECT_NE(infoText().find(registered(1)), std::string::npos) << infoText();
    EXPECT_EQ(receipts(), Rows{"1|" + registered(1)});
}

// The receipt's end or repair went out, and then the PPEKK went away or refused a read: whether it
// registered the receipt is not known. The answer and the document query say so until the PPEKK answers
// again; then the query answers the registered receipt, and the pending sale is counted once.
TEST_F(ReceiptRoadTest, ReceiptWhoseOutcomeCannotBeToldIsAnsweredAsNotKnownUntilThePpekkAnswers) {
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::function<void()> over;
        // The document query's answer while the fault lasts: a look at the last document that works
        // settles the sale, which the query then answers from the books.
        const char* queryWhileFaulted = "-1015";
    };
    const Case cases[] = {
        {"the PPEKK goes away once it closed the document",
         [&] {
             sim.loseAnswer(kParagonEnd, true, 1);
             sim.onCommand([this](const ppekk::ReceivedCommand& c) {
                 if (c.code == kParagonEnd) qorv().setHost("127.0.0.1:1");
             });
         },
         [&] {
             qorv().setHost(sim.address());
             connect();
         }},
        {"the final status read is refused", [&] { sim.refuseVariable("E21", kRejected); },
         [&] { sim.clearFaults(); }, "1"},
        // The read after the payment fails the print; the repair registers the paid document, and the
        // look at the last document after it is refused too.
        {"the reads after the repair are refused",
         [&] {
             sim.onCommand([&](const ppekk::ReceivedCommand& c) {
                 if (c.code != kPayment) return;
                 sim.refuseVariable("F11", kRejected);
                 sim.refuseVariable("B41", kRejected);
             });
         },
         [&] { sim.clearFaults(); }},
        {"the PPEKK goes away once it executed the repair",
         [&] {
             sim.loseAnswer(kRepair, true, 1);
             sim.onCommand([&](const ppekk::ReceivedCommand& c) {
                 if (c.code == kPayment) sim.refuseVariable("F11", kRejected);
                 if (c.code == kRepair) qorv().setHost("127.0.0.1:1");
             });
         },
         [&] {
             sim.clearFaults();
             qorv().setHost(sim.address());
             connect();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model_test::clearSales(dbPath());
        ready();
        c.fault();
        run(sale());
        sim.onCommand(nullptr);
        ASSERT_EQ(sim.registered().size(), 1u);
        EXPECT_EQ(infoCode(), "-1015");
        // Pending, marked as holding every payment the PPEKK acknowledged.
        EXPECT_EQ(receipts(), Rows{"-1019|"});
        run(ESC + "I" + ESC + "e");
        EXPECT_EQ(infoCode(), c.queryWhileFaulted);

        c.over();
        run(ESC + "I" + ESC + "e");
        EXPECT_EQ(infoCode(), "1") << infoText();
        EXPECT_NE(infoText().find(registered(1)), std::string::npos) << infoText();
        EXPECT_EQ(receipts(), Rows{"1|" + registered(1)});
        // The bill's own answer was never final: the same bytes again are answered from its sale.
        run(sale());
        EXPECT_EQ(infoCode(), "1") << lastError();
        EXPECT_NE(infoText().find(registered(1)), std::string::npos) << infoText();
        EXPECT_EQ(sim.registered().size(), 1u);
        EXPECT_EQ(receipts(), Rows{"1|" + registered(1)});
    }
}

// A sale the last run left pending, and a PPEKK that refuses the settlement's read at start: the
// document query says the outcome is not known, then the sale's own outcome (its document never moved the
// PPEKK's last one), never the document before it.
TEST_F(ReceiptRoadTest, PendingSaleNotSettledAtStartMakesTheDocumentQueryAnswerNotKnown) {
    model.reset();
    insertInterruptedSale(dbPath());
    sim.refuseVariable("B41", kRejected);
    sim.refuseVariable("E21", kRejected);
    model = makeModel();
    model->openSalesDatabase();
    model->setListening(true);
    model->settleAtStart();
    run(ESC + "I" + ESC + "e");
    EXPECT_EQ(infoCode(), "-1015");
    sim.clearFaults();
    run(ESC + "I" + ESC + "e");
    EXPECT_EQ(infoCode(), "-1012") << infoText();
}

// info.txt that cannot be replaced after the PPEKK registered the receipt (a folder in its place): once it
// can, the document query answers the registered receipt.
TEST_F(ReceiptRoadTest, DocumentQueryAnswersTheRegisteredReceiptWhoseAnswerCouldNotBeWritten) {
    const std::string info = file("info") + "/info.txt";
    std::filesystem::remove(info);
    std::filesystem::create_directory(info);
    run(sale());
    EXPECT_EQ(receipts(), Rows{"1|" + registered(1)});
    std::filesystem::remove(info);
    run(ESC + "I" + ESC + "e");
    EXPECT_EQ(infoCode(), "1") << infoText();
    EXPECT_NE(infoText().find(registered(1) + "\r\nOKP-1\r\n"), std::string::npos) << infoText();
    EXPECT_EQ(sim.registered().size(), 1u);
}

// A failure after the PPEKK registered the receipt is logged: the receipt and the document query answer
// the registered document, since a point of sale taking the failure for "not registered" would hand the
// same rows over again.
TEST_F(ReceiptRoadTest, DocumentQueryAnswersTheRegisteredReceiptAfterALaterStepFailed) {
    struct Case {
        const char* name;
        bool copy;
        unsigned char refused;
    };
    const Case cases[] = {{"journal text refused", false, kLastReceipt}, {"copy refused", true, 0x2A}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model_test::clearSales(dbPath());
        ready();
        settings.billCopy = c.copy;
        sim.refuse(c.refused, kRejected);
        run(sale());
        EXPECT_EQ(infoCode(), "1") << infoText();
        EXPECT_EQ(receipts(), Rows{"1|" + registered(1)});
        sim.clearFaults();
        run(ESC + "I" + ESC + "e");
        EXPECT_EQ(infoCode(), "1") << infoText();
        EXPECT_NE(infoText().find(registered(1) + "\r\nOKP-1\r\n"), std::string::npos) << infoText();
        EXPECT_EQ(sim.registered().size(), 1u);
    }
}

}  // namespace

namespace {

// The PPEKK registered a receipt whose bridge was killed before storing it; at the restart the PPEKK
// refuses the look at its last document. The bill left in place fails inside the settlement, before any
// command of its own: it never stands for "not registered", neither in its answer nor in the document
// query, until the PPEKK can be asked again.
TEST_F(ReceiptRoadTest, BillFailingInsideTheSettlementLeavesAPendingSaleNotKnown) {
    struct Case {
        const char* name;
        bool startReadTheRecord;
    };
    for (const Case& c : {Case{"the start read the record", true}, Case{"the start read nothing", false}}) {
        SCOPED_TRACE(c.name);
        model.reset();
        model_test::clearSales(dbPath());
        ready();
        model = makeModel();
        model->openSalesDatabase();
        run(sale());
        ASSERT_EQ(receipts(), Rows{"1|" + registered(1)});
        // Whole in the PPEKK, its outcome never stored.
        execSql(dbPath(), "UPDATE Receipt SET errCode = -1019, uid = NULL, uniqueNumber = '', okp = 'OKP-0'");
        model.reset();

        sim.refuseVariable("B41", kRejected);
        if (!c.startReadTheRecord) sim.refuseVariable("E21", kRejected);
        model = makeModel();
        if (c.startReadTheRecord) model->getFullInfo(true);
        model->openSalesDatabase();
        model->settleAtStart();
        sim.clearFaults();
        sim.refuseVariable("B41", kRejected);
        run(sale());
        EXPECT_EQ(infoCode(), "-1015");
        run(ESC + "I" + ESC + "e");
        EXPECT_EQ(infoCode(), "-1015");
        EXPECT_EQ(receipts(), Rows{"-1019|"});

        sim.clearFaults();
        run(ESC + "I" + ESC + "e");
        EXPECT_EQ(infoCode(), "1") << infoText();
        EXPECT_NE(infoText().find(registered(1)), std::string::npos) << infoText();
        EXPECT_EQ(receipts(), Rows{"1|" + registered(1)});
        EXPECT_EQ(sim.registered().size(), 1u);
    }
}

}  // namespace

namespace {

// A daily closing whose slip the PPEKK may have printed while the bridge cannot tell, or cannot store
// that it did: the day's sales stay held by that closing, the next closing waits until the PPEKK tells,
// and no sale is ever printed in two closings.
TEST_F(ReceiptRoadTest, DailyClosingWhoseSlipOutcomeIsNotKnownHoldsItsSalesUntilTheSettlement) {
    const std::string closing = ESC + "d" + ESC + "e";
    struct Case {
        const char* name;
        std::function<void()> fault;
    };
    const Case cases[] = {
        {"the slip's end lost twice while the last document cannot be read",
         [&] {
             sim.loseAnswer(kParagonEnd, true, 2);
             sim.onCommand([&](const ppekk::ReceivedCommand& c) {
                 if (c.code == kParagonEnd) sim.refuseVariable("B41", kRejected);
             });
         }},
        {"the disk full once the slip printed",
         [&] {
             sim.onCommand([&](const ppekk::ReceivedCommand& c) {
                 if (c.code == kParagonEnd) {
                     for (const char* on :
                          {"UPDATE ON DailySummary", "INSERT ON DailySummary", "UPDATE ON Receipt"}) {
                         execSql(dbPath(), (std::string("CREATE TRIGGER \"full ") + on + "\" BEFORE " + on +
                                            " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
                                               .c_str());
                     }
                 }
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model_test::clearSales(dbPath());
        execSql(dbPath(), "DELETE FROM DailySummary");
        ready();
        run(sale());
        ASSERT_EQ(infoCode(), "1") << lastError();
        c.fault();
        run(closing);
        sim.onCommand(nullptr);
        ASSERT_EQ(sim.registered().size(), 2u);  // the receipt and the slip
        EXPECT_NE(infoCode(), "1");
        // Nothing else may take the slip's sales while it is not known whether they were printed.
        run(closing);
        EXPECT_EQ(sim.registered().size(), 2u) << lastError();

        sim.clearFaults();
        for (const char* on : {"UPDATE ON DailySummary", "INSERT ON DailySummary", "UPDATE ON Receipt"}) {
            execSql(dbPath(), (std::string("DROP TRIGGER IF EXISTS \"full ") + on + "\"").c_str());
        }
        // The same bytes again, their answer never final, are answered from the closing the settlement
        // found printed; once answered, they are the next closing.
        run(closing);
        EXPECT_EQ(sim.registered().size(), 2u) << lastError();
        run(closing);
        EXPECT_EQ(sim.registered().size(), 3u) << lastError();
        EXPECT_EQ(query(dbPath(), "SELECT count(*) FROM Receipt WHERE summaryId = 0"), Rows{"0"});
        // The sale is in the first closing, the second closes nothing.
        EXPECT_EQ(query(dbPath(), "SELECT summaryId FROM Receipt"), Rows{"1"});
        EXPECT_EQ(query(dbPath(), "SELECT count(*) FROM DailySummary"), Rows{"1"});
    }
}

// Every statement a receipt runs on sales.db finds its rows through an index: a table read whole would make
// each receipt slower as a year's sales, texts and closings pile up. The statements are those the bridge
// runs for a file bill and for bill bytes, with a text and a closing stored before them, taken as they run
// and planned again on the filled file. Each was compiled at the opening, so that the first customer after
// a start does not wait for it.
std::mutex tracedMutex;  // the model's worker runs them
std::vector<std::string>* tracedStatements = nullptr;

int traceStatement(unsigned, void*, void* statement, void*) {
    const std::lock_guard lock(tracedMutex);
    if (tracedStatements) tracedStatements->emplace_back(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
    return 0;
}

std::vector<sqlite3*> tracedConnections;

int traceSalesDatabase(sqlite3* db, const char**, const struct sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, traceStatement, nullptr);
    const std::lock_guard lock(tracedMutex);
    tracedConnections.push_back(db);
    return SQLITE_OK;
}

// The statements the traced connections hold compiled now.
std::vector<std::string> compiledStatements() {
    const std::lock_guard lock(tracedMutex);
    std::vector<std::string> compiled;
    for (sqlite3* db : tracedConnections) {
        for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
            compiled.emplace_back(sqlite3_sql(s));
    }
    std::sort(compiled.begin(), compiled.end());
    return compiled;
}

// Connections opened while it stands tell what they run, into `into`, until it goes.
struct StatementTrace {
    explicit StatementTrace(std::vector<std::string>& into) {
        tracedStatements = &into;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceSalesDatabase));
    }
    ~StatementTrace() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(traceSalesDatabase));
        const std::lock_guard lock(tracedMutex);
        tracedStatements = nullptr;
        tracedConnections.clear();
    }
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;
};

TEST_F(ReceiptRoadTest, EveryStatementOfAReceiptReadsThroughAnIndex) {
    run(ESC + "V^BText^N\r\n" + ESC + "e");
    run(ESC + "d" + ESC + "e");
    std::vector<std::string> statements;
    {
        const StatementTrace trace(statements);
        model.reset();
        model = makeModel();
        model->openSalesDatabase();
        {
            const std::lock_guard lock(tracedMutex);
            statements.clear();  // the opening's own
        }
        const std::vector<std::string> atOpening = compiledStatements();
        const std::string billPath = settings.pathsConfig.inputPath;
        writeFile(billPath, sale());
        model->setListening(true);
        model->onBill(std::make_unique<FileBillLoader>(billPath));
        model->joinWorker();
        run(ESC + "b^DRozok^k" + ESC + "1NNN 2.00\r\n" + ESC + "k 2.00\r\n" + ESC + "P1 2.00\r\n" + ESC +
            "e");
        EXPECT_EQ(infoCode(), "1") << lastError();
        {
            const std::lock_guard lock(tracedMutex);
            for (const std::string& sql : statements) {
                EXPECT_TRUE(std::binary_search(atOpening.begin(), atOpening.end(), sql))
                    << "compiled at a receipt, not at the opening: " << sql;
            }
        }
        // The model closes its connection first: nothing it runs later is traced into a vector gone.
        model.reset();
    }
    EXPECT_EQ(counted(), 2u);

    std::sort(statements.begin(), statements.end());
    statements.erase(std::unique(statements.begin(), statements.end()), statements.end());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::size_t planned = 0;
    for (const std::string& sql : statements) {
        if (sql.rfind("SELECT", 0) != 0 && sql.rfind("UPDATE", 0) != 0 && sql.rfind("DELETE", 0) != 0)
            continue;
        sqlite3_stmt* plan = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &plan, nullptr),
                  SQLITE_OK)
            << sql;
        ++planned;
        while (sqlite3_step(plan) == SQLITE_ROW) {
            const std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
            // "SCAN <table>" alone reads the table whole; a scan of an index names it.
            const bool wholeTable = detail.rfind("SCAN ", 0) == 0 && detail.find(' ', 5) == std::string::npos;
            EXPECT_FALSE(wholeTable) << sql << ": " << detail;
        }
        sqlite3_finalize(plan);
    }
    sqlite3_close(db);
    EXPECT_GT(planned, 5u);
}

// The bridge killed at the closing slip's end with its bill file left in place: the restart settles the
// closing as printed and answers the leftover bill from it, with no second slip; the same bytes written
// anew are the next closing.
TEST_F(ReceiptRoadTest, LeftoverClosingBillIsAnsweredFromItsSettledClosing) {
    const std::string closing = ESC + "d" + ESC + "e";
    const std::string billPath = settings.pathsConfig.inputPath;
    const std::string kept = billPath + ".kept";
    const auto runFile = [&] {
        model->setListening(true);
        model->onBill(std::make_unique<FileBillLoader>(billPath));
        model->joinWorker();
    };
    run(sale());
    ASSERT_EQ(infoCode(), "1") << lastError();
    writeFile(billPath, closing);
    // The kill: the slip's outcome is never stored, and a link keeps the bill file as it was.
    sim.onCommand([&](const ppekk::ReceivedCommand& c) {
        if (c.code != kParagonEnd) return;
        std::filesystem::create_hard_link(billPath, kept);
        execSql(
            dbPath(),
            "CREATE TRIGGER killed BEFORE UPDATE ON DailySummary BEGIN SELECT RAISE(ABORT, 'killed'); END");
    });
    runFile();
    sim.onCommand(nullptr);
    ASSERT_EQ(sim.registered().size(), 2u);  // the receipt and the slip
    execSql(dbPath(), "DROP TRIGGER killed");
    ASSERT_EQ(query(dbPath(), "SELECT count(*) FROM DailySummary WHERE okpBefore IS NOT NULL"), Rows{"1"});

    model.reset();
    std::filesystem::rename(kept, billPath);
    model = makeModel();
    model->openSalesDatabase();
    model->settleAtStart();
    runFile();
    EXPECT_EQ(sim.registered().size(), 2u) << lastError();
    EXPECT_FALSE(exists(billPath));
    EXPECT_EQ(query(dbPath(), "SELECT count(*) FROM DailySummary WHERE okpBefore IS NULL"), Rows{"1"});
    EXPECT_EQ(query(dbPath(), "SELECT summaryId FROM Receipt"), Rows{"1"});

    writeFile(billPath, closing);
    runFile();
    EXPECT_EQ(sim.registered().size(), 3u) << lastError();
}

// A text bill's document once the PPEKK registered it is never printed again by its file read anew, be
// the bridge killed at its end or its outcome not known for a while; not known, it is said so, and no
// other document goes until it is known.
TEST_F(ReceiptRoadTest, TextDocumentIsRecordedAndNeverPrintedTwiceByItsLeftoverBill) {
    const std::string text = ESC + "nKontrola pokladne\r\n" + ESC + "e";
    const std::string billPath = settings.pathsConfig.inputPath;
    const std::string kept = billPath + ".kept";
    const auto runFile = [&] {
        model->setListening(true);
        model->onBill(std::make_unique<FileBillLoader>(billPath));
        model->joinWorker();
    };
    struct Case {
        const char* name;
        std::function<void()> fault;  // at the document's end
        const char* info;             // info.txt's code after the text bill
        bool restart;
    };
    const Case cases[] = {
        {"killed at the end",
         [&] {
             execSql(
                 dbPath(),
                 "CREATE TRIGGER killed BEFORE UPDATE ON Document BEGIN SELECT RAISE(ABORT, 'killed'); END");
         },
         nullptr, true},
        {"the end's answer lost and the last document unreadable",
         [&] { sim.refuseVariable("B41", kRejected); }, "-1015", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model_test::clearSales(dbPath());
        execSql(dbPath(), "DELETE FROM Document");
        ready();
        writeFile(billPath, text);
        if (!c.restart) sim.loseAnswer(kParagonEnd, true, 2);
        sim.onCommand([&](const ppekk::ReceivedCommand& command) {
            if (command.code != kParagonEnd) return;
            std::filesystem::create_hard_link(billPath, kept);
            c.fault();
        });
        runFile();
        sim.onCommand(nullptr);
        ASSERT_EQ(sim.registered().size(), 1u);
        if (c.info) {
            EXPECT_EQ(infoCode(), c.info);
        }
        execSql(dbPath(), "DROP TRIGGER IF EXISTS killed");
        EXPECT_EQ(query(dbPath(), "SELECT count(*) FROM Document WHERE printed IS NULL"), Rows{"1"});
        if (c.restart) {
            model.reset();
            model = makeModel();
            model->openSalesDatabase();
            model->settleAtStart();
        } else {
            // Nothing else goes while it is not known.
            run(sale());
            EXPECT_EQ(infoCode(), "-1015");
            EXPECT_EQ(sim.registered().size(), 1u);
            sim.clearFaults();
        }
        std::filesystem::rename(kept, billPath);
        runFile();
        EXPECT_EQ(sim.registered().size(), 1u) << lastError();
        EXPECT_FALSE(exists(billPath));
        EXPECT_EQ(query(dbPath(), "SELECT kind, printed FROM Document"), Rows{"text|1"});
    }
}

}  // namespace

namespace {

// Bytes over TCP match their sale only while its final outcome was never given, and only until a bill of
// another content or a daily closing: a resend after "not known" is answered from the sale; a receipt
// registered is answered 1 whatever failed after it, so the same bytes again are a later customer's sale.
TEST_F(ReceiptRoadTest, SameBytesMatchOnlyAnUndeliveredFinalAnswerOfTheLastSale) {
    struct Case {
        const char* name;
        std::function<void()> fault;    // on the first bill
        std::function<void()> between;  // after it, before the same bytes again
        std::size_t documents;          // receipts the PPEKK holds in the end
    };
    const std::string other =
        ESC + "b^DRozok^k" + ESC + "1NNN 2.00\r\n" + ESC + "k 2.00\r\n" + ESC + "P1 2.00\r\n" + ESC + "e";
    const auto unanswered = [&] { execSql(dbPath(), "UPDATE Receipt SET answered = 0"); };
    const Case cases[] = {
        {"outcome not known", [&] { sim.refuseVariable("E21", kRejected); }, [&] { sim.clearFaults(); }, 1},
        {"journal read refused after the registration", [&] { sim.refuse(kLastReceipt, kRejected); },
         [&] { sim.clearFaults(); }, 2},
        {"a bill of another content between", unanswered, [&] { run(other); }, 3},
        {"a daily closing between", unanswered, [&] { run(ESC + "d" + ESC + "e"); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model_test::clearSales(dbPath());
        ready();
        c.fault();
        run(sale());
        c.between();
        run(sale());
        EXPECT_EQ(infoCode(), "1") << lastError();
        EXPECT_EQ(counted(), c.documents);
        std::size_t receiptsHeld = 0;
        for (const auto& document : sim.registered()) {
            for (const auto& command : document.commands) receiptsHeld += command.code == kPayment;
        }
        EXPECT_EQ(receiptsHeld, c.documents);
    }
}

}  // namespace
