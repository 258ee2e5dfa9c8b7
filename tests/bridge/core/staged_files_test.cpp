#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ScratchDir.h"
#include "bridge/core/Paths.h"
#include "platform/AtomicFile.h"
#include "platform/StagedFiles.h"

using platform::StagedFiles;
using platform::writeFileAtomically;

using zelvo::core::listDirectory;

namespace {

bool isLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::size_t temporaries(const std::string& folder) {
    std::size_t n = 0;
    for (const std::string& name : listDirectory(folder, "", ".")) n += name != "." && name != "..";
    return n;
}

// A settings file kept elsewhere and linked into the program folder: the write reaches the file the
// link names, the link stays a link, and the temporary file is made beside the target.
TEST(StagedFilesTest, WritesThroughOwnSymbolicLinksWhenAskedTo) {
    ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.file("etc").c_str(), 0700), 0);
    ScratchDir::write(dir.file("etc/config.ini"), "old");
    ASSERT_EQ(::symlink("etc/config.ini", dir.file("relative").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("relative").c_str(), dir.file("chain").c_str()), 0);
    ASSERT_EQ(::symlink("etc/new.ini", dir.file("dangling").c_str()), 0);

    const auto follow = StagedFiles::Links::followOwn;
    ASSERT_TRUE(writeFileAtomically(dir.file("relative"), "one", 0600, StagedFiles::Sync::toDisk, follow));
    EXPECT_EQ(ScratchDir::read(dir.file("etc/config.ini")), "one");
    ASSERT_TRUE(writeFileAtomically(dir.file("chain"), "two", {}, StagedFiles::Sync::toDisk, follow));
    EXPECT_EQ(ScratchDir::read(dir.file("etc/config.ini")), "two");
    ASSERT_TRUE(writeFileAtomically(dir.file("dangling"), "new", {}, StagedFiles::Sync::toDisk, follow));
    EXPECT_EQ(ScratchDir::read(dir.file("etc/new.ini")), "new");

    for (const char* link : {"relative", "chain", "dangling"}) EXPECT_TRUE(isLink(dir.file(link))) << link;
    EXPECT_EQ(temporaries(dir.path()), 0u);
    EXPECT_EQ(temporaries(dir.file("etc")), 0u);
}

TEST(StagedFilesTest, LinkLoopIsRefused) {
    ScratchDir dir;
    ASSERT_EQ(::symlink("b", dir.file("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", dir.file("b").c_str()), 0);
    StagedFiles files;
    EXPECT_FALSE(
        files.stage(dir.file("a"), "x", {}, StagedFiles::Sync::toDisk, StagedFiles::Links::followOwn));
    EXPECT_TRUE(isLink(dir.file("a")));
    EXPECT_EQ(temporaries(dir.path()), 0u);
}

// A link planted where an answer file goes, in a folder others may write: the link is replaced by
// the new file and whatever it named stays as it was, also a file it would have created.
TEST(StagedFilesTest, ReplacesAPlantedLinkNotItsTarget) {
    for (const auto sync : {StagedFiles::Sync::toDisk, StagedFiles::Sync::none, StagedFiles::Sync::lazy}) {
        ScratchDir dir;
        ScratchDir::write(dir.file("victim"), "secret");
        ASSERT_EQ(::chmod(dir.file("victim").c_str(), 0600), 0);
        ASSERT_EQ(::symlink(dir.file("victim").c_str(), dir.file("info.txt").c_str()), 0);
        ASSERT_EQ(::symlink(dir.file("created").c_str(), dir.file("Fm_sts.bin").c_str()), 0);
        ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);

        const int kind = static_cast<int>(sync);
        for (const char* name : {"info.txt", "Fm_sts.bin", "loop"}) {
            EXPECT_TRUE(StagedFiles::canReplace(dir.file(name))) << name;
            ASSERT_TRUE(writeFileAtomically(dir.file(name), "answer", {}, sync)) << kind << name;
            EXPECT_FALSE(isLink(dir.file(name))) << kind << name;
            EXPECT_EQ(ScratchDir::read(dir.file(name)), "answer") << kind << name;
        }
        EXPECT_EQ(ScratchDir::read(dir.file("victim")), "secret") << kind;
        EXPECT_FALSE(std::filesystem::exists(dir.file("created"))) << kind;
        EXPECT_EQ(temporaries(dir.path()), 0u) << kind;
    }
}

// An answer put in place lazily (the old file swapped out and removed): a reader that opened the old
// one reads it whole, a missing target is made, a folder in its place is refused, and no temporary file
// stays.
TEST(StagedFilesTest, LazyAnswerReplacesTheOldFileWhole) {
    ScratchDir dir;
    const auto lazy = StagedFiles::Sync::lazy;
    ScratchDir::write(dir.file("info.txt"), "old answer");
    ASSERT_EQ(::chmod(dir.file("info.txt").c_str(), 0640), 0);
    const int reader = ::open(dir.file("info.txt").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(writeFileAtomically(dir.file("info.txt"), "new", {}, lazy));
    ASSERT_TRUE(writeFileAtomically(dir.file("info.txt"), "newer", {}, lazy));
    char seen[32] = {};
    EXPECT_EQ(::pread(reader, seen, sizeof seen, 0), 10);
    EXPECT_STREQ(seen, "old answer");
    ::close(reader);
    EXPECT_EQ(ScratchDir::read(dir.file("info.txt")), "newer");
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("info.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    ASSERT_TRUE(writeFileAtomically(dir.file("Fm_sts.bin"), "TRUE", {}, lazy));
    EXPECT_EQ(ScratchDir::read(dir.file("Fm_sts.bin")), "TRUE");
    ASSERT_EQ(::mkdir(dir.file("fmerr.bin").c_str(), 0700), 0);
    EXPECT_FALSE(writeFileAtomically(dir.file("fmerr.bin"), "x", {}, lazy));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("fmerr.bin")));
    EXPECT_EQ(temporaries(dir.path()), 0u);
}

// New files are the user's alone whatever the umask; a file the user already has keeps the bits
// given to it.
TEST(StagedFilesTest, NewFilesArePrivateWhateverTheUmask) {
    ScratchDir dir;
    ScratchDir::write(dir.file("shared"), "old");
    ASSERT_EQ(::chmod(dir.file("shared").c_str(), 0640), 0);
    const mode_t before = ::umask(0);
    const bool fresh = writeFileAtomically(dir.file("fresh"), "new");
    const bool shared = writeFileAtomically(dir.file("shared"), "new");
    ::umask(before);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(shared);
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("fresh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(dir.file("shared").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The check before an answer file is written: the same refusals as stage, and nothing left behind or
// changed either way.
TEST(StagedFilesTest, CanReplaceAnswersAsStageWouldAndLeavesNothing) {
    ScratchDir dir;
    ScratchDir::write(dir.file("present"), "old");
    ScratchDir::write(dir.file("read-only"), "kept");
    ASSERT_EQ(::chmod(dir.file("read-only").c_str(), 0444), 0);
    ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);
    struct Case {
        const char* name;
        bool replaceable;
    };
    const Case cases[] = {
        {"present", true}, {"absent", true}, {"read-only", false}, {"loop", true}, {"missing/file", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StagedFiles::canReplace(dir.file(c.name)), c.replaceable) << c.name;
    }
    EXPECT_EQ(ScratchDir::read(dir.file("present")), "old");
    EXPECT_EQ(ScratchDir::read(dir.file("read-only")), "kept");
    EXPECT_FALSE(std::filesystem::exists(dir.file("absent")));
    EXPECT_TRUE(isLink(dir.file("loop")));
    EXPECT_EQ(temporaries(dir.path()), 0u);
}

}  // namespace
