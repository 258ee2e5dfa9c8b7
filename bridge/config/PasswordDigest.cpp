/*
 * Hashes the password in one OpenSSL call that leaves no context to free; the 32 digest bytes then
 * encode to 44 characters.
 */
#include "bridge/config/PasswordDigest.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "bridge/core/Base64.h"

namespace zelvo {

std::string passwordDigest(const std::string& password) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(password.data(), password.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 of a password failed");
    }
    return base64Encode(digest, length);
}

}  // namespace zelvo
