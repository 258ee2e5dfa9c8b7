#include "kovlink/ExportFrame.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

#include "kovlink/Lumor06FMException.h"
#include "platform/OwnFiles.h"
#include "platform/ProgramFolder.h"

namespace kovlink {

LinkRef currentLink() {
    ProcessState& st = processState();
    std::lock_guard guard(st.linkMutex);
    return LinkRef{st.currentSession, st.currentDriver};
}

std::shared_ptr<DeviceSession> currentSession() {
    ProcessState& st = processState();
    std::lock_guard guard(st.linkMutex);
    return st.currentSession;
}

LinkRef replaceLink(LinkRef link) {
    ProcessState& st = processState();
    std::lock_guard guard(st.linkMutex);
    std::swap(st.currentSession, link.session);
    std::swap(st.currentDriver, link.driver);
    return link;
}

std::atomic<int> callLogLookMs{10};
std::atomic<long long> callLogLimitBytes{platform::kLogRotateBytes};

namespace {

// The call-log file while it is open, and what it was opened as.
struct CallLogFile {
    std::mutex mutex;
    int fd = -1;
    std::string path;  // resolved
    dev_t device = 0;
    ino_t inode = 0;
    // Tells of a removal or rename without a look at the path for every line; -1 where the system
    // gives no watch, and then every line looks.
    int watches = -1;
    int watch = -1;
    std::int64_t lastLookMs = 0;  // when the watch's events were last read
    long long size = 0;           // of the open file, as far as this process wrote it
};

std::int64_t coarseNowMs() {
    // The coarse clock is read without a system call.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

CallLogFile& callLogFile() {
    static CallLogFile* const file = new CallLogFile;  // outlives static destructors, as the state does
    return *file;
}

// The program that loaded the library is one of ours: its folder is the program folder the README
// describes, so the call log may lie there.
bool hostIsOurs() {
    if (const char* dir = std::getenv(platform::kProgramDirVariable); dir && *dir) return true;
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return false;
    const std::string path(exe, static_cast<std::size_t>(n));
    return path.substr(path.rfind('/') + 1) == "RX7100N";
}

// $XDG_STATE_HOME/zelvo, else ~/.local/state/zelvo, made private; empty when there is no home.
std::string userStateFolder() {
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
        base = state;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        base = std::string(home) + "/.local/state";
        platform::makePrivateFolder(std::string(home) + "/.local");
    } else {
        return {};
    }
    platform::makePrivateFolder(base);
    const std::string folder = base + "/zelvo";
    return platform::makePrivateFolder(folder) ? folder : std::string();
}

// Where a relative call-log path lies: the folder the host names ($ZELVO_CALL_LOG_DIR); else the
// program folder when the program is ours and this user may write it; else the user's state folder.
// Never beside the executable of a host that is not ours (an interpreter's bin folder).
std::string callLogFolder() {
    if (const char* dir = std::getenv(kCallLogDirVariable); dir && *dir) return dir;
    if (hostIsOurs()) {
        const std::string folder = platform::programFolder();
        if (!folder.empty() && ::access(folder.c_str(), W_OK) == 0) return folder;
    }
    return userStateFolder();
}

std::string resolvedCallLogPath() {
    std::string path;
    {
        std::lock_guard guard(processState().logMutex);
        path = processState().callLogPath;
    }
    if (path.empty() || path.front() == '/') return path;
    const std::string folder = callLogFolder();
    // Nowhere to put it: no log rather than one in whatever folder the host runs in.
    return folder.empty() ? std::string() : folder + "/" + path;
}

void closeLocked(CallLogFile& f) {
    if (f.watch >= 0) ::inotify_rm_watch(f.watches, f.watch);
    f.watch = -1;
    if (f.fd >= 0) ::close(f.fd);
    f.fd = -1;
}

// Opens the log without following a planted link, and only as a regular file (a FIFO would block the
// caller). It holds customer data: owner-only, whatever the umask.
void openLocked(CallLogFile& f, bool truncate) {
    closeLocked(f);
    f.path = resolvedCallLogPath();
    if (f.path.empty()) return;
    const int fd = ::open(
        f.path.c_str(),
        O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (truncate ? O_TRUNC : O_APPEND), 0600);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) (void)::fchmod(fd, 0600);
    // Truncated once: the lines after it append.
    if (truncate) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags | O_APPEND);
    }
    f.fd = fd;
    f.size = truncate ? 0 : static_cast<long long>(st.st_size);
    f.device = st.st_dev;
    f.inode = st.st_ino;
    if (f.watches < 0) f.watches = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // An unlink changes the link count (IN_ATTRIB); the file itself is not deleted while it is open.
    if (f.watches >= 0) {
        f.watch = ::inotify_add_watch(f.watches, f.path.c_str(),
                                      IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW);
    }
    f.lastLookMs = coarseNowMs();
}

// Still the file at the path: not removed, renamed away or replaced.
bool stillInPlace(const CallLogFile& f) {
    struct stat st {};
    return ::lstat(f.path.c_str(), &st) == 0 && st.st_dev == f.device && st.st_ino == f.inode;
}

// Whether the open file may have left its path since the last look: an event of the watch, or no watch
// at all. The watch is read at most every callLogLookMs: the read is a system call, and in a receipt
// the lines come a few microseconds apart.
bool mayHaveMoved(CallLogFile& f) {
    if (f.watch < 0) return true;
    const int every = callLogLookMs.load(std::memory_order_relaxed);
    if (every > 0) {
        const std::int64_t now = coarseNowMs();
        if (now - f.lastLookMs < every) return false;
        f.lastLookMs = now;
    }
    bool events = false;
    alignas(inotify_event) char buffer[4096];
    while (::read(f.watches, buffer, sizeof buffer) > 0) events = true;
    return events;
}

}  // namespace

namespace {

// Trivial, so still readable while the thread's other objects are being destroyed.
thread_local bool streamGone = false;

struct LineStream {
    LineStream() { os.imbue(std::locale::classic()); }
    ~LineStream() { streamGone = true; }
    std::ostringstream os;
    std::string text;
};

LineStream* lineStream() {
    // A call from a destructor run at the thread's (or the program's) end finds it gone.
    if (streamGone) return nullptr;
    thread_local LineStream line;
    return &line;
}

}  // namespace

std::ostringstream* callLogStream() {
    LineStream* line = lineStream();
    if (!line) return nullptr;
    // No line sets a format flag, so emptying it is all a line needs.
    line->os.str({});
    line->os.clear();
    return &line->os;
}

std::string* callLogText() {
    LineStream* line = lineStream();
    if (!line) return nullptr;
    line->text.clear();
    return &line->text;
}

void closeCallLog() {
    CallLogFile& f = callLogFile();
    std::lock_guard guard(f.mutex);
    closeLocked(f);
}

void writeCallLogLine(std::string_view line, bool truncate) {
    // The log is a text file with CR LF line ends, also inside logged answers. A line of a usual length
    // is put together on the stack.
    char small[512];
    std::string large;
    const std::size_t most = line.size() * 2 + 2;
    char* out = small;
    if (most > sizeof small) {
        large.resize(most);
        out = large.data();
    }
    std::size_t length = 0;
    while (!line.empty()) {
        const std::size_t lf = std::min(line.find('\n'), line.size());
        std::memcpy(out + length, line.data(), lf);
        length += lf;
        if (lf == line.size()) break;
        out[length++] = '\r';
        out[length++] = '\n';
        line.remove_prefix(lf + 1);
    }
    out[length++] = '\r';
    out[length++] = '\n';
    CallLogFile& f = callLogFile();
    std::lock_guard guard(f.mutex);
    if (truncate || f.fd < 0 || (mayHaveMoved(f) && !stillInPlace(f))) openLocked(f, truncate);
    if (f.fd < 0) return;
    // Full: kept as the one older log, and started anew. Only our own open file is moved.
    if (f.size >= callLogLimitBytes.load(std::memory_order_relaxed)) {
        if (stillInPlace(f)) (void)::rename(f.path.c_str(), (f.path + ".1").c_str());
        openLocked(f, false);
        if (f.fd < 0) return;
    }
    for (std::size_t done = 0; done < length;) {
        const ssize_t n = ::write(f.fd, out + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
        f.size += n;
    }
}

void writeRawLog(char direction, const void* data, std::size_t length) {
    ProcessState& st = processState();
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

void copyTextToBuffer(char* buffer, int size, std::string_view text) {
    if (!buffer || size <= 0) return;
    const auto zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    if (n) std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace kovlink
