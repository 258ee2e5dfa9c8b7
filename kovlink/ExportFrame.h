// ExportFrame: process-wide link state, the call log, the raw log and the frame every command export runs.
#pragma once

#include <atomic>
#include <charconv>
#include <cstddef>
#include <functional>
#include <locale>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "kovlink/DeviceSession.h"
#include "kovlink/LinkDriver.h"
#include "kovlink/Lumor06FMException.h"

namespace kovlink {

// Environment variable naming the folder of a relative call-log path, for a host program of its own.
inline constexpr const char* kCallLogDirVariable = "ZELVO_CALL_LOG_DIR";

// The one link of the process and the log switches. A call takes its own reference to the link under
// linkMutex, so closing never frees a session or driver that a call still uses.
struct ProcessState {
    std::shared_ptr<LinkDriver> currentDriver;
    std::shared_ptr<DeviceSession> currentSession;
    std::atomic<bool> callLogEnabled{true};
    // A relative path lies in $ZELVO_CALL_LOG_DIR, else in the program folder of one of our programs
    // (RX7100N, or $ZELVO_PROGRAM_DIR) when writable, else in the user's state folder; never in
    // whatever folder the caller happens to run in, nor beside another host's executable.
    std::string callLogPath = "fmlog.txt";
    std::atomic<bool> rawLogEnabled{false};
    std::string rawLogPath;
    char lastRawDirection = 0;  // 'C', 'S' or 0 for none
    std::mutex linkMutex;       // the two link pointers
    std::mutex logMutex;        // the log paths and the raw-log direction
};

// The open link as one call sees it; both empty when no link is open.
struct LinkRef {
    std::shared_ptr<DeviceSession> session;
    std::shared_ptr<LinkDriver> driver;
};

// Never destroyed: a caller's own exit handlers (static destructors) may still call closeFM. Inline, as
// every call reads the log switches.
inline ProcessState& processState() {
    static ProcessState* const state = new ProcessState;
    return *state;
}

LinkRef currentLink();

// The open link's session alone (it keeps its driver); empty when no link is open.
std::shared_ptr<DeviceSession> currentSession();

// Makes `link` the process's link and returns the one it replaces (not closed).
LinkRef replaceLink(LinkRef link);

// Writes one call-log line: every LF becomes CR LF and the line ends with CR LF. Failures are ignored.
// The file stays open between lines (one write each, so a line is in the kernel when the call returns)
// and is opened again when `truncate` starts a fresh log, or when it was removed or renamed: noticed
// within callLogLookMs, lines written before that still go to the moved file.
void writeCallLogLine(std::string_view line, bool truncate = false);

// How often, in ms, a line looks whether the call log was removed or renamed; 0 looks at every line.
extern std::atomic<int> callLogLookMs;

// The size at which the call log is started anew as the other logs are, the full one kept as
// "<name>.1" (an older one going), so that it takes at most about twice this.
extern std::atomic<long long> callLogLimitBytes;

// Closes the open call-log file; the next line opens it again at the current path.
void closeCallLog();

// This thread's stream for call-log lines, emptied, C locale, default formatting: made once, as a stream
// costs more to make than a line to write. Null once the thread's objects are being destroyed.
std::ostringstream* callLogStream();

// This thread's text for a call-log line, emptied: it keeps its room from one line to the next. Null
// once the thread's objects are being destroyed.
std::string* callLogText();

// Appends a text or integer part as the default stream formatting prints it; false for any other part
// (a double, or a null text), which only the stream prints.
template <class T>
bool appendPlainPart(std::string& line, const T& part) {
    using U = std::decay_t<T>;
    if constexpr (std::is_array_v<T> && (std::is_same_v<U, const char*> || std::is_same_v<U, char*>)) {
        line.append(static_cast<const char*>(part));
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        if (!part) return false;
        line.append(part);
    } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
        line.append(part);
    } else if constexpr (std::is_same_v<U, char>) {
        line += part;
    } else if constexpr (std::is_integral_v<U> && !std::is_same_v<U, bool> &&
                         !std::is_same_v<U, signed char> && !std::is_same_v<U, unsigned char>) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, part).ptr;
        line.append(digits, end);
    } else {
        return false;
    }
    return true;
}

// Appends the parts (default stream formatting, C locale, 6 significant digits for doubles) to the call
// log as one line. Never throws.
template <class... Parts>
void writeCallLog(const Parts&... parts) {
    try {
        // Texts and integers straight into the line; a line with any other part goes through the stream.
        if (std::string* text = callLogText(); text && (appendPlainPart(*text, parts) && ...)) {
            writeCallLogLine(*text);
            return;
        }
        std::ostringstream* os = callLogStream();
        std::optional<std::ostringstream> late;
        if (!os) {
            os = &late.emplace();
            os->imbue(std::locale::classic());
        }
        (*os << ... << parts);
        writeCallLogLine(os->view());
    } catch (...) {
    }
}

// Call-log line: if the call log is on, writeCallLog(parts). The switch is read inline: a call with the
// call log off pays nothing more.
template <class... Parts>
void callLog(const Parts&... parts) {
    if (processState().callLogEnabled.load(std::memory_order_relaxed)) writeCallLog(parts...);
}

// Writes a chunk to the raw log; see rawLog.
void writeRawLog(char direction, const void* data, std::size_t length);

// Raw log of a chunk sent ("C: ") or received ("S: "); direction is 'C' or 'S'. Never throws. The
// switch is read inline: every chunk on the link passes here.
inline void rawLog(char direction, const void* data, std::size_t length) {
    if (processState().rawLogEnabled.load(std::memory_order_relaxed)) writeRawLog(direction, data, length);
}

// Runs body(session) holding session.lock; returns 0, or the Lumor06FMException code; no session -> -10201;
// any other failure -> -10001 on a TCP link, -10000 on a serial link; never lets an exception escape.
template <class Body>
int runCommand(const Body& body) {
    // Our own reference: a close on another thread cannot free the link under this call.
    const std::shared_ptr<DeviceSession> session = currentSession();
    if (!session) return kIoFailure;
    const bool serial = session->driver && session->driver->isSerial();
    try {
        std::lock_guard guard(session->lock);
        body(*session);
        return 0;
    } catch (const Lumor06FMException& e) {
        return e.code;
    } catch (...) {
        return serial ? kSerialFailure : kTcpFailure;
    }
}

// A caller's text argument; null reads as "".
inline const char* orEmpty(const char* s) { return s ? s : ""; }

// Text copy into a caller buffer: the text up to its first zero byte plus a terminating zero,
// cut so that nothing is written at or past buffer[size].
void copyTextToBuffer(char* buffer, int size, std::string_view text);

}  // namespace kovlink
