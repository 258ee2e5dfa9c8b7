// The receipt frame, print-job cancel, receipt copy and variable read exports.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kovlink/CommandExport.h"
#include "kovlink/KovlinkDLL.h"
#include "kovlink/Lumor06FMException.h"
#include "kovlink/ResultObject.h"

using namespace kovlink;

namespace {

constexpr unsigned char kParagonBegin = 0x20;
constexpr unsigned char kParagonEnd = 0x22;
constexpr unsigned char kRepeatParagon = 0x2A;
constexpr unsigned char kPrintJobCancel = 0xE0;
constexpr unsigned char kVariable = 0x92;

// A variable's value without one trailing line end; answers shorter than 3 bytes carry nothing.
std::string trimVariable(std::string answer) {
    if (answer.size() < 3) return {};
    const std::string_view tail = std::string_view(answer).substr(answer.size() - 2);
    if (tail == "\r\n" || tail == "\n\r") answer.resize(answer.size() - 2);
    return answer;
}

// `value` stays empty when the device refused (also with error byte 0): nothing is delivered then.
int readVariable(int device, const char* variableCode, std::optional<std::string>& value) {
    const int rc = queryFrame(
        device, kVariable, [&](CommandFrame& f) { f.text(orEmpty(variableCode)); }, value);
    if (rc == 0 && value) value = trimVariable(std::move(*value));
    return rc;
}

}  // namespace

extern "C" {

int paragonBegin(int device, int row, int saleType, int commType, int paragonType, int recapitulation,
                 int graphicsHeader) {
    callLog("paragonBegin ", "Device ", device, ", row ", row, ", sale type ", saleType, ", comm type ",
            commType, ", paragon type ", paragonType, ", recapitulation ", recapitulation,
            ", graphics header ", graphicsHeader);
    return sendFrame(device, kParagonBegin, [&](CommandFrame& f) {
        f.integer(row)
            .integer(saleType)
            .integer(commType)
            .integer(paragonType)
            .integer(recapitulation)
            .integer(graphicsHeader);
    });
}

int paragonEnd(int device, int row, int graphicsHeader) {
    callLog("paragonEnd ", "Device ", device, ", row ", row, ", graphics header ", graphicsHeader);
    return sendFrame(device, kParagonEnd, [&](CommandFrame& f) { f.integer(row).integer(graphicsHeader); });
}

int repeatParagon(int device) {
    callLog("repeatParagon", "device ", device);
    return sendBare(device, kRepeatParagon);
}

int printJobCancel(int device) {
    callLog("printJobCancel ", "device ", device);
    return sendBare(device, kPrintJobCancel);
}

int getVariable(int device, const char* variableCode, char* buffer, int size) {
    if (!buffer) return kIoFailure;  // nowhere to deliver: send nothing
    std::optional<std::string> value;
    const int rc = readVariable(device, variableCode, value);
    if (rc != 0 || !value) return rc;
    copyTextToBuffer(buffer, size, *value);
    const char* delivered = buffer && size > 0 ? buffer : "";
    callLog("getVariable ", "device ", device, ", variableCode ", orEmpty(variableCode), ", result ",
            delivered);
    return 0;
}

int getVariableResultObject(int device, const char* variableCode, KovlinkResultObject resultObject) {
    ResultObject* target = asResultObject(resultObject);
    if (!target) return kIoFailure;
    std::optional<std::string> value;
    const int rc = readVariable(device, variableCode, value);
    if (rc != 0 || !value) return rc;
    try {
        target->data = std::move(*value);
    } catch (...) {
        return otherFailure();
    }
    callLog("getVariable ", "device ", device, ", variableCode ", orEmpty(variableCode), ", result ",
            target->data);
    return 0;
}

}  // extern "C"
