// Reports, journals and receipt queries of the device client.
#include <array>

#include "bridge/core/Paths.h"
#include "bridge/core/Utils.h"
#include "bridge/device/KovlinkTable.h"
#include "bridge/device/QorvClient.h"

using zelvo::core::split;
using zelvo::core::withoutControls;

namespace zelvo::device {

namespace {

constexpr std::size_t kIdentifierLength = 11;
constexpr int kIdsBufferSize = 192;

// Owns one result object of the device library and destroys it at the end of the scope, also when
// execute() throws. Copying is barred because two owners would destroy the same handle twice.
class ResultObject {
  public:
    explicit ResultObject(const std::string& purpose) : handle(newResultObject(purpose)) {}
    ~ResultObject() { kovlink().destroyResultObject(handle); }
    ResultObject(const ResultObject&) = delete;
    ResultObject& operator=(const ResultObject&) = delete;
    void* handle;
};

}  // namespace

std::string QorvClient::getLastParagon() {
    // Declared before the action that uses its handle, so it is destroyed after it.
    ResultObject result("getLastParagon");
    Action action("getLastParagon", kovlink().getLastParagonResultObject, config_.devNum, result.handle);
    execute(action);
    // The returned string is built before `result` goes out of scope, so the handle is still valid
    // while its text is read.
    return resultObjectText(result.handle);
}

void QorvClient::printZReport() {
    Action action("printReport", kovlink().printReport, config_.devNum, 'Z', 4);
    execute(action);
}

void QorvClient::printXReport() {
    Action action("printReport", kovlink().printReport, config_.devNum, 'X', 4);
    execute(action);
}

// Differs from printZReport() only in the last argument, 5 instead of 4.
void QorvClient::printZReportAfterSummary() {
    Action action("printReport", kovlink().printReport, config_.devNum, 'Z', 5);
    execute(action);
}

void QorvClient::repeatParagon() {
    Action action("repeatParagon", kovlink().repeatParagon, config_.devNum);
    execute(action);
}

void QorvClient::printJournalStructU(const std::string& serial) {
    Action action("printJournalStructU", kovlink().printJournalStructU, config_.devNum, serial.c_str());
    execute(action);
}

std::string QorvClient::getJournalStructU(const std::string& serial) {
    ResultObject result("getJournalStructU");
    Action action("getJournalStructU", kovlink().getJournalStructU_ResultObject, config_.devNum,
                  serial.c_str(), result.handle);
    execute(action);
    return resultObjectText(result.handle);
}

// Taken by value so that it can be cut in place to eleven bytes; a shorter id goes out as it is.
std::string QorvClient::getParagonIDs(std::string id) {
    if (id.size() > kIdentifierLength) id.resize(kIdentifierLength);
    std::array<char, kIdsBufferSize> buffer{};
    Action action("getParagonIDs", kovlink().getParagonIDs, config_.devNum, '4', id.c_str(), buffer.data(),
                  kIdsBufferSize);
    execute(action);
    // The buffer starts zeroed, so the answer ends at the last byte that is not zero. Searching
    // from the back stays within the 192 bytes even when the answer fills them and has no
    // terminator.
    std::size_t used = buffer.size();
    while (used > 0 && buffer[used - 1] == '\0') --used;
    if (used == 0) return {};
    const std::vector<std::string> fields = split(std::string(buffer.data(), used), ';');
    // The receipt's id goes into info.txt as one field of its own line.
    const std::string last = withoutControls(fields.back());
    // Only the last field counts: "12;34;null" gives "OFFLINE" and "12;34;56" gives "56". An
    // answer with no bytes at all has already returned an empty text above, so callers can tell
    // the two apart.
    return last == "nu" || last == "null" ? "OFFLINE" : last;
}

int QorvClient::getB21Field1() { return getVarWrapper().get<int>("B21", 1); }

}  // namespace zelvo::device
