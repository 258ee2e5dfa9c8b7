#include "kovlink/ExportFrame.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kovlink/Lumor06FMException.h"

namespace kovlink {

ProcessState& processState() {
    static ProcessState state;
    return state;
}

LinkRef currentLink() {
    ProcessState& st = processState();
    std::lock_guard guard(st.linkMutex);
    return LinkRef{st.currentSession, st.currentDriver};
}

LinkRef replaceLink(LinkRef link) {
    ProcessState& st = processState();
    std::lock_guard guard(st.linkMutex);
    std::swap(st.currentSession, link.session);
    std::swap(st.currentDriver, link.driver);
    return link;
}

void writeCallLogLine(std::string_view line, bool truncate) {
    std::string path;
    {
        std::lock_guard guard(processState().logMutex);
        path = processState().callLogPath;
    }
    // Plain open/write/close: the file is reopened for every line, so skip stdio's buffering.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND), 0666);
    if (fd < 0) return;
    // The log is a text file with CR LF line ends, also inside logged answers.
    std::string out;
    out.reserve(line.size() + 8);
    for (char c : line) {
        if (c == '\n') out += '\r';
        out += c;
    }
    out += "\r\n";
    for (std::size_t done = 0; done < out.size();) {
        const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

void rawLog(char direction, const void* data, std::size_t length) {
    ProcessState& st = processState();
    if (!st.rawLogEnabled) return;
    std::lock_guard guard(st.logMutex);
    if (st.rawLogPath.empty()) return;
    std::FILE* f = std::fopen(st.rawLogPath.c_str(), "ab");
    if (!f) return;
    std::string out;
    if (direction != st.lastRawDirection) {
        if (st.lastRawDirection != 0) out += "\r\n";
        out += direction;
        out += ": ";
        st.lastRawDirection = direction;
    }
    static const char digits[] = "0123456789abcdef";
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 0x0F];
        out += ' ';
    }
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

int runCommand(const std::function<void(DeviceSession&)>& body) {
    // Our own reference: a close on another thread cannot free the link under this call.
    const LinkRef link = currentLink();
    if (!link.session) return kIoFailure;
    const bool serial = link.driver && link.driver->isSerial();
    try {
        std::lock_guard guard(link.session->lock);
        body(*link.session);
        return 0;
    } catch (const Lumor06FMException& e) {
        return e.code;
    } catch (...) {
        return serial ? kSerialFailure : kTcpFailure;
    }
}

void copyTextToBuffer(char* buffer, int size, std::string_view text) {
    if (!buffer || size <= 0) return;
    const auto zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    if (n) std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace kovlink
