/*
 * Pins passwordDigest to fixed expected texts, so a change of algorithm, byte encoding or output
 * form fails here, and ties the built-in user digests to the passwords they stand for.
 */
#include <gtest/gtest.h>

#include <string>

#include "bridge/config/ConfigDefaults.h"
#include "bridge/config/PasswordDigest.h"
#include "bridge/core/Cp1250Literal.h"

namespace zelvo {
namespace {

TEST(PasswordDigestTest, KnownDigests) {
    struct Case {
        std::string password;
        const char* digest;
    } const cases[] = {
        {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
        {"admin", "jGl25bVBBBW96Qi9Te4V37Fnqchz/Eu4qB9vKrRIqRg="},
        // Windows-1250 bytes are hashed, not UTF-8: "čšž" is E8 9A 9E.
        {W1250("čšž").str(), "68286NNzN4aeeoCBMBvoz+Ztco7l4DMW+U2vP5piacE="},
    };
    for (const auto& c : cases) EXPECT_EQ(passwordDigest(c.password), c.digest) << c.password;
}

TEST(PasswordDigestTest, DefaultUsersHaveTheDigestsOfTheirDefaultPasswords) {
    const char* passwords[] = {"admin", "manager", "user"};
    // Passwords and kUserDigests are paired by index, so the order here must follow that table's.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(passwordDigest(passwords[i]), defaults::kUserDigests[i]) << i;
    }
}

}  // namespace
}  // namespace zelvo
