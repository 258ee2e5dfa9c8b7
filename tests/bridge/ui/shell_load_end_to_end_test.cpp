// The start-up load in the entry routine's test host with the real model: a second instance on the same
// program folder and bus, and a model factory that throws. The trace holds UTF-8.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "tests/bridge/ui/ShellHostRun.h"

namespace {

using test_support::ShellHostRun;

// The real model's load without a configured PPEKK link: its notice, then the tray.
void modelLoad(ShellHostRun& run) {
    test_support::writeFile(run.programFile("config.ini"),
                            "[GENERAL]\r\nappDelay=0\r\n[MESSAGES]\r\nidApp=RX7100N-shell\r\n");
    run.setEnv("SHELL_HOST_LOAD", "model");
}

bool wentToTray(const ShellHostRun& run) {
    return run.trace().find("balloon\tRX 7100\t") != std::string::npos;
}

TEST(ShellLoadEndToEndTest, ASecondInstanceShowsTheFatalBoxEndsAndBringsTheFirstBack) {
    ShellHostRun first;
    modelLoad(first);
    first.start("");
    first.waitFor([&] { return wentToTray(first); });
    ASSERT_TRUE(wentToTray(first)) << first.trace();
    EXPECT_EQ(first.traceLines("box"),
              std::vector<std::string>{"box\tnotice\tRX7100\t" +
                                       std::string("Prosím nakonfigurujte pripojenie na QORVU") + "\tok"});

    ShellHostRun second;
    modelLoad(second);
    second.setEnv(platform::kProgramDirVariable, first.dir.path());
    second.setEnv(platform::kBusDirVariable, first.scratch.filePath("wm"));
    second.start("");
    ASSERT_EQ(second.finish(), 0) << second.trace();
    EXPECT_EQ(second.traceLines("box"),
              std::vector<std::string>{"box\terror\tRX7100 Error\t" +
                                       std::string("Aplikácia je už spustená") + "\tok"});
    EXPECT_TRUE(second.traceLines("tray\t1").empty()) << second.trace();

    // The first one's window came back from the tray.
    first.waitFor([&] {
        const std::string t = first.trace();
        return t.find("window\tformMain\tnormal", t.find("window\tformMain\tminimized")) != std::string::npos;
    });
    const std::string t = first.trace();
    EXPECT_NE(t.find("window\tformMain\tnormal", t.find("window\tformMain\tminimized")), std::string::npos)
        << t;
    first.appendScript("click\tformMain\tUkon1\n");
    ASSERT_EQ(first.finish(), 0) << first.trace();
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(ShellLoadEndToEndTest, BusRecordsOnceTheModelExists) {
    ShellHostRun run;
    modelLoad(run);
    run.start("");
    run.waitFor([&] { return wentToTray(run); });
    ASSERT_TRUE(wentToTray(run)) << run.trace();

    ::setenv(platform::kBusDirVariable, run.scratch.filePath("wm").toUtf8().constData(), 1);
    platform::MessageBus bus;
    platform::WindowEndpoint sender(bus);
    const std::uint32_t bridge = bus.findWindow("RX7100N-shell");
    ::unsetenv(platform::kBusDirVariable);
    ASSERT_NE(bridge, 0u);
    // SC_CLOSE: to the tray again, without the close question.
    const std::size_t balloons = count(run.trace(), "balloon\tRX 7100\t");
    ASSERT_TRUE(sender.post(bridge, 0x0112, 0xF060, 0));
    run.waitFor([&] { return count(run.trace(), "balloon\tRX 7100\t") > balloons; });
    EXPECT_GT(count(run.trace(), "balloon\tRX 7100\t"), balloons) << run.trace();
    // The activate record of a second instance brings the window back.
    const std::size_t shown = count(run.trace(), "window\tformMain\tnormal");
    ASSERT_TRUE(sender.post(bridge, platform::kActivateMessage, 0, 0));
    run.waitFor([&] { return count(run.trace(), "window\tformMain\tnormal") > shown; });
    EXPECT_GT(count(run.trace(), "window\tformMain\tnormal"), shown) << run.trace();
    run.appendScript("click\tformMain\tUkon1\n");
    ASSERT_EQ(run.finish(), 0) << run.trace();
    EXPECT_TRUE(run.traceLines("box\tconfirmation").empty()) << run.trace();
}

TEST(ShellLoadEndToEndTest, AFactoryThatThrowsEndsWithItsBoxAndStatusZero) {
    ShellHostRun run;
    run.setEnv("SHELL_HOST_LOAD", "throw");
    run.start("");
    ASSERT_EQ(run.finish(), 0) << run.trace();
    const auto boxes = run.traceLines("box");
    ASSERT_EQ(boxes.size(), 1u) << run.trace();
    EXPECT_NE(boxes[0].find("the model cannot be made"), std::string::npos) << boxes[0];
    // The end steps were skipped.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(run.programFile("config.ini"))));
}

}  // namespace
