// The point-of-sale program's entry sequence in a test host on Qt's offscreen platform: single
// instance through the bus, and a WM_CLOSE posted by another program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "tests/pos/ProcessFixture.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

using test_support::waitUntil;

class PosHostTest : public pos_process::ProcessTest {
  protected:
    PosHostTest() {
        copyProgramFile("kv7100_sk.msg");
        // No bridge: the operator goes on, and on without detection.
        ScratchDir::write(dir.file("cennik/pokladna.ini"), "[CONFIG]\r\nLAN_DC=100\r\nLAN_REPEAT=50\r\n");
        ScratchDir::write(dir.file("lm7100_cfg.ini"), "[CONFIG]\r\nopozdenie=0\r\n");
    }
    // Starts a host whose trace goes to trace<n>.txt and whose boxes answer from `answers`.
    pid_t start(int n, const std::string& answers) { return startRun(POS_HOST_PATH, n, answers); }
    bool running(pid_t pid) { return ::kill(pid, 0) == 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }
    // Runs zelvo-wm with these arguments on the test's bus; its exit status.
    int tool(std::vector<std::string> args) {
        args.insert(args.begin(), {ZELVO_WM_TOOL, "--bus", dir.file("bus")});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        const int rc = ::posix_spawn(&pid, ZELVO_WM_TOOL, &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (rc != 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool runningTitleUp() { return tool({"find", "POKL7100"}) == 0; }
};

// Answers: go on without the bridge, then leave the failed detection.
const std::string kGoOn = "yes\nno\n";

TEST_F(PosHostTest, ASecondInstanceEndsAfterItsBoxWhileTheFirstRuns) {
    const pid_t first = start(1, kGoOn);
    ASSERT_TRUE(waitUntil([&] { return runningTitleUp(); }, 30s)) << trace(1);
    const pid_t second = start(2, kGoOn);
    EXPECT_EQ(exitStatus(second, 30s), 0) << trace(2);
    EXPECT_NE(trace(2).find("box\tpos\t"), std::string::npos) << trace(2);
    EXPECT_EQ(trace(2).find("CB_port_zac"), std::string::npos)
        << trace(2);  // it ended before the bridge check
    EXPECT_TRUE(running(first));
}

TEST_F(PosHostTest, TwoHostsStartedTogetherLeaveExactlyOneRunning) {
    const pid_t a = start(1, kGoOn);
    const pid_t b = start(2, kGoOn);
    pid_t ended = -1;
    int status = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (pid_t pid : {a, b}) {
                const int code = exitStatus(pid, 0ms);
                if (code >= 0) {
                    status = code;
                    ended = pid;
                }
            }
            return ended > 0;
        },
        30s));
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(waitUntil([&] { return runningTitleUp(); }, 30s)) << trace(1) << trace(2);
    EXPECT_TRUE(running(ended == a ? b : a));
}

TEST_F(PosHostTest, AClosePostedByAnotherProgramEndsTheHostOnceConfirmed) {
    const pid_t host = start(1, kGoOn);
    ASSERT_TRUE(waitUntil([&] { return runningTitleUp(); }, 30s)) << trace(1);
    EXPECT_EQ(tool({"post", "--title", "POKL7100", "--message", "16", "--send", "0:0"}), 0);
    EXPECT_EQ(exitStatus(host, 30s), 0) << trace(1);
    EXPECT_NE(trace(1).find("WM_CLOSE"), std::string::npos) << trace(1);
}

}  // namespace
