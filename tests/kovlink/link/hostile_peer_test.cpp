// The library against a hostile device peer: late, repeated, damaged and endless answers, flow-control
// storms and a full accept queue. No call may report success for an answer it did not get, or wait
// without end; a call that hangs fails its row instead of holding up the suite.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "kovlink/KovlinkDLL.h"
#include "kovlink/LinkDriver.h"
#include "kovlink/Lumor06FMException.h"
#include "kovlink/TcpDriver.h"
#include "tests/support/kovlink_fixture.h"
#include "tests/support/ppekk_sim.h"
#include "tests/support/ppekk_sim_hostile.h"

namespace {

using namespace std::string_literals;
using kovlink_test::readFile;
using ppekk::HostilePeer;
using ppekk::makeBlock;
using ppekk::PeerLink;

// Answers every further frame the same way until the peer stops.
void everyFrame(PeerLink& l, const std::string& reply) {
    for (;;) {
        l.frame();
        l.send(reply);
    }
}

std::string withBadCheck(std::string block) {
    block.back() = static_cast<char>(block.back() ^ 0xFF);
    return block;
}

struct HostileCase {
    const char* name;
    HostilePeer::Script peer;
    // Calls the library (the link is open to the peer, or `queue` is given) and checks what it got.
    std::function<void(HostilePeer& peer, const std::string& queue)> run;
    // The link's silence wait. Rows whose peer is never silent keep it far above how late a loaded
    // machine runs the peer: a probe sent into an answer would be taken for the peer's next byte.
    int silenceMs = 20000;
    bool fullQueue = false;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostilePeerRows : public kovlink_test::KovlinkStateFixture,
                        public ::testing::WithParamInterface<HostileCase> {
  protected:
    void TearDown() override {
        kovlink::LinkDriver::answerLimit = kovlink::LinkDriver::kAnswerLimit;
        kovlink::TcpDriver::connectWaitMs = 15000;
        KovlinkStateFixture::TearDown();
    }
};

TEST_P(HostilePeerRows, NoFalseSuccessAndNoEndlessWait) {
    const HostileCase& c = GetParam();
    kovlink::TcpDriver::silenceWaitMs = c.silenceMs;
    kovlink::TcpDriver::connectWaitMs = 300;
    HostilePeer peer(c.peer);
    std::unique_ptr<ppekk::FullAcceptQueue> queue;
    if (c.fullQueue) {
        queue = std::make_unique<ppekk::FullAcceptQueue>();
    } else {
        ASSERT_EQ(openFM(peer.address().c_str()), 0);
    }
    const std::string queueAddress = queue ? queue->address() : "";
    auto done = std::async(std::launch::async, [&] { c.run(peer, queueAddress); });
    // Far above what a loaded machine takes: only a call without end reaches it.
    if (done.wait_for(std::chrono::seconds(90)) != std::future_status::ready) {
        ADD_FAILURE() << "the call still waits after 90 s";
        peer.stop();  // wakes a call blocked on the peer
        queue.reset();
    }
    done.get();
}

const HostileCase kRows[] = {
    {"LateAckAfterRetryAnswersNothing",
     [](PeerLink& l) {
         l.frame();
         l.frame();  // the retry after the silence
         l.send("\x06");
         l.pause(20);
         l.send("\x06");  // the first attempt's answer, late
         l.mark();
         everyFrame(l, "\x15\x05");
     },
     [](HostilePeer& peer, const std::string&) {
         EXPECT_EQ(printJobCancel(1), 0);
         ASSERT_TRUE(peer.waitMark(1, 60000));
         EXPECT_EQ(confirmNote(1), 5);  // refused, not answered by the late ACK
     },
     100},
    // Each answer comes in two pieces, cut once at every byte of its two blocks in turn; flow-control
    // bytes inside a block are data.
    {"AnswerCutAtEveryByteArrivesWhole",
     [](PeerLink& l) {
         const std::string first = makeBlock("ab\x11\x13\x04:cd", 0x17);
         const std::string second = makeBlock("\x03xy", 0x03);
         for (std::size_t cut = 1; cut < first.size() + second.size(); ++cut) {
             l.frame();
             if (cut < first.size()) {
                 l.send(first.substr(0, cut));
                 l.pause(2);
                 l.send(first.substr(cut));
                 l.byte();  // ACK
                 l.send(second);
             } else {
                 l.send(first);
                 l.byte();  // ACK
                 const std::size_t at = cut - first.size();
                 l.send(second.substr(0, at));
                 l.pause(2);
                 l.send(second.substr(at));
             }
             l.byte();  // ETX
         }
     },
     [](HostilePeer&, const std::string&) {
         const std::size_t cuts =
             makeBlock("ab\x11\x13\x04:cd", 0x17).size() + makeBlock("\x03xy", 0x03).size();
         KovlinkResultObject o = createResultObject();
         for (std::size_t cut = 1; cut < cuts; ++cut) {
             ASSERT_EQ(getJournal_ResultObject(1, o), 0) << "cut at " << cut;
             EXPECT_EQ(std::string(getResultObjectString(o), getResultObjectLength(o)),
                       "ab\x11\x13\x04:cd\x03xy")
                 << "cut at " << cut;
         }
         destroyResultObject(o);
     }},
    {"ErrorBytesXonAndXoffAreCodes",
     [](PeerLink& l) {
         l.frame();
         l.send("\x15\x11");
         everyFrame(l, "\x15\x13");
     },
     [](HostilePeer& peer, const std::string&) {
         EXPECT_EQ(printJobCancel(1), 0x11);
         EXPECT_EQ(confirmNote(1), 0x13);
         EXPECT_EQ(peer.framesReceived(), 2);
     }},
    {"BlockRefusedThreeTimesFailsAndKeepsTheBackup",
     [](PeerLink& l) {
         // Five data bytes: the length byte is 04, which a resent frame would take for EOT.
         const std::string bad = withBadCheck(makeBlock("12345", 0x03));
         l.frame();
         for (int i = 0; i < 3; ++i) {
             l.send(bad);
             l.byte();  // NAK
         }
         l.send(":");
         l.pause(30);
         l.send(bad.substr(1));
         everyFrame(l, "\x04");
     },
     [](HostilePeer& peer, const std::string&) {
         ASSERT_TRUE(kovlink_test::writeFile("backup.bin", "good backup"));
         EXPECT_EQ(saveBCKP(1, "pw", 0, "backup.bin"), kovlink::kTimeout);
         EXPECT_EQ(readFile("backup.bin"), "good backup");
         EXPECT_EQ(peer.framesReceived(), 1);
     }},
    {"RefusedBlockWithForeignTerminatorIsDeliveredOnce",
     [](PeerLink& l) {
         l.frame();
         l.send(makeBlock("ABC", 0x05));
         l.byte();  // NAK
         l.send(makeBlock("ABC", 0x03));
         l.byte();  // ETX
     },
     [](HostilePeer&, const std::string&) {
         KovlinkResultObject o = createResultObject();
         EXPECT_EQ(getJournal_ResultObject(1, o), 0);
         EXPECT_EQ(std::string(getResultObjectString(o), getResultObjectLength(o)), "ABC");
         destroyResultObject(o);
     }},
    {"RefusedReadOutWithErrorZeroDeliversNothing", [](PeerLink& l) { everyFrame(l, "\x15"s + '\0'); },
     [](HostilePeer&, const std::string&) {
         KovlinkResultObject o = createResultObject();
         ASSERT_EQ(getVariableResultObject(1, "X", o), 0);  // fills nothing: stays empty
         EXPECT_EQ(getResultObjectLength(o), 0);
         destroyResultObject(o);
         char buffer[8] = "kept";
         EXPECT_EQ(getVariable(1, "X", buffer, sizeof buffer), 0);
         EXPECT_STREQ(buffer, "kept");
         EXPECT_EQ(getJournal(1, buffer, sizeof buffer), 0);
         EXPECT_STREQ(buffer, "kept");
         ASSERT_TRUE(kovlink_test::writeFile("journal.txt", "old journal"));
         EXPECT_EQ(saveJournalToFile(1, 'A', 1, "journal.txt"), 0);
         EXPECT_EQ(readFile("journal.txt"), "old journal");
         EXPECT_EQ(getLastParagon(1, buffer, sizeof buffer), 0);
         // No line of an answer that never came.
         EXPECT_EQ(readFile("fmlog.txt").find("getVariable "), std::string::npos);
         EXPECT_EQ(readFile("fmlog.txt").find("getLastParagon"), std::string::npos);
     }},
    {"XoffForEveryProbeEndsInTimeOut",
     [](PeerLink& l) {
         l.probeReply = "\x13";
         for (;;) l.frame();
     },
     [](HostilePeer&, const std::string&) { EXPECT_EQ(printJobCancel(1), kovlink::kTimeout); }, 30},
    {"XoffTrickleEndsInTimeOut",
     [](PeerLink& l) {
         l.frame();
         for (;;) {
             l.pause(10);
             l.send("\x13");
         }
     },
     [](HostilePeer&, const std::string&) { EXPECT_EQ(printJobCancel(1), kovlink::kTimeout); }, 100},
    {"EndlessBlocksStopAtTheAnswerLimit",
     [](PeerLink& l) {
         l.frame();
         const std::string block = makeBlock(std::string(256, 'J'), 0x17);
         for (;;) {
             l.send(block);
             l.byte();  // ACK
         }
     },
     [](HostilePeer&, const std::string&) {
         kovlink::LinkDriver::answerLimit = 4096;
         KovlinkResultObject o = createResultObject();
         EXPECT_EQ(getJournal_ResultObject(1, o), kovlink::kProtocolError);
         EXPECT_EQ(getResultObjectLength(o), 0);
         destroyResultObject(o);
     }},
    {"FullAcceptQueueEndsTheOpen", [](PeerLink&) {},
     [](HostilePeer&, const std::string& queue) {
         const auto start = std::chrono::steady_clock::now();
         EXPECT_EQ(openFM(queue.c_str()), -1);
         // The link's own connect wait ends it, not the system's, which gives up only after minutes.
         EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
     },
     100, true},
};

INSTANTIATE_TEST_SUITE_P(Faults, HostilePeerRows, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
