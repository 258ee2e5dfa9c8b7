/*
 * Assembles a command frame in one string: the constructor writes the three leading bytes, each
 * field method appends its bytes and a closing zero, and bytes or take adds the end mark. Fields
 * go out in the order of the calls, which can be chained.
 */
#include "kovlink/CommandFrame.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <utility>

#include "kovlink/DeviceSession.h"
#include "kovlink/LinkDriver.h"

namespace kovlink {

// The session is kept by reference and must outlive the frame; text reads its converter at each
// call.
CommandFrame::CommandFrame(const DeviceSession& session, int device, unsigned char code)
    : session_(session),
      frame_{static_cast<char>(kFS), static_cast<char>(device & 0xFF), static_cast<char>(code)} {}

CommandFrame& CommandFrame::integer(long long v) { return raw(std::to_string(v)); }

CommandFrame& CommandFrame::padded(long long v) {
    // The sign counts as a character and the zeros go before it: -5 gives "00-5".
    std::string digits = std::to_string(v);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return raw(digits);
}

CommandFrame& CommandFrame::character(char c) {
    frame_ += c;
    frame_ += '\0';
    return *this;
}

CommandFrame& CommandFrame::decimal(double v, int decimals) { return raw(formatDecimal(v, decimals)); }

CommandFrame& CommandFrame::text(std::string_view bytes) {
    if (!session_.converter.enabled) return raw(bytes);  // no copy to convert
    return raw(session_.converter.toDeviceText(bytes));
}

// A zero byte inside the argument would end the field early for the reader of the frame.
CommandFrame& CommandFrame::raw(std::string_view bytes) {
    frame_.append(bytes);
    frame_ += '\0';
    return *this;
}

std::string CommandFrame::bytes() const { return frame_ + static_cast<char>(kEOT); }

std::string CommandFrame::take() {
    frame_ += static_cast<char>(kEOT);
    return std::move(frame_);
}

std::string formatDecimal(double v, int decimals) {
    // Large enough for any double in fixed notation.
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // Too many decimals for the buffer end here.
    if (r.ec != std::errc()) return "0";
    return std::string(buf, r.ptr);
}

std::string itemName(const DeviceSession& session, std::string_view name) {
    std::string s(name);
    // Counts bytes: a 12-byte name gets 28 blanks, and one of 40 or more stays whole.
    if (session.autoTwoLine.load() && s.size() < 40) s.append(40 - s.size(), ' ');
    return s;
}

}  // namespace kovlink
