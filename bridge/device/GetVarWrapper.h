// GetVarWrapper: reads a PPEKK variable and its ';'-separated fields, typed.
#pragma once

#include <string>
#include <vector>

#include "bridge/core/QorvException.h"

namespace zelvo::device {

class QorvClient;

// A field that is missing from a variable's answer.
class RangeError : public zelvo::core::Error {
  public:
    explicit RangeError(const std::string& text) : zelvo::core::Error(text) {}
};

// The cash register's identity as variable "E31" gives it.
struct FmInfo {
    std::string chduSerialNumber;
    std::string ico;
    std::string dic;
    std::string kp;
    std::string icDph;
};

// One read or a few in a row; each read is one device command through the client's execute step.
class GetVarWrapper {
  public:
    // A field that does not convert; typeName is "$i" for an integer, "$o" for a flag.
    class ConversionError : public zelvo::core::Error {
      public:
        ConversionError(const std::string& value, const std::string& typeName)
            : zelvo::core::Error("Cannot convert '" + value + "' to '" + typeName + "'") {}
    };

    GetVarWrapper(int deviceNumber, QorvClient* deviceClient) : devNum(deviceNumber), client(deviceClient) {}

    // The whole answer text, exactly as long as the library reports it.
    std::string getVariableResultObj(const char* code);
    // The answer cut at every ';' (empty fields kept; the empty answer is one empty field).
    std::vector<std::string> getVariable(const char* code);
    // Field `index` as std::string, int or bool; RangeError when the answer has no such field.
    template <typename T>
    T get(const char* code, int index);

    int devNum;
    QorvClient* client;

  private:
    std::string field(const char* code, int index);
};

// A new KovlinkDLL result object; throws Error when the library cannot make one.
void* newResultObject(const std::string& purpose);
// The object's text, exactly as long as the library reports it.
std::string resultObjectText(void* handle);

// Field conversions of the typed reads.
int fieldToInt(const std::string& field);
bool fieldToBool(const std::string& field);

template <>
inline std::string GetVarWrapper::get<std::string>(const char* code, int index) {
    return field(code, index);
}
template <>
inline int GetVarWrapper::get<int>(const char* code, int index) {
    return fieldToInt(field(code, index));
}
template <>
inline bool GetVarWrapper::get<bool>(const char* code, int index) {
    return fieldToBool(field(code, index));
}

}  // namespace zelvo::device
