/*
 * Turns INI text into sorted maps of sections and back, and keeps a bound model in step with its
 * file. Text enters through parse, is read through find and the typed getters, and is changed
 * through setString, which the other setters call. Numbers stay text in the map and are
 * interpreted at each read, so a value without a usable number yields the caller's default. From
 * wasRead_, changed_ and unreadable_, flush decides whether to write, refuse or do nothing.
 * Nothing here locks, so threads sharing a model must coordinate changes themselves.
 */
#include "bridge/core/MyIni.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <istream>
#include <ostream>
#include <string_view>

#include "bridge/core/Codes.h"
#include "bridge/core/Locator.h"
#include "platform/AtomicFile.h"

using platform::writeFileAtomically;

namespace zelvo::core {

namespace {

constexpr const char* kWhitespace = " \t\n\v\f\r";
constexpr std::int16_t kWriteFailedCode = code::kOther;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A blank line comes back empty. The carriage return of a CRLF file goes here too, since the
// constructor opens the file in binary mode.
std::string trim(const std::string& line) {
    const auto first = line.find_first_not_of(kWhitespace);
    if (first == std::string::npos) return {};
    const auto last = line.find_last_not_of(kWhitespace);
    return line.substr(first, last - first + 1);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads like a formatted stream extraction: blanks, optional sign, decimal digits, rest ignored.
struct Number {
    bool valid = false;
    bool negative = false;
    unsigned long long magnitude = 0;
    bool overflow = false;
};

// Reports trouble only through its flags: callers must check valid and overflow before using the
// magnitude. " -12abc" gives negative and 12, while "-" or "abc" leaves valid false.
Number readNumber(const std::string& text) {
    Number n;
    std::size_t pos = 0;
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        n.negative = text[pos] == '-';
        ++pos;
    }
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        n.valid = true;
        // Up to this bound, ten times the magnitude plus 9 still fits; beyond it the digit is not
        // added, so the value cannot wrap round to a plausible small number.
        if (n.magnitude > (ULLONG_MAX - 9) / 10) {
            n.overflow = true;
        } else {
            n.magnitude = n.magnitude * 10 + static_cast<unsigned>(text[pos] - '0');
        }
    }
    return n;
}

// CR and LF cannot be stored: read back, they would end the line and start another.
std::string withoutLineBreaks(const std::string& text) {
    if (text.find_first_of("\r\n") == std::string::npos) return text;
    std::string out;
    for (char c : text) {
        if (c != '\r' && c != '\n') out += c;
    }
    return out;
}

}  // namespace

MyIni::MyIni() = default;

MyIni::MyIni(std::string path, std::optional<mode_t> mode) : path_(std::move(path)), mode_(mode) {
    std::ifstream in(path_, std::ios::in | std::ios::binary);
    if (in.is_open()) {
        parse(in);
        wasRead_ = true;
        // parse marks the model as changed, though right after loading it matches the file.
        // wasRead_ alone still makes the first flush write it back.
        changed_ = false;
    } else {
        // A file that is there but could not be read must not be replaced by a partial model.
        struct stat st {};
        unreadable_ = ::stat(path_.c_str(), &st) == 0;
    }
}

MyIni::~MyIni() {
    if (!flush()) {
        try {
            LogLocator::get().log(kWriteFailedCode, "Cannot write INI file " + path_);
        } catch (...) {
            // A destructor must not throw; the failure has nowhere else to go.
        }
    }
}

void MyIni::parse(std::istream& in) {
    sections_.clear();
    changed_ = true;
    std::string current;
    std::string raw;
    bool first = true;
    while (std::getline(in, raw)) {
        // Editors may put a UTF-8 byte-order mark in front of the first section.
        if (first && raw.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
            raw.erase(0, kByteOrderMark.size());
        }
        first = false;
        const std::string line = trim(raw);
        if (line.empty()) continue;
        if (line.front() == '[') {
            // All brackets are dropped, so "[A]" and "[A" both name A. "[]" leaves no current
            // section, and the pairs below it are skipped until the next header.
            current.clear();
            for (char c : line) {
                if (c != '[' && c != ']') current += c;
            }
            continue;
        }
        if (current.empty()) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // The section comes into being with its first pair, so a header without pairs is lost on
        // writing. Only the first '=' splits: "a=b=c" stores "b=c" under "a". Blanks beside it
        // stay part of the key or value, so "a = 1" is found only under "a ".
        sections_[current].emplace(line.substr(0, eq), line.substr(eq + 1));  // first key wins
    }
}

std::string MyIni::text() const {
    std::string out;
    for (const auto& [name, keys] : sections_) {
        // parse would drop pairs under an empty name, so they are not written.
        if (name.empty()) continue;
        out += '[';
        out += name;
        out += "]\n";
        for (const auto& [key, value] : keys) {
            out += key;
            out += '=';
            out += value;
            out += '\n';
        }
    }
    return out;
}

void MyIni::write(std::ostream& out) const { out << text(); }

bool MyIni::writeFile(const std::string& path, std::optional<mode_t> mode) const {
    return writeFileAtomically(path, text(), mode);
}

bool MyIni::flush() {
    if (path_.empty() || !(wasRead_ || changed_)) return true;
    // An unreadable file fails only when there is something to save; without changes the line
    // above has already returned true.
    if (unreadable_) return false;
    if (!writeFile(path_, mode_)) return false;
    // Cleared only after a successful write, so a failed one stays due and the next flush, or the
    // destructor, tries again.
    wasRead_ = false;
    changed_ = false;
    return true;
}

void MyIni::replace(Sections sections) {
    sections_ = std::move(sections);
    changed_ = true;
}

std::size_t MyIni::eraseSection(const std::string& section) {
    const std::size_t removed = sections_.erase(section);
    if (removed) changed_ = true;
    return removed;
}

const std::string* MyIni::find(const std::string& section, const std::string& key) const {
    const auto s = sections_.find(section);
    if (s == sections_.end()) return nullptr;
    const auto k = s->second.find(key);
    return k == s->second.end() ? nullptr : &k->second;
}

std::string MyIni::getString(const std::string& section, const std::string& key,
                             const std::string& defaultValue) const {
    const std::string* value = find(section, key);
    return value ? *value : defaultValue;
}

int MyIni::getInt(const std::string& section, const std::string& key, int defaultValue) const {
    const std::string* value = find(section, key);
    if (!value) return defaultValue;
    const Number n = readNumber(*value);
    if (!n.valid || n.overflow) return defaultValue;
    // The negative side reaches one further, so "-2147483648" is accepted while "2147483648" gives
    // the default.
    const unsigned long long limit = n.negative ? 2147483648ULL : 2147483647ULL;
    if (n.magnitude > limit) return defaultValue;
    return n.negative ? static_cast<int>(-static_cast<long long>(n.magnitude))
                      : static_cast<int>(n.magnitude);
}

bool MyIni::getBool(const std::string& section, const std::string& key, bool defaultValue) const {
    const std::string* value = find(section, key);
    if (!value) return defaultValue;
    const Number n = readNumber(*value);
    if (!n.valid || n.overflow) return defaultValue;
    // "0" and "-0" are false and "1" is true, while "2" or "-1" gives the default.
    if (n.magnitude == 0) return false;
    if (n.magnitude == 1 && !n.negative) return true;
    return defaultValue;
}

unsigned short MyIni::getUShort(const std::string& section, const std::string& key,
                                unsigned short defaultValue) const {
    const std::string* value = find(section, key);
    if (!value) return defaultValue;
    const Number n = readNumber(*value);
    if (!n.valid || n.overflow || n.magnitude > 65535) return defaultValue;
    const auto magnitude = static_cast<unsigned short>(n.magnitude);
    // A negative number wraps modulo 65536: "-1" reads as 65535.
    return n.negative ? static_cast<unsigned short>(-magnitude) : magnitude;
}

void MyIni::setString(const std::string& section, const std::string& key, const std::string& value) {
    std::string text = withoutLineBreaks(value);
    auto [it, inserted] = sections_[withoutLineBreaks(section)].try_emplace(withoutLineBreaks(key), text);
    if (!inserted) {
        // Storing the same text again does not mark the model, so it causes no write of its own.
        if (it->second == text) return;
        it->second = std::move(text);
    }
    changed_ = true;
}

void MyIni::setShort(const std::string& section, const std::string& key, std::int16_t value) {
    setString(section, key, std::to_string(value));
}

void MyIni::setInt(const std::string& section, const std::string& key, std::int32_t value) {
    setString(section, key, std::to_string(value));
}

// Values above 2147483647 are stored in full, but getInt returns its default for them.
void MyIni::setLong(const std::string& section, const std::string& key, std::uint32_t value) {
    setString(section, key, std::to_string(value));
}

void MyIni::setBool(const std::string& section, const std::string& key, bool value) {
    setString(section, key, value ? "1" : "0");
}

void MyIni::setUnsignedShort(const std::string& section, const std::string& key, std::uint16_t value) {
    setString(section, key, std::to_string(value));
}

}  // namespace zelvo::core
