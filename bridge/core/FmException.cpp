#include "bridge/core/FmException.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::int16_t, 12> kBlockingCodes = {-1007, -1006, -510,  -1008, -1010, -1011,
                                                         -1015, -1013, -1104, -1124, -1227, -557};
constexpr std::array<std::int16_t, 3> kFatalCodes = {-1101, -1102, -1103};

}  // namespace

FmException::FmException(std::int16_t code, const std::string& text)
    : std::runtime_error(text), code_(code) {}

FmException::FmException(std::int16_t code, const char* text)
    : std::runtime_error(text ? text : ""), code_(code) {}

bool FmException::isBlocking() const noexcept {
    return std::find(kBlockingCodes.begin(), kBlockingCodes.end(), code_) != kBlockingCodes.end();
}

bool FmException::isFatal() const noexcept {
    return std::find(kFatalCodes.begin(), kFatalCodes.end(), code_) != kFatalCodes.end();
}
