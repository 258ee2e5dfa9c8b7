/*
 * Checks the path helpers: splitting text, cutting a path into folder and name, listing a folder
 * by prefix and suffix, and finding the program's own folder. The cutting of names and the
 * splitting work on text alone, while the folder tests build real entries in a ScratchDir because
 * the result depends on what exists on disk. The program folder tests go through an environment
 * variable, which is shared by the whole process and so is removed after each of them.
 */
#include "bridge/core/Paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "platform/ProgramFolder.h"

using zelvo::core::directoryOf;
using zelvo::core::exeDirectory;
using zelvo::core::fileNameOf;
using zelvo::core::listDirectory;
using zelvo::core::split;

namespace {

using Strings = std::vector<std::string>;

// The number of pieces is one more than the number of separators, so an empty text gives one empty
// piece, not an empty list.
TEST(SplitTest, KeepsEmptyPieces) {
    struct Case {
        std::string text;
        Strings pieces;
    };
    const Case cases[] = {
        {"a;b;", {"a", "b", ""}}, {";;", {"", "", ""}},
        {"abc", {"abc"}},         {"", {""}},
        {";a", {"", "a"}},        {"1;22;333", {"1", "22", "333"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.text, ';'), c.pieces) << '"' << c.text << '"';
}

// A path without any separator gives an empty name, not the path itself. Both kinds of slash
// count, and the later one wins: a/b\c.txt gives c.txt.
TEST(FileNameOfTest, CutsAtLastSlashOrBackslash) {
    struct Case {
        std::string path;
        std::string name;
    };
    const Case cases[] = {
        {"C:\\Data\\in.txt", "in.txt"},
        {"in.txt", ""},
        {"C:\\Data\\", ""},
        {"/var/bills/in.txt", "in.txt"},
        {"/var/bills/", ""},
        {"a/b\\c.txt", "c.txt"},
        {"a\\b/c.txt", "c.txt"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fileNameOf(c.path), c.name) << c.path;
}

// An existing folder comes back whole; other paths lose their last part. A path with nothing to
// cut stays as it is, and a file directly under the root keeps the slash.
TEST(DirectoryOfTest, ExistingFoldersStayOthersAreCut) {
    ScratchDir dir;
    const std::string data = dir.file("Data");
    ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
    ScratchDir::write(data + "/in.txt", "x");
    struct Case {
        std::string path;
        std::string folder;
    };
    const Case cases[] = {
        {data + "/in.txt", data},       // existing file
        {data + "/missing.txt", data},  // missing file
        {data, data},                   // existing folder
        {dir.file("Missing"), dir.path()},
        {"C:\\Data\\in.txt", "C:\\Data"},
        {"C:\\Data", "C:"},
        {"in.txt", "in.txt"},
        {"/in.txt", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(directoryOf(c.path), c.folder) << c.path;
}

class ListDirectoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"a.txt", "README.TXT", "b.txt.bak", "pre_a.txt", ".txt", "pre_"}) {
            ScratchDir::write(dir.file(name), "x");
        }
        // A folder with a matching name shows that the listing filters by name only and does not
        // leave folders out.
        ASSERT_EQ(::mkdir(dir.file("sub.txt").c_str(), 0755), 0);
    }
    Strings list(const std::string& suffix, const std::string& prefix) const {
        Strings names = listDirectory(dir.path(), suffix, prefix);
        std::sort(names.begin(), names.end());  // listing order is the file system's
        return names;
    }
    ScratchDir dir;
};

TEST_F(ListDirectoryTest, FiltersByPrefixAndSuffix) {
    EXPECT_EQ(list(".txt", ""), (Strings{".txt", "a.txt", "pre_a.txt", "sub.txt"}));
    EXPECT_EQ(list("", "pre_"), (Strings{"pre_", "pre_a.txt"}));
    EXPECT_EQ(list(".txt", "pre_"), (Strings{"pre_a.txt"}));
    // Empty filters let everything through, the dot entries included, so callers that want only
    // real entries must skip those two themselves. The expected names are in byte order: dot, then
    // capitals, then small letters.
    EXPECT_EQ(list("", ""), (Strings{".", "..", ".txt", "README.TXT", "a.txt", "b.txt.bak", "pre_",
                                     "pre_a.txt", "sub.txt"}));
    EXPECT_EQ(list(".TXT", "none"), Strings{});
}

TEST(ListDirectoryMissingTest, MissingFolderGivesNothing) {
    EXPECT_TRUE(listDirectory("/nonexistent/zelvo/folder", "", "").empty());
}

class ExeDirectoryTest : public ::testing::Test {
  protected:
    void TearDown() override { ::unsetenv(platform::kProgramDirVariable); }
};

TEST_F(ExeDirectoryTest, IsTheFolderHoldingThisProgram) {
    ::unsetenv(platform::kProgramDirVariable);
    const std::string folder = exeDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '/');
    // The same text serves as suffix and prefix, so a neighbour such as bridge_core_tests.log is
    // filtered out. The test depends on the program being built under this name.
    EXPECT_EQ(listDirectory(folder, "bridge_core_tests", "bridge_core_tests"), Strings{"bridge_core_tests"});
}

TEST_F(ExeDirectoryTest, OverrideIsCleanedButHiddenFoldersSurvive) {
    struct Case {
        const char* overridden;
        const char* folder;
    };
    const Case cases[] = {
        {"/opt/app", "/opt/app"},
        {"/opt/app/", "/opt/app"},
        {"/opt/app/.", "/opt/app"},
        {"/opt/./app", "/opt/app"},
        {"/home/x/.app", "/home/x/.app"},
        {"/home/x/.app/./b", "/home/x/.app/b"},
        {"/", "/"},
    };
    // A dot is dropped only when it is a whole path part. Removing each "/." as plain text would
    // turn /home/x/.app into /home/xapp.
    for (const auto& c : cases) {
        ::setenv(platform::kProgramDirVariable, c.overridden, 1);
        EXPECT_EQ(exeDirectory(), c.folder) << c.overridden;
    }
}

}  // namespace
