/*
 * Writes settings text to a temporary config.ini, loads it and compares the resulting members,
 * then in some tests saves and inspects the file itself. Tables of stored and expected values
 * cover flags, integers, texts, ports, widths and VAT rates; separate tests cover users, secrets
 * and the numbered peer list. Loading and saving don't mirror each other everywhere: a value can
 * be saved as it stands and limited only when it is read again, and peers are renumbered on save.
 * Each test gets its own folder from the shared fixture.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ConfigTestSupport.h"
#include "bridge/config/ConfigDefaults.h"
#include "bridge/config/ScrambledSecret.h"

using zelvo::config::Configuration;
using zelvo::config::TcpListenerConfig;
using zelvo::config::unscrambleValue;
using zelvo::config::UserAccount;
using zelvo::config::VatRates;
namespace defaults = zelvo::config::defaults;

namespace zelvo::test {
namespace {

// One stored value read into one member: the section and key it sits under, and the member as text.
struct ValueCase {
    // The expected value is text whatever the member's type, so one table form and one check serve
    // flags, numbers and strings alike.
    const char* section;
    const char* key;
    std::string stored;
    std::string expected;
};

using Read = std::function<std::string(const Configuration&)>;

class ValueReadingTest : public ConfigDirTest {
  protected:
    // Each case writes a file with a single key and loads it into a new Configuration, so nothing
    // carries over from the case before and all other keys take their defaults. The reader turns
    // the member under test into text.
    void check(const ValueCase* begin, const ValueCase* end, const Read& read) {
        for (auto k = begin; k != end; ++k) {
            auto c = loadFrom(std::string("[") + k->section + "]\n" + k->key + "=" + k->stored + "\n");
            EXPECT_EQ(read(*c), k->expected) << k->section << "/" << k->key << " = '" << k->stored << "'";
        }
    }
    // Deduces the table length so that callers pass just the array and the reader. The call inside
    // has three arguments and therefore picks the pointer version above, not this one again.
    template <std::size_t N>
    void check(const ValueCase (&cases)[N], const Read& read) {
        check(cases, cases + N, read);
    }
};

// Gives flags the same text form as the expected column.
std::string flag(bool b) { return b ? "1" : "0"; }

TEST_F(ValueReadingTest, FlagsReadOnlyTheNumbersZeroAndOne) {
    // testMode defaults to false, deleteInfo to true.
    const ValueCase testMode[] = {
        {"GENERAL", "testMode", "1", "1"},    {"GENERAL", "testMode", " 1", "1"},
        {"GENERAL", "testMode", "1x", "1"},   {"GENERAL", "testMode", "0", "0"},
        {"GENERAL", "testMode", "true", "0"}, {"GENERAL", "testMode", "yes", "0"},
        {"GENERAL", "testMode", "2", "0"},    {"GENERAL", "testMode", "-1", "0"},
        {"GENERAL", "testMode", "", "0"},
    };
    // With false as the default, only the rows expecting 1 prove that the value was read: leading
    // blanks and trailing text are accepted, words are not.
    check(testMode, [](const Configuration& c) { return flag(c.testMode); });
    // The opposite default completes the picture: here a 0 shows a value that was read. The number
    // 2 gives 0 above and 1 here, so it is ignored in favour of the default and not treated as
    // true.
    const ValueCase deleteInfo[] = {
        {"GENERAL", "deleteInfo", "0", "0"},    {"GENERAL", "deleteInfo", "0 and more", "0"},
        {"GENERAL", "deleteInfo", "true", "1"}, {"GENERAL", "deleteInfo", "2", "1"},
        {"GENERAL", "deleteInfo", "", "1"},     {"GENERAL", "deleteInfo", "99999999999999999999", "1"},
    };
    check(deleteInfo, [](const Configuration& c) { return flag(c.deleteInfo); });
}

TEST_F(ValueReadingTest, IntegersTakeALeadingDecimalNumberWithin32Bits) {
    // The default is 300. Both ends of the 32-bit range are still read, while one step beyond,
    // 2147483648 or -2147483649, gives 300 instead of wrapping or stopping at the limit. Trailing
    // text such as the ms in 250ms is dropped.
    const ValueCase appDelay[] = {
        {"GENERAL", "appDelay", "250ms", "250"},
        {"GENERAL", "appDelay", " 42", "42"},
        {"GENERAL", "appDelay", "-20", "-20"},
        {"GENERAL", "appDelay", "+7", "7"},
        {"GENERAL", "appDelay", "abc", "300"},
        {"GENERAL", "appDelay", "", "300"},
        {"GENERAL", "appDelay", "2147483647", "2147483647"},
        {"GENERAL", "appDelay", "-2147483648", "-2147483648"},
        {"GENERAL", "appDelay", "2147483648", "300"},
        {"GENERAL", "appDelay", "-2147483649", "300"},
        {"GENERAL", "appDelay", "99999999999999999999", "300"},
    };
    check(appDelay, [](const Configuration& c) { return std::to_string(c.appDelay); });
    // Only unreadable text leads to the default of 2000; a negative timeout is a valid number to
    // the loader and is kept.
    const ValueCase responseTimeout[] = {
        {"EET", "responseTimeout", "abc", "2000"},
        {"EET", "responseTimeout", "-5", "-5"},
    };
    check(responseTimeout, [](const Configuration& c) { return std::to_string(c.responseTimeout); });
}

TEST_F(ValueReadingTest, TextsKeepEmptyValuesAndLeadingBlanks) {
    // An empty value is a value and doesn't bring back the default. A blank after the equals sign
    // lies inside the line and survives trimming, one at the end doesn't. Only the first equals
    // sign separates key and value, so a=b arrives whole.
    const ValueCase cases[] = {
        {"GENERAL", "lang", "", ""},
        {"GENERAL", "lang", " EN", " EN"},
        {"GENERAL", "lang", "EN   ", "EN"},  // the line is trimmed
        {"GENERAL", "lang", "a=b", "a=b"},
    };
    check(cases, [](const Configuration& c) { return c.lang; });
    const ValueCase tender3[] = {{"EKV7100", "tender3", "", ""}};
    check(tender3, [](const Configuration& c) { return c.tenders[3]; });
    // The number in the key is the index in the array, so tender5 must land in element 5.
    const ValueCase tender5[] = {{"EKV7100", "tender5", "Kupon", "Kupon"}};
    check(tender5, [](const Configuration& c) { return c.tenders[5]; });
}

TEST_F(ValueReadingTest, PortsOutsideTheTcpRangeTakeTheDefault) {
    // 1 and 65535 are the outermost ports accepted. Their neighbours 0 and 65536 give the default
    // of 12000, as do negative numbers and words.
    const ValueCase tcp[] = {
        {"LISTENER", "tcpPort", "1", "1"},      {"LISTENER", "tcpPort", "65535", "65535"},
        {"LISTENER", "tcpPort", "0", "12000"},  {"LISTENER", "tcpPort", "65536", "12000"},
        {"LISTENER", "tcpPort", "-1", "12000"}, {"LISTENER", "tcpPort", "abc", "12000"},
    };
    check(tcp, [](const Configuration& c) { return std::to_string(c.tcpListenerConfig.getTcpPort()); });
    // 70000 would become 4464 if cut to 16 bits, which is a valid port. The expected 587 shows
    // that the range is tested on the full number.
    const ValueCase mail[] = {
        {"EMAIL", "port", "25", "25"},
        {"EMAIL", "port", "0", "587"},
        {"EMAIL", "port", "70000", "587"},
        {"EMAIL", "port", "abc", "587"},
    };
    check(mail, [](const Configuration& c) { return std::to_string(c.emailConfig.port); });
}

TEST_F(ValueReadingTest, ReceiptWidthKeeps16BitsAndAtLeast23Columns) {
    // Here the number is cut to 16 bits before the minimum is applied: 70000 - 65536 = 4464 is
    // kept, while 65536 becomes 0 and is too small. Anything below 23 gives the default of 40 and
    // isn't raised to 23, as the row with 22 shows.
    const ValueCase outWidth[] = {
        {"EKV7100", "outWidth", "48", "48"},      {"EKV7100", "outWidth", "23", "23"},
        {"EKV7100", "outWidth", "41abc", "41"},   {"EKV7100", "outWidth", "70000", "4464"},
        {"EKV7100", "outWidth", "22", "40"},      {"EKV7100", "outWidth", "0", "40"},
        {"EKV7100", "outWidth", "-1", "40"},      {"EKV7100", "outWidth", "65536", "40"},
        {"EKV7100", "outWidth", "letters", "40"},
    };
    check(outWidth, [](const Configuration& c) { return std::to_string(c.outWidth); });
    // The summary width has no such minimum: -1 is kept, and only unreadable text gives the
    // default of 32.
    const ValueCase sumOutWidth[] = {
        {"EKV7100", "sumOutWidth", "-1", "-1"},
        {"EKV7100", "sumOutWidth", "x", "32"},
    };
    check(sumOutWidth, [](const Configuration& c) { return std::to_string(c.sumOutWidth); });
}

TEST_F(ValueReadingTest, VatRatesAreCappedAt80OnLoad) {
    // Two rules meet here. Numbers that don't fit 16 bits, such as 70000 and -70000, are rejected
    // and give the default of 20. What does fit is capped, so -5 turns into 65531 and ends up as
    // 80.
    const ValueCase dph1[] = {
        {"CONFIG", "DPH1", "95", "80"},    {"CONFIG", "DPH1", "80", "80"},
        {"CONFIG", "DPH1", "0", "0"},      {"CONFIG", "DPH1", "79", "79"},
        {"CONFIG", "DPH1", "70000", "20"}, {"CONFIG", "DPH1", "-70000", "20"},
        {"CONFIG", "DPH1", "-5", "80"},  // 65531 as a 16-bit value
        {"CONFIG", "DPH1", "65535", "80"},
    };
    check(dph1, [](const Configuration& c) { return std::to_string(c.vatRates[0]); });
    // All five rates are read at once to show that a bad or limited value affects its own key
    // only. The defaults are 20 10 0 0 0, so 12abc under DPH4 changes just the fourth number.
    const ValueCase others[] = {
        {"CONFIG", "DPH2", "abc", "20 10 0 0 0"},
        {"CONFIG", "DPH2", "", "20 10 0 0 0"},
        {"CONFIG", "DPH4", "12abc", "20 10 0 12 0"},
        {"CONFIG", "DPH5", "81", "20 10 0 0 80"},
    };
    check(others, [](const Configuration& c) {
        std::string out;
        for (auto rate : c.vatRates) out += (out.empty() ? "" : " ") + std::to_string(rate);
        return out;
    });
}

TEST_F(ValueReadingTest, VatRatesAreSavedUncapped) {
    auto c = loadFrom("");
    // Rates above 80 can be set in memory and reach the file as they are. The cap applies on the
    // next load, so 95 and 65535 both come back as 80 and a save followed by a load doesn't
    // preserve them.
    c->vatRates = {95, 10, 0, 0, 65535};
    ASSERT_TRUE(c->save());
    const std::string config = sectionText(readFile("config.ini"), "CONFIG");
    EXPECT_EQ(config, "[CONFIG]\nDPH1=95\nDPH2=10\nDPH3=0\nDPH4=0\nDPH5=65535\n");
    ASSERT_TRUE(c->load());
    EXPECT_EQ(c->vatRates, (VatRates{80, 10, 0, 0, 80}));
}

TEST_F(ValueReadingTest, UsersFallBackKeyByKey) {
    // Each section leaves out most keys, so every user mixes stored values with defaults. An empty
    // pass is kept as empty, whereas a missing one takes the default digest of that index.
    auto c = loadFrom(
        "[USER0]\nlistener=yes\n"
        "[USER1]\npass=\n"
        "[USER2]\nname=Kasa\nlistener=yes\ndph=1\n");
    const UserAccount& admin = c->userAccounts[0];
    EXPECT_EQ(admin.name, "Admin");
    EXPECT_EQ(admin.pass, defaults::kUserDigests[0]);
    EXPECT_TRUE(admin.listener);  // an unreadable right takes the default of its index
    EXPECT_EQ(c->userAccounts[1].pass, "");
    EXPECT_TRUE(c->userAccounts[1].kv7100);
    const UserAccount& user = c->userAccounts[2];
    EXPECT_EQ(user.name, "Kasa");
    EXPECT_EQ(user.pass, defaults::kUserDigests[2]);
    // The same unreadable yes that left the first user's right on leaves this one off, because the
    // default for index 2 is false.
    EXPECT_FALSE(user.listener);
    EXPECT_TRUE(user.dph);
    EXPECT_FALSE(user.connection || user.ekasa || user.email || user.round || user.users || user.expert ||
                 user.kv7100);
}

TEST_F(ValueReadingTest, SecretsAreStoredScrambledAndReadBack) {
    // The e-mail password is stored here without scrambling. Loading still unscrambles it, so the
    // member must not come out as the text in the file.
    auto c = loadFrom("[EET]\npassword=\n[EMAIL]\npass=plain\n");
    EXPECT_EQ(c->password, "");  // present but empty: no default
    EXPECT_NE(c->emailConfig.pass, "plain");

    // After saving, neither password may occur anywhere in the file, not just outside its own key.
    c->password = "cert pass";
    c->emailConfig.pass = "mail pass";
    ASSERT_TRUE(c->save());
    const std::string ini = readFile("config.ini");
    EXPECT_EQ(ini.find("cert pass"), std::string::npos);
    EXPECT_EQ(ini.find("mail pass"), std::string::npos);
    const std::string eet = sectionText(ini, "EET");
    const auto at = eet.find("password=");
    ASSERT_NE(at, std::string::npos);
    // The value starts 9 characters after the key, the length of password=, and runs to the line
    // end. With the key at 30 and the line end at 60, that takes 21 characters from position 39.
    EXPECT_EQ(unscrambleValue(eet.substr(at + 9, eet.find('\n', at) - at - 9)), "cert pass");

    ASSERT_TRUE(c->load());
    EXPECT_EQ(c->password, "cert pass");
    EXPECT_EQ(c->emailConfig.pass, "mail pass");
}

TEST_F(ValueReadingTest, EetSectionHoldsExactlyTheFiveWrittenKeys) {
    auto c = loadFrom("");
    ASSERT_TRUE(c->save());
    const std::string eet = sectionText(readFile("config.ini"), "EET");
    // The section is compared in two pieces around the password line, whose scrambled text isn't
    // spelled out here. The keys are written in alphabetical order, so two come before it and two
    // after.
    EXPECT_EQ(eet.substr(0, eet.find("password=")), "[EET]\nexception=0\nofflineMessage=0\n");
    // The leading line break ties the search to the start of a line.
    EXPECT_EQ(eet.substr(eet.find("\nresponseTimeout")), "\nresponseTimeout=2000\ntest=1\n");
}

// Peer list: how load reads the numbered keys and how save renumbers them.
struct PeerCase {
    // Also becomes the last part of the test's name, so it has to be unique and made of letters
    // and digits.
    const char* name;
    std::string stored;  // lines of LISTENER:TCP_PEERS
    TcpListenerConfig::PeerMap loaded;
    std::string saved;  // the section after save; empty: no section
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PeerCase. Without it, failures would print the struct as raw bytes.
void PrintTo(const PeerCase& k, std::ostream* os) { *os << k.name; }

// The folder fixture already derives from the GoogleTest base class, so only the parameter
// interface is added to it.
class PeerListTest : public ConfigDirTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(PeerListTest, LoadsAndRenumbers) {
    const PeerCase& k = GetParam();
    // The case's lines go under the section header, and the later save writes back to the same
    // file, so the final comparison shows how the stored list was rewritten.
    auto c = loadFrom("[LISTENER:TCP_PEERS]\n" + k.stored);
    EXPECT_EQ(c->tcpListenerConfig.getPeers(), k.loaded);
    ASSERT_TRUE(c->save());
    EXPECT_EQ(sectionText(readFile("config.ini"), "LISTENER:TCP_PEERS"), k.saved);
}

// Reading counts up from Address0 and stops at the first missing or empty address, so a gap drops
// everything behind it. Saving numbers the peers in address order: b and a come back as a under 0
// and b under 1. The keys themselves are then sorted as text, which puts Address10 before
// Address2. In the last case pa receives number 10 because letters sort after digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeerListTest,
    ::testing::Values(PeerCase{"SortedByAddress",
                               "Address0=b\nAllowed0=0\nAddress1=a\nAllowed1=1\n",
                               {{"a", true}, {"b", false}},
                               "[LISTENER:TCP_PEERS]\nAddress0=a\nAddress1=b\nAllowed0=1\nAllowed1=0\n"},
                      PeerCase{"EmptyFirstAddressEndsTheList", "Address0=\nAddress1=10.0.0.1\n", {}, ""},
                      PeerCase{"GapEndsTheList",
                               "Address0=10.0.0.1\nAddress2=10.0.0.3\nJunk=1\n",
                               {{"10.0.0.1", true}},
                               "[LISTENER:TCP_PEERS]\nAddress0=10.0.0.1\nAllowed0=1\n"},
                      PeerCase{"MissingOrUnreadableAllowedMeansAllowed",
                               "Address0=x\nAddress1=y\nAllowed1=yes\n",
                               {{"x", true}, {"y", true}},
                               "[LISTENER:TCP_PEERS]\nAddress0=x\nAddress1=y\nAllowed0=1\nAllowed1=1\n"},
                      PeerCase{"DuplicateKeepsFirstFlag",
                               "Address0=x\nAllowed0=1\nAddress1=x\nAllowed1=0\n",
                               {{"x", true}},
                               "[LISTENER:TCP_PEERS]\nAddress0=x\nAllowed0=1\n"},
                      PeerCase{
                          "ElevenPeersSortKeysByteWise",
                          "Address0=p0\nAddress1=p1\nAddress2=p2\nAddress3=p3\nAddress4=p4\nAddress5=p5\n"
                          "Address6=p6\nAddress7=p7\nAddress8=p8\nAddress9=p9\nAddress10=pa\nAllowed10=0\n",
                          {{"p0", true},
                           {"p1", true},
                           {"p2", true},
                           {"p3", true},
                           {"p4", true},
                           {"p5", true},
                           {"p6", true},
                           {"p7", true},
                           {"p8", true},
                           {"p9", true},
                           {"pa", false}},
                          "[LISTENER:TCP_PEERS]\nAddress0=p0\nAddress1=p1\nAddress10=pa\nAddress2=p2\n"
                          "Address3=p3\nAddress4=p4\nAddress5=p5\nAddress6=p6\nAddress7=p7\nAddress8=p8\n"
                          "Address9=p9\nAllowed0=1\nAllowed1=1\nAllowed10=0\nAllowed2=1\nAllowed3=1\n"
                          "Allowed4=1\nAllowed5=1\nAllowed6=1\nAllowed7=1\nAllowed8=1\nAllowed9=1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigDirTest, RemovingEveryPeerRemovesTheSection) {
    auto c = loadFrom("[LISTENER:TCP_PEERS]\nAddress0=x\nAllowed0=1\n");
    // The peer loaded first ensures that there is a section to remove. The whole file is searched,
    // so a leftover header would be noticed too.
    c->tcpListenerConfig.peers().clear();
    ASSERT_TRUE(c->save());
    EXPECT_EQ(readFile("config.ini").find("TCP_PEERS"), std::string::npos);
}

// An empty address would end the peer list on load and lose every peer after it.
TEST_F(ConfigDirTest, PeerWithoutAddressIsNotSaved) {
    auto c = loadFrom("");
    // Both blank addresses sort before the digits and would take numbers 0 and 1. The one made of
    // a space and a tab would be trimmed to nothing on reading, so it has to be skipped like the
    // empty one.
    c->tcpListenerConfig.addPeer("", true);
    c->tcpListenerConfig.addPeer(" \t", true);
    c->tcpListenerConfig.addPeer("10.0.0.1", false);
    c->tcpListenerConfig.addPeer("10.0.0.2", true);
    ASSERT_TRUE(c->save());
    EXPECT_EQ(sectionText(readFile("config.ini"), "LISTENER:TCP_PEERS"),
              "[LISTENER:TCP_PEERS]\nAddress0=10.0.0.1\nAddress1=10.0.0.2\nAllowed0=0\nAllowed1=1\n");
    // Loads the saved text into a second object, so the peers compared come from the file and not
    // from memory.
    auto b = loadFrom(readFile("config.ini"));
    EXPECT_EQ(b->tcpListenerConfig.getPeers(),
              (TcpListenerConfig::PeerMap{{"10.0.0.1", false}, {"10.0.0.2", true}}));
}

TEST_F(ConfigDirTest, ListenerAddressIsAlwaysLoopbackAfterLoad) {
    // The stored address is deliberately a different one, to show that loading doesn't take it
    // over. Type 1 selects the TCP listener, and the pointer must refer to the member itself, not
    // to a copy.
    auto c = loadFrom("[LISTENER]\naddress=0.0.0.0\ntype=1\n");
    EXPECT_EQ(c->tcpListenerConfig.getAddress(), "127.0.0.1");
    EXPECT_EQ(c->getListenerConfig(), &c->tcpListenerConfig);
}

}  // namespace
}  // namespace zelvo::test
