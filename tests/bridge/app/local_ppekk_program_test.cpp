// RX7100N with a local PPEKK: the bridge starts it through its start script and waits until it opens.
#include <fcntl.h>
#include <signal.h>

#include <sstream>

#include "ProgramFixture.h"
#include "tests/support/UnusedPort.h"

namespace {

using app_test::ProgramTest;

using app_test::kSale;

// The variables of a ready PPEKK with a CHDU, as ppekk-sim takes them on its command line; {n} counts the
// documents registered, so each receipt moves the last document on.
std::string readyVariables() {
    std::string args;
    for (const char* v :
         {"F11=F11;1;2;3;4;4;6;115", "B11=B11;CHDU-1;2.0;17;4;5;1000;900;8;9;10;11", "F92=F92;1;0;0;1;0;0",
          "E31=E31;CHDU-9;12345678;2020202020;88812345678901;SK2020202020", "151=151;0;0;0",
          "E21=E21;1;1234560004{n}", "B41=B41;1234560004{n};O-1A2B-{n};OKP-{n};-;;TX-{n}", "B51=B51;0"}) {
        args += std::string(" --var '") + v + "'";
    }
    for (const char* t : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F", "G"}) {
        args += std::string(" --var 'E7") + t + "=E7" + t + ";Platidlo'";
    }
    return args;
}

class LocalPpekkProgramTest : public ProgramTest {
  protected:
    void TearDown() override {
        // The PPEKK runs in the process group the bridge started; the pid file names it.
        std::istringstream recorded(app_test::readFile(file("PPEKK/ppekk.pid")));
        long group = 0;
        if (recorded >> group && group > 1) ::kill(static_cast<pid_t>(-group), SIGKILL);
        ProgramTest::TearDown();
    }
    // Settings of a local PPEKK on `port`; the bridge writes its own start script.
    void writeLocalSettings(std::uint16_t port, int startupDelay) {
        writeSettings();
        app_test::writeFile(
            file("qorvcfg.ini"),
            "[GENERAL]\r\nconfigured=1\r\ndevNum=1\r\n[TCP]\r\nhost=127.0.0.1:" + std::to_string(port) +
                "\r\nlocalhost=1\r\nconnTimeout=2000\r\nreadTimeout=5000\r\n"
                "[PPEKK]\r\nstartupDelay=" +
                std::to_string(startupDelay) + "\r\n");
        std::filesystem::create_directories(file("PPEKK"));
    }
};

TEST_F(LocalPpekkProgramTest, PpekkThatOpensItsPortLateIsWaitedForAndTakesABill) {
    const std::uint16_t port = test_support::reservedLoopbackPort();
    ASSERT_NE(port, 0);
    writeLocalSettings(port, 5000);
    // The firm's script: the PPEKK needs 1.5 s before it listens.
    app_test::writeFile(file("PPEKK/EKasaPPEKK_2.sh"), "sleep 1.5\nexec '" PPEKK_SIM_PATH "' --port " +
                                                           std::to_string(port) + readyVariables() +
                                                           " --answer '0x93=PARAGON 42\r\n'\n");
    ASSERT_TRUE(start()) << console();
    EXPECT_EQ(console().find("takes no bills"), std::string::npos) << console();
    EXPECT_TRUE(std::filesystem::exists(file("PPEKK/start_PPEKK.sh")));
    ASSERT_TRUE(dropBill(kSale)) << console();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit()) << console();
    EXPECT_EQ(infoText().substr(0, 3), "1\r\n") << infoText() << console();
    EXPECT_NE(infoText().find("O-1A2B-1\r\n"), std::string::npos) << infoText();
    EXPECT_EQ(app_test::readFile(file("zurnal.txt")), "PARAGON 42\r\n");
}

}  // namespace
