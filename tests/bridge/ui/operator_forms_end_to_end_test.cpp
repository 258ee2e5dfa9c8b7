// The operator forms end to end in the windowed bridge's entry routine (its test host on the offscreen
// platform against the simulated PPEKK), opened from the tray menu by the widget script and read from
// the trace and debug.txt.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "ppekk_sim.h"
#include "tests/bridge/ui/ShellHostRun.h"

namespace {

using test_support::ShellHostRun;

// A ready PPEKK with a CHDU, which the bill worker tests before each bill; the host's model on it; Yes
// to the close query.
void readySim(ppekk::Sim& sim, ShellHostRun& run) {
    // Each simulated reply repeats the variable's name as its first field, so the name is given
    // twice: once as the key and once inside the answer.
    sim.variable("F11", "F11;1;2;3;4;4;6;115");
    sim.variable("B11", "B11;CHDU-1;2.0;17;4;5;1000;900;8;9;10;11");
    sim.variable("F92", "F92;1;0;0;1;0;0");
    // The tests that call this helper find their slips in debug.txt in the same program folder, so
    // the file has to be there before the host starts.
    test_support::writeFile(run.programFile("config.ini"), "[GENERAL]\r\ndebug=1\r\n");
    // The address is passed through the environment, so this helper must run before run.start().
    run.setEnv("SHELL_HOST_PPEKK", QString::fromStdString(sim.address()));
    run.answers("yes\n");  // the close query, when the script closes the main window
}

TEST(OperatorFormsEndToEndTest, VkladFromTheTrayMenuPrintsADepositAndCloses) {
    ppekk::Sim sim;
    ShellHostRun run;
    readySim(sim, run);
    for (int i = 1; i <= 8; ++i)
        sim.variable("E7" + std::to_string(i), "E7" + std::to_string(i) + ";Platidlo " + std::to_string(i));
    run.setEnv("LC_ALL", "C");  // the full stop; the script types the comma, which the form turns into it
    run.start("click\tformMain\tVklad1\n");
    // The form asks the PPEKK for its tender names as it opens: what it shows is read once that ended.
    run.waitFor([&] {
        const std::string trace = run.trace();
        const auto shown = trace.find("window\tformOperations\tnormal");
        // The end of the wait is searched from the place where the form appeared, so a wait that
        // ended earlier does not count. Until the form is in the trace the condition stays false
        // and the polling goes on.
        return shown != std::string::npos && trace.find("wait\tend\t", shown) != std::string::npos;
    });
    run.appendScript(
        "read\tformOperations\tcomboPlatidla\n"
        "text\tformOperations\teditAmount\t25,5\n"
        "text\tformOperations\teditValue\t25,5\n"
        "read\tformOperations\tlabelLeft\n"
        "grab\tformOperations\t" +
        run.scratchFile("deposit.png") +
        "\n"
        "click\tformOperations\tbuttonPrint\n"
        "read\tformOperations\tformOperations\n");
    // The bill worker writes debug.txt after the form has handed the slip over; the window closes then.
    const std::string debugPath = run.programFile("debug.txt");
    // The literal is split before the last letter because a hex escape takes every hex digit that
    // follows; unsplit, e would become part of the escape.
    const std::string slip =
        "\x1BV^t\x1BP1 25.50 EUR\r\n\x1Bk 25.50\r\n\x1B"
        "e";
    run.waitFor([&] { return test_support::readFile(debugPath).find(slip) != std::string::npos; });
    // The slip's text in the file does not yet mean that the bill has ended, so the main window is
    // closed only after this second wait.
    run.waitForBillsEnded(1);
    run.appendScript("close\tformMain\n");
    ASSERT_EQ(run.finish(), 0) << "the host did not end: " << run.trace();

    const std::string trace = run.trace();
    // One opening click, seven appended lines and the close make nine.
    run.expectScriptRan(9);
    EXPECT_NE(trace.find("script\t2\tok\tPlatidlo 1"), std::string::npos) << trace;
    EXPECT_NE(trace.find("script\t5\tok\t0.00"), std::string::npos) << trace;
    EXPECT_EQ(run.formFlagsRead(8), "\t1\t0\t0") << trace;  // closed after the print

    const std::string debug = test_support::readFile(debugPath);
    // This must hold before the substr below: with a file shorter than the slip the unsigned
    // subtraction would wrap round.
    ASSERT_GE(debug.size(), slip.size()) << debug;
    EXPECT_EQ(debug.substr(debug.size() - slip.size()), slip);
    // The exact size shows that nothing else was written: 23 bytes stand before the slip and the
    // slip has 31, so the file has 54. A second slip would break this.
    EXPECT_EQ(debug.size(), 2 + 19 + 2 + slip.size());
}

// Three coins of 50 cents and two of 1 euro make 1.50 + 2.00 = 3.50, the sum expected in the label
// and on the slip.
TEST(OperatorFormsEndToEndTest, MincovkaFromTheTrayMenuPrintsTheCount) {
    ppekk::Sim sim;
    ShellHostRun run;
    readySim(sim, run);
    run.setEnv("LC_ALL", "C");
    run.start(
        "click\tformMain\tMincovka1\n"
        "text\tformMincovka\teditCent50\t3\n"
        "text\tformMincovka\teditEuro1\t2\n"
        "read\tformMincovka\tlabelAmount\n"
        "click\tformMincovka\tButton1\n");
    const std::string debugPath = run.programFile("debug.txt");
    // The total line is padded to the width of the rule under it: 6 letters, 22 spaces and 12
    // characters of amount make 40. The last letter again stands apart from the hex escape.
    const std::string tail =
        "Celkom" + std::string(22, ' ') + "    3.50 EUR\r\n" + std::string(40, '-') + "\r\n\x1Bp\x1B" + "e";
    run.waitFor([&] { return test_support::readFile(debugPath).find(tail) != std::string::npos; });
    run.waitForBillsEnded(1);
    // The form stays open after a print: Escape closes it, then the main window.
    run.appendScript(
        "read\tformMincovka\tformMincovka\nkey\tformMincovka\teditEuro1\tEscape\nclose\tformMain\n");
    ASSERT_EQ(run.finish(), 0) << "the host did not end: " << run.trace();

    const std::string trace = run.trace();
    run.expectScriptRan(8);
    EXPECT_NE(trace.find("script\t4\tok\t3.50"), std::string::npos) << trace;
    // The middle flag is 1 here and 0 in the deposit test, whose form closes itself after the
    // print.
    EXPECT_EQ(run.formFlagsRead(6), "\t1\t1\t0") << trace;  // still open

    const std::string debug = test_support::readFile(debugPath);
    // Each line is 40 characters wide. The euro line comes before the cent line although the
    // script fills in the cents first, and a whole sum is printed without decimals: 2 EUR, but
    // 1.50 EUR.
    const std::string lines =
        "     1 EUR  x        2 ks =        2 EUR\r\n    50 CENT x        3 ks =     1.50 EUR\r\n";
    // The pieces are searched as one text, so the two coin lines, the rule and the total must
    // follow each other with nothing between them.
    EXPECT_NE(debug.find(lines + std::string(40, '-') + "\r\n" + tail), std::string::npos) << debug;
    EXPECT_EQ(debug.rfind("\x1Bn\r\n"), debug.find("\x1Bn\r\n"));  // one slip
}

TEST(OperatorFormsEndToEndTest, CoinCountAndLocationFromTheirTrayMenuItems) {
    ppekk::Sim sim;
    ShellHostRun run;
    readySim(sim, run);
    run.setEnv("LC_ALL", "C");
    // This run prints two bills, the coin count and then the location.
    run.setEnv("SHELL_HOST_BILLS", "2");
    run.start(
        "click\tformMain\tMincovka1\n"
        "text\tformMincovka\teditEuro2\t4\n"
        "click\tformMincovka\tButton1\n");
    const std::string debugPath = run.programFile("debug.txt");
    // Builds a condition for waitFor. The text is copied into the inner lambda, which may outlive
    // the argument, while debugPath is held by reference and has to stay alive as long as the
    // condition is used.
    auto written = [&](const std::string& text) {
        return
            [&debugPath, text] { return test_support::readFile(debugPath).find(text) != std::string::npos; };
    };
    // Four coins of 2 euros make 8.00.
    const std::string slipEnd = "Celkom" + std::string(22, ' ') + "    8.00 EUR\r\n";
    const std::string location =
        "\x1BG\r\n^AMNitra^k\r\n^ASDlha^k\r\n\x1B"
        "e";
    run.waitFor(written(slipEnd));
    // The number is the total for the run, not for the last step: 1 after the coin count, 2 after
    // the location.
    run.waitForBillsEnded(1);
    // Escape closes the coin form before the location form is opened from the menu.
    run.appendScript(
        "key\tformMincovka\teditEuro1\tEscape\n"
        "click\tformMain\tPoloha1\n"
        "text\tformLocation\teditCity\tNitra\n"
        "text\tformLocation\teditStreet\tDlha\n"
        "click\tformLocation\tbtnSave\n");
    run.waitFor(written(location));
    run.waitForBillsEnded(2);
    run.appendScript("key\tformLocation\teditCity\tEscape\nclose\tformMain\n");
    ASSERT_EQ(run.finish(), 0) << "the host did not end: " << run.trace();

    // Three, five and two script lines make ten.
    run.expectScriptRan(10);
    const std::string debug = test_support::readFile(debugPath);
    EXPECT_NE(debug.find(slipEnd), std::string::npos) << debug;
    // Both slips are in the same file, the coin count first, so the second bill was added after
    // the first and did not replace it.
    EXPECT_LT(debug.find(slipEnd), debug.find(location)) << debug;
}

// The device's answers are set to values that are easy to recognise, and the test then looks for
// them in the report. It does not use readySim: the address of the simulated PPEKK goes in through
// qorvcfg.ini instead of the environment.
TEST(OperatorFormsEndToEndTest, InfoFromItsMenuItemReportsTheDeviceVersions) {
    ppekk::Sim sim;
    sim.readyForReceipts();
    sim.variable("F11", "F11;1;2;3;4;4;6;PPEKK-3.1.7");
    sim.variable("B11", "B11;SN-77;CHDU-2.4;17;4;5;1000;900;8;9;10;11");
    sim.variable("B31", "B31;31122027");
    // The first three characters are the variable's name: "121;20" becomes variable 121 with the
    // answer 121;20. The five rates appear in the report as 20,10,0,0,0.
    for (const char* r : {"121;20", "122;10", "123;0", "124;0", "125;0"}) sim.variable(std::string(r, 3), r);

    ShellHostRun run;
    test_support::writeFile(run.programFile("qorvcfg.ini"),
                            "[GENERAL]\r\nconfigured=1\r\ndevNum=1\r\n[TCP]\r\nhost=" + sim.address() +
                                "\r\nlocalhost=0\r\nconnTimeout=2000\r\nreadTimeout=5000\r\n"
                                "[PPEKK]\r\nstartupDelay=0\r\n");
    // The port set here is the one expected in the report's TCP Server line.
    test_support::writeFile(
        run.programFile("config.ini"),
        "[GENERAL]\r\nappDelay=0\r\nlang=EN\r\n[PATHS]\r\ninfoPath=" + run.dir.path().toStdString() +
            "\r\n[LISTENER]\r\ntype=1\r\ntcpPort=12000\r\n");
    run.setEnv("SHELL_HOST_MENU", "1");
    // The whole script is known beforehand, so nothing is appended later. Its last line is a click
    // on the menu item Ukon1, not a close of the main window, and finish() then waits for the host
    // to end.
    run.start(
        "read\tformMain\tStatusBar1Panel0\n"
        "click\tformMain\tInfo1\n"
        "grab\tformInfo\t" +
            run.scratchFile("info.png") +
            "\n"
            "key\tformInfo\tmemoInfo\tEscape\n"
            "click\tformMain\tmenuItemPrehlady\n"
            "read\tFormPrehlad\teditCopyNum\n"
            "grab\tFormPrehlad\t" +
            run.scratchFile("prehlad.png") +
            "\n"
            "close\tFormPrehlad\n"
            "click\tformMain\tUkon1\n",
        run.dir.path());
    ASSERT_EQ(run.finish(), 0) << "the host did not end: " << run.trace();

    const auto report = run.traceLines("text\tformInfo\tmemoInfo\t");
    // Exactly one line means that the report was put into the memo once; it also guards the use of
    // report[0] below.
    ASSERT_EQ(report.size(), 1u) << run.trace();
    // The product line carries the version the status bar shows.
    const std::string statusPrefix = "text\tformMain\tStatusBar1Panel0\t";
    const auto status = run.traceLines(statusPrefix);
    ASSERT_FALSE(status.empty()) << run.trace();
    // The last text set in the panel counts, as it may have changed during the run. Cutting off
    // the prefix leaves the bare version.
    const std::string version = status.back().substr(statusPrefix.size());
    EXPECT_EQ(version, "1.2.2");
    // A line break inside a traced text is written as a backslash and the letter n, so the whole
    // report stays on one trace line and the pattern needs a doubled backslash.
    EXPECT_NE(report[0].find("\\nZELVO\\nEKASA_QV    " + version + "\\n\\nVersions: \\nDLL: "),
              std::string::npos)
        << report[0];
    for (const char* part : {"\\nPPEKK: PPEKK-3.1.7\\nCHDU: CHDU-2.4\\n\\n", "31122027",
                             "DPH: 20,10,0,0,0 \\n", "TCP Server: 127.0.0.1 : 12000"})
        EXPECT_NE(report[0].find(part), std::string::npos) << part << "\n" << report[0];
    // The overview form took the last document's number at its showing.
    EXPECT_EQ(run.traceLines("text\tFormPrehlad\teditCopyNum\t"),
              std::vector<std::string>{"text\tFormPrehlad\teditCopyNum\t" + ppekk::Sim::documentNumber(0)});
    EXPECT_TRUE(run.traceLines("box").empty()) << run.trace();
    // Here the result of every script line is checked instead of their number.
    for (const auto& line : run.traceLines("script")) EXPECT_NE(line.find("\tok"), std::string::npos) << line;
    for (const char* png : {"info.png", "prehlad.png"}) {
        EXPECT_GT(QFileInfo(QString::fromStdString(run.scratchFile(png))).size(), 0) << png;
        // With KEEP_PNG_DIR set the pictures outlive the temporary folder. QFile::copy does not
        // overwrite, so a picture already there stays as it was.
        if (const char* keep = std::getenv("KEEP_PNG_DIR"))
            QFile::copy(QString::fromStdString(run.scratchFile(png)), QString(keep) + "/" + png);
    }
}

}  // namespace
