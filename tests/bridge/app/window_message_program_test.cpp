// The running RX7100N program driven through the bus tool, as a point-of-sale program drives it in
// window-message mode.
#include <fcntl.h>

#include <sstream>

#include "ProgramFixture.h"
#include "platform/MessageBus.h"

namespace {

using app_test::ProgramTest;

using app_test::kSale;

class WindowMessageProgramTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        writeSettings("debug=1\r\n");
        // Window-message mode on the file listener, debug records beside the program.
        std::string config = app_test::readFile(file("config.ini"));
        config.replace(config.find("use=0"), 5, "use=1\r\nidMessage=KV8200");
        config.replace(config.find("[PATHS]\r\n"), 9, "[PATHS]\r\ndebugPath=" + dir + "\r\n");
        app_test::writeFile(file("config.ini"), config);
    }

    struct Run {
        int exitCode = -1;
        std::vector<std::string> replies;  // "wParam lParam" of each record received
    };

    // zelvo-wm posting `sends` to the bridge by its title and collecting `count` replies.
    Run tool(const std::vector<std::string>& sends, int count, int waitMs = 20000) {
        std::vector<std::string> args = {ZELVO_WM_TOOL, "--bus",
                                         file("bus"),   "post",
                                         "--title",     "RX7100N-test",
                                         "--name",      "KV8200",
                                         "--wait",      std::to_string(waitMs),
                                         "--count",     std::to_string(count)};
        for (const auto& s : sends) {
            args.push_back("--send");
            args.push_back(s);
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = file("tool.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t child = -1;
        Run run;
        if (posix_spawn(&child, ZELVO_WM_TOOL, &actions, nullptr, argv.data(), environ) == 0) {
            int st = 0;
            app_test::waitUntil([&] { return ::waitpid(child, &st, WNOHANG) == child; },
                                std::chrono::milliseconds(waitMs + 10000));
            if (WIFEXITED(st)) run.exitCode = WEXITSTATUS(st);
        }
        posix_spawn_file_actions_destroy(&actions);
        const std::string id = std::to_string(platform::MessageBus(file("bus")).registerMessage("KV8200"));
        std::istringstream lines(app_test::readFile(out));
        for (std::string line; std::getline(lines, line);) {
            // Every reply carries the protocol's message number.
            if (line.rfind(id + " ", 0) == 0)
                run.replies.push_back(line.substr(id.size() + 1));
            else
                run.replies.push_back("foreign " + line);
        }
        return run;
    }
    void writeBill(const std::string& bytes) {
        app_test::writeFile(file("in/.blocek.tmp"), bytes);
        std::filesystem::rename(file("in/.blocek.tmp"), file("in/blocek.txt"));
    }

    using Lines = std::vector<std::string>;
};

TEST_F(WindowMessageProgramTest, PointOfSaleProtocolThroughTheBusTool) {
    ASSERT_TRUE(start()) << console();

    // Nothing answers before a client registers.
    Run before = tool({"3"}, 1, 300);
    EXPECT_EQ(before.exitCode, 3);
    EXPECT_TRUE(before.replies.empty());

    Run idle = tool({"0", "4", "9", "2"}, 4);
    EXPECT_EQ(idle.exitCode, 0);
    EXPECT_EQ(idle.replies, (Lines{"0 0", "4 0", "9 0", "2 1"}));

    // A bill: the second command 1 meets the first bill in work and is told busy; the first gets
    // its late answer once the receipt is registered.
    writeBill(kSale);
    Run bill = tool({"0", "1", "1"}, 3);
    EXPECT_EQ(bill.replies, (Lines{"0 0", "1 2", "1 0"})) << console();
    EXPECT_FALSE(std::filesystem::exists(file("in/blocek.txt")));
    EXPECT_EQ(app_test::readFile(file("zurnal.txt")), "PARAGON 42\r\n");

    // No bill written: the empty answer.
    Run empty = tool({"0", "1"}, 2);
    EXPECT_EQ(empty.replies, (Lines{"0 0", "1 3"})) << console();

    const std::string records = app_test::readFile(file("debug_msg.txt"));
    EXPECT_EQ(records.rfind("\r\nH:", 0), 0u) << records;
    EXPECT_NE(records.find(" MSG_RE 9, 0("), std::string::npos) << records;
    EXPECT_NE(records.find(" MSG_RE 1, 2("), std::string::npos) << records;
    EXPECT_NE(records.find(" MSG_RE 1, 0("), std::string::npos) << records;
    EXPECT_EQ(records.find(" MSG_RE 1, 3("), std::string::npos) << records;

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit()) << console();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << console();
}

}  // namespace
