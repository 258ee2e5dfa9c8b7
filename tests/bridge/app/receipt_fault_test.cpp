// Faults in the middle of a receipt, against the RX7100N process and the simulated PPEKK: the bridge
// killed at each stage and started again, answers lost before and after the PPEKK executed a command,
// the repair's answers, an offline PPEKK, a fresh sales.db and a sale the database cannot take. Whatever
// happens, sales.db counts exactly the documents the PPEKK registered, no receipt is registered twice,
// and info.txt reports 1 only for a registered receipt, with that receipt's own uid.
#include <fcntl.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <optional>

#include "ProgramFixture.h"

namespace {

constexpr unsigned char kBarcodeSetup = 0xD5;  // the first command of a receipt, after its sale is stored
constexpr unsigned char kParagonBegin = 0x20;
constexpr unsigned char kParagonEnd = 0x22;
constexpr unsigned char kItem = 0x24;
constexpr unsigned char kPayment = 0x30;
constexpr unsigned char kLastReceipt = 0x93;  // the journal's read, after the final status is stored
constexpr unsigned char kRepair = 0x95;
constexpr unsigned char kRejected = 10;  // an error byte the client reports as an invalid response

std::string sale(const std::string& item) {
    return "\x1B"
           "b^D" +
           item + "^k\x1B" + "1NNN 10.00\r\n\x1Bk 10.00\r\n\x1BP1 10.00\r\n\x1B" + "e";
}

// One receipt's fault. Both the answer and the link's own resend after reconnecting are lost, so that
// the bill road itself meets the lost answer.
struct FaultRow {
    const char* name = "";
    std::function<void(ppekk::Sim&)> fault{};
    std::optional<unsigned char> killAt{};  // the bridge is killed once the PPEKK executed this command
    bool offline = false;
    bool freshDatabase = false;
    bool earlierPending = false;
    bool insertFails = false;
};

void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }

std::function<void(ppekk::Sim&)> lost(unsigned char code, bool executed) {
    return [=](ppekk::Sim& sim) { sim.loseAnswer(code, executed, 2); };
}
std::function<void(ppekk::Sim&)> refusedWithRepair(std::function<void(ppekk::Sim&)> repair) {
    return [=](ppekk::Sim& sim) {
        sim.refuse(kPayment, kRejected);
        if (repair) repair(sim);
    };
}

const FaultRow kRows[] = {
    {.name = "KilledWithTheSaleStored", .killAt = kBarcodeSetup},
    {.name = "KilledAfterTheBegin", .killAt = kParagonBegin},
    {.name = "KilledAfterAnItem", .killAt = kItem},
    {.name = "KilledAfterThePayment", .killAt = kPayment},
    {.name = "KilledAfterTheEnd", .killAt = kParagonEnd},
    {.name = "KilledAfterTheFinalStatus", .killAt = kLastReceipt},
    {.name = "OfflineKilledWithTheSaleStored", .killAt = kBarcodeSetup, .offline = true},
    {.name = "OfflineKilledAfterTheEnd", .killAt = kParagonEnd, .offline = true},
    {.name = "FreshDatabaseKilledWithTheSaleStored", .killAt = kBarcodeSetup, .freshDatabase = true},
    {.name = "FreshDatabaseKilledAfterTheEnd", .killAt = kParagonEnd, .freshDatabase = true},
    {.name = "BeginLostBeforeExecution", .fault = lost(kParagonBegin, false)},
    {.name = "BeginLostAfterExecution", .fault = lost(kParagonBegin, true)},
    {.name = "ItemLostBeforeExecution", .fault = lost(kItem, false)},
    {.name = "ItemLostAfterExecution", .fault = lost(kItem, true)},
    {.name = "PaymentLostBeforeExecution", .fault = lost(kPayment, false)},
    {.name = "PaymentLostAfterExecution", .fault = lost(kPayment, true)},
    {.name = "EndLostBeforeExecution", .fault = lost(kParagonEnd, false)},
    {.name = "EndLostAfterExecution", .fault = lost(kParagonEnd, true)},
    {.name = "EndLostAfterExecutionWithAnEarlierSalePending",
     .fault = lost(kParagonEnd, true),
     .earlierPending = true},
    {.name = "PaymentLostAfterExecutionWithAnEarlierSalePending",
     .fault = lost(kPayment, true),
     .earlierPending = true},
    {.name = "RepairAnswered", .fault = refusedWithRepair(nullptr)},
    {.name = "RepairAnsweredClosingNothing",
     .fault = refusedWithRepair([](ppekk::Sim& sim) { sim.acceptBlocks(kRepair); })},
    {.name = "RepairRefused", .fault = refusedWithRepair([](ppekk::Sim& sim) {
                                  sim.refuse(kRepair, kRejected);
                                  sim.variable("B51", "B51;12");
                              })},
    {.name = "RepairAnswers46", .fault = [](ppekk::Sim& sim) { sim.refuse(kParagonBegin, kRejected); }},
    {.name = "OfflineRepairAnswered", .fault = refusedWithRepair(nullptr), .offline = true},
    {.name = "FreshDatabase", .freshDatabase = true},
    {.name = "SaleInsertFails", .insertFails = true},
};

// Waits until the killed process is a zombie or gone, so that no answer sent after the kill is read.
void waitDead(pid_t pid) {
    app_test::waitUntil(
        [pid] {
            const std::string stat = test_support::readFile("/proc/" + std::to_string(pid) + "/stat");
            const auto close = stat.rfind(')');
            return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' ||
                   stat[close + 2] == 'X';
        },
        std::chrono::seconds(5));
}

void execSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

class ReceiptFaultTest : public app_test::ProgramTest, public ::testing::WithParamInterface<FaultRow> {
  protected:
    std::string salesDb() const { return file("Sales/sales.db"); }
    std::string infoCode() const { return infoText().substr(0, infoText().find('\r')); }
    std::string infoUid() const {
        const std::string text = infoText();
        const auto from = text.find("\r\n");
        return from == std::string::npos ? std::string()
                                         : text.substr(from + 2, text.find("\r\n", from + 2) - from - 2);
    }
    // A bill handled to its end: registered as document `before + 1` with its own uid when info.txt
    // says 1, else not registered at all.
    void expectReportedAsRegistered(const char* receipt, std::size_t before, bool offline) {
        SCOPED_TRACE(receipt);
        const std::size_t after = sim.registered().size();
        if (infoCode() == "1") {
            EXPECT_EQ(after, before + 1);
            EXPECT_EQ(infoUid(), offline ? "OFFLINE" : ppekk::Sim::documentUid(after)) << infoText();
        } else {
            EXPECT_EQ(after, before) << infoText();
        }
    }
    void stop() {
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        ASSERT_TRUE(waitForExit()) << console();
    }
};

TEST_P(ReceiptFaultTest, SalesDatabaseCountsExactlyWhatThePpekkRegistered) {
    const FaultRow& row = GetParam();
    writeSettings();
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(dropBill(sale("Chlieb"))) << console();
    ASSERT_EQ(infoCode(), "1") << console();

    if (row.earlierPending) {
        // A receipt the PPEKK refused and could not repair: its sale stays pending.
        sim.refuse(kParagonBegin, kRejected);
        sim.refuse(kRepair, kRejected);
        sim.variable("B51", "B51;12");
        ASSERT_TRUE(dropBill(sale("Rozok"))) << console();
        ASSERT_EQ(infoCode(), "10");
        sim.clearFaults();
        sim.variable("B51", "B51;0");
    }
    // Documents registered before sales.db was made afresh are not in it.
    std::size_t unknownToTheDatabase = 0;
    if (row.freshDatabase) {
        unknownToTheDatabase = sim.registered().size();
        stop();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(salesDb() + suffix);
        ASSERT_TRUE(start()) << console();
    }
    if (row.offline) sim.variable("B41", "B41;1234560000{n};null;OKP-{n};-;O-{n};TX-{n}");
    if (row.insertFails) {
        execSql(salesDb(),
                "CREATE TRIGGER full BEFORE INSERT ON Receipt BEGIN "
                "SELECT RAISE(ABORT, 'database or disk is full'); END");
    }
    if (row.fault) row.fault(sim);

    std::size_t before = sim.registered().size();
    if (row.killAt) {
        std::atomic<pid_t> bridge{pid};
        std::atomic<bool> armed{true};
        sim.onCommand([&, stage = *row.killAt](const ppekk::ReceivedCommand& c) {
            if (c.code != stage || !armed.exchange(false)) return;
            ::kill(bridge, SIGKILL);
            waitDead(bridge);
        });
        app_test::writeFile(file("in/.blocek.tmp"), sale("Mlieko"));
        std::filesystem::rename(file("in/.blocek.tmp"), file("in/blocek.txt"));
        ASSERT_TRUE(waitForExit()) << console();
        ASSERT_FALSE(armed.load());
        sim.onCommand(nullptr);
        // The point-of-sale program takes its bill back; the next receipt is another one.
        std::filesystem::remove(file("in/blocek.txt"));
        ASSERT_TRUE(start()) << console();
    } else {
        ASSERT_TRUE(dropBill(sale("Mlieko"))) << console();
        expectReportedAsRegistered("faulted receipt", before, row.offline);
        if (row.insertFails) {
            EXPECT_EQ(infoCode(), "-999");
            EXPECT_EQ(sim.registered().size(), before);
            execSql(salesDb(), "DROP TRIGGER full");
        }
    }
    sim.clearFaults();

    before = sim.registered().size();
    ASSERT_TRUE(dropBill(sale("Maslo"))) << console();
    EXPECT_EQ(infoCode(), "1") << console();
    expectReportedAsRegistered("next receipt", before, row.offline);
    stop();

    const std::vector<ppekk::Document> documents = sim.registered();
    EXPECT_EQ(app_test::registeredSales(salesDb()), documents.size() - unknownToTheDatabase) << console();
    for (const char* item : {"Chlieb", "Rozok", "Mlieko", "Maslo"}) {
        std::size_t holding = 0;
        for (const auto& document : documents) {
            for (const auto& c : document.commands) {
                if (c.code == kItem && c.frame.find(item) != std::string::npos) {
                    ++holding;
                    break;
                }
            }
        }
        EXPECT_LE(holding, 1u) << item << " registered twice";
    }
}

INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptFaultTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<FaultRow>& info) { return info.param.name; });

}  // namespace
