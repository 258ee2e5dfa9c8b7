// The coin count form end to end in the windowed bridge's entry routine (its test host, with a real
// model on the simulated PPEKK): opened from the tray menu by the widget script, a count printed.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/MessageBus.h"
#include "platform/ProgramFolder.h"
#include "ppekk_sim.h"
#include "tests/support/FileBytes.h"

namespace {

// Starts the bridge's host as a separate process against a simulated PPEKK and steers it only
// through files and environment variables. A widget script opens the coin count form, enters 3
// pieces of 50 cents and 2 of 1 euro, and prints; the test polls debug.txt for the end of the
// slip, then appends the lines that close the host. Once the process has ended, the trace shows
// how each script line went and debug.txt what was printed.
TEST(MincovkaEndToEndTest, MincovkaFromTheTrayMenuPrintsTheCount) {
    QTemporaryDir dir, scratch;
    ASSERT_TRUE(dir.isValid() && scratch.isValid());
    ppekk::Sim sim;
    // A ready PPEKK with a CHDU, which the bill worker tests before each bill.
    sim.variable("F11", "F11;1;2;3;4;4;6;115");
    sim.variable("B11", "B11;CHDU-1;2.0;17;4;5;1000;900;8;9;10;11");
    sim.variable("F92", "F92;1;0;0;1;0;0");
    test_support::writeFile(dir.filePath("config.ini").toStdString(), "[GENERAL]\r\ndebug=1\r\n");
    const QString script = scratch.filePath("script.txt");
    test_support::writeFile(script.toStdString(),
                            "click\tformMain\tMincovka1\n"
                            "text\tformMincovka\teditCent50\t3\n"
                            "text\tformMincovka\teditEuro1\t2\n"
                            "read\tformMincovka\tlabelAmount\n"
                            "click\tformMincovka\tButton1\n");
    test_support::writeFile(scratch.filePath("answers.txt").toStdString(), "");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(platform::kProgramDirVariable, dir.path());
    env.insert(platform::kBusDirVariable, scratch.filePath("wm"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LC_ALL", "C");
    env.insert("ZELVO_UI_TRACE", scratch.filePath("trace.txt"));
    env.insert("ZELVO_UI_SCRIPT", script);
    env.insert("ZELVO_UI_ANSWERS", scratch.filePath("answers.txt"));
    env.insert("SHELL_HOST_PPEKK", QString::fromStdString(sim.address()));
    QProcess host;
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    host.start(SHELL_HOST_PATH, {});
    const std::string debugPath = dir.filePath("debug.txt").toStdString();
    // The total is 2 x 1.00 + 3 x 0.50 = 3.50. The final "e" is a separate literal because a hex
    // escape takes in every hex digit that follows, so it would otherwise become part of \x1B.
    const std::string tail =
        "Celkom" + std::string(22, ' ') + "    3.50 EUR\r\n" + std::string(40, '-') + "\r\n\x1Bp\x1B" + "e";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Stops early when the host has exited, so a crash at start does not cost the full minute.
    while (test_support::readFile(debugPath).find(tail) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline && host.state() != QProcess::NotRunning)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The form stays open after a print: Escape closes it, then the main window.
    std::ofstream(script.toStdString(), std::ios::app)
        << "read\tformMincovka\tformMincovka\nkey\tformMincovka\teditEuro1\tEscape\nclose\tformMain\n";
    ASSERT_TRUE(host.waitForFinished(60000)) << "the host did not end";
    EXPECT_EQ(host.exitCode(), 0);

    const std::string trace = test_support::readFile(scratch.filePath("trace.txt").toStdString());
    // Five lines were written before the start and three appended later, so the trace numbers them
    // 1 to 8.
    for (int line = 1; line <= 8; ++line)
        EXPECT_NE(trace.find("script\t" + std::to_string(line) + "\tok"), std::string::npos) << line << "\n"
                                                                                             << trace;
    EXPECT_NE(trace.find("script\t4\tok\t3.50"), std::string::npos) << trace;
    const auto read = trace.find("script\t6\tok\t");
    ASSERT_NE(read, std::string::npos) << trace;
    EXPECT_EQ(trace.substr(trace.find('\n', read) - 6, 6), "\t1\t1\t0") << trace;  // still open

    const std::string debug = test_support::readFile(debugPath);
    const std::string lines =
        "     1 EUR  x        2 ks =        2 EUR\r\n    50 CENT x        3 ks =     1.50 EUR\r\n";
    EXPECT_NE(debug.find(lines + std::string(40, '-') + "\r\n" + tail), std::string::npos) << debug;
    // The first and the last occurrence being at the same position rules out a second slip.
    EXPECT_EQ(debug.rfind("\x1Bn\r\n"), debug.find("\x1Bn\r\n"));  // one slip
}

}  // namespace
