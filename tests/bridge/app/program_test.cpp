// The RX7100N program as a process: start-up against the PPEKK and the three ways it is told to stop.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "ProgramFixture.h"
#include "platform/Cp1250Literal.h"
#include "platform/MessageBus.h"
#include "tests/support/SqliteRows.h"

namespace {

using app_test::ProgramTest;

TEST_F(ProgramTest, StartsAgainstThePpekkAndEndsCleanlyOnEachStopRequest) {
    enum class Stop { signal, terminateFile, busClose };
    for (Stop how : {Stop::signal, Stop::terminateFile, Stop::busClose}) {
        SCOPED_TRACE(static_cast<int>(how));
        std::filesystem::remove(file("console.txt"));
        writeSettings();
        const std::string config = app_test::readFile(file("config.ini"));
        ASSERT_TRUE(start()) << console();
        // The first status read went to info.txt.
        EXPECT_EQ(infoText().substr(0, 3), "1\r\n");
        switch (how) {
            case Stop::signal:
                ASSERT_EQ(::kill(pid, SIGTERM), 0);
                break;
            case Stop::terminateFile:
                app_test::writeFile(file("terminate"), "");
                break;
            case Stop::busClose: {
                ::setenv(platform::kBusDirVariable, file("bus").c_str(), 1);
                platform::MessageBus bus;
                platform::WindowEndpoint sender(bus);
                const std::uint32_t bridge = bus.findWindow("RX7100N-test");
                ASSERT_NE(bridge, 0u);
                ASSERT_TRUE(sender.post(bridge, 0x0010, 0, 0));
                break;
            }
        }
        ASSERT_TRUE(waitForExit()) << console();
        ASSERT_TRUE(WIFEXITED(status)) << console();
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_NE(console().find("RX7100N stopping"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(file("terminate")));
        // A run that changed no setting leaves config.ini as it was written.
        EXPECT_EQ(app_test::readFile(file("config.ini")), config);
    }
}

// A port held by a listening socket on the loopback address; -1 when none could be made.
int listeningSocket(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Each set-up an integrator must mend ends the program at once with its own status, and the message
// names what to mend.
TEST_F(ProgramTest, UnusableSetUpEndsWithItsStatusAndNamesWhatToFix) {
    std::uint16_t takenPort = 0;
    const int holder = listeningSocket(takenPort);
    ASSERT_GE(holder, 0);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int status;
        const char* named;  // in the console, and in errorLog.txt where it can be written
        bool logged = true;
    };
    const std::vector<Case> cases = {
        {"not configured", [&] { app_test::writeFile(file("qorvcfg.ini"), "[GENERAL]\r\nconfigured=0\r\n"); },
         10, "[GENERAL] configured=1"},
        {"program folder missing", [&] { programDir = file("gone"); }, 11, "ZELVO_PROGRAM_DIR", false},
        {"bus folder open to others",
         [&] {
             std::filesystem::create_directory(file("openbus"));
             std::filesystem::permissions(file("openbus"), std::filesystem::perms(0755));
             busDir = file("openbus");
         },
         12, "mode 0700"},
        {"TCP intake port taken",
         [&] {
             std::string config = app_test::readFile(file("config.ini"));
             config.replace(config.find("type=0"), 6, "type=1\r\ntcpPort=" + std::to_string(takenPort));
             app_test::writeFile(file("config.ini"), config);
         },
         13, "[LISTENER] tcpPort"},
        {"configured folder missing",
         [&] {
             writeSettings("accessControl=1\r\n");
             std::string config = app_test::readFile(file("config.ini"));
             config.replace(config.find("infoPath=" + dir), 9 + dir.size(),
                            "infoPath=" + file("noinfo/info"));
             app_test::writeFile(file("config.ini"), config);
         },
         16, "[PATHS]"},
        // Without the access check too: no bill could be answered.
        {"answer folder missing",
         [&] {
             std::string config = app_test::readFile(file("config.ini"));
             config.replace(config.find("infoPath=" + dir), 9 + dir.size(), "infoPath=" + file("noinfo"));
             app_test::writeFile(file("config.ini"), config);
         },
         16, "config.ini [PATHS] infoPath="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file("console.txt"));
        std::filesystem::remove(file("errorLog.txt"));
        programDir.reset();
        busDir.reset();
        writeSettings();
        c.arrange();
        const std::string qorvcfg = app_test::readFile(file("qorvcfg.ini"));
        EXPECT_FALSE(start()) << console();
        ASSERT_TRUE(waitForExit()) << console();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status) << console();
        EXPECT_NE(console().find(c.named), std::string::npos) << console();
        // A start that failed rewrites no settings file.
        EXPECT_EQ(app_test::readFile(file("qorvcfg.ini")), qorvcfg);
        EXPECT_EQ(console().find("RX7100N running"), std::string::npos) << console();
        if (c.logged) {
            EXPECT_NE(app_test::readFile(file("errorLog.txt")).find(c.named), std::string::npos);
        }
    }
    // None got as far as the PPEKK.
    EXPECT_TRUE(sim.commands().empty());
    ::close(holder);
}

// A value config.ini does not allow ends the start with status 17, naming key, value and what is
// allowed; config.ini is left byte for byte as the integrator wrote it.
TEST_F(ProgramTest, SettingOutsideWhatIsAllowedIsRefusedAndConfigIniKept) {
    const struct {
        const char* from;
        const char* to;
        const char* named;
    } cases[] = {
        {"type=0", "type=1\r\ntcpPort=notanumber",
         "[LISTENER] tcpPort=notanumber is not allowed (a whole number"},
        {"type=0", "type=1\r\ntcpPort=99999", "[LISTENER] tcpPort=99999"},
        {"type=0", "type=7", "[LISTENER] type=7 is not allowed (0 (bill file) or 1 (TCP))"},
        {"interval=50", "interval=-1", "[LISTENER] interval=-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        std::filesystem::remove(file("console.txt"));
        std::filesystem::remove(file("errorLog.txt"));
        writeSettings();
        std::string config = app_test::readFile(file("config.ini"));
        config.replace(config.find(c.from), std::string(c.from).size(), c.to);
        app_test::writeFile(file("config.ini"), config);
        EXPECT_FALSE(start()) << console();
        ASSERT_TRUE(waitForExit()) << console();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 17) << console();
        EXPECT_NE(console().find(c.named), std::string::npos) << console();
        EXPECT_NE(app_test::readFile(file("errorLog.txt")).find(c.named), std::string::npos);
        EXPECT_EQ(app_test::readFile(file("config.ini")), config);
    }
    EXPECT_TRUE(sim.commands().empty());
}

// A run leaves the settings files as their user wrote them: line ends, order, comments, a key typed
// wrong (named with the key it resembles) and the mode; a run that changed no setting saves nothing.
TEST_F(ProgramTest, SettingsFilesStayAsWrittenAcrossARun) {
    writeSettings();
    std::string config = app_test::readFile(file("config.ini"));
    config.replace(config.find("type=0"), 6, "tpye=1\r\ntype=0");
    config = "; the shop's bridge\r\n" + config;
    app_test::writeFile(file("config.ini"), config);
    const std::string qorvcfg = app_test::readFile(file("qorvcfg.ini"));
    for (const char* name : {"config.ini", "qorvcfg.ini"}) ASSERT_EQ(::chmod(file(name).c_str(), 0644), 0);
    ASSERT_TRUE(start()) << console();
    const std::string named =
        "config.ini [LISTENER] tpye=1 is not a key the bridge knows and has no effect "
        "(the nearest is type)";
    EXPECT_NE(console().find("RX7100N warning: " + named), std::string::npos) << console();
    EXPECT_NE(app_test::readFile(file("errorLog.txt")).find(named), std::string::npos);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit()) << console();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << console();
    EXPECT_EQ(app_test::readFile(file("config.ini")), config);
    EXPECT_EQ(app_test::readFile(file("qorvcfg.ini")), qorvcfg);
    for (const char* name : {"config.ini", "qorvcfg.ini"}) {
        struct stat info {};
        ASSERT_EQ(::stat(file(name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u) << name;
    }
}

// A settings file another user could have written decides nothing: the start ends naming it and its
// owner, and the file stays.
TEST_F(ProgramTest, SettingsFileOfAnotherUserEndsTheStart) {
    if (::geteuid() != 0) GTEST_SKIP() << "no second user to give the file to";
    for (const char* name : {"config.ini", "qorvcfg.ini"}) {
        SCOPED_TRACE(name);
        std::filesystem::remove(file("console.txt"));
        std::filesystem::remove(file("errorLog.txt"));
        writeSettings();
        ASSERT_EQ(::chown(file(name).c_str(), 1600, 1600), 0);
        const std::string before = app_test::readFile(file(name));
        EXPECT_FALSE(start()) << console();
        ASSERT_TRUE(waitForExit()) << console();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 17) << console();
        const std::string named = file(name) + " is a file of user ";
        EXPECT_NE(console().find(named), std::string::npos) << console();
        EXPECT_NE(console().find("uid 1600"), std::string::npos) << console();
        EXPECT_NE(app_test::readFile(file("errorLog.txt")).find(named), std::string::npos);
        EXPECT_EQ(app_test::readFile(file(name)), before);
        std::filesystem::remove(file(name));
    }
    EXPECT_TRUE(sim.commands().empty());
}

// A bill folder that is not there yet (a share mounted later) is named at the start and waited for.
TEST_F(ProgramTest, BillFolderThatAppearsLaterIsNamedAndWaitedFor) {
    writeSettings();
    std::filesystem::remove_all(file("in"));
    ASSERT_TRUE(start()) << console();
    const std::string named = "config.ini [PATHS] inputPath=" + file("in/blocek.txt") + ": its folder " +
                              file("in") + " does not exist; no bill is taken until it is there";
    EXPECT_NE(console().find(named), std::string::npos) << console();
    EXPECT_NE(app_test::readFile(file("errorLog.txt")).find(named), std::string::npos);
    std::filesystem::create_directory(file("in"));
    ASSERT_TRUE(dropBill(app_test::kSale)) << console();
    EXPECT_EQ(infoText().substr(0, 3), "1\r\n") << infoText();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit()) << console();
}

// A PPEKK that takes the link but never answers: the program ends with status 3 and says why, on the
// console and in errorLog.txt, though it ends without its destructors.
TEST_F(ProgramTest, PpekkThatNeverAnswersEndsWithStatus3AndSaysSo) {
    writeSettings();
    sim.silent(0x92);
    EXPECT_FALSE(start()) << console();
    ASSERT_TRUE(waitForExit()) << console();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << console();
    EXPECT_NE(console().find("did not answer the state query within [TCP] readTimeout=5000 ms: the link "
                             "hangs; ending with status 3"),
              std::string::npos)
        << console();
    EXPECT_NE(app_test::readFile(file("errorLog.txt")).find("ending with status 3"), std::string::npos);
}

// A config.ini of garbage is kept aside before the bridge's own settings replace it at the end.
TEST_F(ProgramTest, ConfigIniThatIsNotIniTextIsKeptAsideAndNamed) {
    writeSettings();
    const std::string garbage = "\x01\x02 not an ini file\r\n" + app_test::readFile(file("config.ini"));
    app_test::writeFile(file("config.ini"), garbage);
    ASSERT_TRUE(start()) << console();
    EXPECT_NE(console().find("config.ini is not INI text; it was kept as " + file("config.ini.bad-")),
              std::string::npos)
        << console();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit()) << console();
    std::string aside;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().filename().string().rfind("config.ini.bad-", 0) == 0) aside = e.path();
    }
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(app_test::readFile(aside), garbage);
}

// The language files an install puts beside the program are found while ZELVO_PROGRAM_DIR points at
// another folder; a language found in neither is a warning naming both folders, and the bridge runs.
TEST_F(ProgramTest, LanguageFileIsLookedForBesideTheProgramAndAMissingOneIsAWarning) {
    const std::string beside = std::filesystem::path(program).parent_path();
    ASSERT_TRUE(std::filesystem::exists(beside + "/SK.lang"));
    ASSERT_FALSE(std::filesystem::exists(file("SK.lang")));
    const struct {
        const char* lang;
        bool warned;
    } cases[] = {{"SK", false}, {"XX", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        std::filesystem::remove(file("console.txt"));
        std::filesystem::remove(file("errorLog.txt"));
        writeSettings(std::string("lang=") + c.lang + "\r\n");
        ASSERT_TRUE(start()) << console();
        const std::string warning =
            std::string("Language file ") + c.lang + ".lang is not in " + dir + " nor in " + beside;
        EXPECT_EQ(console().find(warning) != std::string::npos, c.warned) << console();
        EXPECT_EQ(app_test::readFile(file("errorLog.txt")).find(warning) != std::string::npos, c.warned);
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        ASSERT_TRUE(waitForExit()) << console();
    }
}

// config.ini's VAT rates work out info.txt's VAT amounts while the PPEKK registers at its own: rates
// that differ are named, both sets, on the console and in errorLog.txt; equal ones say nothing.
// A PPEKK that cannot tell its rates is a warning too: nobody has checked config.ini's against them.
TEST_F(ProgramTest, VatRatesThatDifferFromThePpekksAreAWarning) {
    const std::string unreadable =
        "The PPEKK's VAT rates cannot be read (Function 121 did not return anything at index 1): info.txt's "
        "VAT amounts and sales.db are worked out at config.ini [CONFIG] DPH1=20, DPH2=10, DPH3=0, DPH4=0, "
        "DPH5=0";
    const struct {
        const char* config;
        bool readable;
        const std::string* warning;  // nullptr: none
    } cases[] = {{"", true, &app_test::kVatRatesWarning},
                 {"[CONFIG]\r\nDPH1=23\r\nDPH2=19\r\nDPH3=5\r\n", true, nullptr},
                 {"", false, &unreadable}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        app_test::setPpekkVatRates(sim);
        if (!c.readable) sim.variable("121", "");
        const bool warned = c.warning != nullptr;
        const std::string& warning = warned ? *c.warning : app_test::kVatRatesWarning;
        std::filesystem::remove(file("console.txt"));
        std::filesystem::remove(file("errorLog.txt"));
        writeSettings();
        std::ofstream(file("config.ini"), std::ios::app) << c.config;
        ASSERT_TRUE(start()) << console();
        EXPECT_EQ(console().find(warning) != std::string::npos, warned) << console();
        EXPECT_EQ(console().find("PPEKK's VAT rates") != std::string::npos, warned) << console();
        EXPECT_EQ(app_test::readFile(file("errorLog.txt")).find(warning) != std::string::npos, warned);
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        ASSERT_TRUE(waitForExit()) << console();
    }
}

TEST_F(ProgramTest, SecondBridgeOnTheSameTitleOrProgramFolderEndsWithMinus1101) {
    writeSettings();
    ASSERT_TRUE(start()) << console();
    const pid_t first = pid;
    // The same bus finds the running one's title; another bus has only the program folder in common.
    for (bool otherBus : {false, true}) {
        SCOPED_TRACE(otherBus);
        busDir = otherBus ? std::optional<std::string>(file("otherbus")) : std::nullopt;
        pid = -1;
        EXPECT_FALSE(start());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 14) << console();
        EXPECT_NE(console().find("-1101"), std::string::npos) << console();
        EXPECT_NE(console().find("RX7100N.lock"), std::string::npos) << console();
        std::filesystem::remove(file("console.txt"));
    }
    pid = first;
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Each receipt row as "errCode|uid".
std::vector<std::string> sales(const std::string& path) {
    return test_support::queryRows(path, "SELECT errCode, ifnull(uid, '') FROM Receipt ORDER BY id");
}

using app_test::kSale;

// A setting the run changed (the test mode a query bill switched on) is the model's own, and reaches
// config.ini at the end.
TEST_F(ProgramTest, ASettingChangedInTheRunIsSavedAtTheEnd) {
    writeSettings();
    ASSERT_TRUE(start()) << console();
    const std::string esc(1, '\x1b');
    ASSERT_TRUE(dropBill(esc + "+T1" + esc + "e")) << console();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit()) << console();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << console();
    const std::string saved = app_test::readFile(file("config.ini"));
    EXPECT_NE(saved.find("testMode=1"), std::string::npos) << saved;
}

TEST_F(ProgramTest, BillFileIsRegisteredStoredAndJournalled) {
    writeSettings();
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(dropBill(kSale)) << console();
    ASSERT_TRUE(dropBill(kSale)) << console();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit()) << console();
    EXPECT_EQ(infoText().substr(0, 3), "1\r\n") << infoText();
    EXPECT_NE(infoText().find(ppekk::Sim::documentUid(2) + "\r\nOKP-2\r\n"), std::string::npos) << infoText();
    EXPECT_EQ(app_test::readFile(file("zurnal.txt")), "PARAGON 42\r\nPARAGON 42\r\n");
    EXPECT_EQ(sales(file("Sales/sales.db")), (std::vector<std::string>{"1|" + ppekk::Sim::documentUid(1),
                                                                       "1|" + ppekk::Sim::documentUid(2)}));
    std::size_t begins = 0;
    for (const auto& c : sim.commands()) begins += c.code == 0x20;
    EXPECT_EQ(begins, 2u);
}

TEST_F(ProgramTest, TerminationWhileABillArrivesLeavesItWholeOrUntouched) {
    writeSettings();
    ASSERT_TRUE(start()) << console();
    app_test::writeFile(file("in/.blocek.tmp"), kSale);
    std::filesystem::rename(file("in/.blocek.tmp"), file("in/blocek.txt"));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit()) << console();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << console();
    if (std::filesystem::exists(file("in/blocek.txt"))) {
        EXPECT_TRUE(sales(file("Sales/sales.db")).empty());
    } else {
        EXPECT_EQ(sales(file("Sales/sales.db")), std::vector<std::string>{"1|" + ppekk::Sim::documentUid(1)});
        EXPECT_EQ(app_test::readFile(file("zurnal.txt")), "PARAGON 42\r\n");
        EXPECT_EQ(infoText().substr(0, 3), "1\r\n");
    }
}

TEST_F(ProgramTest, ReceiptPictureThatCannotBeMailedGoesToFailWithANotice) {
    writeSettings();
    // A mail server that cannot be reached; "AAAA" is a stored (scrambled) password.
    std::ofstream(file("config.ini"), std::ios::app)
        << "[EMAIL]\r\nhost=127.0.0.1\r\nport=1\r\nuser=kasa\r\npass=AAAA\r\ntimeout=1000\r\n";
    std::filesystem::create_directories(file("EMAIL"));
    app_test::writeFile(file("EMAIL/jan@example.sk_1.png"), "png");
    ASSERT_TRUE(start()) << console();
    ASSERT_TRUE(
        dropBill("\x1B"
                 "b^ejan@example.sk^k^DChlieb^k\x1B"
                 "1NNN 10.00\r\n\x1Bk 10.00\r\n\x1BP1 "
                 "10.00\r\n\x1B"
                 "e"))
        << console();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit()) << console();
    EXPECT_TRUE(std::filesystem::exists(file("EMAIL/fail/jan@example.sk_1.png")));
    EXPECT_NE(console().find("email sa nepodarilo odoslat"), std::string::npos) << console();
    EXPECT_NE(app_test::readFile(file("errorLog.txt")).find("ErrNo: -1005"), std::string::npos);
    EXPECT_EQ(infoText().substr(0, 3), "1\r\n");
}

}  // namespace

namespace {

std::string ppekkAddress(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// errorLog.txt's records without their time stamps, each with how often it was written.
std::map<std::string, int> logRecords(const std::string& log) {
    std::map<std::string, int> records;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (const auto at = line.find("ErrNo: "); at != std::string::npos) ++records[line.substr(at)];
    }
    return records;
}

// The PPEKK gone or refusing at start, or gone while bills flow: the bridge keeps trying the printer
// reconnect, logs each reason once (and how often it recurred when it ends), and takes the bill that waited
// as soon as the PPEKK is back.
// A bill handed over while the PPEKK is down finds no status record of the reconnect where its answer
// goes: the point of sale would take the previous document's "1" for its own.
TEST_F(ProgramTest, ReconnectWritesNoAnswerBeforeAWaitingBills) {
    extraEnv = {"ZELVO_RECONNECT_MS=20"};
    const std::uint16_t port = test_support::reservedLoopbackPort();
    ASSERT_NE(port, 0);
    auto ppekk = std::make_unique<ppekk::Sim>(port);
    writeSettings({}, ppekk->address());
    ppekk.reset();
    ASSERT_TRUE(start()) << console();
    app_test::writeFile(file("in/.blocek.tmp"), kSale);
    std::filesystem::rename(file("in/.blocek.tmp"), file("in/blocek.txt"));

    ppekk = std::make_unique<ppekk::Sim>(port);
    ppekk->readyForReceipts();
    ppekk->answer(0x93, "PARAGON 42\r\n");
    // What info.txt holds when the bill's first receipt command reaches the PPEKK.
    const auto seen = std::make_shared<std::optional<std::string>>();
    const auto seenMutex = std::make_shared<std::mutex>();
    const std::string info = file("info.txt");
    ppekk->onCommand([seen, seenMutex, info](const ppekk::ReceivedCommand& c) {
        if (c.code != 0xD5) return;
        std::lock_guard lock(*seenMutex);
        if (!*seen) *seen = std::filesystem::exists(info) ? app_test::readFile(info) : std::string();
    });
    ASSERT_TRUE(app_test::waitUntil([&] { return !std::filesystem::exists(file("in/blocek.txt")); },
                                    app_test::kProgramLimit))
        << console();
    ppekk->onCommand(nullptr);
    {
        std::lock_guard lock(*seenMutex);
        ASSERT_TRUE(seen->has_value()) << console();
        EXPECT_EQ(**seen, "") << console();
    }
    EXPECT_EQ(infoText().substr(0, 3), "1\r\n") << infoText();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit()) << console();
}

TEST_F(ProgramTest, PpekkBackAfterAnOutageIsReconnectedWithoutARestart) {
    enum class Outage { downAtStart, refusingAtStart, downWhileRunning };
    extraEnv = {"ZELVO_RECONNECT_MS=20"};
    for (Outage outage : {Outage::downAtStart, Outage::refusingAtStart, Outage::downWhileRunning}) {
        SCOPED_TRACE(static_cast<int>(outage));
        std::filesystem::remove(file("console.txt"));
        std::filesystem::remove(file("errorLog.txt"));
        std::filesystem::remove_all(file("Sales"));
        // Its port must stay free for it while it is down.
        const std::uint16_t port = test_support::reservedLoopbackPort();
        ASSERT_NE(port, 0);
        auto ppekk = std::make_unique<ppekk::Sim>(port);
        ppekk->readyForReceipts();
        // English, whose file lies beside the program: the notice below is looked for in its words.
        writeSettings("lang=EN\r\n", ppekk->address());
        if (outage == Outage::downWhileRunning) {
            ASSERT_TRUE(start()) << console();
            ppekk.reset();
            // The bill that meets the dead link fails, and intake goes off.
            ASSERT_TRUE(dropBill(kSale)) << console();
            EXPECT_EQ(infoText().substr(0, 7), "-1008\r\n");
        } else {
            if (outage == Outage::downAtStart) ppekk.reset();
            if (outage == Outage::refusingAtStart) ppekk->refuse(0x92, 1);
            ASSERT_TRUE(start()) << console();
            EXPECT_NE(console().find("takes no bills until the PPEKK is ready"), std::string::npos);
            if (outage == Outage::downAtStart) {
                // A refused connection is named as that alone: not a PPEKK start this bridge never
                // tries (localhost=0), nor a CHDU it could not ask.
                EXPECT_EQ(console().find("PPEKK bat"), std::string::npos) << console();
                EXPECT_EQ(console().find("CHDU"), std::string::npos) << console();
            }
        }
        // A bill written meanwhile waits for the PPEKK.
        app_test::writeFile(file("in/.blocek.tmp"), kSale);
        std::filesystem::rename(file("in/.blocek.tmp"), file("in/blocek.txt"));
        // Each try opens the link, which the link library reports on the console, or reads the PPEKK's
        // state over the open link.
        const auto tries = [&] {
            return count(console(), "host: 127.0.0.1") + (ppekk ? ppekk->commands().size() : 0);
        };
        const std::size_t before = tries();
        ASSERT_TRUE(app_test::waitUntil([&] { return tries() >= before + 5; }, app_test::kProgramLimit))
            << console();
        EXPECT_TRUE(std::filesystem::exists(file("in/blocek.txt")));
        const std::string log = app_test::readFile(file("errorLog.txt"));
        EXPECT_NE(log.find(W1250("RX7100 nemá TCP pripojenia na QORV PPEKK").str() + " " +
                           ppekkAddress(port) + " (qorvcfg.ini [TCP] host)"),
                  std::string::npos)
            << log;
        for (const auto& [record, times] : logRecords(log)) EXPECT_EQ(times, 1) << record;

        ppekk.reset();
        ppekk = std::make_unique<ppekk::Sim>(port);
        ppekk->readyForReceipts();
        ppekk->answer(0x93, "PARAGON 42\r\n");
        ASSERT_TRUE(app_test::waitUntil([&] { return !std::filesystem::exists(file("in/blocek.txt")); },
                                        app_test::kProgramLimit))
            << console();
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        ASSERT_TRUE(waitForExit()) << console();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << console();
        EXPECT_NE(console().find("Printer Connected"), std::string::npos) << console();
        // The PPEKK back, the tries it took are counted in one line per cause.
        const std::string after = app_test::readFile(file("errorLog.txt"));
        EXPECT_NE(after.find(" more\r\n"), std::string::npos) << after;
        for (const auto& [record, times] : logRecords(after)) EXPECT_EQ(times, 1) << record;
        EXPECT_EQ(sales(file("Sales/sales.db")), std::vector<std::string>{"1|" + ppekk::Sim::documentUid(1)});
        EXPECT_EQ(infoText().substr(0, 3), "1\r\n") << infoText();
    }
}

}  // namespace
