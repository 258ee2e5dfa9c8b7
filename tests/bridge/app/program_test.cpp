// The RX7100N program as a process: start-up against the PPEKK and the three ways it is told to stop.
#include <fcntl.h>
#include <sqlite3.h>

#include "ProgramFixture.h"
#include "platform/MessageBus.h"

namespace {

using app_test::ProgramTest;

TEST_F(ProgramTest, StartsAgainstThePpekkAndEndsCleanlyOnEachStopRequest) {
    enum class Stop { signal, terminateFile, busClose };
    for (Stop how : {Stop::signal, Stop::terminateFile, Stop::busClose}) {
        SCOPED_TRACE(static_cast<int>(how));
        std::filesystem::remove(file("console.txt"));
        writeSettings();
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
        // The settings were saved whole at the end.
        EXPECT_NE(app_test::readFile(file("config.ini")).find("saveToJournal"), std::string::npos);
    }
}

TEST_F(ProgramTest, UnconfiguredLinkAsksForTheSettingsAndTakesNoBills) {
    writeSettings();
    app_test::writeFile(file("qorvcfg.ini"), "[GENERAL]\r\nconfigured=0\r\n");
    ASSERT_TRUE(start()) << console();
    EXPECT_NE(console().find("Prosím nakonfigurujte pripojenie na QORVU"), std::string::npos) << console();
    EXPECT_TRUE(sim.commands().empty());
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit());
}

TEST_F(ProgramTest, SecondInstanceEndsWithTheRunningOnesError) {
    writeSettings();
    ASSERT_TRUE(start()) << console();
    const pid_t first = pid;
    pid = -1;
    EXPECT_FALSE(start());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    EXPECT_NE(console().find("-1101"), std::string::npos) << console();
    pid = first;
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit());
}

// Each receipt row as "errCode|uid".
std::vector<std::string> sales(const std::string& path) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT errCode, ifnull(uid, '') FROM Receipt ORDER BY id", -1, &stmt,
                               nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                rows.push_back(std::to_string(sqlite3_column_int(stmt, 0)) + "|" +
                               reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

const std::string kSale =
    "\x1B"
    "b^DChlieb^k\x1B"
    "1NNN 10.00\r\n\x1Bk 10.00\r\n\x1BP1 10.00\r\n\x1B"
    "e";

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
