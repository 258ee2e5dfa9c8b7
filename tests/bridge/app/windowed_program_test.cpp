// The RX7100N program with its windows, as its own process on Qt's offscreen platform, driven by the
// widget script and read from the trace: the load, a bill, the two ways it ends without a question, and
// a close while the PPEKK holds back an answer of the load or of a bill.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "ProgramFixture.h"

namespace {

// Holds the simulated PPEKK's answer to the first command of a code (any code when none is given) after
// the PPEKK has executed it, until released; released at the latest when the gate goes.
class AnswerGate {
  public:
    void arm(ppekk::Sim& sim, std::optional<unsigned char> code = std::nullopt) {
        sim.onCommand([state = state_, code](const ppekk::ReceivedCommand& command) {
            std::unique_lock lock(state->mutex);
            if (state->held || (code && command.code != *code)) return;
            state->held = true;
            state->frame = command.frame;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->released; });
        });
    }
    bool waitHeld(std::chrono::milliseconds limit) {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, limit * test_support::waitScale(),
                                        [&] { return state_->held; });
    }
    // The held command's bytes, empty until one is held.
    std::string heldFrame() const {
        std::lock_guard lock(state_->mutex);
        return state_->frame;
    }
    void release() {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }
    ~AnswerGate() { release(); }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
        std::string frame;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class WindowedProgramTest : public app_test::WindowedTest {
  protected:
    // Starts the program from fresh settings, scripts and trace; the PPEKK link's read time-out shortened
    // to `readTimeoutMs` when given.
    void startFresh(std::optional<int> readTimeoutMs = std::nullopt) {
        for (const char* name : {"trace.txt", "script.txt", "answers.txt"})
            app_test::writeFile(file(name), "");
        // English, whose file lies beside the program: captions are looked for in its words.
        writeSettings("lang=EN\r\n");
        if (readTimeoutMs) {
            std::string settings = app_test::readFile(file("qorvcfg.ini"));
            const std::string standard = "readTimeout=5000";
            settings.replace(settings.find(standard), standard.size(),
                             "readTimeout=" + std::to_string(*readTimeoutMs));
            app_test::writeFile(file("qorvcfg.ini"), settings);
        }
        qorvcfg = app_test::readFile(file("qorvcfg.ini"));
        config = app_test::readFile(file("config.ini"));
        ASSERT_TRUE(start());
    }
    void waitUntilLoaded() {
        ASSERT_TRUE(app_test::waitUntil([&] { return loaded() || exited(); }, std::chrono::seconds(60)))
            << trace();
        ASSERT_FALSE(exited()) << console() << trace();
        // One balloon: going to the tray does not come round again as the window's own minimise.
        const std::string t = trace();
        std::size_t balloons = 0;
        for (auto at = t.find("balloon\tRX 7100\t"); at != std::string::npos;
             at = t.find("balloon\tRX 7100\t", at + 1))
            ++balloons;
        EXPECT_EQ(balloons, 1u) << t;
    }
    // Runs the program from fresh settings until its load has ended and a bill was registered.
    void runUntilABillIsTaken() {
        ASSERT_NO_FATAL_FAILURE(startFresh());
        ASSERT_NO_FATAL_FAILURE(waitUntilLoaded());
        const std::size_t before = app_test::registeredSales(file("Sales/sales.db"));
        ASSERT_TRUE(dropBill(app_test::kSale)) << trace();
        EXPECT_TRUE(app_test::waitUntil(
            [&] { return app_test::registeredSales(file("Sales/sales.db")) == before + 1; },
            std::chrono::seconds(30)));
        EXPECT_EQ(infoText().substr(0, 3), "1\r\n");
        // The bill's end in the main window: the menu is enabled again before the caption clears.
        const std::string caption = "text\tformMain\tlabelProcess\tReceipt is being proccessed\n";
        EXPECT_TRUE(app_test::waitUntil(
            [&] {
                const std::string t = trace();
                const auto shown = t.find(caption);
                return shown != std::string::npos &&
                       t.find("text\tformMain\tlabelProcess\t\n", shown) != std::string::npos;
            },
            std::chrono::seconds(30)))
            << trace();
    }
    // Ended with status 0 within `limit` after its end steps, both settings files as they were. No box
    // but the close question when one was answered.
    void expectCleanEnd(std::chrono::milliseconds limit = std::chrono::seconds(60), bool asked = false) {
        ASSERT_TRUE(waitForExit(limit)) << trace();
        ASSERT_TRUE(WIFEXITED(status)) << console() << trace();
        EXPECT_EQ(WEXITSTATUS(status), 0) << console();
        // A run that changed no setting leaves both settings files as their user wrote them: the end
        // writes config.ini only when a setting changed, and only the settings dialog writes qorvcfg.ini.
        EXPECT_EQ(app_test::readFile(file("config.ini")), config);
        EXPECT_EQ(app_test::readFile(file("qorvcfg.ini")), qorvcfg);
        const std::string t = trace();
        const auto box = t.find("box\t");
        if (asked) {
            EXPECT_EQ(t.find("box\tconfirmation\t"), box) << t;
            EXPECT_EQ(t.find("box\t", box + 1), std::string::npos) << t;
        } else {
            EXPECT_EQ(box, std::string::npos) << t;
        }
    }
    // The close path has begun: the tray icon, shown by the load, is hidden again.
    bool trayHidden() const {
        const std::string t = trace();
        const auto last = t.rfind("tray\t");
        return t.find("tray\t1\t") != std::string::npos && last != std::string::npos &&
               t.compare(last, 7, "tray\t0\t") == 0;
    }

    std::string qorvcfg, config;
};

TEST_F(WindowedProgramTest, TheExitCommandEndsItWithoutAQuestion) {
    runUntilABillIsTaken();
    std::ofstream(file("script.txt"), std::ios::app) << "click\tformMain\tUkon1\n";
    expectCleanEnd();
    EXPECT_NE(trace().find("script\t1\tok"), std::string::npos) << trace();
}

TEST_F(WindowedProgramTest, SigtermTakesTheExitPath) {
    runUntilABillIsTaken();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    expectCleanEnd();
}

// A setting the run changed (the test mode a query bill switched on) is the model's own, and reaches
// config.ini at the end.
TEST_F(WindowedProgramTest, ASettingChangedInTheRunIsSavedAtTheEnd) {
    ASSERT_NO_FATAL_FAILURE(startFresh());
    ASSERT_NO_FATAL_FAILURE(waitUntilLoaded());
    const std::string esc(1, '\x1b');
    ASSERT_TRUE(dropBill(esc + "+T1" + esc + "e")) << trace();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit()) << trace();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << console();
    const std::string saved = app_test::readFile(file("config.ini"));
    EXPECT_NE(saved.find("testMode=1"), std::string::npos) << saved;
}

// As the headless bridge: config.ini's VAT rates that differ from the PPEKK's are named, both sets, on
// the console and in errorLog.txt by the time the load ends; equal ones say nothing.
TEST_F(WindowedProgramTest, VatRatesThatDifferFromThePpekksAreAWarning) {
    app_test::setPpekkVatRates(sim);
    const std::string warning = "RX7100N warning: " + app_test::kVatRatesWarning;
    const struct {
        const char* config;
        bool warned;
    } cases[] = {{"", true}, {"[CONFIG]\r\nDPH1=23\r\nDPH2=19\r\nDPH3=5\r\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        for (const char* name : {"trace.txt", "script.txt", "answers.txt", "console.txt", "errorLog.txt"})
            app_test::writeFile(file(name), "");
        writeSettings("lang=EN\r\n");
        std::ofstream(file("config.ini"), std::ios::app) << c.config;
        ASSERT_TRUE(start());
        ASSERT_NO_FATAL_FAILURE(waitUntilLoaded());
        EXPECT_EQ(console().find(warning) != std::string::npos, c.warned) << console();
        EXPECT_EQ(console().find("PPEKK's VAT rates") != std::string::npos, c.warned) << console();
        EXPECT_EQ(app_test::readFile(file("errorLog.txt")).find(warning.substr(17)) != std::string::npos,
                  c.warned);
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        ASSERT_TRUE(waitForExit()) << console();
    }
}

// The PPEKK link's read time-out: how long the state query waits for its answer before it asks whether to
// wait on. The close must come within it, also on a starved machine, where the program may take seconds to
// handle the stop signal or the close button.
constexpr int kReadTimeoutMs = 6000;
// The same while a bill waits for its answer: the load is over before the close.
constexpr int kBillReadTimeoutMs = 2000;
// A device call that never gets its answer ends with the link library's own time-outs: a paragon's end that
// is never answered takes about a minute of them before the program can end.
constexpr std::chrono::seconds kCloseLimit{150};

TEST_F(WindowedProgramTest, ACloseDuringTheLoadEndsItWithoutAnotherDeviceCall) {
    const struct {
        const char* name;
        bool closeButton;  // else the stop signal
        bool answered;     // the held answer comes once the state query's wait has run out
    } cases[] = {
        {"stop signal, late answer", false, true},
        {"close button answered Yes, late answer", true, true},
        {"stop signal, no answer", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerGate gate;
        gate.arm(sim);
        const int readTimeoutMs = kReadTimeoutMs * test_support::waitScale();
        ASSERT_NO_FATAL_FAILURE(startFresh(readTimeoutMs));
        ASSERT_TRUE(gate.waitHeld(std::chrono::seconds(60))) << trace();
        if (c.closeButton) {
            app_test::writeFile(file("answers.txt"), "yes\n");
            std::ofstream(file("script.txt"), std::ios::app) << "close\tformMain\n";
        } else {
            ASSERT_EQ(::kill(pid, SIGTERM), 0);
        }
        ASSERT_TRUE(app_test::waitUntil(
            [&] { return trace().find("window\tformMain\thidden") != std::string::npos || exited(); },
            std::chrono::seconds(30)))
            << trace();
        const std::size_t commands = sim.commands().size();
        if (c.answered) {
            // Past the state query's wait: nobody is left to answer its question.
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * readTimeoutMs));
            gate.release();
        }
        expectCleanEnd(kCloseLimit, c.closeButton);
        // Nothing but the call under way: a link that waited long for the held answer may have sent that
        // same command again (its own repeat, on the same or a new connection), which the PPEKK reads only
        // once it answers the first.
        const std::vector<ppekk::ReceivedCommand> sent = sim.commands();
        const std::string held = gate.heldFrame();
        for (std::size_t i = commands; i < sent.size(); ++i) EXPECT_EQ(sent[i].frame, held) << i;
        // The load never got as far as the tray.
        EXPECT_EQ(trace().find("tray\t1\t"), std::string::npos) << trace();
        gate.release();
        sim.onCommand({});
    }
}

class CloseDuringABillTest : public WindowedProgramTest {
  protected:
    // Loads, takes a bill whose registration the PPEKK executes but answers only once released, and
    // asks the program to stop while the answer is held.
    void closeWhileTheBillWaits() {
        ASSERT_NO_FATAL_FAILURE(startFresh(kBillReadTimeoutMs));
        ASSERT_NO_FATAL_FAILURE(waitUntilLoaded());
        gate.arm(sim, 0x22);  // the paragon's end: the PPEKK registers the document
        app_test::writeFile(file("in/.blocek.tmp"), app_test::kSale);
        std::filesystem::rename(file("in/.blocek.tmp"), file("in/blocek.txt"));
        ASSERT_TRUE(gate.waitHeld(std::chrono::seconds(30))) << trace();
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        ASSERT_TRUE(app_test::waitUntil([&] { return trayHidden() || exited(); }, std::chrono::seconds(30)))
            << trace();
    }
    std::size_t registered() const { return app_test::registeredSales(file("Sales/sales.db")); }

    AnswerGate gate;
};

TEST_F(CloseDuringABillTest, AnAnswerAfterTheCloseRegistersTheSaleBeforeTheEnd) {
    ASSERT_NO_FATAL_FAILURE(closeWhileTheBillWaits());
    gate.release();
    expectCleanEnd(kCloseLimit);
    EXPECT_EQ(registered(), 1u);
    EXPECT_EQ(infoText().substr(0, 3), "1\r\n");
}

TEST_F(CloseDuringABillTest, WithoutAnAnswerTheSaleStaysPendingForTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(closeWhileTheBillWaits());
    expectCleanEnd(kCloseLimit);
    // The PPEKK registered the document, but the program never heard of it: not counted.
    EXPECT_EQ(sim.registered().size(), 1u);
    EXPECT_EQ(registered(), 0u);
    // Still pending, marked as holding every payment the PPEKK acknowledged.
    EXPECT_EQ(test_support::queryRows(file("Sales/sales.db"), "SELECT errCode FROM Receipt"),
              std::vector<std::string>{"-1019"});
    EXPECT_NE(infoText().substr(0, 3), "1\r\n");
    gate.release();
    sim.onCommand({});

    // The next start's receipt settles it by the PPEKK's documents.
    ASSERT_NO_FATAL_FAILURE(startFresh());
    ASSERT_NO_FATAL_FAILURE(waitUntilLoaded());
    ASSERT_TRUE(dropBill(app_test::kSale)) << trace();
    EXPECT_TRUE(app_test::waitUntil([&] { return registered() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(sim.registered().size(), 2u);
}

}  // namespace
