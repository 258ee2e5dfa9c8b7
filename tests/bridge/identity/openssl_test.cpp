#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>

#include "bridge/config/ConfigDefaults.h"
#include "bridge/core/Base64.h"
#include "bridge/core/Locator.h"
#include "bridge/identity/OpenSSLv2.h"
#include "platform/Cp1250Literal.h"
#include "tests/bridge/identity/Keystores.h"
#include "tests/support/Calendar.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

std::unique_ptr<OpenSSL::Certificate> open(const std::string& bytes, const std::string& password) {
    return std::make_unique<OpenSSL::Certificate>(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                  static_cast<int>(bytes.size()), password);
}

std::unique_ptr<OpenSSL::Certificate> openStore(const std::string& name,
                                                const std::string& password = kTestPassword) {
    return open(Keystores::get().bytes(name), password);
}

using TimeZone = test_support::ScopedTimeZone;

using test_support::utcTime;

struct Asn1Free {
    void operator()(ASN1_STRING* s) const { ASN1_STRING_free(s); }
};
using Asn1Ptr = std::unique_ptr<ASN1_STRING, Asn1Free>;

Asn1Ptr asn1(int type, const std::string& bytes) {
    Asn1Ptr value(ASN1_STRING_type_new(type));
    ASN1_STRING_set(value.get(), bytes.data(), static_cast<int>(bytes.size()));
    return value;
}

TEST(CertificateTest, OpensOrFailsWithItsMessage) {
    const std::string good = Keystores::get().bytes("good.p12");
    struct Case {
        const char* what;
        std::string bytes;
        std::string password;
        std::string message;  // empty: opens
        int passwordMissing;  // -1: not a password failure
    } const cases[] = {
        {"modern", good, "heslo", "", -1},
        {"legacy RC2-40", Keystores::get().bytes("legacy.p12"), "heslo", "", -1},
        {"empty password store, empty password", Keystores::get().bytes("empty.p12"), "", "", -1},
        {"empty password store, any password", Keystores::get().bytes("empty.p12"), "cokolvek", "", -1},
        {"password up to its first zero byte", good, std::string("heslo\0zvysok", 12), "", -1},
        {"no password", good, "", "Zadajte heslo k EET certifikatu", 1},
        {"wrong password", good, "zle", "Heslo k EET certifikatu je nespravne", 0},
        {"wrong password, legacy", Keystores::get().bytes("legacy.p12"), "Heslo",
         "Heslo k EET certifikatu je nespravne", 0},
        {"no key", Keystores::get().bytes("nokey.p12"), "heslo", "P12 could not be loaded", -1},
        {"empty bytes", "", "heslo", "P12 could not be loaded", -1},
        {"still Base64", base64Encode(good.data(), good.size()), "heslo",
         W1250("Data nie sú typu pkcs").str(), -1},
        {"cut short", good.substr(0, good.size() / 2), "heslo", W1250("Data nie sú typu pkcs").str(), -1},
        // Iterations are counted before any key is derived, with or without the right password.
        {"iterations at the limit", Keystores::get().bytes("limit.p12"), "heslo", "", -1},
        {"iterations above the limit", Keystores::get().bytes("slow.p12"), "heslo",
         "P12 could not be loaded: iteration count 600001 above the limit of 600000", -1},
        {"iterations above the limit, legacy", Keystores::get().bytes("slowlegacy.p12"), "zle",
         "P12 could not be loaded: iteration count 600001 above the limit of 600000", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.message.empty()) {
            EXPECT_NO_THROW(open(c.bytes, c.password));
            continue;
        }
        try {
            open(c.bytes, c.password);
            ADD_FAILURE() << "opened";
        } catch (const OpenSSL::X509PasswordException& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(c.passwordMissing, e.isPasswordMissing() ? 1 : 0);
        } catch (const OpenSSLException& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(c.passwordMissing, -1);
        }
    }
}

TEST(CertificateTest, NamesComeInUtf8WithTheLastOfRepeatedTypes) {
    const auto good = openStore("good.p12");
    const OpenSSL::NameMap subject{
        {"C", "SK"}, {"O", "Firma s.r.o."}, {"OU", kTestOrp}, {"CN", "Žltý kôň"}};  // CN is a BMPString
    EXPECT_EQ(good->subject(), subject);
    const OpenSSL::NameMap issuer{{"C", "SK"}, {"O", "Testovací úrad"}, {"CN", "Test CA"}};  // UTF8String
    EXPECT_EQ(good->issuer(), issuer);
    EXPECT_EQ(openStore("twoou.p12")->subject().at("OU"), kTestOrp);
    EXPECT_EQ(openStore("noou.p12")->subject().count("OU"), 0u);
}

TEST(CertificateTest, ValidityIsReadAsLocalStandardTime) {
    const auto good = openStore("good.p12");  // 2020-01-01 00:00:00 to 2049-07-01 12:00:00
    {
        TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
        // Summer and winter alike: one hour ahead of UTC.
        EXPECT_EQ(good->notBefore(), utcTime(2019, 12, 31, 23, 0, 0));
        EXPECT_EQ(good->notAfter(), utcTime(2049, 7, 1, 11, 0, 0));
    }
    TimeZone zone("UTC0");
    const std::time_t end = utcTime(2049, 7, 1, 12, 0, 0);
    EXPECT_EQ(good->notAfter(), end);
    EXPECT_NEAR(good->daysToExpiry(end - 1), 1.0 / 86400, 1e-12);
    EXPECT_EQ(good->daysToExpiry(end), 0.0);
    EXPECT_NEAR(good->daysToExpiry(end + 86400 * 2), -2.0, 1e-12);
    EXPECT_EQ(good->daysToExpiry(-1), 0.0);
    EXPECT_TRUE(good->isValid());

    const auto expired = openStore("expired.p12");
    EXPECT_LT(expired->daysToExpiry(), 0.0);
    EXPECT_FALSE(expired->isValid());
}

TEST(CertificateTest, Asn1TimesWithTheirPivotAndMalformedTextsRefused) {
    struct Case {
        int type;
        std::string text;
        std::vector<int> fields;  // year, month, day, hour, minute, second; empty: refused
    } const cases[] = {
        {V_ASN1_UTCTIME, "491231235959Z", {2049, 12, 31, 23, 59, 59}},
        {V_ASN1_UTCTIME, "700101000000Z", {1970, 1, 1, 0, 0, 0}},
        {V_ASN1_UTCTIME, "690615083005Z", {2069, 6, 15, 8, 30, 5}},
        {V_ASN1_UTCTIME, "491231235959+0100", {2049, 12, 31, 23, 59, 59}},  // the offset is not read
        {V_ASN1_UTCTIME, "491231235959", {2049, 12, 31, 23, 59, 59}},
        {V_ASN1_GENERALIZEDTIME, "20491231235959Z", {2049, 12, 31, 23, 59, 59}},
        {V_ASN1_GENERALIZEDTIME, "20491231235959.5Z", {2049, 12, 31, 23, 59, 59}},
        {V_ASN1_UTCTIME, "4912312359Z", {}},
        {V_ASN1_UTCTIME, "", {}},
        {V_ASN1_GENERALIZEDTIME, "491231235959Z", {}},
        {V_ASN1_UTCTIME, "49123123595XZ", {}},
        {V_ASN1_UTCTIME, "49-231235959Z", {}},
        {V_ASN1_UTCTIME, "491331235959Z", {}},
        {V_ASN1_UTCTIME, "491200235959Z", {}},
        {V_ASN1_UTCTIME, "491231245959Z", {}},
        {V_ASN1_OCTET_STRING, "20491231235959Z", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int f[6] = {-1, -1, -1, -1, -1, -1};
        const auto time = asn1(c.type, c.text);
        const bool read = !c.fields.empty();
        EXPECT_EQ(OpenSSL::parseAsn1Time(time.get(), f[0], f[1], f[2], f[3], f[4], f[5]), read);
        EXPECT_EQ(std::vector<int>(f, f + 6), read ? c.fields : std::vector<int>(6, -1));
    }
}

TEST(CertificateTest, ValuesComeOutInUtf8) {
    EXPECT_EQ(OpenSSL::asn1ToString(asn1(V_ASN1_UTF8STRING, std::string("a\0b", 3)).get()),
              std::string("a\0b", 3));
    EXPECT_EQ(OpenSSL::asn1ToString(asn1(V_ASN1_PRINTABLESTRING, "Firma 1").get()), "Firma 1");
    EXPECT_EQ(OpenSSL::asn1ToString(asn1(V_ASN1_BMPSTRING, std::string("\x01\x7d\x00\x41", 4)).get()), "ŽA");
    // An odd byte count is no BMPString: an empty value, not an exception.
    EXPECT_EQ(OpenSSL::asn1ToString(asn1(V_ASN1_BMPSTRING, std::string("\x01\x7d\x00", 3)).get()), "");
}

TEST(DigestTest, KnownDigests) {
    struct Case {
        std::string text;
        const char* digest;
    } const cases[] = {
        {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
        {"admin", "jGl25bVBBBW96Qi9Te4V37Fnqchz/Eu4qB9vKrRIqRg="},
        // Windows-1250 bytes are hashed as they are: "čšž" is E8 9A 9E.
        {W1250("čšž").str(), "68286NNzN4aeeoCBMBvoz+Ztco7l4DMW+U2vP5piacE="},
        {std::string("a\0b", 3), "WbJxrhu8sdMdQZKYF/Sxb7Q5608xUgta0dXOmJIKcTg="},
    };
    for (const auto& c : cases) EXPECT_EQ(OpenSSL::sha256Base64(c.text), c.digest) << c.text;
}

// Passwords set from now on: salted and slow, and never taken for the old digest by an older
// program, which compares the unsalted Base64 digest byte for byte.
TEST(DigestTest, SaltedPasswordDigests) {
    const std::string password = "Heslo\x80\x9e";
    const std::string one = OpenSSL::passwordDigest(password), two = OpenSSL::passwordDigest(password);
    EXPECT_NE(one, two);  // each its own salt
    EXPECT_EQ(one.rfind("$pbkdf2-sha256$100000$", 0), 0u) << one;
    EXPECT_NE(one, OpenSSL::sha256Base64(password));
    struct Case {
        std::string typed, stored;
        OpenSSL::PasswordMatch match;
    };
    const std::string key = one.substr(one.rfind('$') + 1);
    const std::string head = one.substr(0, one.rfind('$') + 1);
    const Case cases[] = {
        {password, one, OpenSSL::PasswordMatch::yes},
        {password, two, OpenSSL::PasswordMatch::yes},
        {"heslo\x80\x9e", one, OpenSSL::PasswordMatch::no},
        {"", OpenSSL::passwordDigest(""), OpenSSL::PasswordMatch::yes},
        {password, OpenSSL::sha256Base64(password), OpenSSL::PasswordMatch::old},
        {"x", OpenSSL::sha256Base64(password), OpenSSL::PasswordMatch::no},
        {"", "", OpenSSL::PasswordMatch::no},  // an empty digest lets nobody in
        {password, head + key.substr(1), OpenSSL::PasswordMatch::no},
        {password, head + key + "!", OpenSSL::PasswordMatch::no},
        {password, "$pbkdf2-sha256$0$" + one.substr(22), OpenSSL::PasswordMatch::no},
        {password, "$pbkdf2-sha256$99999999999$" + one.substr(22), OpenSSL::PasswordMatch::no},
        {password, "$pbkdf2-sha256$", OpenSSL::PasswordMatch::no},
    };
    for (const auto& c : cases) EXPECT_EQ(OpenSSL::checkPassword(c.typed, c.stored), c.match) << c.stored;
}

TEST(DigestTest, DefaultUsersHaveTheDigestsOfTheirDefaultPasswords) {
    const char* passwords[] = {"admin", "manager", "user"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(OpenSSL::sha256Base64(passwords[i]), zelvo::defaults::kUserDigests[i]) << i;
    }
}

class RecordingLog final : public Log {
  public:
    void log(std::int16_t, const std::string& line) override { text += line + "\n"; }
    std::string text;
};

// Runs in a fresh process so that the providers load with the module folder pointing nowhere.
TEST(CertificateDeathTest, MissingLegacyProviderIsNamedWhenAnOldKeystoreFails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string legacy = Keystores::get().bytes("legacy.p12");
            const std::string good = Keystores::get().bytes("good.p12");
            setenv("OPENSSL_MODULES", "/nonexistent", 1);
            RecordingLog log;
            LogLocator::set(&log);
            int status = 0;
            try {
                open(legacy, "heslo");
                status = 1;
            } catch (const OpenSSLException& e) {
                if (std::string(e.what()) != "P12 could not be loaded (OpenSSL legacy provider missing)")
                    status = 2;
            }
            try {
                open(good, "heslo");
            } catch (const std::exception&) {
                status = 3;
            }
            if (log.text.find("legacy provider could not be loaded") == std::string::npos) status = 4;
            std::exit(status);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
