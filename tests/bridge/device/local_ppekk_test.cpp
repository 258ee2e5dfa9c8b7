// The local PPEKK started through the bridge's own start script, waited for over the real KovlinkDLL.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <numeric>
#include <string>

#include "bridge/core/QorvException.h"
#include "bridge/device/PpekkProcess.h"
#include "bridge/device/QorvClient.h"
#include "tests/bridge/device/DeviceTestSupport.h"
#include "tests/support/UnusedPort.h"

using zelvo::device::QorvClient;
using zelvo::device::QorvConfig;

namespace {

using device_test::FakeClock;
using device_test::ProgramDirTest;
using device_test::writeFile;

class LocalPpekkTest : public ProgramDirTest {
  protected:
    void SetUp() override {
        ProgramDirTest::SetUp();
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir);  // the library's call log goes to the current folder
        const std::uint16_t port = test_support::reservedLoopbackPort();
        ASSERT_NE(port, 0);
        config = std::make_unique<QorvConfig>(file("qorvcfg.ini"));
        config->load();
        config->setHost("127.0.0.1:" + std::to_string(port));
        config->localhost = true;
        client = std::make_unique<QorvClient>(*config, clock);
    }
    void TearDown() override {
        client.reset();
        zelvo::device::killPpekk();
        std::filesystem::current_path(oldDir_);
        ProgramDirTest::TearDown();
    }
    // The firm's script as the bridge's start script calls it.
    void installPpekk(const std::string& script) {
        std::filesystem::create_directories(file("PPEKK"));
        writeFile(file("PPEKK/EKasaPPEKK_2.sh"), script);
    }

    FakeClock clock;
    std::unique_ptr<QorvConfig> config;
    std::unique_ptr<QorvClient> client;

  private:
    std::filesystem::path oldDir_;
};

TEST_F(LocalPpekkTest, PpekkThatNeverOpensEndsTheWaitAfterTheStartupDelay) {
    installPpekk("exit 0\n");  // launched, but nothing ever listens
    config->startupDelay = 300;
    try {
        client->open();
        FAIL() << "opened a link nobody listens on";
    } catch (const zelvo::core::BatError& e) {
        EXPECT_STREQ(e.what(), "QORV PPEKK bat startup timed out");
    }
    EXPECT_FALSE(client->isConnected());
    // The pause after the launch, then tries 50 ms apart until the delay has passed.
    ASSERT_FALSE(clock.sleeps.empty());
    EXPECT_EQ(clock.sleeps.front(), 1000);
    const long long waited = std::accumulate(clock.sleeps.begin() + 1, clock.sleeps.end(), 0LL);
    EXPECT_GE(waited, 300);
    EXPECT_LE(waited, 350);
    EXPECT_TRUE(std::filesystem::exists(file("PPEKK/start_PPEKK.sh")));
}

}  // namespace
