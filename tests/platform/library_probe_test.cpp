/*
 * Checks the probe that tries a list of shared libraries in order and returns the first that does
 * not load, or nullopt, using the OpenSSL names the platform code itself supplies.
 */
#include <gtest/gtest.h>

#include "platform/LibraryProbe.h"

using platform::firstMissingLibrary;

TEST(LibraryProbe, TheLinkedOpenSslLibrariesLoad) {
    const auto names = platform::openSslLibraryNames();
    ASSERT_EQ(names.size(), 2u);
    // rfind with position 0 is a prefix test, which leaves the version suffix open.
    EXPECT_EQ(names[0].rfind("libcrypto.so.", 0), 0u);
    EXPECT_EQ(names[1].rfind("libssl.so.", 0), 0u);
    EXPECT_EQ(firstMissingLibrary(names), std::nullopt);
}

TEST(LibraryProbe, NamesTheFirstLibraryThatDoesNotLoad) {
    const std::string crypto = platform::openSslLibraryNames()[0];
    const std::string ssl = platform::openSslLibraryNames()[1];
    struct Case {
        std::vector<std::string> names;
        std::optional<std::string> missing;
    };
    // Order decides: with both missing, the crypto name is returned, and a loadable second library
    // does not hide a missing first. An empty list has nothing missing.
    const Case cases[] = {
        {{crypto, "libzelvo-missing-ssl.so.3"}, "libzelvo-missing-ssl.so.3"},
        {{"libzelvo-missing-crypto.so.3", "libzelvo-missing-ssl.so.3"}, "libzelvo-missing-crypto.so.3"},
        {{"libzelvo-missing-crypto.so.3", ssl}, "libzelvo-missing-crypto.so.3"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(firstMissingLibrary(c.names), c.missing);
}
