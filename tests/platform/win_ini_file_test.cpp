/*
 * Runs WinIniFile against real files, each test in a ScratchDir of its own, so the constant kIni
 * is all they share. The reading tests look values up through the typed readers and give fallbacks
 * that tell a found value from a missing one. The writing tests queue changes with the write
 * calls, commit them with updateFile, and then compare the whole file byte for byte, line ends
 * included. The last one takes away the folder's write permission to see that a failed commit is
 * reported and leaves the earlier content in place.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Cp1250Literal.h"
#include "platform/WinIniFile.h"
#include "tests/bridge/core/ScratchDir.h"
#include "tests/support/Unprivileged.h"

using platform::WinIniFile;

namespace {

// Windows-1250 section and key names fold as the window system folds them.
const std::string kIni = std::string(
                             "; settings\r\n"
                             "[Config]\r\n"
                             "  Name =  \"  quoted value \"  \r\n"
                             "Plain=  spaced out\t\r\n"
                             "Single='x'\r\n"
                             "Half=\"open\r\n"
                             "Num= 42\r\n"
                             "Neg=-7\r\n"
                             "Plus=+3\r\n"
                             "Bad=12x\r\n"
                             "Huge=99999999999\r\n"
                             "Empty=\r\n"
                             "Dot=1.5\r\n"
                             "Comma=2,25\r\n"
                             "Flag=5\r\n"
                             "no key line\r\n"
                             "[CONFIG]\r\n"
                             "Second=only the first section counts\r\n"
                             "[") +
                         W1250("ŠKODA").str() + "]\r\n" + W1250("Čas").str() + "=10\n";

// One lookup, read both as text and as an integer. Since -1 stands for "no integer", no row may
// store -1 itself.
struct ReadCase {
    const char* section;
    const char* key;
    const char* text;  // readString with fallback "-"
    int integer;       // readInteger with fallback -1
};

TEST(WinIniFile, ReadsValuesAsTheClassLibraryDoes) {
    ScratchDir dir;
    ScratchDir::write(dir.file("a.ini"), kIni);
    const WinIniFile ini(dir.file("a.ini"));
    // These strings must outlive the table, which keeps only their c_str() pointers. Their case is
    // the opposite of that in kIni, so the match depends on folding letters outside ASCII.
    const std::string skoda = W1250("škoda").str();
    const std::string cas = W1250("ČAS").str();
    // Outer blanks go first, then one matching pair of quotes: the Name line yields "  quoted
    // value " with its inner blanks, while Half keeps its unpaired quote. Huge is readable as text
    // but exceeds a 32-bit int, so the integer read falls back. Second stands under a repeated
    // header, which lookups don't reach.
    const ReadCase cases[] = {
        {"CONFIG", "NAME", "  quoted value ", -1},
        {"config", "plain", "spaced out", -1},
        {"Config", "Single", "x", -1},
        {"Config", "Half", "\"open", -1},
        {"Config", "Num", "42", 42},
        {"Config", "Neg", "-7", -7},
        {"Config", "Plus", "+3", 3},
        {"Config", "Bad", "12x", -1},
        {"Config", "Huge", "99999999999", -1},
        {"Config", "Empty", "", -1},
        {"Config", "Missing", "-", -1},
        {"Config", "Second", "-", -1},
        {"Config", "no key line", "-", -1},
        {"Nothing", "Name", "-", -1},
        {skoda.c_str(), cas.c_str(), "10", 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.readString(c.section, c.key, "-"), c.text) << c.section << "/" << c.key;
        EXPECT_EQ(ini.readInteger(c.section, c.key, -1), c.integer) << c.section << "/" << c.key;
    }
    // A nonzero integer counts as true, so 5 and -7 both do; the false fallback shows that the
    // value was really read.
    EXPECT_TRUE(ini.readBool("Config", "Flag", false));
    EXPECT_TRUE(ini.readBool("Config", "Neg", false));
    EXPECT_FALSE(ini.readBool("Config", "Bad", false));
    EXPECT_TRUE(ini.readBool("Config", "Missing", true));
    EXPECT_DOUBLE_EQ(ini.readFloat("Config", "Dot", 0), 1.5);
    // A comma works as the decimal separator too: "2,25" gives 2.25.
    EXPECT_DOUBLE_EQ(ini.readFloat("Config", "Comma", 0), 2.25);
    EXPECT_DOUBLE_EQ(ini.readFloat("Config", "Num", 0), 42);
    // No leading part of a malformed number is used: "12x" gives the fallback, not 12.
    EXPECT_DOUBLE_EQ(ini.readFloat("Config", "Bad", 0.5), 0.5);
    // An empty value exists for readString, which returns "", but falls back for numbers.
    EXPECT_DOUBLE_EQ(ini.readFloat("Config", "Empty", 0.5), 0.5);
}

TEST(WinIniFile, MissingFileGivesDefaults) {
    ScratchDir dir;
    const WinIniFile ini(dir.file("none.ini"));
    EXPECT_EQ(ini.readString("A", "B", "fallback"), "fallback");
    EXPECT_EQ(ini.readInteger("A", "B", 8000), 8000);
    EXPECT_DOUBLE_EQ(ini.readFloat("A", "B", 1.25), 1.25);
}

TEST(WinIniFile, WriterChangesOnlyItsKeys) {
    ScratchDir dir;
    // LF line ends on reading come back as CR LF.
    ScratchDir::write(dir.file("a.ini"),
                      "; kept comment\n"
                      "[CONFIG]\n"
                      "KV_DESK=old\n"
                      "foreign line\n"
                      "; inner comment\n"
                      "LAN=0\n"
                      "\n"
                      "[Other]\n"
                      "X=1\n");
    WinIniFile ini(dir.file("a.ini"));
    // A key that matches without regard to case is replaced on its own line and takes the caller's
    // spelling, while the section header keeps the file's.
    ini.writeString("config", "kv_desk", "C:\\x\\bl.txt");
    ini.writeBool("CONFIG", "LAN", true);
    // A new key goes after the section's last non-blank line, so the blank line before [Other]
    // stays a separator.
    ini.writeInteger("CONFIG", "LAN_INFO", 8000);
    // A new section lands at the end of the file, after the Y added to [Other] by the later call.
    ini.writeString("New", "Key", "value");
    ini.writeInteger("other", "Y", -2);
    ASSERT_TRUE(ini.updateFile());
    EXPECT_EQ(ScratchDir::read(dir.file("a.ini")),
              "; kept comment\r\n"
              "[CONFIG]\r\n"
              "kv_desk=C:\\x\\bl.txt\r\n"
              "foreign line\r\n"
              "; inner comment\r\n"
              "LAN=1\r\n"
              "LAN_INFO=8000\r\n"
              "\r\n"
              "[Other]\r\n"
              "X=1\r\n"
              "Y=-2\r\n"
              "[New]\r\n"
              "Key=value\r\n");
    // A second object has to load from disk, so this doesn't depend on what the writer holds in
    // memory.
    EXPECT_EQ(WinIniFile(dir.file("a.ini")).readString("CONFIG", "KV_DESK", ""), "C:\\x\\bl.txt");
}

TEST(WinIniFile, WriterCreatesAMissingFile) {
    ScratchDir dir;
    WinIniFile ini(dir.file("new.ini"));
    ini.writeInteger("SKLAD", "LEFT", 5);
    ASSERT_TRUE(ini.updateFile());
    EXPECT_EQ(ScratchDir::read(dir.file("new.ini")), "[SKLAD]\r\nLEFT=5\r\n");
}

TEST(WinIniFile, FailedWriteReachesTheCallerAndKeepsTheOldFile) {
    ScratchDir dir;
    const std::string folder = dir.file("locked");
    const std::string path = folder + "/a.ini";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ScratchDir::write(path, "[A]\r\nB=old\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);  // only the folder's mode stands in the way
    // The unprivileged user needs search permission on the parent to reach the folder at all.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Root bypasses permission bits, so the load and the commit both run with reduced rights; the
    // result is that of updateFile.
    const auto write = [&](const char* value) {
        return test_support::asUnprivileged([&] {
            WinIniFile ini(path);
            ini.writeString("A", "B", value);
            return ini.updateFile();
        });
    };
    // The same write first succeeds in an open folder, which ties the later failure to the
    // folder's mode alone.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_TRUE(write("mid"));
    // Mode 0555 still allows reading and searching, but no entry can be created, renamed or
    // removed.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    EXPECT_FALSE(write("new"));
    EXPECT_EQ(ScratchDir::read(path), "[A]\r\nB=mid\r\n");
    ::chmod(folder.c_str(), 0755);
}

}  // namespace
