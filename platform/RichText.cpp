#include "platform/RichText.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Codec.h"

namespace platform {

namespace {

// Destinations whose groups carry no text of the document.
constexpr std::array<std::string_view, 20> kSkipped = {
    "fonttbl", "colortbl",  "stylesheet", "info",         "pict",      "object",    "header",
    "footer",  "headerl",   "headerr",    "footerl",      "footerr",   "listtable", "listoverridetable",
    "rsidtbl", "generator", "themedata",  "latentstyles", "datastore", "xmlnstbl"};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An opening brace pushes a copy of the current state and a closing one drops it, so inner groups
// inherit both settings and changes end with their group.
struct Group {
    bool skip = false;
    int fallback = 1;  // \ucN: characters after \uN that stand in for it
};

}  // namespace

bool isRichText(std::string_view bytes) { return bytes.substr(0, 5) == "{\\rtf"; }

std::string richTextToPlain(std::string_view bytes) {
    if (!isRichText(bytes)) return std::string(bytes);
    std::string out;
    // This bottom entry is never popped, so groups.back() stays valid even with surplus closing
    // braces.
    std::vector<Group> groups{Group{}};
    int pendingSkip = 0;  // fallback characters of the last \uN still to drop
    bool groupStart = false;
    const auto emit = [&](std::string_view text) {
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        if (!groups.back().skip) out += text;
    };
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const char c = bytes[i];
        if (c == '{') {
            groups.push_back(groups.back());
            groupStart = true;
            pendingSkip = 0;
            ++i;
            continue;
        }
        if (c == '}') {
            if (groups.size() > 1) groups.pop_back();
            groupStart = false;
            pendingSkip = 0;
            ++i;
            continue;
        }
        // True only for what directly follows the opening brace; the flag is cleared before
        // anything else is read.
        const bool atGroupStart = groupStart;
        groupStart = false;
        if (c == '\r' || c == '\n') {  // line ends in the source are not text
            ++i;
            continue;
        }
        if (c != '\\') {
            emit(std::string_view(&bytes[i], 1));
            ++i;
            continue;
        }
        // A control symbol or word.
        if (i + 1 >= n) break;
        const char s = bytes[i + 1];
        if (s == '\'') {
            // "\'e9" gives 14 * 16 + 9 = 233, the byte 0xE9, which is passed on unconverted.
            // Without two hex digits only the "\'" is passed over and the rest is read as text.
            const int hi = i + 2 < n ? hexDigit(bytes[i + 2]) : -1;
            const int lo = i + 3 < n ? hexDigit(bytes[i + 3]) : -1;
            if (hi >= 0 && lo >= 0) emit(std::string(1, static_cast<char>(hi * 16 + lo)));
            i += hi >= 0 && lo >= 0 ? 4 : 2;
            continue;
        }
        if (s == '\\' || s == '{' || s == '}') {
            emit(std::string_view(&bytes[i + 1], 1));
            i += 2;
            continue;
        }
        if (s == '*') {
            // The mark alone skips the group, so the name of the destination after it does not
            // matter.
            if (atGroupStart) groups.back().skip = true;
            i += 2;
            continue;
        }
        if (s == '~') {
            // 0xA0 is the no-break space in Windows-1250.
            emit("\xA0");
            i += 2;
            continue;
        }
        if (s == '_') {
            emit("-");
            i += 2;
            continue;
        }
        if (s == '\r' || s == '\n') {  // an escaped line end is a paragraph
            emit("\r\n");
            i += 2;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(s))) {  // \- and other symbols: nothing
            i += 2;
            continue;
        }
        std::size_t j = i + 1;
        while (j < n && std::isalpha(static_cast<unsigned char>(bytes[j]))) ++j;
        // "\fs20 x" gives the word "fs" and the number 20, takes one blank and leaves "x" as text;
        // a second blank would be text too.
        const std::string_view word = bytes.substr(i + 1, j - i - 1);
        bool hasNumber = false;
        long number = 0;
        if (j < n && (bytes[j] == '-' || std::isdigit(static_cast<unsigned char>(bytes[j])))) {
            std::size_t k = j + 1;
            while (k < n && std::isdigit(static_cast<unsigned char>(bytes[k]))) ++k;
            number = std::strtol(std::string(bytes.substr(j, k - j)).c_str(), nullptr, 10);
            hasNumber = true;
            j = k;
        }
        if (j < n && bytes[j] == ' ') ++j;  // the delimiting blank belongs to the word
        i = j;
        if (atGroupStart) {
            for (const auto skipped : kSkipped) {
                if (word == skipped) groups.back().skip = true;
            }
        }
        if (word == "par" || word == "line") {
            emit("\r\n");
        } else if (word == "tab") {
            emit("\t");
        } else if (word == "uc" && hasNumber) {
            groups.back().fallback = static_cast<int>(number);
        } else if (word == "u" && hasNumber) {
            // The number is a signed 16-bit value, so units above 32767 are written negative:
            // -4096 stands for 61440, or 0xF000.
            const auto unit = static_cast<char16_t>(number < 0 ? number + 65536 : number);
            emit(platform::codec::utf16ToWindows1250(std::u16string_view(&unit, 1)));
            // Set only after the emit, which would otherwise drop the character itself as a
            // fallback.
            pendingSkip = groups.back().fallback;
        }
    }
    return out;
}

}  // namespace platform

namespace platform {

std::string plainToRichText(std::string_view text) {
    std::string out =
        "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fnil\\fcharset238 Arial;}}\r\n"
        "\\viewkind4\\uc1\\pard\\f0\\fs20 ";
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The line feed that follows writes the paragraph, so a CR LF pair gives one \par. A lone
        // CR goes on to the hex form as \'0d.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == '\n') {
            out += "\\par\r\n";
        } else if (c == '\t') {
            // The blank ends the control word; without it a following letter would be read as part
            // of the name. The reader drops it again.
            out += "\\tab ";
        } else if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x80 || c < 0x20) {
            // Byte 0xE9 becomes \'e9. Control characters take this form too, as the reader ignores
            // raw line ends.
            out += "\\'";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
    // These line ends add nothing when read back, since the reader passes over unescaped ones.
    out += "\r\n}\r\n";
    return out;
}

bool writeRichTextFile(const std::string& path, std::string_view text) {
    return writeFileAtomically(path, plainToRichText(text));
}

}  // namespace platform
