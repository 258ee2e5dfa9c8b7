// A Windows INI file as the class library's INI-file class reads and writes it (Windows-1250 bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Sections and keys are matched without regard to case (the bus's folding); the first match counts.
// Values are trimmed of blanks and lose one pair of enclosing quotes. Writes change the lines in
// memory only: updateFile replaces the file whole, keeping every line it did not change.
class WinIniFile {
  public:
    // Reads the file now; a missing or unreadable file reads as empty.
    explicit WinIniFile(std::string path);

    const std::string& path() const { return path_; }

    // The value, or `fallback` when the section or key is missing.
    std::string readString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // A decimal 32-bit integer; `fallback` when missing or not a number.
    std::int32_t readInteger(std::string_view section, std::string_view key, std::int32_t fallback) const;
    // Any non-zero integer is true.
    bool readBool(std::string_view section, std::string_view key, bool fallback) const;
    // With '.' or ',' as the decimal separator.
    double readFloat(std::string_view section, std::string_view key, double fallback) const;

    // Replaces the key's line in place; a new key ends its section, a new section ends the file.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, std::int32_t value);
    // Written as 1 or 0.
    void writeBool(std::string_view section, std::string_view key, bool value);

    // Replaces the file whole (temporary file, synced, renamed), lines ending in CR LF. False when the
    // file could not be written; the old file then stays as it was.
    bool updateFile() const;

  private:
    // Index of the section's header line, or npos.
    std::size_t findSection(std::string_view section) const;
    // Index of the key's line inside the section starting at `header`, or npos.
    std::size_t findKey(std::size_t header, std::string_view key) const;
    // One past the section's last line.
    std::size_t sectionEnd(std::size_t header) const;
    std::optional<std::string> findValue(std::string_view section, std::string_view key) const;

    std::string path_;
    std::vector<std::string> lines_;  // without line ends
};

}  // namespace platform
