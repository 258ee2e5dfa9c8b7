// The RX7100N program run as its own process in a scratch program folder, against an in-process
// simulated PPEKK and a private message bus.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ppekk_sim.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SqliteRows.h"
#include "tests/support/UnusedPort.h"
#include "tests/support/WaitUntil.h"

extern char** environ;

namespace app_test {

using test_support::readFile;
using test_support::writeFile;

using test_support::waitUntil;

// How long a wait for the program may last before it counts as stuck. An instrumented program on a
// machine loaded several times over its CPUs takes tens of seconds to start or end; each wait ends as
// soon as its condition holds, so only a program that never gets there waits this long.
inline constexpr std::chrono::seconds kProgramLimit{90};

// A one-item sale of 10.00 paid in tender 1.
inline const std::string kSale =
    "\x1B"
    "b^DChlieb^k\x1B"
    "1NNN 10.00\r\n\x1Bk 10.00\r\n\x1BP1 10.00\r\n\x1B"
    "e";

// Receipts sales.db counts as registered; 0 while there is no sales.db.
inline std::size_t registeredSales(const std::string& path) {
    if (!std::filesystem::exists(path)) return 0;
    const auto rows = test_support::queryRows(path, "SELECT count(*) FROM Receipt WHERE errCode = 1");
    return rows.empty() ? 0 : std::stoul(rows.front());
}

// A port that was free a moment ago on the loopback address.
inline std::uint16_t freePort() { return test_support::unusedLoopbackPort(); }

// The PPEKK's VAT rates 23/19/5/0/0 against config.ini's defaults, and the warning both bridges give.
inline void setPpekkVatRates(ppekk::Sim& sim) {
    const char* rates[] = {"23", "19", "5", "0", "0"};
    for (int i = 0; i < 5; ++i) {
        const std::string code = std::to_string(121 + i);
        sim.variable(code, code + ";" + rates[i]);
    }
}
inline const std::string kVatRatesWarning =
    "config.ini [CONFIG] DPH1=20, DPH2=10, DPH3=0, DPH4=0, DPH5=0 differ from the "
    "PPEKK's VAT rates DPH1=23, DPH2=19, DPH3=5, DPH4=0, DPH5=0";

// Runs one statement on a SQLite file as another process's connection would.
inline void execSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Waits until the killed process is a zombie or gone, so that no answer sent after the kill is read.
inline void waitDead(pid_t pid) {
    waitUntil(
        [pid] {
            std::string stat;
            try {
                stat = readFile("/proc/" + std::to_string(pid) + "/stat");
            } catch (const std::exception&) {
                return true;  // reaped while it was read
            }
            const auto close = stat.rfind(')');
            return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' ||
                   stat[close + 2] == 'X';
        },
        kProgramLimit);
}

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "rx7100n-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        std::filesystem::create_directories(dir + "/in");
        sim.readyForReceipts();
        sim.answer(0x93, "PARAGON 42\r\n");  // the last receipt's text, for the journal
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::string file(const std::string& name) const { return dir + "/" + name; }
    std::string console() const { return readFile(file("console.txt")); }
    std::string infoText() const { return readFile(file("info.txt")); }
    std::string salesDb() const { return file("Sales/sales.db"); }
    std::string infoCode() const { return infoText().substr(0, infoText().find('\r')); }
    std::string infoUid() const {
        const std::string text = infoText();
        const auto from = text.find("\r\n");
        return from == std::string::npos ? std::string()
                                         : text.substr(from + 2, text.find("\r\n", from + 2) - from - 2);
    }
    // The PPEKK command of a receipt's item.
    static constexpr unsigned char kItemCommand = 0x24;
    // The registered documents holding an item of this name, numbered from 1.
    std::vector<std::size_t> documentsHolding(const std::string& item) const {
        std::vector<std::size_t> found;
        const auto documents = sim.registered();
        for (std::size_t n = 0; n < documents.size(); ++n) {
            for (const auto& c : documents[n].commands) {
                if (c.code == kItemCommand && c.frame.find(item) != std::string::npos) {
                    found.push_back(n + 1);
                    break;
                }
            }
        }
        return found;
    }

    // `host` is the PPEKK's address; the fixture's simulated PPEKK when empty.
    void writeSettings(const std::string& extraGeneral = {}, const std::string& host = {}) {
        writeFile(file("qorvcfg.ini"), "[GENERAL]\r\nconfigured=1\r\ndevNum=1\r\n[TCP]\r\nhost=" +
                                           (host.empty() ? sim.address() : host) +
                                           "\r\nlocalhost=0\r\nconnTimeout=2000\r\nreadTimeout=5000\r\n"
                                           "[PPEKK]\r\nstartupDelay=0\r\n");
        writeFile(file("config.ini"), "[GENERAL]\r\nappDelay=0\r\nsaveToJournal=1\r\n" + extraGeneral +
                                          "[PATHS]\r\ninfoPath=" + dir + "\r\noutPath=" + file("zurnal.txt") +
                                          "\r\ninputPath=" + file("in/blocek.txt") +
                                          "\r\n[LISTENER]\r\ntype=0\r\ninterval=50\r\n[MESSAGES]\r\nuse=0\r\n"
                                          "idApp=RX7100N-test\r\n");
    }

    // Starts the program; true once it reports that it serves bills (headless), or once it runs.
    bool start() {
        // Several runs may share the console file: only what this run writes counts.
        const std::size_t from = console().size();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, file("console.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // The current folder: where relative paths of the program land (the call log goes to the program
        // folder).
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        std::vector<std::string> env = {"ZELVO_PROGRAM_DIR=" + programDir.value_or(dir),
                                        "ZELVO_WM_DIR=" + busDir.value_or(file("bus"))};
        if (headless) env.push_back("ZELVO_HEADLESS=1");
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("ZELVO_", 0) != 0) env.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {program.data(), nullptr};
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid = -1;
            return false;
        }
        spawned = pid;
        if (!headless) return !exited();
        return waitUntil(
                   [&] { return console().find("RX7100N running", from) != std::string::npos || exited(); },
                   kProgramLimit) &&
               !exited();
    }
    // True once the program has ended; its exit status is then in `status`.
    bool exited() {
        if (pid <= 0) return true;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return true;
        }
        return false;
    }
    bool waitForExit(std::chrono::milliseconds limit = kProgramLimit) {
        return waitUntil([this] { return exited(); }, limit);
    }
    // Writes a bill beside its final name and renames it into place, then waits until it is handled.
    bool dropBill(const std::string& bytes) {
        writeFile(file("in/.blocek.tmp"), bytes);
        std::filesystem::rename(file("in/.blocek.tmp"), file("in/blocek.txt"));
        return waitUntil([this] { return !std::filesystem::exists(file("in/blocek.txt")); }, kProgramLimit);
    }

    ppekk::Sim sim;
    std::string dir;
    // What start() runs, and what it sets beside the program and bus folders (both in `dir` unless set).
    std::string program = RX7100N_PATH;
    std::optional<std::string> programDir;
    std::optional<std::string> busDir;
    // Without windows unless a test says otherwise.
    bool headless = true;
    std::vector<std::string> extraEnv;
    pid_t pid = -1;
    // The last program started, for another thread that must stop it while start() still waits.
    std::atomic<pid_t> spawned{-1};
    int status = 0;
};

// The program with its windows on Qt's offscreen platform, with the form layer's trace, widget script and
// answers in its folder, each empty at the start.
class WindowedTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        headless = false;
        sim.variable("B31", "B31;31122099");  // a certificate far from its end: no notice
        extraEnv = {"ZELVO_UI_TRACE=" + file("trace.txt"), "ZELVO_UI_SCRIPT=" + file("script.txt"),
                    "ZELVO_UI_ANSWERS=" + file("answers.txt")};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        for (const char* name : {"trace.txt", "script.txt", "answers.txt"}) writeFile(file(name), "");
    }
    std::string trace() const { return readFile(file("trace.txt")); }
    // The load has ended: the tray icon is blue and the window went to the tray with its balloon.
    bool loaded() const {
        const std::string t = trace();
        const auto tray = t.find("tray\t1\t0\n");
        return tray != std::string::npos && t.find("balloon\tRX 7100\t", tray) != std::string::npos;
    }
};

}  // namespace app_test
