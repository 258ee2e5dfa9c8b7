// Exports without a device command: opening and closing the link, raw access, result objects, log switches.
#include <cstring>
#include <new>
#include <string>

#include "kovlink/ExportFrame.h"
#include "kovlink/KovlinkDLL.h"
#include "kovlink/Lumor06FMException.h"
#include "kovlink/ResultObject.h"
#include "kovlink/TcpDriver.h"

namespace kovlink {

namespace {

bool isSerialName(const std::string& name) {
    return name.rfind("COM", 0) == 0 || name.rfind("\\\\.\\COM", 0) == 0 || name.rfind("/dev/", 0) == 0;
}

template <class... Parts>
void truncatingCallLog(const Parts&... parts) {
    if (!processState().callLogEnabled) return;
    try {
        std::ostringstream os;
        os.imbue(std::locale::classic());
        (os << ... << parts);
        writeCallLogLine(os.str(), true);
    } catch (...) {
    }
}

// Frees the session and its link; the caller's result objects stay.
void closeSession() {
    ProcessState& st = processState();
    if (!st.currentSession) return;
    st.currentDriver->close();
    st.currentSession.reset();
    st.currentDriver.reset();
}

// Replaces the open session (closing an earlier one first) and opens the new link.
int openWith(std::unique_ptr<LinkDriver> driver, bool convert) {
    ProcessState& st = processState();
    closeSession();
    st.currentDriver = std::move(driver);
    st.currentSession = std::make_unique<DeviceSession>(st.currentDriver.get());
    st.currentSession->openLink(convert);
    return 0;
}

}  // namespace
}  // namespace kovlink

using namespace kovlink;

extern "C" {

int getVersion(void) { return 103; }

int openFM(const char* portName) {
    try {
        const std::string name = orEmpty(portName);
        truncatingCallLog("openFM ", "port name ", name);
        if (isSerialName(name)) return openWith(makeSerialDriver(name, 57600, 0), true);
        return openWith(std::make_unique<TcpDriver>(name), false);
    } catch (...) {
        return -1;
    }
}

int openFMBaud(const char* portName, int baudRate) {
    try {
        const std::string name = orEmpty(portName);
        truncatingCallLog("openFM ", "port name ", name);
        if (!isSerialName(name) || (baudRate != 57600 && baudRate != 115200)) return -1;
        return openWith(makeSerialDriver(name, baudRate, 0), true);
    } catch (...) {
        return -1;
    }
}

int openFMStopBit(const char* portName, int stopBits) {
    try {
        const std::string name = orEmpty(portName);
        truncatingCallLog("openFMStopBit ", "port name ", name, "stop bit ", stopBits);
        if (!isSerialName(name)) return -1;
        const int code = stopBits == 2 ? 2 : stopBits == 15 ? 1 : 0;
        return openWith(makeSerialDriver(name, 57600, code), true);
    } catch (...) {
        return -1;
    }
}

void closeFM(void) {
    try {
        callLog("closeFM ");
        closeSession();
    } catch (...) {
    }
}

void setTcpTimeout(int milliseconds) {
    if (LinkDriver* d = processState().currentDriver.get()) d->timeout = milliseconds;
}

int rawRead(char* buffer, int count, int timeoutMs) {
    try {
        ProcessState& st = processState();
        if (!st.currentDriver || !st.currentSession || !buffer) return -1;
        std::lock_guard guard(st.currentSession->lock);
        return st.currentDriver->readRaw(buffer, count, timeoutMs);
    } catch (...) {
        return -1;
    }
}

int rawWrite(const char* data, int length) {
    try {
        ProcessState& st = processState();
        if (!st.currentDriver || !st.currentSession || !data) return -1;
        std::lock_guard guard(st.currentSession->lock);
        return st.currentDriver->writeRaw(data, length);
    } catch (...) {
        return -1;
    }
}

KovlinkResultObject createResultObject(void) { return new (std::nothrow) ResultObject(); }

void destroyResultObject(KovlinkResultObject resultObject) { delete asResultObject(resultObject); }

int getResultObjectLength(KovlinkResultObject resultObject) {
    const ResultObject* r = asResultObject(resultObject);
    return r ? static_cast<int>(r->data.size()) : 0;
}

const char* getResultObjectString(KovlinkResultObject resultObject) {
    const ResultObject* r = asResultObject(resultObject);
    return r ? r->data.c_str() : "";
}

void setLogginOff(void) { processState().callLogEnabled = false; }

void setLogginOn(const char* path) {
    try {
        ProcessState& st = processState();
        st.callLogEnabled = true;
        st.callLogPath = orEmpty(path);
    } catch (...) {
    }
}

void seRawLogginOff(void) { processState().rawLogEnabled = false; }

void setRawLogginOn(const char* path) {
    try {
        ProcessState& st = processState();
        const std::string p = orEmpty(path);
        if (!p.empty()) {
            st.rawLogPath = p;
            if (std::FILE* f = std::fopen(p.c_str(), "wb")) std::fclose(f);
        }
        if (!st.rawLogPath.empty()) st.rawLogEnabled = true;
    } catch (...) {
    }
}

}  // extern "C"
