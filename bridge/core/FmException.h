// The bridge's own error: a signed 16-bit code and a text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "bridge/core/Codes.h"  // the codes by name

namespace zelvo::core {

// Negative codes are the bridge's own (bridge/core/Codes.h); device and link-library codes pass through
// cut to 16 bits.
class FmException : public std::runtime_error {
  public:
    FmException(std::int16_t code, const std::string& text);
    FmException(std::int16_t code, const char* text);  // nullptr gives an empty text

    std::int16_t code() const noexcept { return code_; }
    // Bill intake stays off after a blocking error; the catalogue says which codes block.
    bool isBlocking() const noexcept;
    // The program ends after a fatal error.
    bool isFatal() const noexcept;

  private:
    std::int16_t code_;
};

}  // namespace zelvo::core
