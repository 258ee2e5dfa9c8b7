/*
 * Checks how an authentication record filters its alias and opens its keystore. The keystores are
 * made by openssl on first use, and keystore() turns one into the bytes AuthData takes. Failures
 * to open must reach the caller with their exception type.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/identity/AuthData.h"
#include "tests/bridge/identity/Keystores.h"

using zelvo::identity::OpenSSLException;
namespace OpenSSL = zelvo::identity::OpenSSL;

namespace {

std::vector<unsigned char> keystore(const std::string& name) {
    const std::string bytes = Keystores::get().bytes(name);
    return {bytes.begin(), bytes.end()};
}

TEST(AuthDataTest, AliasIsKeptOnlyAsARegisterCode) {
    // Other characters are dropped before the length is judged: ORP-8881234567890000 leaves 16
    // digits and is kept. Too many digits give an empty alias, not a shortened one.
    struct Case {
        const char* alias;
        const char* stored;
    } const cases[] = {
        {"88812345678900001", "88812345678900001"},
        {"8881234567890000", "8881234567890000"},
        {"ORP-8881234567890000", "8881234567890000"},
        {"888 1234 5678 9000 01", "88812345678900001"},
        {"888123456789000", ""},     // 15 digits
        {"888123456789000012", ""},  // 18 digits
        {"ORP-888123456789000012", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zelvo::identity::AuthData({}, "", c.alias).certificateAlias(), c.stored) << c.alias;
    }
}

TEST(AuthDataTest, EachOpeningGivesItsOwnCertificate) {
    const zelvo::identity::AuthData auth(keystore("good.p12"), kTestPassword, kTestOrp);
    auto first = auth.openCertificate();
    auto second = auth.openCertificate();
    ASSERT_NE(first.get(), second.get());
    // The second certificate must stay usable after the first is freed.
    first.reset();
    EXPECT_EQ(second->subject().at("OU"), kTestOrp);
}

TEST(AuthDataTest, OpeningFailuresPassThrough) {
    EXPECT_THROW(zelvo::identity::AuthData(keystore("good.p12"), "zle", kTestOrp).openCertificate(),
                 OpenSSL::X509PasswordException);
    EXPECT_THROW(zelvo::identity::AuthData({}, kTestPassword, kTestOrp).openCertificate(), OpenSSLException);
}

}  // namespace
