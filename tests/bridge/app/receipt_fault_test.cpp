// Faults in the middle of a receipt, against the RX7100N process and the simulated PPEKK: the bridge
// killed at each stage and started again with the bill file still in place, each answer lost once and
// twice before and after the PPEKK executed its command, the repair's answers, another document between
// an interrupted sale and the next receipt, sales.db held by another process, an offline PPEKK, a fresh
// sales.db, a sale the database cannot take and a misplaced sign in a tender. Whatever happens, sales.db
// counts exactly the documents the PPEKK registered, each document holds each item and payment of its
// bill once, no bill is registered twice, and info.txt reports 1 only for a registered receipt, with that
// receipt's own uid.
#include <fcntl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "ProgramFixture.h"
#include "tests/support/LockHolder.h"

namespace {

constexpr unsigned char kBarcodeSetup = 0xD5;  // the first command of a receipt, after its sale is stored
constexpr unsigned char kParagonBegin = 0x20;
constexpr unsigned char kParagonEnd = 0x22;
constexpr unsigned char kItem = 0x24;
constexpr unsigned char kPayment = 0x30;
constexpr unsigned char kLastReceipt = 0x93;  // the journal's read, after the final status is stored
constexpr unsigned char kRepair = 0x95;
constexpr unsigned char kCancel = 0x2B;
constexpr unsigned char kVariableRead = 0x92;
constexpr unsigned char kRejected = 10;  // an error byte the client reports as an invalid response

// A document between an interrupted sale and the next receipt.
enum class Between { nothing, testModeReceipt, dailyClosing, operatorSlip };
// Where another process holds sales.db for 10 s.
enum class Locked { nowhere, atTheInsert, atTheFinalUpdate, atTheSettle };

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
    Between between = Between::nothing;
    Locked locked = Locked::nowhere;
    std::string bill{};                  // the faulted receipt's bill; the usual one when empty
    const char* expectedCode = nullptr;  // info.txt's code for the faulted bill, when the row fixes it
};

void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }

std::function<void(ppekk::Sim&)> lost(unsigned char code, bool executed, int times = 2) {
    return [=](ppekk::Sim& sim) { sim.loseAnswer(code, executed, times); };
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
    {.name = "BarcodeSetupLostOnceBeforeExecution", .fault = lost(kBarcodeSetup, false, 1)},
    {.name = "BarcodeSetupLostOnceAfterExecution", .fault = lost(kBarcodeSetup, true, 1)},
    {.name = "BeginLostOnceBeforeExecution", .fault = lost(kParagonBegin, false, 1)},
    {.name = "BeginLostOnceAfterExecution", .fault = lost(kParagonBegin, true, 1)},
    {.name = "ItemLostOnceBeforeExecution", .fault = lost(kItem, false, 1)},
    {.name = "ItemLostOnceAfterExecution", .fault = lost(kItem, true, 1)},
    {.name = "PaymentLostOnceBeforeExecution", .fault = lost(kPayment, false, 1)},
    {.name = "PaymentLostOnceAfterExecution", .fault = lost(kPayment, true, 1)},
    {.name = "EndLostOnceBeforeExecution", .fault = lost(kParagonEnd, false, 1)},
    {.name = "EndLostOnceAfterExecution", .fault = lost(kParagonEnd, true, 1)},
    {.name = "BarcodeSetupLostBeforeExecution", .fault = lost(kBarcodeSetup, false)},
    {.name = "BarcodeSetupLostAfterExecution", .fault = lost(kBarcodeSetup, true)},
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
    {.name = "SaleInsertFails", .insertFails = true, .expectedCode = "-999"},
    {.name = "CancelRefusedRepairClosesAPartialDocument",
     .fault = refusedWithRepair([](ppekk::Sim& sim) { sim.refuse(kCancel, kRejected); }),
     .expectedCode = "-1014"},
    // The repair closed the document without its payment and the bridge died before its answer.
    {.name = "CancelRefusedKilledAtTheRepairOfAPartialDocument",
     .fault = refusedWithRepair([](ppekk::Sim& sim) { sim.refuse(kCancel, kRejected); }),
     .killAt = kRepair,
     .expectedCode = "-1014"},
    // The PPEKK executed the payment but its answer never came, and it refuses the cancel: the repaired
    // document holds the whole sale, so it counts, the same whether the bridge lived on or was killed.
    {.name = "CancelRefusedPaymentLostAfterExecution",
     .fault =
         [](ppekk::Sim& sim) {
             sim.loseAnswer(kPayment, true, 2);
             sim.refuse(kCancel, kRejected);
         },
     .expectedCode = "1"},
    {.name = "CancelRefusedKilledAfterThePayment",
     .fault = [](ppekk::Sim& sim) { sim.refuse(kCancel, kRejected); },
     .killAt = kPayment,
     .expectedCode = "1"},
    // Whatever fails after the PPEKK registered the receipt, the receipt is answered registered.
    {.name = "JournalReadRefusedAfterTheRegistration",
     .fault = [](ppekk::Sim& sim) { sim.refuse(kLastReceipt, kRejected); },
     .expectedCode = "1"},
    {.name = "JournalReadLostAfterTheRegistration", .fault = lost(kLastReceipt, true), .expectedCode = "1"},
    // The end executed with its answer lost, and the link down for the repair and every read after it:
    // whether the PPEKK registered the receipt cannot be told yet.
    {.name = "EndExecutedThenTheLinkDown",
     .fault =
         [](ppekk::Sim& sim) {
             sim.onCommand([&sim](const ppekk::ReceivedCommand& c) {
                 if (c.code != kParagonEnd) return;
                 sim.hangUp(kRepair);
                 sim.hangUp(kVariableRead);
             });
             sim.loseAnswer(kParagonEnd, true, 2);
         },
     .expectedCode = "-1015"},
    {.name = "TestModeReceiptAfterAnInterruptedSale", .between = Between::testModeReceipt},
    {.name = "DailyClosingAfterAnInterruptedSale", .between = Between::dailyClosing},
    {.name = "OperatorSlipAfterAnInterruptedSale", .between = Between::operatorSlip},
    {.name = "DailySlipEndLostAfterExecution",
     .fault = lost(kParagonEnd, true),
     .between = Between::dailyClosing},
    {.name = "DatabaseLockedAtTheInsert", .locked = Locked::atTheInsert, .expectedCode = "-999"},
    {.name = "DatabaseLockedAtTheFinalUpdate", .locked = Locked::atTheFinalUpdate},
    {.name = "DatabaseLockedAtTheSettle", .locked = Locked::atTheSettle},
    {.name = "TenderWithADashInside",
     .bill = "\x1B"
             "b^DMlieko^k\x1B"
             "1NNN 1.50\r\n\x1Bk 1.50\r\n\x1BP1 1-50\r\n\x1B"
             "e",
     .expectedCode = "-507"},
};

class ReceiptFaultTest : public app_test::ProgramTest, public ::testing::WithParamInterface<FaultRow> {
  protected:
    // info.txt after the bill of `item`: 1 only when the bill's own document is registered, with its uid;
    // otherwise the bill left no document.
    void expectAnswerOf(const std::string& item, bool offline) {
        SCOPED_TRACE(item);
        const auto holding = documentsHolding(item);
        if (infoCode() == "1") {
            ASSERT_EQ(holding.size(), 1u) << infoText();
            EXPECT_EQ(infoUid(), offline ? "OFFLINE" : ppekk::Sim::documentUid(holding[0])) << infoText();
        } else if (infoCode() == "-1014") {
            EXPECT_LE(holding.size(), 1u) << infoText();  // the PPEKK closed a part of it
        } else if (infoCode() == "-1015") {
            EXPECT_LE(holding.size(), 1u) << infoText();  // not known yet: it claims neither
        } else {
            EXPECT_TRUE(holding.empty()) << infoText();
        }
    }
    void stop() {
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        ASSERT_TRUE(waitForExit()) << console();
    }
    // Writes the bill into place without waiting for it.
    void placeBill(const std::string& bytes) {
        app_test::writeFile(file("in/.blocek.tmp"), bytes);
        std::filesystem::rename(file("in/.blocek.tmp"), file("in/blocek.txt"));
    }
    bool billHandled() {
        return app_test::waitUntil([this] { return !std::filesystem::exists(file("in/blocek.txt")); },
                                   std::chrono::seconds(40));
    }
    // The bridge killed once the PPEKK executed `stage` of this bill, then started again.
    void killAt(unsigned char stage, const std::string& bill) {
        // Shared with the sim's thread, which may still run its copy of the callback after this returns.
        const pid_t bridge = pid;
        const auto armed = std::make_shared<std::atomic<bool>>(true);
        sim.onCommand([bridge, armed, stage](const ppekk::ReceivedCommand& c) {
            if (c.code != stage || !armed->exchange(false)) return;
            ::kill(bridge, SIGKILL);
            app_test::waitDead(bridge);
        });
        placeBill(bill);
        ASSERT_TRUE(waitForExit()) << console();
        ASSERT_FALSE(armed->load());
        sim.onCommand(nullptr);
    }
};

TEST_P(ReceiptFaultTest, SalesDatabaseCountsExactlyWhatThePpekkRegistered) {
    const FaultRow& row = GetParam();
    writeSettings();
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(dropBill(sale("Chlieb"))) << console();
    ASSERT_EQ(infoCode(), "1") << console();

    if (row.earlierPending) {
        // A receipt the PPEKK refused and could neither cancel nor repair: its sale stays pending.
        sim.refuse(kParagonBegin, kRejected);
        sim.refuse(kCancel, kRejected);
        sim.refuse(kRepair, kRejected);
        sim.variable("B51", "B51;12");
        ASSERT_TRUE(dropBill(sale("Rozok"))) << console();
        ASSERT_EQ(infoCode(), "10");
        sim.clearFaults();
        sim.variable("B51", "B51;0");
    }
    // Documents registered before sales.db was made afresh, and those that are no sale, are not in it.
    std::size_t notSales = 0;
    if (row.freshDatabase) {
        notSales = sim.registered().size();
        stop();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(salesDb() + suffix);
        ASSERT_TRUE(start()) << console();
    }
    if (row.offline) sim.variable("B41", "B41;1234560000{n};null;OKP-{n};-;O-{n};TX-{n}");
    if (row.insertFails) {
        app_test::execSql(salesDb(),
                          "CREATE TRIGGER full BEFORE INSERT ON Receipt BEGIN "
                          "SELECT RAISE(ABORT, 'database or disk is full'); END");
    }

    if (row.between != Between::nothing) {
        // A sale stored and interrupted before its document opened; the point-of-sale program takes
        // the bill back.
        killAt(kBarcodeSetup, sale("Kefir"));
        std::filesystem::remove(file("in/blocek.txt"));
        if (row.between == Between::testModeReceipt) writeSettings("testMode=1\r\n");
        ASSERT_TRUE(start()) << console();
        if (row.fault) row.fault(sim);
        const std::size_t before = sim.registered().size();
        switch (row.between) {
            case Between::testModeReceipt:
                ASSERT_TRUE(dropBill(sale("Test"))) << console();
                break;
            case Between::dailyClosing:
                ASSERT_TRUE(
                    dropBill("\x1B"
                             "d\x1B"
                             "e"))
                    << console();
                break;
            default:
                ASSERT_TRUE(
                    dropBill("\x1B"
                             "nKONTROLA\r\n\x1B"
                             "e"))
                    << console();
                break;
        }
        sim.clearFaults();
        ASSERT_EQ(sim.registered().size(), before + 1) << console();
        notSales += 1;
        if (row.between == Between::testModeReceipt) {
            stop();
            writeSettings();
            ASSERT_TRUE(start()) << console();
        }
        if (row.between == Between::dailyClosing) {
            // The closing's slip printed once, and the day it closed is not printed again.
            EXPECT_EQ(test_support::queryRows(salesDb(), "SELECT count(*) FROM DailySummary"),
                      std::vector<std::string>{"1"});
        }
    } else if (row.fault) {
        row.fault(sim);
    }

    // Taken on the simulated PPEKK's thread in one row, released on this one.
    std::mutex holderMutex;
    std::unique_ptr<test_support::LockHolder> holder;
    const auto holdTheDatabase = [&] {
        std::lock_guard lock(holderMutex);
        if (holder) return;
        // The bridge may still be marking the last bill answered: taken once that write has ended.
        for (int attempt = 0;; ++attempt) {
            try {
                holder = std::make_unique<test_support::LockHolder>(
                    salesDb(), test_support::LockHolder::Exclusive, std::chrono::seconds(10));
                return;
            } catch (const std::runtime_error&) {
                if (attempt == 20) throw;
            }
        }
    };
    if (row.locked == Locked::atTheInsert) holdTheDatabase();
    if (row.locked == Locked::atTheFinalUpdate) {
        sim.onCommand([&](const ppekk::ReceivedCommand& c) {
            if (c.code == kParagonEnd) holdTheDatabase();
        });
    }
    if (row.locked == Locked::atTheSettle) {
        // A sale the PPEKK registered whose bridge stopped before storing it: settled at the next start
        // while another process holds the database.
        killAt(kParagonEnd, sale("Jogurt"));
        std::filesystem::remove(file("in/blocek.txt"));
        holdTheDatabase();
        ASSERT_TRUE(start()) << console();
    }

    const std::string bill = row.bill.empty() ? sale("Mlieko") : row.bill;
    if (row.killAt) {
        killAt(*row.killAt, bill);
        // The bill file is still in place: the restarted bridge reads the same file again.
        ASSERT_TRUE(start()) << console();
        ASSERT_TRUE(billHandled()) << console();
        EXPECT_EQ(infoCode(), row.expectedCode ? row.expectedCode : "1") << console();
    } else {
        ASSERT_TRUE(dropBill(bill)) << console();
    }
    sim.onCommand(nullptr);
    {
        std::lock_guard lock(holderMutex);
        holder.reset();
    }
    expectAnswerOf("Mlieko", row.offline);
    if (row.expectedCode) {
        EXPECT_EQ(infoCode(), row.expectedCode) << console();
    }
    if (row.insertFails) app_test::execSql(salesDb(), "DROP TRIGGER full");
    sim.clearFaults();

    ASSERT_TRUE(dropBill(sale("Maslo"))) << console();
    EXPECT_EQ(infoCode(), "1") << console();
    expectAnswerOf("Maslo", row.offline);
    stop();

    const std::vector<ppekk::Document> documents = sim.registered();
    // A document the PPEKK closed incomplete is kept apart, never counted.
    const auto incompleteRows =
        test_support::queryRows(salesDb(), "SELECT count(*) FROM Receipt WHERE errCode = -1014");
    const std::size_t incomplete = incompleteRows.empty() ? 0 : std::stoul(incompleteRows.front());
    EXPECT_EQ(app_test::registeredSales(salesDb()), documents.size() - notSales - incomplete) << console();
    for (const char* item : {"Chlieb", "Rozok", "Kefir", "Jogurt", "Mlieko", "Maslo"}) {
        EXPECT_LE(documentsHolding(item).size(), 1u) << item << " registered twice";
    }
    // Each sale's document holds its item and its payment exactly once; only a document kept as
    // incomplete lacks its payment.
    std::size_t partial = 0;
    for (const auto& document : documents) {
        std::size_t items = 0, payments = 0;
        for (const auto& c : document.commands) {
            items += c.code == kItem;
            payments += c.code == kPayment;
        }
        if (items == 0) continue;  // a slip
        EXPECT_EQ(items, 1u);
        EXPECT_LE(payments, 1u);
        partial += payments == 0;
    }
    EXPECT_EQ(partial, incomplete);
}

INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptFaultTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<FaultRow>& info) { return info.param.name; });

}  // namespace

namespace {

class StopWhileLockedTest : public app_test::ProgramTest {};

// SIGTERM while the sale the PPEKK registered waits for another process's lock on sales.db: the bridge
// ends within 3 s instead of when the lock goes, and the next start settles the sale with its own uid.
TEST_F(StopWhileLockedTest, TheSaleIsLeftPendingAndSettledAtTheNextStart) {
    writeSettings();
    ASSERT_TRUE(start()) << console();
    const std::string db = file("Sales/sales.db");
    std::unique_ptr<test_support::LockHolder> holder;
    std::mutex holderMutex;
    sim.onCommand([&](const ppekk::ReceivedCommand& c) {
        if (c.code != kParagonEnd) return;
        std::lock_guard lock(holderMutex);
        holder = std::make_unique<test_support::LockHolder>(db, test_support::LockHolder::Exclusive,
                                                            std::chrono::seconds(30));
    });
    app_test::writeFile(file("in/.blocek.tmp"), sale("Mlieko"));
    std::filesystem::rename(file("in/.blocek.tmp"), file("in/blocek.txt"));
    // The registered sale waits for the lock.
    ASSERT_TRUE(app_test::waitUntil(
        [&] {
            return app_test::readFile(file("errorLog.txt")).find("Predaj caka na databazu") !=
                   std::string::npos;
        },
        std::chrono::seconds(30)))
        << console();
    sim.onCommand(nullptr);
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit(std::chrono::seconds(10))) << console();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
    {
        std::lock_guard lock(holderMutex);
        holder.reset();
    }
    EXPECT_EQ(app_test::registeredSales(db), 0u);

    ASSERT_TRUE(start()) << console();
    // Whether or not the bill file was still in place to be read again, info.txt names the receipt by
    // its own uid: as the bill's answer from its sale, or as the start's record of the last document.
    ASSERT_TRUE(app_test::waitUntil([&] { return !std::filesystem::exists(file("in/blocek.txt")); },
                                    std::chrono::seconds(40)))
        << console();
    EXPECT_EQ(infoCode(), "1") << infoText();
    EXPECT_EQ(infoUid(), ppekk::Sim::documentUid(1)) << infoText();
    EXPECT_EQ(test_support::queryRows(db, "SELECT errCode || '|' || uid FROM Receipt"),
              std::vector<std::string>{"1|" + ppekk::Sim::documentUid(1)});
    EXPECT_EQ(sim.registered().size(), 1u);
    // The document query names the receipt by the uid sales.db holds.
    app_test::writeFile(file("in/.blocek.tmp"), "\x1BI\x1B"
                                                "e");
    std::filesystem::remove(file("info.txt"));
    std::filesystem::rename(file("in/.blocek.tmp"), file("in/blocek.txt"));
    ASSERT_TRUE(app_test::waitUntil([&] { return std::filesystem::exists(file("info.txt")); },
                                    std::chrono::seconds(40)))
        << console();
    EXPECT_EQ(infoCode(), "1") << infoText();
    EXPECT_EQ(infoUid(), ppekk::Sim::documentUid(1)) << infoText();
}

}  // namespace

namespace {

class WaitingBillTest : public app_test::ProgramTest {};

// The bridge killed after the sale was stored, before the PPEKK began the document: the bill file waits
// for the next start. Its point of sale deleted info.txt at the hand-over and reads the next one written
// as the bill's answer, so the start's status record (the document before, 1) must not be the first:
// the till would take the bill for refused while the restarted bridge prints it.
TEST_F(WaitingBillTest, ItsOwnAnswerIsTheFirstInfoTxtAfterTheStart) {
    writeSettings();
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(dropBill(sale("Chlieb"))) << console();
    ASSERT_EQ(infoCode(), "1") << console();

    const pid_t bridge = pid;
    const auto armed = std::make_shared<std::atomic<bool>>(true);
    sim.onCommand([bridge, armed](const ppekk::ReceivedCommand& c) {
        if (c.code != kBarcodeSetup || !armed->exchange(false)) return;
        ::kill(bridge, SIGKILL);
        app_test::waitDead(bridge);
    });
    std::filesystem::remove(file("info.txt"));
    app_test::writeFile(file("in/.blocek.tmp"), sale("Mlieko"));
    std::filesystem::rename(file("in/.blocek.tmp"), file("in/blocek.txt"));
    ASSERT_TRUE(waitForExit()) << console();
    ASSERT_FALSE(armed->load());

    // What info.txt holds when the waiting bill's document begins, after the start.
    const auto seenAtBegin = std::make_shared<std::optional<std::string>>();
    const auto seenMutex = std::make_shared<std::mutex>();
    const std::string info = file("info.txt");
    sim.onCommand([seenAtBegin, seenMutex, info](const ppekk::ReceivedCommand& c) {
        if (c.code != kParagonBegin) return;
        std::lock_guard lock(*seenMutex);
        if (!*seenAtBegin) *seenAtBegin = std::filesystem::exists(info) ? app_test::readFile(info) : "";
    });
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(app_test::waitUntil([&] { return !std::filesystem::exists(file("in/blocek.txt")); },
                                    std::chrono::seconds(40)))
        << console();
    sim.onCommand(nullptr);
    {
        std::lock_guard lock(*seenMutex);
        ASSERT_TRUE(seenAtBegin->has_value()) << console();
        EXPECT_EQ(**seenAtBegin, "") << "the start's record stood as the bill's answer";
    }
    EXPECT_EQ(infoCode(), "1") << console();
    EXPECT_EQ(infoUid(), ppekk::Sim::documentUid(2)) << infoText();
    EXPECT_EQ(sim.registered().size(), 2u);
}

}  // namespace
