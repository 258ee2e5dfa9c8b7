// The watch over a state query run on its caller's thread: silent while queries answer in time; once
// one outlasts its wait, the operator is asked, and the caller goes on only after the answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

#include "bridge/model/QueryWatch.h"
#include "tests/support/Flag.h"

namespace {

using namespace std::chrono_literals;
using zelvo::model::QueryWatch;

// Waits (within a limit) until the query's end waits for the operator's answer.
bool endWaitsForAnswer(QueryWatch& watch) {
    for (int i = 0; i < 5000; ++i) {
        if (watch.endsWaitingForAnswer() > 0) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TEST(QueryWatchTest, QueriesAnsweredInTimeAskNothing) {
    std::atomic<int> asked{0};
    QueryWatch watch([&] {
        ++asked;
        return true;
    });
    for (int i = 0; i < 100; ++i) {
        const auto w = watch.watch(i == 0 ? 20s : 15s);
    }
    watch.stop();
    EXPECT_EQ(asked, 0);
}

// The query answers only once asked about twice: the first Yes waits a fresh full wait, the second
// question comes while the query still runs, and the caller ends only after that answer.
TEST(QueryWatchTest, YesWaitsAgainAndTheCallerEndsAfterTheAnswer) {
    Flag answer;
    int asked = 0;
    bool endWaited = false;
    QueryWatch* self = nullptr;
    QueryWatch watch([&] {
        if (++asked == 1) return true;
        answer.raise();
        endWaited = endWaitsForAnswer(*self);
        return true;
    });
    self = &watch;
    {
        const auto w = watch.watch(0ms);
        ASSERT_TRUE(answer.waitFor(10s));
    }
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(endWaited);
    // The next query is watched afresh.
    { const auto w = watch.watch(20s); }
    EXPECT_EQ(asked, 2);
}

TEST(QueryWatchTest, AQuestionThatFailsIsAskedAgain) {
    Flag answer;
    int asked = 0;
    QueryWatch* self = nullptr;
    QueryWatch watch([&] {
        if (++asked == 1) throw std::runtime_error("no display");
        answer.raise();
        // Answered once the caller waits for it, so that no third question comes.
        endWaitsForAnswer(*self);
        return true;
    });
    self = &watch;
    {
        const auto w = watch.watch(0ms);
        ASSERT_TRUE(answer.waitFor(10s));
    }
    EXPECT_EQ(asked, 2);
}

using QueryWatchDeathTest = ::testing::Test;

TEST(QueryWatchDeathTest, NoEndsTheProcessWithStatusThreeBeforeTheCallerGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Flag answer;
            QueryWatch* self = nullptr;
            QueryWatch watch([&] {
                answer.raise();
                // No is answered once the caller waits for it: a caller that went on would print.
                endWaitsForAnswer(*self);
                return false;
            });
            self = &watch;
            {
                const auto w = watch.watch(0ms);
                answer.waitFor(10s);
            }
            std::fputs("went on", stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
