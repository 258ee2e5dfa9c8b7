// The headless bridge's log while it retries an absent PPEKK: each cause written once while it lasts,
// its repeats counted in one line when it stops or the PPEKK is back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/app/RetryLog.h"
#include "tests/bridge/core/RecordingLog.h"

using zelvo::app::RetryLog;

namespace {

using Lines = std::vector<std::pair<std::int16_t, std::string>>;

TEST(RetryLogTest, EachCauseOfAnOutageIsWrittenOnceUntilItChanges) {
    test_support::RecordingLog file;
    RetryLog log(file);
    const auto tryOnce = [&](const std::vector<std::string>& causes) {
        log.beginTry();
        for (const auto& cause : causes) log.log(999, cause);
        log.endTry();
    };
    tryOnce({"no link", "no CHDU"});
    tryOnce({"no link", "no CHDU"});
    tryOnce({"no link"});             // the CHDU answers: its cause has stopped
    tryOnce({"no link", "no CHDU"});  // and is new again
    tryOnce({"no link", "no CHDU"});
    log.endOutage();
    tryOnce({"no link"});  // the next outage
    log.endOutage();
    const Lines expected = {
        {999, "no link"},         {999, "no CHDU"},         {999, "no CHDU: 1 more"}, {999, "no CHDU"},
        {999, "no CHDU: 1 more"}, {999, "no link: 4 more"}, {999, "no link"},
    };
    EXPECT_EQ(file.lines(), expected);
}

TEST(RetryLogTest, RecordsOutsideTheTryingThreadAlwaysPass) {
    test_support::RecordingLog file;
    RetryLog log(file);
    log.log(-999, "before");
    log.log(-999, "before");
    log.beginTry();
    log.log(999, "no link");
    std::thread([&] {
        log.log(-1003, "bill refused");
        log.log(-1003, "bill refused");
    }).join();
    log.endTry();
    log.log(-999, "after");
    log.log(-999, "after");
    const Lines expected = {{-999, "before"},        {-999, "before"},        {999, "no link"},
                            {-1003, "bill refused"}, {-1003, "bill refused"}, {-999, "after"},
                            {-999, "after"}};
    EXPECT_EQ(file.lines(), expected);
}

}  // namespace
