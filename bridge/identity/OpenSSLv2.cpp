/*
 * Opens PKCS#12 keystores through OpenSSL, reads names and validity from their certificate, and
 * makes and checks password digests. A Certificate is built by parsePkcs12, which weighs the cost
 * of the key derivations first, then settles which password fits the MAC, and only then unpacks
 * key and certificate. Work that needs algorithms calls providers() beforehand. OpenSSL's error
 * queue is shared by a whole thread, so failing paths clear it and report by exception or return
 * value.
 */
#include "bridge/identity/OpenSSLv2.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bridge/core/Base64.h"
#include "bridge/core/Codes.h"
#include "bridge/core/Locator.h"
#include "platform/Cp1250Literal.h"

namespace zelvo::identity {

using zelvo::core::base64Decode;
using zelvo::core::base64Encode;
using zelvo::core::LogLocator;
namespace code = zelvo::core::code;

namespace OpenSSL {
namespace {

constexpr std::int16_t kProviderMissingCode = code::kOther;
constexpr auto kNotLoaded = W1250("P12 could not be loaded");
constexpr auto kNotPkcs = W1250("Data nie sú typu pkcs");
constexpr auto kPasswordMissing = W1250("Zadajte heslo k EET certifikatu");
constexpr auto kPasswordWrong = W1250("Heslo k EET certifikatu je nespravne");

// These deleters let unique_ptr release the OpenSSL objects on every way out, exceptions included.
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
    // A static local is initialised once even when several threads arrive together, so the loading
    // and its log lines happen a single time. A provider that fails to load stays null and nothing
    // is thrown; the Certificate constructor looks at the legacy pointer to explain a later
    // failure.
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
    // The second character is looked at only when the first is a digit. Callers have to make sure
    // that two bytes are there.
    if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return -1;
    return (text[0] - '0') * 10 + (text[1] - '0');
}

bool inRange(int value, int low, int high) { return value >= low && value <= high; }

std::time_t toLocalStandardTime(const ASN1_TIME* time) {
    int year, month, day, hour, minute, second;
    // The value -1 stands for a missing or unreadable time, and daysToExpiry() tests for it.
    if (!time || !parseAsn1Time(time, year, month, day, hour, minute, second)) return -1;
    std::tm broken{};
    broken.tm_year = year - 1900;
    broken.tm_mon = month - 1;
    broken.tm_mday = day;
    broken.tm_hour = hour;
    broken.tm_min = minute;
    broken.tm_sec = second;
    broken.tm_isdst = 0;  // standard time, summer or winter
    // parseAsn1Time allows day 31 in any month; mktime carries such a date over, so 31 April
    // becomes 1 May.
    return std::mktime(&broken);
}

NameMap readName(const X509_NAME* name) {
    NameMap map;
    if (!name) return map;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const char* key = OBJ_nid2sn(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)));
        // Assignment by key means that an attribute occurring twice keeps its last value. Types
        // OpenSSL has no number for all share one key, so they overwrite each other as well.
        map[key ? key : ""] = asn1ToString(X509_NAME_ENTRY_get_data(entry));
    }
    return map;
}

}  // namespace

namespace {

constexpr const char* kPbkdf2Tag = "$pbkdf2-sha256$";
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kKeyBytes = 32;
constexpr long kMaxStoredIterations = 10000000;  // a hand-edited file must not hold the login for long

bool pbkdf2(const std::string& password, const unsigned char* salt, std::size_t saltLength, int iterations,
            unsigned char* key, std::size_t keyLength) {
    // Loaded here because a password may be checked before any keystore has been opened.
    providers();
    const bool ok = PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                                      static_cast<int>(saltLength), iterations, EVP_sha256(),
                                      static_cast<int>(keyLength), key) == 1;
    if (!ok) ERR_clear_error();
    return ok;
}

}  // namespace

// Gives "$pbkdf2-sha256$", the iteration count, "$", the salt, "$" and the key, the last two in
// Base64. The salt is drawn anew on each call, so the same password gives a different text every
// time and digests can't be compared as strings; checkPassword has to derive the key again. The
// count travels with the digest, so changing kPasswordIterations leaves stored digests usable, but
// it must not exceed kMaxStoredIterations, or checkPassword would turn down what is written here.
std::string passwordDigest(const std::string& password) {
    unsigned char salt[kSaltBytes];
    unsigned char key[kKeyBytes];
    if (RAND_bytes(salt, sizeof salt) != 1 ||
        !pbkdf2(password, salt, sizeof salt, kPasswordIterations, key, sizeof key)) {
        ERR_clear_error();
        throw std::runtime_error("Password digest failed");  // the text is a password: never quoted
    }
    return std::string(kPbkdf2Tag) + std::to_string(kPasswordIterations) + "$" +
           base64Encode(salt, sizeof salt) + "$" + base64Encode(key, sizeof key);
}

// A stored text with the PBKDF2 tag is taken apart and its key derived again with the stored salt
// and count. Text without the tag is compared with the plain SHA-256 digest, and a match there is
// reported as old rather than yes, so that the caller can tell the two forms apart. Malformed text
// is a plain no, not an exception.
PasswordMatch checkPassword(const std::string& password, const std::string& stored) {
    const std::string tag = kPbkdf2Tag;
    if (stored.compare(0, tag.size(), tag) != 0) {
        // The earlier form; an empty stored digest lets nobody in.
        return !stored.empty() && stored == sha256Base64(password) ? PasswordMatch::old : PasswordMatch::no;
    }
    // What follows the tag is count, salt and key. In "1000$c2FsdA==$..." the first '$' is at 4,
    // so the count is the first four characters and the salt starts at 5.
    const std::string rest = stored.substr(tag.size());
    const auto first = rest.find('$');
    const auto second = first == std::string::npos ? first : rest.find('$', first + 1);
    // At most 8 digits are let through, so the largest count the loop can build is 99999999, which
    // fits a 32-bit long. The range check after the loop then brings the limit down to 10000000.
    if (second == std::string::npos || first == 0 || first > 8) return PasswordMatch::no;
    long iterations = 0;
    for (std::size_t i = 0; i < first; ++i) {
        if (rest[i] < '0' || rest[i] > '9') return PasswordMatch::no;
        iterations = iterations * 10 + (rest[i] - '0');
    }
    if (iterations < 1 || iterations > kMaxStoredIterations) return PasswordMatch::no;
    const std::string saltText = rest.substr(first + 1, second - first - 1);
    const std::string keyText = rest.substr(second + 1);
    const std::vector<unsigned char> salt = base64Decode(saltText);
    const std::vector<unsigned char> expected = base64Decode(keyText);
    // Decoding stops at a stray character: only a text that reads back the same is well formed.
    if (salt.empty() || expected.size() != kKeyBytes || base64Encode(salt.data(), salt.size()) != saltText ||
        base64Encode(expected.data(), expected.size()) != keyText) {
        return PasswordMatch::no;
    }
    unsigned char key[kKeyBytes];
    if (!pbkdf2(password, salt.data(), salt.size(), static_cast<int>(iterations), key, sizeof key)) {
        return PasswordMatch::no;
    }
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so the duration doesn't tell
    // how much of the key was right.
    return CRYPTO_memcmp(key, expected.data(), sizeof key) == 0 ? PasswordMatch::yes : PasswordMatch::no;
}

// No salt goes in, so equal texts give equal digests; checkPassword depends on that when it
// compares the earlier form.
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

// The six outputs are written only at the very end, so on false they keep whatever the caller had
// in them.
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
            // Twelve characters are YYMMDDHHMMSS. The text "250131235959Z" gives year 2025, then
            // 01, 31, 23, 59 and 59; what follows the seconds is not read.
            if (length < 12) return false;
            const int yy = twoDigits(text);
            if (yy < 0) return false;
            // The two-digit year is split at 70: 25 becomes 2025 and 99 becomes 1999.
            fullYear = yy < 70 ? 2000 + yy : 1900 + yy;
            pos = 2;
            break;
        }
        case V_ASN1_GENERALIZEDTIME: {
            // Four digits of year make this form two characters longer, so the shared loop below
            // starts at position 4 instead of 2.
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
    // Second 60 is allowed for a leap second. The day is checked only against 31, not against the
    // length of its month.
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

// UTF-8 strings are copied as they are and other string types are converted by OpenSSL, so the
// result is UTF-8 in both cases. Null, empty or unconvertible values give an empty string, which
// callers can't tell apart.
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
    // The buffer was allocated by OpenSSL and must go back to it; after a failed conversion the
    // pointer is still null, which OPENSSL_free accepts.
    OPENSSL_free(converted);
    return result;
}

namespace {

// What deriving one key costs, in PBKDF2-HMAC-SHA256 iterations; `refusal` says why it is not derived
// at all (an unknown or unreadable key function).
struct Cost {
    long long iterations = 0;
    std::string refusal;
};

// One unit of scrypt's N·r·p costs about as much as four PBKDF2-SHA256 iterations (measured with the
// block sizes keystores use: memory-bound at large N, cheaper at small N).
constexpr long long kScryptUnitIterations = 4;

// The zero count carries no meaning here: costRefusal looks at the text before it looks at the
// number.
Cost refused(std::string why) { return {0, std::move(why)}; }

// Puts scrypt on the same scale as PBKDF2 so that one budget covers both. N 16384, r 8 and p 1
// make 131072 units, which count as 524288 iterations.
Cost scryptCost(const ASN1_TYPE* parameter) {
    if (!parameter || parameter->type != V_ASN1_SEQUENCE) return refused("unreadable scrypt parameters");
    SCRYPT_PARAMS* params = static_cast<SCRYPT_PARAMS*>(
        ASN1_item_unpack(parameter->value.sequence, ASN1_ITEM_rptr(SCRYPT_PARAMS)));
    // Starts as a refusal and is replaced only when all three numbers could be read; a negative or
    // oversized one fails the conversion and leaves the refusal standing.
    Cost cost = refused("unreadable scrypt parameters");
    std::uint64_t n = 0, r = 0, p = 0;
    if (params && ASN1_INTEGER_get_uint64(&n, params->costParameter) == 1 &&
        ASN1_INTEGER_get_uint64(&r, params->blockSize) == 1 &&
        ASN1_INTEGER_get_uint64(&p, params->parallelizationParameter) == 1) {
        // Saturated well above any budget, so that the product cannot overflow.
        static constexpr std::uint64_t kCeiling = std::uint64_t{1} << 40;
        auto times = [](std::uint64_t a, std::uint64_t b) {
            // Dividing the ceiling by b shows an overflow before the multiplication is done, and
            // the test for zero keeps that division defined. With the product held at 2^40, the
            // later factor of four stays far inside a long long.
            return b != 0 && a > kCeiling / b ? kCeiling : std::min(a * b, kCeiling);
        };
        const std::uint64_t units = times(times(n, r), p);
        cost = {static_cast<long long>(units) * kScryptUnitIterations, {}};
    }
    SCRYPT_PARAMS_free(params);
    return cost;
}

Cost pbkdf2Cost(const ASN1_TYPE* parameter) {
    if (!parameter || parameter->type != V_ASN1_SEQUENCE) return refused("unreadable iteration count");
    PBKDF2PARAM* kdf =
        static_cast<PBKDF2PARAM*>(ASN1_item_unpack(parameter->value.sequence, ASN1_ITEM_rptr(PBKDF2PARAM)));
    // ASN1_INTEGER_get returns -1 for a number too large for a long, so a huge count ends as a
    // refusal below and not as a small cost.
    const long iterations = kdf ? ASN1_INTEGER_get(kdf->iter) : -1;
    PBKDF2PARAM_free(kdf);
    if (iterations < 0) return refused("unreadable iteration count");
    return {iterations, {}};
}

// The cost of a password-based encryption: PBES2 with PBKDF2 or scrypt, or a PKCS#12 or PKCS#5 v1
// scheme (iterations of its own key function). Any other key function is refused unread.
Cost encryptionCost(const X509_ALGOR* algorithm) {
    const ASN1_OBJECT* object = nullptr;
    int type = 0;
    const void* parameter = nullptr;
    X509_ALGOR_get0(&object, &type, &parameter, algorithm);
    const int nid = OBJ_obj2nid(object);
    // PBES2 passes on here because its real cost depends on the key function named inside its
    // parameters, which is examined further down. Other schemes must be known to OpenSSL as
    // password-based encryption.
    if (nid != NID_pbes2 && !EVP_PBE_find(EVP_PBE_TYPE_OUTER, nid, nullptr, nullptr, nullptr)) {
        return refused("encryption " + std::string(nid == NID_undef ? "unknown" : OBJ_nid2sn(nid)) +
                       " not allowed");
    }
    if (type != V_ASN1_SEQUENCE) return refused("unreadable iteration count");
    const auto* sequence = static_cast<const ASN1_STRING*>(parameter);
    if (nid != NID_pbes2) {
        PBEPARAM* pbe = static_cast<PBEPARAM*>(ASN1_item_unpack(sequence, ASN1_ITEM_rptr(PBEPARAM)));
        // A structure that can't be decoded is marked by -1, while an absent count is taken as 1.
        const long iterations = !pbe ? -1 : pbe->iter ? ASN1_INTEGER_get(pbe->iter) : 1;
        PBEPARAM_free(pbe);
        if (iterations < 0) return refused("unreadable iteration count");
        return {iterations, {}};
    }
    PBE2PARAM* pbe2 = static_cast<PBE2PARAM*>(ASN1_item_unpack(sequence, ASN1_ITEM_rptr(PBE2PARAM)));
    // This refusal remains when the parameters can't be decoded or name no key function.
    Cost cost = refused("unreadable iteration count");
    if (pbe2 && pbe2->keyfunc) {
        const int function = OBJ_obj2nid(pbe2->keyfunc->algorithm);
        if (function == NID_id_pbkdf2) {
            cost = pbkdf2Cost(pbe2->keyfunc->parameter);
        } else if (function == NID_id_scrypt) {
            cost = scryptCost(pbe2->keyfunc->parameter);
        } else {
            cost = refused("key derivation function " +
                           std::string(function == NID_undef ? "unknown" : OBJ_nid2sn(function)) +
                           " not allowed");
        }
    }
    PBE2PARAM_free(pbe2);
    return cost;
}

// The keystore's key derivations weighed before its password can be checked or its contents read:
// empty when every one is allowed, each within the budget and all together (its MAC, its certificates
// and its key: three as issued) within three; else why not. Nothing is derived here.
std::string costRefusal(const PKCS12* p12) {
    std::vector<Cost> costs;
    const ASN1_INTEGER* macIterations = nullptr;
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &macIterations, p12);
    // The pointer stays null without a MAC, and also when the MAC leaves out its count, which
    // PKCS#12 then defines as 1; neither adds a cost worth weighing.
    if (macIterations) {
        const long iterations = ASN1_INTEGER_get(macIterations);
        costs.push_back(iterations < 0 ? refused("unreadable iteration count") : Cost{iterations, {}});
    }
    STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12);
    for (int i = 0; safes && i < sk_PKCS7_num(safes); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes, i);
        switch (OBJ_obj2nid(safe->type)) {
            case NID_pkcs7_encrypted:
                costs.push_back(safe->d.encrypted && safe->d.encrypted->enc_data
                                    ? encryptionCost(safe->d.encrypted->enc_data->algorithm)
                                    : refused("unreadable iteration count"));
                break;
            // The bags of a plain-data safe can be listed without a password. A shrouded key bag
            // is encrypted on its own, so it brings its own key derivation and its own cost.
            case NID_pkcs7_data: {
                STACK_OF(PKCS12_SAFEBAG)* bags = PKCS12_unpack_p7data(safe);
                for (int j = 0; bags && j < sk_PKCS12_SAFEBAG_num(bags); ++j) {
                    const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, j);
                    if (PKCS12_SAFEBAG_get_nid(bag) != NID_pkcs8ShroudedKeyBag) continue;
                    const X509_ALGOR* algorithm = nullptr;
                    X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &algorithm, nullptr);
                    costs.push_back(algorithm ? encryptionCost(algorithm)
                                              : refused("unreadable iteration count"));
                }
                sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
                break;
            }
            default:
                break;
        }
    }
    sk_PKCS7_pop_free(safes, PKCS7_free);
    ERR_clear_error();
    long long total = 0;
    for (const Cost& cost : costs) {
        if (!cost.refusal.empty()) return cost.refusal;
        if (cost.iterations > kMaxKeystoreIterations) {
            return "iteration count " + std::to_string(cost.iterations) + " above the limit of " +
                   std::to_string(kMaxKeystoreIterations);
        }
        total += cost.iterations;  // each at most the budget: no overflow
    }
    // Three derivations at exactly the limit still pass; a fourth of the same size makes four
    // times the limit and is refused, though each one alone would be allowed.
    if (total > 3 * kMaxKeystoreIterations) {
        return "iteration count " + std::to_string(total) + " in all above the limit of " +
               std::to_string(3 * kMaxKeystoreIterations);
    }
    return {};
}

}  // namespace

// Fills the caller's key and certificate, which the caller then has to free. The exceptions are
// all thrown before PKCS12_parse runs, so after one of them the caller's pointers are as they
// were. The return value is that of PKCS12_parse, 1 for success and 0 for failure.
int parsePkcs12(BIO* input, const char* password, EVP_PKEY** key, X509** certificate,
                STACK_OF(X509) * *others) {
    providers();
    std::unique_ptr<PKCS12, Pkcs12Free> p12(d2i_PKCS12_bio(input, nullptr));
    if (!p12) {
        ERR_clear_error();
        throw OpenSSLException(kNotPkcs);
    }
    // Checked before any key is derived: the cost is the keystore maker's choice, and each
    // derivation below would run it in full.
    const std::string refusal = costRefusal(p12.get());
    if (!refusal.empty()) throw OpenSSLException(kNotLoaded.str() + ": " + refusal);
    // A null password is treated as an empty one, so it opens an unprotected keystore and
    // otherwise ends in the exception for a missing password.
    if (!password) password = "";
    const int passwordLength = static_cast<int>(std::strlen(password));
    const char* usable;
    // PKCS#12 tools differ on what no password means: an empty one is hashed as two zero bytes, a
    // null one as no bytes at all. The MACs differ accordingly, so both forms are tried before the
    // typed password is considered.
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
    // The failed MAC attempts above leave entries in the error queue even when a later one
    // succeeds.
    ERR_clear_error();
    const int result = PKCS12_parse(p12.get(), usable, key, certificate, others);
    ERR_clear_error();
    return result;
}

Certificate::Certificate(const unsigned char* data, int length, const std::string& password) {
    // Read first because it loads the providers and because the answer is needed further down,
    // where a missing certificate may be due to the missing legacy ciphers.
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
    // The raw pointers are still null if parsePkcs12 throws, so taking ownership only here loses
    // nothing. From here on the two owners free the objects on a throw, since the destructor
    // doesn't run for an object whose constructor failed.
    std::unique_ptr<EVP_PKEY, KeyFree> keyOwner(key);
    std::unique_ptr<X509, X509Free> certOwner(cert);
    // The result of parsePkcs12 is not looked at: a failed parse leaves the certificate null, and
    // so does a keystore without a certificate for its key, and both are reported alike.
    if (!cert) {
        if (legacyMissing) throw OpenSSLException(kNotLoaded.str() + " (OpenSSL legacy provider missing)");
        throw OpenSSLException(kNotLoaded);
    }
    // Nothing after this point can throw, so the members may take over the objects, which the
    // destructor frees.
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

// Gives fractions of a day: 36 hours before the end is 1.5, and a time after the end is negative.
// An unreadable end or an unavailable clock gives 0, which isValid() counts as expired.
double Certificate::daysToExpiry(std::time_t now) const {
    const std::time_t end = notAfter();
    if (end == -1 || now == -1) return 0;
    return std::difftime(end, now) / 86400.0;
}

double Certificate::daysToExpiry() const { return daysToExpiry(std::time(nullptr)); }

// The comparison is strict, so at the exact second of expiry the certificate no longer counts as
// valid.
bool Certificate::isValid() const { return daysToExpiry() > 0; }

}  // namespace OpenSSL

}  // namespace zelvo::identity
