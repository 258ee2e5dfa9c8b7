/*
 * Tests MyIni, a model of sections with keys and texts that can be parsed from a stream, changed
 * through typed setters and written back in a normalised form. The first tests work in memory
 * only. MyIniFileTest binds the model to a path: the constructor reads the file, flush writes what
 * is due, and the destructor writes what is still due then, which is why many tests put the model
 * in a block of its own and look at the file after it. Failures of the destructor are caught
 * through a log set in LogLocator.
 */
#include "bridge/core/MyIni.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "bridge/core/Locator.h"
#include "bridge/core/Paths.h"

using zelvo::core::listDirectory;
using zelvo::core::Log;
using zelvo::core::LogLocator;
using zelvo::core::MyIni;

namespace {

// One trip through parse and text, so a case can state both sides as plain strings.
std::string normalised(const std::string& input) {
    MyIni ini;
    std::istringstream in(input);
    ini.parse(in);
    return ini.text();
}

// Sections and keys come out sorted byte by byte, with LF line ends and without lines that hold no
// equals sign. Address10 therefore stands before Address2, upper case before lower case, and the
// byte 0xE9 after z.
TEST(MyIniParseTest, ParsesAndWritesBackNormalised) {
    struct Case {
        const char* name;
        std::string input;
        std::string output;
    };
    // Blanks are trimmed at the ends of a line only, so "key = value" keeps those around the
    // equals sign. There is no comment syntax: "; comment" is dropped for lack of an equals sign,
    // while "# k=v" is kept under the key "# k". A header loses its brackets wherever they stand,
    // so [A]x] names the section Ax. A byte-order mark on a later line hides the header behind it,
    // and the keys that follow stay in the section before.
    const Case cases[] = {
        {"empty stream", "", ""},
        {"keys before first header dropped", "a=1\n[S]\nb=2\n", "[S]\nb=2\n"},
        {"header without keys leaves no section", "[EMPTY]\n", ""},
        {"first key wins", "[S]\nk=1\nk=2\n", "[S]\nk=1\n"},
        {"trimming keeps inner blanks", " \t[S]\r\n key = value \v\f\r\n", "[S]\nkey = value\n"},
        {"header blanks kept inside brackets", "[ A ]\nk=v\n", "[ A ]\nk=v\n"},
        {"open header", "[A\nk=v\n", "[A]\nk=v\n"},
        {"brackets removed anywhere", "[A]x]\nk=v\n", "[Ax]\nk=v\n"},
        {"empty header skips keys until the next", "[S]\na=1\n[]\nb=2\n[T]\nc=3\n", "[S]\na=1\n[T]\nc=3\n"},
        {"split at first equals sign", "[S]\na=b=c\n=x\nk=\n", "[S]\n=x\na=b=c\nk=\n"},
        {"lines without equals and comments", "[S]\n; comment\n# k=v\nplain\n", "[S]\n# k=v\n"},
        {"repeated header continues section", "[S]\na=1\n[T]\nb=2\n[S]\nc=3\na=9\n",
         "[S]\na=1\nc=3\n[T]\nb=2\n"},
        {"last line without line feed", "[S]\nk=v", "[S]\nk=v\n"},
        {"CR LF line ends", "[S]\r\nk=v\r\n\r\n", "[S]\nk=v\n"},
        {"byte-order mark at the start is skipped", "\xEF\xBB\xBF[A]\nk=v\n[B]\nm=n\n",
         "[A]\nk=v\n[B]\nm=n\n"},
        {"byte-order mark on a later line is no header", "[A]\nk=v\n\xEF\xBB\xBF[B]\nm=n\n",
         "[A]\nk=v\nm=n\n"},
        {"high bytes are not blanks", "[S]\nk=v\xA0\n", "[S]\nk=v\xA0\n"},
        {"byte-wise order of sections and keys",
         "[b]\nx=1\n[LISTENER:TCP_PEERS]\nAddress2=2\nAddress10=10\n[LISTENER]\nk=v\n[B]\n\xE9=1\nz=2\nZ=3\n",
         "[B]\nZ=3\nz=2\n\xE9=1\n[LISTENER]\nk=v\n[LISTENER:TCP_PEERS]\nAddress10=10\nAddress2=2\n[b]\nx="
         "1\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalised(c.input), c.output) << c.name;
}

TEST(MyIniParseTest, ParseReplacesEverythingAndWriteUsesOneText) {
    MyIni ini;
    // Set before parsing to show that parse starts from an empty model and does not add to what is
    // there.
    ini.setString("OLD", "k", "v");
    std::istringstream in("[NEW]\nk=v\n");
    ini.parse(in);
    EXPECT_EQ(ini.sections().count("OLD"), 0u);
    std::ostringstream out;
    ini.write(out);
    EXPECT_EQ(out.str(), "[NEW]\nk=v\n");
}

class MyIniValuesTest : public ::testing::Test {
  protected:
    // The one key has an empty value, which lets the tests tell a present but empty entry from a
    // missing one.
    void SetUp() override {
        std::istringstream in("[S]\nempty=\n");
        ini.parse(in);
    }
    MyIni ini;
};

TEST_F(MyIniValuesTest, NumberReadersFollowStreamExtraction) {
    // Neither default equals a number read in the table, so a default in the result cannot be
    // mistaken for a parsed value.
    constexpr int kIntDefault = -77;
    constexpr unsigned short kUShortDefault = 4242;
    struct Case {
        std::string text;
        int asInt;
        int asBool;  // -1: the default
        unsigned asUShort;
    };
    // Leading blanks are skipped and reading stops at the first character that does not fit, so
    // 12abc gives 12 and 0x10 gives 0. A number out of range gives the default instead of a cut
    // value. For unsigned short a minus wraps around, -5 to 65536 - 5 = 65531, as long as the
    // digits themselves fit; -65536 does not. A bool is taken only from the numbers 0 and 1, so 2
    // and true fall back to the default.
    const Case cases[] = {
        {"12abc", 12, -1, 12},
        {"0x10", 0, 0, 0},
        {" 42", 42, -1, 42},
        {"+7", 7, -1, 7},
        {"-5", -5, -1, 65531},
        {"- 5", kIntDefault, -1, kUShortDefault},
        {"abc", kIntDefault, -1, kUShortDefault},
        {"", kIntDefault, -1, kUShortDefault},
        {"2147483647", 2147483647, -1, kUShortDefault},
        {"-2147483648", INT_MIN, -1, kUShortDefault},
        {"2147483648", kIntDefault, -1, kUShortDefault},
        {"99999999999999999999999", kIntDefault, -1, kUShortDefault},
        {"0", 0, 0, 0},
        {"1", 1, 1, 1},
        {"01", 1, 1, 1},
        {"-0", 0, 0, 0},
        {"+1", 1, 1, 1},
        {"-1", -1, -1, 65535},
        {"2", 2, -1, 2},
        {"true", kIntDefault, -1, kUShortDefault},
        {"20%", 20, -1, 20},
        {"65535", 65535, -1, 65535},
        {"65536", 65536, -1, kUShortDefault},
        {"70000", 70000, -1, kUShortDefault},
        {"-70000", -70000, -1, kUShortDefault},
        {"-65536", -65536, -1, kUShortDefault},
    };
    for (const auto& c : cases) {
        ini.setString("N", "v", c.text);
        EXPECT_EQ(ini.getInt("N", "v", kIntDefault), c.asInt) << '"' << c.text << '"';
        // Trying both defaults shows that a readable value ignores the default and an unreadable
        // one passes it through.
        for (bool def : {false, true}) {
            const bool expected = c.asBool < 0 ? def : c.asBool == 1;
            EXPECT_EQ(ini.getBool("N", "v", def), expected) << '"' << c.text << "\" default " << def;
        }
        // The two unsigned readers must agree on each text in the table.
        EXPECT_EQ(ini.getUShort("N", "v", kUShortDefault), c.asUShort) << '"' << c.text << '"';
        EXPECT_EQ(ini.getUnsignedShort("N", "v", kUShortDefault), c.asUShort) << '"' << c.text << '"';
    }
}

TEST_F(MyIniValuesTest, MissingEntriesGiveDefaultsAndCreateNothing) {
    EXPECT_EQ(ini.getString("S", "nokey", "def"), "def");
    EXPECT_EQ(ini.getString("NOSECTION", "k", "def"), "def");
    EXPECT_EQ(ini.getInt("NOSECTION", "k", 5), 5);
    EXPECT_TRUE(ini.getBool("S", "nokey", true));
    EXPECT_EQ(ini.getUShort("S", "nokey", 9), 9);
    // The lookups above must not have added the names they asked for, or these would end up in the
    // file on the next write.
    EXPECT_EQ(ini.sections().size(), 1u);
    EXPECT_EQ(ini.sections().at("S").size(), 1u);

    // A present empty value is a value for texts, not for numbers.
    EXPECT_EQ(ini.getString("S", "empty", "def"), "");
    // There is nothing to extract from an empty text, so the number reader falls back to its
    // default.
    EXPECT_EQ(ini.getInt("S", "empty", 3), 3);
}

TEST_F(MyIniValuesTest, SettersStoreDecimalTextAndReplace) {
    ini.setShort("W", "short", -5);
    ini.setInt("W", "int", INT_MIN);
    ini.setLong("W", "long", 4294967295u);
    ini.setBool("W", "yes", true);
    ini.setBool("W", "no", false);
    ini.setUnsignedShort("W", "u0", 0);
    ini.setUnsignedShort("W", "umax", 65535);
    // The blank at the end is kept in memory and in the written text, although parsing that text
    // again would trim it.
    ini.setString("W", "text", "a=b ");
    // Replaces the empty value the fixture loaded; the other entries here are new.
    ini.setString("S", "empty", "now set");
    EXPECT_EQ(ini.text(),
              "[S]\nempty=now set\n"
              "[W]\nint=-2147483648\nlong=4294967295\nno=0\nshort=-5\ntext=a=b \nu0=0\numax=65535\nyes=1\n");
    // 4294967295 is stored as text without trouble, but reading it as int fails and gives the
    // default 11.
    EXPECT_EQ(ini.getInt("W", "long", 11), 11);  // beyond int range
}

// A line break inside a stored text would start a line of its own on the next read, able to set a
// key of another section.
TEST_F(MyIniValuesTest, SettersDropLineBreaks) {
    // CR and LF are removed, not replaced by blanks, so the parts close up to Karta[USER0]pass=x
    // on a single line.
    ini.setString("T", "name", "Karta\n[USER0]\r\npass=x\r");
    ini.setString("T", "k\r\nz", "v");
    // Section names are cleaned as well, so this lands in the same section T as the entries above.
    ini.setString("T\n", "n", "1");
    EXPECT_EQ(ini.getString("T", "name", ""), "Karta[USER0]pass=x");
    EXPECT_EQ(ini.text(), "[S]\nempty=\n[T]\nkz=v\nn=1\nname=Karta[USER0]pass=x\n");
}

TEST_F(MyIniValuesTest, EmptySectionNameStaysInMemoryOnly) {
    // The entry can be read back, but text leaves the section out. Its header would be [], and the
    // parser skips the keys after an empty header.
    ini.setString("", "k", "v");
    EXPECT_EQ(ini.getString("", "k", "def"), "v");
    EXPECT_EQ(ini.text(), "[S]\nempty=\n");
}

TEST_F(MyIniValuesTest, EraseSectionCountsWhatItRemoved) {
    // The result is 1 for a section that was there and 0 for one already gone, so erasing twice
    // does no harm.
    EXPECT_EQ(ini.eraseSection("S"), 1u);
    EXPECT_EQ(ini.eraseSection("S"), 0u);
    EXPECT_EQ(ini.text(), "");
}

// Puts a blank between code and text; the test of the failed write looks for "-999 " at the start
// of the line.
class RecordingLog final : public Log {
  public:
    void log(std::int16_t code, const std::string& text) override {
        lines.push_back(std::to_string(code) + " " + text);
    }
    std::vector<std::string> lines;
};

class MyIniFileTest : public ::testing::Test {
  protected:
    // Models report failures in their destructor through the locator, so the log has to be in
    // place before a test builds one.
    void SetUp() override { LogLocator::set(&log); }
    // log is a member of the fixture and goes away after this, so the locator must let go of it
    // first.
    void TearDown() override { LogLocator::set(nullptr); }

    static unsigned modeOf(const std::string& path) {
        // The mask drops the file type and keeps the permission bits with setuid, setgid and
        // sticky. A file that cannot be examined gives 0, which matches none of the modes expected
        // here.
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    std::vector<std::string> entries() const { return listDirectory(dir.path(), "", "x"); }

    ScratchDir dir;
    RecordingLog log;
};

// Reading an existing file already makes a write due, so the destructor rewrites it without a
// setter having been called: sorted, with LF line ends and without the noise line.
TEST_F(MyIniFileTest, BoundModelNormalisesAFileItOnlyRead) {
    const std::string path = dir.file("qorvcfg.ini");
    ScratchDir::write(path, "[TCP]\r\nhost=1.2.3.4\r\nport=1\r\n[GENERAL]\r\ndevNum=1\r\nnoise\r\n");
    {
        MyIni ini(path);
        EXPECT_EQ(ini.getString("TCP", "host", ""), "1.2.3.4");
    }
    EXPECT_EQ(ScratchDir::read(path), "[GENERAL]\ndevNum=1\n[TCP]\nhost=1.2.3.4\nport=1\n");
    EXPECT_TRUE(log.lines.empty());
}

// With no file to read nothing is due, so the first model leaves no file behind. Only the setter
// in the second block causes one to be created.
TEST_F(MyIniFileTest, BoundModelOfMissingFileWritesOnlyWhenChanged) {
    const std::string untouched = dir.file("untouched.ini");
    { MyIni ini(untouched); }
    EXPECT_EQ(ScratchDir::read(untouched), "");
    EXPECT_EQ(listDirectory(dir.path(), ".ini", "").size(), 0u);

    const std::string changed = dir.file("style.ini");
    {
        MyIni ini(changed);
        ini.setString("STYLE", "name", "Windows10");
    }
    EXPECT_EQ(ScratchDir::read(changed), "[STYLE]\nname=Windows10\n");
    EXPECT_EQ(listDirectory(dir.path(), "", "style.ini"),
              std::vector<std::string>{"style.ini"});  // no temp left
}

TEST_F(MyIniFileTest, BoundModelSkipsAByteOrderMarkAndWritesBackWithout) {
    const std::string path = dir.file("style.ini");
    ScratchDir::write(path, "\xEF\xBB\xBF[STYLE]\r\nname=Windows10\r\n");
    {
        MyIni ini(path);
        EXPECT_EQ(ini.getString("STYLE", "name", ""), "Windows10");
    }
    // The mark is gone from the file as well, not only from the model.
    EXPECT_EQ(ScratchDir::read(path), "[STYLE]\nname=Windows10\n");
}

TEST_F(MyIniFileTest, FlushWritesOnceThenOnlyOnNewChanges) {
    const std::string path = dir.file("a.ini");
    ScratchDir::write(path, "[S]\nk=v\n");
    MyIni ini(path);
    // This first write is due from loading the file, although no value has changed.
    EXPECT_TRUE(ini.flush());
    // Removing the file makes the next write visible: if the file is back, flush has written.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_TRUE(ini.flush());  // nothing due: the file stays gone
    EXPECT_EQ(listDirectory(dir.path(), ".ini", "").size(), 0u);
    // Setters compare with the stored value, so storing the same text again makes nothing due.
    ini.setString("S", "k", "v");  // same value: no change
    EXPECT_TRUE(ini.flush());
    EXPECT_EQ(listDirectory(dir.path(), ".ini", "").size(), 0u);
    ini.setInt("S", "n", 1);
    EXPECT_TRUE(ini.flush());
    // The key k is back too, because the whole model is written from memory and not just the
    // change.
    EXPECT_EQ(ScratchDir::read(path), "[S]\nk=v\nn=1\n");
}

TEST_F(MyIniFileTest, FailedWriteIsReportedNotLost) {
    // A plain file stands where the path needs a folder, so opening or creating anything below it
    // must fail.
    const std::string notAFolder = dir.file("plain");
    ScratchDir::write(notAFolder, "x");
    const std::string path = notAFolder + "/config.ini";
    {
        MyIni ini(path);
        ini.setString("S", "k", "v");
        // flush and writeFile tell the caller through their result and log nothing, as the check
        // below confirms. The change stays due, which is why the destructor tries once more.
        EXPECT_FALSE(ini.flush());
        EXPECT_FALSE(ini.writeFile(path));
        EXPECT_TRUE(log.lines.empty());
    }  // the destructor tries again and logs
    // A destructor has no result to return, so here the failure goes to the log, once, with the
    // path in the text.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(path), std::string::npos);
    EXPECT_EQ(log.lines[0].rfind("-999 ", 0), 0u);
}

TEST_F(MyIniFileTest, ReadOnlyFileIsNotReplaced) {
    // A rename ignores the target's permissions; the write must fail as opening it would.
    const std::string path = dir.file("style.ini");
    ScratchDir::write(path, "[S]\nk=v\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    {
        MyIni bound(path);
        bound.setString("S", "k", "w");
        EXPECT_FALSE(bound.flush());
        EXPECT_FALSE(bound.writeFile(path));
    }
    // Read after the block, so this also covers the last attempt made by the destructor.
    EXPECT_EQ(ScratchDir::read(path), "[S]\nk=v\n");
    EXPECT_EQ(modeOf(path), 0444u);
    EXPECT_EQ(listDirectory(dir.path(), "", ".style").size(), 0u);  // no temporary left behind
}

TEST_F(MyIniFileTest, WriteFileSetsOrKeepsTheMode) {
    MyIni ini;
    ini.setString("EMAIL", "pass", "scrambled");
    const std::string secret = dir.file("config.ini");
    // The mode is passed for a file that does not exist yet, and the new file must carry exactly
    // that: read and write for the owner only.
    ASSERT_TRUE(ini.writeFile(secret, 0600));
    EXPECT_EQ(modeOf(secret), 0600u);
    EXPECT_EQ(ScratchDir::read(secret), "[EMAIL]\npass=scrambled\n");

    const std::string kept = dir.file("kept.ini");
    ScratchDir::write(kept, "[S]\nk=v\n");
    // 0640 is set by hand so that a kept mode can be told from the 0600 used in the other parts of
    // this test.
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    {
        // No mode is given here, so replacing the content must carry over the mode the file
        // already has.
        MyIni bound(kept);
        bound.setString("S", "k", "w");
    }
    EXPECT_EQ(modeOf(kept), 0640u);
    EXPECT_EQ(ScratchDir::read(kept), "[S]\nk=w\n");

    const std::string boundSecret = dir.file("qorvcfg.ini");
    {
        // The mode given to the constructor is remembered until the destructor creates the file.
        MyIni bound(boundSecret, 0600);
        bound.setString("S", "k", "v");
    }
    EXPECT_EQ(modeOf(boundSecret), 0600u);
}

}  // namespace
