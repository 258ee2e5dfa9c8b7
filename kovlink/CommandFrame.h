// CommandFrame: builds one command frame (1C, device byte, code, zero-ended fields, 04).
#pragma once

#include <string>
#include <string_view>

namespace kovlink {

class DeviceSession;

class CommandFrame {
  public:
    CommandFrame(const DeviceSession& session, int device, unsigned char code);

    CommandFrame& integer(long long v);             // "-12", "0"
    CommandFrame& padded(long long v);              // zero-padded to at least 4 characters
    CommandFrame& character(char c);                // one byte (a zero byte gives an empty field + 00)
    CommandFrame& decimal(double v, int decimals);  // fixed, '.' point, "-0.00" for -0.004
    CommandFrame& text(std::string_view bytes);     // converted to the device code page
    CommandFrame& raw(std::string_view bytes);      // sent unchanged

    std::string bytes() const;  // the complete frame ending in 04 (no check byte)
    std::string take();         // bytes() without a copy; the frame is spent

  private:
    const DeviceSession& session_;
    std::string frame_;
};

// Fixed notation with exactly `decimals` places, independent of the process locale.
std::string formatDecimal(double v, int decimals);

// An item name as the item commands send it: padded with blanks to 40 bytes while auto two-line is on.
std::string itemName(const DeviceSession& session, std::string_view name);

}  // namespace kovlink
