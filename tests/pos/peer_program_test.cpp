// The bridge link on the monotonic clock against the scripted bridge peer running as its own program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/MessageBus.h"
#include "tests/pos/PosFixture.h"

// Starts the scripted bridge peer as a child process and talks to it over a shared folder and a
// message bus directory, both inside the test's scratch folder. The test makes its requests, then
// stops the peer and compares the commands it recorded with those expected, in order.
extern char** environ;

namespace {

class PeerProgramTest : public PosFolder {
  protected:
    // The bus directory variable must be set before the spawn, because the child gets its copy of
    // the environment at that moment.
    void SetUp() override {
        ::mkdir(dir.file("shared").c_str(), 0755);
        ::setenv(platform::kBusDirVariable, dir.file("bus").c_str(), 1);
        auto& s = main.settings;
        // Folder, file name and the KV8200S title must match the arguments given to the peer
        // below, or the two sides will not meet.
        s.kv_desk_path = dir.file("shared/blocek.txt");
        s.rxw = "KV8200S";
        s.lan_info = s.lan_dc = 3000;
        s.lan_repeat = 20;
        main.manager.err_file = 0;
        std::string shared = dir.file("shared");
        char* argv[] = {const_cast<char*>(BRIDGE_PEER_PATH),
                        shared.data(),
                        const_cast<char*>("blocek.txt"),
                        const_cast<char*>("KV8200S"),
                        const_cast<char*>("5"),
                        record.data(),
                        nullptr};
        ASSERT_EQ(::posix_spawn(&pid, BRIDGE_PEER_PATH, nullptr, nullptr, argv, environ), 0);
        // Up once its title is on the bus.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The loop also ends after 20 seconds without a peer, so the assertion after it decides
        // whether setup succeeded.
        while (!main.bridge_present() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(main.bridge_present());
    }
    void TearDown() override {
        // The pid is -1 before the spawn and after stopPeer; passing that to kill would signal
        // every process the user may signal.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::unsetenv(platform::kBusDirVariable);
    }
    // Ends the peer and returns the commands it took, one hex line each.
    std::vector<std::string> stopPeer() {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Read only after waitpid, when the peer has exited and can write no more.
        std::istringstream lines(ScratchDir::read(record));
        std::vector<std::string> commands;
        for (std::string line; std::getline(lines, line);) commands.push_back(line);
        return commands;
    }

    std::string record = dir.file("commands.txt");
    pid_t pid = -1;
};

TEST_F(PeerProgramTest, StatusDocumentDumpAndRatesRoundTrip) {
    EXPECT_EQ(main.online_sts(0, 0), 1);
    ASSERT_TRUE(main.link.lan_get_info(main.settings.lan_info, false).read);
    EXPECT_EQ(main.doc_info.number, 42);
    // Nineteen bytes: 17 digits plus the carriage return and line feed.
    EXPECT_EQ(main.read_status_dump('D'), 19u);
    EXPECT_EQ(main.status_dump, "88812345678900001\r\n");
    ASSERT_TRUE(main.read_vat_rates());
    EXPECT_EQ(main.vat_rates, (std::array<std::uint8_t, 5>{20, 10, 0, 0, 0}));
    // The fourth command carries 44, the ASCII code of the 'D' passed to read_status_dump.
    EXPECT_EQ(stopPeer(),
              (std::vector<std::string>{"1B111B65", "1B491B65", "1B111B65", "1B21441B65", "1B2164"}));
    EXPECT_FALSE(std::filesystem::exists(main.settings.kv_desk_path));
}

}  // namespace
