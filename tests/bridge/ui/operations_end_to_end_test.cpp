// The money operations form end to end in the windowed bridge's entry routine (its test host, with a
// real model on the simulated PPEKK): opened from the tray menu by the widget script, a deposit printed.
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

TEST(OperationsEndToEndTest, VkladFromTheTrayMenuPrintsADepositAndCloses) {
    QTemporaryDir dir, scratch;
    ASSERT_TRUE(dir.isValid() && scratch.isValid());
    ppekk::Sim sim;
    // A ready PPEKK with a CHDU, which the bill worker tests before each bill.
    sim.variable("F11", "F11;1;2;3;4;4;6;115");
    sim.variable("B11", "B11;CHDU-1;2.0;17;4;5;1000;900;8;9;10;11");
    sim.variable("F92", "F92;1;0;0;1;0;0");
    for (int i = 1; i <= 8; ++i)
        sim.variable("E7" + std::to_string(i), "E7" + std::to_string(i) + ";Platidlo " + std::to_string(i));
    test_support::writeFile(dir.filePath("config.ini").toStdString(), "[GENERAL]\r\ndebug=1\r\n");
    const QString script = scratch.filePath("script.txt");
    test_support::writeFile(script.toStdString(),
                            "click\tformMain\tVklad1\n"
                            "read\tformOperations\tcomboPlatidla\n"
                            "text\tformOperations\teditAmount\t25,5\n"
                            "text\tformOperations\teditValue\t25,5\n"
                            "read\tformOperations\tlabelLeft\n"
                            "grab\tformOperations\t" +
                                scratch.filePath("deposit.png").toStdString() +
                                "\n"
                                "click\tformOperations\tbuttonPrint\n"
                                "read\tformOperations\tformOperations\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(platform::kProgramDirVariable, dir.path());
    // A bus of its own: models of this test program hold the bridge's title on theirs.
    env.insert(platform::kBusDirVariable, scratch.filePath("wm"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LC_ALL", "C");  // the full stop; the script types the comma, which the form turns into it
    env.insert("ZELVO_UI_TRACE", scratch.filePath("trace.txt"));
    env.insert("ZELVO_UI_SCRIPT", script);
    test_support::writeFile(scratch.filePath("answers.txt").toStdString(), "");
    env.insert("ZELVO_UI_ANSWERS", scratch.filePath("answers.txt"));  // a box never waits
    env.insert("SHELL_HOST_PPEKK", QString::fromStdString(sim.address()));
    QProcess host;
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    host.start(SHELL_HOST_PATH, {});
    // The bill worker writes debug.txt after the form has handed the slip over; the window closes then.
    const std::string debugPath = dir.filePath("debug.txt").toStdString();
    const std::string slip =
        "\x1BV^t\x1BP1 25.50 EUR\r\n\x1Bk 25.50\r\n\x1B"
        "e";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (test_support::readFile(debugPath).find(slip) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline && host.state() != QProcess::NotRunning)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(script.toStdString(), std::ios::app) << "close\tformMain\n";
    ASSERT_TRUE(host.waitForFinished(60000)) << "the host did not end";
    EXPECT_EQ(host.exitCode(), 0);

    const std::string trace = test_support::readFile(scratch.filePath("trace.txt").toStdString());
    for (int line = 1; line <= 9; ++line)
        EXPECT_NE(trace.find("script\t" + std::to_string(line) + "\tok"), std::string::npos) << line << "\n"
                                                                                             << trace;
    EXPECT_NE(trace.find("script\t2\tok\tPlatidlo 1"), std::string::npos) << trace;
    EXPECT_NE(trace.find("script\t5\tok\t0.00"), std::string::npos) << trace;
    // Closed after the print: not visible.
    const auto read = trace.find("script\t8\tok\t");
    ASSERT_NE(read, std::string::npos) << trace;
    EXPECT_EQ(trace.substr(trace.find('\n', read) - 6, 6), "\t1\t0\t0") << trace;

    const std::string debug = test_support::readFile(debugPath);
    ASSERT_GE(debug.size(), slip.size()) << debug;
    EXPECT_EQ(debug.substr(debug.size() - slip.size()), slip);
    EXPECT_EQ(debug.size(), 2 + 19 + 2 + slip.size());
}

}  // namespace
