// Faults around the documents beside a plain receipt, against the RX7100N process and the simulated PPEKK:
// the daily closing's slip lost, cut by a kill or by a full disk (an empty day's too), a receipt whose open
// document the PPEKK will not cancel at the restart, text bills killed at their end, TCP bills sent again
// after an outcome not known or a kill inside their document, and the device's own report without sales.db.
// Whatever happens, the books agree with the PPEKK: each registered receipt is one sale with its own uid,
// each closing slip holds exactly the sales of one closing and no sale is in two, each other slip is one
// printed record, and info.txt reports 1 only for a registered receipt.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "ProgramFixture.h"
#include "tests/bridge/intake/TcpClient.h"

namespace {

using namespace std::chrono_literals;

constexpr unsigned char kParagonBegin = 0x20;
constexpr unsigned char kParagonEnd = 0x22;
constexpr unsigned char kItem = 0x24;
constexpr unsigned char kCancel = 0x2B;
constexpr unsigned char kPayment = 0x30;
constexpr unsigned char kFiscalText = 0x31;
constexpr unsigned char kSlipText = 0x32;
constexpr unsigned char kReport = 0x50;
constexpr unsigned char kLastReceipt = 0x93;
constexpr unsigned char kVariableRead = 0x92;
constexpr unsigned char kRepair = 0x95;
constexpr unsigned char kRejected = 10;  // an error byte the client reports as an invalid response

const std::string kClosingBill =
    "\x1B"
    "d\x1B"
    "e";

std::string sale(const std::string& item) {
    return "\x1B"
           "b^D" +
           item + "^k\x1B" + "1NNN 10.00\r\n\x1Bk 10.00\r\n\x1BP1 10.00\r\n\x1B" + "e";
}

std::string textBill(const std::string& text) {
    return "\x1B"
           "n" +
           text + "\x1B" + "e";
}

// The texts a document printed, in order.
std::vector<std::string> printedLines(const ppekk::Document& document) {
    std::vector<std::string> lines;
    for (const auto& c : document.commands) {
        if ((c.code == kFiscalText || c.code == kSlipText) && !c.fields.empty())
            lines.push_back(c.fields.back());
    }
    return lines;
}

bool isClosingSlip(const ppekk::Document& document) {
    for (const auto& line : printedLines(document)) {
        if (line.find("DENN\xC1 UZ\xC1VIERKA") != std::string::npos) return true;
    }
    return false;
}

// A closing slip's turnover as printed under its recapitulation; empty for a slip cut before it.
std::string slipTurnover(const ppekk::Document& document) {
    const auto lines = printedLines(document);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].find("Rekapitul") == std::string::npos) continue;
        const std::string& sums = lines[i + 1];
        const auto end = sums.rfind(" EUR");
        if (end == std::string::npos) return {};
        const auto start = sums.find_last_of(' ', end - 1);
        return sums.substr(start + 1, end - start - 1);
    }
    return {};
}

using Stage = std::function<bool(const ppekk::ReceivedCommand&)>;

// The slip's last line, which cuts the paper.
bool paperCut(const ppekk::ReceivedCommand& c) {
    return (c.code == kFiscalText || c.code == kSlipText) && !c.fields.empty() &&
           c.fields.back().find("~1D~56") != std::string::npos;
}

// Picks the first command of this code.
Stage at(unsigned char code) {
    return [code](const ppekk::ReceivedCommand& c) { return c.code == code; };
}
// Picks the first command after one of this code, whose answer the bridge has read.
Stage after(unsigned char code) {
    auto seen = std::make_shared<bool>(false);
    return [code, seen](const ppekk::ReceivedCommand& c) {
        if (*seen) return true;
        *seen = c.code == code;
        return false;
    };
}
// Picks the first read of this variable once a document ended.
Stage readAfterEnd(const std::string& variable) {
    auto ended = std::make_shared<bool>(false);
    return [variable, ended](const ppekk::ReceivedCommand& c) {
        if (c.code == kParagonEnd) *ended = true;
        return *ended && c.code == kVariableRead && !c.fields.empty() && c.fields.front() == variable;
    };
}
// Picks the first command of this code once one of `first` was seen.
Stage atAfter(unsigned char first, unsigned char code) {
    auto seen = std::make_shared<bool>(false);
    return [first, code, seen](const ppekk::ReceivedCommand& c) {
        if (c.code == first) *seen = true;
        return *seen && c.code == code;
    };
}

class DocumentFaultTest : public app_test::ProgramTest {
  protected:
    std::size_t count(const std::string& sql) const {
        const auto rows = test_support::queryRows(salesDb(), sql);
        return rows.empty() ? 0 : std::stoul(rows.front());
    }
    std::size_t commandsOf(unsigned char code) const {
        std::size_t n = 0;
        for (const auto& c : sim.commands()) n += c.code == code;
        return n;
    }
    std::size_t closingSlips() const {
        std::size_t n = 0;
        for (const auto& document : sim.registered()) n += isClosingSlip(document);
        return n;
    }
    void stop() {
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        ASSERT_TRUE(waitForExit()) << console();
    }
    // The bridge started on a day with one registered sale, or none.
    void openDay(bool empty) {
        writeSettings();
        ASSERT_TRUE(start()) << console();
        if (!empty) {
            ASSERT_TRUE(dropBill(sale("Chlieb"))) << console();
            ASSERT_EQ(infoCode(), "1") << console();
        }
    }
    void placeBill(const std::string& bytes) {
        app_test::writeFile(file("in/.blocek.tmp"), bytes);
        std::filesystem::rename(file("in/.blocek.tmp"), file("in/blocek.txt"));
    }
    bool billHandled() {
        return app_test::waitUntil([this] { return !std::filesystem::exists(file("in/blocek.txt")); }, 40s);
    }
    // Kills the bridge on the simulated PPEKK's thread at the first command `at` picks, once the PPEKK
    // executed it and before it answers; `send` hands the bill over.
    void killWhen(Stage at, const std::function<void()>& send) {
        // Shared with the sim's thread, which may still run its copy of the callback after this returns.
        const pid_t bridge = pid;
        const auto armed = std::make_shared<std::atomic<bool>>(true);
        sim.onCommand([bridge, armed, at = std::move(at)](const ppekk::ReceivedCommand& c) {
            if (!armed->load() || !at(c) || !armed->exchange(false)) return;
            ::kill(bridge, SIGKILL);
            app_test::waitDead(bridge);
        });
        send();
        ASSERT_TRUE(waitForExit()) << console();
        ASSERT_FALSE(armed->load());
        sim.onCommand(nullptr);
    }
    // Starts the bridge and kills it at the first command `at` picks, which its start itself sends.
    void killAtStartWhen(Stage at) {
        const auto armed = std::make_shared<std::atomic<bool>>(true);
        std::atomic<pid_t>& bridge = spawned;
        sim.onCommand([&bridge, armed, at = std::move(at)](const ppekk::ReceivedCommand& c) {
            if (!armed->load() || !at(c) || !armed->exchange(false)) return;
            const pid_t running = bridge.load();
            ASSERT_GT(running, 0);
            ::kill(running, SIGKILL);
            app_test::waitDead(running);
        });
        start();
        ASSERT_TRUE(waitForExit()) << console();
        ASSERT_FALSE(armed->load());
        sim.onCommand(nullptr);
    }
    // Every document the PPEKK registered against sales.db: each whole receipt one registered sale with
    // its uid, each partial one a sale kept as incomplete; each closing slip whole and holding exactly
    // the sales of its closing (an empty day's one printed record), none left pending; each other slip
    // one printed record, none left open.
    void expectBooks() {
        const auto documents = sim.registered();
        std::vector<std::string> wholeReceipts;
        std::size_t partialReceipts = 0, otherSlips = 0;
        std::vector<std::string> closings;
        std::size_t emptyClosings = 0;
        for (std::size_t n = 0; n < documents.size(); ++n) {
            std::size_t items = 0, payments = 0;
            for (const auto& c : documents[n].commands) {
                items += c.code == kItem;
                payments += c.code == kPayment;
            }
            if (items > 0) {
                EXPECT_EQ(items, 1u) << "document " << n + 1;
                EXPECT_LE(payments, 1u) << "document " << n + 1;
                if (payments == 0) {
                    ++partialReceipts;
                } else {
                    wholeReceipts.push_back(ppekk::Sim::documentUid(n + 1));
                }
            } else if (printedLines(documents[n]).empty()) {
                // Repaired before its first line: it prints nothing that could be booked.
            } else if (isClosingSlip(documents[n])) {
                const std::string turnover = slipTurnover(documents[n]);
                EXPECT_FALSE(turnover.empty()) << "closing slip " << n + 1 << " cut short";
                // A closing of a day without sales is recorded as a document.
                if (turnover == "0.00") {
                    ++emptyClosings;
                } else {
                    closings.push_back(turnover);
                }
            } else {
                ++otherSlips;
            }
        }
        std::sort(wholeReceipts.begin(), wholeReceipts.end());
        EXPECT_EQ(
            test_support::queryRows(salesDb(), "SELECT uid FROM Receipt WHERE errCode = 1 ORDER BY uid"),
            wholeReceipts)
            << console();
        EXPECT_EQ(count("SELECT count(*) FROM Receipt WHERE errCode = -1014"), partialReceipts);
        EXPECT_EQ(test_support::queryRows(
                      salesDb(),
                      "SELECT printf('%.2f', (SELECT total(amount) FROM Receipt r WHERE r.summaryId = d.id "
                      "AND r.errCode = 1)) FROM DailySummary d WHERE okpBefore IS NULL ORDER BY id"),
                  closings)
            << console();
        EXPECT_EQ(count("SELECT count(*) FROM DailySummary WHERE okpBefore IS NOT NULL"), 0u);
        EXPECT_EQ(count("SELECT count(*) FROM Receipt WHERE summaryId <> 0 AND summaryId NOT IN (SELECT id "
                        "FROM DailySummary)"),
                  0u);
        EXPECT_EQ(count("SELECT count(*) FROM Document WHERE printed = 1 AND kind <> 'closing'"), otherSlips);
        EXPECT_EQ(count("SELECT count(*) FROM Document WHERE printed = 1 AND kind = 'closing'"),
                  emptyClosings);
        EXPECT_EQ(count("SELECT count(*) FROM Document WHERE printed IS NULL"), 0u);
    }
    // info.txt after the receipt of `item`: 1 only with its own document's uid; otherwise no document
    // holds it.
    void expectAnswerOf(const std::string& item) {
        SCOPED_TRACE(item);
        const auto holding = documentsHolding(item);
        if (infoCode() == "1") {
            ASSERT_EQ(holding.size(), 1u) << infoText();
            EXPECT_EQ(infoUid(), ppekk::Sim::documentUid(holding[0])) << infoText();
        } else {
            EXPECT_TRUE(holding.empty()) << infoText();
        }
    }
};

// ---- the daily closing ----

enum class ClosingFault {
    slipEndLostUnreadable,
    killedBeforeTheEnd,
    killedAtTheEnd,
    killedAtAnEndNeverExecuted,
    killedAfterTheEnd,
    killedAtTheCut,  // its counts acknowledged, the slip's last line (the paper cut) not
    diskFull
};

struct ClosingRow {
    const char* name = "";
    ClosingFault fault{};
    bool emptyDay = false;
    bool cancelRefused = false;  // the PPEKK refuses to drop the slip left open at the restart
    bool killedAgainAtTheRepair = false;  // and the restarted bridge is killed once the repair executed
};

void PrintTo(const ClosingRow& row, std::ostream* out) { *out << row.name; }

const ClosingRow kClosingRows[] = {
    {"SlipEndLostTwiceWhileTheLastDocumentCannotBeRead", ClosingFault::slipEndLostUnreadable},
    {"KilledBeforeTheSlipEnd", ClosingFault::killedBeforeTheEnd},
    {"KilledAtTheSlipEnd", ClosingFault::killedAtTheEnd},
    {"KilledAfterTheSlipEnd", ClosingFault::killedAfterTheEnd},
    {"KilledBeforeTheSlipEndWhileTheCancelIsRefused", ClosingFault::killedBeforeTheEnd, false, true},
    {"KilledAsTheSlipEndIsLostWhileTheCancelIsRefused", ClosingFault::killedAtAnEndNeverExecuted, false,
     true},
    {"KilledBeforeTheSlipEndWhileTheCancelIsRefusedAndAgainAtTheRepair", ClosingFault::killedBeforeTheEnd,
     false, true, true},
    {"KilledAtTheSlipCutWhileTheCancelIsRefused", ClosingFault::killedAtTheCut, false, true},
    {"DiskFullAtTheSlipEnd", ClosingFault::diskFull},
    {"EmptyDayKilledAtTheSlipEnd", ClosingFault::killedAtTheEnd, true},
    {"EmptyDayKilledAfterTheSlipEnd", ClosingFault::killedAfterTheEnd, true},
};

class ClosingFaultTest : public DocumentFaultTest, public ::testing::WithParamInterface<ClosingRow> {};

// The day's sales are in exactly one printed closing slip whatever cut the closing, and the leftover
// closing bill prints no second slip.
TEST_P(ClosingFaultTest, EachSaleIsInExactlyOneClosingSlip) {
    const ClosingRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(openDay(row.emptyDay));
    switch (row.fault) {
        case ClosingFault::slipEndLostUnreadable:
            // Armed at the slip's begin: the look at the last document before it still reads.
            sim.onCommand([this](const ppekk::ReceivedCommand& c) {
                if (c.code != kParagonBegin) return;
                sim.loseAnswer(kParagonEnd, true, 2);
                sim.refuseVariable("B41", kRejected);
            });
            ASSERT_TRUE(dropBill(kClosingBill)) << console();
            sim.onCommand(nullptr);
            EXPECT_EQ(infoCode(), "-1015") << console();
            break;
        case ClosingFault::diskFull:
            app_test::execSql(salesDb(),
                              "CREATE TRIGGER full BEFORE UPDATE ON DailySummary BEGIN "
                              "SELECT RAISE(ABORT, 'database or disk is full'); END");
            ASSERT_TRUE(dropBill(kClosingBill)) << console();
            EXPECT_NE(infoCode(), "1") << console();
            app_test::execSql(salesDb(), "DROP TRIGGER full");
            break;
        default: {
            const auto stage = row.fault == ClosingFault::killedBeforeTheEnd  ? at(kParagonBegin)
                               : row.fault == ClosingFault::killedAfterTheEnd ? after(kParagonEnd)
                               : row.fault == ClosingFault::killedAtTheCut    ? Stage(paperCut)
                                                                              : at(kParagonEnd);
            if (row.fault == ClosingFault::killedAtAnEndNeverExecuted) sim.loseAnswer(kParagonEnd, false);
            killWhen(stage, [&] { placeBill(kClosingBill); });
            if (row.cancelRefused) sim.refuse(kCancel, kRejected);
            if (row.killedAgainAtTheRepair) killAtStartWhen(at(kRepair));
            // The closing bill is still in place: the restarted bridge reads it again.
            ASSERT_TRUE(start()) << console();
            ASSERT_TRUE(billHandled()) << console();
            break;
        }
    }
    // A refusal to drop a document stays for the next receipt too.
    if (!row.cancelRefused) sim.clearFaults();
    // At most the one slip of this closing.
    EXPECT_LE(closingSlips(), 1u) << console();

    ASSERT_TRUE(dropBill(sale("Maslo"))) << console();
    EXPECT_EQ(infoCode(), "1") << console();
    expectAnswerOf("Maslo");
    sim.clearFaults();
    ASSERT_TRUE(dropBill(kClosingBill)) << console();
    stop();

    expectBooks();
    // The faulted closing's slip printed once (a slip left open and dropped, or repaired before its
    // lines, printed again by the leftover bill), and the next one.
    EXPECT_EQ(closingSlips(), 2u) << console();
}

INSTANTIATE_TEST_SUITE_P(DailyClosing, ClosingFaultTest, ::testing::ValuesIn(kClosingRows),
                         [](const ::testing::TestParamInfo<ClosingRow>& info) { return info.param.name; });

// ---- a closing's slip left open by a lost answer, the bridge running on ----

struct SlipLeftOpenRow {
    const char* name = "";
    bool emptyDay = false;
    unsigned char lost = 0;            // the slip's command whose answer is lost
    bool executed = false;             // whether the PPEKK executed it
    bool cancelRefusedAtOnce = false;  // else only for the documents after the closing
    std::size_t slips = 0;             // closing slips in the end
};

void PrintTo(const SlipLeftOpenRow& row, std::ostream* out) { *out << row.name; }

const SlipLeftOpenRow kSlipLeftOpenRows[] = {
    {"EmptyDayFirstLineLost", true, kFiscalText, true, false, 1},
    {"FirstLineLost", false, kFiscalText, true, false, 1},
    // Every count printed: only the end is missing.
    {"EndLostUnexecuted", false, kParagonEnd, false, false, 1},
    {"EndLostUnexecutedWhileTheCancelIsRefused", false, kParagonEnd, false, true, 2},
    {"EmptyDayEndLostUnexecutedWhileTheCancelIsRefused", true, kParagonEnd, false, true, 2},
};

class SlipLeftOpenTest : public DocumentFaultTest, public ::testing::WithParamInterface<SlipLeftOpenRow> {};

// The closing resolves its own slip before it answers: never left for the next document's begin to close
// unbooked (a cut slip printed as a report of no bill, or a whole one whose sales the next closing counts
// again).
TEST_P(SlipLeftOpenTest, TheClosingResolvesItsOwnSlip) {
    const SlipLeftOpenRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(openDay(row.emptyDay));
    sim.loseAnswer(row.lost, row.executed);
    if (row.cancelRefusedAtOnce) sim.refuse(kCancel, kRejected);
    ASSERT_TRUE(dropBill(kClosingBill)) << console();
    EXPECT_FALSE(sim.documentOpen()) << console();
    sim.clearFaults();
    // Refused for every later document: a slip still open would be repaired by the next begin.
    sim.refuse(kCancel, kRejected);
    ASSERT_TRUE(dropBill(sale("Maslo"))) << console();
    EXPECT_EQ(infoCode(), "1") << console();
    expectAnswerOf("Maslo");
    sim.clearFaults();
    ASSERT_TRUE(dropBill(kClosingBill)) << console();
    stop();
    expectBooks();
    EXPECT_EQ(closingSlips(), row.slips) << console();
}

INSTANTIATE_TEST_SUITE_P(DailyClosing, SlipLeftOpenTest, ::testing::ValuesIn(kSlipLeftOpenRows),
                         [](const ::testing::TestParamInfo<SlipLeftOpenRow>& info) {
                             return info.param.name;
                         });

// ---- a document left open that the PPEKK will not cancel ----

struct OpenDocumentRow {
    const char* name = "";
    Stage (*stage)() = nullptr;
    std::string bill{};
    std::size_t documents = 3;  // registered in the end
};

void PrintTo(const OpenDocumentRow& row, std::ostream* out) { *out << row.name; }

const OpenDocumentRow kOpenDocumentRows[] = {
    {"ReceiptKilledAfterItsPayment", [] { return after(kPayment); }, sale("Mlieko")},
    // The first breakdown line printed after the payment was answered.
    {"ReceiptKilledAfterATextLineBehindItsPayment", [] { return atAfter(kPayment, kFiscalText); },
     sale("Mlieko")},
    {"TextBillKilledAfterATextLine",
     [] {
         return Stage(
             [](const ppekk::ReceivedCommand& c) { return c.code == kFiscalText || c.code == kSlipText; });
     },
     textBill("KONTROLA\r\nPOKLADNE\r\n")},
    // Repaired before its first line, the document printed nothing: the bill read again prints it.
    {"TextBillKilledAtItsBegin", [] { return at(kParagonBegin); }, textBill("KONTROLA\r\n"), 4},
};

class OpenDocumentTest : public DocumentFaultTest, public ::testing::WithParamInterface<OpenDocumentRow> {};

// The killed run's document is its own: closed by the repair, it is booked under the killed run's
// record, never under the bill read again, and the bill is not printed a second time.
TEST_P(OpenDocumentTest, TheKilledRunsDocumentIsBookedOnceUnderItsOwnRecord) {
    const OpenDocumentRow& row = GetParam();
    writeSettings();
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(dropBill(sale("Chlieb"))) << console();
    killWhen(row.stage(), [&] { placeBill(row.bill); });
    ASSERT_TRUE(sim.documentOpen());
    sim.refuse(kCancel, kRejected);
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(billHandled()) << console();
    const bool receipt = row.bill == sale("Mlieko");
    if (receipt) {
        EXPECT_EQ(infoCode(), "1") << console();
        expectAnswerOf("Mlieko");
        EXPECT_EQ(documentsHolding("Mlieko").size(), 1u);
    }
    // Refused still: nothing of the killed run is left for the next receipt to meet.
    ASSERT_TRUE(dropBill(sale("Maslo"))) << console();
    EXPECT_EQ(infoCode(), "1") << console();
    expectAnswerOf("Maslo");
    stop();
    expectBooks();
    // Chlieb, the killed run's document (and its bill's own, when that printed nothing) and Maslo.
    EXPECT_EQ(sim.registered().size(), row.documents) << console();
}

INSTANTIATE_TEST_SUITE_P(LeftOpen, OpenDocumentTest, ::testing::ValuesIn(kOpenDocumentRows),
                         [](const ::testing::TestParamInfo<OpenDocumentRow>& info) {
                             return info.param.name;
                         });

// ---- a receipt's document left open, then a document of another road ----

enum class LeftBy { linkDown, kill, ppekkRestart };

struct LeftOpenRow {
    const char* name = "";
    LeftBy leftBy{};
    unsigned char at = 0;  // the receipt's command during which the link went down or the bridge died
    std::string next{};    // the bill of the other road
};

void PrintTo(const LeftOpenRow& row, std::ostream* out) { *out << row.name; }

const std::string kIntermediateBill =
    "\x1B"
    "x\x1B"
    "e";

const LeftOpenRow kLeftOpenRows[] = {
    {"LinkDownAtTheItemThenADailyClosing", LeftBy::linkDown, kItem, kClosingBill},
    {"LinkDownAtThePaymentThenADailyClosing", LeftBy::linkDown, kPayment, kClosingBill},
    {"LinkDownAtTheItemThenAnIntermediateReport", LeftBy::linkDown, kItem, kIntermediateBill},
    {"LinkDownAtThePaymentThenATextBill", LeftBy::linkDown, kPayment, textBill("KONTROLA\r\n")},
    {"KilledAtTheItemWithTheBillTakenAwayThenADailyClosing", LeftBy::kill, kItem, kClosingBill},
    {"KilledAtTheItemWithTheBillTakenAwayThenATextBill", LeftBy::kill, kItem, textBill("KONTROLA\r\n")},
};

class LeftOpenTest : public DocumentFaultTest, public ::testing::WithParamInterface<LeftOpenRow> {};

// The receipt's open document is resolved before the other road begins its own: never cancelled unbooked
// by that road's begin, so that its pending sale never takes the other road's document for its own.
TEST_P(LeftOpenTest, TheOpenReceiptIsResolvedBeforeTheNextDocumentBegins) {
    const LeftOpenRow& row = GetParam();
    writeSettings();
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(dropBill(sale("Chlieb"))) << console();
    if (row.leftBy == LeftBy::linkDown) {
        // The answer and the link's own resend lost, and the link down again at the cancel and the
        // repair: the document stays open with its sale pending.
        sim.loseAnswer(row.at, true, 2);
        sim.hangUp(kCancel);
        sim.hangUp(kRepair);
        ASSERT_TRUE(dropBill(sale("Mlieko"))) << console();
        EXPECT_NE(infoCode(), "1") << console();
        sim.clearFaults();
    } else {
        killWhen(at(row.at), [&] { placeBill(sale("Mlieko")); });
        std::filesystem::remove(file("in/blocek.txt"));
        ASSERT_TRUE(start()) << console();
    }
    ASSERT_TRUE(sim.documentOpen());
    ASSERT_TRUE(dropBill(row.next)) << console();
    EXPECT_FALSE(sim.documentOpen());
    EXPECT_TRUE(documentsHolding("Mlieko").empty());
    ASSERT_TRUE(dropBill(sale("Maslo"))) << console();
    EXPECT_EQ(infoCode(), "1") << console();
    expectAnswerOf("Maslo");
    stop();
    expectBooks();
    EXPECT_EQ(count("SELECT count(*) FROM Receipt WHERE errCode = 1"), 2u) << console();
}

INSTANTIATE_TEST_SUITE_P(Receipt, LeftOpenTest, ::testing::ValuesIn(kLeftOpenRows),
                         [](const ::testing::TestParamInfo<LeftOpenRow>& info) { return info.param.name; });

// ---- a test receipt left open ----

class TestDocumentLeftOpenTest : public DocumentFaultTest, public ::testing::WithParamInterface<bool> {};

// A test receipt killed inside its document, the PPEKK refusing to drop it at the restart: the test
// document is closed as nobody's sale, and the next receipt, real or test, prints in a document of its own
// and is answered with that document.
TEST_P(TestDocumentLeftOpenTest, TheNextReceiptPrintsInItsOwnDocument) {
    const bool staysInTestMode = GetParam();
    writeSettings("testMode=1\r\n");
    ASSERT_TRUE(start()) << console();
    killWhen(at(kItem), [&] { placeBill(sale("Skuska")); });
    std::filesystem::remove(file("in/blocek.txt"));
    ASSERT_TRUE(sim.documentOpen());
    sim.refuse(kCancel, kRejected);
    writeSettings(staysInTestMode ? "testMode=1\r\n" : "");
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(dropBill(sale("Mlieko"))) << console();
    EXPECT_EQ(infoCode(), "1") << console();
    expectAnswerOf("Mlieko");
    const auto holding = documentsHolding("Mlieko");
    ASSERT_EQ(holding.size(), 1u) << console();
    const auto documents = sim.registered();
    for (const auto& c : documents[holding[0] - 1].commands) EXPECT_NE(c.code, kRepair);
    stop();
    // A test document is never a sale; the real receipt is one with its own uid.
    EXPECT_EQ(test_support::queryRows(salesDb(), "SELECT errCode || '|' || uid FROM Receipt"),
              staysInTestMode ? std::vector<std::string>{}
                              : std::vector<std::string>{"1|" + ppekk::Sim::documentUid(holding[0])})
        << console();
}

INSTANTIATE_TEST_SUITE_P(Receipts, TestDocumentLeftOpenTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("TestReceiptNext")
                                               : std::string("RealReceiptNext");
                         });

// ---- the document query after an outcome not known ----

const std::string kDepositBill =
    "\x1B"
    "VVklad\r\n\x1B"
    "k -50.00\r\n\x1B"
    "P1 50.00\r\n\x1B"
    "e";
const std::string kWithdrawalBill =
    "\x1B"
    "vVyber\r\n\x1B"
    "k 10.00\r\n\x1B"
    "e";

struct UnknownOutcomeRow {
    const char* name = "";
    LeftBy leftBy{};
    unsigned char at = 0;  // the bill's command during which the link went down or the bridge died
    std::string bill{};
    bool testMode = false;
    const char* query = "";  // what the document query answers once the PPEKK can be reached again
    bool bridgeRestarted = false;  // stopped and started again before the query
};

void PrintTo(const UnknownOutcomeRow& row, std::ostream* out) { *out << row.name; }

const UnknownOutcomeRow kUnknownOutcomeRows[] = {
    {"ReceiptLinkDownAtTheItem", LeftBy::linkDown, kItem, sale("Mlieko"), false, "-1012"},
    {"DepositLinkDownAtTheBegin", LeftBy::linkDown, kParagonBegin, kDepositBill, false, "-1012"},
    {"ReceiptKilledAtTheBeginWithTheBillTakenAway", LeftBy::kill, kParagonBegin, sale("Mlieko"), false,
     "-1012"},
    // A test document is no sale: the query drops it as the gate would.
    {"TestReceiptLinkDownAtThePayment", LeftBy::linkDown, kPayment, sale("Skuska"), true, "-1012"},
    // The PPEKK restarted at the command and dropped the document itself: nothing of the bill is left
    // open, and the document before it is still its last.
    {"WithdrawalBeginMetAPpekkRestart", LeftBy::ppekkRestart, kParagonBegin, kWithdrawalBill, false, "-1012"},
    {"ReceiptPaymentMetAPpekkRestart", LeftBy::ppekkRestart, kPayment, sale("Mlieko"), false, "-1012"},
    {"ReceiptPaymentMetAPpekkRestartThenTheBridgeRestarted", LeftBy::ppekkRestart, kPayment, sale("Mlieko"),
     false, "-1012", true},
};

class UnknownOutcomeQueryTest : public DocumentFaultTest,
                                public ::testing::WithParamInterface<UnknownOutcomeRow> {};

// A bill whose document the PPEKK still holds open got no true answer (-1015, or none at all): the
// document query never answers 1 with the document before it, which a point of sale would take for the
// bill's own. The bill's document is resolved first and the query answers its outcome.
TEST_P(UnknownOutcomeQueryTest, TheDocumentQueryNeverAnswersTheDocumentBefore) {
    const UnknownOutcomeRow& row = GetParam();
    writeSettings(row.testMode ? "testMode=1\r\n" : "");
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(dropBill(sale("Chlieb"))) << console();
    if (row.leftBy == LeftBy::linkDown) {
        // Down from the command on: its cancel, its repair and every read after them fail.
        sim.onCommand([this, code = row.at](const ppekk::ReceivedCommand& c) {
            if (c.code != code) return;
            sim.hangUp(kCancel);
            sim.hangUp(kRepair);
            sim.hangUp(kVariableRead);
        });
        sim.loseAnswer(row.at, true, 2);
        ASSERT_TRUE(dropBill(row.bill)) << console();
        EXPECT_EQ(infoCode(), "-1015") << console();
        sim.onCommand(nullptr);
        sim.clearFaults();
    } else if (row.leftBy == LeftBy::ppekkRestart) {
        ppekk::Sim::Fault restart;
        restart.kind = ppekk::Sim::Fault::Kind::Restart;
        restart.code = row.at;
        restart.ms = 1000;
        restart.cancelOpen = true;
        sim.arm(restart);
        ASSERT_TRUE(dropBill(row.bill)) << console();
        EXPECT_EQ(infoCode(), "-1015") << console();
    } else {
        killWhen(at(row.at), [&] { placeBill(row.bill); });
        std::filesystem::remove(file("in/blocek.txt"));
        ASSERT_TRUE(start()) << console();
    }
    ASSERT_EQ(sim.documentOpen(), row.leftBy != LeftBy::ppekkRestart);
    if (row.bridgeRestarted) {
        stop();
        ASSERT_TRUE(start()) << console();
    }
    ASSERT_TRUE(dropBill("\x1BI\x1B"
                         "e"))
        << console();
    EXPECT_EQ(infoCode(), row.query) << infoText();
    ASSERT_TRUE(dropBill(sale("Maslo"))) << console();
    EXPECT_EQ(infoCode(), "1") << console();
    expectAnswerOf("Maslo");
    stop();
    if (!row.testMode) expectBooks();
}

INSTANTIATE_TEST_SUITE_P(Bills, UnknownOutcomeQueryTest, ::testing::ValuesIn(kUnknownOutcomeRows),
                         [](const ::testing::TestParamInfo<UnknownOutcomeRow>& info) {
                             return info.param.name;
                         });
// ---- a test receipt's bill read again ----

struct TestReadAgainRow {
    const char* name = "";
    std::function<Stage()> killAt{};  // the test receipt's command at which the bridge dies
    bool restartsInTestMode = false;
    bool cancelRefused = false;  // its document left open is repaired at the restart
    bool printsAgain = false;    // the killed run's document lacks the payment: the bill prints anew
};

void PrintTo(const TestReadAgainRow& row, std::ostream* out) { *out << row.name; }

const TestReadAgainRow kTestReadAgainRows[] = {
    {"KilledAtItsEndRestartedInTestMode", [] { return at(kParagonEnd); }, true},
    {"KilledAtItsEndRestartedOutOfTestMode", [] { return at(kParagonEnd); }, false},
    {"KilledAtTheLookAfterItsEndRestartedOutOfTestMode", [] { return after(kParagonEnd); }, false},
    {"KilledAtItsItemRepairedAtTheRestart", [] { return at(kItem); }, true, true, true},
    {"KilledAfterItsPaymentRepairedAtTheRestart", [] { return after(kPayment); }, true, true, false},
    // Its document dropped or repaired by a restart out of test mode: the bill is still a test bill.
    {"KilledAtItsPaymentDroppedAtARestartOutOfTestMode", [] { return at(kPayment); }, false, false, false},
    {"KilledAtItsItemRepairedAtARestartOutOfTestMode", [] { return at(kItem); }, false, true, true},
};

class TestReadAgainTest : public DocumentFaultTest, public ::testing::WithParamInterface<TestReadAgainRow> {};

// A test receipt the PPEKK registered, the bridge killed before its answer: the bill file read again by
// the next start, in test mode or not, prints nothing new and is answered with the test document.
TEST_P(TestReadAgainTest, ItsDocumentIsPrintedOnce) {
    const TestReadAgainRow& row = GetParam();
    writeSettings("testMode=1\r\n");
    ASSERT_TRUE(start()) << console();
    killWhen(row.killAt(), [&] { placeBill(sale("Skuska")); });
    if (row.cancelRefused) sim.refuse(kCancel, kRejected);
    writeSettings(row.restartsInTestMode ? "testMode=1\r\n" : "");
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(billHandled()) << console();
    const auto holding = documentsHolding("Skuska");
    ASSERT_EQ(holding.size(), row.printsAgain ? 2u : 1u) << console();
    EXPECT_EQ(infoCode(), "1") << console();
    EXPECT_EQ(infoUid(), ppekk::Sim::documentUid(holding.back())) << infoText();
    stop();
    EXPECT_EQ(count("SELECT count(*) FROM Receipt"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Receipts, TestReadAgainTest, ::testing::ValuesIn(kTestReadAgainRows),
                         [](const ::testing::TestParamInfo<TestReadAgainRow>& info) { return info.param.name; });

// A test receipt whose end's answer is lost (with the link's own resend): answered 1 with its own
// document when the PPEKK executed the end, never 1 when it did not.
class TestReceiptEndLostTest : public DocumentFaultTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TestReceiptEndLostTest, IsAnsweredByWhatThePpekkHolds) {
    const bool executed = GetParam();
    writeSettings("testMode=1\r\n");
    ASSERT_TRUE(start()) << console();
    sim.loseAnswer(kParagonEnd, executed, 2);
    ASSERT_TRUE(dropBill(sale("Skuska"))) << console();
    sim.clearFaults();
    const auto holding = documentsHolding("Skuska");
    if (executed) {
        ASSERT_EQ(holding.size(), 1u) << console();
        EXPECT_EQ(infoCode(), "1") << infoText();
        EXPECT_EQ(infoUid(), ppekk::Sim::documentUid(holding[0])) << infoText();
    } else if (infoCode() == "1") {
        // The repair closed it: then it is the PPEKK's document.
        ASSERT_EQ(holding.size(), 1u) << infoText();
        EXPECT_EQ(infoUid(), ppekk::Sim::documentUid(holding[0])) << infoText();
    }
    stop();
}

INSTANTIATE_TEST_SUITE_P(Receipts, TestReceiptEndLostTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("AfterExecution") : std::string("BeforeExecution");
                         });

// A real receipt that failed before its sale was stored (the last document not readable) and a
// technician's test receipt printed beside it: once the PPEKK can be read, the document query never
// answers 1 with the test document, which the point of sale would book as its own receipt. Only a test
// receipt whose sender was told to ask (-1015), after the receipt's sender was told its failure (by its
// answer or by the query), has the query that follows it answered with its own document: it would
// otherwise be printed again.
enum class TestAfter { none, printed, outcomeLost };

struct ReceiptNotSentRow {
    const char* name = "";
    bool testReceiptFirst = false;  // before the receipt, its end not known: killed at it, not readable,
                                    // so that the receipt's own answer is -1015
    bool queryAfterReceipt = false;  // its sender asks the document query before the test receipt
    TestAfter testAfter = TestAfter::none;  // outcomeLost: printed whole, its end's answer and reads lost
    const char* lastQuery = "-1012";        // the document query's answer at the end
};

void PrintTo(const ReceiptNotSentRow& row, std::ostream* out) { *out << row.name; }

const ReceiptNotSentRow kReceiptNotSentRows[] = {
    {"TestReceiptKilledAtItsEndThenTheReceipt", true},
    {"TheReceiptThenATestReceiptPrinted", false, false, TestAfter::printed},
    {"TheReceiptThenATestReceiptWhoseOutcomeIsNotKnown", false, false, TestAfter::outcomeLost, "1"},
    {"TheReceiptNotKnownAskedThenATestReceiptWhoseOutcomeIsNotKnown", true, true, TestAfter::outcomeLost, "1"},
    // Both senders told to ask: the query may be the receipt's.
    {"TheReceiptNotKnownThenATestReceiptWhoseOutcomeIsNotKnown", true, false, TestAfter::outcomeLost},
};

class ReceiptNotSentTest : public DocumentFaultTest, public ::testing::WithParamInterface<ReceiptNotSentRow> {
  protected:
    void testMode(bool on) {
        ASSERT_TRUE(dropBill(on ? "\x1B+T1\x1B"
                                  "e"
                                : "\x1B+T0\x1B"
                                  "e"))
            << console();
    }
};

TEST_P(ReceiptNotSentTest, TheDocumentQueryNeverAnswersATestDocumentForIt) {
    const ReceiptNotSentRow& row = GetParam();
    writeSettings();
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(dropBill(sale("Chlieb"))) << console();
    ASSERT_EQ(infoCode(), "1") << console();
    if (row.testReceiptFirst) {
        ASSERT_NO_FATAL_FAILURE(testMode(true));
        killWhen(at(kParagonEnd), [&] { placeBill(sale("Skuska")); });
        sim.refuseVariable("B41", kRejected);
        ASSERT_TRUE(start()) << console();
        ASSERT_TRUE(billHandled()) << console();
    } else {
        sim.refuseVariable("B41", kRejected);
    }
    ASSERT_TRUE(dropBill(sale("Mlieko"))) << console();
    ASSERT_NE(infoCode(), "1") << console();
    ASSERT_EQ(infoCode() == "-1015", row.testReceiptFirst) << console();
    sim.clearFaults();
    const auto query = [&] {
        return dropBill("\x1BI\x1B"
                        "e");
    };
    if (row.queryAfterReceipt) {
        ASSERT_TRUE(query()) << console();
        ASSERT_EQ(infoCode(), "-1012") << infoText();
    }
    if (row.testAfter != TestAfter::none) {
        ASSERT_NO_FATAL_FAILURE(testMode(true));
        if (row.testAfter == TestAfter::outcomeLost) {
            // Armed at its begin: the gate's look before it still reads.
            sim.onCommand([this](const ppekk::ReceivedCommand& c) {
                if (c.code != kParagonBegin) return;
                sim.loseAnswer(kParagonEnd, true, 2);
                sim.refuseVariable("B41", kRejected);
            });
        }
        ASSERT_TRUE(dropBill(sale("Pokus"))) << console();
        sim.onCommand(nullptr);
        sim.clearFaults();
        ASSERT_EQ(infoCode(), row.testAfter == TestAfter::outcomeLost ? "-1015" : "1") << console();
        ASSERT_NO_FATAL_FAILURE(testMode(false));
        ASSERT_EQ(documentsHolding("Pokus").size(), 1u) << console();
    }
    if (row.testReceiptFirst) {
        ASSERT_EQ(documentsHolding("Skuska").size(), 1u) << console();
    }
    ASSERT_TRUE(query()) << console();
    EXPECT_EQ(infoCode(), row.lastQuery) << infoText();
    if (infoCode() == "1") expectAnswerOf("Pokus");
    EXPECT_TRUE(documentsHolding("Mlieko").empty()) << console();
    ASSERT_TRUE(dropBill(sale("Maslo"))) << console();
    EXPECT_EQ(infoCode(), "1") << console();
    expectAnswerOf("Maslo");
    stop();
    EXPECT_EQ(count("SELECT count(*) FROM Receipt WHERE errCode = 1"), 2u);
}

INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptNotSentTest, ::testing::ValuesIn(kReceiptNotSentRows),
                         [](const ::testing::TestParamInfo<ReceiptNotSentRow>& info) {
                             return info.param.name;
                         });

// ---- answers after a restart ----

// The document query after a restart names the last receipt by the uid the books hold, never NONE.
TEST_F(DocumentFaultTest, DocumentQueryAfterARestartNamesTheLastReceiptsUid) {
    writeSettings();
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(dropBill(sale("Chlieb"))) << console();
    ASSERT_EQ(infoCode(), "1") << console();
    stop();
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(dropBill("\x1BI\x1B"
                         "e"))
        << console();
    EXPECT_EQ(infoCode(), "1") << infoText();
    EXPECT_EQ(infoUid(), ppekk::Sim::documentUid(1)) << infoText();
    stop();
}

// The status record every start writes into info.txt stands where the last bill's answer stood: it names
// the PPEKK's last document by the uid and okp the books hold for it, and NONE for one they do not hold.
struct StartRecordRow {
    const char* name = "";
    const char* settings = "";
    std::string bill{};
    bool freshDatabase = false;  // sales.db made afresh before the start: it holds nothing of the bill
    std::function<Stage()> killAt{};  // the bill's command at which the bridge dies, its file left in place
};

void PrintTo(const StartRecordRow& row, std::ostream* out) { *out << row.name; }

const StartRecordRow kStartRecordRows[] = {
    {"RegisteredReceipt", "", sale("Chlieb")},
    {"TestReceiptFromItsFile", "testMode=1\r\n", sale("Skuska")},
    {"ReceiptTheBooksNoLongerHold", "", sale("Chlieb"), true},
    // Its record settled printed by the next start, and its file answered from it.
    {"TestReceiptKilledAtTheLookAfterItsEnd", "testMode=1\r\n", sale("Skuska"), false,
     [] { return after(kParagonEnd); }},
};

class StartRecordTest : public DocumentFaultTest, public ::testing::WithParamInterface<StartRecordRow> {};

TEST_P(StartRecordTest, NamesTheLastDocumentAsTheBooksHoldIt) {
    const StartRecordRow& row = GetParam();
    writeSettings(row.settings);
    ASSERT_TRUE(start()) << console();
    if (row.killAt) {
        killWhen(row.killAt(), [&] { placeBill(row.bill); });
        ASSERT_TRUE(start()) << console();
        ASSERT_TRUE(billHandled()) << console();
    } else {
        ASSERT_TRUE(dropBill(row.bill)) << console();
    }
    ASSERT_EQ(infoCode(), "1") << console();
    ASSERT_EQ(infoUid(), ppekk::Sim::documentUid(1)) << infoText();
    stop();
    if (row.freshDatabase) {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(salesDb() + suffix);
    }
    ASSERT_TRUE(start()) << console();
    const std::string uid = row.freshDatabase ? "NONE" : ppekk::Sim::documentUid(1);
    const std::string okp = row.freshDatabase ? "NONE" : "OKP-1";
    // Its first four lines: the code, the uid, the okp and the unique number.
    const std::string lines = "1\r\n" + uid + "\r\n" + okp + "\r\n" + ppekk::Sim::documentNumber(1) + "\r\n";
    EXPECT_EQ(infoText().rfind(lines, 0), 0u) << infoText();
    stop();
}

INSTANTIATE_TEST_SUITE_P(Starts, StartRecordTest, ::testing::ValuesIn(kStartRecordRows),
                         [](const ::testing::TestParamInfo<StartRecordRow>& info) {
                             return info.param.name;
                         });

// ---- text bills killed at their end ----

class TextBillFaultTest : public DocumentFaultTest, public ::testing::WithParamInterface<const char*> {};

// Killed once the PPEKK registered its document, the bill left in place is answered from its record.
TEST_P(TextBillFaultTest, KilledAtItsEndItIsPrintedOnce) {
    writeSettings();
    ASSERT_TRUE(start()) << console();
    killWhen(at(kParagonEnd), [&] { placeBill(textBill(GetParam())); });
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(billHandled()) << console();
    ASSERT_TRUE(dropBill(sale("Maslo"))) << console();
    EXPECT_EQ(infoCode(), "1") << console();
    stop();
    expectBooks();
    EXPECT_EQ(sim.registered().size(), 2u) << console();
}

INSTANTIATE_TEST_SUITE_P(Texts, TextBillFaultTest,
                         ::testing::Values("KONTROLA\r\n", "Objednavka 12\r\nStol 4\r\nDakujeme\r\n"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.index == 0 ? std::string("OperatorSlip") : std::string("TextBill");
                         });

// A withdrawal failed on the link at its begin (its document dropped), then a text bill printed: the
// document query a point of sale asks to learn that the text is done no longer answers the withdrawal's
// failure, which would read as the text's own and print it again.
TEST_F(DocumentFaultTest, DocumentQueryAfterAPrintedTextNoLongerAnswersAnEarlierFailure) {
    writeSettings();
    ASSERT_TRUE(start()) << console();
    sim.loseAnswer(kParagonBegin, true, 2);
    ASSERT_TRUE(dropBill("\x1B"
                         "vVyber\r\n\x1B"
                         "k 20.00\r\n\x1B"
                         "e"))
        << console();
    const std::string failure = infoCode();
    ASSERT_NE(failure, "1") << console();
    ASSERT_NE(failure, "-1015") << console();
    sim.clearFaults();
    ASSERT_TRUE(dropBill(textBill("KONTROLA\r\n"))) << console();
    ASSERT_EQ(sim.registered().size(), 1u) << console();
    ASSERT_TRUE(dropBill("\x1BI\x1B"
                         "e"))
        << console();
    EXPECT_EQ(infoCode(), "1") << infoText();
    stop();
}

struct ReportKillRow {
    const char* name = "";
    unsigned char at = 0;        // the slip's command at which the bridge dies
    bool cancelRefused = false;  // the restart repairs the slip left open
};

void PrintTo(const ReportKillRow& row, std::ostream* out) { *out << row.name; }

const ReportKillRow kReportKillRows[] = {
    {"KilledAtItsEnd", kParagonEnd},
    // Dropped at the restart: the bill read again prints the report whole.
    {"KilledAtItsFirstLine", kFiscalText},
    // Repaired at the restart: the slip's record printed, the bill read again prints nothing new.
    {"KilledAtItsFirstLineWhileTheCancelIsRefused", kFiscalText, true},
};

class ReportKillTest : public DocumentFaultTest, public ::testing::WithParamInterface<ReportKillRow> {};

// An intermediate report's bill killed inside its slip: read again after the restart, it prints no
// second report.
TEST_P(ReportKillTest, IntermediateReportIsPrintedOnce) {
    const ReportKillRow& row = GetParam();
    writeSettings();
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(dropBill(sale("Chlieb"))) << console();
    killWhen(at(row.at), [&] { placeBill(kIntermediateBill); });
    if (row.cancelRefused) sim.refuse(kCancel, kRejected);
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(billHandled()) << console();
    ASSERT_TRUE(dropBill(sale("Maslo"))) << console();
    EXPECT_EQ(infoCode(), "1") << console();
    stop();
    expectBooks();
    // Chlieb, the one report and Maslo.
    EXPECT_EQ(sim.registered().size(), 3u) << console();
}

INSTANTIATE_TEST_SUITE_P(Reports, ReportKillTest, ::testing::ValuesIn(kReportKillRows),
                         [](const ::testing::TestParamInfo<ReportKillRow>& info) { return info.param.name; });

// ---- TCP bills sent again ----

class TcpResendTest : public DocumentFaultTest {
  protected:
    void startTcp() {
        writeSettings();
        port = app_test::freePort();
        ASSERT_NE(port, 0);
        app_test::writeFile(file("config.ini"),
                            "[GENERAL]\r\nappDelay=0\r\nsaveToJournal=1\r\n[PATHS]\r\ninfoPath=" + dir +
                                "\r\noutPath=" + file("zurnal.txt") +
                                "\r\ninputPath=" + file("in/blocek.txt") +
                                "\r\n[LISTENER]\r\ntype=1\r\ntcpPort=" + std::to_string(port) +
                                "\r\ntcpReadTimeout=2000\r\ntcpDisconnectTime=300\r\n"
                                "[MESSAGES]\r\nuse=0\r\nidApp=RX7100N-test\r\n");
        ASSERT_TRUE(start()) << console();
    }
    // A connection the bridge greets as its client; the one before may still be closing.
    std::unique_ptr<TcpClient> connect() {
        std::unique_ptr<TcpClient> client;
        if (!app_test::waitUntil(
                [&] {
                    try {
                        client = std::make_unique<TcpClient>(port);
                    } catch (const std::runtime_error&) {
                        return false;  // the listener is stopped while a bill is in work
                    }
                    return client->read(8) == "RX8200 1";
                },
                40s)) {
            client.reset();
        }
        return client;
    }
    // Sends the bill on a connection of its own and waits until info.txt holds an answer that `final`
    // takes for the bill's last (a receipt registered and failing later is answered twice), and until
    // the bridge greets a client again.
    void sendBill(
        const std::string& bytes,
        const std::function<bool(const std::string&)>& final = [](const std::string&) { return true; }) {
        std::unique_ptr<TcpClient> client = connect();
        ASSERT_TRUE(client) << console();
        std::filesystem::remove(file("info.txt"));
        client->send(bytes);
        ASSERT_TRUE(app_test::waitUntil(
            [&] { return infoText().find("\r\n") != std::string::npos && final(infoCode()); }, 40s))
            << infoText() << console();
        client.reset();
        ASSERT_TRUE(connect()) << console();
    }
    // Sends a command bill and, on the same connection, the device type query: bills are handled in
    // order, so its answer comes once the command bill is done.
    void sendCommand(const std::string& bytes) {
        std::unique_ptr<TcpClient> client = connect();
        ASSERT_TRUE(client) << console();
        client->send(bytes + "\x1Bi\x1B" + "e");
        ASSERT_EQ(client->read(8), "LM710090") << console();
    }

    std::uint16_t port = 0;
};

// A receipt whose outcome was not known is answered from its sale when the same bytes come again, never
// registered twice; one whose journal read failed after the PPEKK registered it is answered registered at
// once.
TEST_F(TcpResendTest, BillSentAgainAfterAnUnfinishedAnswerIsAnsweredFromItsSale) {
    const struct {
        const char* name;
        std::function<void(ppekk::Sim&)> fault;
        const char* firstCode;
        bool sentAgain;
    } cases[] = {
        {"outcome not known",
         [](ppekk::Sim& sim) {
             sim.onCommand([&sim](const ppekk::ReceivedCommand& c) {
                 if (c.code != kParagonBegin) return;
                 sim.loseAnswer(kParagonEnd, true, 2);
                 sim.refuseVariable("B41", kRejected);
             });
         },
         "-1015", true},
        {"journal read lost after the registration",
         [](ppekk::Sim& sim) { sim.loseAnswer(kLastReceipt, true, 2); }, "1", false},
    };
    startTcp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string item = std::string("Tovar") + std::to_string(&c - cases);
        c.fault(sim);
        sendBill(sale(item), [&](const std::string& code) { return code == c.firstCode; });
        sim.onCommand(nullptr);
        sim.clearFaults();
        EXPECT_EQ(infoCode(), c.firstCode) << console();
        ASSERT_EQ(documentsHolding(item).size(), 1u);
        if (c.sentAgain) {
            sendBill(sale(item));
            EXPECT_EQ(infoCode(), "1") << console();
        }
        expectAnswerOf(item);
        EXPECT_EQ(documentsHolding(item).size(), 1u);
    }
    stop();
    expectBooks();
}

// A bill whose bridge was killed before it answered is matched by its bytes only until another bill or
// a daily closing was handled: a customer's identical bill after them is a sale of its own.
TEST_F(TcpResendTest, UnansweredBillAfterAnotherSaleAndAClosingIsANewSale) {
    startTcp();
    {
        const std::unique_ptr<TcpClient> client = connect();
        killWhen(at(kParagonEnd), [&] { client->send(sale("Mlieko")); });
    }
    ASSERT_TRUE(start()) << console();
    sendBill(sale("Maslo"));
    EXPECT_EQ(infoCode(), "1") << console();
    {
        const std::unique_ptr<TcpClient> client = connect();
        const std::size_t slips = closingSlips();
        client->send(kClosingBill);
        ASSERT_TRUE(
            app_test::waitUntil([&] { return closingSlips() > slips && commandsOf(kReport) > 0; }, 40s))
            << console();
    }
    sendBill(sale("Mlieko"));
    EXPECT_EQ(infoCode(), "1") << console();
    const auto holding = documentsHolding("Mlieko");
    ASSERT_EQ(holding.size(), 2u) << console();
    EXPECT_EQ(infoUid(), ppekk::Sim::documentUid(holding[1])) << infoText();
    stop();
    expectBooks();
}

struct CommandResendRow {
    const char* name = "";
    std::string bill{};
    Stage (*stage)() = nullptr;  // where the bridge dies inside the bill's document
    bool emptyDay = false;
    bool cancelRefused = false;  // the restart repairs the document left open
    std::size_t printedByTheResend = 0;
    // Sent with the document query after it on the same connection, as a client learns it is done.
    bool withQuery = false;
};

void PrintTo(const CommandResendRow& row, std::ostream* out) { *out << row.name; }

const CommandResendRow kCommandResendRows[] = {
    {"TextBillKilledAtItsEnd", textBill("KONTROLA\r\n"), [] { return at(kParagonEnd); }},
    {"IntermediateReportKilledAtItsEnd", kIntermediateBill, [] { return at(kParagonEnd); }},
    {"IntermediateReportKilledAtItsFirstLineWhileTheCancelIsRefused", kIntermediateBill,
     [] { return at(kFiscalText); }, false, true},
    // Dropped at the restart: the bytes sent again print the report whole.
    {"IntermediateReportKilledAtItsFirstLine", kIntermediateBill, [] { return at(kFiscalText); }, false,
     false, 1},
    {"DailyClosingKilledAtItsEnd", kClosingBill, [] { return at(kParagonEnd); }},
    {"DailyClosingKilledAtTheDevicesReportAfterIt", kClosingBill, [] { return at(kReport); }},
    {"EmptyDayClosingKilledAtItsEnd", kClosingBill, [] { return at(kParagonEnd); }, true},
    // The sales go back to the open day: the bytes sent again close it.
    {"DailyClosingKilledAtItsBegin", kClosingBill, [] { return at(kParagonBegin); }, false, false, 1},
    // Done, and killed at the query the client sent to learn it (on a day with no receipt, the query
    // reads the PPEKK's last document): the query's answer never came.
    {"TextBillDoneAndKilledAtTheQueryAfterIt", textBill("KONTROLA\r\n"), [] { return readAfterEnd("E21"); },
     true, false, 0, true},
    {"IntermediateReportDoneAndKilledAtTheQueryAfterIt", kIntermediateBill,
     [] { return readAfterEnd("E21"); }, true, false, 0, true},
};

class CommandResendTest : public TcpResendTest, public ::testing::WithParamInterface<CommandResendRow> {};

// A command bill killed inside its document, or at the query sent after it, never got its answer: the
// same bytes sent to the restarted bridge are answered from the bill's record once, printing only what
// the record says did not print; sent again after that answer, they are a new bill and print anew.
TEST_P(CommandResendTest, IsAnsweredFromItsRecordOnce) {
    const CommandResendRow& row = GetParam();
    startTcp();
    if (!row.emptyDay) {
        sendBill(sale("Chlieb"));
        ASSERT_EQ(infoCode(), "1") << console();
    }
    {
        const std::unique_ptr<TcpClient> client = connect();
        ASSERT_TRUE(client) << console();
        killWhen(row.stage(), [&] {
            client->send(row.bill + (row.withQuery ? "\x1BI\x1B"
                                                     "e"
                                                   : ""));
        });
    }
    if (row.cancelRefused) sim.refuse(kCancel, kRejected);
    ASSERT_TRUE(start()) << console();
    const std::size_t printed = sim.registered().size();
    sendCommand(row.bill);
    EXPECT_EQ(sim.registered().size(), printed + row.printedByTheResend) << console();
    sim.clearFaults();
    sendCommand(row.bill);
    EXPECT_EQ(sim.registered().size(), printed + row.printedByTheResend + 1) << console();
    stop();
    expectBooks();
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandResendTest, ::testing::ValuesIn(kCommandResendRows),
                         [](const ::testing::TestParamInfo<CommandResendRow>& info) {
                             return info.param.name;
                         });

// ---- without sales.db ----

// The device's own daily and intermediate reports, each killed as the PPEKK executed it, with the bill
// left in place: the restarted bridge takes the bill, and receipts go on with a truthful info.txt.
// Nothing durable tells that the report went out, so it may print again.
TEST_F(DocumentFaultTest, DeviceReportBillsLeftByAKillWithoutSalesDatabase) {
    // A file where the Sales folder would be: no sales.db can be made.
    app_test::writeFile(file("Sales"), "");
    writeSettings();
    ASSERT_TRUE(start()) << console();
    for (const std::string& report : {kClosingBill, std::string("\x1B"
                                                                "x\x1B"
                                                                "e")}) {
        killWhen(at(kReport), [&] { placeBill(report); });
        ASSERT_TRUE(start()) << console();
        ASSERT_TRUE(billHandled()) << console();
    }
    ASSERT_TRUE(dropBill(sale("Maslo"))) << console();
    EXPECT_EQ(infoCode(), "1") << console();
    expectAnswerOf("Maslo");
    stop();
}

}  // namespace
