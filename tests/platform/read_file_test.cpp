// Reading a whole file: a folder or a failed read gives nothing instead of an exception.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ReadFile.h"

namespace {

class ReadFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-read-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST_F(ReadFileTest, ContentOrNothing) {
    const std::string big(100000, 'x');
    std::ofstream(dir + "/big", std::ios::binary) << big;
    std::ofstream(dir + "/empty", std::ios::binary);
    std::ofstream(dir + "/zeros", std::ios::binary) << std::string("a\0b\0", 4);
    EXPECT_EQ(platform::readWholeFile(dir + "/big"), big);
    EXPECT_EQ(platform::readWholeFile(dir + "/empty"), std::string());
    EXPECT_EQ(platform::readWholeFile(dir + "/zeros"), std::string("a\0b\0", 4));
    EXPECT_EQ(platform::readWholeFile(dir + "/missing"), std::nullopt);
    // A folder opens but cannot be read: a stream's reader throws there.
    EXPECT_EQ(platform::readWholeFile(dir), std::nullopt);
}

TEST_F(ReadFileTest, ProcFilesAreReadToTheirEndThoughTheirSizeIsNought) {
    const auto stat = platform::readWholeFile("/proc/self/stat");
    ASSERT_TRUE(stat.has_value());
    EXPECT_EQ(stat->rfind(std::to_string(::getpid()) + " (", 0), 0u) << *stat;
}

}  // namespace
