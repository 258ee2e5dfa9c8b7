// CodePageConverter: Windows-1250 <-> CP852 byte conversion for the serial device wire.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kovlink {

class CodePageConverter {
  public:
    CodePageConverter();

    std::map<unsigned char, unsigned char> toDevice;    // Windows-1250 byte -> CP852 byte
    std::map<unsigned char, unsigned char> fromDevice;  // CP852 byte -> Windows-1250 byte
    bool enabled = true;

    // Bytes without a pair pass unchanged. These convert regardless of `enabled`.
    std::string toDeviceText(std::string_view text) const;
    std::string fromDeviceText(std::string_view text) const;
};

}  // namespace kovlink
