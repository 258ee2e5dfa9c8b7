// The authentication record of the cash register: its keystore, the typed password and the certificate alias.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge/identity/OpenSSLv2.h"

namespace zelvo::identity {

class AuthData {
  public:
    AuthData(std::vector<unsigned char> data, std::string password, const std::string& certificateAlias);

    std::string certificateAlias() const { return CertificateAlias; }
    const std::vector<unsigned char>& data() const { return Data; }
    const std::string& password() const { return password_; }

    // Keeps the alias only as 16 or 17 digits (separators dropped), otherwise empty; never fails.
    void setCertificateAlias(const std::string& alias);
    // A new certificate on every call; throws what OpenSSL::Certificate throws.
    std::unique_ptr<OpenSSL::Certificate> openCertificate() const;

  private:
    std::vector<unsigned char> Data;
    std::string password_;
    std::string CertificateAlias;
};

}  // namespace zelvo::identity
