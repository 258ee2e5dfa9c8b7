// Starting the PPEKK through its start script and ending only the process group the bridge started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "bridge/core/QorvException.h"
#include "bridge/device/PpekkProcess.h"
#include "tests/bridge/device/DeviceTestSupport.h"

extern char** environ;

namespace {

using device_test::FakeClock;
using device_test::ProgramDirTest;
using device_test::readFile;
using device_test::writeFile;
using namespace std::chrono_literals;

// Running means alive and not a zombie waiting for a parent that does not reap it.
bool running(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Reads a pid written by a child, waiting a bounded time for the file to appear.
// The bound only ends a wait for a fault; a machine loaded many times over its CPUs may take seconds to
// start a shell or deliver a signal.
constexpr auto kProcessWait = 30s;

pid_t waitForPid(const std::string& path) {
    for (const auto end = std::chrono::steady_clock::now() + kProcessWait;
         std::chrono::steady_clock::now() < end;) {
        std::istringstream in(readFile(path));
        long pid = 0;
        if (in >> pid && pid > 0) return static_cast<pid_t>(pid);
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

bool waitUntilGone(pid_t pid) {
    for (const auto end = std::chrono::steady_clock::now() + kProcessWait;
         std::chrono::steady_clock::now() < end;) {
        if (!running(pid)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

class PpekkProcessTest : public ProgramDirTest {
  protected:
    std::string ppekk() const { return dir + "/PPEKK"; }
    std::string script() const { return ppekk() + "/start_PPEKK.sh"; }

    // The firm's script stand-in: records its pid, then runs until it is ended.
    void installPpekk() {
        std::filesystem::create_directories(ppekk());
        writeFile(ppekk() + "/EKasaPPEKK_2.sh", "echo $$ > \"" + ppekk() + "/started.pid\"\nexec sleep 60\n");
    }

    void TearDown() override {
        zelvo::device::killPpekk();
        ProgramDirTest::TearDown();
    }

    std::string startError(const zelvo::device::PpekkStartOptions& options = {}) {
        FakeClock clock;
        try {
            zelvo::device::startPpekk(clock, options);
        } catch (const zelvo::core::BatError& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(PpekkProcessTest, MissingPpekkScriptEndsWithTwoAndWritesTheStartScript) {
    EXPECT_EQ(startError(), "Start bat responded with error: 2");
    EXPECT_EQ(readFile(script()), zelvo::device::startScriptText());
    EXPECT_FALSE(std::filesystem::exists(ppekk() + "/ppekk.pid"));
}

TEST_F(PpekkProcessTest, ExistingStartScriptRunsUnchanged) {
    std::filesystem::create_directories(ppekk());
    writeFile(script(), "echo \"$1\" > \"$1/argument\"\nexit 7\n");
    EXPECT_EQ(startError(), "Start bat responded with error: 7");
    EXPECT_EQ(readFile(script()), "echo \"$1\" > \"$1/argument\"\nexit 7\n");
    EXPECT_EQ(readFile(ppekk() + "/argument"), ppekk() + "\n");
}

TEST_F(PpekkProcessTest, HangingStartScriptIsEndedAtItsTimeout) {
    std::filesystem::create_directories(ppekk());
    writeFile(script(), "exec sleep 60\n");
    zelvo::device::PpekkStartOptions options;
    options.scriptTimeout = 200ms;
    EXPECT_EQ(startError(options), "Start bat responded with error: -1");
}

TEST_F(PpekkProcessTest, StartLaunchesThePpekkAndPausesOnce) {
    installPpekk();
    FakeClock clock;
    zelvo::device::startPpekk(clock);
    EXPECT_EQ(clock.sleeps, (std::vector<long long>{1000}));
    const pid_t ppekkPid = waitForPid(ppekk() + "/started.pid");
    ASSERT_GT(ppekkPid, 0);
    EXPECT_TRUE(running(ppekkPid));
    zelvo::device::killPpekk();
    EXPECT_TRUE(waitUntilGone(ppekkPid));
    EXPECT_FALSE(std::filesystem::exists(ppekk() + "/ppekk.pid"));
}

// A process that looks like the PPEKK (same script, same folder) but that the bridge did not start.
class LookAlike {
  public:
    explicit LookAlike(const std::string& folder) {
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        std::string a0 = "sh", a1 = "-c", a2 = "cd \"" + folder + "\" && exec sleep 60";
        char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
        if (::posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ) != 0) pid = -1;
        posix_spawnattr_destroy(&attr);
    }
    ~LookAlike() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
};

TEST_F(PpekkProcessTest, KillEndsOnlyTheGroupTheBridgeStarted) {
    installPpekk();
    LookAlike other(ppekk());
    ASSERT_GT(other.pid, 0);
    FakeClock clock;
    zelvo::device::startPpekk(clock);
    const pid_t ppekkPid = waitForPid(ppekk() + "/started.pid");
    ASSERT_GT(ppekkPid, 0);

    zelvo::device::killPpekk();
    EXPECT_TRUE(waitUntilGone(ppekkPid));
    EXPECT_TRUE(running(other.pid));
}

// A process of the group shows no environment while it is in the middle of an exec, as the PPEKK's
// script is right after it wrote its pid: the kill looks again rather than take the group for another's.
TEST_F(PpekkProcessTest, KillEndsTheGroupWhileItsProcessShowsNoTagForAMoment) {
    std::filesystem::create_directories(ppekk());
    // Untagged for 0.3 s, then tagged again under the same pid.
    writeFile(
        ppekk() + "/EKasaPPEKK_2.sh",
        "echo $$ > \"" + ppekk() +
            "/started.pid\"\ntag=$ZELVO_PPEKK_TAG\n"
            "exec env -u ZELVO_PPEKK_TAG sh -c \"sleep 0.3; exec env ZELVO_PPEKK_TAG=$tag sleep 60\"\n");
    FakeClock clock;
    zelvo::device::startPpekk(clock);
    const pid_t ppekkPid = waitForPid(ppekk() + "/started.pid");
    ASSERT_GT(ppekkPid, 0);

    zelvo::device::killPpekk();
    EXPECT_TRUE(waitUntilGone(ppekkPid));
    EXPECT_FALSE(std::filesystem::exists(ppekk() + "/ppekk.pid"));
}

TEST_F(PpekkProcessTest, PidFileNamingAnotherGroupEndsNothing) {
    LookAlike other(dir);
    ASSERT_GT(other.pid, 0);
    std::filesystem::create_directories(ppekk());
    // The id of a group the bridge did not start, with or without a tag of the right form.
    for (const std::string& content :
         {std::to_string(other.pid) + " ZELVO_PPEKK_TAG=abc\n", std::to_string(other.pid) + "\n",
          std::string("-1 ZELVO_PPEKK_TAG=x\n")}) {
        writeFile(ppekk() + "/ppekk.pid", content);
        zelvo::device::killPpekk();
        std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(running(other.pid)) << content;
    }
}

TEST_F(PpekkProcessTest, KillWithoutPidFileDoesNothing) {
    LookAlike other(dir);
    zelvo::device::killPpekk();
    EXPECT_TRUE(running(other.pid));
}

}  // namespace
