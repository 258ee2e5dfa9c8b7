// The receipt frame, print-job cancel, receipt copy and variable read exports.
#include <string>
#include <string_view>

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
void trimVariable(std::string& answer) {
    if (answer.size() < 3) {
        answer.clear();
        return;
    }
    const std::string_view tail = std::string_view(answer).substr(answer.size() - 2);
    if (tail == "\r\n" || tail == "\n\r") answer.resize(answer.size() - 2);
}

// The calling thread's variable answers: the buffer keeps its room from one read to the next, so that a
// read allocates nothing. A large answer's room is given back at the next read.
std::string& variableBuffer() {
    constexpr std::size_t kKeptRoom = 64 * 1024;
    thread_local std::string buffer;
    if (buffer.capacity() > kKeptRoom) std::string().swap(buffer);
    return buffer;
}

// `value` stays null when the device refused (also with error byte 0): nothing is delivered then.
// Otherwise it points to the thread's buffer, valid until the thread's next read.
int readVariable(int device, const char* variableCode, const std::string*& value) {
    value = nullptr;
    std::string& buffer = variableBuffer();
    bool answered = false;
    const int rc = queryFrameInto(
        device, kVariable, [&](CommandFrame& f) { f.text(orEmpty(variableCode)); }, buffer, answered);
    if (rc != 0 || !answered) return rc;
    trimVariable(buffer);
    value = &buffer;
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
    const std::string* value = nullptr;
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
    const std::string* value = nullptr;
    const int rc = readVariable(device, variableCode, value);
    if (rc != 0 || !value) return rc;
    try {
        // Into the room the object already has.
        target->data.assign(*value);
    } catch (...) {
        return otherFailure();
    }
    callLog("getVariable ", "device ", device, ", variableCode ", orEmpty(variableCode), ", result ",
            target->data);
    return 0;
}

}  // extern "C"
