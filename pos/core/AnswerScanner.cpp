/*
 * Turns the text of an answer file into values and finds such files by name in a folder. The
 * scanner walks one byte string with a single position that its reads share, so values must be
 * asked for in file order. Integer and token reads also consume the blanks after a value. The free
 * functions keep no state: two convert a token already cut out, one lists a folder.
 */
#include "pos/core/AnswerScanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>

#include "platform/MessageBus.h"

namespace pos::core {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void AnswerScanner::skipBlanks() {
    while (at_ < bytes_.size() && blank(bytes_[at_])) ++at_;
}

std::optional<std::int32_t> AnswerScanner::integer(bool ended) {
    skipBlanks();
    std::size_t end = at_;
    if (end < bytes_.size() && (bytes_[end] == '-' || bytes_[end] == '+')) ++end;
    const std::size_t digits = end;
    while (end < bytes_.size() && digit(bytes_[end])) ++end;
    if (end == digits) return std::nullopt;
    // A number that runs up to the end of the bytes may be half written: with `ended`, "12" gives
    // nullopt and "12\r" gives 12. The position has passed only the leading blanks.
    if (ended && (end == bytes_.size() || (bytes_[end] != '\r' && bytes_[end] != '\n'))) return std::nullopt;
    const bool negative = bytes_[at_] == '-';
    std::int64_t value = 0;
    for (std::size_t i = digits; i < end; ++i) {
        // Capping at 2^32 on each digit keeps the product from overflowing, yet stays beyond both
        // 32-bit limits: "99999999999" stops at 4294967296 and is clamped to 2147483647.
        value = std::min<std::int64_t>(value * 10 + (bytes_[i] - '0'), std::int64_t{1} << 32);
    }
    if (negative) value = -value;
    value = std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    at_ = end;
    skipBlanks();
    return static_cast<std::int32_t>(value);
}

std::optional<std::string> AnswerScanner::token(std::size_t width) {
    skipBlanks();
    const std::size_t from = at_;
    while (at_ < bytes_.size() && !blank(bytes_[at_]) && at_ - from < width) ++at_;
    if (at_ == from) return std::nullopt;
    std::string value = bytes_.substr(from, at_ - from);
    skipBlanks();
    return value;
}

// Skips no blanks itself, but a preceding integer or token read has already consumed those after
// its value.
std::optional<char> AnswerScanner::byte() {
    if (at_ >= bytes_.size()) return std::nullopt;
    return bytes_[at_++];
}

std::optional<std::int32_t> parse_integer(std::string_view token) {
    // from_chars accepts no leading '+'.
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // Trailing characters and overflow both fail here, whereas the scanner's integer() clamps.
    if (token.empty() || error != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

double leading_number(std::string_view token) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    double value = 0;
    // from_chars reads the longest number at the start whatever the locale; anything after it stays.
    const auto [end, error] =
        std::from_chars(token.data(), token.data() + token.size(), value, std::chars_format::general);
    // "12.50x" gives 12.5; a number out of double's range gives 0.
    return error == std::errc() ? value : 0;
}

std::vector<std::string> files_named(const std::string& folder, std::string_view name) {
    std::vector<std::string> found;
    // Read straight from the descriptor: the link's waits list the folder at each look, and a directory
    // stream would also ask for the folder's status each time.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return found;
    alignas(dirent64) char buffer[16384];
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the folder; on an error the names found so far are still returned.
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            if (platform::equalIgnoringCase(entry->d_name, name)) found.push_back(folder + entry->d_name);
            // Records vary in length, so each one gives the step to the next.
            at += entry->d_reclen;
        }
    }
    ::close(fd);
    return found;
}

}  // namespace pos::core
