#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "ConfigTestSupport.h"
#include "bridge/config/ConfigDefaults.h"
#include "bridge/config/FileConfigStorage.h"
#include "bridge/config/ScrambledSecret.h"
#include "platform/Cp1250Literal.h"
#include "platform/ProgramFolder.h"

using zelvo::config::Configuration;
using zelvo::config::EmailConfig;
using zelvo::config::FileConfigStorage;
using zelvo::config::PathsConfig;
using zelvo::config::PrinterSeqConfig;
using zelvo::config::TcpListenerConfig;
using zelvo::config::UserAccount;
using zelvo::config::VatRates;
namespace defaults = zelvo::config::defaults;

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramDirMark = "@PROGRAM_DIR@";

std::string goldenConfig(const char* name) {
    const fs::path golden = fs::path(ZELVO_TESTS_ROOT) / "bridge" / "config" / "golden" / name;
    std::ifstream in(golden, std::ios::binary);
    EXPECT_TRUE(in.is_open()) << golden;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

using StorageTest = ConfigDirTest;

TEST_F(StorageTest, WithoutConfigIniLoadGivesEveryDefault) {
    Configuration c;
    c.storage = makeStorage();
    EXPECT_FALSE(c.load());

    EXPECT_EQ(c.tenders, defaults::tenderNames());
    EXPECT_EQ(c.tenders[0], W1250("Hotovosť:").str());
    EXPECT_EQ(c.tenders[3], W1250("Šeky:").str());
    EXPECT_EQ(c.sumStr, "SUMA:");
    EXPECT_EQ(c.outWidth, 40);
    EXPECT_EQ(c.sumOutWidth, 32);
    EXPECT_EQ(c.header, "");
    EXPECT_EQ(c.lang, "SK");
    EXPECT_EQ(c.vatRates, (VatRates{20, 10, 0, 0, 0}));
    EXPECT_TRUE(c.deleteInfo && c.showErrors && c.storeXml && c.storeSales);
    EXPECT_FALSE(c.debug || c.accessControl || c.deleteControl || c.timeSynch || c.billCopy || c.billDelete ||
                 c.billRelease || c.saveToJournal || c.folder || c.useFileLog || c.useDeas || c.useSkuba ||
                 c.useMsg || c.current || c.calcSum || c.testMode);
    EXPECT_EQ(c.appDelay, 300);
    EXPECT_EQ(c.appPriority, 0);
    EXPECT_EQ(c.listenerType, 0);

    EXPECT_EQ(c.userAccounts[0].name, "Admin");
    EXPECT_EQ(c.userAccounts[1].name, "Manager");
    EXPECT_EQ(c.userAccounts[2].name, "User");
    for (int i = 0; i < 3; ++i) {
        const UserAccount& u = c.userAccounts[i];
        const bool on = i < 2;
        EXPECT_EQ(u.pass, defaults::kUserDigests[i]);
        EXPECT_EQ((UserAccount{u.name, u.pass, on, on, on, on, on, on, on, on, on}), u) << i;
    }

    EXPECT_EQ(c.pathsConfig, (PathsConfig{dir, dir + "/zurnal.txt", dir, dir, dir + "/blocek.txt"}));
    EXPECT_EQ(c.printerSeqConfig,
              (PrinterSeqConfig{"0x1B,0x74,0x12,0x0D", "0x1B,0x45,0x00", "0x1B,0x45,0x01", "0x1B,0x45,0x01",
                                "0x1B,0x70,0x01,0x20,0x80,0x1B,0x70,0x00,0x20,0x80"}));

    EXPECT_EQ(c.responseTimeout, 2000);
    EXPECT_FALSE(c.exception);
    EXPECT_FALSE(c.offlineMessage);
    EXPECT_TRUE(c.test);
    EXPECT_EQ(c.password, "ekasa123");
    EXPECT_EQ(c.serverPath, defaults::kServerPath);
    EXPECT_EQ(c.serverTestPath, defaults::kServerTestPath);

    const TcpListenerConfig& tcp = c.tcpListenerConfig;
    EXPECT_EQ(tcp.getAddress(), "127.0.0.1");
    EXPECT_EQ(tcp.getTcpPort(), 12000);
    EXPECT_FALSE(tcp.getTcpFiltering());
    EXPECT_EQ(tcp.getTcpDisconnectTime(), 300);
    EXPECT_EQ(tcp.getTcpReadTimeout(), 2000);
    EXPECT_TRUE(tcp.tcpWelcomeMsg);
    EXPECT_TRUE(tcp.getPeers().empty());
    EXPECT_EQ(c.timerListenerConfig.interval, 200);
    EXPECT_EQ(c.timerListenerConfig.prefix, "");

    EXPECT_FALSE(c.use);
    EXPECT_EQ(c.idMessage, "KV8200");
    EXPECT_EQ(c.idApp, "KV8200S");
    EXPECT_EQ(c.emailConfig, (EmailConfig{"", 587, "", "", 5000}));
}

TEST_F(StorageTest, EmptyConfigIniLoadsTrueWithDefaults) {
    auto c = loadFrom("");
    EXPECT_EQ(c->lang, "SK");
    EXPECT_EQ(c->appDelay, 300);
}

TEST_F(StorageTest, ConfigIniThatOpensButCannotBeReadLoadsFalseWithDefaults) {
    fs::create_directory(file("config.ini"));
    Configuration c;
    c.storage = makeStorage();
    EXPECT_FALSE(c.load());
    EXPECT_EQ(c.lang, "SK");
    EXPECT_EQ(c.appDelay, 300);
}

TEST_F(StorageTest, DefaultSaveMatchesGoldenFile) {
    Configuration c;
    c.storage = makeStorage();
    c.load();
    ASSERT_TRUE(c.save());
    const std::string written = readFile("config.ini");
    EXPECT_EQ(replaceAll(written, dir, kProgramDirMark), goldenConfig("default_config.ini"));
    EXPECT_EQ(written.find('\r'), std::string::npos);

    for (const char* block : {"footer", "header", "identHeader"}) {
        ASSERT_TRUE(fs::exists(file(block))) << block;
        EXPECT_EQ(fs::file_size(file(block)), 0u) << block;
    }
}

// Every key bound to its own setting: each value away from its default, numbers and texts all
// different, and the flags of one section not all alike, so that two swapped keys change the bytes.
TEST_F(StorageTest, SaveOfEverySettingMatchesGoldenFile) {
    Configuration c;
    c.storage = makeStorage();
    c.tenders = {"t0", "t1", "", W1250("Šek").str(), "t4", "t5", "t6", "t7"};
    c.sumStr = "SPOLU:";
    c.outWidth = 48;
    c.sumOutWidth = -1;
    c.lang = "EN";
    c.vatRates = {23, 19, 5, 1, 80};
    c.debug = c.deleteControl = c.billCopy = c.billRelease = c.folder = c.useFileLog = true;
    c.useSkuba = c.current = c.storeXml = c.testMode = true;
    c.deleteInfo = c.showErrors = c.storeSales = false;
    c.appDelay = -20;
    c.appPriority = 7;
    c.listenerType = 1;
    c.userAccounts[0] = {"Boss", "digest0", true, false, true, false, true, false, true, false, true};
    c.userAccounts[1] = {"Clerk", "digest1", false, true, true, false, false, true, true, false, false};
    c.userAccounts[2] = {"", "", true, true, false, false, false, false, true, true, true};
    c.pathsConfig = {"/srv/info", "/srv/j.txt", "/srv/debug", "/srv/err", "/srv/in/bl*"};
    c.responseTimeout = 1500;
    c.exception = true;
    c.test = false;
    c.password = "cert pass";
    c.serverPath = "https://not.written/1";
    c.serverTestPath = "https://not.written/2";
    c.tcpListenerConfig.tcpPort = 9100;
    c.tcpListenerConfig.tcpFiltering = true;
    c.tcpListenerConfig.tcpDisconnectTime = 60;
    c.tcpListenerConfig.tcpReadTimeout = 150;
    c.tcpListenerConfig.tcpWelcomeMsg = false;
    c.tcpListenerConfig.addPeer("10.0.0.2", false);
    c.tcpListenerConfig.addPeer("10.0.0.1", true);
    c.timerListenerConfig.interval = 50;
    c.timerListenerConfig.prefix = "bl";
    c.idMessage = "MSG";
    c.idApp = "POS";
    c.use = true;
    c.printerSeqConfig = {"0x01", "0x02", "0x03", "0x04", "0x05"};
    c.emailConfig = {"smtp.example.org", 465, "shop", "mail pass", 100};
    ASSERT_TRUE(c.save());
    EXPECT_EQ(readFile("config.ini"), goldenConfig("every_setting_config.ini"));
}

// A new config.ini is private; one that is there keeps the bits its user gave it.
TEST_F(StorageTest, ConfigIniIsCreatedPrivateAndKeepsTheModeItHas) {
    const struct {
        const char* name;
        std::optional<mode_t> before;  // none: no config.ini yet
        mode_t after;
    } cases[] = {
        {"new", std::nullopt, 0600},
        {"readable by all", 0644, 0644},
        {"readable by the group", 0640, 0640},
        {"private", 0600, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file("config.ini"));
        Configuration config;
        config.storage = makeStorage();
        if (c.before) {
            writeFile("config.ini", "[GENERAL]\nlang=EN\n");
            ASSERT_EQ(::chmod(file("config.ini").c_str(), *c.before), 0);
        }
        config.load();
        config.lang = "CZ";
        ASSERT_TRUE(config.save());
        struct stat info {};
        ASSERT_EQ(::stat(file("config.ini").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.after);
        EXPECT_EQ(entries(dir), (std::set<std::string>{"config.ini", "footer", "header", "identHeader"}));
    }
}

// The end of a run saves only what changed: a file of the user's own layout (CR LF, comments, keys in
// its own order, a key typed wrong) stays byte for byte when nothing changed, and is written when a
// setting did. Without a config.ini the end creates it.
TEST_F(StorageTest, SaveAtTheEndWritesOnlyChangedSettings) {
    const std::string own = "; the shop's settings\r\n[LISTENER]\r\ntpye=1\r\n[GENERAL]\r\nlang=EN\r\n";
    const struct {
        const char* name;
        std::function<void(Configuration&)> change;
        bool written;
    } cases[] = {
        {"nothing changed", [](Configuration&) {}, false},
        {"a switch", [](Configuration& c) { c.testMode = true; }, true},
        {"a VAT rate", [](Configuration& c) { c.vatRates[0] = 23; }, true},
        {"a peer", [](Configuration& c) { c.tcpListenerConfig.addPeer("10.0.0.9", true); }, true},
        {"a text block", [](Configuration& c) { c.identHeader = "ID"; }, true},
        {"a secret", [](Configuration& c) { c.emailConfig.pass = "x"; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"footer", "header", "identHeader"}) fs::remove(file(name));
        writeFile("config.ini", own);
        Configuration config;
        auto storage = makeStorage();
        config.storage = storage;
        ASSERT_TRUE(config.load());
        c.change(config);
        ASSERT_TRUE(storage->saveChanges(config));
        EXPECT_EQ(readFile("config.ini") != own, c.written);
        // Saved once, the same settings are not written again.
        writeFile("config.ini", own);
        ASSERT_TRUE(storage->saveChanges(config));
        EXPECT_EQ(readFile("config.ini"), own);
    }
    fs::remove(file("config.ini"));
    Configuration config;
    auto storage = makeStorage();
    config.storage = storage;
    EXPECT_FALSE(config.load());
    ASSERT_TRUE(storage->saveChanges(config));
    EXPECT_NE(readFile("config.ini").find("[LISTENER]\n"), std::string::npos);
}

// A key of a known section that the bridge does not know has no effect; it is named with the nearest
// key it knows, so that a typing slip is found. Sections of their own are not the bridge's business.
TEST_F(StorageTest, UnknownKeysOfKnownSectionsAreNamedWithTheNearestKey) {
    const struct {
        const char* lines;
        const char* said;  // empty: nothing to say
    } cases[] = {
        {"[LISTENER]\ntpye=1\n",
         "config.ini [LISTENER] tpye=1 is not a key the bridge knows and has no effect "
         "(the nearest is type)"},
        {"[GENERAL]\nTestMode=1\n",
         "config.ini [GENERAL] TestMode=1 is not a key the bridge knows and has no "
         "effect (the nearest is testMode)"},
        {"[PATHS]\ninputpath=/x\n", "(the nearest is inputPath)"},
        {"[LISTENER]\ntcpPrt=12000\n", "(the nearest is tcpPort)"},
        {"[USER1]\nexprt=1\n", "config.ini [USER1] exprt=1 "},
        {"[LISTENER:TCP_PEERS]\nAddress0=10.0.0.1\nAlowed0=1\n",
         "[LISTENER:TCP_PEERS] Alowed0=1 is not a key "
         "the bridge knows and has no effect (the "
         "nearest is Allowed0)"},
        {"[LISTENER:TCP_PEERS]\nAddress0=10.0.0.1\nAllowed0=1\nAddress12=10.0.0.2\n", ""},
        {"[LISTENER]\ntype=1\ntcpPort=12000\n[GENERAL]\ntestMode=0\n", ""},
        {"[MY SHOP]\ntpye=1\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        Configuration config;
        auto storage = makeStorage();
        config.storage = storage;
        writeFile("config.ini", c.lines);
        ASSERT_TRUE(config.load());
        const std::string said = storage->unknownKeysText();
        if (*c.said == '\0') {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        }
        // A slip is never taken for the key it resembles.
        EXPECT_TRUE(storage->problems().empty());
    }
    writeFile("config.ini", "[LISTENER]\ntpye=1\n");
    Configuration config;
    config.storage = makeStorage();
    ASSERT_TRUE(config.load());
    EXPECT_EQ(config.listenerType, defaults::kListenerType);
}

// Another user's config.ini, or the user's own link to it, is neither read nor replaced.
TEST_F(StorageTest, ConfigIniOfAnotherUserIsNeitherReadNorReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "no second user to give the file to";
    const std::string theirs = "[GENERAL]\naccessControl=1\n[LISTENER:TCP_PEERS]\nAddress0=user:1600\n";
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "own link to it" : "in place");
        fs::remove(file("config.ini"));
        fs::remove(file("theirs.ini"));
        writeFile(linked ? "theirs.ini" : "config.ini", theirs);
        ASSERT_EQ(::chown(file(linked ? "theirs.ini" : "config.ini").c_str(), 1600, 1600), 0);
        if (linked) fs::create_symlink("theirs.ini", file("config.ini"));
        Configuration config;
        auto storage = makeStorage();
        config.storage = storage;
        EXPECT_FALSE(config.load());
        EXPECT_FALSE(config.accessControl);
        EXPECT_TRUE(config.tcpListenerConfig.getPeers().empty());
        EXPECT_NE(storage->refusal().find("is a file of user "), std::string::npos) << storage->refusal();
        EXPECT_NE(storage->refusal().find("uid 1600"), std::string::npos) << storage->refusal();
        config.lang = "EN";
        EXPECT_FALSE(config.save());
        EXPECT_FALSE(storage->saveChanges(config));
        EXPECT_EQ(readFile(linked ? "theirs.ini" : "config.ini"), theirs);
    }
}

// Every member away from its default survives save and load; the secrets never reach the file in clear.
TEST_F(StorageTest, SaveThenLoadReturnsEverySetting) {
    Configuration a;
    a.storage = makeStorage();
    a.load();
    a.tenders = {"t1", "t2", "", W1250("Šek").str(), "t5", "t6", "t7", "t8"};
    a.sumStr = "";
    a.footer = "foot\r\n";
    a.header = W1250("Hlavička\r\nriadok 2\r\n").str();
    a.identHeader = "ident\nLF only";
    a.outWidth = 48;
    a.sumOutWidth = -1;
    a.lang = "EN";
    a.vatRates = {23, 19, 5, 1, 80};
    a.debug = a.accessControl = a.deleteControl = a.timeSynch = a.billCopy = true;
    a.billDelete = a.billRelease = a.saveToJournal = a.folder = a.useFileLog = true;
    a.useDeas = a.useSkuba = a.useMsg = a.current = a.calcSum = a.testMode = true;
    a.deleteInfo = a.showErrors = a.storeXml = a.storeSales = false;
    a.appDelay = -20;
    a.appPriority = 7;
    a.listenerType = 2;
    a.userAccounts[0] = {"Boss", "digest0", false, true, false, true, false, true, false, true, false};
    a.userAccounts[2] = {"", "", true, true, true, true, true, true, true, true, true};
    a.pathsConfig.infoPath = "/srv/info";
    a.pathsConfig.outPath = "/srv/j.txt";
    a.pathsConfig.inputPath = "/srv/in/bl*";
    a.responseTimeout = -5;
    a.exception = a.offlineMessage = true;
    a.test = false;
    a.password = W1250("tajné heslo").str();
    a.tcpListenerConfig.setTcpPort(9100);
    a.tcpListenerConfig.setTcpFiltering(true);
    a.tcpListenerConfig.setTcpDisconnectTime(0);
    a.tcpListenerConfig.setTcpReadTimeout(150);
    a.tcpListenerConfig.tcpWelcomeMsg = false;
    a.tcpListenerConfig.addPeer("10.0.0.2", false);
    a.tcpListenerConfig.addPeer("10.0.0.1", true);
    a.timerListenerConfig.interval = 50;
    a.timerListenerConfig.prefix = "bl";
    a.idMessage = "";
    a.idApp = "POS";
    a.use = true;
    a.printerSeqConfig = {"i", "n", "h", "b", ""};
    a.emailConfig = {"smtp.example.org", 465, "shop", "mail secret", 100};
    ASSERT_TRUE(a.save());

    const std::string ini = readFile("config.ini");
    EXPECT_EQ(ini.find("mail secret"), std::string::npos);
    EXPECT_EQ(ini.find(a.password), std::string::npos);

    Configuration b;
    b.storage = makeStorage();
    ASSERT_TRUE(b.load());
    EXPECT_EQ(b.tenders, a.tenders);
    EXPECT_EQ(b.sumStr, a.sumStr);
    EXPECT_EQ(b.footer, a.footer);
    EXPECT_EQ(b.header, a.header);
    EXPECT_EQ(b.identHeader, a.identHeader);
    EXPECT_EQ(b.outWidth, a.outWidth);
    EXPECT_EQ(b.sumOutWidth, a.sumOutWidth);
    EXPECT_EQ(b.lang, a.lang);
    EXPECT_EQ(b.vatRates, a.vatRates);
    const bool flagsA[] = {a.debug,      a.accessControl, a.deleteControl, a.timeSynch,  a.billCopy,
                           a.billDelete, a.billRelease,   a.saveToJournal, a.deleteInfo, a.folder,
                           a.showErrors, a.useFileLog,    a.useDeas,       a.useSkuba,   a.useMsg,
                           a.current,    a.calcSum,       a.storeXml,      a.storeSales, a.testMode};
    const bool flagsB[] = {b.debug,      b.accessControl, b.deleteControl, b.timeSynch,  b.billCopy,
                           b.billDelete, b.billRelease,   b.saveToJournal, b.deleteInfo, b.folder,
                           b.showErrors, b.useFileLog,    b.useDeas,       b.useSkuba,   b.useMsg,
                           b.current,    b.calcSum,       b.storeXml,      b.storeSales, b.testMode};
    for (std::size_t i = 0; i < std::size(flagsA); ++i) EXPECT_EQ(flagsB[i], flagsA[i]) << "flag " << i;
    EXPECT_EQ(b.appDelay, a.appDelay);
    EXPECT_EQ(b.appPriority, a.appPriority);
    EXPECT_EQ(b.listenerType, 2);
    EXPECT_EQ(b.getListenerConfig(), nullptr);
    EXPECT_EQ(b.userAccounts, a.userAccounts);
    EXPECT_EQ(b.pathsConfig, (PathsConfig{"/srv/info", "/srv/j.txt", dir, dir, "/srv/in/bl*"}));
    EXPECT_EQ(b.responseTimeout, a.responseTimeout);
    EXPECT_EQ(b.exception, a.exception);
    EXPECT_EQ(b.offlineMessage, a.offlineMessage);
    EXPECT_EQ(b.test, a.test);
    EXPECT_EQ(b.password, a.password);
    const TcpListenerConfig& tcp = b.tcpListenerConfig;
    EXPECT_EQ(tcp.getTcpPort(), 9100);
    EXPECT_TRUE(tcp.getTcpFiltering());
    EXPECT_EQ(tcp.getTcpDisconnectTime(), 0);
    EXPECT_EQ(tcp.getTcpReadTimeout(), 150);
    EXPECT_FALSE(tcp.tcpWelcomeMsg);
    EXPECT_EQ(tcp.getPeers(), a.tcpListenerConfig.getPeers());
    EXPECT_EQ(b.timerListenerConfig.interval, 50);
    EXPECT_EQ(b.timerListenerConfig.prefix, "bl");
    EXPECT_EQ(b.idMessage, "");
    EXPECT_EQ(b.idApp, "POS");
    EXPECT_TRUE(b.use);
    EXPECT_EQ(b.printerSeqConfig, a.printerSeqConfig);
    EXPECT_EQ(b.emailConfig, a.emailConfig);
}

TEST_F(StorageTest, ForeignSectionsAndKeysSurviveSave) {
    auto c = loadFrom(
        "[AAA]\r\nx=1\r\n[GENERAL]\r\nTestMode=1\r\n[EMAIL]\r\nextra= kept \r\n[zzz]\r\n y = 2\r\n"
        "[EKV7100]\r\nheader=from ini\r\n[EET]\r\nserverPath=https://example.test/x\r\n");
    EXPECT_FALSE(c->testMode);  // keys are case-sensitive
    EXPECT_EQ(c->header, "");   // the header lives in its own file
    EXPECT_EQ(c->serverPath, "https://example.test/x");
    c->serverPath = "https://changed.test";
    c->serverTestPath = "https://changed.test";
    ASSERT_TRUE(c->save());

    const std::string ini = readFile("config.ini");
    EXPECT_EQ(ini.find('\r'), std::string::npos);
    EXPECT_EQ(sectionText(ini, "AAA"), "[AAA]\nx=1\n");
    EXPECT_EQ(sectionText(ini, "zzz"), "[zzz]\ny = 2\n");
    EXPECT_NE(sectionText(ini, "GENERAL").find("TestMode=1\n"), std::string::npos);
    EXPECT_NE(sectionText(ini, "GENERAL").find("testMode=0\n"), std::string::npos);
    EXPECT_NE(sectionText(ini, "EMAIL").find("extra= kept\n"), std::string::npos);
    EXPECT_NE(sectionText(ini, "EKV7100").find("header=from ini\n"), std::string::npos);
    // serverPath is read but never written: the loaded line stays, none is added for the test path.
    EXPECT_NE(sectionText(ini, "EET").find("serverPath=https://example.test/x\n"), std::string::npos);
    EXPECT_EQ(ini.find("serverTestPath"), std::string::npos);
    EXPECT_EQ(ini.find("changed.test"), std::string::npos);
    EXPECT_LT(ini.find("[AAA]"), ini.find("[CONFIG]"));
    EXPECT_LT(ini.find("[USER2]"), ini.find("[zzz]"));
}

TEST_F(StorageTest, FirstOfTwoEqualKeysCountsAndIsWrittenOnce) {
    auto c = loadFrom("[GENERAL]\nlang=CZ\nlang=EN\n[X]\nk=1\nk=2\n");
    EXPECT_EQ(c->lang, "CZ");
    ASSERT_TRUE(c->save());
    const std::string ini = readFile("config.ini");
    EXPECT_EQ(sectionText(ini, "X"), "[X]\nk=1\n");
    EXPECT_EQ(ini.find("lang=EN"), std::string::npos);
}

TEST_F(StorageTest, DebugAndErrorPathsAlwaysTakeTheProgramFolder) {
    auto c = loadFrom("[PATHS]\ndebugPath=/elsewhere\nerrPath=/elsewhere\n");
    EXPECT_EQ(c->pathsConfig.debugPath, dir);
    EXPECT_EQ(c->pathsConfig.errPath, dir);
    ASSERT_TRUE(c->save());
    const std::string paths = sectionText(readFile("config.ini"), "PATHS");
    EXPECT_NE(paths.find("debugPath=" + dir + "\n"), std::string::npos);
    EXPECT_NE(paths.find("errPath=" + dir + "\n"), std::string::npos);
}

TEST_F(StorageTest, TextBlocksKeepTheirBytesAndLiveInTheProgramFolder) {
    const std::string header = W1250("Obchod Šťastný\r\nIČO 123\r\n").str();
    writeFile("header", header);
    writeFile("footer", "LF only\nlast");
    writeFile("identHeader", "");  // empty file: empty text
    fs::create_directory(file("etc"));
    auto storage = std::make_shared<FileConfigStorage>(file("etc/config.ini"), dir);

    Configuration c;
    c.storage = storage;
    EXPECT_FALSE(c.load());
    EXPECT_EQ(c.header, header);
    EXPECT_EQ(c.footer, "LF only\nlast");
    EXPECT_EQ(c.identHeader, "");

    c.identHeader = "new\r\n";
    ASSERT_TRUE(c.save());
    EXPECT_TRUE(fs::exists(file("etc/config.ini")));
    EXPECT_FALSE(fs::exists(file("etc/header")));
    EXPECT_EQ(readFile("header"), header);
    EXPECT_EQ(readFile("identHeader"), "new\r\n");

    fs::remove(file("identHeader"));
    Configuration again;
    again.storage = storage;
    again.load();
    EXPECT_EQ(again.identHeader, "");
}

TEST_F(StorageTest, TheIdentityHeaderIsStoredAloneAndNoOtherName) {
    writeFile("header", "shop");
    writeFile("identHeader", "old");
    Configuration c;
    c.storage = std::make_shared<FileConfigStorage>(file("config.ini"), dir);
    c.identHeader = "new\r\n";
    c.header = "changed in memory";
    ASSERT_TRUE(c.saveIdentHeader());
    EXPECT_EQ(readFile("identHeader"), "new\r\n");
    EXPECT_EQ(readFile("header"), "shop");
    EXPECT_EQ(entries(dir), (std::set<std::string>{"header", "identHeader"}));
    // A folder in the file's place refuses the rename; a name outside the text blocks is refused.
    fs::remove(file("identHeader"));
    fs::create_directory(file("identHeader"));
    EXPECT_FALSE(c.saveIdentHeader());
    EXPECT_FALSE(c.storage->saveTextBlock("config.ini", "x"));
    EXPECT_EQ(entries(dir), (std::set<std::string>{"header", "identHeader"}));
    Configuration withoutStorage;
    EXPECT_TRUE(withoutStorage.saveIdentHeader());
}

TEST_F(StorageTest, LoadRunsAgainOnAFreshModelAndPeerList) {
    auto c = loadFrom("[LISTENER:TCP_PEERS]\nAddress0=10.0.0.1\n");
    writeFile("config.ini", "[LISTENER:TCP_PEERS]\nAddress0=10.0.0.9\n");
    ASSERT_TRUE(c->load());
    EXPECT_EQ(c->tcpListenerConfig.getPeers(), (TcpListenerConfig::PeerMap{{"10.0.0.9", true}}));
}

// Production storages find the program folder themselves (overridden here through the environment).
TEST_F(StorageTest, PathOnlyStorageUsesTheProgramFolder) {
    const std::string previous = fs::current_path().string();
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    fs::create_directory(file("prog"));
    ASSERT_EQ(::setenv(platform::kProgramDirVariable, file("prog").c_str(), 1), 0);

    Configuration c;
    c.storage = std::make_shared<FileConfigStorage>(file("config.ini"));
    c.load();
    c.header = "H";
    EXPECT_TRUE(c.save());
    EXPECT_EQ(c.pathsConfig.inputPath, file("prog") + "/blocek.txt");
    EXPECT_EQ(readFile("prog/header"), "H");
    EXPECT_FALSE(fs::exists(file("header")));

    ::unsetenv(platform::kProgramDirVariable);
    ASSERT_EQ(::chdir(previous.c_str()), 0);
}

// Failed saves: every file keeps its content and no temporary file stays behind.
struct FailureCase {
    const char* name;
    const char* configPath;    // relative to the test folder
    const char* blockingPath;  // made into a folder before saving, or null
    const char* regularFile;   // made into a regular file before saving, or null
    const char* readOnlyFile;  // marked read-only (0444) before saving, or null
};

void PrintTo(const FailureCase& k, std::ostream* os) { *os << k.name; }

class SaveFailureTest : public ConfigDirTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SaveFailureTest, SaveReturnsFalseAndLeavesFilesAsTheyWere) {
    const FailureCase& k = GetParam();
    writeFile("header", "old header");
    writeFile("footer", "old footer");
    writeFile("identHeader", "old ident");
    // INI text, so that only the failure under test keeps it.
    if (k.regularFile) writeFile(k.regularFile, "[GENERAL]\ndebug=1\n");
    if (k.blockingPath) {
        fs::remove(file(k.blockingPath));
        fs::create_directory(file(k.blockingPath));
    }
    if (k.readOnlyFile) {
        ASSERT_EQ(::chmod(file(k.readOnlyFile).c_str(), 0444), 0);
    }
    const bool configExists = fs::is_regular_file(file(k.configPath));
    const std::string oldConfig = configExists ? readFile(k.configPath) : "";
    const auto before = entries(dir);

    Configuration c;
    c.storage = std::make_shared<FileConfigStorage>(file(k.configPath), dir);
    c.load();
    c.header = "new header";
    c.footer = "new footer";
    c.identHeader = "new ident";
    EXPECT_FALSE(c.save());

    EXPECT_EQ(entries(dir), before);
    if (configExists) {
        EXPECT_EQ(readFile(k.configPath), oldConfig);
    }
    if (fs::is_regular_file(file("header"))) {
        EXPECT_EQ(readFile("header"), "old header");
    }
    EXPECT_EQ(readFile("footer"), "old footer");
    if (fs::is_regular_file(file("identHeader"))) {
        EXPECT_EQ(readFile("identHeader"), "old ident");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFailureTest,
    ::testing::Values(FailureCase{"FolderIsAFile", "notadir/config.ini", nullptr, "notadir", nullptr},
                      FailureCase{"ConfigIsAFolder", "config.ini", "config.ini", nullptr, nullptr},
                      FailureCase{"MissingFolder", "missing/config.ini", nullptr, nullptr, nullptr},
                      FailureCase{"ConfigIsReadOnly", "config.ini", nullptr, "config.ini", "config.ini"}),
    [](const auto& info) { return std::string(info.param.name); });

// A text block that cannot be written keeps its old file; config.ini and the other blocks are still
// written, and the save reports that not everything was.
struct BlockedBlockCase {
    const char* name;
    const char* block;
    bool asFolder;  // else marked read-only
};

void PrintTo(const BlockedBlockCase& k, std::ostream* os) { *os << k.name; }

class BlockedTextBlockTest : public ConfigDirTest, public ::testing::WithParamInterface<BlockedBlockCase> {};

TEST_P(BlockedTextBlockTest, OtherChangesAreStillSaved) {
    const BlockedBlockCase& k = GetParam();
    writeFile("config.ini", "[GENERAL]\nlang=SK\n");
    for (const char* block : {"footer", "header", "identHeader"}) writeFile(block, "old");
    if (k.asFolder) {
        fs::remove(file(k.block));
        fs::create_directory(file(k.block));
    } else {
        ASSERT_EQ(::chmod(file(k.block).c_str(), 0444), 0);
    }
    const auto before = entries(dir);

    Configuration c;
    c.storage = makeStorage();
    ASSERT_TRUE(c.load());
    c.lang = "EN";
    c.footer = c.header = c.identHeader = "new";
    EXPECT_FALSE(c.save());

    EXPECT_EQ(entries(dir), before);  // no temporary file left behind
    EXPECT_NE(sectionText(readFile("config.ini"), "GENERAL").find("lang=EN\n"), std::string::npos);
    for (const char* block : {"footer", "header", "identHeader"}) {
        if (block != std::string(k.block)) {
            EXPECT_EQ(readFile(block), "new") << block;
        } else if (!k.asFolder) {
            EXPECT_EQ(readFile(block), "old") << block;
        }
    }
    EXPECT_EQ(c.footer, "new");
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockedTextBlockTest,
                         ::testing::Values(BlockedBlockCase{"FooterIsReadOnly", "footer", false},
                                           BlockedBlockCase{"HeaderIsAFolder", "header", true},
                                           BlockedBlockCase{"IdentHeaderIsReadOnly", "identHeader", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A config.ini that is there but cannot be read holds the users, digests and settings: it is never
// replaced by the defaults load fell back to.
TEST_F(StorageTest, UnreadableConfigIniIsNotReplaced) {
    const std::string original = "[GENERAL]\naccessControl=1\n[USER0]\npass=digest\n";
    writeFile("config.ini", original);
    writeFile("header", "old");
    bool failReads = true;
    auto storage = makeStorage();
    storage->setFileReader([&](const std::string& path) -> std::optional<std::string> {
        if (failReads) return std::nullopt;
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    });
    Configuration c;
    c.storage = storage;
    EXPECT_FALSE(c.load());
    EXPECT_FALSE(c.accessControl);
    c.header = "new";
    EXPECT_FALSE(c.save());
    EXPECT_EQ(readFile("config.ini"), original);
    EXPECT_EQ(readFile("header"), "old");
    EXPECT_EQ(entries(dir), (std::set<std::string>{"config.ini", "header"}));

    failReads = false;  // readable again: the next load and save work as usual
    ASSERT_TRUE(c.load());
    EXPECT_TRUE(c.accessControl);
    EXPECT_EQ(c.userAccounts[0].pass, "digest");
    c.lang = "EN";
    EXPECT_TRUE(c.save());
    EXPECT_NE(readFile("config.ini").find("lang=EN\n"), std::string::npos);
}

// A value the bridge cannot use is reported with its key, its text and what is allowed, never taken as
// if the default had been written; a value in range is not reported.
TEST_F(StorageTest, ValuesOutsideWhatIsAllowedAreReportedWithKeyAndValue) {
    const struct {
        const char* lines;
        const char* section;
        const char* key;
        const char* value;
        const char* allowed;
    } cases[] = {
        {"[LISTENER]\ntcpPort=notanumber\n", "LISTENER", "tcpPort", "notanumber",
         "a whole number from 1 to 65535"},
        {"[LISTENER]\ntcpPort=99999\n", "LISTENER", "tcpPort", "99999", "a whole number from 1 to 65535"},
        {"[LISTENER]\ntcpPort=-5\n", "LISTENER", "tcpPort", "-5", "a whole number from 1 to 65535"},
        {"[LISTENER]\ntcpPort=12000x\n", "LISTENER", "tcpPort", "12000x", "a whole number from 1 to 65535"},
        {"[LISTENER]\ntype=7\n", "LISTENER", "type", "7", "0 (bill file) or 1 (TCP)"},
        {"[LISTENER]\ntcpReadTimeout=0\n", "LISTENER", "tcpReadTimeout", "0",
         "milliseconds from 1 to 600000"},
        {"[LISTENER]\ntcpDisconnectTime=-1\n", "LISTENER", "tcpDisconnectTime", "-1",
         "0 (never) or seconds up to 86400"},
        {"[EMAIL]\nport=0\n", "EMAIL", "port", "0", "a whole number from 1 to 65535"},
        {"[CONFIG]\nDPH1=123\n", "CONFIG", "DPH1", "123", "a percentage from 0 to 80"},
        {"[LISTENER]\ntcpPort= 12001 \ntype=1\n[CONFIG]\nDPH1=23\n", nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        writeFile("config.ini", c.lines);
        auto storage = makeStorage();
        Configuration config;
        config.storage = storage;
        ASSERT_TRUE(config.load());
        if (!c.key) {
            EXPECT_TRUE(storage->problems().empty());
            EXPECT_EQ(config.tcpListenerConfig.tcpPort, 12001);
            continue;
        }
        ASSERT_EQ(storage->problems().size(), 1u);
        const auto& p = storage->problems()[0];
        EXPECT_EQ(p.section, c.section);
        EXPECT_EQ(p.key, c.key);
        EXPECT_EQ(p.value, c.value);
        EXPECT_EQ(p.allowed, c.allowed);
        EXPECT_TRUE(storage->keptAside().empty());
    }
}

// A config.ini that is not INI text is copied aside before anything can replace it; one that is, even
// with comments and a byte-order mark, is not.
TEST_F(StorageTest, ConfigIniThatIsNotIniTextIsKeptAsideWhole) {
    const std::string garbage = "this is not\x01 an ini file\n[LISTENER]\ntype=1\n";
    const struct {
        std::string content;
        bool aside;
    } cases[] = {
        {garbage, true},
        {"tcpPort=1\n[LISTENER]\n", true},  // a key before any section
        {"[LISTENER\ntype=1\n", true},
        {"\xEF\xBB\xBF[GENERAL]\n; a comment\n# another\n\n  debug=1\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        writeFile("config.ini", c.content);
        auto storage = makeStorage();
        Configuration config;
        config.storage = storage;
        config.load();
        if (!c.aside) {
            EXPECT_TRUE(storage->keptAside().empty());
            EXPECT_EQ(entries(dir), std::set<std::string>{"config.ini"});
            continue;
        }
        ASSERT_FALSE(storage->keptAside().empty());
        const std::string name = std::filesystem::path(storage->keptAside()).filename().string();
        EXPECT_EQ(name.rfind("config.ini.bad-", 0), 0u) << name;
        EXPECT_EQ(readFile(name), c.content);
        EXPECT_EQ(std::filesystem::status(storage->keptAside()).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // The copy is what survives the save at the end.
        EXPECT_TRUE(config.save());
        EXPECT_EQ(readFile(name), c.content);
    }
}

// After a failed save the storage holds what config.ini holds, not the values that never reached it.
TEST_F(StorageTest, FailedSaveLeavesNothingBehindInTheStorage) {
    Configuration c;
    c.storage = std::make_shared<FileConfigStorage>(file("missing/config.ini"), dir);
    EXPECT_FALSE(c.load());
    c.lang = "EN";
    c.tcpListenerConfig.addPeer("10.0.0.1", false);
    EXPECT_FALSE(c.save());

    EXPECT_FALSE(c.load());
    EXPECT_EQ(c.lang, "SK");
    EXPECT_TRUE(c.tcpListenerConfig.getPeers().empty());
}

// Text from a form may hold line breaks; none may reach config.ini, where it would set other keys.
TEST_F(StorageTest, LineBreakInATextStaysInsideItsKey) {
    auto c = loadFrom("");
    c->tenders[1] = "Karta\n[USER0]\npass=forged\r\naccessControl=0";
    c->idApp = "POS\r\n";
    c->accessControl = true;
    ASSERT_TRUE(c->save());
    EXPECT_EQ(readFile("config.ini").find('\r'), std::string::npos);

    Configuration b;
    b.storage = makeStorage();
    ASSERT_TRUE(b.load());
    EXPECT_EQ(b.userAccounts[0].pass, defaults::kUserDigests[0]);
    EXPECT_TRUE(b.accessControl);
    EXPECT_EQ(b.tenders[1], "Karta[USER0]pass=forgedaccessControl=0");
    EXPECT_EQ(b.idApp, "POS");
}

TEST_F(StorageTest, SymbolicLinkedConfigIniUpdatesItsTarget) {
    fs::create_directory(file("etc"));
    writeFile("etc/config.ini", "[GENERAL]\nlang=CZ\n");
    fs::create_symlink("etc/config.ini", file("config.ini"));
    auto c = loadFrom(readFile("config.ini"));  // writes through the link too
    EXPECT_EQ(c->lang, "CZ");
    c->lang = "EN";
    ASSERT_TRUE(c->save());

    EXPECT_TRUE(fs::is_symlink(file("config.ini")));
    EXPECT_NE(readFile("etc/config.ini").find("lang=EN\n"), std::string::npos);
    EXPECT_EQ(entries(file("etc")), (std::set<std::string>{"config.ini"}));
}

TEST_F(StorageTest, TextBlocksKeepTheirMode) {
    writeFile("header", "h");
    writeFile("footer", "f");
    ASSERT_EQ(::chmod(file("header").c_str(), 0600), 0);
    ASSERT_EQ(::chmod(file("footer").c_str(), 0640), 0);
    auto c = loadFrom("");
    c->header = "new";
    ASSERT_TRUE(c->save());
    EXPECT_EQ(readFile("header"), "new");
    EXPECT_EQ(fs::status(file("header")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(file("footer")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Editors may put a UTF-8 byte-order mark in front of the first section; it must not hide it.
TEST_F(StorageTest, ByteOrderMarkIsSkipped) {
    auto c = loadFrom("\xEF\xBB\xBF[GENERAL]\r\naccessControl=1\r\nlang=EN\r\n[USER0]\r\nname=Boss\r\n");
    EXPECT_TRUE(c->accessControl);
    EXPECT_EQ(c->lang, "EN");
    ASSERT_TRUE(c->save());
    const std::string ini = readFile("config.ini");
    EXPECT_EQ(ini.rfind("[CONFIG]\n", 0), 0u);
    EXPECT_NE(sectionText(ini, "GENERAL").find("accessControl=1\n"), std::string::npos);
}

}  // namespace
}  // namespace zelvo::test
