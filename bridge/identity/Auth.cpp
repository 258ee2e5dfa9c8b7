/*
 * Loads two XML files, one with an encoded keystore and one describing a cash register, and
 * decides whether they belong together. The constructor checks and parses both or throws, so the
 * other methods can count on loaded documents. Those methods extract their data anew at each call.
 * verifyIdentity joins the two sides through the certificate and turns a std::runtime_error into a
 * message and false.
 */
#include "bridge/identity/Auth.h"

#include <sys/stat.h>

#include <fstream>

#include "bridge/bill/XmlNode.h"
#include "bridge/core/Base64.h"
#include "bridge/core/FmException.h"
#include "bridge/identity/IdentityReader.h"
#include "platform/Cp1250Literal.h"

using zelvo::bill::findXmlNode;

namespace zelvo::identity {

using zelvo::core::base64Decode;
using zelvo::core::FmException;
namespace code = zelvo::core::code;

namespace {

constexpr std::int16_t kFileFault = code::kIdentityFileFault;
constexpr std::int16_t kFormatFault = code::kIdentityFormat;

// Only a regular file counts (links followed): a folder is no file, and a FIFO or device would block
// the loading thread. A path with a zero byte would name another file, so it names none.
bool fileExists(const std::string& path) {
    if (path.find('\0') != std::string::npos) return false;
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Read whole up to the size cap: a larger file is refused before the parser holds it in memory.
void load(pugi::xml_document& document, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // One byte more than the cap tells a file of exactly the cap, which passes, from a larger one,
    // without asking for its size.
    std::string bytes(kMaxIdentityXmlBytes + 1, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A short read sets the stream's fail state, but gcount still tells how much arrived. A file
    // that could not be opened gives zero bytes, which the parser refuses.
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > kMaxIdentityXmlBytes ||
        !document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto)) {
        throw FmException(kFileFault, W1250("Xml data sa nepodarilo načítať").str());
    }
}

}  // namespace

Auth::Auth(const std::string& authPath, const std::string& identityPath, const std::string& password)
    : certificatePassword(password) {
    // Both paths are checked before either file is parsed, so a missing identity file is reported
    // ahead of a malformed authentication file.
    if (!fileExists(authPath)) {
        throw FmException(kFileFault, W1250("Autentifikačný úbor: '").str() + authPath + "' neexistuje!");
    }
    if (!fileExists(identityPath)) {
        throw FmException(kFileFault, W1250("Identifikačný súbor: '").str() + identityPath + "' neexistuje!");
    }
    load(authDocument, authPath);
    load(identityDocument, identityPath);
}

AuthData Auth::parseAuth() const {
    const pugi::xml_node root = authDocument.document_element();
    const pugi::xml_node data = findXmlNode("Data", root);
    const pugi::xml_node alias = findXmlNode("CertificateAlias", root);
    const pugi::xml_node storeType = findXmlNode("KeyStoreType", root);
    // Tests presence only: an empty element passes and yields an empty string. KeyStoreType has to
    // exist, though its text is not read.
    if (!data || !alias || !storeType) {
        throw FmException(kFormatFault, W1250("Xml dokument nie je v správnom formáte").str());
    }
    return AuthData(base64Decode(data.text().as_string("")), certificatePassword, alias.text().as_string(""));
}

// On false, message holds the reason; on true it is left as it was. Exceptions not derived from
// std::runtime_error pass to the caller.
bool Auth::verifyIdentity(std::string& message) const {
    try {
        const AuthData auth = parseAuth();
        const std::unique_ptr<IdentityData> identity = parseIdentityData(identityDocument);
        // Opened before the identity is looked at: a keystore or password fault is the one reported.
        const std::unique_ptr<OpenSSL::Certificate> certificate = auth.openCertificate();
        if (!identity) {
            message = "Bad xml structure";
            return false;
        }
        const std::string certificateOrp = readCertificateInfo(*certificate);
        const OrganizationUnit& unit = identity->organizationUnit();
        const bill::PhysicalAddress& seat = identity->physicalAddress();
        const bool complete = !identity->dic().empty() && !identity->corporateBodyFullName().empty() &&
                              !unit.cashRegisterCode().empty() && identity->hasCashRegisterType() &&
                              !seat.country().empty() && !seat.municipality().empty() &&
                              !seat.streetName().empty();
        // Alias, register code and the certificate's OU must all be equal: "A1", "A1", "A2" fails.
        // An incomplete identity gets the same message.
        if (!complete || auth.certificateAlias() != unit.cashRegisterCode() ||
            unit.cashRegisterCode() != certificateOrp) {
            message = W1250("ORP sa nezhodujú");
            return false;
        }
        // Tested last, so a certificate that is both foreign and invalid is reported as a
        // mismatch.
        if (!certificate->isValid()) {
            message = W1250("Certifikát je neplatný");
            return false;
        }
        return true;
    } catch (const std::runtime_error& e) {
        message = e.what();
        return false;
    }
}

// The caller owns the result and must test it for null, as verifyIdentity does.
std::unique_ptr<IdentityData> Auth::identityData() const { return parseIdentityData(identityDocument); }

std::string readCertificateInfo(const OpenSSL::Certificate& certificate) {
    const OpenSSL::NameMap subject = certificate.subject();
    const auto found = subject.find("OU");
    // A subject without OU gives an empty string, which cannot match in verifyIdentity because an
    // empty register code already counts as incomplete.
    return found == subject.end() ? std::string() : found->second;
}

}  // namespace zelvo::identity
