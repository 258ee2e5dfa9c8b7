// The diagnostic form end to end: the windowed bridge's entry routine, through its test host, on the
// offscreen platform against the simulated PPEKK, driven by the widget script and read from the trace.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "platform/ProgramFolder.h"
#include "ppekk_sim.h"
#include "tests/support/FileBytes.h"

namespace {

// Returns the lines that begin with the prefix, in the order of the trace and without their line
// ends. An empty trace gives an empty result. With the prefix "box", a line that has the word
// further on is not taken.
std::vector<std::string> traceLines(const std::string& trace, const std::string& prefix) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while (at < trace.size()) {
        const std::size_t end = trace.find('\n', at);
        // The last line may lack its line end; it is then taken up to the end of the text.
        const std::string line = trace.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a starts-with test.
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
        // Without this stop the next start would be computed from npos, which wraps round to 0 and
        // would begin the trace again.
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return found;
}

// All input files are written before the host starts, and the script closes the main window
// itself, so the test only waits for the process to end and then reads what it left behind.
TEST(OperatorFormsHostTest, InfoFromItsMenuItemReportsTheDeviceVersions) {
    ppekk::Sim sim;
    sim.readyForReceipts();
    sim.variable("F11", "F11;1;2;3;4;4;6;PPEKK-3.1.7");
    sim.variable("B11", "B11;SN-77;CHDU-2.4;17;4;5;1000;900;8;9;10;11");
    sim.variable("B31", "B31;31122027");
    // The name is cut from the answer: "122;10" sets variable 122. The rates come back in the
    // report in this order, as 20,10,0,0,0.
    for (const char* r : {"121;20", "122;10", "123;0", "124;0", "125;0"}) sim.variable(std::string(r, 3), r);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto path = [&](const char* name) { return dir.filePath(name).toStdString(); };
    // The host learns the address of the simulated PPEKK from this file, so it must be written
    // after the simulator exists.
    test_support::writeFile(path("qorvcfg.ini"),
                            "[GENERAL]\r\nconfigured=1\r\ndevNum=1\r\n[TCP]\r\nhost=" + sim.address() +
                                "\r\nlocalhost=0\r\nconnTimeout=2000\r\nreadTimeout=5000\r\n"
                                "[PPEKK]\r\nstartupDelay=0\r\n");
    test_support::writeFile(path("config.ini"), "[GENERAL]\r\nappDelay=0\r\nlang=EN\r\n[PATHS]\r\ninfoPath=" +
                                                    dir.path().toStdString() +
                                                    "\r\n[LISTENER]\r\ntype=1\r\ntcpPort=12000\r\n");
    // The steps depend on their order: each form is opened from the menu, pictured while open and
    // then closed. Without the last line the host would go on running until the time limit.
    test_support::writeFile(path("script.txt"),
                            "click\tformMain\tInfo1\n"
                            "grab\tformInfo\t" +
                                path("info.png") +
                                "\n"
                                "key\tformInfo\tmemoInfo\tEscape\n"
                                "click\tformMain\tmenuItemPrehlady\n"
                                "read\tFormPrehlad\teditCopyNum\n"
                                "grab\tFormPrehlad\t" +
                                path("prehlad.png") +
                                "\n"
                                "close\tFormPrehlad\n"
                                "close\tformMain\n");
    // No answers are prepared because no box is expected; the check for box lines below confirms
    // that none came.
    test_support::writeFile(path("answers.txt"), "");

    // The host inherits the surroundings of the test, and the entries below add to them or replace
    // them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(platform::kProgramDirVariable, dir.path());
    // The bus folder lies in this run's temporary folder, so the host shares no bus with other
    // programs.
    env.insert("ZELVO_WM_DIR", dir.filePath("bus"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZELVO_UI_TRACE", dir.filePath("trace.txt"));
    env.insert("ZELVO_UI_ANSWERS", dir.filePath("answers.txt"));
    env.insert("ZELVO_UI_SCRIPT", dir.filePath("script.txt"));
    env.insert("SHELL_HOST_MENU", "1");
    QProcess host;
    host.setProcessEnvironment(env);
    host.setWorkingDirectory(dir.path());
    // The host's own output goes straight to that of the test, where it can be read when something
    // fails.
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    host.start(SHELL_HOST_PATH, {});
    // False also comes when the process could not be started. The host is killed and waited for,
    // so that no process outlives the test, and the trace shows how far the script got.
    if (!host.waitForFinished(60000)) {
        host.kill();
        host.waitForFinished();
        FAIL() << "the host did not end: " << test_support::readFile(path("trace.txt"));
    }
    EXPECT_EQ(host.exitCode(), 0);
    // Read only after the host has ended, so the trace is complete.
    const std::string trace = test_support::readFile(path("trace.txt"));

    const auto report = traceLines(trace, "text\tformInfo\tmemoInfo\t");
    // One report for one showing of the form; the loop below needs report[0] to exist.
    ASSERT_EQ(report.size(), 1u) << trace;
    // The doubled backslashes match the two characters that stand for a line break inside a traced
    // text.
    for (const char* part : {"\\nZELVO\\nEKASA_QV    1.00\\n\\nVersions: \\nDLL: ",
                             "\\nPPEKK: PPEKK-3.1.7\\nCHDU: CHDU-2.4\\n\\n", "31122027",
                             "DPH: 20,10,0,0,0 \\n", "TCP Server: 127.0.0.1 : 12000"})
        EXPECT_NE(report[0].find(part), std::string::npos) << part << "\n" << report[0];
    // The overview form took the last document's number at its showing.
    EXPECT_EQ(traceLines(trace, "text\tFormPrehlad\teditCopyNum\t"),
              std::vector<std::string>{"text\tFormPrehlad\teditCopyNum\t" + ppekk::Sim::documentNumber(0)});
    // A box would mean an error or a question that the script did not foresee.
    EXPECT_TRUE(traceLines(trace, "box").empty()) << trace;
    for (const auto& line : traceLines(trace, "script"))
        EXPECT_NE(line.find("\tok"), std::string::npos) << line;
    for (const char* png : {"info.png", "prehlad.png"}) {
        // Only the presence of a picture is checked, not what it shows.
        EXPECT_GT(QFileInfo(dir.filePath(png)).size(), 0) << png;
        if (const char* keep = std::getenv("KEEP_PNG_DIR"))
            QFile::copy(dir.filePath(png), QString(keep) + "/" + png);
    }
}

}  // namespace
