// INI text model: named sections of key=value pairs, typed reads and writes, parse and write back.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>

namespace zelvo::core {

// Names, keys and values are raw bytes (no conversion, case-sensitive, byte-wise order). The setters
// drop CR and LF, so a stored text can never start a line of its own in the file.
//
// Unbound (default-constructed): the owner does the file work through parse/write or writeFile.
// Bound (constructed with a path): reads the file at once; flush() and the destructor write it back
// through a temporary file and a rename, but only when the file was read or the content changed.
// A failed write makes flush() return false; the destructor logs it through LogLocator.
class MyIni {
  public:
    using Section = std::map<std::string, std::string>;
    using Sections = std::map<std::string, Section>;

    MyIni();
    // `mode` is given to the file when it is written back (e.g. 0600 for files holding secrets).
    explicit MyIni(std::string path, std::optional<mode_t> mode = std::nullopt);
    ~MyIni();

    MyIni(const MyIni&) = delete;
    MyIni& operator=(const MyIni&) = delete;

    // Replaces the whole content with what the stream holds; a UTF-8 byte-order mark at its start is
    // skipped.
    void parse(std::istream& in);
    // Replaces the whole content (an owner restoring what it held before a failed write).
    void replace(Sections sections);
    // Writes the whole content (sorted, LF line ends) with one insertion.
    void write(std::ostream& out) const;
    // The text write() produces.
    std::string text() const;

    // Writes the content to `path` through a temporary file and a rename; false when that fails.
    bool writeFile(const std::string& path, std::optional<mode_t> mode = std::nullopt) const;
    // Bound model: writes back now if the file was read or the content changed since.
    // True when nothing was due or the write succeeded; unbound models always succeed. A bound file
    // that exists but could not be read is never overwritten (false).
    bool flush();

    std::size_t eraseSection(const std::string& section);

    std::string getString(const std::string& section, const std::string& key,
                          const std::string& defaultValue) const;
    int getInt(const std::string& section, const std::string& key, int defaultValue) const;
    bool getBool(const std::string& section, const std::string& key, bool defaultValue) const;
    unsigned short getUShort(const std::string& section, const std::string& key,
                             unsigned short defaultValue) const;
    unsigned short getUnsignedShort(const std::string& section, const std::string& key,
                                    unsigned short defaultValue) const {
        return getUShort(section, key, defaultValue);
    }

    void setString(const std::string& section, const std::string& key, const std::string& value);
    void setShort(const std::string& section, const std::string& key, std::int16_t value);
    void setInt(const std::string& section, const std::string& key, std::int32_t value);
    void setLong(const std::string& section, const std::string& key, std::uint32_t value);
    void setBool(const std::string& section, const std::string& key, bool value);
    void setUnsignedShort(const std::string& section, const std::string& key, std::uint16_t value);

    const Sections& sections() const { return sections_; }
    const std::string& path() const { return path_; }

  private:
    const std::string* find(const std::string& section, const std::string& key) const;

    Sections sections_;
    std::string path_;
    std::optional<mode_t> mode_;
    bool wasRead_ = false;
    bool changed_ = false;
    bool unreadable_ = false;  // the bound file exists but could not be opened
};

}  // namespace zelvo::core
