/*
 * Checks how keystores are opened and read through OpenSSL::Certificate, and how the free
 * functions beside it turn ASN.1 times, ASN.1 strings and passwords into plain values. Stores come
 * ready-made from Keystores, or are put together in memory by craftedKey and keystoreWith when
 * they need an unusual key encryption. In the tables of keystores an empty message means the store
 * must open; otherwise the exception's exact text is compared, so rewording a message breaks these
 * tests. The time zone and OpenSSL's module folder are state of the whole process: the first is
 * set for a scope, the second only in a child process.
 */
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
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

using zelvo::identity::OpenSSLException;
namespace OpenSSL = zelvo::identity::OpenSSL;

using zelvo::core::base64Encode;
using zelvo::core::Log;
using zelvo::core::LogLocator;

namespace {

// The size travels with the pointer because DER is binary and may hold zero bytes. Failures reach
// the caller as exceptions from the constructor, so a test that expects one wraps this call.
std::unique_ptr<OpenSSL::Certificate> open(const std::string& bytes, const std::string& password) {
    return std::make_unique<OpenSSL::Certificate>(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                  static_cast<int>(bytes.size()), password);
}

// The default password suits only stores made with kTestPassword; for any other store, pass its
// own.
std::unique_ptr<OpenSSL::Certificate> openStore(const std::string& name,
                                                const std::string& password = kTestPassword) {
    return open(Keystores::get().bytes(name), password);
}

using TimeZone = test_support::ScopedTimeZone;

using test_support::utcTime;

// ASN1_STRING comes from OpenSSL's allocator, so unique_ptr needs this deleter in place of delete.
struct Asn1Free {
    void operator()(ASN1_STRING* s) const { ASN1_STRING_free(s); }
};
using Asn1Ptr = std::unique_ptr<ASN1_STRING, Asn1Free>;

// Builds a value of any ASN.1 type from raw bytes, even bytes that type does not permit, which the
// tests of malformed input depend on. ASN1_STRING_set copies the bytes with their given length, so
// embedded zeros survive and `bytes` may be a temporary.
Asn1Ptr asn1(int type, const std::string& bytes) {
    Asn1Ptr value(ASN1_STRING_type_new(type));
    ASN1_STRING_set(value.get(), bytes.data(), static_cast<int>(bytes.size()));
    return value;
}

// Each row fixes both the outcome and the kind of exception. The password of twelve bytes,
// "heslo", a zero and "zvysok", opens the store made for "heslo" because only the part before the
// zero counts.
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
        // A wrong kind of exception fails even when its text is right: a row marked -1 can equal
        // neither 1 nor 0 in the first handler, and a row marked 0 or 1 cannot equal -1 in the
        // second.
        try {
            open(c.bytes, c.password);
            // ADD_FAILURE does not leave the test, so the remaining rows still run.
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

// A keystore of the leaf certificate and `key` as its shrouded key, protected by a MAC of one iteration
// with the test password: what a maker may put together with any key encryption.
std::string keystoreWith(X509_SIG* key) {
    const std::string certificate = Keystores::get().bytes("good.der");
    // d2i_X509 moves the pointer it is given past what it read, so it gets a separate variable and
    // not the string's own data.
    const auto* certificateBytes = reinterpret_cast<const unsigned char*>(certificate.data());
    X509* leaf = d2i_X509(nullptr, &certificateBytes, static_cast<long>(certificate.size()));
    STACK_OF(PKCS12_SAFEBAG)* bags = sk_PKCS12_SAFEBAG_new_null();
    // The certificate is encoded into its bag, so `leaf` stays ours and is freed below.
    sk_PKCS12_SAFEBAG_push(bags, PKCS12_SAFEBAG_create_cert(leaf));
    // The "0" in the name is OpenSSL's mark for a transfer of ownership: the bag takes `key` and
    // frees it with the other bags. A caller must neither free it nor use it again.
    sk_PKCS12_SAFEBAG_push(bags, PKCS12_SAFEBAG_create0_pkcs8(key));
    STACK_OF(PKCS7)* safes = nullptr;
    PKCS12_add_safe(&safes, bags, -1, 0, nullptr);  // the bags as plain data: only the key is encrypted
    PKCS12* p12 = PKCS12_add_safes(safes, 0);
    // A length of -1 makes OpenSSL measure the password as a C string. The null salt with length 0
    // asks for a random one, so two calls give different bytes.
    PKCS12_set_mac(p12, kTestPassword.c_str(), -1, nullptr, 0, 1, EVP_sha256());
    unsigned char* der = nullptr;
    // With `der` null, i2d_PKCS12 allocates the buffer itself, hence the OPENSSL_free below. It
    // returns a negative length on failure, which becomes an empty string that the caller asserts
    // against.
    const int length = i2d_PKCS12(p12, &der);
    std::string bytes(reinterpret_cast<const char*>(der), length > 0 ? length : 0);
    OPENSSL_free(der);
    PKCS12_free(p12);
    sk_PKCS7_pop_free(safes, PKCS7_free);
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    X509_free(leaf);
    return bytes;
}

// scrypt.p8, the leaf key the openssl command encrypted with scrypt.
X509_SIG* scryptKey() {
    const std::string der = Keystores::get().bytes("scrypt.p8");
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    return d2i_X509_SIG(nullptr, &bytes, static_cast<long>(der.size()));
}

// A key encrypted by PBES2 with `keyFunction` over 32 bytes of nothing: nothing is derived to make it, so
// any cost can be asked for.
X509_SIG* craftedKey(X509_ALGOR* keyFunction) {
    // Takes ownership of `keyFunction`: it replaces the one PBE2PARAM_new allocated and is freed
    // along with pbe2 once that is encoded. The result passes to the caller, here always on to
    // keystoreWith.
    PBE2PARAM* pbe2 = PBE2PARAM_new();
    X509_ALGOR_free(pbe2->keyfunc);
    pbe2->keyfunc = keyFunction;
    unsigned char iv[16] = {};
    ASN1_TYPE* ivType = ASN1_TYPE_new();
    ASN1_OCTET_STRING* ivString = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(ivString, iv, sizeof iv);
    // ivType owns ivString from here on, and pbe2 owns ivType once it is the cipher's parameter,
    // so neither is freed separately.
    ASN1_TYPE_set(ivType, V_ASN1_OCTET_STRING, ivString);
    X509_ALGOR_set0(pbe2->encryption, OBJ_nid2obj(NID_aes_256_cbc), V_ASN1_OCTET_STRING, nullptr);
    // X509_ALGOR_set0 left a parameter with no value; it is freed before the one carrying the IV
    // takes its place, or it would leak.
    ASN1_TYPE_free(pbe2->encryption->parameter);
    pbe2->encryption->parameter = ivType;
    ASN1_STRING* encoded = ASN1_item_pack(pbe2, ASN1_ITEM_rptr(PBE2PARAM), nullptr);
    PBE2PARAM_free(pbe2);
    X509_SIG* key = X509_SIG_new();
    X509_ALGOR* algorithm = nullptr;
    ASN1_OCTET_STRING* digest = nullptr;
    // Both pointers lead into `key` and are filled in place; they must not be freed.
    X509_SIG_getm(key, &algorithm, &digest);
    X509_ALGOR_set0(algorithm, OBJ_nid2obj(NID_pbes2), V_ASN1_SEQUENCE, encoded);
    const std::string nothing(32, '\0');
    ASN1_OCTET_STRING_set(digest, reinterpret_cast<const unsigned char*>(nothing.data()), 32);
    return key;
}

// The three costs are written as given, without a check, so that values no real derivation could
// use still reach the code under test. The salt is eight zero bytes, since no key is ever derived
// from it.
X509_ALGOR* scryptFunction(long n, long r, long p) {
    SCRYPT_PARAMS* params = SCRYPT_PARAMS_new();
    const unsigned char salt[8] = {};
    ASN1_OCTET_STRING_set(params->salt, salt, sizeof salt);
    ASN1_INTEGER_set(params->costParameter, n);
    ASN1_INTEGER_set(params->blockSize, r);
    ASN1_INTEGER_set(params->parallelizationParameter, p);
    X509_ALGOR* function = X509_ALGOR_new();
    X509_ALGOR_set0(function, OBJ_nid2obj(NID_id_scrypt), V_ASN1_SEQUENCE,
                    ASN1_item_pack(params, ASN1_ITEM_rptr(SCRYPT_PARAMS), nullptr));
    SCRYPT_PARAMS_free(params);
    return function;
}

// V_ASN1_UNDEF leaves the parameters out altogether. With the scrypt identifier this gives an
// scrypt function that has no costs to read; with another identifier, a function that is refused
// by its name.
X509_ALGOR* namedFunction(int nid) {
    X509_ALGOR* function = X509_ALGOR_new();
    X509_ALGOR_set0(function, OBJ_nid2obj(nid), V_ASN1_UNDEF, nullptr);
    return function;
}

// Each cost is weighed before any key is derived: a case that derived would take from minutes to hours.
TEST(CertificateTest, KeyFunctionsAreWeighedBeforeAnyKeyIsDerived) {
    // scrypt is weighed as 4 * N * r * p: 4 * 16384 * 8 * 1000 = 524288000, far above 600000,
    // while p=1 would give 524288 and pass. Three costs of 2^62 would overflow any 64-bit product,
    // so the figure reported for them is a ceiling, 4398046511104 = 2^42.
    struct Case {
        const char* what;
        X509_SIG* key;
        std::string message;  // empty: opens
    } const cases[] = {
        {"scrypt as the openssl command makes it", scryptKey(), ""},
        {"scrypt with p=1000", craftedKey(scryptFunction(16384, 8, 1000)),
         "P12 could not be loaded: iteration count 524288000 above the limit of 600000"},
        {"scrypt with a cost past any integer", craftedKey(scryptFunction(1L << 62, 1L << 62, 1L << 62)),
         "P12 could not be loaded: iteration count 4398046511104 above the limit of 600000"},
        {"scrypt without parameters", craftedKey(namedFunction(NID_id_scrypt)),
         "P12 could not be loaded: unreadable scrypt parameters"},
        {"another key function", craftedKey(namedFunction(NID_hmacWithSHA256)),
         "P12 could not be loaded: key derivation function hmacWithSHA256 not allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Consumes c.key, so each key in the table can be used for one store only.
        const std::string bytes = keystoreWith(c.key);
        ASSERT_FALSE(bytes.empty());
        if (c.message.empty()) {
            // Reading the subject shows that the leaf certificate came out of the store as well as
            // that it opened.
            EXPECT_EQ(open(bytes, kTestPassword)->subject().at("OU"), kTestOrp);
            continue;
        }
        try {
            open(bytes, kTestPassword);
            ADD_FAILURE() << "opened";
        } catch (const OpenSSLException& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

// The whole maps are compared, so an extra or missing name fails too. A type that is absent from
// the certificate has no entry at all, not an empty one.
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
        // In POSIX notation CET-1 lies one hour ahead of UTC, with summer time from the last
        // Sunday of March to that of October. Were summer time applied, notAfter would be 10:00
        // UTC instead of 11:00.
        TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
        // Summer and winter alike: one hour ahead of UTC.
        EXPECT_EQ(good->notBefore(), utcTime(2019, 12, 31, 23, 0, 0));
        EXPECT_EQ(good->notAfter(), utcTime(2049, 7, 1, 11, 0, 0));
    }
    // The same object now gives 12:00 UTC where it gave 11:00 above: the stored text is converted
    // in the zone in force at the call, not when the store was opened.
    TimeZone zone("UTC0");
    const std::time_t end = utcTime(2049, 7, 1, 12, 0, 0);
    EXPECT_EQ(good->notAfter(), end);
    // The result is a fraction of a day, positive before the end: one second left is 1/86400.
    EXPECT_NEAR(good->daysToExpiry(end - 1), 1.0 / 86400, 1e-12);
    EXPECT_EQ(good->daysToExpiry(end), 0.0);
    EXPECT_NEAR(good->daysToExpiry(end + 86400 * 2), -2.0, 1e-12);
    // -1 is what std::time returns when it has no time to give; it counts as zero days, not as a
    // date in 1969.
    EXPECT_EQ(good->daysToExpiry(-1), 0.0);
    EXPECT_TRUE(good->isValid());

    const auto expired = openStore("expired.p12");
    EXPECT_LT(expired->daysToExpiry(), 0.0);
    EXPECT_FALSE(expired->isValid());
}

// Two-digit years turn between 69 and 70: "69" is 2069, "70" is 1970. Refused are texts without
// seconds, empty ones, a two-digit year under the four-digit type, non-digits, month 13, day 00,
// hour 24, and a good text in a string that is no time type.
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
        // -1 is no valid field, so it shows whether a refused text left all six outputs untouched,
        // even when the fault lies in its last digits.
        int f[6] = {-1, -1, -1, -1, -1, -1};
        const auto time = asn1(c.type, c.text);
        const bool read = !c.fields.empty();
        EXPECT_EQ(OpenSSL::parseAsn1Time(time.get(), f[0], f[1], f[2], f[3], f[4], f[5]), read);
        EXPECT_EQ(std::vector<int>(f, f + 6), read ? c.fields : std::vector<int>(6, -1));
    }
}

TEST(CertificateTest, ValuesComeOutInUtf8) {
    // The zero byte must survive, which it would not if the value were treated as a C string.
    EXPECT_EQ(OpenSSL::asn1ToString(asn1(V_ASN1_UTF8STRING, std::string("a\0b", 3)).get()),
              std::string("a\0b", 3));
    EXPECT_EQ(OpenSSL::asn1ToString(asn1(V_ASN1_PRINTABLESTRING, "Firma 1").get()), "Firma 1");
    // BMPString holds two bytes a character, high byte first: 01 7D is U+017D, "Ž", and 00 41 is
    // "A".
    EXPECT_EQ(OpenSSL::asn1ToString(asn1(V_ASN1_BMPSTRING, std::string("\x01\x7d\x00\x41", 4)).get()), "ŽA");
    // An odd byte count is no BMPString: an empty value, not an exception.
    EXPECT_EQ(OpenSSL::asn1ToString(asn1(V_ASN1_BMPSTRING, std::string("\x01\x7d\x00", 3)).get()), "");
}

// Fixed values, since stored digests are compared with freshly computed ones: any change of
// encoding or hash would lock out existing users. The last row shows that hashing goes on past a
// zero byte.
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
    // The last two bytes are not valid UTF-8, so the password has to be taken as raw bytes.
    const std::string password = "Heslo\x80\x9e";
    const std::string one = OpenSSL::passwordDigest(password), two = OpenSSL::passwordDigest(password);
    EXPECT_NE(one, two);  // each its own salt
    EXPECT_EQ(one.rfind("$pbkdf2-sha256$100000$", 0), 0u) << one;
    EXPECT_NE(one, OpenSSL::sha256Base64(password));
    struct Case {
        std::string typed, stored;
        OpenSSL::PasswordMatch match;
    };
    // The derived key is what follows the last '$'; `head` keeps everything up to and including
    // that '$', so rows can damage the key alone.
    const std::string key = one.substr(one.rfind('$') + 1);
    const std::string head = one.substr(0, one.rfind('$') + 1);
    // An unsalted digest that matches gives `old`, not `yes`, so a caller can tell the two apart.
    // The damaged rows cover a key cut by one character, a trailing "!", an iteration count of 0,
    // one beyond 32 bits, and nothing after the name. The head "$pbkdf2-sha256$100000$" is 22
    // characters, so substr(22) keeps the rest intact and only the count differs.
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

// Digests are matched by position, so kUserDigests must keep the order admin, manager, user.
TEST(DigestTest, DefaultUsersHaveTheDigestsOfTheirDefaultPasswords) {
    const char* passwords[] = {"admin", "manager", "user"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(OpenSSL::sha256Base64(passwords[i]), zelvo::config::defaults::kUserDigests[i]) << i;
    }
}

// Joins all lines into one text, whatever their level, so that a test can search it for a phrase.
class RecordingLog final : public Log {
  public:
    void log(std::int16_t, const std::string& line) override { text += line + "\n"; }
    std::string text;
};

// Runs in a fresh process so that the providers load with the module folder pointing nowhere.
TEST(CertificateDeathTest, MissingLegacyProviderIsNamedWhenAnOldKeystoreFails) {
    // The threadsafe style runs the test binary anew for the child instead of only forking, so
    // OpenSSL has loaded nothing before OPENSSL_MODULES is set.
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
                // The old store goes first: its failure must name the missing provider. The exit
                // code tells which step failed: 1 opened, 2 wrong message, 3 modern store refused,
                // 4 nothing logged. A later failure overwrites an earlier number.
                open(legacy, "heslo");
                status = 1;
            } catch (const OpenSSLException& e) {
                if (std::string(e.what()) != "P12 could not be loaded (OpenSSL legacy provider missing)")
                    status = 2;
            }
            try {
                // A modern store needs no legacy algorithm, so the missing provider must not stop
                // it.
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
