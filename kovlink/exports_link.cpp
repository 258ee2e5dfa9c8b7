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

// Closes the session and its link: a call waiting on the peer is woken, a running call is waited for
// (the session lock), and the objects go when the last call holding them ends. The caller's result
// objects stay.
void closeSession() {
    const LinkRef old = replaceLink({});
    if (!old.session) return;
    old.driver->interrupt();
    std::lock_guard guard(old.session->lock);
    old.driver->close();
}

// Replaces the open session (closing an earlier one first) and opens the new link. The link is opened
// before any other call can see it; a failed open still becomes the current, closed link.
int openWith(std::unique_ptr<LinkDriver> driver, bool convert) {
    closeSession();
    LinkRef link;
    link.driver = std::move(driver);
    link.session = std::make_shared<DeviceSession>(link.driver.get());
    link.session->driverOwner = link.driver;
    try {
        link.session->openLink(convert);
    } catch (...) {
        closeSession();
        replaceLink(std::move(link));
        throw;
    }
    closeSession();  // another thread may have opened meanwhile
    replaceLink(std::move(link));
    return KOVLINK_OK;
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
        return KOVLINK_FAILED;
    }
}

int openFMBaud(const char* portName, int baudRate) {
    try {
        const std::string name = orEmpty(portName);
        truncatingCallLog("openFM ", "port name ", name);
        if (!isSerialName(name) || (baudRate != 57600 && baudRate != 115200)) return KOVLINK_FAILED;
        return openWith(makeSerialDriver(name, baudRate, 0), true);
    } catch (...) {
        return KOVLINK_FAILED;
    }
}

int openFMStopBit(const char* portName, int stopBits) {
    try {
        const std::string name = orEmpty(portName);
        truncatingCallLog("openFMStopBit ", "port name ", name, "stop bit ", stopBits);
        if (!isSerialName(name)) return KOVLINK_FAILED;
        const int code = stopBits == 2 ? 2 : stopBits == 15 ? 1 : 0;
        return openWith(makeSerialDriver(name, 57600, code), true);
    } catch (...) {
        return KOVLINK_FAILED;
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
    try {
        const LinkRef link = currentLink();
        if (!link.driver) return;
        std::lock_guard guard(link.session->lock);
        link.driver->timeout = milliseconds;
    } catch (...) {
    }
}

int rawRead(char* buffer, int count, int timeoutMs) {
    try {
        const LinkRef link = currentLink();
        if (!link.driver || !link.session || !buffer) return KOVLINK_FAILED;
        std::lock_guard guard(link.session->lock);
        return link.driver->readRaw(buffer, count, timeoutMs);
    } catch (...) {
        return KOVLINK_FAILED;
    }
}

int rawWrite(const char* data, int length) {
    try {
        const LinkRef link = currentLink();
        if (!link.driver || !link.session || !data) return KOVLINK_FAILED;
        std::lock_guard guard(link.session->lock);
        return link.driver->writeRaw(data, length);
    } catch (...) {
        return KOVLINK_FAILED;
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

void setLogginOff(void) {
    processState().callLogEnabled = false;
    closeCallLog();
}

void setLogginOn(const char* path) {
    try {
        ProcessState& st = processState();
        std::string p = orEmpty(path);
        std::lock_guard guard(st.logMutex);
        st.callLogPath = std::move(p);
        st.callLogEnabled = true;
    } catch (...) {
    }
    try {
        closeCallLog();  // the next line goes to the new path
    } catch (...) {
    }
}

void seRawLogginOff(void) { processState().rawLogEnabled = false; }

void setRawLogginOn(const char* path) {
    try {
        ProcessState& st = processState();
        const std::string p = orEmpty(path);
        std::lock_guard guard(st.logMutex);
        if (!p.empty()) {
            st.rawLogPath = p;
            if (std::FILE* f = std::fopen(p.c_str(), "wb")) std::fclose(f);
        }
        if (!st.rawLogPath.empty()) st.rawLogEnabled = true;
    } catch (...) {
    }
}

}  // extern "C"
