// The bridge's windows while the PPEKK is silent, in the entry routine's test host with the real model:
// each window or command that calls the device is opened or pressed by the widget script, and while its
// call waits the main window still answers the script and paints; the call ends with its text after the
// link's time-out.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <string>
#include <vector>

#include "platform/MessageBus.h"
#include "ppekk_sim.h"
#include "tests/bridge/ui/ShellHostRun.h"

namespace {

using test_support::ShellHostRun;

struct SlowCase {
    const char* name;
    // Opens the window or presses the command; the call then waits on the silent PPEKK.
    std::string press;
    // The trace's line, after the wait, that shows the handler went on with the call's failure.
    std::string afterWait;
    // Closes what the press left open (empty: nothing).
    std::string close;
    // The answers to the questions asked; the last one is the exit command's.
    std::string answers = "yes\n";
    // The program ends with the exit command, or by the operator's answer with this status.
    int exitStatus = 0;
};

std::size_t count(const std::string& text, const std::string& part, std::size_t from) {
    std::size_t n = 0;
    for (auto at = text.find(part, from); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// True when the script's line `n` was answered while a wait was under way.
bool answeredDuringAWait(const std::string& trace, int n, std::size_t from) {
    const std::size_t answered = trace.find("script\t" + std::to_string(n) + "\tok", from);
    if (answered == std::string::npos) return false;
    const std::string before = trace.substr(from, answered - from);
    return count(before, "wait\tstart\t", 0) > count(before, "wait\tend\t", 0);
}

class SlowPpekkTest : public testing::TestWithParam<SlowCase> {
  protected:
    // A ready PPEKK for the load; short link time-outs so that the silent calls end soon.
    void startLoaded() {
        sim.readyForReceipts();
        sim.variable("F11", "F11;1;2;3;4;4;6;PPEKK-3.1.7");
        sim.variable("B11", "B11;SN-77;CHDU-2.4;17;4;5;1000;900;8;9;10;11");
        sim.variable("B31", "B31;31122027");
        test_support::writeFile(run.programFile("qorvcfg.ini"),
                                "[GENERAL]\r\nconfigured=1\r\ndevNum=1\r\n[TCP]\r\nhost=" + sim.address() +
                                    "\r\nlocalhost=0\r\nconnTimeout=500\r\nreadTimeout=1500\r\n"
                                    "[PPEKK]\r\nstartupDelay=0\r\n");
        test_support::writeFile(run.programFile("config.ini"),
                                "[GENERAL]\r\nappDelay=0\r\nlang=EN\r\n[MESSAGES]\r\nidApp=RX7100N-slow\r\n");
        run.setEnv("SHELL_HOST_LOAD", "model");
        run.start("", run.dir.path());
        run.waitFor([&] { return run.trace().find("balloon\tRX 7100\t") != std::string::npos; });
        ASSERT_NE(run.trace().find("balloon\tRX 7100\t"), std::string::npos) << run.trace();
        // Back from the tray, as a second instance brings it.
        ::setenv(platform::kBusDirVariable, run.scratch.filePath("wm").toUtf8().constData(), 1);
        platform::MessageBus bus;
        platform::WindowEndpoint sender(bus);
        const std::uint32_t bridge = bus.findWindow("RX7100N-slow");
        ::unsetenv(platform::kBusDirVariable);
        ASSERT_NE(bridge, 0u);
        ASSERT_TRUE(sender.post(bridge, platform::kActivateMessage, 0, 0));
        run.waitFor([&] { return run.trace().find("window\tformMain\tnormal") != std::string::npos; });
    }
    // Nothing answered but the link's presence probe: each read ends with the link library's time-out.
    void silence() {
        for (int code = 0; code < 256; ++code) sim.silent(static_cast<unsigned char>(code));
    }

    ppekk::Sim sim;
    ShellHostRun run;
};

TEST_P(SlowPpekkTest, TheMainWindowAnswersAndPaintsWhileTheCallWaits) {
    const SlowCase& c = GetParam();
    startLoaded();
    if (HasFatalFailure()) return;
    run.answers(c.answers);
    silence();
    const std::size_t mark = run.trace().size();
    int lines = 0;
    auto line = [&](const std::string& text) {
        run.appendScript(text + "\n");
        return ++lines;
    };
    line(c.press);
    run.waitFor([&] { return run.trace().find("wait\tstart\t", mark) != std::string::npos; });
    const std::string png = run.scratchFile("main.png");
    const int read = line("read\tformMain\tStatusBar1Panel1");
    const int grab = line("grab\tformMain\t" + png);
    // Every wait over and the handler's text shown.
    run.waitFor([&] {
        const std::string t = run.trace();
        return t.find(c.afterWait, mark) != std::string::npos &&
               (c.exitStatus != 0 || count(t, "wait\tstart\t", mark) == count(t, "wait\tend\t", mark));
    });
    if (c.exitStatus == 0) {
        if (!c.close.empty()) line(c.close);
        line("click\tformMain\tUkon1");
    }
    ASSERT_EQ(run.finish(), c.exitStatus) << run.trace().substr(mark);

    const std::string trace = run.trace();
    EXPECT_TRUE(answeredDuringAWait(trace, read, mark)) << trace.substr(mark);
    EXPECT_TRUE(answeredDuringAWait(trace, grab, mark)) << trace.substr(mark);
    EXPECT_NE(trace.find("script\t" + std::to_string(read) + "\tok\tConnected\t1\t1", mark),
              std::string::npos)
        << trace.substr(mark);
    const QImage picture(QString::fromStdString(png));
    ASSERT_FALSE(picture.isNull());
    // Painted: not a single colour.
    EXPECT_NE(picture.pixel(picture.width() / 2, picture.height() / 2), picture.pixel(2, 2));
    if (const char* keep = std::getenv("KEEP_PNG_DIR"))
        QFile::copy(QString::fromStdString(png), QString(keep) + "/" + c.name + ".png");
    // The handler went on with the call's failure once the link had timed out.
    const std::size_t firstWait = trace.find("wait\tstart\t", mark);
    EXPECT_GT(trace.find(c.afterWait, mark), firstWait) << trace.substr(mark);
    for (const auto& reply : run.traceLines("script"))
        EXPECT_EQ(reply.find("\terror\t"), std::string::npos) << reply << "\n" << trace.substr(mark);
}

// SIGTERM while a command's call waits: the close path begins at once, the call ends with the link's
// time-out, the handler shows its failure, then the program ends.
TEST_F(SlowPpekkTest, AStopSignalDuringTheWaitEndsTheProgramAfterTheCall) {
    startLoaded();
    if (HasFatalFailure()) return;
    silence();
    const std::size_t mark = run.trace().size();
    run.appendScript("click\tformMain\tCHDUInfo1\n");
    run.waitFor([&] { return run.trace().find("wait\tstart\t", mark) != std::string::npos; });
    run.terminate();
    ASSERT_EQ(run.finish(), 0) << run.trace().substr(mark);
    const std::string trace = run.trace();
    const std::size_t end = trace.find("wait\tend\t", mark);
    ASSERT_NE(end, std::string::npos) << trace.substr(mark);
    EXPECT_NE(trace.find("box\terror\t", end), std::string::npos) << trace.substr(mark);
    // The close path began at the signal, as during a bill; the call still ended before the program.
    const std::size_t hidden = trace.find("window\tformMain\thidden", mark);
    EXPECT_LT(hidden, end) << trace.substr(mark);
}

// The error box of a failed command, or the form showing what it has once its read failed.
INSTANTIATE_TEST_SUITE_P(
    Windows, SlowPpekkTest,
    testing::Values(
        SlowCase{"Info", "click\tformMain\tInfo1", "text\tformInfo\tmemoInfo\t", "close\tformInfo"},
        SlowCase{"ChduInfo", "click\tformMain\tCHDUInfo1", "box\terror\t", ""},
        SlowCase{"Prehlad", "click\tformMain\tmenuItemPrehlady", "wait\tend\t", "close\tFormPrehlad"},
        SlowCase{"Vklad", "click\tformMain\tVklad1", "wait\tend\t", "close\tformOperations"},
        SlowCase{"XReport", "click\tformMain\tmenuItemXReport", "box\terror\t", ""},
        // The link's time-out question; No ends the program.
        SlowCase{"PrinterConnection", "click\tformMain\tPripojenieKV71001",
                 "box\tquestion\tRX7100\tTimeout pri komunikacii DLL a PPEKK", "", "no\n", 3}),
    [](const testing::TestParamInfo<SlowCase>& info) { return std::string(info.param.name); });

}  // namespace
