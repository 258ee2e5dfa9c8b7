// Variable reads: the trimming of the answer, the frame and the line logged after the answer.
#include <chrono>
#include <string>
#include <thread>

#include "link_fixture.h"

namespace readout_test {
namespace {

struct TrimCase {
    const char* name;
    std::string answer;
    std::string object;  // what the result object receives
    std::string buffer;  // what the buffer receives (text up to a zero byte)
};

const TrimCase kTrims[] = {
    {"crLfRemoved", "1;2\r\n", "1;2", "1;2"},
    {"lfCrRemoved", "1;2\n\r", "1;2", "1;2"},
    {"onlyOneLineEnd", "abc\r\n\r\n", "abc\r\n", "abc\r\n"},
    {"lfLfKept", "ab\n\n", "ab\n\n", "ab\n\n"},
    {"twoBytesDropped", "ab", "", ""},
    {"bareLineEndDropped", "\r\n", "", ""},
    {"threeBytesWithLineEnd", "x\r\n", "x", "x"},
    {"empty", "", "", ""},
    {"zeroByteKeptInObject", "a\0b;c\r\n"s, "a\0b;c"s, "a"},
};

void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class VariableRead : public LinkTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(VariableRead, TrimsAnswerForObjectAndBuffer) {
    const TrimCase& c = GetParam();
    sim.variable("VAR", c.answer);
    KovlinkResultObject object = createResultObject();
    char buffer[32];

    ASSERT_EQ(getVariableResultObject(1, "VAR", object), 0);
    ASSERT_EQ(getVariable(1, "VAR", buffer, sizeof buffer), 0);

    EXPECT_EQ(std::string(getResultObjectString(object), getResultObjectLength(object)), c.object);
    EXPECT_EQ(std::string(buffer), c.buffer);
    const auto received = sim.commands();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].frame, frameWithCheck(1, 0x92, fields({"VAR"})));
    destroyResultObject(object);
}

INSTANTIATE_TEST_SUITE_P(ReadOut, VariableRead, ::testing::ValuesIn(kTrims),
                         [](const auto& info) { return std::string(info.param.name); });

// The line is written after the answer, with the delivered text; a refused read writes none.
TEST_F(LinkTest, VariableReadLogsDeliveredText) {
    sim.variable("ERR", "17\r\n");
    char buffer[3];
    ASSERT_EQ(getVariable(1, "ERR", buffer, sizeof buffer), 0);
    EXPECT_EQ(logAfterOpen(), "getVariable device 1, variableCode ERR, result 17\r\n");

    sim.refuse(0x92, 5);
    EXPECT_EQ(getVariable(1, "ERR", buffer, sizeof buffer), 5);
    EXPECT_EQ(logAfterOpen(), "getVariable device 1, variableCode ERR, result 17\r\n");
}

// The simulated PPEKK's refusal of one read for a while: that read alone is refused until the time is
// over, then answered again without being cleared.
TEST_F(LinkTest, SimRefusesOneReadForAWhile) {
    sim.variable("B41", "B41;7\r\n");
    sim.variable("E21", "E21;7\r\n");
    const auto during = std::chrono::seconds(2);
    const auto from = std::chrono::steady_clock::now();
    sim.refuseVariable("B41", 52, during);
    char buffer[16];
    const int first = getVariable(1, "B41", buffer, sizeof buffer);
    if (std::chrono::steady_clock::now() - from < during) {
        EXPECT_EQ(first, 52);
    }
    EXPECT_EQ(getVariable(1, "E21", buffer, sizeof buffer), 0);
    int result = first;
    for (const auto end = from + std::chrono::seconds(30);
         result != 0 && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        result = getVariable(1, "B41", buffer, sizeof buffer);
    }
    EXPECT_EQ(result, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - from, during);
    EXPECT_EQ(std::string(buffer), "B41;7");
}

// An object of the caller's destroyed at its thread's end may still read a variable, after the library's
// own objects of that thread are gone.
TEST_F(LinkTest, VariableReadFromAThreadEndDestructor) {
    const std::string answer(200, 'b');  // beyond a short string's own room
    sim.variable("BIG", answer);
    KovlinkResultObject object = createResultObject();
    int lateResult = -1;
    std::thread([&] {
        struct AtThreadEnd {
            KovlinkResultObject object;
            int* result;
            ~AtThreadEnd() { *result = getVariableResultObject(1, "BIG", object); }
        };
        // Made before the thread's first read: destroyed after what that read made.
        thread_local AtThreadEnd late{object, &lateResult};
        EXPECT_EQ(getVariableResultObject(1, "BIG", late.object), 0);
    }).join();
    EXPECT_EQ(lateResult, 0);
    EXPECT_EQ(std::string(getResultObjectString(object), getResultObjectLength(object)), answer);
    destroyResultObject(object);
}

}  // namespace
}  // namespace readout_test
