// Reading a whole file: a folder or a failed read gives nothing instead of an exception.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/ReadFile.h"
#include "tests/bridge/core/ScratchDir.h"

namespace {

TEST(ReadFileTest, ContentOrNothing) {
    ScratchDir scratch;
    const std::string big(100000, 'x');
    const std::string zeros("a\0b\0", 4);
    ScratchDir::write(scratch.file("big"), big);
    ScratchDir::write(scratch.file("empty"), "");
    ScratchDir::write(scratch.file("zeros"), zeros);
    EXPECT_EQ(platform::readWholeFile(scratch.file("big")), big);
    EXPECT_EQ(platform::readWholeFile(scratch.file("empty")), std::string());
    EXPECT_EQ(platform::readWholeFile(scratch.file("zeros")), zeros);
    EXPECT_EQ(platform::readWholeFile(scratch.file("missing")), std::nullopt);
    // A folder opens but cannot be read: a stream's reader throws there.
    EXPECT_EQ(platform::readWholeFile(scratch.path()), std::nullopt);
}

TEST(ReadFileTest, ProcFilesAreReadToTheirEndThoughTheirSizeIsNought) {
    const auto stat = platform::readWholeFile("/proc/self/stat");
    ASSERT_TRUE(stat.has_value());
    EXPECT_EQ(stat->rfind(std::to_string(::getpid()) + " (", 0), 0u) << *stat;
}

}  // namespace
