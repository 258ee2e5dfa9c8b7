// kv_desk_7100 driven by its widget script beside the RX7100N program and the simulated PPEKK, each a
// process of its own, with a fault at a step of a sale and then the cashier's natural next step. In every
// row the PPEKK registered the receipt once and the sales table marked exactly its rows with its number.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>

#include "platform/tables/Tables.h"
#include "pos/data/TDM.h"
#include "pos/forms/SalesOverviewPresenter.h"
#include "tests/bridge/app/ProgramFixture.h"
#include "tests/pos/PosFixture.h"
#include "tests/pos/ProcessFixture.h"

namespace {

using namespace std::chrono_literals;
namespace tables = platform::tables;

class HandOverFaultTest;

// The VAT rates the till reads, and a certificate far from its end: nothing waits on the PPEKK.
void setUpPpekk(ppekk::Sim& sim) {
    for (int v = 121; v <= 125; ++v) {
        const char* rate = v == 121 ? "20" : v == 122 ? "10" : "0";
        sim.variable(std::to_string(v), std::to_string(v) + ";" + rate);
    }
    sim.variable("B31", "B31;31122099");
}

// The box of a document found registered by the settlement.
const std::string kRegisteredBox = "box\tpos\tOdovzdaný doklad\tDoklad bol zaevidovaný. Číslo dokladu:";

struct FaultCase {
    const char* name;
    // While the payment dialog is open, before its OK: the fault.
    std::function<void(HandOverFaultTest&)> fault;
    // The answers of the till's boxes, one a line.
    const char* answers;
    // After the OK: the cashier's next step, once the fault has shown.
    std::function<void(HandOverFaultTest&)> next;
    // The till must give up on a bridge that cannot answer: its short time limits. Otherwise the limits
    // leave a loaded machine's bridge all the time it needs, and the till goes on once it has answered.
    bool tillGivesUp = false;
};

// The till's time limits for the bridge's answers (pokladna.ini LAN_INFO and LAN_DC, in ms).
struct TillLimits {
    int info;
    int status;
};
constexpr TillLimits kAwaitTheBridge{20000, 20000};
constexpr TillLimits kGiveUpSoon{1500, 3000};

class HandOverFaultTest : public app_test::ProgramTest, public ::testing::WithParamInterface<FaultCase> {
  public:
    using ProgramTest::console;
    using ProgramTest::dir;
    using ProgramTest::pid;
    using ProgramTest::sim;
    using ProgramTest::start;

    void SetUp() override {
        ProgramTest::SetUp();
        setUpPpekk(sim);
        writeSettings();
        writeBridgeConfig(dir);
        writeTill(dir + "/pos", dir, "A", "");
        ASSERT_TRUE(start()) << console();
    }
    // The bridge of `folder` reads its bills where its till writes them and answers beside them.
    void writeBridgeConfig(const std::string& folder) {
        std::filesystem::create_directories(folder + "/in");
        app_test::writeFile(folder + "/config.ini", "[GENERAL]\r\nappDelay=0\r\n[PATHS]\r\ninfoPath=" +
                                                        folder + "/in\r\noutPath=" + folder + "/zurnal.txt" +
                                                        "\r\ninputPath=" + folder + "/in/blocek.txt" +
                                                        "\r\n[LISTENER]\r\ntype=0\r\ninterval=50\r\n"
                                                        "[MESSAGES]\r\nuse=0\r\nidApp=KV8200S\r\n");
    }
    // A till's program folder: its bridge's folder, its name, and the data folder of another till (empty:
    // its own).
    void writeTill(const std::string& program, const std::string& bridge, const std::string& name,
                   const std::string& data) {
        std::filesystem::create_directories(program + "/cennik");
        for (const char* file : {"kv7100_sk.msg", "kv7100_sk.lng"}) {
            std::filesystem::copy_file(std::string(KV_DESK_PROGRAM_DIR) + "/" + file, program + "/" + file);
        }
        writeTillSettings(program, bridge, name, data, kAwaitTheBridge);
        app_test::writeFile(program + "/lm7100_cfg.ini", "[CONFIG]\r\nopozdenie=0\r\npath_err=" + program +
                                                             "/fm_err.txt\r\npath_info=" + bridge +
                                                             "/in\r\n");
    }
    void writeTillSettings(const std::string& program, const std::string& bridge, const std::string& name,
                           const std::string& data, TillLimits limits) {
        app_test::writeFile(program + "/cennik/pokladna.ini",
                            "[CONFIG]\r\nKV_DESK=" + bridge + "/in/blocek.txt" +
                                "\r\nLAN_DC=" + std::to_string(limits.status) +
                                "\r\nLAN_INFO=" + std::to_string(limits.info) +
                                "\r\nLAN_REPEAT=20\r\nSTANICA=" + name + "\r\n" +
                                (data.empty() ? "" : "LAN_PATH=" + data + "\r\n") + "[PLATBA]\r\nSHOW=1\r\n");
    }
    void TearDown() override {
        for (pid_t p : tills) {
            if (p > 0) {
                ::kill(p, SIGKILL);
                ::waitpid(p, nullptr, 0);
            }
        }
        if (pid > 0) ::kill(pid, SIGCONT);
        ProgramTest::TearDown();
    }

    std::string pos(const std::string& name) const { return dir + "/pos/" + name; }
    std::string till_trace(int n) const {
        return app_test::readFile(pos("trace" + std::to_string(n) + ".txt"));
    }

    // Run n of the till, its boxes answering from `answers`.
    pid_t startTill(int n, const std::string& answers, const std::string& program = {},
                    const std::string& bus = {}) {
        const std::string k = std::to_string(n);
        for (const char* name : {"script", "trace"}) app_test::writeFile(pos(name + k + ".txt"), "");
        app_test::writeFile(pos("answers" + k + ".txt"), answers);
        std::vector<std::string> env = {"ZELVO_PROGRAM_DIR=" + (program.empty() ? dir + "/pos" : program),
                                        "ZELVO_WM_DIR=" + (bus.empty() ? file("bus") : bus),
                                        "QT_QPA_PLATFORM=offscreen",
                                        "ZELVO_UI_TRACE=" + pos("trace" + k + ".txt"),
                                        "ZELVO_UI_ANSWERS=" + pos("answers" + k + ".txt"),
                                        "ZELVO_UI_SCRIPT=" + pos("script" + k + ".txt")};
        const pid_t till = pos_process::spawn(KV_DESK_PATH, std::move(env));
        if (till == -1) return -1;
        tills.push_back(till);
        lines[n] = 0;
        return till;
    }
    bool traced(int n, const std::string& text, std::chrono::milliseconds limit = 30s) {
        return app_test::waitUntil([&] { return till_trace(n).find(text) != std::string::npos; }, limit);
    }
    // Runs one script line and waits for its answer.
    bool step(int n, const std::string& line) {
        const std::string path = pos("script" + std::to_string(n) + ".txt");
        app_test::writeFile(path, app_test::readFile(path) + line + "\n");
        return traced(n, "script\t" + std::to_string(++lines[n]) + "\tok");
    }
    // Sends a script line without waiting for it (it runs a modal loop).
    void send(int n, const std::string& line) {
        const std::string path = pos("script" + std::to_string(n) + ".txt");
        app_test::writeFile(path, app_test::readFile(path) + line + "\n");
        ++lines[n];
    }
    void killTill(pid_t till) {
        ::kill(till, SIGKILL);
        ::waitpid(till, nullptr, 0);
        for (auto& p : tills) {
            if (p == till) p = -1;
        }
    }
    void killBridge() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    bool billWaiting() {
        return app_test::waitUntil([&] { return std::filesystem::exists(file("in/blocek.txt")); }, 30s);
    }
    // The sales screen opened on till n.
    bool openScreen(int n) { return step(n, "click\tSLM7100\tpop_pokladna"); }
    // F12 on the sales screen; the payment dialog's OK once it shows.
    bool pressPrint(int n) {
        const auto shown = [&] {
            std::size_t count = 0;
            const std::string t = till_trace(n);
            for (auto at = t.find("window\tForm_platba\tnormal"); at != std::string::npos;
                 at = t.find("window\tForm_platba\tnormal", at + 1))
                ++count;
            return count;
        };
        const std::size_t before = shown();
        send(n, "click\tForm_predaj_medic\tF12_tlac");
        printLine[n] = lines[n];
        return app_test::waitUntil([&] { return shown() > before; }, 30s);
    }
    // The print started by pressPrint has ended.
    bool printEnded(int n) { return traced(n, "script\t" + std::to_string(printLine[n]) + "\tok", 60s); }
    void confirmPayment(int n) { send(n, "click\tForm_platba\tBitBtn_ok"); }

    // FISK/DOKLAD of each row of the year's sales table.
    std::vector<std::string> marks() {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const auto rows =
            tables::DataFolder(pos("cennik/"))
                .select({{"SELECT FISK, DOKLAD FROM predaj_" + std::to_string(local.tm_year + 1900),
                          "ORDER BY ID_PRIMARY"},
                         {},
                         {}});
        std::vector<std::string> out;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            out.push_back(std::to_string(tables::asInteger(rows.at(i, "FISK"))) + "/" +
                          std::to_string(tables::asInteger(rows.at(i, "DOKLAD"))));
        }
        return out;
    }
    std::string salesTablePath() {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return pos("cennik/predaj_" + std::to_string(local.tm_year + 1900) + ".db");
    }
    // The year's sales table write-locked as by another process, until releaseSalesTable.
    void holdSalesTable() {
        ASSERT_EQ(sqlite3_open(salesTablePath().c_str(), &lock), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(lock, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void releaseSalesTable() {
        sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(lock);
        lock = nullptr;
    }
    // The receipt's unique numbers the PPEKK side registered.
    std::vector<std::string> registered() {
        return test_support::queryRows(file("Sales/sales.db"),
                                       "SELECT uniqueNumber FROM Receipt WHERE errCode = 1 ORDER BY id");
    }

    std::vector<pid_t> tills;
    std::map<int, int> lines;
    std::map<int, int> printLine;
    sqlite3* lock = nullptr;
};

TEST_P(HandOverFaultTest, TheReceiptIsRegisteredOnceAndItsRowsMarkedWithItsNumber) {
    const FaultCase& c = GetParam();
    if (c.tillGivesUp) writeTillSettings(dir + "/pos", dir, "A", "", kGiveUpSoon);
    startTill(1, c.answers);
    ASSERT_TRUE(traced(1, "tray\t1\t0")) << till_trace(1);
    ASSERT_TRUE(openScreen(1)) << till_trace(1);
    for (const char* line :
         {"click\tForm_predaj_medic\tIns_Nova", "text\tForm_predaj_medic\tEdit_nazov\tChlieb",
          "text\tForm_predaj_medic\tEdit_jc\t1.20", "text\tForm_predaj_medic\tEdit_pocet\t2",
          "key\tForm_predaj_medic\tEdit_pocet\tReturn"}) {
        ASSERT_TRUE(step(1, line)) << till_trace(1);
    }
    ASSERT_TRUE(pressPrint(1)) << till_trace(1) << "CONSOLE\n" << console();
    c.fault(*this);
    confirmPayment(1);
    c.next(*this);

    const auto numbers = registered();
    ASSERT_EQ(numbers.size(), 1u) << console() << till_trace(1) << till_trace(2);
    const int number = std::stoi(numbers[0].substr(numbers[0].size() - 5));
    // The till marks the rows after the print's handler has returned (the cashier does not wait for
    // that commit), so its end in the trace does not yet say they are marked.
    const std::vector<std::string> marked{"1/" + std::to_string(number)};
    app_test::waitUntil([&] { return marks() == marked && !recordStands(pos("odovzdanie.rec")); }, 30s);
    EXPECT_EQ(marks(), marked) << till_trace(1) << till_trace(2);
    EXPECT_FALSE(recordStands(pos("odovzdanie.rec")));
}

TEST_F(HandOverFaultTest, ACashDepositRegisteredWhileTheTillWasKilledIsRecordedOnceAfterTheRestart) {
    startTill(1, "");
    ASSERT_TRUE(traced(1, "tray\t1\t0")) << till_trace(1);
    ASSERT_TRUE(openScreen(1)) << till_trace(1);
    send(1, "click\tForm_predaj_medic\tBitBtn_vklad");
    ASSERT_TRUE(traced(1, "window\tForm_financie\tnormal")) << till_trace(1);
    send(1, "text\tForm_financie\tEdit_celkom\t50");
    ASSERT_TRUE(traced(1, "script\t" + std::to_string(lines[1]) + "\tok")) << till_trace(1);
    // The bridge holds the deposit until the till is gone.
    ::kill(pid, SIGSTOP);
    send(1, "click\tForm_financie\tBitBtn_ok");
    ASSERT_TRUE(billWaiting());
    killTill(tills[0]);
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(app_test::waitUntil([&] { return registered().size() == 1; }, 30s)) << console();

    startTill(2, "");
    ASSERT_TRUE(traced(2, "tray\t1\t0")) << till_trace(2);
    ASSERT_TRUE(openScreen(2)) << till_trace(2);
    EXPECT_TRUE(traced(2, kRegisteredBox)) << till_trace(2);
    const auto numbers = registered();
    ASSERT_EQ(numbers.size(), 1u);
    const std::string year = salesTablePath().substr(salesTablePath().size() - 7, 4);
    EXPECT_EQ(test_support::queryRows(
                  pos("cennik/hotovost_" + year + ".db"),
                  "SELECT DRUH || '|' || SUMA_INT || '|' || UNIKAT || '|' || STANICA FROM data"),
              std::vector<std::string>{"2|5000|" + numbers[0] + "|A"});
    EXPECT_FALSE(recordStands(pos("odovzdanie.rec")));
    EXPECT_TRUE(marks().empty());
}

const FaultCase kCases[] = {
    {"TillKilledWhileWaitingForTheAnswer",
     // The bridge holds the bill until the till is gone; the restarted till finds it registered.
     [](HandOverFaultTest& t) { ::kill(t.pid, SIGSTOP); }, "",
     [](HandOverFaultTest& t) {
         ASSERT_TRUE(t.billWaiting());
         t.killTill(t.tills[0]);
         ::kill(t.pid, SIGCONT);
         ASSERT_TRUE(app_test::waitUntil([&] { return t.registered().size() == 1; }, 30s)) << t.console();
         t.startTill(2, "");
         ASSERT_TRUE(t.traced(2, "tray\t1\t0")) << t.till_trace(2);
         ASSERT_TRUE(t.openScreen(2)) << t.till_trace(2);
         EXPECT_TRUE(t.traced(2, kRegisteredBox)) << t.till_trace(2);
     }},
    {"BridgeKilledBeforeItTakesTheBill",
     // No answer: the till locks the document; the restarted bridge takes the bill and the next print
     // only settles it.
     [](HandOverFaultTest& t) { t.killBridge(); }, "no\nok\nok\n",
     [](HandOverFaultTest& t) {
         ASSERT_TRUE(t.traced(1, "Pokladňa neodpovedá.", 60s)) << t.till_trace(1);
         EXPECT_TRUE(recordStands(t.pos("odovzdanie.rec")));
         ASSERT_TRUE(t.start()) << t.console();
         // The till's query finds the bridge done with the bill, within its short limit.
         ASSERT_TRUE(app_test::waitUntil([&] { return t.registered().size() == 1; }, 30s)) << t.console();
         t.send(1, "click\tForm_predaj_medic\tF12_tlac");
         EXPECT_TRUE(t.traced(1, kRegisteredBox, 60s)) << t.till_trace(1);
     },
     true},
    {"TillKilledInThePaymentDialog",
     // Nothing was handed over: after the restart the document is still open and prints once.
     [](HandOverFaultTest& t) { t.killTill(t.tills[0]); }, "",
     [](HandOverFaultTest& t) {
         t.startTill(2, "");
         ASSERT_TRUE(t.traced(2, "tray\t1\t0")) << t.till_trace(2);
         ASSERT_TRUE(t.openScreen(2)) << t.till_trace(2);
         ASSERT_TRUE(t.pressPrint(2)) << t.till_trace(2);
         t.confirmPayment(2);
         ASSERT_TRUE(t.printEnded(2)) << t.till_trace(2);
     }},
    {"TillKilledAfterTheAnswerBeforeTheMarking",
     // The sales table is held by another process when the answer comes; the till dies waiting for it.
     // The restarted till books the receipt it had recorded as registered.
     [](HandOverFaultTest& t) { t.holdSalesTable(); }, "",
     [](HandOverFaultTest& t) {
         ASSERT_TRUE(app_test::waitUntil(
             [&] { return app_test::readFile(t.pos("odovzdanie.rec")).find("UNIKAT=") != std::string::npos; },
             30s));
         t.killTill(t.tills[0]);
         t.releaseSalesTable();
         t.startTill(2, "");
         ASSERT_TRUE(t.traced(2, "tray\t1\t0")) << t.till_trace(2);
         ASSERT_TRUE(t.openScreen(2)) << t.till_trace(2);
         EXPECT_TRUE(t.traced(2, kRegisteredBox)) << t.till_trace(2);
     }},
    {"BridgeKilledOnceThePpekkRegisteredTheReceipt",
     // Whether its answer reached the till or not, the restarted bridge and the next print leave the
     // receipt registered once and marked.
     [](HandOverFaultTest&) {}, "no\nok\nok\n",
     [](HandOverFaultTest& t) {
         ASSERT_TRUE(app_test::waitUntil([&] { return t.registered().size() == 1; }, 30s)) << t.console();
         t.killBridge();
         ASSERT_TRUE(t.printEnded(1)) << t.till_trace(1);
         ASSERT_TRUE(t.start()) << t.console();
         t.send(1, "click\tForm_predaj_medic\tF12_tlac");
         ASSERT_TRUE(t.traced(1, "script\t" + std::to_string(t.lines[1]) + "\tok", 60s)) << t.till_trace(1);
     },
     true},
    {"BridgeKilledOnceThePpekkRegisteredTheReceiptAndItsLastDocumentRefusedAtTheRestart",
     // The restarted bridge cannot look at the PPEKK's last document: the bill left in place fails inside
     // the settlement, and the till left waiting is never told "not registered"; it is killed too, and
     // once the PPEKK answers, the restarted till finds the receipt registered.
     [](HandOverFaultTest& t) {
         const pid_t bridge = t.pid;
         t.sim.onCommand([bridge](const ppekk::ReceivedCommand& c) {
             if (c.code == 0x22) ::kill(bridge, SIGKILL);
         });
     },
     "no\nok\nok\n",
     [](HandOverFaultTest& t) {
         ASSERT_TRUE(app_test::waitUntil([&] { return t.sim.registered().size() == 1; }, 30s)) << t.console();
         t.killBridge();
         t.sim.onCommand(nullptr);
         t.sim.refuseVariable("B41", 10);
         ASSERT_TRUE(t.start()) << t.console();
         ASSERT_TRUE(t.traced(1, "Pokladňa neodpovedá.", 60s)) << t.till_trace(1);
         t.killTill(t.tills[0]);
         EXPECT_EQ(t.till_trace(1).find("nezaevidoval"), std::string::npos) << t.till_trace(1);
         EXPECT_TRUE(recordStands(t.pos("odovzdanie.rec")));
         // The bridge's next try settles the sale, and then takes bills again.
         t.sim.clearFaults();
         ASSERT_TRUE(app_test::waitUntil([&] { return t.registered().size() == 1; }, 30s)) << t.console();
         t.writeTillSettings(t.dir + "/pos", t.dir, "A", "", kAwaitTheBridge);
         t.startTill(2, "");
         ASSERT_TRUE(t.traced(2, "tray\t1\t0")) << t.till_trace(2);
         ASSERT_TRUE(t.openScreen(2)) << t.till_trace(2);
         EXPECT_TRUE(t.traced(2, kRegisteredBox)) << t.till_trace(2);
     },
     true},
    {"BridgeSlowerThanLanInfo",
     // The bridge holds the bill past every wait: the till locks the document instead of asking to
     // repeat it; once the bridge has registered it, the next print only settles it.
     [](HandOverFaultTest& t) { ::kill(t.pid, SIGSTOP); }, "no\nok\nok\n",
     [](HandOverFaultTest& t) {
         ASSERT_TRUE(t.traced(1, "Pokladňa neodpovedá.", 60s)) << t.till_trace(1);
         ::kill(t.pid, SIGCONT);
         ASSERT_TRUE(app_test::waitUntil([&] { return t.registered().size() == 1; }, 30s)) << t.console();
         t.send(1, "click\tForm_predaj_medic\tF12_tlac");
         EXPECT_TRUE(t.traced(1, kRegisteredBox, 60s)) << t.till_trace(1);
         EXPECT_EQ(t.till_trace(1).find("[MSG_160]"), std::string::npos);
     },
     true},
    {"FinalStatusUnreadableOnceThePpekkRegisteredTheReceipt",
     // The PPEKK registers the receipt but refuses its final status read for good: the bridge cannot
     // tell, and the till, having asked while its limit lasted, holds the document; once the PPEKK answers
     // again, the next print only settles it.
     [](HandOverFaultTest& t) { t.sim.refuseVariable("E21", 10); }, "ok\nok\nok\n",
     [](HandOverFaultTest& t) {
         // Two questions, each asking again for up to LAN_INFO (20 s).
         ASSERT_TRUE(t.traced(1, "Pokladňa neodpovedá.", 120s)) << t.till_trace(1);
         EXPECT_TRUE(recordStands(t.pos("odovzdanie.rec")));
         t.sim.clearFaults();
         t.send(1, "click\tForm_predaj_medic\tF12_tlac");
         EXPECT_TRUE(t.traced(1, kRegisteredBox, 60s)) << t.till_trace(1);
     }},
    {"BridgeKilledWhileItsAnswerIsNotKnownAndTheFinalStatusStillRefused",
     // The bridge says "not known yet" and is killed while the till asks again; the restarted bridge has
     // read no document since its start and still cannot: the till is never told "not registered", and
     // once the PPEKK answers again, the next print only settles the receipt.
     [](HandOverFaultTest& t) { t.sim.refuseVariable("E21", 10); }, "ok\nok\nok\n",
     [](HandOverFaultTest& t) {
         ASSERT_TRUE(
             app_test::waitUntil([&] { return t.console().find("code -1015") != std::string::npos; }, 60s))
             << t.console();
         t.killBridge();
         ASSERT_TRUE(t.start()) << t.console();
         // Two questions, each asking again for up to LAN_INFO (20 s).
         ASSERT_TRUE(t.traced(1, "script\t" + std::to_string(t.printLine[1]) + "\tok", 120s))
             << t.till_trace(1);
         EXPECT_EQ(t.till_trace(1).find("nezaevidoval"), std::string::npos) << t.till_trace(1);
         // On a loaded machine the bridge may have booked the receipt by what the PPEKK holds before
         // the till's last question, and told it registered: as right, and the till books it itself.
         const bool held = t.till_trace(1).find("Pokladňa neodpovedá.") != std::string::npos;
         t.sim.clearFaults();
         if (!held) return;
         EXPECT_TRUE(recordStands(t.pos("odovzdanie.rec")));
         t.send(1, "click\tForm_predaj_medic\tF12_tlac");
         EXPECT_TRUE(t.traced(1, kRegisteredBox, 60s)) << t.till_trace(1);
     }},
    {"BridgeKilledOnceThePpekkRegisteredTheReceiptAndItsLastDocumentRefusedForAWhile",
     // The restarted bridge says "not known yet" while the PPEKK refuses its last document for a few
     // seconds: the till keeps asking and books the receipt once the bridge can tell, never taking the
     // wait for the bridge's silence.
     [](HandOverFaultTest& t) {
         const pid_t bridge = t.pid;
         t.sim.onCommand([bridge](const ppekk::ReceivedCommand& c) {
             if (c.code == 0x22) ::kill(bridge, SIGKILL);
         });
     },
     "",
     [](HandOverFaultTest& t) {
         ASSERT_TRUE(app_test::waitUntil([&] { return t.sim.registered().size() == 1; }, 30s)) << t.console();
         t.killBridge();
         t.sim.onCommand(nullptr);
         t.sim.refuseVariable("B41", 10, 3s);
         ASSERT_TRUE(t.start()) << t.console();
         ASSERT_TRUE(t.printEnded(1)) << t.till_trace(1);
         EXPECT_EQ(t.till_trace(1).find("Pokladňa neodpovedá."), std::string::npos) << t.till_trace(1);
         EXPECT_EQ(t.till_trace(1).find("nezaevidoval"), std::string::npos) << t.till_trace(1);
         // The bridge books its pending sale in its own time.
         ASSERT_TRUE(app_test::waitUntil([&] { return t.registered().size() == 1; }, 30s)) << t.console();
     }},
    {"SalesTableLockedAtTheMarking",
     // Another process holds the table's write lock past the busy time: the cashier is told the
     // receipt is registered; the next print marks the rows and hands nothing over.
     [](HandOverFaultTest& t) { t.holdSalesTable(); }, "no\nok\n",
     [](HandOverFaultTest& t) {
         ASSERT_TRUE(t.traced(1, "Doklad znova netlačte!", 60s)) << t.till_trace(1);
         EXPECT_TRUE(recordStands(t.pos("odovzdanie.rec")));
         t.releaseSalesTable();
         t.send(1, "click\tForm_predaj_medic\tF12_tlac");
         EXPECT_TRUE(t.traced(1, kRegisteredBox, 60s)) << t.till_trace(1);
     }},
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Faults, HandOverFaultTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace

namespace {

TEST_F(HandOverFaultTest, TwoTillsOnOneDataFolderSellSideBySide) {
    // Till B: its own program folder, bridge, PPEKK and bus; its data folder is till A's.
    ppekk::Sim simB;
    simB.readyForReceipts();
    simB.answer(0x93, "PARAGON 42\r\n");
    setUpPpekk(simB);
    const std::string b = dir + "/b";
    writeBridgeConfig(b);
    app_test::writeFile(b + "/qorvcfg.ini",
                        "[GENERAL]\r\nconfigured=1\r\ndevNum=1\r\n[TCP]\r\nhost=" + simB.address() +
                            "\r\nlocalhost=0\r\nconnTimeout=2000\r\nreadTimeout=5000\r\n"
                            "[PPEKK]\r\nstartupDelay=0\r\n");
    writeTill(dir + "/posB", b, "B", pos("cennik/"));
    const pid_t bridgeA = pid;
    pid = -1;
    programDir = b;
    busDir = dir + "/busB";
    ASSERT_TRUE(start()) << console();
    struct Stop {
        pid_t pid;
        ~Stop() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } bridgeB{pid};
    pid = bridgeA;

    startTill(1, "");
    startTill(2, "", dir + "/posB", dir + "/busB");
    for (int n : {1, 2}) {
        ASSERT_TRUE(traced(n, "tray\t1\t0")) << till_trace(n);
        ASSERT_TRUE(openScreen(n)) << till_trace(n);
    }
    const auto add = [&](int n, const char* name, const char* price) {
        for (const std::string& line : {std::string("click\tForm_predaj_medic\tIns_Nova"),
                                        std::string("text\tForm_predaj_medic\tEdit_nazov\t") + name,
                                        std::string("text\tForm_predaj_medic\tEdit_jc\t") + price,
                                        std::string("text\tForm_predaj_medic\tEdit_pocet\t1"),
                                        std::string("key\tForm_predaj_medic\tEdit_pocet\tReturn")}) {
            ASSERT_TRUE(step(n, line)) << till_trace(n);
        }
    };
    add(1, "Chlieb", "1.20");
    add(2, "Syr", "3.30");
    // A waits in its payment dialog while B adds a row; then each prints.
    ASSERT_TRUE(pressPrint(1)) << till_trace(1);
    add(2, "Maslo", "2.10");
    confirmPayment(1);
    ASSERT_TRUE(app_test::waitUntil([&] { return registered().size() == 1; }, 30s)) << console();
    ASSERT_TRUE(pressPrint(2)) << till_trace(2);
    confirmPayment(2);
    const std::string soldB = b + "/Sales/sales.db";
    ASSERT_TRUE(app_test::waitUntil(
        [&] {
            return app_test::registeredSales(soldB) == 1 && !recordStands(pos("odovzdanie.rec"));
        },
        30s))
        << console();
    ASSERT_TRUE(app_test::waitUntil(
        [&] {
            const auto rows =
                tables::DataFolder(pos("cennik/"))
                    .select({{"SELECT ID_PRIMARY FROM " + salesTablePath().substr(pos("cennik/").size())},
                             {},
                             {tables::Predicate::equal("FISK", std::int64_t{0})}});
            return rows.empty();
        },
        30s))
        << till_trace(1) << till_trace(2);

    // Each PPEKK registered only its till's rows.
    EXPECT_EQ(test_support::queryRows(file("Sales/sales.db"), "SELECT name FROM Item ORDER BY id"),
              std::vector<std::string>{"Chlieb"});
    EXPECT_EQ(test_support::queryRows(soldB, "SELECT name FROM Item ORDER BY id"),
              (std::vector<std::string>{"Syr", "Maslo"}));
    const auto numberOf = [](const std::string& sold) {
        const auto unique =
            test_support::queryRows(sold, "SELECT uniqueNumber FROM Receipt WHERE errCode = 1");
        return unique.empty() ? -1 : std::stoi(unique[0].substr(unique[0].size() - 5));
    };
    const int a = numberOf(file("Sales/sales.db")), bn = numberOf(soldB);
    // Each till's rows marked under its own receipt.
    const auto rows = tables::DataFolder(pos("cennik/"))
                          .select({{"SELECT STANICA, NAZOV, FISK, DOKLAD FROM " +
                                        salesTablePath().substr(pos("cennik/").size()),
                                    "ORDER BY ID_PRIMARY"},
                                   {},
                                   {}});
    std::vector<std::string> marked;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        marked.push_back(tables::asText(rows.at(i, "STANICA")) + "|" + tables::asText(rows.at(i, "NAZOV")) +
                         "|" + std::to_string(tables::asInteger(rows.at(i, "FISK"))) + "/" +
                         std::to_string(tables::asInteger(rows.at(i, "DOKLAD"))));
    }
    EXPECT_EQ(marked,
              (std::vector<std::string>{"A|Chlieb|1/" + std::to_string(a), "B|Syr|1/" + std::to_string(bn),
                                        "B|Maslo|1/" + std::to_string(bn)}));

    // The overview shows two documents, one per till, even where their numbers are alike.
    pos::core::TSLM7100 main;
    main.settings.data_dir = pos("cennik/");
    main.doc_info.number = a;  // a document read from the bridge: the overview opens on closing 1
    pos::data::TDM dm(main);
    dm.DataModuleCreate();
    RecordingBoxes boxes;
    pos::forms::SalesOverviewPresenter overview(dm, boxes);
    overview.FormCreate();
    overview.FormShow();
    ASSERT_EQ(dm.Query_doklad.record_count(), 2u);
    std::vector<std::string> documents;
    for (dm.Query_doklad.first(); !dm.Query_doklad.eof(); dm.Query_doklad.next()) {
        documents.push_back(tables::asText(dm.Query_doklad.field("STANICA")) + "/" +
                            std::to_string(tables::asInteger(dm.Query_doklad.field("DOKLAD"))));
    }
    std::sort(documents.begin(), documents.end());
    EXPECT_EQ(documents, (std::vector<std::string>{"A/" + std::to_string(a), "B/" + std::to_string(bn)}));
}

}  // namespace
