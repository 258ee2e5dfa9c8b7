#include "bridge/device/GetVarWrapper.h"

#include <charconv>
#include <string_view>

#include "bridge/core/Paths.h"
#include "bridge/core/Utils.h"
#include "bridge/device/KovlinkTable.h"
#include "bridge/device/QorvClient.h"

using zelvo::core::Error;
using zelvo::core::split;
using zelvo::core::withoutControls;

namespace zelvo::device {

namespace {

// Frees the result object on every path.
class ResultObject {
  public:
    explicit ResultObject(void* handle) : handle_(handle) {}
    ~ResultObject() { kovlink().destroyResultObject(handle_); }
    ResultObject(const ResultObject&) = delete;
    ResultObject& operator=(const ResultObject&) = delete;

  private:
    void* handle_;
};

}  // namespace

std::string resultObjectText(void* handle) {
    const int length = kovlink().getResultObjectLength(handle);
    const char* text = kovlink().getResultObjectString(handle);
    if (!text || length <= 0) return {};
    return std::string(text, static_cast<std::size_t>(length));
}

void* newResultObject(const std::string& purpose) {
    void* handle = kovlink().createResultObject();
    if (!handle) throw Error("KovlinkDLL could not create a result object for " + purpose);
    return handle;
}

std::string GetVarWrapper::getVariableResultObj(const char* code) {
    void* handle = newResultObject(code ? code : "");
    ResultObject owner(handle);
    Action action("getVariableResultObj", kovlink().getVariableResultObject, devNum, code, handle);
    client->execute(action);
    return resultObjectText(handle);
}

std::vector<std::string> GetVarWrapper::getVariable(const char* code) {
    // Fields become ids, numbers and names in the interface files: one line each.
    std::vector<std::string> fields = split(getVariableResultObj(code), ';');
    for (std::string& field : fields) field = withoutControls(std::move(field));
    return fields;
}

std::string GetVarWrapper::field(const char* code, int index) {
    // Only the field asked for is cut out: the state, read before every text line, has many.
    const std::string text = getVariableResultObj(code);
    std::string_view rest(text);
    bool there = index >= 0;
    for (int k = 0; there && k < index; ++k) {
        const std::size_t cut = rest.find(';');
        there = cut != std::string_view::npos;
        if (there) rest.remove_prefix(cut + 1);
    }
    if (!there) {
        throw RangeError(std::string("Function ") + (code ? code : "") +
                         " did not return anything at index " + std::to_string(index));
    }
    return withoutControls(std::string(rest.substr(0, rest.find(';'))));
}

namespace {

// Where an input stream in the classic locale starts reading: after the leading white space.
std::size_t afterBlanks(const std::string& field) {
    std::size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
    return i;
}

bool startsWithDigit(const char* at, const char* end) { return at < end && *at >= '0' && *at <= '9'; }

}  // namespace

// Read as a stream in the classic locale reads an int (sign, digits, the rest ignored), without the
// cost of a stream and its locale at every field.
int fieldToInt(const std::string& field) {
    const char* at = field.data() + afterBlanks(field);
    const char* const end = field.data() + field.size();
    bool negative = false;
    if (at < end && (*at == '+' || *at == '-')) negative = *at++ == '-';
    if (startsWithDigit(at, end)) {
        // Read as the number's magnitude, so that the sign cannot be read twice.
        unsigned long long magnitude = 0;
        const std::errc error = std::from_chars(at, end, magnitude).ec;
        const unsigned long long limit = negative ? 2147483648ULL : 2147483647ULL;
        if (error == std::errc() && magnitude <= limit) {
            return negative ? static_cast<int>(-static_cast<long long>(magnitude)) : static_cast<int>(magnitude);
        }
    }
    if (field == "null") return 0;
    throw GetVarWrapper::ConversionError(field, "$i");
}

// Read as a stream in the classic locale reads a bool: two or more characters as the word true or
// false (the rest ignored), fewer as the number 0 or 1.
bool fieldToBool(const std::string& field) {
    if (field.size() < 2) {
        if (field == "0" || field == "1") return field == "1";
    } else {
        const std::string_view word = std::string_view(field).substr(afterBlanks(field));
        if (word.starts_with("true")) return true;
        if (word.starts_with("false")) return false;
    }
    throw GetVarWrapper::ConversionError(field, "$o");
}

}  // namespace zelvo::device
