#include <gtest/gtest.h>
#include <sys/socket.h>

#include "IntakeTestSupport.h"
#include "bridge/intake/BillListenerFactory.h"
#include "bridge/intake/TcpBillListener.h"
#include "bridge/intake/TimerBillListener.h"
#include "platform/HeadlessDispatcher.h"

using zelvo::bill::IBillLoader;

using zelvo::core::FmException;

namespace {

using zelvo::config::configuration;
using zelvo::intake::createBillListener;
using zelvo::intake::TcpBillListener;
using zelvo::intake::TimerBillListener;

class ListenerFactoryTest : public intake_test::IntakeDirTest {
  protected:
    void SetUp() override {
        IntakeDirTest::SetUp();
        savedType_ = configuration.listenerType;
        savedPort_ = configuration.tcpListenerConfig.tcpPort;
        configuration.tcpListenerConfig.tcpPort = 0;
    }
    void TearDown() override {
        configuration.listenerType = savedType_;
        configuration.tcpListenerConfig.tcpPort = savedPort_;
        IntakeDirTest::TearDown();
    }

    platform::HeadlessDispatcher ui{platform::HeadlessDispatcher::Clock::manual};

  private:
    int savedType_ = 0;
    int savedPort_ = 0;
};

TEST_F(ListenerFactoryTest, ListenerTypeChoosesTheChannel) {
    configuration.listenerType = 0;
    auto file = createBillListener(configuration.getListenerConfig(), ui);
    EXPECT_NE(dynamic_cast<TimerBillListener*>(file.get()), nullptr);

    configuration.listenerType = 1;
    auto tcp = createBillListener(configuration.getListenerConfig(), ui);
    EXPECT_NE(dynamic_cast<TcpBillListener*>(tcp.get()), nullptr);

    configuration.listenerType = 7;
    auto fallback = createBillListener(configuration.getListenerConfig(), ui);
    EXPECT_NE(dynamic_cast<TimerBillListener*>(fallback.get()), nullptr);
}

TEST_F(ListenerFactoryTest, FileChannelWatchesTheBillFile) {
    zelvo::config::TimerListenerConfig config;
    config.interval = 50;
    auto listener = createBillListener(&config, ui);
    std::string seen;
    listener->billCallback = [&](std::unique_ptr<IBillLoader> loader) { seen = loader->data(); };
    const std::string bill =
        "\x1b"
        "b^Q1\x1b"
        "e";
    ScratchDir::write(configuration.pathsConfig.inputPath, bill);
    // The folder watch may hurry a look from its own thread at any moment: ticks until the bill is seen.
    for (int tick = 0; tick < 20 && seen.empty(); ++tick) ui.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(seen, bill);
}

TEST_F(ListenerFactoryTest, TakenPortLeavesNoListener) {
    zelvo::config::TcpListenerConfig config;
    config.tcpPort = 0;
    TcpBillListener holder(config, ui);
    config.tcpPort = holder.port();
    try {
        createBillListener(&config, ui);
        FAIL() << "no error";
    } catch (const FmException& e) {
        EXPECT_EQ(e.code(), -1110);
    }
}

}  // namespace
