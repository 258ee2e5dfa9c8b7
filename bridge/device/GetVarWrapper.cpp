#include "bridge/device/GetVarWrapper.h"

#include <locale>
#include <sstream>

#include "bridge/core/Paths.h"
#include "bridge/core/Utils.h"
#include "bridge/device/KovlinkTable.h"
#include "bridge/device/QorvClient.h"

namespace Qorv {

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
    std::vector<std::string> fields = getVariable(code);
    if (static_cast<std::size_t>(index) >= fields.size()) {
        throw RangeError(std::string("Function ") + (code ? code : "") +
                         " did not return anything at index " + std::to_string(index));
    }
    return std::move(fields[static_cast<std::size_t>(index)]);
}

int fieldToInt(const std::string& field) {
    std::istringstream in(field);
    in.imbue(std::locale::classic());
    int value = 0;
    if (in >> value) return value;
    if (field == "null") return 0;
    throw GetVarWrapper::ConversionError(field, "$i");
}

bool fieldToBool(const std::string& field) {
    std::istringstream in(field);
    in.imbue(std::locale::classic());
    bool value = false;
    if (field.size() >= 2) in >> std::boolalpha;
    if (in >> value) return value;
    throw GetVarWrapper::ConversionError(field, "$o");
}

}  // namespace Qorv
