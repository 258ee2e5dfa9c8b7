// Sales recording and synchronisation against a real sales.db: recording with the simulated PPEKK,
// synchronisation with scripted device answers.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

#include "ModelTestSupport.h"
#include "bridge/bill/ParsedBill.h"
#include "bridge/store/SalesDatabase.h"
#include "platform/Cp1250Literal.h"
#include "tests/bridge/device/DeviceTestSupport.h"
#include "tests/support/SqliteRows.h"

using zelvo::core::Interval;
using zelvo::core::ReportKind;
using zelvo::core::SaleSummary;
using zelvo::device::QorvClient;
using zelvo::device::QorvConfig;

using zelvo::bill::parseBill;

using zelvo::core::FmException;

namespace {

using zelvo::core::FullInfo;
using zelvo::core::SaleRecord;
using zelvo::core::StatusRecord;
using zelvo::model::Bill;
using zelvo::model::ZelvoModel;
using zelvo::store::SalesDatabase;
using Rows = std::vector<std::string>;

const std::string ESC = "\x1B";

// The result for ("1NNN", "Chlieb", "10.00") is ^DChlieb^k, the escape character, then "1NNN
// 10.00" and a line end. The carets are ordinary characters of the text, not control codes.
std::string item(const std::string& code, const std::string& name, const std::string& price) {
    return "^D" + name + "^k" + ESC + code + " " + price + "\r\n";
}

Rows query(const std::string& path, const std::string& sql) { return test_support::queryRows(path, sql); }

// The unique number and transaction id are fixed, so two statuses made here differ only in code,
// uid and okp. The unique number ends in 42, which the first test expects back in the Receipt
// column "number".
FullInfo status(std::int16_t code, const std::string& uid, const std::string& okp = "OKP-1") {
    FullInfo info;
    info.code = code;
    info.uid = uid;
    info.uniqueNumber = "20261200042";
    info.okp = okp;
    info.transactionId = "TX-1";
    return info;
}

// Both the code and the whole text must match, so a changed letter or capital in a log message
// makes this return false.
bool logged(const model_test::RecordingLog& log, std::int16_t code, const std::string& text) {
    for (const auto& [c, t] : log.lines())
        if (c == code && t == text) return true;
    return false;
}

class SalesTest : public model_test::ModelSimTest {
  protected:
    // The base set-up comes first because the settings and the simulator are used right after it.
    // Test mode must be off, otherwise storeSale stores nothing and returns 0. The second field of
    // E31, CHDU-9, is the serial the tests later find in the chduId column.
    void SetUp() override {
        ModelSimTest::SetUp();
        settings.testMode = false;
        sim.variable("E31", "E31;CHDU-9;12345678;2020202020;88812345678901;SK2020202020");
        sim.variable("151", "151;0;0;0");  // a VAT payer
        model = makeModel();
        model->openSalesDatabase();
        ASSERT_TRUE(model->hasSalesDatabase());
    }
    // The model goes before the base class takes down the surroundings it was built with.
    void TearDown() override {
        model.reset();
        ModelSimTest::TearDown();
    }
    std::string dbPath() const { return file("exe") + "/Sales/sales.db"; }
    void parse(const std::string& text) {
        // A fresh Bill for each parse keeps anything recorded on the previous one out of the next
        // sale.
        bill = Bill();
        bill.parsed = parseBill(text, model->getPrinterSequences());
    }
    // The amounts agree with each other: items 10.00 + 2.50 give the total 12.50, paid as 10.00
    // with tender 1 and 2.50 with tender 3. The text line Poznamka between the items is parsed as
    // an item of its own.
    void parseSale() {
        parse(ESC + "b" + item("1NNN", "Chlieb", "10.00") + "\r\nPoznamka\r\n" +
              item("2NNN", "Mlieko", "2.50") + ESC + "k 12.50\r\n" + ESC + "P1 10.00\r\n" + ESC +
              "P3 2.50\r\n" + ESC + "e");
    }
    Rows receipts() { return query(dbPath(), "SELECT id,chduId,type,amount,errCode,uid,okp FROM Receipt"); }
    // The receipt bill the sales are stored for.
    Bill bill;

    std::unique_ptr<ZelvoModel> model;
};

// Follows a sale through its states: pending once stored, settled by a status with code 1, and
// still pending after a failure code until it is deleted.
TEST_F(SalesTest, SaleIsPendingUntilTheDeviceStatusIsWritten) {
    parseSale();  // two items and a text line
    ASSERT_EQ(bill.parsed->receipt->items().size(), 3u);
    const std::int32_t id = model->storeSale(bill);
    ASSERT_GT(id, 0);
    EXPECT_EQ(model->sales().lastPendingSale(), id);
    EXPECT_EQ(query(dbPath(), "SELECT chduId,type,amount,isParagon FROM Receipt"), (Rows{"CHDU-9|b|12.5|0"}));
    // Only two rows are expected although three items were parsed: the text line is not stored.
    // The VAT rate comes from the item's sequence, 20 for 1NNN and 10 for 2NNN.
    EXPECT_EQ(query(dbPath(), "SELECT escSeq,name,amount,vat FROM Item ORDER BY id"),
              (Rows{"1NNN|Chlieb|10.0|20", "2NNN|Mlieko|2.5|10"}));
    EXPECT_EQ(query(dbPath(), "SELECT tag,value FROM Tender ORDER BY tag"), (Rows{"1|10.0", "3|2.5"}));

    model->sales().storeStatus(id, status(1, "O-UID-0000000001"));
    EXPECT_EQ(model->sales().lastPendingSale(), 0);
    EXPECT_EQ(model->sales().saleOkp(id), "OKP-1");
    EXPECT_EQ(query(dbPath(), "SELECT uid,uniqueNumber,number,errCode,transactionId FROM Receipt"),
              (Rows{"O-UID-0000000001|20261200042|42|1|TX-1"}));

    // A failed receipt keeps its failure code and stays pending.
    parse(ESC + "b" + item("1NNN", "Chlieb", "1.00") + ESC + "k 1.00\r\n" + ESC + "e");
    const std::int32_t failed = model->storeSale(bill);
    // The sale stays pending after this, which is what lets a later synchronisation pick it up
    // again.
    model->sales().storeStatus(failed, status(-10201, "NONE", ""));
    EXPECT_EQ(model->sales().lastPendingSale(), failed);

    model->sales().deleteSale(failed);
    EXPECT_EQ(model->sales().lastPendingSale(), 0);
    // Deleting a sale must take its Item rows along, or they would be left pointing at a receipt
    // that is gone.
    EXPECT_EQ(query(dbPath(), "SELECT count(*) FROM Item WHERE receiptId=" + std::to_string(failed)),
              Rows{"0"});
    EXPECT_EQ(receipts().size(), 1u);
    // An id without a receipt gives an empty okp, not an error.
    EXPECT_EQ(model->sales().saleOkp(failed), "");
}

TEST_F(SalesTest, NoVatPayerStoresVatZero) {
    // The last field is 1 here and 0 in SetUp. It changes after the model was built, so the test
    // passes only if the value is not kept from construction. The same 1NNN item is stored with
    // VAT 20 in the test above.
    sim.variable("151", "151;0;0;1");
    parse(ESC + "b" + item("1NNN", "Chlieb", "10.00") + ESC + "k 10.00\r\n" + ESC + "e");
    ASSERT_GT(model->storeSale(bill), 0);
    EXPECT_EQ(query(dbPath(), "SELECT vat FROM Item"), Rows{"0"});
}

TEST_F(SalesTest, WithdrawalAndCancelledReceiptsAreStoredNegative) {
    struct Case {
        std::string bill;
        std::string expected;
    };
    // The case of the letter decides the sign: "v" with 12.50 is stored as -12.5, while "V" stays
    // 12.5. The third receipt keeps type b, but its ESC 9A line turns the total of 3.00 into -3.0.
    const Case cases[] = {
        {ESC + "v" + ESC + "k 12.50\r\n" + ESC + "e", "v|-12.5"},
        {ESC + "V" + ESC + "k 12.50\r\n" + ESC + "e", "V|12.5"},
        {ESC + "b" + item("1NNN", "Chlieb", "3.00") + ESC + "9ANN 3.00\r\n" + ESC + "k 3.00\r\n" + ESC + "e",
         "b|-3.0"},
    };
    for (const Case& c : cases) {
        parse(c.bill);
        const std::int32_t id = model->storeSale(bill);
        ASSERT_GT(id, 0) << c.expected;
        // Rows of the earlier cases are still in the table, so each check selects its own id.
        EXPECT_EQ(query(dbPath(), "SELECT type,amount FROM Receipt WHERE id=" + std::to_string(id)),
                  Rows{c.expected});
    }
}

// Four spellings of a missing serial, the empty one included, must not block the sale: it is
// stored with a NULL chduId and one log line is written for each.
TEST_F(SalesTest, NullChduSerialStoresNullAndLogs) {
    // The log text is compared byte for byte, so the expected text has to be in code page 1250 as
    // well.
    const std::string text = W1250("Nepodarilo sa vyčítať fm info pri zápise do db").str();
    for (const std::string serial : {"0", "X", "null", ""}) {
        sim.variable("E31", "E31;" + serial + ";12345678;2020202020;888;SK");
        parseSale();
        const std::int32_t id = model->storeSale(bill);
        ASSERT_GT(id, 0) << serial;
        EXPECT_EQ(query(dbPath(), "SELECT chduId FROM Receipt WHERE id=" + std::to_string(id)), Rows{"NULL"})
            << serial;
    }
    int count = 0;
    // Adds 1 for each line where both the code and the text match. Four serials must give exactly
    // four such lines.
    for (const auto& [code, line] : log.lines()) count += code == -1006 && line == text;
    EXPECT_EQ(count, 4);
}

TEST_F(SalesTest, TestModeStoresNothingAndTouchesNoDevice) {
    parseSale();
    model->setTestMode(true);
    EXPECT_TRUE(model->settings().testMode);
    // Counted after parsing and after the switch to test mode, so that only commands sent by
    // storeSale and storeStatus could change it.
    const std::size_t sent = sim.commands().size();
    EXPECT_EQ(model->storeSale(bill), 0);
    model->sales().storeStatus(0, status(1, "O-UID-0000000001"));
    EXPECT_EQ(sim.commands().size(), sent);
    EXPECT_TRUE(receipts().empty());
    EXPECT_TRUE(log.lines().empty());
    model->setTestMode(false);
    // The same bill is stored once test mode is off, which shows that the 0 above came from the
    // mode and not from the bill.
    EXPECT_GT(model->storeSale(bill), 0);
}

// Storing one bill twice gives two separate sales. When the second is given the uid the first
// already holds, the second is removed and the first stays untouched.
TEST_F(SalesTest, UidOfAnotherSaleDeletesTheSale) {
    parseSale();
    const std::int32_t first = model->storeSale(bill);
    const std::int32_t second = model->storeSale(bill);
    model->sales().storeStatus(first, status(1, "O-UID-0000000001"));
    model->sales().storeStatus(second, status(1, "O-UID-0000000001"));
    EXPECT_EQ(query(dbPath(), "SELECT id FROM Receipt"), Rows{std::to_string(first)});
    // Each sale had two Item rows, so two of the four remain once the second sale is deleted.
    EXPECT_EQ(query(dbPath(), "SELECT count(*) FROM Item"), Rows{"2"});
    // This path writes "UID" in capitals. Synchronisation logs the same conflict with a small
    // "uid", and a later test checks for that spelling.
    EXPECT_TRUE(logged(log, -999, "UID already exists: uid unique constraint violated: O-UID-0000000001"));
}

TEST_F(SalesTest, StatusForIdZeroOrNegativeDoesNothing) {
    parseSale();
    const std::int32_t id = model->storeSale(bill);
    // storeSale returns 0 when nothing was stored, so a caller may pass that value on. It must
    // neither change another sale nor write to the log.
    for (std::int32_t bad : {0, -5}) model->sales().storeStatus(bad, status(1, "O-UID-0000000001"));
    EXPECT_EQ(model->sales().lastPendingSale(), id);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SalesTest, DeviceFailureWhileStoringLeavesNothingStored) {
    parseSale();
    // Set after parsing, so the refusal can only hit what storeSale itself reads. The error has to
    // reach the caller, and no Receipt row may be left behind.
    sim.refuse(0x92, 150);  // every variable read fails
    EXPECT_THROW(model->storeSale(bill), zelvo::core::EKasaSpecificError);
    EXPECT_TRUE(receipts().empty());
}

TEST_F(SalesTest, DatabaseFolderAndReopening) {
    parseSale();
    const std::int32_t id = model->storeSale(bill);
    // A second open swaps in a new handle on the same file.
    model->openSalesDatabase();
    EXPECT_EQ(model->sales().lastPendingSale(), id);

    // In another program folder a file is in the way: the open fails and the old handle stays in use.
    std::filesystem::create_directory(file("other"));
    // A plain file named Sales stands where the folder is needed, so neither the folder nor a
    // database inside it can be created.
    model_test::writeFile(file("other") + "/Sales", "in the way");
    ::setenv(platform::kProgramDirVariable, file("other").c_str(), 1);
    model->openSalesDatabase();
    EXPECT_TRUE(logged(log, -999, "No access granted for db file"));
    // The path is worked out from the program folder in force now and therefore fails, while the
    // calls below still work through the handle opened earlier.
    EXPECT_THROW(model->sales().path(), FmException);
    EXPECT_EQ(model->sales().lastPendingSale(), id);
    // A larger id shows that the sale went into the original database and not into a new one that
    // starts counting again.
    EXPECT_GT(model->storeSale(bill), id);
    EXPECT_FALSE(model_test::exists(file("other") + "/Sales/sales.db"));
}

TEST_F(SalesTest, MissingFolderIsCreated) {
    // The model made in SetUp holds the database open, so it has to go before its folder is
    // removed.
    model.reset();
    std::filesystem::remove_all(file("exe") + "/Sales");
    model = makeModel();
    EXPECT_FALSE(model->hasSalesDatabase());
    model->openSalesDatabase();
    EXPECT_TRUE(model->hasSalesDatabase());
    EXPECT_TRUE(std::filesystem::is_directory(file("exe") + "/Sales"));
    EXPECT_TRUE(model_test::exists(dbPath()));
}

// One thread stores sales while this one keeps swapping the database handle. No sale may be lost
// or get id 0, and nothing may be logged.
TEST_F(SalesTest, ReconnectWhileSalesAreStored) {
    parseSale();
    constexpr int kSales = 15;
    std::atomic<bool> storing{true};
    std::vector<std::int32_t> ids;
    std::thread worker([&] {
        for (int i = 0; i < kSales; ++i) ids.push_back(model->storeSale(bill));
        storing = false;
    });
    int reopened = 0;
    // The second condition forces at least one reopening even if the worker has finished before
    // the loop starts.
    while (storing || reopened == 0) {
        model->openSalesDatabase();
        ++reopened;
    }
    // The ids are filled by the worker without a lock, so they may be read only after the join.
    worker.join();
    for (std::int32_t id : ids) EXPECT_GT(id, 0);
    EXPECT_EQ(query(dbPath(), "SELECT count(*) FROM Receipt"), Rows{std::to_string(kSales)});
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SalesTest, SummaryRequestsReadAndTheDayClosesOnlyWhenAsked) {
    parseSale();
    const std::int32_t id = model->storeSale(bill);
    model->sales().storeStatus(id, status(1, "O-UID-0000000001"));

    // summaryRequest returns a callable that takes the serial. It is kept here and run again
    // later, and each run reads the database anew.
    auto daily = model->sales().summaryRequest(ReportKind::Daily);
    const auto reading = daily("CHDU-9");
    EXPECT_EQ(reading.summary.activities.at('b').count, 1u);
    EXPECT_EQ(reading.counted, std::vector<std::int32_t>{id});
    // Reading closed nothing: a second read still counts the sale.
    EXPECT_EQ(daily("CHDU-9").counted, std::vector<std::int32_t>{id});
    int slips = 0;
    // closeDay hands its summary to the callback. The second argument, a function, is not used by
    // this test, and the day is closed all the same.
    model->sales().closeDay("CHDU-9", "OKP-0", [&](const SaleSummary& summary, const std::function<void()>&) {
        EXPECT_EQ(summary.activities.at('b').count, 1u);
        ++slips;
    });
    EXPECT_EQ(slips, 1);
    // The closing takes the sale out of the daily count, but the monthly summary below still
    // includes it.
    EXPECT_TRUE(daily("CHDU-9").counted.empty());
    EXPECT_EQ(model->sales().summaryRequest(ReportKind::Monthly)("CHDU-9").summary.activities.at('b').count,
              1u);
    EXPECT_THROW(daily(nullptr), std::invalid_argument);

    // The interval is read when the request runs, not when it is made.
    Interval interval;
    interval.flags = Interval::kNumberRange;
    interval.numberFrom = "20261200099";
    // The sale has number 42. A range from 99 would leave it out, yet the request counts it
    // because numberFrom is lowered to 1 before the run. The request thus follows the caller's
    // Interval, which must stay alive until it has run.
    auto request = model->sales().intervalSummaryRequest(interval);
    interval.numberFrom = "20261200001";
    EXPECT_EQ(request("CHDU-9").summary.activities.at('b').count, 1u);
}

TEST_F(SalesTest, SynchronisationWithThePpekk) {
    parseSale();
    const std::int32_t id = model->storeSale(bill);
    model->sales().storeStatus(id, status(-10201, "NONE", ""));
    ASSERT_EQ(model->sales().lastPendingSale(), id);

    // The PPEKK cannot be reached during the look-up: the sale stays pending.
    sim.hangUp(0xAF);
    EXPECT_THROW(model->synchronizeSales(), zelvo::core::TcpError);
    EXPECT_EQ(model->sales().lastPendingSale(), id);

    // The simulator hung up above, so the link has to be restored before the second attempt.
    connect();
    // The field after the semicolon is taken as the uid. The answer carries no okp, so that column
    // stays empty while errCode changes from -10201 to 1.
    sim.answer(0xAF, "TX-1;O-UID-FROM-PPEKK\r\n");
    model->synchronizeSales();
    EXPECT_EQ(model->sales().lastPendingSale(), 0);
    EXPECT_EQ(query(dbPath(), "SELECT uid,IFNULL(okp,''),errCode,transactionId FROM Receipt"),
              Rows{"O-UID-FROM-PPEKK||1|TX-1"});
}

TEST_F(SalesTest, WithoutADatabaseEveryOperationIsNeutral) {
    // The model is built again without openSalesDatabase, which leaves it with no database handle.
    model.reset();
    model = makeModel();
    parseSale();
    std::size_t sent = sim.commands().size();
    // As in test mode the result is 0, but here the device is read first and the failure is
    // logged.
    EXPECT_EQ(model->storeSale(bill), 0);
    EXPECT_GT(sim.commands().size(), sent);  // the device was still read
    EXPECT_TRUE(logged(log, -999, W1250("Nepodarilo sa inicializovať databázu").str()));
    EXPECT_EQ(model->sales().lastPendingSale(), 0);
    EXPECT_EQ(model->sales().saleOkp(1), "");
    model->sales().storeStatus(1, status(1, "O-UID-0000000001"));
    model->sales().deleteSale(1);
    EXPECT_THROW(model->sales().summaryRequest(ReportKind::Intermediate)("CHDU-9"), FmException);

    sent = sim.commands().size();
    try {
        model->synchronizeSales();
        FAIL() << "no error";
    } catch (const FmException& e) {
        EXPECT_EQ(e.code(), -999);
    }
    EXPECT_EQ(sim.commands().size(), sent);  // no repair command for nothing
}

// Synchronisation with scripted device answers: each transaction id gets its own receipt identifier.
class SyncTest : public model_test::ModelDirTest {
  protected:
    void SetUp() override {
        ModelDirTest::SetUp();
        fake = std::make_unique<device_test::FakeKovlink>();
        // The original entry is kept and called at the end of the wrapper. The wrapper only
        // selects the answer for the transaction id, so call recording and scripted return codes
        // keep working. An id without an entry gets an empty answer.
        auto lookup = fake->table.getParagonIDs;
        fake->table.getParagonIDs = [this, lookup](int device, char type, const char* id, char* out,
                                                   int size) {
            fake->answer = answers.count(id) ? answers[id] : "";
            return lookup(device, type, id, out, size);
        };
        fake->setVariable("B51", "B51;46");        // nothing to repair
        qorv().localhost = false;                  // never start a PPEKK
        model = makeModel();
        // The seed opens the file directly, before the model does, so the folder must already
        // exist.
        std::filesystem::create_directory(file("exe") + "/Sales");
        // A second handle on the file the model opens later. Tests put sales in through it, and
        // the model then finds them as if left from an earlier run.
        seed = std::make_unique<SalesDatabase>((file("exe") + "/Sales/sales.db").c_str());
    }
    void TearDown() override {
        model.reset();
        seed.reset();
        fake.reset();
        // Leave the link library disconnected for the next test.
        try {
            client().reconnect("127.0.0.1:1", 200);
        } catch (const std::exception&) {
        }
        ModelDirTest::TearDown();
    }
    // A stored sale with the given status code and transaction id.
    std::int32_t sale(std::int32_t errCode, const std::string& transactionId, const std::string& uid = "") {
        SaleRecord record;
        record.type = 'b';
        record.amount = 1;
        const std::int32_t id = seed->addSale("CHDU-9", record);
        StatusRecord s;
        s.id = id;
        s.uid = uid;
        // One digit of the id keeps the number at eleven characters: id 3 gives 20261200003.
        s.uniqueNumber = "2026120000" + std::to_string(id % 10);
        s.transactionId = transactionId;
        s.errCode = errCode;
        seed->updateSale(s);
        return id;
    }
    // IFNULL turns a missing uid or okp into an empty field, so a pending sale 2 with code 253
    // reads "2|||253".
    Rows rows() {
        return query(file("exe") + "/Sales/sales.db",
                     "SELECT id,IFNULL(uid,''),IFNULL(okp,''),errCode FROM Receipt ORDER BY id");
    }
    // Keeps the repair commands and look-ups in the order they were made and drops other calls, so
    // a test can compare the exact sequence.
    Rows lookups() {
        Rows out;
        for (const auto& call : fake->allCalls())
            if (call.rfind("getParagonIDs", 0) == 0 || call.rfind("opravaDokladu", 0) == 0)
                out.push_back(call);
        return out;
    }

    std::unique_ptr<device_test::FakeKovlink> fake;
    std::map<std::string, std::string> answers;
    std::unique_ptr<ZelvoModel> model;
    std::unique_ptr<SalesDatabase> seed;
};

TEST_F(SyncTest, ConfirmedSaleIsRegisteredOthersStayPending) {
    const auto a = sale(-10201, "TA");
    const auto b = sale(253, "TB");
    const auto c = sale(253, "TC");
    // Three outcomes: TA gets a uid, TB gets the word null, and TC has no entry and so an empty
    // answer. Only the first counts as confirmed.
    answers = {{"TA", "x;O-UID-CONFIRMED"}, {"TB", "x;null"}};
    model->openSalesDatabase();
    model->synchronizeSales();
    EXPECT_EQ(rows(), (Rows{std::to_string(a) + "|O-UID-CONFIRMED||1", std::to_string(b) + "|||253",
                            std::to_string(c) + "|||253"}));
    // The repair command comes before the look-ups, which then run in the order the sales were
    // stored.
    EXPECT_EQ(lookups(), (Rows{"opravaDokladu(1,)", "getParagonIDs(1,4,TA,,192)",
                               "getParagonIDs(1,4,TB,,192)", "getParagonIDs(1,4,TC,,192)"}));

    // A second run looks up only what is still pending.
    fake->takeCalls();
    model->synchronizeSales();
    EXPECT_EQ(lookups(),
              (Rows{"opravaDokladu(1,)", "getParagonIDs(1,4,TB,,192)", "getParagonIDs(1,4,TC,,192)"}));
    // Both TB and TC are still pending; the newer one is reported.
    EXPECT_EQ(model->sales().lastPendingSale(), c);
}

TEST_F(SyncTest, InvalidDocumentInThePpekkRefuses) {
    sale(-10201, "TA");
    answers = {{"TA", "x;O-UID-CONFIRMED"}};
    model->openSalesDatabase();
    const Rows before = rows();
    // A failing repair together with a B51 value other than 46 means an invalid document is
    // waiting. Synchronisation must then stop before the first look-up and leave the rows as they
    // were.
    fake->script("opravaDokladu", {253});
    fake->setVariable("B51", "B51;5");
    try {
        model->synchronizeSales();
        FAIL() << "no refusal";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cant synchronize DB while there are invalid receipts pending in qorv system");
    }
    EXPECT_EQ(lookups(), Rows{"opravaDokladu(1,)"});
    EXPECT_EQ(rows(), before);
}

TEST_F(SyncTest, RepairProbe) {
    struct Case {
        int repairCode;
        std::string b51;
        bool invalid;
    };
    // B51 matters only when the repair fails. Code 0 with value 5 is fine, codes 253 and 150 with
    // 46 are fine too, and the same codes with 7 or 1 report an invalid receipt.
    for (const Case& c : {Case{0, "B51;5", false}, Case{253, "B51;46", false}, Case{253, "B51;7", true},
                          Case{150, "B51;46", false}, Case{150, "B51;1", true}}) {
        fake->script("opravaDokladu", {c.repairCode});
        fake->setVariable("B51", c.b51);
        EXPECT_EQ(model->hasInvalidReceiptsPending(), c.invalid) << c.repairCode << " " << c.b51;
    }
    fake->script("opravaDokladu", {-1});  // the PPEKK cannot be started
    EXPECT_THROW(model->hasInvalidReceiptsPending(), zelvo::core::BatError);
}

// A uid already taken and a refused look-up both delete the sale concerned, and neither may keep
// the later sale TC from being registered.
TEST_F(SyncTest, DefiniteFailuresDeleteTheSaleAndTheLoopGoesOn) {
    const auto held = sale(1, "T0", "O-UID-TAKEN-0001");
    const auto taken = sale(-10201, "TA");
    const auto refused = sale(-10201, "TB");
    const auto last = sale(-10201, "TC");
    answers = {{"TA", "x;O-UID-TAKEN-0001"}, {"TC", "x;O-UID-LAST-00001"}};
    // The key is the full call text, so only the look-up of TB is refused.
    fake->script("getParagonIDs(1,4,TB,,192)", {150});
    model->openSalesDatabase();
    model->synchronizeSales();
    EXPECT_EQ(rows(), (Rows{std::to_string(held) + "|O-UID-TAKEN-0001||1",
                            std::to_string(last) + "|O-UID-LAST-00001||1"}));
    EXPECT_TRUE(logged(log, -999, "uid already exists: uid unique constraint violated: O-UID-TAKEN-0001"));
    bool refusal = false;
    // Only the start of the text is compared, in the exact spelling the model logs.
    for (const auto& [code, text] : log.lines())
        refusal |= code == 150 && text.rfind("Error occured on database synchroniaztion: ", 0) == 0;
    EXPECT_TRUE(refusal);
    (void)taken;
    (void)refused;
}

TEST_F(SyncTest, UnreachablePpekkKeepsTheSaleAndStops) {
    const auto a = sale(-10201, "TA");
    const auto b = sale(-10201, "TB");
    // An answer is ready for TB, so an unchanged table shows that the run stopped at TA and did
    // not move on to the next sale.
    answers = {{"TB", "x;O-UID-CONFIRMED"}};
    // The client reconnects once; the second failure is final.
    fake->script("getParagonIDs", {-10201, -10201});
    model->openSalesDatabase();
    const Rows before = rows();
    EXPECT_THROW(model->synchronizeSales(), zelvo::core::TcpError);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(lookups().back(), "getParagonIDs(1,4,TA,,192)");
    EXPECT_EQ(model->sales().lastPendingSale(), b);
    (void)a;
}

}  // namespace

namespace {

// What a journal entry of the PPEKK says of a sale's document: settled only with its payment or cash
// movement; nothing when it cannot tell, so that the bridge's own mark decides.
TEST(JournalEntry, SaysWhetherTheDocumentWasSettled) {
    // Each line of an entry is a code, optionally followed by fields after the separator \x1f.
    // Literals are split where a digit follows it, as in "\x1f" "1", because a hex escape takes in
    // every hex digit after it.
    const struct {
        const char* name;
        std::string entry;
        std::optional<bool> settled;
    } rows[] = {
        {"payment", "20\x1f" "1\r\n24\x1fTovar\r\n30\x1f" "1\r\n22\r\n", true},
        {"second payment form", "20\r\n24\r\n36\x1f" "2\r\n95\r\n", true},
        {"cash movement", "20\r\n2E\x1f" "1\x1f" "10.00\r\n22\r\n", true},
        {"lines without their ends", "20\n24\n30", true},
        {"items without payment", "20\x1f" "1\r\n24\x1fTovar\r\n95\r\n", false},
        {"begin alone", "20\r\n95\r\n", false},
        {"vouchers settle themselves", "20\r\nC0\x1fPoukaz\r\n95\r\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"a printed receipt", "POKLADNICNY DOKLAD\r\nSPOLU EUR\r\n", std::nullopt},
        {"a code run on into text", "30A\r\n", std::nullopt},
    };
    for (const auto& row : rows) {
        // The comparison tells false from nullopt: false means the entry was understood and shows
        // no settlement, nullopt that it says nothing either way.
        EXPECT_EQ(zelvo::model::journalShowsSettled(row.entry), row.settled) << row.name;
    }
}

// A text or slip printed something only when its document holds a printed line.
TEST(JournalEntry, SaysWhetherTheDocumentPrintedALine) {
    // Codes 31 and 32 count as a printed line. An entry that begins with 20 but has neither gives
    // false; empty or plain text gives nullopt.
    const struct {
        const char* name;
        std::string entry;
        std::optional<bool> printed;
    } rows[] = {
        {"fiscal text", "20\r\n31\x1fKONTROLA\r\n22\r\n", true},
        {"slip text", "20\r\n32\x1fX\r\n95\r\n", true},
        {"begin alone", "20\x1f" "9\r\n95\r\n", false},
        {"empty", "", std::nullopt},
        {"a printed text", "KONTROLA\r\n", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(zelvo::model::journalShowsLine(row.entry), row.printed) << row.name;
    }
}

}  // namespace
