// Read-outs against the simulated PPEKK: frame, call log and each delivery kind with its failure paths.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kovlink/ResultObject.h"
#include "link_fixture.h"

namespace readout_test {
namespace {

// Drives the read-out exports through tables: a row holds the call, the expected command frame,
// the expected log text and the way the answer is delivered. The delivery kind picks the expected
// buffer, object or file content, so one test body serves all rows, once for answers and once for
// refusals. Destinations are filled with known content before a call, which makes an untouched
// destination visible. Further tests cover short buffers, null destinations, files that cannot be
// written and long answers. Most tests need the link that the fixture opens; one runs without it
// and expects a failure from each row.
enum class Kind {
    // Zero bytes become blanks, as much as fits is copied, and no end zero is added. An empty
    // answer leaves the buffer as it was.
    BlankCopy,
    // As the blank copy, but an end zero always follows and takes one byte of the size, so an
    // empty answer still writes one byte.
    TerminatedBlankCopy,
    // Bytes are copied unchanged, with no end zero. An answer longer than the buffer fails instead
    // of being cut.
    BinaryCopy,
    // The copy ends at the first zero byte of the answer and is terminated, so "AB\0CD\n" arrives
    // as "AB".
    TextCopy,
    // The object takes the answer unchanged, zero bytes included; an empty answer replaces the old
    // content with nothing.
    Object,
    // Zero bytes become blanks and one zero is appended that counts in the object's length: a
    // 6-byte answer gives 7 bytes.
    BlankObject,
    // The file is opened once the answer is in, so a bad path is noticed after the command has
    // gone out.
    FileAfter,
    // The path is tried before the command is sent, so a bad path means the device sees nothing.
    FileFirst,
    // A binary copy that also reports the answer length through a pointer.
    Count
};

constexpr int kBufferSize = 16;
const char* const kFile = "answer.bin";

// Where an export delivers: a pre-filled buffer, a result object holding "old", a count, a file name.
struct Out {
    // The old content lets a test tell an object that was emptied from one that was never touched.
    Out() : object(createResultObject()) { kovlink::asResultObject(object)->data = "old"; }
    ~Out() { destroyResultObject(object); }
    // The destructor destroys the object, so a copy would destroy it a second time.
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;

    // Parentheses are needed here: braces would make a two-character string out of the size and
    // the 'X'.
    std::string buffer = std::string(kBufferSize, 'X');
    KovlinkResultObject object;
    // No answer has this length, so -1 afterwards means that the export did not write the count.
    int count = -1;

    char* buf() { return buffer.data(); }
    std::string objectData() const {
        // The length is passed along because the content may hold zero bytes.
        return std::string(getResultObjectString(object),
                           static_cast<std::size_t>(getResultObjectLength(object)));
    }
};

// One export call with all it should cause. The name also becomes part of the test's name, so it
// must be unique and made of letters, digits or underscores.
struct ReadCase {
    const char* name;
    std::function<int(Out&)> call;
    Kind kind;
    unsigned char code;
    // The field bytes as they stand in the frame, each value with its zero byte; empty for a
    // command without fields.
    std::string fields;
    std::string log;        // %N: answer length, %A: answer as logged
    bool logAfter = false;  // written only after a successful command
    // The device byte expected in the frame, which is the low byte of the number passed: 258 is
    // 0x102 and gives 0x02.
    unsigned char device = 1;
};

// This and the next constant must stay above the case table, which uses them while it is being
// initialised; within a file that happens from top to bottom.
const std::string kDates = fields({"01.01.2024", "31.01.2024"});
const std::string kDateLog = ", dateFrom 01.01.2024, dateTo 31.01.2024";

// Log texts are compared byte for byte, so spacing and letter case must match what the export
// writes. Where a type is passed as text, just its first character goes into the frame: "PX" sends
// "P", while the log shows either form depending on the export. A row whose log text has %N or %A
// must also set logAfter, because that line cannot be written before the answer is known.
const ReadCase kCases[] = {
    {"getLastParagon", [](Out& o) { return getLastParagon(1, o.buf(), kBufferSize); }, Kind::BlankCopy, 0x93,
     "", "getLastParagon (%N bytes)\n%A", true},
    {"getLastParagonResultObject", [](Out& o) { return getLastParagonResultObject(1, o.object); },
     Kind::Object, 0x93, "", "getLastParagonResultObject (%N bytes)\n%A", true},
    {"getIntervalFPD", [](Out& o) { return getIntervalFPD(1, 2, "010124", "310124", o.buf(), kBufferSize); },
     Kind::TextCopy, 0x9C, fields({"2", "010124", "310124"}),
     "getIntervalFPD device 1, printType 2, dateFrom 010124, dateTo 310124"},
    {"getIntervalFPC", [](Out& o) { return getIntervalFPC(1, 0, 5, 9, o.buf(), kBufferSize); },
     Kind::TextCopy, 0x9D, fields({"0", "5", "9"}),
     "getIntervalFPC device 1, printType 0, numberFrom 5, numberTo 9"},
    {"getJournal", [](Out& o) { return getJournal(1, o.buf(), kBufferSize); }, Kind::BinaryCopy, 0x9F, "",
     "getJournal device 1"},
    {"getJournal_ResultObject", [](Out& o) { return getJournal_ResultObject(1, o.object); }, Kind::Object,
     0x9F, "", "getJournal device 1, result %A", true},
    {"getJournal_str_tofile", [](Out&) { return getJournal_str_tofile(1, kFile); }, Kind::FileAfter, 0x9F, "",
     "getJournal_str_tofile device 1, fileName answer.bin"},
    {"getJournal_str_count", [](Out& o) { return getJournal_str_count(1, o.buf(), kBufferSize, &o.count); },
     Kind::Count, 0x9F, "", "getJournal_str_count device 1"},
    {"getJournalStructD",
     [](Out& o) { return getJournalStructD(1, 'P', "01.01.2024", "31.01.2024", o.buf(), kBufferSize); },
     Kind::TerminatedBlankCopy, 0x97, fields({"P"}) + kDates,
     "getJournalStructD device 1, journalType P" + kDateLog},
    {"getJournalStructD_ResultObject",
     [](Out& o) { return getJournalStructD_ResultObject(1, 'P', "01.01.2024", "31.01.2024", o.object); },
     Kind::BlankObject, 0x97, fields({"P"}) + kDates,
     "getJournalStructD_ResultObject device 1, journalType P" + kDateLog},
    {"getJournalStructD_str",
     [](Out& o) { return getJournalStructD_str(1, "PX", "01.01.2024", "31.01.2024", o.buf(), kBufferSize); },
     Kind::TerminatedBlankCopy, 0x97, fields({"P"}) + kDates,
     "getJournalStructD_str device 1, journalType PX" + kDateLog},
    {"getJournalStructD_Str_ResultObject",
     [](Out& o) { return getJournalStructD_Str_ResultObject(1, "PX", "01.01.2024", "31.01.2024", o.object); },
     Kind::BlankObject, 0x97, fields({"P"}) + kDates,
     "getJournalStructD_str_ResultObject device 1, journalType PX" + kDateLog},
    {"getJournalStructD_str_tofile",
     [](Out&) { return getJournalStructD_str_tofile(1, "PX", "01.01.2024", "31.01.2024", kFile); },
     Kind::FileAfter, 0x97, fields({"P"}) + kDates,
     "getJournalStructD_str_tofile device 1, journalType PX" + kDateLog + ", fileName answer.bin"},
    {"getJournalStructD1",
     [](Out& o) { return getJournalStructD1(1, "PX", "01.01.2024", "31.01.2024", o.buf(), kBufferSize); },
     Kind::BinaryCopy, 0x9A, fields({"P"}) + kDates, "getJournalStructD1 device 1, journalType P" + kDateLog},
    {"getJournalStructD1_ResultObject",
     [](Out& o) { return getJournalStructD1_ResultObject(1, "PX", "01.01.2024", "31.01.2024", o.object); },
     Kind::Object, 0x9A, fields({"P"}) + kDates,
     "getJournalStructD1_ResultObject device 1, journalType P" + kDateLog},
    {"getJournalStructD1_tofile",
     [](Out&) { return getJournalStructD1_tofile(1, "PX", "01.01.2024", "31.01.2024", kFile); },
     Kind::FileAfter, 0x9A, fields({"P"}) + kDates,
     "getJournalStructD1_tofile device 1, journalType PX" + kDateLog + ", fileName answer.bin"},
    {"getJournalStructZ", [](Out& o) { return getJournalStructZ(1, 5, 12, o.buf(), kBufferSize); },
     Kind::BinaryCopy, 0x98, fields({"0005", "0012"}),
     "getJournalStructZ device 1, numberFrom 5, numberTo 12"},
    {"getJournalStructZ_ResultObject",
     [](Out& o) { return getJournalStructZ_ResultObject(1, 12345, 7, o.object); }, Kind::Object, 0x98,
     fields({"12345", "0007"}), "getJournalStructZ_ResultObject device 1, numberFrom 12345, numberTo 7"},
    {"getJournalStructZ_tofile", [](Out&) { return getJournalStructZ_tofile(1, 5, 12, kFile); },
     Kind::FileAfter, 0x98, fields({"0005", "0012"}),
     "getJournalStructZ_tofile device 1, numberFrom 5, numberTo 12, fileName answer.bin"},
    {"getJournalStructZ1", [](Out& o) { return getJournalStructZ1(1, "FX", 1, 2, o.buf(), kBufferSize); },
     Kind::BinaryCopy, 0x9B, fields({"F", "0001", "0002"}),
     "getJournalStructZ1 device 1docType F, numberFrom 1, numberTo 2"},
    {"getJournalStructZ1_ResultObject",
     [](Out& o) { return getJournalStructZ1_ResultObject(1, "F", 1, 2, o.object); }, Kind::Object, 0x9B,
     fields({"F", "0001", "0002"}),
     "getJournalStructZ1_ResultObject device 1docType F, numberFrom 1, numberTo 2"},
    {"getJournalStructZ1_tofile", [](Out&) { return getJournalStructZ1_tofile(1, "F", 1, 2, kFile); },
     Kind::FileFirst, 0x9B, fields({"F", "0001", "0002"}),
     "getJournalStructZ1_tofile device 1docType F, numberFrom 1, numberTo 2, fileName answer.bin"},
    {"getJournalStructU", [](Out& o) { return getJournalStructU(1, "O-1234-5678", o.buf(), kBufferSize); },
     Kind::BinaryCopy, 0x99, fields({"O-1234-5678"}), "getJournalStructU device 1, paragonSn O-1234-5678"},
    {"getJournalStructU_ResultObject",
     [](Out& o) { return getJournalStructU_ResultObject(1, "O-1234-5678", o.object); }, Kind::Object, 0x99,
     fields({"O-1234-5678"}), "getJournalStructU_ResultObject device 1, paragonSn O-1234-5678"},
    {"getJournalStructU_tofile", [](Out&) { return getJournalStructU_tofile(1, "O-1234-5678", kFile); },
     Kind::FileAfter, 0x99, fields({"O-1234-5678"}),
     "getJournalStructU_tofile device 1, paragonSn O-1234-5678, fileName answer.bin"},
    {"saveJournalToFile", [](Out&) { return saveJournalToFile(1, 'E', 3, kFile); }, Kind::FileFirst, 0x9F,
     fields({"E", "3"}), "saveJournalToFiledevice 1, journalType E, journalNumber 3, journalFile answer.bin"},
    {"saveJournalToFile_str", [](Out&) { return saveJournalToFile_str(1, "EX", -1, kFile); }, Kind::FileFirst,
     0x9F, fields({"E", "-1"}),
     "saveJournalToFile_strdevice 1, journalType E, journalNumber -1, journalFile answer.bin"},

    // An empty type text sends a zero byte: an empty field followed by a second one.
    {"emptyJournalType",
     [](Out& o) { return getJournalStructD_str(1, "", "01.01.2024", "31.01.2024", o.buf(), kBufferSize); },
     Kind::TerminatedBlankCopy, 0x97, fields({"\0"s}) + kDates,
     "getJournalStructD_str device 1, journalType " + kDateLog},
    {"deviceLowByte", [](Out& o) { return getJournal(258, o.buf(), kBufferSize); }, Kind::BinaryCopy, 0x9F,
     "", "getJournal device 258", false, 0x02},
};

// What each kind leaves behind for the answer "AB\0CD\n" and for an empty answer (EOT); buffers start as
// 16 'X', objects as "old", files do not exist.
struct Delivered {
    Kind kind;
    std::string full;
    std::string empty;
};

// Buffer rows are written out to the full 16 bytes, so bytes changed behind the answer are found
// as well: the blank copy gives 6 answer bytes and 10 'X'. Rows with a zero byte need the s
// suffix, since a plain literal would end there.
const Delivered kDelivered[] = {
    {Kind::BlankCopy, "AB CD\nXXXXXXXXXX", "XXXXXXXXXXXXXXXX"},
    {Kind::TerminatedBlankCopy, "AB CD\n\0XXXXXXXXX"s, "\0XXXXXXXXXXXXXXX"s},
    {Kind::BinaryCopy, "AB\0CD\nXXXXXXXXXX"s, "XXXXXXXXXXXXXXXX"},
    {Kind::Count, "AB\0CD\nXXXXXXXXXX"s, "XXXXXXXXXXXXXXXX"},
    {Kind::TextCopy, "AB\0XXXXXXXXXXXXX"s, "\0XXXXXXXXXXXXXXX"s},
    {Kind::Object, "AB\0CD\n"s, ""},
    {Kind::BlankObject, "AB CD\n\0"s, "\0"s},
    {Kind::FileAfter, "AB\0CD\n"s, ""},
    {Kind::FileFirst, "AB\0CD\n"s, ""},
};

const std::string kAnswer = "AB\0CD\n"s;

// Builds the log text in two passes: placeholders first, line ends second, so that line ends
// inside the answer are expanded too. For getLastParagon and the 6-byte answer, "(%N bytes)\n%A"
// becomes "(6 bytes)", CR LF, the answer with its own LF turned into CR LF, and the closing CR LF.
std::string expectedLog(const ReadCase& c, const std::string& answer) {
    std::string out;
    for (std::size_t i = 0; i < c.log.size(); ++i) {
        if (c.log.compare(i, 2, "%N") == 0) {
            out += std::to_string(answer.size());
            // Steps over the second character of the placeholder; the loop steps over the first.
            ++i;
        } else if (c.log.compare(i, 2, "%A") == 0) {
            out += answer;
            ++i;
        } else {
            out += c.log[i];
        }
    }
    std::string crlf;  // the log writes every line end as CR LF
    for (char ch : out) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    return crlf + "\r\n";
}

// The delivered bytes of a kind: buffer, object content or file content.
std::string delivered(Kind kind, const Out& out) {
    switch (kind) {
        case Kind::Object:
        case Kind::BlankObject:
            return out.objectData();
        case Kind::FileAfter:
        case Kind::FileFirst:
            // A file that does not exist reads as an empty string, the same as an empty file.
            return readFile(kFile);
        default:
            return out.buffer;
    }
}

const Delivered& deliveredOf(Kind kind) {
    for (const auto& d : kDelivered)
        if (d.kind == kind) return d;
    // Reached when a new kind has no row in the delivery table; the test then fails with this
    // message.
    throw std::logic_error("kind without expectation");
}

// GoogleTest finds this function by its parameter type and prints the name; otherwise it would
// dump the bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadOut : public LinkTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadOut, SendsFrameDeliversAnswerAndLogs) {
    const ReadCase& c = GetParam();
    for (const bool emptyAnswer : {false, true}) {
        SCOPED_TRACE(emptyAnswer ? "empty answer" : "answer with a zero byte");
        const std::string answer = emptyAnswer ? std::string() : kAnswer;
        // Without this the command of the first round would still be recorded in the second, and
        // the count of one below would not hold.
        sim.clear();
        sim.answer(c.code, answer);
        // A file left from the round before could otherwise pass for the new delivery.
        std::filesystem::remove(kFile);
        closeFM();
        ASSERT_EQ(openFM(sim.address().c_str()), 0);  // a fresh call log for each answer
        Out out;

        ASSERT_EQ(c.call(out), 0);

        const auto received = sim.commands();
        ASSERT_EQ(received.size(), 1u);
        // The expected frame comes from the fixture's own check byte calculation, so an error in
        // the library's sum is not repeated here.
        EXPECT_EQ(received[0].frame, frameWithCheck(c.device, c.code, c.fields));
        const Delivered& d = deliveredOf(c.kind);
        EXPECT_EQ(delivered(c.kind, out), emptyAnswer ? d.empty : d.full);
        if (c.kind == Kind::Count) {
            // An empty answer must set the count to 0, not leave it at -1.
            EXPECT_EQ(out.count, static_cast<int>(answer.size()));
        }
        EXPECT_EQ(logAfterOpen(), expectedLog(c, answer));
    }
}

// A refusal returns the device's byte (0 is a refusal too) and leaves buffer, object, count and an
// existing answer file alone, and logs no line of an answer.
TEST_P(ReadOut, RefusalDeliversNothing) {
    const ReadCase& c = GetParam();
    for (const unsigned char errorByte : {0x2A, 0x00}) {
        SCOPED_TRACE(errorByte);
        std::ofstream(kFile, std::ios::binary | std::ios::trunc) << "old file";
        // The link is not reopened between the two rounds, so the log grows and just the part
        // added by this call is compared.
        const std::string logBefore = logAfterOpen();
        sim.refuse(c.code, errorByte);
        Out out;

        // With the error byte 0 the result looks like success; the untouched destinations are what
        // show the refusal.
        EXPECT_EQ(c.call(out), errorByte);

        EXPECT_EQ(out.buffer, std::string(kBufferSize, 'X'));
        EXPECT_EQ(out.objectData(), "old");
        EXPECT_EQ(out.count, -1);
        // This holds for file-first exports too: trying the path early must not empty a file that
        // is already there.
        EXPECT_EQ(readFile(kFile), "old file");
        // Rows logged after success write nothing here. The others have no placeholders, so the
        // empty answer passed in does not matter.
        std::string log = c.logAfter ? "" : expectedLog(c, "");
        // This export adds a second line with the error number, here 0x2A as 42; a refusal with 0
        // adds none.
        if (std::string(c.name) == "getJournalStructZ1_tofile" && errorByte != 0)
            log += "getJournalStructZ1_tofile exception 42Lumor error 42\r\n";
        EXPECT_EQ(logAfterOpen(), logBefore + log);
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, ReadOut, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadOutWithoutLink, EveryExportReturnsIoFailure) {
    // No link is opened in this test. The directory object still matters, because it keeps the log
    // and any relative file out of the folder the test was started from.
    WorkDir work;
    for (const ReadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Out out;
        EXPECT_EQ(c.call(out), -10201);
        EXPECT_EQ(out.buffer, std::string(kBufferSize, 'X'));
        EXPECT_EQ(out.objectData(), "old");
    }
}

// The frame without fields and its check byte, byte by byte.
TEST_F(LinkTest, LastReceiptFrameBytes) {
    sim.answer(0x93, "");
    char buffer[4];
    ASSERT_EQ(getLastParagon(1, buffer, 0), 0);
    ASSERT_EQ(sim.commands().size(), 1u);
    // The last byte is the XOR of the four before it: 1C ^ 01 = 1D, 1D ^ 93 = 8E, 8E ^ 04 = 8A.
    EXPECT_EQ(sim.commands()[0].frame, "\x1C\x01\x93\x04\x8A");
}

// Buffers of exactly the size the caller passes: nothing may land past them (the sanitizer watches too).
struct SmallBufferCase {
    const char* name;
    std::function<int(char*, int, int*)> call;
    unsigned char code;
    std::string answer;
    int size;
    int result;
    std::string content;  // the buffer afterwards; pre-filled with 'X'
};

// Traced for "AB\0CD": with size 4 there is room for three characters and the end zero, so "AB "
// and a zero remain; size 6 is the smallest that holds all five and the zero. Binary copies need
// no such extra byte, so six bytes fit into size 6 and fail with size 5.
const SmallBufferCase kSmall[] = {
    // The blank copy is made for short buffers: as much as fits, success.
    {"blankCopyFillsWhatFits", [](char* b, int n, int*) { return getLastParagon(1, b, n); }, 0x93,
     "0123456789ABCDEFGHIJKLMNO", 10, 0, "0123456789"},
    {"blankCopyZeroSize", [](char* b, int n, int*) { return getLastParagon(1, b, n); }, 0x93, "abc", 0, 0,
     ""},
    // Texts are cut and stay terminated.
    {"terminatedCopyCut", [](char* b, int n, int*) { return getJournalStructD(1, 'P', "", "", b, n); }, 0x97,
     "AB\0CD"s, 4, 0, "AB \0"s},
    {"terminatedCopyExactFit", [](char* b, int n, int*) { return getJournalStructD(1, 'P', "", "", b, n); },
     0x97, "AB\0CD"s, 6, 0, "AB CD\0"s},
    {"textCopyCut", [](char* b, int n, int*) { return getIntervalFPC(1, 0, 1, 2, b, n); }, 0x9D, "Report", 4,
     0, "Rep\0"s},
    // Binary answers that do not fit are refused, the buffer untouched.
    {"binaryCopyTooSmall", [](char* b, int n, int*) { return getJournalStructZ(1, 1, 2, b, n); }, 0x98,
     "123456", 5, -10201, "XXXXX"},
    {"binaryCopyExactFit", [](char* b, int n, int*) { return getJournalStructU(1, "1", b, n); }, 0x99,
     "123456", 6, 0, "123456"},
    {"countTooSmall", [](char* b, int n, int* count) { return getJournal_str_count(1, b, n, count); }, 0x9F,
     "123456", 5, -10201, "XXXXX"},
    {"countNegativeSize", [](char* b, int n, int* count) { return getJournal_str_count(1, b, n, count); },
     0x9F, "1", -1, -10201, ""},
};

void PrintTo(const SmallBufferCase& c, std::ostream* os) { *os << c.name; }

class SmallBuffer : public LinkTest, public ::testing::WithParamInterface<SmallBufferCase> {};

TEST_P(SmallBuffer, NeverWritesPastSize) {
    const SmallBufferCase& c = GetParam();
    sim.answer(c.code, c.answer);
    // A negative size counts as no room: -1 gives n = 0 and a buffer made of the guard byte alone.
    const std::size_t n = static_cast<std::size_t>(std::max(c.size, 0));
    auto buffer = std::make_unique<char[]>(n + 1);  // one guard byte after the caller's size
    std::fill_n(buffer.get(), n + 1, 'X');
    int count = -1;

    EXPECT_EQ(c.call(buffer.get(), c.size, &count), c.result);

    EXPECT_EQ(std::string(buffer.get(), n), c.content);
    // The byte directly behind the caller's size must still hold its fill.
    EXPECT_EQ(buffer[n], 'X');
    // A failed call must leave the count alone as well.
    if (c.result != 0) {
        EXPECT_EQ(count, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(ReadOut, SmallBuffer, ::testing::ValuesIn(kSmall),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, BlankCopyLogsWholeAnswerLength) {
    sim.answer(0x93, std::string(25, 'r'));
    char buffer[10];
    ASSERT_EQ(getLastParagon(1, buffer, sizeof buffer), 0);
    // The buffer takes 10 bytes, yet the log holds the length and text of all 25.
    EXPECT_EQ(logAfterOpen(), "getLastParagon (25 bytes)\r\n" + std::string(25, 'r') + "\r\n");
}

// A missing destination is refused before anything goes to the device.
TEST_F(LinkTest, NullDestinationsSendNothing) {
    char buffer[8];
    int count = 0;
    // One call for each way of delivering, so that each null check is reached. The count export
    // has two pointers and is called once with each of them missing.
    const std::pair<const char*, std::function<int()>> calls[] = {
        {"variable", [] { return getVariable(1, "X", nullptr, 10); }},
        {"blank copy", [] { return getLastParagon(1, nullptr, 10); }},
        {"object", [] { return getLastParagonResultObject(1, nullptr); }},
        {"text copy", [] { return getIntervalFPD(1, 0, "", "", nullptr, 10); }},
        {"binary copy", [] { return getJournal(1, nullptr, 10); }},
        {"count buffer", [&] { return getJournal_str_count(1, nullptr, 10, &count); }},
        {"count pointer", [&] { return getJournal_str_count(1, buffer, sizeof buffer, nullptr); }},
        {"terminated copy", [] { return getJournalStructD_str(1, "P", "", "", nullptr, 10); }},
        {"blank object", [] { return getJournalStructD_ResultObject(1, 'P', "", "", nullptr); }},
        {"file after", [] { return getJournalStructU_tofile(1, "1", nullptr); }},
        {"file first", [] { return saveJournalToFile(1, 'E', 1, nullptr); }},
    };
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        EXPECT_EQ(call(), -10201);
    }
    // Checked once after the whole loop; a single command from any of the calls would make it
    // fail.
    EXPECT_TRUE(sim.commands().empty());
}

// A file that cannot be created: file-first exports send nothing, file-after exports lose the answer.
TEST_F(LinkTest, UnwritableFilePaths) {
    const char* bad = "no_such_folder/answer.bin";
    // The answers are set up although the first three calls should not use them: a command sent
    // too early would then be answered and recorded.
    sim.answer(0x9F, "journal");
    sim.answer(0x9B, "journal");
    const std::pair<const char*, std::function<int()>> first[] = {
        {"saveJournalToFile", [&] { return saveJournalToFile(1, 'E', 1, bad); }},
        {"saveJournalToFile_str", [&] { return saveJournalToFile_str(1, "E", 1, bad); }},
        {"getJournalStructZ1_tofile", [&] { return getJournalStructZ1_tofile(1, "F", 1, 2, bad); }},
    };
    for (const auto& [what, call] : first) {
        SCOPED_TRACE(what);
        EXPECT_EQ(call(), -10201);
    }
    // This must be checked before the file-after call below, which does send a command.
    EXPECT_TRUE(sim.commands().empty());
    // The log is searched, not compared whole, because the other calls write lines of their own.
    EXPECT_NE(logAfterOpen().find("getJournalStructZ1_tofile exception -10201Lumor error -10201\r\n"),
              std::string::npos);

    EXPECT_EQ(getJournal_str_tofile(1, bad), -10201);
    // The single command is that of the file-after export: the device had answered before the path
    // turned out to be unusable.
    EXPECT_EQ(sim.commands().size(), 1u);
}

// A write that fails (a full disk) is reported, not taken for success.
TEST_F(LinkTest, FailedFileWriteIsReported) {
    // On Linux this device can be opened, but writing to it fails as if the disk were full;
    // elsewhere it may not exist.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    sim.answer(0x9F, "journal");
    sim.answer(0x99, "journal");
    // A file-first export cannot put its answer in place of a device file: refused before sending.
    EXPECT_EQ(saveJournalToFile(1, 'E', 1, "/dev/full"), -10201);
    // Opening succeeds here, so the failure shows up no earlier than when the data is written out.
    EXPECT_EQ(getJournalStructU_tofile(1, "1", "/dev/full"), -10201);
    // The one command belongs to the second call, as the first was refused before sending.
    EXPECT_EQ(sim.commands().size(), 1u);
}

// Answers spanning several blocks reach files and objects whole, through both receivers.
TEST_F(LinkTest, MultiBlockAnswersArriveWhole) {
    std::string journal;
    // Zero bytes fall at 0, 251 and 502, and values up to 0xFA occur. Equal content therefore
    // shows that nothing stops at a zero and that no code page conversion is applied on this link.
    for (int i = 0; i < 700; ++i) journal += static_cast<char>(i % 251);
    sim.answer(0x9F, journal);
    sim.answer(0x99, journal);
    Out out;

    // The first call writes straight to a file and the second collects the answer for an object,
    // so both ways of receiving are run with the same data.
    ASSERT_EQ(saveJournalToFile(1, 'E', 1, kFile), 0);
    EXPECT_EQ(readFile(kFile), journal);
    ASSERT_EQ(getJournalStructU_ResultObject(1, "1", out.object), 0);
    EXPECT_EQ(out.objectData(), journal);
}

}  // namespace
}  // namespace readout_test
