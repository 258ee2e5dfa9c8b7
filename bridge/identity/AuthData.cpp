/*
 * Holds the keystore bytes with the password that belongs to them and opens a certificate from the
 * two on request. The constructor sends the alias through the same setter later callers use, so
 * the stored alias is either 16 or 17 digits or empty.
 */
#include "bridge/identity/AuthData.h"

#include <climits>
#include <utility>

#include "bridge/core/Utils.h"

namespace zelvo::identity {

using zelvo::core::digitsOnly;
using zelvo::core::isAllDigits;

namespace {

bool isRegisterCodeLength(std::size_t length) { return length == 16 || length == 17; }

}  // namespace

AuthData::AuthData(std::vector<unsigned char> data, std::string password, const std::string& certificateAlias)
    : Data(std::move(data)), password_(std::move(password)) {
    setCertificateAlias(certificateAlias);
}

void AuthData::setCertificateAlias(const std::string& alias) {
    if (isAllDigits(alias) && isRegisterCodeLength(alias.size())) {
        CertificateAlias = alias;
        return;
    }
    // A 17-digit code split by dashes keeps its 17 digits; text with only 15 digits ends as an
    // empty alias.
    std::string digits = digitsOnly(alias);
    CertificateAlias = isRegisterCodeLength(digits.size()) ? std::move(digits) : std::string();
}

std::unique_ptr<OpenSSL::Certificate> AuthData::openCertificate() const {
    // A keystore beyond the library's int count cannot be one; it fails like empty bytes.
    const int length = Data.size() > static_cast<std::size_t>(INT_MAX) ? 0 : static_cast<int>(Data.size());
    return std::make_unique<OpenSSL::Certificate>(Data.data(), length, password_);
}

}  // namespace zelvo::identity
