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

// Trivial, so still readable while the thread's other objects are being destroyed.
thread_local bool answerRoomGone = false;

struct AnswerRoom {
    ~AnswerRoom() { answerRoomGone = true; }
    std::string text;
};

// The calling thread's room for variable answers: it stays from one read to the next, so that a read
// allocates nothing; a large answer's room is given back at the next read. A read from a destructor at
// the thread's end, after the room is gone, uses `spare`.
std::string& answerRoom(std::string& spare) {
    constexpr std::size_t kKeptRoom = 64 * 1024;
    if (answerRoomGone) return spare;
    thread_local AnswerRoom room;
    if (room.text.capacity() > kKeptRoom) std::string().swap(room.text);
    return room.text;
}

// `answered` stays false when the device refused (also with error byte 0): nothing is delivered then.
int readVariable(int device, const char* variableCode, std::string& value, bool& answered) {
    const int rc = queryFrameInto(
        device, kVariable, [&](CommandFrame& f) { f.text(orEmpty(variableCode)); }, value, answered);
    if (rc != 0 || !answered) return rc;
    trimVariable(value);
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
    std::string spare;
    std::string& value = answerRoom(spare);
    bool answered = false;
    const int rc = readVariable(device, variableCode, value, answered);
    if (rc != 0 || !answered) return rc;
    copyTextToBuffer(buffer, size, value);
    const char* delivered = buffer && size > 0 ? buffer : "";
    callLog("getVariable ", "device ", device, ", variableCode ", orEmpty(variableCode), ", result ",
            delivered);
    return 0;
}

int getVariableResultObject(int device, const char* variableCode, KovlinkResultObject resultObject) {
    ResultObject* target = asResultObject(resultObject);
    if (!target) return kIoFailure;
    std::string spare;
    std::string& value = answerRoom(spare);
    bool answered = false;
    const int rc = readVariable(device, variableCode, value, answered);
    if (rc != 0 || !answered) return rc;
    try {
        // Into the room the object already has.
        target->data.assign(value);
    } catch (...) {
        return otherFailure();
    }
    callLog("getVariable ", "device ", device, ", variableCode ", orEmpty(variableCode), ", result ",
            target->data);
    return 0;
}

}  // extern "C"
