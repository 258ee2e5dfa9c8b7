// The RX7100N program as a process: start-up against the PPEKK and the three ways it is told to stop.
#include <fcntl.h>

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

}  // namespace
