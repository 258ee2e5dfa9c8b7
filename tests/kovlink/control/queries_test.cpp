// Exports that bring an answer back: receipt identifiers, backups and the RAMMP image; the auto two-line
// flag.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/kovlink/control/control_fixture.h"

namespace control_test {
namespace {

// Scripts an answer or a refusal for one command byte on a simulated device, calls the export that
// reads it, then checks the return code and what landed in the caller's buffer or file. Buffers
// start filled with a marker byte and files with old content, so a stray write or a lost file
// shows up. The buffer and file exports run as tables with one row per export, since the same
// delivery rules must hold for the rows of a table. The closing tests cover a flag kept in the
// session: setting it sends nothing, but it changes the item name a later sale sends.
constexpr unsigned char kParagonIDs = 0xAF;
constexpr unsigned char kBackup = 0x79;
constexpr unsigned char kRammp = 0x7B;
constexpr char kUntouched = '\xEE';

// A binary answer long enough to span several blocks, zero bytes and line ends included.
std::string binaryAnswer(std::size_t n) {
    std::string s;
    // Since 7 is odd, the sequence runs through all 256 byte values before repeating: zero falls
    // at index 0, LF at 38 (266 - 256) and CR at 75 (525 - 512). Any answer of 256 bytes or more
    // therefore holds each value.
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 7) % 256);
    return s;
}

using ParagonIDsTest = LinkTest;

TEST_F(ParagonIDsTest, DropsTheLastTwoBytesOfTheAnswer) {
    struct Case {
        std::string answer;
        std::string ids;
    };
    // The cut is by count, not by content: "ABC" has 3 bytes, so 1 remains. Answers of one byte or
    // none give an empty string, so the length must not go below zero.
    const std::vector<Case> cases = {
        {"A\r\n", "A"},
        {"\r\n", ""},
        {"X", ""},
        {"", ""},
        {"ABC", "A"},  // the two bytes go whatever they are
        {"O-1234;UUID-5678\r\n", "O-1234;UUID-5678"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        sim.answer(kParagonIDs, c.answer);
        char buffer[192];
        // With no zero byte in the buffer beforehand, the terminator that std::string relies on
        // below has to come from the export.
        std::memset(buffer, kUntouched, sizeof buffer);
        ASSERT_EQ(getParagonIDs(1, 'U', "P-42", buffer, sizeof buffer), 0);
        EXPECT_EQ(std::string(buffer), c.ids);
    }
}

// The _str variant takes the type as text and uses its first character only: "Ux" is sent and
// logged as "U". The log line runs its parts together without separators, and the comparison is
// exact.
TEST_F(ParagonIDsTest, SendsTypeAndInputAndLogsThem) {
    sim.answer(kParagonIDs, "ID\r\n");
    char buffer[16];
    ASSERT_EQ(getParagonIDs_str(1, "Ux", "P-42", buffer, sizeof buffer), 0);
    const auto cmd = onlyCommand();
    EXPECT_EQ(cmd.code, kParagonIDs);
    EXPECT_EQ(cmd.fields, (std::vector<std::string>{"U", "P-42"}));
    EXPECT_EQ(commandLogLines(), std::vector<std::string>{"getParagonIDsdevice 1inputType Uinput P-42"});
}

TEST_F(ParagonIDsTest, InputIsNotConverted) {
    convertText();
    sim.answer(kParagonIDs, "ID\r\n");
    char buffer[16];
    // The literal is split because a hex escape takes in all hex digits that follow; "\xc81" would
    // be read as one escape.
    ASSERT_EQ(getParagonIDs(1, 'U',
                            "\xc8"
                            "1",
                            buffer, sizeof buffer),
              0);
    EXPECT_EQ(onlyCommand().fields[1],
              "\xc8"
              "1");
}

TEST_F(ParagonIDsTest, ShortBufferIsCutAndTerminated) {
    sim.answer(kParagonIDs, "0123456789\r\n");
    char buffer[8];
    std::memset(buffer, kUntouched, sizeof buffer);
    // The size passed is 5 although the array has 8 bytes: four characters and the terminator fit,
    // and buffer[5] is the first byte past the stated size.
    ASSERT_EQ(getParagonIDs(1, 'U', "P", buffer, 5), 0);
    EXPECT_EQ(std::string(buffer), "0123");
    EXPECT_EQ(buffer[5], kUntouched);
}

// The device's error byte becomes the return value, and the buffer does not even get a terminator.
TEST_F(ParagonIDsTest, FailureLeavesTheBufferAlone) {
    sim.refuse(kParagonIDs, 0x31);
    char buffer[8];
    std::memset(buffer, kUntouched, sizeof buffer);
    EXPECT_EQ(getParagonIDs(1, 'U', "P", buffer, sizeof buffer), 0x31);
    EXPECT_EQ(buffer[0], kUntouched);
}

TEST_F(ParagonIDsTest, NullBufferIsRefusedBeforeSending) {
    EXPECT_EQ(getParagonIDs(1, 'U', "P", nullptr, 10), kovlink::kIoFailure);
    EXPECT_TRUE(sim.commands().empty());
}

// getBCKP and getRAMMP share their delivery; each row is one of them.
struct BufferRead {
    const char* name;
    unsigned char code;
    // A plain function pointer is enough because the lambdas in the table capture nothing; each
    // fixes the device, password and, for getBCKP, the page.
    int (*read)(char* buffer, int size);
    std::vector<std::string> fields;
    // The password goes to the device as given but must appear in the call log only as five
    // asterisks.
    std::string logLine;
};

const BufferRead kBufferReads[] = {
    {"getBCKP",
     kBackup,
     [](char* b, int n) { return getBCKP(1, "Zaloha1", 3, b, n); },
     {"Zaloha1", "3"},
     "getBCKP device 1password *****page 3"},
    {"getRAMMP",
     kRammp,
     [](char* b, int n) { return getRAMMP(1, "Zaloha1", b, n); },
     {"Zaloha1"},
     "getRAMMP device 1password *****"},
};

// GoogleTest finds this overload by argument lookup and prints the row's name in a failure instead
// of the raw bytes of the struct.
void PrintTo(const BufferRead& c, std::ostream* os) { *os << c.name; }

class BufferReadTest : public LinkTest, public ::testing::WithParamInterface<BufferRead> {};

TEST_P(BufferReadTest, CopiesTheAnswerAndLeavesTheRest) {
    const BufferRead& r = GetParam();
    const std::string answer = binaryAnswer(300);
    sim.answer(r.code, answer);
    std::vector<char> buffer(512, kUntouched);
    ASSERT_EQ(r.read(buffer.data(), static_cast<int>(buffer.size())), 0);
    // The length is given because the answer starts with a zero byte; read as a C string it would
    // look empty. The 212 bytes checked next are 512 - 300, so not even a terminator may follow
    // the data.
    EXPECT_EQ(std::string(buffer.data(), 300), answer);
    EXPECT_EQ(std::vector<char>(buffer.begin() + 300, buffer.end()), std::vector<char>(212, kUntouched));

    const auto cmd = onlyCommand();
    EXPECT_EQ(cmd.code, r.code);
    EXPECT_EQ(cmd.fields, r.fields);
    EXPECT_EQ(commandLogLines(), std::vector<std::string>{r.logLine});
}

// Unlike getParagonIDs, which cuts its text to fit, these reads deliver everything or nothing: 299
// bytes for a 300-byte answer is a failure and no part is copied.
TEST_P(BufferReadTest, AnswerThatDoesNotFitIsRefused) {
    const BufferRead& r = GetParam();
    sim.answer(r.code, binaryAnswer(300));
    std::vector<char> buffer(300, kUntouched);
    EXPECT_EQ(r.read(buffer.data(), 299), kovlink::kIoFailure);
    EXPECT_EQ(buffer, std::vector<char>(300, kUntouched));
    // Exactly the answer's size is enough: no terminator is written.
    EXPECT_EQ(r.read(buffer.data(), 300), 0);
    EXPECT_EQ(std::string(buffer.data(), 300), binaryAnswer(300));
}

TEST_P(BufferReadTest, RefusalAndNullBufferLeaveNothing) {
    const BufferRead& r = GetParam();
    EXPECT_EQ(r.read(nullptr, 100), kovlink::kIoFailure);
    EXPECT_TRUE(sim.commands().empty());

    sim.refuse(r.code, 0x07);
    std::vector<char> buffer(16, kUntouched);
    EXPECT_EQ(r.read(buffer.data(), 16), 0x07);
    EXPECT_EQ(buffer, std::vector<char>(16, kUntouched));
}

INSTANTIATE_TEST_SUITE_P(Reads, BufferReadTest, ::testing::ValuesIn(kBufferReads),
                         [](const ::testing::TestParamInfo<BufferRead>& info) { return info.param.name; });

struct FileRead {
    const char* name;
    unsigned char code;
    int (*save)(const char* fileName);
    std::vector<std::string> fields;
    std::string logLine;
};

const FileRead kFileReads[] = {
    {"saveBCKP",
     kBackup,
     [](const char* f) { return saveBCKP(1, "Zaloha1", 2, f); },
     {"Zaloha1", "2"},
     "saveBCKPdevice 1password *****page 2"},
    {"saveRAMMP",
     kRammp,
     [](const char* f) { return saveRAMMP(1, "Zaloha1", f); },
     {"Zaloha1"},
     "saveRAMMPdevice 1password *****"},
};

void PrintTo(const FileRead& c, std::ostream* os) { *os << c.name; }

class FileReadTest : public LinkTest, public ::testing::WithParamInterface<FileRead> {};

// The 700 bytes include lone CR and LF values, so a save that translated line ends would not
// match.
TEST_P(FileReadTest, WritesTheWholeAnswer) {
    const FileRead& r = GetParam();
    const std::string answer = binaryAnswer(700);
    sim.answer(r.code, answer);
    ASSERT_EQ(r.save("image.bin"), 0);
    EXPECT_EQ(readFile("image.bin"), answer);
    EXPECT_EQ(onlyCommand().fields, r.fields);
    EXPECT_EQ(commandLogLines(), std::vector<std::string>{r.logLine});
}

// The old file is 2000 bytes and the new answer 5, so a save that overwrote without shortening
// would leave a tail of x.
TEST_P(FileReadTest, ReplacesAnExistingFile) {
    const FileRead& r = GetParam();
    { std::ofstream("image.bin") << std::string(2000, 'x'); }
    sim.answer(r.code, "short");
    ASSERT_EQ(r.save("image.bin"), 0);
    EXPECT_EQ(readFile("image.bin"), "short");
}

// The target has to prove writable before the command goes out, otherwise the device would do its
// work for an answer that has nowhere to go. A missing folder is not created.
TEST_P(FileReadTest, UnopenableFileSendsNothing) {
    const FileRead& r = GetParam();
    EXPECT_EQ(r.save("missing/dir/image.bin"), kovlink::kIoFailure);
    EXPECT_EQ(r.save(nullptr), kovlink::kIoFailure);
    EXPECT_TRUE(sim.commands().empty());
}

TEST_P(FileReadTest, RefusalKeepsTheOldFile) {
    const FileRead& r = GetParam();
    // An error byte of 0x00 makes a refused save return 0, just like a success. The old file must
    // survive that too, so the return code alone cannot decide whether to replace it.
    for (const unsigned char errorByte : {0x09, 0x00}) {
        std::ofstream("image.bin", std::ios::binary | std::ios::trunc) << "good image";
        sim.refuse(r.code, errorByte);
        EXPECT_EQ(r.save("image.bin"), errorByte);
        EXPECT_EQ(readFile("image.bin"), "good image");
    }
    sim.refuse(r.code, 0x09);
    EXPECT_EQ(r.save("new.bin"), 0x09);
    EXPECT_FALSE(std::filesystem::exists("new.bin"));
}

INSTANTIATE_TEST_SUITE_P(Saves, FileReadTest, ::testing::ValuesIn(kFileReads),
                         [](const ::testing::TestParamInfo<FileRead>& info) { return info.param.name; });

using AutoTwoLineTest = LinkTest;

TEST_F(AutoTwoLineTest, FlagFollowsTheSetterWithoutLoggingOrTraffic) {
    EXPECT_FALSE(isAutoTwoLineItem());
    setAutoTwoLineItem(true);
    EXPECT_TRUE(isAutoTwoLineItem());
    EXPECT_TRUE(kovlink::processState().currentSession->autoTwoLine);
    setAutoTwoLineItem(false);
    EXPECT_FALSE(isAutoTwoLineItem());
    EXPECT_TRUE(sim.commands().empty());
    EXPECT_TRUE(commandLogLines().empty());
}

// Closing drops the flag with its session, and a newly opened session starts with it off, so a
// caller has to set it again after each openFM.
TEST_F(AutoTwoLineTest, FlagBelongsToTheSession) {
    setAutoTwoLineItem(true);
    closeFM();
    EXPECT_FALSE(isAutoTwoLineItem());
    setAutoTwoLineItem(true);  // no session: nothing to set
    EXPECT_FALSE(isAutoTwoLineItem());
    ASSERT_EQ(openFM(sim.address().c_str()), 0);
    EXPECT_FALSE(isAutoTwoLineItem());
}

TEST_F(AutoTwoLineTest, OnlyTheLowByteOfTheFlagCounts) {
    struct Case {
        int word;
        bool flag;
    };
    // Calls the setter through an int signature, as a caller passing a whole word would. 0x1FF has
    // low byte 0xFF and counts as true, 0x100 has low byte 0 and counts as false.
    const auto set = asForeign<void(int)>(&setAutoTwoLineItem);
    for (const Case& c : {Case{0x1FF, true}, Case{0x100, false}, Case{2, true}}) {
        SCOPED_TRACE(c.word);
        set(c.word);
        EXPECT_EQ(isAutoTwoLineItem(), c.flag);
    }
}

TEST_F(AutoTwoLineTest, SetFlagPadsItemNames) {
    setAutoTwoLineItem(true);
    ASSERT_EQ(itemSale(1, 1, "Chlieb", 1.2, 'A', 1, 1.2, "ks "), 0);
    setAutoTwoLineItem(false);
    ASSERT_EQ(itemSale(1, 1, "Chlieb", 1.2, 'A', 1, 1.2, "ks "), 0);
    const auto received = sim.commands();
    ASSERT_EQ(received.size(), 2u);
    ASSERT_GT(received[0].fields.size(), 1u);
    // "Chlieb" is 6 characters, so 34 spaces bring the name to 40. The second sale, made after the
    // flag is cleared, sends the same name without padding.
    EXPECT_EQ(received[0].fields[1], "Chlieb" + std::string(34, ' '));
    EXPECT_EQ(received[1].fields[1], "Chlieb");
}

}  // namespace
}  // namespace control_test
