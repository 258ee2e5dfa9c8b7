/*
 * Loads an INI file into a list of lines and answers each read by searching that list again, with
 * no separate table of sections or keys. A lookup finds the section's header, then the key's line
 * before the next header, then strips blanks and quotes; the typed reads parse the resulting
 * string. Writes go through writeString, which touches only the lines concerned, so comments and
 * foreign lines survive until updateFile writes the list out.
 */
#include "platform/WinIniFile.h"

#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>

#include "platform/AtomicFile.h"
#include "platform/Codec.h"
#include "platform/MessageBus.h"

namespace platform {

namespace {

constexpr std::size_t npos = std::string::npos;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The result points into the caller's text, so it is valid only as long as that text.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The section name of a header line, or nothing for any other line.
std::optional<std::string_view> headerName(std::string_view line) {
    line = trimmed(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    const auto close = line.find(']');
    // A header without its closing bracket still counts, and text after the bracket is ignored:
    // both [Main and [Main] ; note give Main.
    return trimmed(close == npos ? line : line.substr(0, close));
}

// The key and raw value of a key line; comments and foreign lines have none.
bool splitKeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    line = trimmed(line);
    if (line.empty() || line.front() == ';' || line.front() == '[') return false;
    // The first equals sign splits the line, so a=b=c gives key a and value b=c.
    const auto equals = line.find('=');
    if (equals == npos) return false;
    key = trimmed(line.substr(0, equals));
    value = trimmed(line.substr(equals + 1));
    return true;
}

std::string withoutQuotes(std::string_view value) {
    // The length check keeps a lone quote from counting as both ends. Only one matching pair goes:
    // ""x"" becomes "x".
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

std::optional<std::int32_t> parseInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number in range: 12x stops early and 2147483648 overflows, and both
    // give nothing.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

WinIniFile::WinIniFile(std::string path) : path_(std::move(path)) {
    // A folder or another file that cannot be read reads as empty.
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    std::string content;
    try {
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return;
    }
    // An editor's UTF-8 byte-order mark: no part of the first line, and the text behind it is UTF-8,
    // held here in the program's own code page when it has one for every character.
    if (content.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
        content.erase(0, kByteOrderMark.size());
        try {
            content = platform::codec::utf8ToWindows1250(content);
        } catch (const std::exception&) {
            // Not UTF-8 after all, or a character without a Windows-1250 byte: the bytes as they stand.
        }
    }
    std::size_t start = 0;
    while (start < content.size()) {
        auto end = content.find('\n', start);
        // A last line without a line end still counts, while a final line end adds no empty line
        // after it.
        if (end == npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
        start = end + 1;
    }
}

// Lines before the first header belong to no section, so lookups pass them by, but they stay in
// the list.
std::size_t WinIniFile::findSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = headerName(lines_[i]);
        if (name && equalIgnoringCase(*name, trimmed(section))) return i;
    }
    return npos;
}

std::size_t WinIniFile::sectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && !headerName(lines_[i])) ++i;
    return i;
}

// Expects the index of a header line. The search stops at the next header, so a second section of
// the same name is not looked at.
std::size_t WinIniFile::findKey(std::size_t header, std::string_view key) const {
    const std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        std::string_view name, value;
        if (splitKeyLine(lines_[i], name, value) && equalIgnoringCase(name, trimmed(key))) return i;
    }
    return npos;
}

std::optional<std::string> WinIniFile::findValue(std::string_view section, std::string_view key) const {
    const std::size_t header = findSection(section);
    if (header == npos) return std::nullopt;
    const std::size_t line = findKey(header, key);
    if (line == npos) return std::nullopt;
    std::string_view name, value;
    // Cannot fail here, since findKey returns only lines that split.
    splitKeyLine(lines_[line], name, value);
    return withoutQuotes(value);
}

std::string WinIniFile::readString(std::string_view section, std::string_view key,
                                   std::string_view fallback) const {
    auto value = findValue(section, key);
    return value ? std::move(*value) : std::string(fallback);
}

std::int32_t WinIniFile::readInteger(std::string_view section, std::string_view key,
                                     std::int32_t fallback) const {
    const auto value = findValue(section, key);
    if (!value) return fallback;
    return parseInteger(*value).value_or(fallback);
}

// The fallback travels as 1 or 0, so a missing or non-numeric value, such as the word true,
// returns it unchanged.
bool WinIniFile::readBool(std::string_view section, std::string_view key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

double WinIniFile::readFloat(std::string_view section, std::string_view key, double fallback) const {
    auto value = findValue(section, key);
    // An empty value must leave here, because digits.front() below needs at least one character.
    if (!value || value->empty()) return fallback;
    std::string text = std::move(*value);
    for (char& c : text) {
        // 1,5 is read as 1.5, but 1.234,5 becomes 1.234.5, which is not read to its end and gives
        // the fallback.
        if (c == ',') c = '.';
    }
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    double number = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), number, std::chars_format::fixed);
    // The fixed format has no exponent, so 1e5 stops at the e and gives the fallback.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return fallback;
    return number;
}

void WinIniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    std::string line = std::string(trimmed(key)) + "=" + std::string(value);
    const std::size_t header = findSection(section);
    if (header == npos) {
        std::string sectionLine = "[";
        sectionLine += trimmed(section);
        sectionLine += ']';
        lines_.push_back(std::move(sectionLine));
        lines_.push_back(std::move(line));
        return;
    }
    if (const std::size_t existing = findKey(header, key); existing != npos) {
        // The whole line is replaced, so the key takes the caller's spelling and quotes around the
        // old value go.
        lines_[existing] = std::move(line);
        return;
    }
    // After the section's last line that is not blank, so that a blank line before the next header
    // stays where it is.
    std::size_t at = sectionEnd(header);
    while (at > header + 1 && trimmed(lines_[at - 1]).empty()) --at;
    // With the header at 3, a key at 4, a blank line at 5 and the next header at 6, the new line
    // goes in at 5 and the blank moves to 6.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void WinIniFile::writeInteger(std::string_view section, std::string_view key, std::int32_t value) {
    writeString(section, key, std::to_string(value));
}

void WinIniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

// The list is written as it stands in memory, so a byte-order mark removed on reading is not
// written back.
bool WinIniFile::updateFile() const {
    std::string content;
    for (const auto& line : lines_) {
        content += line;
        content += "\r\n";
    }
    return writeFileAtomically(path_, content);
}

}  // namespace platform
