/*
 * Checks the import of a register's identity, from two XML files on disk to one verdict.
 * Construction throws FmException when a file is missing or cannot be loaded as XML; everything
 * later, from the password to the validity of the certificate, is reported by verifyIdentity()
 * through its result and message. The fixture writes each pair of files into its own scratch
 * folder. The refusals are made from one consistent pair by small changes to the text, so that
 * each case points at a single rule.
 */
#include "bridge/identity/Auth.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "bridge/core/Base64.h"
#include "bridge/core/FmException.h"
#include "bridge/identity/IdentityHeader.h"
#include "platform/Cp1250Literal.h"
#include "tests/bridge/core/ScratchDir.h"
#include "tests/bridge/identity/IdentityFixtures.h"
#include "tests/bridge/identity/Keystores.h"

using zelvo::identity::identityHeaderText;

using zelvo::core::base64Encode;
using zelvo::core::FmException;

namespace {

std::string keystoreBase64(const std::string& name) {
    const std::string bytes = Keystores::get().bytes(name);
    return base64Encode(bytes.data(), bytes.size());
}

// Built during static initialization, so openssl already runs while the program starts. That works
// because Keystores::get() creates its instance on the first call, whatever the order of
// initialization.
const std::string kGoodAuth = authenticationXml(keystoreBase64("good.p12"), kTestOrp);

class AuthTest : public testing::Test {
  protected:
    // Writes both files and builds the import object from them.
    std::unique_ptr<zelvo::identity::Auth> make(const std::string& authXml, const std::string& identityXml,
                                                const std::string& password = kTestPassword) {
        // Each call overwrites the same two files, so the files of an import made earlier are gone
        // from the disk.
        ScratchDir::write(authPath(), authXml);
        ScratchDir::write(identityPath(), identityXml);
        return std::make_unique<zelvo::identity::Auth>(authPath(), identityPath(), password);
    }
    std::string authPath() const { return dir_.file("auth.xml"); }
    std::string identityPath() const { return dir_.file("ident.xml"); }

    // The -1116 text of a construction that must fail.
    static std::string constructionFault(const std::string& authPath, const std::string& identityPath) {
        // Only FmException is caught; another type leaves the function and fails the test. If the
        // construction succeeds, the failure is recorded and an empty text returned.
        try {
            zelvo::identity::Auth auth(authPath, identityPath, kTestPassword);
        } catch (const FmException& e) {
            EXPECT_EQ(e.code(), -1116);
            return e.what();
        }
        ADD_FAILURE() << "constructed";
        return {};
    }

    ScratchDir dir_;
};

TEST_F(AuthTest, VerdictOfTheWholeImport) {
    const std::string noDic = replaced(kIdentificationXml, "<ns:Dic>2020123456</ns:Dic>", "");
    // The angle brackets make the search match the complete element value and not a part of a
    // longer number.
    const std::string otherCode = replaced(kIdentificationXml, ">88812345678900001<", ">88812345678900002<");
    // The rows also fix which fault is named first: a wrong password wins over an incomplete
    // identification. The register code must agree in three places, the alias, the identification
    // and the certificate's OU. With 88812345678900002 in the first two and 88812345678900001 in
    // the certificate, the import is still refused. An alias of 15 digits is stored as empty and
    // so matches nothing.
    struct Case {
        const char* what;
        std::string auth;
        std::string identity;
        std::string password;
        std::string message;  // empty: valid
    } const cases[] = {
        {"consistent import", kGoodAuth, kIdentificationXml, kTestPassword, ""},
        {"legacy keystore", authenticationXml(keystoreBase64("legacy.p12"), kTestOrp), kIdentificationXml,
         kTestPassword, ""},
        {"store without password, any password", authenticationXml(keystoreBase64("empty.p12"), kTestOrp),
         kIdentificationXml, "cokolvek", ""},
        {"alias with separators", authenticationXml(keystoreBase64("good.p12"), "888-1234-5678-9000-01"),
         kIdentificationXml, kTestPassword, ""},
        {"first Data counts",
         replaced(kGoodAuth, "</a:KeyStore>", "<a:Data>bm90IGEga2V5c3RvcmU=</a:Data></a:KeyStore>"),
         kIdentificationXml, kTestPassword, ""},
        {"wrong password", kGoodAuth, kIdentificationXml, "zle", "Heslo k EET certifikatu je nespravne"},
        {"no password", kGoodAuth, kIdentificationXml, "", "Zadajte heslo k EET certifikatu"},
        {"wrong password, incomplete identification", kGoodAuth, noDic, "zle",
         "Heslo k EET certifikatu je nespravne"},
        {"incomplete identification", kGoodAuth, noDic, kTestPassword, "Bad xml structure"},
        {"refused identification value", kGoodAuth, replaced(kIdentificationXml, ">12345678<", ">1<"),
         kTestPassword, W1250("Hodnota IČO nie je podla wsdl šablóny")},
        {"no KeyStoreType", replaced(kGoodAuth, "<a:KeyStoreType>PKCS12</a:KeyStoreType>", ""),
         kIdentificationXml, kTestPassword, W1250("Xml dokument nie je v správnom formáte")},
        {"lower-case data", replaced(replaced(kGoodAuth, "<a:Data>", "<a:data>"), "</a:Data>", "</a:data>"),
         kIdentificationXml, kTestPassword, W1250("Xml dokument nie je v správnom formáte")},
        {"line break before the keystore", replaced(kGoodAuth, "<a:Data>", "<a:Data>\n"), kIdentificationXml,
         kTestPassword, "P12 could not be loaded"},
        {"keystore wrapped across lines",
         replaced(kGoodAuth, keystoreBase64("good.p12").substr(0, 64),
                  keystoreBase64("good.p12").substr(0, 64) + "\n"),
         kIdentificationXml, kTestPassword, W1250("Data nie sú typu pkcs")},
        {"no key in the store", authenticationXml(keystoreBase64("nokey.p12"), kTestOrp), kIdentificationXml,
         kTestPassword, "P12 could not be loaded"},
        {"alias of 15 digits", authenticationXml(keystoreBase64("good.p12"), "888123456789000"),
         kIdentificationXml, kTestPassword, W1250("ORP sa nezhodujú")},
        {"identification code differs", authenticationXml(keystoreBase64("good.p12"), "88812345678900002"),
         otherCode, kTestPassword, W1250("ORP sa nezhodujú")},
        {"certificate without OU", authenticationXml(keystoreBase64("noou.p12"), kTestOrp),
         kIdentificationXml, kTestPassword, W1250("ORP sa nezhodujú")},
        {"expired certificate", authenticationXml(keystoreBase64("expired.p12"), kTestOrp),
         kIdentificationXml, kTestPassword, W1250("Certifikát je neplatný")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto auth = make(c.auth, c.identity, c.password);
        // The marker text shows that a valid import leaves the caller's message alone, while a
        // refusal replaces it.
        std::string message = "unchanged";
        const bool valid = auth->verifyIdentity(message);
        EXPECT_EQ(valid, c.message.empty());
        EXPECT_EQ(message, c.message.empty() ? "unchanged" : c.message);
        // A second check on the same object gives the same answer.
        std::string again = "unchanged";
        EXPECT_EQ(auth->verifyIdentity(again), valid);
        EXPECT_EQ(again, message);
    }
}

TEST_F(AuthTest, ReadsTheAuthenticationRecordAndTheIdentity) {
    // The alias carries a prefix, so the code read back below shows that parseAuth() returns the
    // filtered alias and not the text of the file.
    const auto auth =
        make(authenticationXml(keystoreBase64("good.p12"), "ORP " + kTestOrp), kIdentificationXml);
    const zelvo::identity::AuthData data = auth->parseAuth();
    const std::string keystore = Keystores::get().bytes("good.p12");
    // Built from iterators because a keystore is binary: a zero byte inside it must not end the
    // comparison early.
    EXPECT_EQ(std::string(data.data().begin(), data.data().end()), keystore);
    EXPECT_EQ(data.certificateAlias(), kTestOrp);
    EXPECT_EQ(data.password(), kTestPassword);
    EXPECT_EQ(auth->password(), kTestPassword);

    auto first = auth->identityData();
    auto second = auth->identityData();
    ASSERT_TRUE(first && second);
    // Each call hands out an object of its own, so the two are compared by the header text they
    // produce and not by address.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(identityHeaderText(*first), identityHeaderText(*second));

    const auto incomplete = make(kGoodAuth, replaced(kIdentificationXml, "<ns:Dic>2020123456</ns:Dic>", ""));
    // An incomplete identification does not fail the construction. It shows only here, as a null
    // result the caller has to check for.
    EXPECT_EQ(incomplete->identityData(), nullptr);
}

TEST_F(AuthTest, ConstructionNamesTheFirstMissingOrUnreadableFile) {
    ScratchDir::write(authPath(), kGoodAuth);
    ScratchDir::write(identityPath(), kIdentificationXml);
    const std::string missing = dir_.file("chýba.xml");
    // Both files are missing, and the authentication file is the one named, so it is checked
    // first.
    EXPECT_EQ(constructionFault(missing, missing),
              W1250("Autentifikačný úbor: '").str() + missing + "' neexistuje!");
    EXPECT_EQ(constructionFault(authPath(), missing),
              W1250("Identifikačný súbor: '").str() + missing + "' neexistuje!");
    // A folder exists but is no regular file, and it gets the same text as a missing one.
    EXPECT_EQ(constructionFault(dir_.path(), identityPath()),
              W1250("Autentifikačný úbor: '").str() + dir_.path() + "' neexistuje!");
    // Opening a FIFO for reading blocks until a writer appears. It has to be refused by its kind
    // beforehand, or this test would hang.
    ASSERT_EQ(::mkfifo(dir_.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(constructionFault(authPath(), dir_.file("fifo")),
              W1250("Identifikačný súbor: '").str() + dir_.file("fifo") + "' neexistuje!");
    // A zero byte would cut the path short at another file; what() ends at that byte too.
    EXPECT_EQ(constructionFault(authPath() + std::string(1, '\0') + "x", identityPath()),
              W1250("Autentifikačný úbor: '").str() + authPath());

    const std::string notXml = W1250("Xml data sa nepodarilo načítať");
    // Well-formed but above the size cap: refused unparsed.
    const std::string oversize =
        "<a><!--" + std::string(zelvo::identity::kMaxIdentityXmlBytes, '-') + "--></a>";
    for (const std::string& content : {std::string("not xml <"), std::string("<?xml version=\"1.0\"?>"),
                                       std::string("<!-- only a comment -->"), std::string(), oversize}) {
        ScratchDir::write(dir_.file("bad.xml"), content);
        // The same content is tried in both roles. The text does not say which file was bad, and
        // the content is cut to 40 characters to keep a failure report readable.
        EXPECT_EQ(constructionFault(authPath(), dir_.file("bad.xml")), notXml) << content.substr(0, 40);
        EXPECT_EQ(constructionFault(dir_.file("bad.xml"), identityPath()), notXml) << content.substr(0, 40);
    }
}

TEST_F(AuthTest, EightBitPathsReachTheFileSystemAsTheyAre) {
    // In Windows-1250 the letter č is the single byte E8, so these names are not valid UTF-8. The
    // files are found only if the path goes to the file system byte for byte, without conversion.
    const std::string authPath = dir_.file(W1250("autentifikačné.xml"));
    const std::string identityPath = dir_.file(W1250("identifikačné.xml"));
    ScratchDir::write(authPath, kGoodAuth);
    ScratchDir::write(identityPath, kIdentificationXml);
    zelvo::identity::Auth auth(authPath, identityPath, kTestPassword);
    std::string message;
    // The message is streamed so that a failure shows the reason for the refusal.
    EXPECT_TRUE(auth.verifyIdentity(message)) << message;
}

}  // namespace
