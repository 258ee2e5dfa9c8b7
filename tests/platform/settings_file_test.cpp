// Settings files are read only as the user's own regular files, directly or through the user's own links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/SettingsFile.h"
#include "tests/bridge/core/ScratchDir.h"

namespace {

using Result = platform::SettingsFileRead::Result;

// Giving a file to this user takes root. The refusals are searched for "uid 1600" below, so the
// two numbers change together.
constexpr uid_t kOtherUser = 1600;

void write(const std::string& path, const std::string& text) {
    // The stream is a temporary: the file is flushed and closed when the statement ends, before
    // the reader opens it.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ReadOwnSettingsFile, OnlyTheUsersOwnFileThroughTheUsersOwnLinks) {
    struct Case {
        const char* name;
        std::function<void(const std::string& dir)> make;  // puts something at dir/config.ini
        Result result;
        const char* said;  // a part of the refusal; nullptr when read or missing
        bool needsSecondUser = false;
    };
    // A reader that simply opened the fifo would wait for a writer and hang the test instead of
    // failing it, so the kind of file has to be known without a blocking open.
    const Case cases[] = {
        {"missing", [](const std::string&) {}, Result::missing, nullptr},
        {"own file", [](const std::string& d) { write(d + "/config.ini", "[GENERAL]\n"); }, Result::read,
         nullptr},
        {"own link to own file",
         [](const std::string& d) {
             write(d + "/kept.ini", "[GENERAL]\n");
             // The target is relative and counts from the link's own folder, not from the working
             // directory.
             std::filesystem::create_symlink("kept.ini", d + "/config.ini");
         },
         Result::read, nullptr},
        {"own links, one absolute",
         [](const std::string& d) {
             write(d + "/kept.ini", "[GENERAL]\n");
             // Two hops: config.ini leads to middle by a relative target, and middle to kept.ini
             // by an absolute one.
             std::filesystem::create_symlink(d + "/kept.ini", d + "/middle");
             std::filesystem::create_symlink("middle", d + "/config.ini");
         },
         Result::read, nullptr},
        {"link to nothing",
         [](const std::string& d) { std::filesystem::create_symlink("gone", d + "/config.ini"); },
         Result::refused, "which is not there"},
        {"link loop",
         [](const std::string& d) { std::filesystem::create_symlink("config.ini", d + "/config.ini"); },
         Result::refused, "loop"},
        {"folder", [](const std::string& d) { std::filesystem::create_directory(d + "/config.ini"); },
         Result::refused, "is not a regular file"},
        {"fifo", [](const std::string& d) { ::mkfifo((d + "/config.ini").c_str(), 0600); }, Result::refused,
         "is not a regular file"},
        {"another user's file",
         [](const std::string& d) {
             write(d + "/config.ini", "[GENERAL]\n");
             // A failed ASSERT leaves only this lambda; the loop still goes on to the read and its
             // checks.
             ASSERT_EQ(::chown((d + "/config.ini").c_str(), kOtherUser, kOtherUser), 0);
         },
         Result::refused, "is a file of user ", true},
        {"own link to another user's file",
         [](const std::string& d) {
             write(d + "/theirs.ini", "[GENERAL]\n");
             // Here the link is the user's own, so the refusal must come from the file at its end,
             // and the text looked for names that file.
             ASSERT_EQ(::chown((d + "/theirs.ini").c_str(), kOtherUser, kOtherUser), 0);
             std::filesystem::create_symlink("theirs.ini", d + "/config.ini");
         },
         Result::refused, "theirs.ini) is a file of user ", true},
        {"another user's link to an own file",
         [](const std::string& d) {
             write(d + "/kept.ini", "[GENERAL]\n");
             std::filesystem::create_symlink("kept.ini", d + "/config.ini");
             // lchown changes the link itself. chown would follow it and give kept.ini away, which
             // is the case before this one.
             ASSERT_EQ(::lchown((d + "/config.ini").c_str(), kOtherUser, kOtherUser), 0);
         },
         Result::refused, "a symbolic link of user ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A run as an ordinary user passes over the three ownership cases without reporting them
        // as skipped.
        if (c.needsSecondUser && ::geteuid() != 0) continue;  // no second user to give the file to
        // A new folder for each case, so that what one case left at config.ini cannot meet the
        // next.
        ScratchDir scratch;
        c.make(scratch.path());
        const auto read = platform::readOwnSettingsFile(scratch.file("config.ini"));
        EXPECT_EQ(read.result, c.result) << read.refusal;
        if (c.result == Result::read) EXPECT_EQ(read.content, "[GENERAL]\n");
        if (c.said) {
            EXPECT_NE(read.refusal.find(c.said), std::string::npos) << read.refusal;
            // The file is named as the user gave it.
            EXPECT_EQ(read.refusal.rfind(scratch.file("config.ini"), 0), 0u) << read.refusal;
        }
        if (c.needsSecondUser) EXPECT_NE(read.refusal.find("uid 1600"), std::string::npos) << read.refusal;
    }
}

}  // namespace
