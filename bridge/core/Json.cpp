/*
 * Writes a tree of JSON nodes to a stream. Streaming a node calls the write of its own type; an
 * object streams its members through the same operator, so nesting recurses. Single values end in
 * one of three helpers, for floating-point numbers, integers and quoted text. The helpers format
 * into local buffers, which keeps the stream's number settings out of the output. The makeNode
 * overloads pick the node type from the C++ type of the value.
 */
#include "bridge/core/Json.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <string_view>

namespace zelvo::core::Json {

namespace {

// Shortest text that reads back as the same number, in the fixed form for decimal exponents -4 .. 16 and
// in the exponent form beyond them (as %g chooses). JSON has no form for infinities and NaN.
template <typename F>
std::ostream& writeNumber(std::ostream& os, F value) {
    if (!std::isfinite(value)) return os << "null";
    char buffer[64];
    // Written in scientific form first to learn the exponent: 1500 gives "1.5e+03", so exponent 3,
    // and is then written again as "1500".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
    int exponent = 0;
    const auto e = scientific.find('e');
    // std::from_chars accepts a minus sign but no plus, so a plus is stepped over: "e+03" is read
    // from "03", "e-05" from "-05".
    std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+'),
                    scientific.data() + scientific.size(), exponent);
    // The buffer still holds the scientific text here, so it can go out as it is.
    if (exponent < -4 || exponent > 16) return os.write(buffer, result.ptr - buffer);
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return os.write(buffer, result.ptr - buffer);
}

template <typename I>
std::ostream& writeInteger(std::ostream& os, I value) {
    // Enough for the types used here: the longest texts are "4294967295" and "-32768".
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return os.write(buffer, result.ptr - buffer);
}

// Quoted text; control bytes become \u00XX so that every reader accepts the result.
std::ostream& writeQuoted(std::ostream& os, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // JSON demands the escape for the quote and the backslash; for the slash it is optional,
        // and readers take both forms.
        if (c == '"' || c == '/' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            // Bytes from 0x80 up are copied unchanged, so the text must already be UTF-8 for the
            // result to be valid JSON.
            out += c;
        }
    }
    out += '"';
    return os << out;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Node& node) {
    // The stream keeps this locale after the call; each member of an object passes through here as
    // well and sets it again.
    os.imbue(std::locale(os.getloc(), new details::punct_facet<char, '.'>()));
    return node.write(os);
}

std::string toString(const Node& node) {
    std::ostringstream os;
    os << node;
    return os.str();
}

template <>
std::ostream& Value<double>::write(std::ostream& os) const {
    return writeNumber(os, value);
}

// Kept apart from double so that the shortest text is found for a float: 0.1f gives 0.1, while
// widened to double it would give 0.10000000149011612.
template <>
std::ostream& Value<float>::write(std::ostream& os) const {
    return writeNumber(os, value);
}

template <>
std::ostream& Value<unsigned int>::write(std::ostream& os) const {
    return writeInteger(os, value);
}

template <>
std::ostream& Value<short>::write(std::ostream& os) const {
    return writeInteger(os, value);
}

template <>
std::ostream& Value<char>::write(std::ostream& os) const {
    // A char is written as a text of one character, not as a number.
    return writeQuoted(os, std::string_view(&value, 1));
}

template <>
std::ostream& Value<std::string>::write(std::ostream& os) const {
    return writeQuoted(os, value);
}

template <>
std::ostream& Value<std::tm>::write(std::ostream& os) const {
    char buffer[96];
    // The fields are written as they stand, with no zone conversion and no zone suffix.
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &value);
    return writeQuoted(os, std::string_view(buffer, n));
}

std::ostream& Object::write(std::ostream& os) const {
    os << '{';
    bool first = true;
    for (const auto& [name, node] : members) {
        if (!first) os << ',';
        first = false;
        // Names are escaped like any other text. The pointer is followed without a check, so every
        // member must hold a node.
        writeQuoted(os, name) << ':' << *node;
    }
    return os << '}';
}

namespace details {

std::shared_ptr<Node> makeNode(double value) { return std::make_shared<Value<double>>(value); }
std::shared_ptr<Node> makeNode(float value) { return std::make_shared<Value<float>>(value); }
std::shared_ptr<Node> makeNode(unsigned int value) { return std::make_shared<Value<unsigned int>>(value); }
std::shared_ptr<Node> makeNode(short value) { return std::make_shared<Value<short>>(value); }
std::shared_ptr<Node> makeNode(char value) { return std::make_shared<Value<char>>(value); }
std::shared_ptr<Node> makeNode(const std::string& value) {
    return std::make_shared<Value<std::string>>(value);
}
// A null pointer becomes an empty JSON string, not a JSON null; std::string must not be built from
// it.
std::shared_ptr<Node> makeNode(const char* value) {
    return std::make_shared<Value<std::string>>(value != nullptr ? std::string(value) : std::string());
}
std::shared_ptr<Node> makeNode(const std::tm& value) { return std::make_shared<Value<std::tm>>(value); }
std::shared_ptr<Node> makeNode(const Object& value) { return std::make_shared<Object>(value); }
std::shared_ptr<Node> makeNode(const std::vector<Object>& value) {
    return std::make_shared<Array<Object>>(value);
}

}  // namespace details

}  // namespace zelvo::core::Json
