// Which folders other users may write: the programs say so at start for their interface folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/OwnFiles.h"
#include "tests/bridge/core/ScratchDir.h"

namespace {

TEST(OthersMayWrite, FolderModesAndOwners) {
    ScratchDir scratch;
    const std::string folder = scratch.file("shared");
    std::filesystem::create_directory(folder);
    // Only write permission counts: 0755 lets others read and is still private. In 0703 the last
    // digit holds write without read, which is enough to be reported.
    struct Case {
        mode_t mode;
        const char* said;  // empty: private
    } const cases[] = {
        {0700, ""},
        {0755, ""},
        {0750, ""},
        {0770, "its mode 0770 lets its group write it"},
        {01777, "its mode 1777 lets every user write it"},  // sticky: others still add names
        {0703, "its mode 0703 lets every user write it"},
    };
    for (const auto& c : cases) {
        // chmod sets the exact mode, untouched by the umask, so one folder serves every case.
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        EXPECT_EQ(platform::othersMayWrite(folder), c.said) << std::oct << c.mode;
    }
    // Back to a private mode, so that the owner is the only thing left to report below.
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(platform::othersMayWrite(scratch.file("missing")), "");
    // The skip comes after the mode checks, so those run for ordinary users too.
    if (::geteuid() != 0) GTEST_SKIP() << "no second user to give the folder to";
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(platform::othersMayWrite(folder).rfind("it belongs to user ", 0), 0u);
}

}  // namespace
