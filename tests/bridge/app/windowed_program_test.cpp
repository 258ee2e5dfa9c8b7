// The RX7100N program with its windows, as its own process on Qt's offscreen platform, driven by the
// widget script and read from the trace: the load, a bill, and the two ways it ends without a question.
#include "ProgramFixture.h"

namespace {

using app_test::ProgramTest;

class WindowedProgramTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        headless = false;
        sim.variable("B31", "B31;31122099");  // a certificate far from its end: no notice
        extraEnv = {"ZELVO_UI_TRACE=" + file("trace.txt"), "ZELVO_UI_SCRIPT=" + file("script.txt"),
                    "ZELVO_UI_ANSWERS=" + file("answers.txt")};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    std::string trace() const { return app_test::readFile(file("trace.txt")); }
    // The load has ended: the tray icon is blue and the window went to the tray with its balloon.
    bool loaded() const {
        const std::string t = trace();
        const auto tray = t.find("tray\t1\t0\n");
        return tray != std::string::npos && t.find("balloon\tRX 7100\t", tray) != std::string::npos;
    }
    // Runs the program from fresh settings until its load has ended and a bill was registered.
    void runUntilABillIsTaken() {
        for (const char* name : {"trace.txt", "script.txt", "answers.txt"})
            app_test::writeFile(file(name), "");
        writeSettings();
        qorvcfg = app_test::readFile(file("qorvcfg.ini"));
        config = app_test::readFile(file("config.ini"));
        ASSERT_TRUE(start());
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
    // Ended with status 0 after its end steps: both settings files written back.
    void expectCleanEnd() {
        ASSERT_TRUE(waitForExit(std::chrono::seconds(60))) << trace();
        ASSERT_TRUE(WIFEXITED(status)) << trace();
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_NE(app_test::readFile(file("config.ini")), config);
        EXPECT_NE(app_test::readFile(file("config.ini")).find("saveToJournal=1"), std::string::npos);
        EXPECT_NE(app_test::readFile(file("qorvcfg.ini")), qorvcfg);
        EXPECT_EQ(trace().find("box\t"), std::string::npos) << trace();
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

}  // namespace
