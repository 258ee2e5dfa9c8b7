// The eKasa identity import: the authentication and identification files with the keystore password.
#pragma once

#include <cstddef>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "bridge/identity/AuthData.h"
#include "bridge/identity/IdentityData.h"
#include "bridge/identity/OpenSSLv2.h"

namespace zelvo::identity {

// The largest identity or authentication file read: issued ones, keystore included, take some kilobytes.
inline constexpr std::size_t kMaxIdentityXmlBytes = 1 << 20;

class Auth {
  public:
    // Paths are 8-bit and reach the file system as they are. Throws FmException -1116 when a file is
    // missing (the authentication file is tested first) or does not load as XML.
    Auth(const std::string& authPath, const std::string& identityPath, const std::string& password);
    Auth(const Auth&) = delete;
    Auth& operator=(const Auth&) = delete;

    // FmException -1117 when Data, CertificateAlias or KeyStoreType is missing.
    AuthData parseAuth() const;
    // Whether both files agree with the certificate and the certificate is still valid; otherwise false with
    // `message` replaced by the reason. Failures of the std::runtime_error family become the message.
    bool verifyIdentity(std::string& message) const;
    std::string password() const { return certificatePassword; }
    // Read afresh on every call; empty when the identification file lacks a required element.
    std::unique_ptr<IdentityData> identityData() const;

  private:
    pugi::xml_document authDocument;
    pugi::xml_document identityDocument;
    std::string certificatePassword;
};

// The register code (ORP) the certificate was issued for: its subject's OU, or empty.
std::string readCertificateInfo(const OpenSSL::Certificate& certificate);

}  // namespace zelvo::identity
