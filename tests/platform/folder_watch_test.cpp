// The folder watch tells the names of files written, moved in and, when asked, deleted or moved out.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/FolderWatch.h"
#include "tests/bridge/core/ScratchDir.h"

namespace {

using namespace std::chrono_literals;

// Collects the names the watch reports and lets the test block until a chosen one arrives. The
// mutex guards the list because the callback may run on a thread other than the test's.
class Names {
  public:
    void add(const std::string& name) {
        std::lock_guard lock(mutex_);
        names_.push_back(name);
        added_.notify_all();
    }
    // The names told until `last` came, or all of them after a time-out.
    std::vector<std::string> until(const std::string& last) {
        std::unique_lock lock(mutex_);
        // Only the newest name is compared, so `last` must be the final event of the scenario.
        // After 30 s the wait gives up and the incomplete list makes the comparison fail instead
        // of hanging the test.
        added_.wait_for(lock, 30s, [&] { return !names_.empty() && names_.back() == last; });
        return names_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable added_;
    std::vector<std::string> names_;
};

TEST(FolderWatch, TellsFilesWrittenAndMovedInAndWhenAskedThoseThatWent) {
    using Changes = platform::FolderWatch::Changes;
    struct Case {
        Changes changes;
        // Expected names in order. With writtenOrGone, a.txt comes for its write and again for
        // moving out, then b.txt for moving in and for its removal.
        std::vector<std::string> told;
    } const cases[] = {
        {Changes::written, {"a.txt", "b.txt", "end"}},
        {Changes::writtenOrGone, {"a.txt", "a.txt", "b.txt", "b.txt", "end"}},
    };
    for (const auto& c : cases) {
        ScratchDir scratch;
        // Declared before the watch, so it is destroyed after it: the callback holds a reference
        // to it.
        Names names;
        platform::FolderWatch watch(
            scratch.path(), [&](const std::string& name) { names.add(name); }, c.changes);
        ASSERT_TRUE(watch.watching());
        ScratchDir::write(scratch.file("a.txt"), "x");                                            // written
        ASSERT_EQ(std::rename(scratch.file("a.txt").c_str(), scratch.file("b.txt").c_str()), 0);  // out, in
        ASSERT_EQ(std::remove(scratch.file("b.txt").c_str()), 0);                                 // gone
        // Written last as a marker: once it is told, the earlier events have had their turn.
        ScratchDir::write(scratch.file("end"), "");
        EXPECT_EQ(names.until("end"), c.told);
    }
}

TEST(FolderWatch, AFolderThatCannotBeWatchedTellsNothing) {
    ScratchDir scratch;
    platform::FolderWatch watch(scratch.file("missing"), [](const std::string&) { FAIL(); });
    EXPECT_FALSE(watch.watching());
}

}  // namespace
