// The bridge's calls into libcrypto: the cash register's PKCS#12 keystore and the users' password digest.
#pragma once

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <ctime>
#include <map>
#include <stdexcept>
#include <string>

namespace zelvo::identity {

// A keystore that cannot be opened; the texts are fixed and name neither the keystore nor the reason.
class OpenSSLException : public std::runtime_error {
  public:
    explicit OpenSSLException(const std::string& message) : std::runtime_error(message) {}
};

namespace OpenSSL {

class X509PasswordException : public OpenSSLException {
  public:
    X509PasswordException(const std::string& message, bool passwordMissing)
        : OpenSSLException(message), passwordMissing_(passwordMissing) {}
    // True when the keystore is protected and no password was given.
    bool isPasswordMissing() const noexcept { return passwordMissing_; }

  private:
    bool passwordMissing_;
};

// Attribute short name ("CN", "OU", ...) to its value in UTF-8; of repeated types the last one stays.
using NameMap = std::map<std::string, std::string>;

// The most key-derivation work a keystore may ask for in one derivation (its MAC, its encrypted
// certificates, its key), in PBKDF2-SHA256 iterations; scrypt's N·r·p is weighed against the same
// budget and any other key function is refused. Issued keystores use some thousands; one far above would
// hold the import for minutes.
inline constexpr long kMaxKeystoreIterations = 600000;

// Base64 of the SHA-256 of the text's bytes as stored: always 44 characters ending in one '='.
std::string sha256Base64(const std::string& text);

// A user's password as config.ini keeps it from now on: PBKDF2-HMAC-SHA256 with a random salt of 16
// bytes, "$pbkdf2-sha256$" + iterations + "$" + Base64 of the salt + "$" + Base64 of the 32-byte key.
// The '$' keeps it apart from the old unsalted digest, which is Base64 only.
inline constexpr int kPasswordIterations = 100000;
std::string passwordDigest(const std::string& password);

// How a typed password matches a stored digest: `old` when it matches an unsalted SHA-256 digest of
// the earlier form, which the caller replaces with passwordDigest.
enum class PasswordMatch { no, yes, old };
PasswordMatch checkPassword(const std::string& password, const std::string& stored);

// Reads a UTCTime (two-digit year, 70 is the pivot) or GeneralizedTime up to its seconds; the month stays
// 1-based. False, with the outputs untouched, for another type or a text too short or not digits there.
bool parseAsn1Time(const ASN1_TIME* time, int& year, int& month, int& day, int& hour, int& minute,
                   int& second);
// The value in UTF-8; a value the library cannot convert gives an empty text.
std::string asn1ToString(const ASN1_STRING* value);
// Checks the keystore's MAC (no password, then `password`) and parses it; returns PKCS12_parse's result.
int parsePkcs12(BIO* input, const char* password, EVP_PKEY** key, X509** certificate,
                STACK_OF(X509) * *others);

// The certificate of a keystore's private key, with the key itself. Never copied.
class Certificate {
  public:
    // `password` counts up to its first zero byte. Throws OpenSSLException or X509PasswordException.
    Certificate(const unsigned char* data, int length, const std::string& password);
    ~Certificate();
    Certificate(const Certificate&) = delete;
    Certificate& operator=(const Certificate&) = delete;

    NameMap subject() const;
    NameMap issuer() const;
    // Validity bounds read as local standard time; -1 when a bound cannot be read or converted.
    std::time_t notBefore() const;
    std::time_t notAfter() const;
    // Days from `now` to the end of validity, negative once expired; 0 when a time is unavailable.
    double daysToExpiry(std::time_t now) const;
    double daysToExpiry() const;
    bool isValid() const;

  private:
    X509* certificate = nullptr;
    EVP_PKEY* privateKey = nullptr;
};

}  // namespace OpenSSL

}  // namespace zelvo::identity
