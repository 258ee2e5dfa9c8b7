#include "platform/LibraryProbe.h"

#include <dlfcn.h>
#include <openssl/opensslv.h>

#define ZELVO_STRINGIFY2(x) #x
#define ZELVO_STRINGIFY(x) ZELVO_STRINGIFY2(x)

namespace platform {

std::vector<std::string> openSslLibraryNames() {
    // The sonames follow the shared-library version of the headers we build against.
    return {"libcrypto.so." ZELVO_STRINGIFY(OPENSSL_SHLIB_VERSION),
            "libssl.so." ZELVO_STRINGIFY(OPENSSL_SHLIB_VERSION)};
}

std::optional<std::string> firstMissingLibrary(const std::vector<std::string>& names) {
    for (const auto& name : names) {
        // Never closed: the libraries stay loaded for the life of the process.
        if (name.empty() || ::dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL) == nullptr) return name;
    }
    return std::nullopt;
}

}  // namespace platform
