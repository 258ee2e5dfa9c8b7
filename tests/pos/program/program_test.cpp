// kv_desk_7100 as its own process on Qt's offscreen platform, beside the scripted bridge peer in this
// process, on a private bus, driven and watched through the form layer's script, answers and trace.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "BridgePeer.h"
#include "tests/pos/ProcessFixture.h"

namespace {

using namespace std::chrono_literals;

using test_support::waitUntil;

class ProgramTest : public pos_process::ProcessTest {
  protected:
    ProgramTest() {
        ::mkdir(dir.file("shared").c_str(), 0755);
        for (const char* name : {"kv7100_sk.msg", "kv7100_sk.lng"}) copyProgramFile(name);
        writeSettings("");
        writeManager("");
        peer.publish(dir.file("bus"), "KV8200S");
        peer.start(10ms);
    }
    ~ProgramTest() override { peer.stop(); }
    void writeSettings(const std::string& extra) {
        ScratchDir::write(dir.file("cennik/pokladna.ini"),
                          "[CONFIG]\r\nKV_DESK=" + dir.file("shared/blocek.txt") +
                              "\r\nLAN_DC=5000\r\nLAN_INFO=5000\r\nLAN_REPEAT=20\r\n" + extra +
                              "[POKL]\r\nLEFT=7\r\n");
    }
    void writeManager(const std::string& extra) {
        ScratchDir::write(dir.file("lm7100_cfg.ini"),
                          "[CONFIG]\r\nopozdenie=0\r\npath_err=" + dir.file("fm_err.txt") + "\r\n" + extra);
    }
    // Starts the program n with its own trace, answers and script files.
    pid_t start(int n, const std::string& answers) {
        const std::string script = dir.file("script" + std::to_string(n) + ".txt");
        ScratchDir::write(script, "");
        return startRun(KV_DESK_PATH, n, answers, {"ZELVO_UI_SCRIPT=" + script});
    }
    bool traced(int n, const std::string& line) {
        return waitUntil([&] { return trace(n).find(line) != std::string::npos; }, 30s);
    }
    void script(int n, const std::string& line) {
        const std::string path = dir.file("script" + std::to_string(n) + ".txt");
        ScratchDir::write(path, ScratchDir::read(path) + line + "\n");
    }
    // Started, detected (the tray shows the bridge reachable) and past the start-up timer's first tick.
    bool running(int n) { return traced(n, "tray\t1\t0") && traced(n, "text\tSLM7100\tL_dokl\t"); }
    // Script lines 1-6 of run n: the sales screen, a new document and one line of two loaves at 1.20.
    void enterASale(int n) {
        const std::vector<std::string> steps = {
            "click\tSLM7100\tpop_pokladna",
            "click\tForm_predaj_medic\tIns_Nova",
            "text\tForm_predaj_medic\tEdit_nazov\tChlieb",
            "text\tForm_predaj_medic\tEdit_jc\t1.20",
            "text\tForm_predaj_medic\tEdit_pocet\t2",
            "key\tForm_predaj_medic\tEdit_pocet\tReturn",
        };
        for (std::size_t i = 0; i < steps.size(); ++i) {
            script(n, steps[i]);
            ASSERT_TRUE(traced(n, "script\t" + std::to_string(i + 1) + "\tok")) << trace(n);
        }
    }

    bridge_peer::Peer peer{dir.file("shared")};
};

TEST_F(ProgramTest, StartsDetectsHidesAndEndsOnACloseAnsweredYes) {
    const pid_t program = start(1, "yes\n");
    ASSERT_TRUE(running(1)) << trace(1);
    script(1, "read\tSLM7100\tSLM7100");
    ASSERT_TRUE(traced(1, "script\t1\tok\teKASA\t")) << trace(1);
    EXPECT_NE(trace(1).find("script\t1\tok\teKASA\t1\t0"), std::string::npos) << trace(1);  // hidden
    // Detection asked for the status, the document, the build and the rates.
    const auto commands = peer.commands();
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[0],
              "\x1B\x11\x1B"
              "e");

    script(1, "click\tSLM7100\tUkonenieaplikcie1");
    EXPECT_EQ(exitStatus(program, 30s), 0) << trace(1);
    EXPECT_NE(trace(1).find("box\tpos\t"), std::string::npos);
    EXPECT_NE(ScratchDir::read(dir.file("fm_err.txt")).find(") To end by user \r\n"), std::string::npos);
    // The layout went back into pokladna.ini, its other keys kept.
    const std::string settings = ScratchDir::read(dir.file("cennik/pokladna.ini"));
    EXPECT_NE(settings.find("LEFT=7"), std::string::npos) << settings;
    EXPECT_NE(settings.find("HEIGHT=0"), std::string::npos) << settings;
    EXPECT_NE(settings.find("LAN_REPEAT=20"), std::string::npos) << settings;
}

TEST_F(ProgramTest, ACloseAnsweredNoKeepsItRunning) {
    const pid_t program = start(1, "no\n");
    ASSERT_TRUE(running(1)) << trace(1);
    script(1, "click\tSLM7100\tUkonenieaplikcie1");
    ASSERT_TRUE(traced(1, "script\t1\tok")) << trace(1);
    EXPECT_EQ(exitStatus(program, 500ms), -1);
    EXPECT_EQ(ScratchDir::read(dir.file("fm_err.txt")).find("To end by user"), std::string::npos);
}

TEST_F(ProgramTest, TheSalesScreenIsRefusedWithoutItsDatabases) {
    // A data folder under a plain file, which no one can create.
    const std::string blocked = dir.file("plain");
    ScratchDir::write(blocked, "");
    struct Case {
        const char* manager;
        std::string settings;
        const char* title;
    };
    const Case cases[] = {{"BDE=0\r\n", "", "KV7100 BDE=0"},
                          {"", "LAN_PATH=" + blocked + "/zelvo/", "KV7100 BDE Error"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ++n;
        writeManager(c.manager);
        writeSettings(std::string(c.settings) + "\r\n");
        const pid_t program = start(n, "");
        ASSERT_TRUE(running(n)) << trace(n);
        script(n, "click\tSLM7100\tpop_pokladna");
        EXPECT_TRUE(traced(n, std::string("box\tpos\t") + c.title + "\t")) << trace(n);
        ::kill(program, SIGTERM);
        EXPECT_GE(exitStatus(program, 30s), 0);
    }
}

// The first start: the sales screen makes the data folder, and the databases open in it after that.
TEST_F(ProgramTest, TheFirstStartOpensTheSalesScreenInAFolderItCreates) {
    writeSettings("LAN_PATH=" + dir.file("novy") + "/\r\n");
    const pid_t program = start(1, "");
    ASSERT_TRUE(running(1)) << trace(1);
    script(1, "click\tSLM7100\tpop_pokladna");
    ASSERT_TRUE(traced(1, "script\t1\tok")) << trace(1);
    EXPECT_TRUE(traced(1, "window\tForm_predaj_medic\tnormal")) << trace(1);
    EXPECT_EQ(trace(1).find("KV7100 BDE Error"), std::string::npos) << trace(1);
    struct stat folder {};
    EXPECT_EQ(::stat(dir.file("novy").c_str(), &folder), 0);
    ::kill(program, SIGTERM);
    EXPECT_GE(exitStatus(program, 30s), 0);
}

TEST_F(ProgramTest, ASecondStartEndsAfterItsBox) {
    start(1, "");
    ASSERT_TRUE(running(1)) << trace(1);
    const pid_t second = start(2, "");
    EXPECT_EQ(exitStatus(second, 30s), 0) << trace(2);
    EXPECT_NE(trace(2).find("box\tpos\tPokladňa KV7100\tPokladňa je už spustená.\tok"), std::string::npos)
        << trace(2);
    EXPECT_EQ(trace(2).find("tray\t1\t0"), std::string::npos);
}

}  // namespace

TEST_F(ProgramTest, ThePrintButtonSellsThroughThePaymentDialog) {
    start(1, "");
    ASSERT_TRUE(running(1)) << trace(1);
    ASSERT_NO_FATAL_FAILURE(enterASale(1));
    // F12 as the print button's own shortcut; the print waits in the payment dialog, which the script
    // reaches from inside its loop.
    script(1, "click\tForm_predaj_medic\tF12_tlac");
    ASSERT_TRUE(traced(1, "window\tForm_platba\tnormal")) << trace(1);
    script(1, "click\tForm_platba\tBitBtn_ok");
    ASSERT_TRUE(traced(1, "script\t8\tok")) << trace(1);
    ASSERT_TRUE(traced(1, "script\t7\tok")) << trace(1);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& c : peer.commands()) {
                if (c.rfind("\x1B"
                            "b^t^DChlieb^k",
                            0) == 0)
                    return true;
            }
            return false;
        },
        30s))
        << trace(1);
    script(1, "read\tForm_predaj_medic\tL_celkom");
    ASSERT_TRUE(traced(1, "script\t9\tok\t0.00\t")) << trace(1);
}

namespace {

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(ProgramTest, TheSalesScreenAnswersWhileTheHandOverWaitsForASilentBridge) {
    start(1, "");
    ASSERT_TRUE(running(1)) << trace(1);
    ASSERT_NO_FATAL_FAILURE(enterASale(1));
    // From here on the bridge takes each command and answers none: F12 waits for its status answer.
    for (int i = 0; i < 20; ++i) peer.script(bridge_peer::Reply::silence());
    script(1, "click\tForm_predaj_medic\tF12_tlac");
    ASSERT_TRUE(traced(1, "wait\tstart\tForm_predaj_medic")) << trace(1);
    script(1, "read\tForm_predaj_medic\tL_celkom");
    ASSERT_TRUE(traced(1, "script\t8\t")) << trace(1);
    // The link's count of polls ran out: the hand-over's own text.
    ASSERT_TRUE(traced(1, "box\tpos\tPokladňa KV7100\tNepodarilo sa zdetekovat pokladňu.")) << trace(1);
    const std::string t = trace(1);
    EXPECT_NE(t.find("script\t8\tok\t2.40\t"), std::string::npos) << t;
    // Answered inside the wait: more waits begun than ended before the answer.
    const std::string before = t.substr(0, t.find("script\t8\tok\t"));
    EXPECT_GT(countOf(before, "wait\tstart\t"), countOf(before, "wait\tend\t")) << t;
}

}  // namespace
