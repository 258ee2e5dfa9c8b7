/*
 * Covers the error log and the helpers around it: the line format, appending, the size limit and
 * concurrent writers of FileLog, the counting of repeated causes, and the locators that hand out
 * the current log, user interface and progress display. The file tests write into a scratch folder
 * and read the file back, while the others record the lines in memory. Log lines carry the local
 * time, so only the format test, with its fixed zone, compares a whole line including the time.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ScratchDir.h"
#include "bridge/core/FileLog.h"
#include "bridge/core/Locator.h"
#include "bridge/core/Paths.h"
#include "bridge/core/RepeatedCauses.h"
#include "tests/bridge/core/RecordingLog.h"

using zelvo::core::FileLog;
using zelvo::core::listDirectory;
using zelvo::core::Log;
using zelvo::core::LogLocator;
using zelvo::core::ProgressNotifier;
using zelvo::core::ProgressNotifierLocator;
using zelvo::core::RepeatedCauses;
using zelvo::core::UiLocator;
using zelvo::core::UserInterface;

namespace {

// Runs the line format in a fixed time zone and puts the old one back.
class FileLogFormatTest : public ::testing::Test {
  protected:
    // Setting TZ alone may not be enough; tzset makes the C library read it again, here and when
    // the old value is put back.
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    // Empty when TZ was not set at all, which TearDown must tell apart from a TZ set to an empty
    // text.
    std::optional<std::string> saved_;
};

// The code and the message are set off by tabs and the line ends in CR LF, even with an empty
// message. In the last case CR, LF and the escape byte each turn into one blank, so the message
// keeps its length but cannot start a second line.
TEST_F(FileLogFormatTest, LineAtAKnownMoment) {
    // 2021-03-03 14:05:09 UTC
    EXPECT_EQ(FileLog::formatLine(1614780309, -999, "T"), "2021.03.03 14:05:09 :\tErrNo: -999\tT\r\n");
    EXPECT_EQ(FileLog::formatLine(1614780309, 46, ""), "2021.03.03 14:05:09 :\tErrNo: 46\t\r\n");
    // A message is one line whatever it holds.
    EXPECT_EQ(FileLog::formatLine(1614780309, 1, "a\r\n2021.03.03 forged\x1b[0m"),
              "2021.03.03 14:05:09 :\tErrNo: 1\ta  2021.03.03 forged [0m\r\n");
}

// "YYYY.MM.DD HH:MM:SS :" is 21 bytes, then a tab.
void expectLine(const std::string& line, const std::string& codeAndText) {
    // The length is checked first because the lines below index into the text. The date and time
    // digits are left unchecked, as they come from the real clock.
    ASSERT_GE(line.size(), 22u);
    EXPECT_EQ(line[4], '.');
    EXPECT_EQ(line[7], '.');
    EXPECT_EQ(line.substr(19, 3), " :\t");
    EXPECT_EQ(line.substr(22), codeAndText);
}

TEST(FileLogTest, AppendsLinesInOrderAfterExistingContent) {
    ScratchDir dir;
    const std::string path = dir.file("errorLog.txt");
    ScratchDir::write(path, "earlier\r\n");
    FileLog log(path);
    log.log(-999, "first");
    // The two line-break bytes become two blanks, as the expected line below shows.
    log.log(-1104, "two\r\nlines \xE1\x9E");  // 8-bit bytes go in unchanged, line breaks as blanks
    const std::string content = ScratchDir::read(path);
    ASSERT_EQ(content.rfind("earlier\r\n", 0), 0u);
    // The existing content is 7 letters plus CR LF, 9 bytes in all.
    const std::string rest = content.substr(9);
    // The + 2 keeps the CR LF with the first line, so the rest starts exactly at the second.
    const auto firstEnd = rest.find("\r\n") + 2;
    expectLine(rest.substr(0, firstEnd), "ErrNo: -999\tfirst\r\n");
    expectLine(rest.substr(firstEnd), "ErrNo: -1104\ttwo  lines \xE1\x9E\r\n");
}

// errorLog.txt stays bounded: at its limit it becomes errorLog.txt.1 (the older one going) and starts anew.
TEST(FileLogTest, FileIsStartedAnewAtItsLimit) {
    ScratchDir dir;
    const std::string path = dir.file("errorLog.txt");
    FileLog log(path, 200);
    // A line takes 82 or 83 bytes, so the file passes 200 with its third line. Twenty lines
    // therefore end with 15 to 17 in the older file (249 bytes) and 18 and 19 in the current one
    // (166 bytes).
    for (int i = 0; i < 20; ++i) log.log(-999, "line " + std::to_string(i) + std::string(40, '.'));
    const std::string current = ScratchDir::read(path);
    const std::string older = ScratchDir::read(path + ".1");
    EXPECT_LT(current.size(), 200u);
    EXPECT_GE(older.size(), 200u);
    EXPECT_LT(older.size(), 300u);  // one line past the limit at most
    EXPECT_NE(current.find("line 19"), std::string::npos);
    EXPECT_EQ(older.find("line 0."), std::string::npos);  // the oldest went with an earlier turn
}

TEST(FileLogTest, UnopenableFileIsSkippedSilently) {
    ScratchDir dir;
    const std::string path = dir.file("missing/errorLog.txt");
    // The folder missing does not exist, and logging must neither throw nor create it.
    FileLog log(path);
    EXPECT_NO_THROW(log.log(-999, "lost"));
    EXPECT_TRUE(listDirectory(dir.path(), "", "x").empty());
    EXPECT_EQ(listDirectory(dir.path(), "", "").size(), 2u);  // only . and ..
}

TEST(FileLogTest, ConcurrentLinesNeverInterleave) {
    ScratchDir dir;
    const std::string path = dir.file("errorLog.txt");
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    const std::string payload(300, 'p');
    {
        // A jthread joins in its destructor, so at the end of this block the writers are done and
        // the file can be read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop goes on changing it while the threads run.
            threads.emplace_back([&, t] {
                FileLog log(path);  // separate instances share the file
                for (int i = 0; i < kLines; ++i) log.log(static_cast<std::int16_t>(t), payload);
            });
        }
    }
    // 1600 lines of 333 bytes make about 530 KB. The count at the end holds only while the default
    // size limit lies above that, since starting a new file would take lines away from this one.
    const std::string content = ScratchDir::read(path);
    int lines = 0;
    std::size_t pos = 0;
    while (pos < content.size()) {
        const auto end = content.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        const std::string line = content.substr(pos, end - pos);
        // Position 21 holds the tab after the time, so a search from 22 finds the one after the
        // code. What follows must be the payload alone; a line mixed with another would fail here
        // or in the final count.
        const auto tab = line.find('\t', 22);
        ASSERT_NE(tab, std::string::npos) << line;
        EXPECT_EQ(line.substr(tab + 1), payload);
        ++lines;
        pos = end + 2;
    }
    EXPECT_EQ(lines, kThreads * kLines);
}

// Joins code and text without a blank, so -5 and x are recorded as -5x.
class RecordingLog final : public Log {
  public:
    void log(std::int16_t code, const std::string& text) override {
        lines.push_back(std::to_string(code) + text);
    }
    std::vector<std::string> lines;
};

// A cause repeating is written once and then counted, each cause on its own; a summary keeps it
// current, an end makes its next record be written whole.
TEST(RepeatedCausesTest, EachCauseIsWrittenOnceUntilItEnds) {
    test_support::RecordingLog log;
    RepeatedCauses causes(&log);
    // report returns true when the record itself was written and false when it was only counted.
    // For A, records 2 and 3 become "A: 2 more" at the first summary. Record 4 is reported as "A:
    // 1 more" by end, which makes record 5 count as new and go out whole. endAll does the same for
    // the one pending record of B.
    EXPECT_TRUE(causes.report(-999, "A", "a 1"));
    EXPECT_FALSE(causes.report(-999, "A", "a 2"));
    EXPECT_TRUE(causes.report(-1105, "B", "b 1"));
    EXPECT_FALSE(causes.report(-999, "A", "a 3"));
    causes.summarise();
    causes.summarise();  // nothing counted since: nothing written
    EXPECT_FALSE(causes.report(-999, "A", "a 4"));
    causes.end("A");
    EXPECT_TRUE(causes.report(-999, "A", "a 5"));
    causes.report(-1105, "B", "b 2");
    causes.endAll();
    const std::vector<std::pair<std::int16_t, std::string>> expected = {
        {-999, "a 1"},       {-1105, "b 1"}, {-999, "A: 2 more"},
        {-999, "A: 1 more"}, {-999, "a 5"},  {-1105, "B: 1 more"},
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST(LocatorTest, StartsAtNullObjectsAndCanBeReset) {
    // Addresses are compared, as the point is which object the locator hands out.
    EXPECT_EQ(&LogLocator::get(), &LogLocator::nullService());
    EXPECT_NO_THROW(LogLocator::get().log(-999, "nothing happens"));

    RecordingLog recording;
    LogLocator::set(&recording);
    LogLocator::get().log(-5, "x");
    // Setting null brings back the null object, so get always has something to refer to. It is
    // also needed because recording is local to this test.
    LogLocator::set(nullptr);
    LogLocator::get().log(-6, "y");
    EXPECT_EQ(recording.lines, std::vector<std::string>{"-5x"});
    EXPECT_EQ(&LogLocator::get(), &LogLocator::nullService());
}

TEST(LocatorTest, NullUserInterfaceAndProgressAnswerAsExpected) {
    UserInterface& ui = UiLocator::get();
    // With no real user interface set, questions are answered with yes and start succeeds, so a
    // caller that asks first simply carries on.
    EXPECT_TRUE(ui.ask("continue?"));
    EXPECT_TRUE(ui.start());
    EXPECT_NO_THROW(ui.error(std::make_exception_ptr(std::runtime_error("x"))));
    ui.notify("n");
    ui.asyncNotify("a");
    ui.end();

    ProgressNotifier& progress = ProgressNotifierLocator::get();
    progress.start("title", "state", 3);
    progress.progressMade("state", 1);
    progress.end("done");
    // A true here could leave a caller that waits for the end of a suspension waiting for good.
    EXPECT_FALSE(progress.isSuspended());
}

}  // namespace
