// Reading the bridge's answer files: formatted input as the C library reads a text file, and the
// files' lookup without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pos::core {

// Reads a file's bytes as "%d\r\n", "%s\r\n", "%50s\r\n" and a single byte read them: blanks and line
// ends before and after a value are skipped, and a value that cannot be read leaves the rest in place.
class AnswerScanner {
  public:
    explicit AnswerScanner(std::string bytes) : bytes_(std::move(bytes)) {}

    // A decimal integer with an optional sign; values beyond 32 bits are clamped. With `ended`, only
    // one that a line end follows: the first value of an answer still being written may yet grow.
    std::optional<std::int32_t> integer(bool ended = false);
    // A run of characters without blanks, at most `width` of them (the rest stays for the next read).
    std::optional<std::string> token(std::size_t width = std::string::npos);
    // The next byte as it stands.
    std::optional<char> byte();

  private:
    void skipBlanks();

    std::string bytes_;
    std::size_t at_ = 0;
};

// A decimal integer filling the whole token; nullopt otherwise.
std::optional<std::int32_t> parse_integer(std::string_view token);
// The decimal number (point as separator) at the start of the token, up to the first character that
// does not belong to it; 0 when there is none.
double leading_number(std::string_view token);

// The paths of the entries of `folder` (with its trailing '/') whose name equals `name` without regard
// to case; empty when there are none or the folder cannot be read.
std::vector<std::string> files_named(const std::string& folder, std::string_view name);

}  // namespace pos::core
