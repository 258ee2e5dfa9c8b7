// The coin count and location forms end to end in the windowed bridge's entry routine (its test host,
// with a real model on the simulated PPEKK): each opened from its tray menu item by the widget script, a
// count printed and a location registered.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/Cp1250Literal.h"
#include "platform/MessageBus.h"
#include "platform/ProgramFolder.h"
#include "ppekk_sim.h"
#include "tests/support/FileBytes.h"

namespace {

// Waits until `path` holds `text` or the host ends; false after a minute.
bool waitFor(const std::string& path, const std::string& text, QProcess& host) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The whole file is read again on each pass, since another process is writing it. The text is
    // looked for before the host's state, so a text that is already there counts even if the host
    // has ended.
    while (test_support::readFile(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline || host.state() == QProcess::NotRunning) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The host is a separate process, so the test steers it only through files: it appends lines to
// the script, waits for their effect in debug.txt and finally reads the trace.
TEST(LocationEndToEndTest, CoinCountAndLocationFromTheirTrayMenuItems) {
    // `dir` serves as the host's program folder, while `scratch` keeps the test's script, answers,
    // trace and message bus out of it.
    QTemporaryDir dir, scratch;
    ASSERT_TRUE(dir.isValid() && scratch.isValid());
    ppekk::Sim sim;
    // A ready PPEKK with a CHDU, which the bill worker tests before each bill.
    sim.variable("F11", "F11;1;2;3;4;4;6;115");
    sim.variable("B11", "B11;CHDU-1;2.0;17;4;5;1000;900;8;9;10;11");
    sim.variable("F92", "F92;1;0;0;1;0;0");
    test_support::writeFile(dir.filePath("config.ini").toStdString(), "[GENERAL]\r\ndebug=1\r\n");
    const QString script = scratch.filePath("script.txt");
    // Fields are separated by tabs: action, form, widget and, where needed, a value. The 4 entered
    // in editEuro2 is what makes the slip's total 8.00 EUR, four times two.
    test_support::writeFile(script.toStdString(),
                            "click\tformMain\tMincovka1\n"
                            "text\tformMincovka\teditEuro2\t4\n"
                            "click\tformMincovka\tButton1\n");
    test_support::writeFile(scratch.filePath("answers.txt").toStdString(), "");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(platform::kProgramDirVariable, dir.path());
    env.insert(platform::kBusDirVariable, scratch.filePath("wm"));
    // Lets the host create its windows on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LC_ALL", "C");
    env.insert("ZELVO_UI_TRACE", scratch.filePath("trace.txt"));
    env.insert("ZELVO_UI_SCRIPT", script);
    env.insert("ZELVO_UI_ANSWERS", scratch.filePath("answers.txt"));
    env.insert("SHELL_HOST_PPEKK", QString::fromStdString(sim.address()));
    env.insert("SHELL_HOST_BILLS", "2");
    QProcess host;
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    host.start(SHELL_HOST_PATH, {});
    const std::string debugPath = dir.filePath("debug.txt").toStdString();
    // The total line is 40 characters wide before its line end: 6 for the word, 22 spaces and 12
    // for the amount with its currency.
    const std::string slipEnd = "Celkom" + std::string(22, ' ') + "    8.00 EUR\r\n";
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows, and "\x1Be" would be read as one number.
    const std::string location =
        "\x1BG\r\n^AMNitra^k\r\n^ASDlha^k\r\n\x1B"
        "e";
    EXPECT_TRUE(waitFor(debugPath, slipEnd, host));
    // Appending keeps the lines already there. The temporary stream closes at the end of the
    // statement, so the new lines are in the file before the wait begins.
    std::ofstream(script.toStdString(), std::ios::app) << "key\tformMincovka\teditEuro1\tEscape\n"
                                                          "click\tformMain\tPoloha1\n"
                                                          "text\tformLocation\teditCity\tNitra\n"
                                                          "text\tformLocation\teditStreet\tDlha\n"
                                                          "click\tformLocation\tbtnSave\n";
    EXPECT_TRUE(waitFor(debugPath, location, host));
    // Sent even if a wait above failed, since those checks do not stop the test and the host needs
    // this line to close.
    std::ofstream(script.toStdString(), std::ios::app)
        << "key\tformLocation\teditCity\tEscape\nclose\tformMain\n";
    ASSERT_TRUE(host.waitForFinished(60000)) << "the host did not end";
    EXPECT_EQ(host.exitCode(), 0);

    const std::string trace = test_support::readFile(scratch.filePath("trace.txt").toStdString());
    // Ten is the sum of the script lines written above: three at the start, five for the location
    // and two to close. A line added to the script must raise this limit.
    for (int line = 1; line <= 10; ++line)
        EXPECT_NE(trace.find("script\t" + std::to_string(line) + "\tok"), std::string::npos) << line << "\n"
                                                                                             << trace;
    const std::string debug = test_support::readFile(debugPath);
    EXPECT_NE(debug.find(slipEnd), std::string::npos) << debug;
    // The order matters: the coin count must have been printed before the location. That the
    // location was printed at all is checked by the wait for it above.
    EXPECT_LT(debug.find(slipEnd), debug.find(location)) << debug;
}

}  // namespace
