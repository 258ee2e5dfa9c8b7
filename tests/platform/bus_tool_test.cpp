// The bus tool against endpoints of this test program: two processes on one bus.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/MessageBus.h"
#include "tests/platform/BusFixture.h"

// POSIX leaves this declaration to the program. runTool passes it on so that the tool inherits the
// test's environment.
extern char** environ;

using platform::WindowEndpoint;
using platform::WindowMessage;

namespace {

// The exit code stays -1 when the pipe or the spawn fails and when the tool is killed, so it
// cannot be mistaken for the codes 0 to 3 that the tests expect. Only standard output is
// collected.
struct ToolRun {
    int exitCode = -1;
    std::string out;
};

// Runs zelvo-wm on the bus folder; a tool that hangs is killed after a few seconds.
ToolRun runTool(const std::string& bus, std::vector<std::string> args) {
    // argv[0] and the bus option go in front of the test's own arguments. The pointers collected
    // next point into these strings, so args must not change after that loop.
    args.insert(args.begin(), {ZELVO_WM_TOOL, "--bus", bus});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid;
    const int rc = ::posix_spawn(&pid, ZELVO_WM_TOOL, &actions, nullptr, argv.data(), environ);
    // The parent's write end is closed straight after the spawn. If it stayed open, the read loop
    // would never see the end of the output and each run would last until the deadline.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    ToolRun run;
    if (rc != 0) {
        ::close(pipeFds[0]);
        return run;
    }
    // One deadline covers the whole run, so a tool that keeps printing cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{pipeFds[0], POLLIN, 0};
        // The remaining time is tested before poll, because a negative timeout would make poll
        // wait without limit.
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        char buf[256];
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n <= 0) break;
        run.out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    // The child is reaped on both ways out of the loop. After a kill WIFEXITED is false and the
    // result is -1.
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace

TEST_F(BusTest, ToolAndProgramGetTheSameNumberForAName) {
    const auto mine = bus_.registerMessage("KV8200");
    // The name differs only in case and must still give the number that the program already holds.
    auto run = runTool(busFolder(), {"register", "kv8200"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::to_string(mine) + "\n");

    run = runTool(busFolder(), {"register", "Fresh"});
    EXPECT_EQ(run.exitCode, 0);
    // Here the tool registers the name first and the program looks it up afterwards, the reverse
    // of the case above.
    EXPECT_EQ(run.out, std::to_string(bus_.registerMessage("FRESH")) + "\n");
}

TEST_F(BusTest, ToolFindsALiveTitleOnly) {
    // The handle is kept outside the block so that it can be posted to once its endpoint is gone.
    std::uint32_t handle;
    {
        WindowEndpoint bridge(bus_);
        handle = bridge.handle();
        ASSERT_TRUE(bridge.setTitle("KV8200S"));
        const auto run = runTool(busFolder(), {"find", "KV8200S"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, std::to_string(handle) + "\n");
    }
    EXPECT_EQ(runTool(busFolder(), {"find", "KV8200S"}).exitCode, 1);
    const auto run =
        runTool(busFolder(), {"post", "--to", std::to_string(handle), "--message", "49152", "--send", "1"});
    EXPECT_EQ(run.exitCode, 1);  // reported at once, not waited on
}

TEST_F(BusTest, ToolRoundTripsCommandsWithAProgram) {
    const std::uint32_t id = bus_.registerMessage("KV8200");
    WindowEndpoint bridge(bus_);
    ASSERT_TRUE(bridge.setTitle("KV8200S"));
    Inbox inbox;
    auto keep = inbox.handler();
    // The handler remembers the tool's handle from command 0, since "2:0" carries no reply address
    // of its own. The first command is answered with 0 0 and the second, through this variable,
    // with 2 1.
    std::uint32_t client = 0;
    // Answers like the bridge: command 0 registers the client, others go back to lParam or the client.
    bridge.start([&](const WindowMessage& record) {
        keep(record);
        if (record.message != id) return;
        if (record.wParam == 0) {
            client = record.lParam;
            bridge.post(client, id, 0, 0);
        } else {
            bridge.post(record.lParam ? record.lParam : client, id, record.wParam, 1);
        }
    });

    // The title is given in lower case and must still find KV8200S. The wait of five seconds stays
    // below the ten after which runTool kills the tool.
    const auto run = runTool(busFolder(), {"post", "--title", "kv8200s", "--name", "KV8200", "--send", "0",
                                           "--send", "2:0", "--wait", "5000", "--count", "2"});
    EXPECT_EQ(run.exitCode, 0);
    const std::string n = std::to_string(id);
    EXPECT_EQ(run.out, n + " 0 0\n" + n + " 2 1\n");
    const auto got = inbox.waitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].lParam, got[0].sender);  // the tool's own endpoint is the reply address
    EXPECT_EQ(got[1].lParam, 0u);
}

TEST_F(BusTest, ToolPrintsEveryReplyWithinItsWaitAndTellsWhenTooFewCame) {
    WindowEndpoint quiet(bus_);
    WindowEndpoint chatty(bus_);
    chatty.start([&](const WindowMessage& record) {
        // A negative lParam must come back as -5 and not as a large unsigned number.
        chatty.post(record.sender, 0xC000, 0, -5);
        chatty.post(record.sender, 0xC000, 7, 0);
    });

    // The message number may be given in hex, but replies are printed in decimal: 0xC000 is 49152.
    auto run = runTool(busFolder(), {"post", "--to", std::to_string(chatty.handle()), "--message", "0xC000",
                                     "--send", "0:0", "--wait", "5000", "--count", "2"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "49152 0 -5\n49152 7 0\n");

    // The quiet endpoint is alive but has no handler, so the post itself succeeds. Too few replies
    // give 3, which keeps this apart from 1 for a dead target.
    run = runTool(busFolder(), {"post", "--to", std::to_string(quiet.handle()), "--message", "49152",
                                "--send", "1", "--wait", "50", "--count", "1"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, "");
}

// Exit code 2 is for calls that are malformed: no command, no --send, a handle or lParam that is
// not a number, two targets at once, or an unknown command.
TEST_F(BusTest, ToolRefusesBadArguments) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"post", "--to", "1", "--message", "1"},
        {"post", "--to", "x", "--message", "1", "--send", "1"},
        {"post", "--to", "1", "--title", "T", "--message", "1", "--send", "1"},
        {"post", "--to", "1", "--message", "1", "--send", "1:x"},
        {"frobnicate"},
    };
    for (const auto& args : cases)
        EXPECT_EQ(runTool(busFolder(), args).exitCode, 2) << ::testing::PrintToString(args);
}
