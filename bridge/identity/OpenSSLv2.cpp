#include "bridge/identity/OpenSSLv2.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <cstring>
#include <memory>

#include "bridge/core/Base64.h"
#include "bridge/core/Locator.h"
#include "platform/Cp1250Literal.h"

namespace OpenSSL {
namespace {

constexpr std::int16_t kProviderMissingCode = -999;
constexpr auto kNotLoaded = W1250("P12 could not be loaded");
constexpr auto kNotPkcs = W1250("Data nie sú typu pkcs");
constexpr auto kPasswordMissing = W1250("Zadajte heslo k EET certifikatu");
constexpr auto kPasswordWrong = W1250("Heslo k EET certifikatu je nespravne");

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct Pkcs12Free {
    void operator()(PKCS12* p12) const { PKCS12_free(p12); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};

// Loading one provider by hand turns off the implicit default, so both are loaded, once per process.
// Keystores from older tools (RC2-40, 3DES) need the legacy one.
struct Providers {
    OSSL_PROVIDER* standard = nullptr;
    OSSL_PROVIDER* legacy = nullptr;
};

const Providers& providers() {
    static const Providers loaded = [] {
        Providers p;
        p.standard = OSSL_PROVIDER_load(nullptr, "default");
        p.legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        if (!p.legacy) {
            ERR_clear_error();
            LogLocator::get().log(kProviderMissingCode,
                                  "OpenSSL legacy provider could not be loaded: keystores with old ciphers "
                                  "will not open");
        }
        if (!p.standard) {
            ERR_clear_error();
            LogLocator::get().log(kProviderMissingCode, "OpenSSL default provider could not be loaded");
        }
        return p;
    }();
    return loaded;
}

// Two digits at `text`, or -1 when either is not a digit.
int twoDigits(const unsigned char* text) {
    if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return -1;
    return (text[0] - '0') * 10 + (text[1] - '0');
}

bool inRange(int value, int low, int high) { return value >= low && value <= high; }

std::time_t toLocalStandardTime(const ASN1_TIME* time) {
    int year, month, day, hour, minute, second;
    if (!time || !parseAsn1Time(time, year, month, day, hour, minute, second)) return -1;
    std::tm broken{};
    broken.tm_year = year - 1900;
    broken.tm_mon = month - 1;
    broken.tm_mday = day;
    broken.tm_hour = hour;
    broken.tm_min = minute;
    broken.tm_sec = second;
    broken.tm_isdst = 0;  // standard time, summer or winter
    return std::mktime(&broken);
}

NameMap readName(const X509_NAME* name) {
    NameMap map;
    if (!name) return map;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const char* key = OBJ_nid2sn(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)));
        map[key ? key : ""] = asn1ToString(X509_NAME_ENTRY_get_data(entry));
    }
    return map;
}

}  // namespace

std::string sha256Base64(const std::string& text) {
    providers();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        ERR_clear_error();
        throw std::runtime_error("SHA-256 failed");  // the text may be a password: never quoted
    }
    return base64Encode(digest, length);
}

bool parseAsn1Time(const ASN1_TIME* time, int& year, int& month, int& day, int& hour, int& minute,
                   int& second) {
    if (!time) return false;
    const unsigned char* text = ASN1_STRING_get0_data(time);
    const int length = ASN1_STRING_length(time);
    if (!text) return false;
    int fullYear;
    int pos;
    switch (ASN1_STRING_type(time)) {
        case V_ASN1_UTCTIME: {
            if (length < 12) return false;
            const int yy = twoDigits(text);
            if (yy < 0) return false;
            fullYear = yy < 70 ? 2000 + yy : 1900 + yy;
            pos = 2;
            break;
        }
        case V_ASN1_GENERALIZEDTIME: {
            if (length < 14) return false;
            const int high = twoDigits(text);
            const int low = twoDigits(text + 2);
            if (high < 0 || low < 0) return false;
            fullYear = high * 100 + low;
            pos = 4;
            break;
        }
        default:
            return false;
    }
    int fields[5];
    for (int& field : fields) {
        field = twoDigits(text + pos);
        if (field < 0) return false;
        pos += 2;
    }
    if (!inRange(fields[0], 1, 12) || !inRange(fields[1], 1, 31) || !inRange(fields[2], 0, 23) ||
        !inRange(fields[3], 0, 59) || !inRange(fields[4], 0, 60)) {
        return false;
    }
    year = fullYear;
    month = fields[0];
    day = fields[1];
    hour = fields[2];
    minute = fields[3];
    second = fields[4];
    return true;
}

std::string asn1ToString(const ASN1_STRING* value) {
    if (!value) return {};
    if (ASN1_STRING_type(value) == V_ASN1_UTF8STRING) {
        const unsigned char* data = ASN1_STRING_get0_data(value);
        const int length = ASN1_STRING_length(value);
        if (!data || length <= 0) return {};
        return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    }
    unsigned char* converted = nullptr;
    const int length = ASN1_STRING_to_UTF8(&converted, value);
    std::string result;
    if (length > 0 && converted) result.assign(reinterpret_cast<const char*>(converted), length);
    if (length < 0) ERR_clear_error();
    OPENSSL_free(converted);
    return result;
}

int parsePkcs12(BIO* input, const char* password, EVP_PKEY** key, X509** certificate,
                STACK_OF(X509) * *others) {
    providers();
    std::unique_ptr<PKCS12, Pkcs12Free> p12(d2i_PKCS12_bio(input, nullptr));
    if (!p12) {
        ERR_clear_error();
        throw OpenSSLException(kNotPkcs);
    }
    if (!password) password = "";
    const int passwordLength = static_cast<int>(std::strlen(password));
    const char* usable;
    if (PKCS12_verify_mac(p12.get(), "", 0) == 1 || PKCS12_verify_mac(p12.get(), nullptr, 0) == 1) {
        usable = "";  // not protected: whatever was typed is not used
    } else if (passwordLength == 0) {
        ERR_clear_error();
        throw X509PasswordException(kPasswordMissing, true);
    } else if (PKCS12_verify_mac(p12.get(), password, passwordLength) == 1) {
        usable = password;
    } else {
        ERR_clear_error();
        throw X509PasswordException(kPasswordWrong, false);
    }
    ERR_clear_error();
    const int result = PKCS12_parse(p12.get(), usable, key, certificate, others);
    ERR_clear_error();
    return result;
}

Certificate::Certificate(const unsigned char* data, int length, const std::string& password) {
    const bool legacyMissing = providers().legacy == nullptr;
    // A zero or negative count would make the stream read up to a zero byte.
    if (!data || length <= 0) throw OpenSSLException(kNotLoaded);
    std::unique_ptr<BIO, BioFree> input(BIO_new_mem_buf(data, length));
    if (!input) {
        ERR_clear_error();
        throw OpenSSLException(kNotLoaded);
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    parsePkcs12(input.get(), password.c_str(), &key, &cert, nullptr);
    std::unique_ptr<EVP_PKEY, KeyFree> keyOwner(key);
    std::unique_ptr<X509, X509Free> certOwner(cert);
    if (!cert) {
        if (legacyMissing) throw OpenSSLException(kNotLoaded.str() + " (OpenSSL legacy provider missing)");
        throw OpenSSLException(kNotLoaded);
    }
    certificate = certOwner.release();
    privateKey = keyOwner.release();
}

Certificate::~Certificate() {
    if (privateKey) EVP_PKEY_free(privateKey);
    if (certificate) X509_free(certificate);
}

NameMap Certificate::subject() const { return readName(X509_get_subject_name(certificate)); }

NameMap Certificate::issuer() const { return readName(X509_get_issuer_name(certificate)); }

std::time_t Certificate::notBefore() const { return toLocalStandardTime(X509_get0_notBefore(certificate)); }

std::time_t Certificate::notAfter() const { return toLocalStandardTime(X509_get0_notAfter(certificate)); }

double Certificate::daysToExpiry(std::time_t now) const {
    const std::time_t end = notAfter();
    if (end == -1 || now == -1) return 0;
    return std::difftime(end, now) / 86400.0;
}

double Certificate::daysToExpiry() const { return daysToExpiry(std::time(nullptr)); }

bool Certificate::isValid() const { return daysToExpiry() > 0; }

}  // namespace OpenSSL
