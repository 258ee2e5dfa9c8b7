// DeviceSession over a real TCP link to the simulated PPEKK: header uploads and answers written to files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kovlink/CommandFrame.h"
#include "kovlink/DeviceSession.h"
#include "kovlink/Lumor06FMException.h"
#include "kovlink/TcpDriver.h"
#include "ppekk_sim.h"

namespace kovlink {
namespace {

// Runs a session against a simulated device over a local TCP connection and checks data sent in
// blocks and answers taken as a stream or a string. A test first tells the simulator how to react,
// then sends the command and compares what was recorded or returned. The simulator is declared
// first because the driver is built from its address. The silence wait is a static of the driver
// class, so it outlives a test and has to be put back.
class SessionLoopback : public ::testing::Test {
  protected:
    void SetUp() override {
        TcpDriver::silenceWaitMs = 1000;  // short, yet long enough for a busy machine
        session.openLink(false);
    }
    void TearDown() override {
        driver.close();
        TcpDriver::silenceWaitMs = 3000;
    }
    ppekk::Sim sim;
    TcpDriver driver{sim.address()};
    DeviceSession session{&driver};
};

TEST_F(SessionLoopback, CommandWithBlocksUploadsTheData) {
    std::string data;
    // The pattern repeats after 251 bytes, not 256, so the second block starts with 5 instead of 0
    // and swapped or repeated blocks cannot compare equal.
    for (int i = 0; i < 600; ++i) data += static_cast<char>(i % 251);
    sim.acceptBlocks(0xD0);
    session.commandWithBlocks(CommandFrame(session, 1, 0xD0).integer(1).integer(0).bytes(), data);
    const auto blocks = sim.blocksReceived();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].size(), 256u);
    EXPECT_EQ(blocks[1].size(), 256u);
    EXPECT_EQ(blocks[2].size(), 88u);
    EXPECT_EQ(blocks[0] + blocks[1] + blocks[2], data);
    ASSERT_EQ(sim.commands().size(), 1u);
    EXPECT_EQ(sim.commands()[0].fields, (std::vector<std::string>{"1", "0"}));
}

TEST_F(SessionLoopback, RequestToStreamWritesTheWholeAnswer) {
    const std::string answer(700, '\0');
    sim.answer(0x9B, answer + "tail\r\n");
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    session.requestToStream(CommandFrame(session, 1, 0x9B).character('A').padded(5).padded(12).bytes(), f);
    std::rewind(f);
    // The answer has 706 bytes; room for 800 lets surplus bytes show up too.
    std::string got(800, 'x');
    got.resize(std::fread(got.data(), 1, got.size(), f));
    std::fclose(f);
    EXPECT_EQ(got, answer + "tail\r\n");
    EXPECT_EQ(sim.commands().at(0).fields, (std::vector<std::string>{"A", "0005", "0012"}));
}

TEST_F(SessionLoopback, RequestConvertsOnlyWhenEnabled) {
    sim.answer(0x93, "\x9F\xE7");
    EXPECT_EQ(session.request(CommandFrame(session, 1, 0x93).bytes()), "\x9F\xE7");
    session.converter.enabled = true;
    EXPECT_EQ(session.request(CommandFrame(session, 1, 0x93).bytes()), "\xE8\x9A");
}

}  // namespace
}  // namespace kovlink
