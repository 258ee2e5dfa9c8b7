/*
 * Checks which kind of listener createBillListener builds from a configuration, and whether
 * billFileWaiting finds a bill where that listener would take it. The fixture supplies the bill
 * file's path and a dispatcher with a manual clock, so its time moves only when a test advances
 * it. File tests write a bill and look at the callback or at the file left on disk. The TCP tests
 * need no fixed port number.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <filesystem>

#include "IntakeTestSupport.h"
#include "bridge/core/Paths.h"
#include "bridge/intake/BillListenerFactory.h"
#include "bridge/intake/TcpBillListener.h"
#include "bridge/intake/TimerBillListener.h"
#include "platform/HeadlessDispatcher.h"

using zelvo::bill::IBillLoader;

using zelvo::core::FmException;

namespace {

using zelvo::intake::createBillListener;
using zelvo::intake::TcpBillListener;
using zelvo::intake::TimerBillListener;

class ListenerFactoryTest : public intake_test::IntakeDirTest {
  protected:
    void SetUp() override {
        IntakeDirTest::SetUp();
        // Port 0 lets the system choose a free port, so a port in use on the machine cannot fail
        // the test.
        settings.tcpListenerConfig.tcpPort = 0;
    }
    // Passes false for billDelete, so a bill already waiting is kept; the test that needs both
    // values calls createBillListener itself.
    std::unique_ptr<zelvo::intake::IBillListener> create(const zelvo::config::ListenerConfig* config) {
        return createBillListener(config, paths.inputPath, false, ui);
    }

    platform::HeadlessDispatcher ui{platform::HeadlessDispatcher::Clock::manual};
    zelvo::config::Configuration settings;
};

TEST_F(ListenerFactoryTest, ListenerTypeChoosesTheChannel) {
    settings.listenerType = 0;
    auto file = create(settings.getListenerConfig());
    EXPECT_NE(dynamic_cast<TimerBillListener*>(file.get()), nullptr);

    settings.listenerType = 1;
    auto tcp = create(settings.getListenerConfig());
    EXPECT_NE(dynamic_cast<TcpBillListener*>(tcp.get()), nullptr);

    // A number that stands for no channel falls back to the file listener.
    settings.listenerType = 7;
    auto fallback = create(settings.getListenerConfig());
    EXPECT_NE(dynamic_cast<TimerBillListener*>(fallback.get()), nullptr);
}

TEST_F(ListenerFactoryTest, FileChannelWatchesTheBillFile) {
    zelvo::config::TimerListenerConfig config;
    config.interval = 50;
    auto listener = create(&config);
    std::string seen;
    listener->billCallback = [&](std::unique_ptr<IBillLoader> loader) { seen = loader->data(); };
    // The literal is split because b and e are hex digits and would be taken into the \x1b escape
    // before them.
    const std::string bill =
        "\x1b"
        "b^Q1\x1b"
        "e";
    ScratchDir::write(paths.inputPath, bill);
    // The folder watch may hurry a look from its own thread at any moment: ticks until the bill is seen.
    for (int tick = 0; tick < 20 && seen.empty(); ++tick) ui.advance(std::chrono::milliseconds(50));
    // Twenty ticks of 50 ms make one second of manual time; a bill never seen leaves the string
    // empty and fails here instead of hanging.
    EXPECT_EQ(seen, bill);
}

// GENERAL/billDelete comes from the caller: a bill waiting at the start goes only when it says so.
TEST_F(ListenerFactoryTest, FileChannelDeletesAWaitingBillOnlyWhenTold) {
    zelvo::config::TimerListenerConfig config;
    config.interval = 50;
    for (const bool billDelete : {false, true}) {
        // Written anew in each round, so the second does not depend on what the first left behind.
        ScratchDir::write(paths.inputPath, "old bill");
        // The clock is not advanced before the check, so the deletion cannot wait for a tick.
        auto listener = createBillListener(&config, paths.inputPath, billDelete, ui);
        EXPECT_EQ(std::filesystem::exists(paths.inputPath), !billDelete) << billDelete;
    }
}

TEST_F(ListenerFactoryTest, BillFileWaitingLooksWhereItsChannelTakesBills) {
    const std::string bill = paths.inputPath;
    const std::string folder = zelvo::core::directoryOf(bill);
    struct Case {
        const char* name;
        const char* prefix;  // null: the TCP channel
        const char* placed;  // a file put beside the bill file, or the bill file itself
        bool directory;      // placed as a folder instead
        bool waiting;
        bool billDelete = false;  // the listener deletes it unread
    };
    const Case cases[] = {
        {"nothing placed", "", nullptr, false, false},
        {"the bill file", "", "", false, true},
        {"a folder in its place", "", "", true, false},
        {"a file with the prefix", "pok", "pok001.txt", false, true},
        {"a file without it", "pok", "other.txt", false, false},
        {"a folder with the prefix", "pok", "pok-old", true, false},
        {"the TCP channel", nullptr, "", false, false},
        {"the bill file deleted unread", "", "", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by an earlier case could match the prefix of the next one.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (c.placed) {
            // An empty name means the bill file itself; any other name goes beside it, so
            // pok001.txt becomes folder/pok001.txt.
            const std::string path = *c.placed ? folder + "/" + c.placed : bill;
            if (c.directory)
                std::filesystem::create_directory(path);
            else
                ScratchDir::write(path, "\x1b" "e");
        }
        zelvo::config::TimerListenerConfig timer;
        zelvo::config::TcpListenerConfig tcp;
        if (c.prefix) timer.prefix = c.prefix;
        // The casts give both branches one type, since pointers to two different derived classes
        // have no common type for the conditional operator.
        const zelvo::config::ListenerConfig* config =
            c.prefix ? static_cast<const zelvo::config::ListenerConfig*>(&timer)
                     : static_cast<const zelvo::config::ListenerConfig*>(&tcp);
        EXPECT_EQ(zelvo::intake::billFileWaiting(config, bill, c.billDelete), c.waiting);
    }
}

TEST_F(ListenerFactoryTest, TakenPortLeavesNoListener) {
    zelvo::config::TcpListenerConfig config;
    config.tcpPort = 0;
    // Holds its port until the test ends; the port number is read back from it because the system
    // chose it.
    TcpBillListener holder(config, ui);
    config.tcpPort = holder.port();
    try {
        create(&config);
        // Reached only when the second listener was built on the taken port; the error has to come
        // out of the factory itself.
        FAIL() << "no error";
    } catch (const FmException& e) {
        EXPECT_EQ(e.code(), -1110);
    }
}

}  // namespace
