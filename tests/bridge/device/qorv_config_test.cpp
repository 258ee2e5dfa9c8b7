// qorvcfg.ini: defaults, the exact saved file, the reads' edge cases and what a save keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "bridge/device/QorvConfig.h"
#include "tests/bridge/device/DeviceTestSupport.h"

using zelvo::device::QorvConfig;

namespace {

using device_test::ProgramDirTest;
using device_test::readFile;
using device_test::writeFile;

// The expected text is kept in the source tree, so a changed default or a new key has to be
// entered in that golden file as well.
std::string goldenDefault() {
    return readFile(
        (std::filesystem::path(ZELVO_TESTS_ROOT) / "bridge" / "device" / "golden" / "qorvcfg_default.ini")
            .string());
}

class QorvConfigTest : public ProgramDirTest {
  protected:
    std::string iniPath() const { return file("qorvcfg.ini"); }
};

TEST_F(QorvConfigTest, NoFileGivesDefaultsAndSaveWritesTheDefaultFile) {
    QorvConfig config(iniPath());
    config.load();
    EXPECT_EQ(config.devNum, 1);
    EXPECT_EQ(config.rowNum, 0);
    EXPECT_EQ(config.host(), "127.0.0.1:30000");
    EXPECT_EQ(config.connTimeout, 15000);
    EXPECT_EQ(config.readTimeout, 15000);
    EXPECT_TRUE(config.localhost);
    EXPECT_EQ(config.cfgPass(), "Hulin382");
    EXPECT_EQ(config.port(), "");
    EXPECT_EQ(config.baud, 115200);
    EXPECT_EQ(config.printerType, 0);
    EXPECT_TRUE(config.payer);
    EXPECT_FALSE(config.configured);
    EXPECT_EQ(config.startupDelay, 5000);
    EXPECT_EQ(config.graphicHeader, 0);
    EXPECT_EQ(config.recapitulation, 0);
    EXPECT_EQ((std::array<int, 4>{config.barcodeParams[0], config.barcodeParams[1], config.barcodeParams[2],
                                  config.barcodeParams[3]}),
              (std::array<int, 4>{2, 1, 40, 2}));

    ASSERT_TRUE(config.save());
    EXPECT_EQ(readFile(iniPath()), goldenDefault());
    struct stat st {};
    ASSERT_EQ(::stat(iniPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // the file may hold the configuration password
}

// One stored value, what the load makes of it and, where it matters, the line the next save writes.
struct ReadCase {
    const char* name;
    const char* ini;
    std::function<void(const QorvConfig&)> check;
    const char* savedLine;  // nullptr: not checked
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class QorvConfigReads : public QorvConfigTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(QorvConfigReads, LoadAndSave) {
    const ReadCase& c = GetParam();
    writeFile(iniPath(), c.ini);
    QorvConfig config(iniPath());
    config.load();
    c.check(config);
    if (c.savedLine) {
        ASSERT_TRUE(config.save());
        // The line breaks on both sides force a match of the whole line: devNum=1 is not found in
        // devNum=10. The line can therefore not be the first in the file.
        EXPECT_NE(readFile(iniPath()).find(std::string("\n") + c.savedLine + "\n"), std::string::npos)
            << readFile(iniPath());
    }
}

std::array<int, 4> params(const QorvConfig& c) {
    return {c.barcodeParams[0], c.barcodeParams[1], c.barcodeParams[2], c.barcodeParams[3]};
}

// Reading a number stops at the first character that does not fit: 3000ms gives 3000 and 0x3A98
// gives 0. Letters alone or eleven digits leave the default, and so does the word true: localhost
// stays on, configured off. devNum keeps 16 bits: 65537 is 65536 plus 1, so 1 remains. Keys and
// sections must match exactly, case and blanks included, and the save keeps the lines that do not
// match.
INSTANTIATE_TEST_SUITE_P(
    Cases, QorvConfigReads,
    ::testing::Values(
        ReadCase{"DevNumKeepsLow16Bits", "[GENERAL]\ndevNum=65537\n",
                 [](const QorvConfig& c) { EXPECT_EQ(c.devNum, 1); }, "devNum=1"},
        ReadCase{"NegativeDevNum", "[GENERAL]\ndevNum=-1\n",
                 [](const QorvConfig& c) { EXPECT_EQ(c.devNum, -1); }, "devNum=-1"},
        ReadCase{"DigitsThenLetters", "[TCP]\nconnTimeout=3000ms\n",
                 [](const QorvConfig& c) { EXPECT_EQ(c.connTimeout, 3000); }, "connTimeout=3000"},
        ReadCase{"LettersOnly", "[TCP]\nconnTimeout=abc\n",
                 [](const QorvConfig& c) { EXPECT_EQ(c.connTimeout, 15000); }, nullptr},
        ReadCase{"ElevenDigits", "[TCP]\nconnTimeout=12345678901\n",
                 [](const QorvConfig& c) { EXPECT_EQ(c.connTimeout, 15000); }, nullptr},
        ReadCase{"HexIsNotRead", "[TCP]\nconnTimeout=0x3A98\n",
                 [](const QorvConfig& c) { EXPECT_EQ(c.connTimeout, 0); }, nullptr},
        ReadCase{"WordTrueLocalhost", "[TCP]\nlocalhost=true\n",
                 [](const QorvConfig& c) { EXPECT_TRUE(c.localhost); }, "localhost=1"},
        ReadCase{"WordTrueConfigured", "[GENERAL]\nconfigured=true\n",
                 [](const QorvConfig& c) { EXPECT_FALSE(c.configured); }, "configured=0"},
        ReadCase{"BarcodeItemsAreHex", "[GENERAL]\nbarcodeParams=2,1,40,2\n",
                 [](const QorvConfig& c) {
                     // Items are hex even without 0x, so 40 means 64. The save writes 0x40, which
                     // loads as 64 again.
                     EXPECT_EQ(params(c), (std::array<int, 4>{2, 1, 64, 2}));
                 },
                 "barcodeParams=0x02,0x01,0x40,0x02"},
        ReadCase{"ThreeBarcodeItems", "[GENERAL]\nbarcodeParams=0x02,0x01,0x28\n",
                 [](const QorvConfig& c) {
                     // One item short discards the whole list. The fallback 2, 0, 50, 3 differs
                     // from the 2, 1, 40, 2 used when the key is absent, and the save writes it to
                     // the file, 50 as 0x32.
                     EXPECT_EQ(params(c), (std::array<int, 4>{2, 0, 50, 3}));
                 },
                 "barcodeParams=0x02,0x00,0x32,0x03"},
        ReadCase{"EmptyBarcodeList", "[GENERAL]\nbarcodeParams=\n",
                 [](const QorvConfig& c) {
                     // A key that is present but empty counts as a short list, not as a missing
                     // key.
                     EXPECT_EQ(params(c), (std::array<int, 4>{2, 0, 50, 3}));
                 },
                 nullptr},
        ReadCase{"BarcodeByteIsSigned", "[GENERAL]\nbarcodeParams=0xff,0x80,0,1\n",
                 [](const QorvConfig& c) {
                     // An item is a signed byte: 0xff is 255 minus 256, so -1, and 0x80 is -128.
                     // The save widens it to 32 bits, hence 0xffffffff, and the next row shows
                     // that this reads back as -1.
                     EXPECT_EQ(params(c), (std::array<int, 4>{-1, -128, 0, 1}));
                 },
                 "barcodeParams=0xffffffff,0xffffff80,0x00,0x01"},
        ReadCase{"SavedNegativeBarcodeReadsBack", "[GENERAL]\nbarcodeParams=0xffffffff,0x01,0x28,0x02\n",
                 [](const QorvConfig& c) { EXPECT_EQ(c.barcodeParams[0], -1); }, nullptr},
        ReadCase{"BlankBeforeEqualsIsAnotherKey", "[TCP]\nhost =10.0.0.1:1\n",
                 [](const QorvConfig& c) { EXPECT_EQ(c.host(), "127.0.0.1:30000"); }, "host =10.0.0.1:1"},
        ReadCase{"SectionNamesAreCaseSensitive", "[tcp]\nhost=10.0.0.1:1\n",
                 [](const QorvConfig& c) { EXPECT_EQ(c.host(), "127.0.0.1:30000"); }, "[tcp]"},
        ReadCase{"ByteOrderMarkBeforeTheFirstSection", "\xEF\xBB\xBF[TCP]\r\nhost=10.0.0.1:1\r\n",
                 [](const QorvConfig& c) { EXPECT_EQ(c.host(), "10.0.0.1:1"); }, "host=10.0.0.1:1"},
        ReadCase{"FirstDuplicateWins", "[TCP]\nhost=10.0.0.1:1\nhost=10.0.0.2:2\n",
                 [](const QorvConfig& c) { EXPECT_EQ(c.host(), "10.0.0.1:1"); }, "host=10.0.0.1:1"},
        ReadCase{"CfgPassFromFile", "[GENERAL]\ncfgPass=Tajne7\n",
                 [](const QorvConfig& c) { EXPECT_EQ(c.cfgPass(), "Tajne7"); }, "cfgPass=Tajne7"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QorvConfigTest, SaveKeepsCfgPassAndForeignKeysAndNeverAddsCfgPass) {
    writeFile(iniPath(), "[GENERAL]\ncfgPass=Tajne7\nzzz=keep\n[OTHER]\nx=1\n");
    QorvConfig config(iniPath());
    config.load();
    config.devNum = 3;
    ASSERT_TRUE(config.save());
    const std::string saved = readFile(iniPath());
    // One search text across three lines also fixes their order: the kept cfgPass stands between
    // its neighbours by name, not at the end.
    EXPECT_NE(saved.find("barcodeParams=0x02,0x01,0x28,0x02\ncfgPass=Tajne7\nconfigured=0\n"),
              std::string::npos);
    EXPECT_NE(saved.find("[OTHER]\nx=1\n"), std::string::npos);
    EXPECT_NE(saved.find("devNum=3\n"), std::string::npos);
    EXPECT_NE(saved.find("zzz=keep\n"), std::string::npos);

    // The object still holds the password it loaded, but with the file gone there is no line to
    // keep, and the save must not write one by itself.
    std::filesystem::remove(iniPath());
    ASSERT_TRUE(config.save());
    EXPECT_EQ(readFile(iniPath()).find("cfgPass"), std::string::npos);
}

TEST_F(QorvConfigTest, NegativeTimeoutIsSavedUnsignedAndReadsBackAsDefault) {
    QorvConfig config(iniPath());
    config.load();
    // Written as an unsigned 32-bit number, -1 becomes 4294967295, which is 2 to the 32 minus 1.
    // That does not fit an int when read back, so the default stands.
    config.readTimeout = -1;
    ASSERT_TRUE(config.save());
    EXPECT_NE(readFile(iniPath()).find("readTimeout=4294967295\n"), std::string::npos);
    QorvConfig again(iniPath());
    again.load();
    EXPECT_EQ(again.readTimeout, 15000);
}

TEST_F(QorvConfigTest, LoadReadsTheFileOnlyOnce) {
    writeFile(iniPath(), "[GENERAL]\ndevNum=4\n");
    QorvConfig config(iniPath());
    config.load();
    writeFile(iniPath(), "[GENERAL]\ndevNum=9\n");
    // Has no effect: the object keeps the 4 from its first load. Seeing a changed file takes a new
    // object, as in the timeout test above.
    config.load();
    EXPECT_EQ(config.devNum, 4);
}

TEST_F(QorvConfigTest, FailedSaveIsReportedAndKeepsTheFile) {
    writeFile(iniPath(), "[GENERAL]\ndevNum=4\n");
    ::chmod(iniPath().c_str(), 0400);
    QorvConfig config(iniPath());
    config.load();
    config.devNum = 5;
    // The failure comes as a return value and not as an exception, so a caller who ignores it
    // loses the change unnoticed.
    EXPECT_FALSE(config.save());
    EXPECT_EQ(readFile(iniPath()), "[GENERAL]\ndevNum=4\n");
}

// A load reads the file and nothing else: its bytes, line ends, order and mode stay; a save the user
// asked for keeps the mode a file has.
TEST_F(QorvConfigTest, LoadLeavesTheFileAsItIsAndSaveKeepsItsMode) {
    // Holds what a rewrite could alter: a comment line, CRLF line ends, and TCP ahead of GENERAL.
    const std::string own = "; PPEKK link\r\n[TCP]\r\nhost=10.0.0.5:30000\r\n[GENERAL]\r\nconfigured=1\r\n";
    writeFile(iniPath(), own);
    ASSERT_EQ(::chmod(iniPath().c_str(), 0644), 0);
    {
        // The block destroys this object before the file is compared, so a write from its
        // destructor would be noticed too.
        QorvConfig config(iniPath());
        config.load();
        EXPECT_EQ(config.host(), "10.0.0.5:30000");
        EXPECT_TRUE(config.configured);
        EXPECT_EQ(config.refusal(), "");
    }
    EXPECT_EQ(readFile(iniPath()), own);
    QorvConfig config(iniPath());
    config.load();
    config.devNum = 2;
    ASSERT_TRUE(config.save());
    EXPECT_NE(readFile(iniPath()).find("devNum=2\n"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(iniPath().c_str(), &st), 0);
    // 0600 is the mode of a newly made file; an existing one keeps its own.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Another user's qorvcfg.ini is not read (the defaults stand, and the start refuses to run on it) and
// never replaced.
TEST_F(QorvConfigTest, FileOfAnotherUserIsNeitherReadNorReplaced) {
    // Giving a file to another uid takes root rights, so the test is skipped for other users.
    if (::geteuid() != 0) GTEST_SKIP() << "no second user to give the file to";
    const std::string theirs = "[TCP]\nhost=203.0.113.9:30000\n[GENERAL]\nconfigured=1\n";
    writeFile(iniPath(), theirs);
    ASSERT_EQ(::chown(iniPath().c_str(), 1600, 1600), 0);
    QorvConfig config(iniPath());
    config.load();
    EXPECT_EQ(config.host(), "127.0.0.1:30000");
    EXPECT_FALSE(config.configured);
    // The reason names the owner and the uid; for a file of one's own it is empty, as the test
    // above shows.
    EXPECT_NE(config.refusal().find("is a file of user "), std::string::npos) << config.refusal();
    EXPECT_NE(config.refusal().find("uid 1600"), std::string::npos) << config.refusal();
    // File modes do not stop root from writing, so this false has to come from the check of the
    // owner.
    EXPECT_FALSE(config.save());
    EXPECT_EQ(readFile(iniPath()), theirs);
}

}  // namespace
