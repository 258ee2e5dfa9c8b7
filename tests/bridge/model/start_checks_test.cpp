// What both bridges say at the start about their settings files, program folder and [PATHS] folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "bridge/config/Configuration.h"
#include "bridge/config/FileConfigStorage.h"
#include "bridge/device/QorvConfig.h"
#include "bridge/model/StartChecks.h"
#include "tests/bridge/core/ScratchDir.h"

namespace {

using zelvo::config::Configuration;
using zelvo::config::FileConfigStorage;
using zelvo::device::QorvConfig;
using zelvo::model::checkInterfaceFolders;
using zelvo::model::checkSettingsFiles;

// Ends each line with a newline and gives an empty string for no lines. The tests search this text
// for an expected fragment and print it when an expectation fails, so a failure shows the complete
// list of warnings.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// One scratch folder per row serves as the program folder and holds qorvcfg.ini. Nothing in the
// table may refuse the start: a misspelt key, a key in the wrong case and a folder others may
// write lead to warnings at most. The first row also carries a section [MINE] with its own key and
// expects no warning for it.
TEST(StartChecks, SettingsFilesAndTheProgramFolder) {
    const struct {
        const char* name;
        const char* qorvcfg;
        mode_t folderMode;
        const char* warned;  // a part of the warnings; empty: none at all
    } cases[] = {
        {"all known", "[TCP]\nhost=1.2.3.4:5\nreadTimeout=9\n[GENERAL]\nconfigured=1\n[MINE]\nx=1\n", 0700,
         ""},
        {"a slip", "[TCP]\nhots=1.2.3.4:5\n", 0700,
         "qorvcfg.ini [TCP] hots=1.2.3.4:5 is not a key the bridge knows and has no effect (the nearest is "
         "host)"},
        {"wrong case", "[GENERAL]\nConfigured=1\n", 0700, "(the nearest is configured)"},
        {"folder others may write", "", 0777,
         "lets other users write (its mode 0777 lets every user write it)"},
        {"folder its group may write", "", 0770, "its mode 0770 lets its group write it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ScratchDir::write(dir.file("qorvcfg.ini"), c.qorvcfg);
        // chmod sets the mode exactly, whereas a mode given at creation would be cut by the umask;
        // 0777 has to arrive as 0777 because the warning quotes it.
        ASSERT_EQ(::chmod(dir.path().c_str(), c.folderMode), 0);
        FileConfigStorage storage(dir.file("config.ini"), dir.path());
        Configuration settings;
        storage.load(settings);
        QorvConfig qorv(dir.file("qorvcfg.ini"));
        qorv.load();
        const auto found = checkSettingsFiles(storage, qorv, dir.path());
        EXPECT_EQ(found.refusal, "");
        // An empty fragment needs its own branch: find("") succeeds at position 0 in whatever
        // text, so the search below would pass even with unwanted warnings.
        if (*c.warned == '\0') {
            EXPECT_TRUE(found.warnings.empty()) << joined(found.warnings);
        } else {
            EXPECT_NE(joined(found.warnings).find(c.warned), std::string::npos) << joined(found.warnings);
        }
        ::chmod(dir.path().c_str(), 0700);
    }
}

// An infoPath that is missing or is a plain file refuses the start, while a missing parent folder
// of inputPath gives a warning and the start goes on. The test creates no bill file in either
// folder, so the check concerns the folder alone.
TEST(StartChecks, TheAnswerFolderMustBeThereTheBillFolderIsWaitedFor) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("in"));
    ScratchDir::write(dir.file("plain"), "");
    const struct {
        const char* name;
        std::string info;
        std::string input;
        int listenerType;
        const char* refused;  // empty: the start goes on
        const char* warned;   // empty: nothing said
    } cases[] = {
        {"both there", dir.path(), dir.file("in/blocek.txt"), 0, "", ""},
        {"answer folder missing", dir.file("noinfo"), dir.file("in/blocek.txt"), 0,
         "config.ini [PATHS] infoPath=", ""},
        {"answer folder a file", dir.file("plain"), dir.file("in/blocek.txt"), 0, "is not a folder", ""},
        {"bill folder missing", dir.path(), dir.file("later/blocek.txt"), 0, "", "its folder "},
        // Over TCP the bill file is not used.
        {"bill folder missing over TCP", dir.path(), dir.file("later/blocek.txt"), 1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configuration settings;
        settings.pathsConfig.infoPath = c.info;
        settings.pathsConfig.inputPath = c.input;
        settings.listenerType = c.listenerType;
        const auto found = checkInterfaceFolders(settings);
        if (*c.refused == '\0') {
            EXPECT_EQ(found.refusal, "");
        } else {
            EXPECT_NE(found.refusal.find(c.refused), std::string::npos) << found.refusal;
            EXPECT_NE(found.refusal.find(c.info), std::string::npos) << found.refusal;
        }
        if (*c.warned == '\0') {
            EXPECT_TRUE(found.warnings.empty()) << joined(found.warnings);
        } else {
            // A wrong count ends the test here, before warnings[0] could be read from an empty
            // vector. The one row that gets this far uses later/blocek.txt, hence the fixed folder
            // name below.
            ASSERT_EQ(found.warnings.size(), 1u);
            EXPECT_EQ(found.warnings[0], "config.ini [PATHS] inputPath=" + c.input + ": its folder " +
                                             dir.file("later") +
                                             " does not exist; no bill is taken until it is there");
        }
    }
}

}  // namespace
