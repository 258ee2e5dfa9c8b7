/*
 * Lets programs of one user find each other's windows by title and send them fixed-size records,
 * with one folder as the shared state. An endpoint binds a datagram socket named after a random
 * handle and publishes its title in a file beside it. A lookup lists the title files, compares
 * titles without regard to case and probes the socket, removing both files when nobody holds it.
 * Message names get their numbers from a registry file under a lock. An endpoint can be found only
 * after setTitle(), and its handler runs only after start().
 */
#include "platform/MessageBus.h"

#include "platform/OwnFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace platform {

namespace {

constexpr const char* kRegistryName = "messages";
constexpr std::size_t kMaxNameLength = 255;  // the window system's limit for a message name
constexpr std::size_t kMaxTitleRead = 64 * 1024;
constexpr auto kRegistryLockWait = std::chrono::seconds(2);

// Low byte first, whatever the order of the host: 0x0000ABCD is stored as CD AB 00 00.
void putLe32(unsigned char* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t getLe32(const unsigned char* in) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return v;
}

std::string errnoText(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// Owns one descriptor and closes it at the end of the scope, early returns included. Copying is
// barred because two owners would close the same number twice; -1 stands for none.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_;
};

// Eight digits and the terminating zero. The fixed width matters: handleOfTitleFile() expects it,
// and it makes all socket paths of a folder equally long.
std::string hex8(std::uint32_t handle) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", handle);
    return buf;
}

// "0000abcd.title" gives 0xabcd; anything else 0.
std::uint32_t handleOfTitleFile(const char* name) {
    const std::string_view s(name);
    constexpr std::string_view kSuffix = ".title";
    // Checking the length first makes substr(8) valid, and it also turns away the
    // ".0000abcd.title.tmp" files that setTitle() writes.
    if (s.size() != 8 + kSuffix.size() || s.substr(8) != kSuffix) return 0;
    std::uint32_t v = 0;
    for (char c : s.substr(0, 8)) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return 0;
        // Each digit moves the value up by four bits: a, b, c, d give 0xa, 0xab, 0xabc, 0xabcd.
        // Eight digits fill the 32 bits exactly, so nothing is shifted out.
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    return v;
}

bool toAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // With >= one byte stays free for the terminating zero, which the memset above has already put
    // there.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

bool sendRecord(int fd, const std::string& path, const WindowMessage& record) {
    sockaddr_un addr;
    if (!toAddress(path, addr)) return false;
    const auto bytes = record.encode();
    for (;;) {
        // MSG_DONTWAIT makes a full receiver queue a failure instead of a wait, and MSG_NOSIGNAL
        // keeps a broken peer from raising SIGPIPE. Success means that the record was queued, not
        // that the receiver has handled it.
        const ssize_t n = ::sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(bytes.size());
    }
}

enum class Liveness { Alive, Gone, Unknown };

// A datagram connect reaches a bound socket without sending anything; a socket file nobody holds refuses.
Liveness probe(const std::string& path) {
    sockaddr_un addr;
    if (!toAddress(path, addr)) return Liveness::Unknown;
    Fd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd) return Liveness::Unknown;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return Liveness::Alive;
    // Only a refused connection or a missing file proves that the owner is gone. Other errors,
    // such as a denied permission, stay Unknown, because callers delete files on Gone.
    return (errno == ECONNREFUSED || errno == ENOENT) ? Liveness::Gone : Liveness::Unknown;
}

// An empty file gives an empty string; nullopt means that the file could not be opened or read, or
// holds more than kMaxTitleRead bytes.
std::optional<std::string> readSmallFile(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > kMaxTitleRead) return std::nullopt;
    }
}

// Exclusive lock on the registry; every holder keeps it only for a read and an append.
bool lockRegistry(int fd) {
    // flock has no time limit of its own, so the lock is tried without blocking about once a
    // millisecond until the time is up. The steady clock keeps the limit right when the system
    // time is changed.
    const auto end = std::chrono::steady_clock::now() + kRegistryLockWait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= end) return false;
        ::usleep(1000);
    }
}

std::uint32_t randomHandle() {
    std::uint32_t v = 0;
    // 0 means "no window" throughout the bus, so it must not come out as a handle. The mask below
    // can itself produce it, as 0x80000000 becomes 0, hence the loop.
    while (v == 0) {
        if (::getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) {
            v = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                static_cast<std::uint32_t>(::getpid());
        }
        v &= 0x7FFFFFFF;  // handles read as positive 32-bit numbers in logs and message parameters
    }
    return v;
}

}  // namespace

// Lower case of one Windows-1250 byte. One byte always gives one byte, so folded texts keep their
// length. The pairs in the switch do not follow the ASCII distance of 0x20: 0x8A becomes 0x9A, but
// 0xBC becomes 0xBE.
unsigned char foldCase(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    switch (c) {
        case 0x8A:
        case 0x8C:
        case 0x8D:
        case 0x8E:
        case 0x8F:
            return c + 0x10;  // Š Ś Ť Ž Ź
        case 0xA3:
            return 0xB3;  // Ł
        case 0xA5:
            return 0xB9;  // Ą
        case 0xAA:
            return 0xBA;  // Ş
        case 0xAF:
            return 0xBF;  // Ż
        case 0xBC:
            return 0xBE;  // Ľ
        default:
            break;
    }
    // In this range the distance is 0x20 again, so 0xC1 (Á) becomes 0xE1 (á). 0xD7 is the
    // multiplication sign, and 0xDF (ß), just past the range, has no capital here.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    return c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldCase(static_cast<unsigned char>(a[i])) != foldCase(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string foldedCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(foldCase(static_cast<unsigned char>(c)));
    return out;
}

// Four little-endian words at offsets 0, 4, 8 and 12; decode() reads the same layout, so the two
// must change together.
std::array<unsigned char, WindowMessage::kSize> WindowMessage::encode() const {
    std::array<unsigned char, kSize> out{};
    putLe32(out.data(), message);
    putLe32(out.data() + 4, wParam);
    putLe32(out.data() + 8, lParam);
    putLe32(out.data() + 12, sender);
    return out;
}

// Reads 16 bytes without a length check; receiveLoop() compares the datagram's size with kSize
// before it calls this.
WindowMessage WindowMessage::decode(const unsigned char* bytes) {
    return {getLe32(bytes), getLe32(bytes + 4), getLe32(bytes + 8), getLe32(bytes + 12)};
}

namespace {

// $HOME, else the home folder of this user's password entry (a service started with a clean
// environment has neither HOME nor XDG_RUNTIME_DIR); empty when there is none.
std::string homeFolder() {
    // A HOME that is set but empty counts as unset, since it would otherwise lead to a path at the
    // root.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir) {
        return found->pw_dir;
    }
    return {};
}

// What a refusal to make or use the folder adds: the variable that chooses another.
std::string chooseAnother() {
    return std::string("; set ") + kBusDirVariable +
           " (or XDG_RUNTIME_DIR, or HOME) to a folder of this user that can hold it";
}

}  // namespace

// The first variable that is set and not empty wins, and the bus's own one is used as it stands,
// without a subfolder. An empty result means no folder was found, which the constructor reports as
// an error.
std::string MessageBus::defaultFolder() {
    if (const char* dir = std::getenv(kBusDirVariable); dir && *dir) return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        return std::string(runtime) + "/zelvo-wm";
    }
    // Never a shared folder such as /tmp: another user could take the name first and keep the bus down.
    std::string home = homeFolder();
    if (home.empty()) return {};
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // For a home of "/" the prefix is left out, giving "/.zelvo-wm" instead of "//.zelvo-wm".
    return (home == "/" ? "" : home) + "/.zelvo-wm";
}

// Trailing slashes go first, because lstat on "dir/" follows a symbolic link and the link test
// below would then miss it.
MessageBus::MessageBus(std::string folder) : folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    if (folder_.empty()) {
        throw BusError("Message bus folder is not set: this user has no HOME and no home folder" +
                       chooseAnother());
    }
    sockaddr_un addr;
    // Handle 0 stands for all handles here, since hex8() always gives eight digits. Once this
    // passes, no later socket path of the folder is too long.
    if (socketPath(0).size() >= sizeof addr.sun_path) {
        throw BusError("Message bus folder path is too long: " + folder_);
    }
    if (::mkdir(folder_.c_str(), 0700) == 0) {
        ::chmod(folder_.c_str(), 0700);  // whatever the umask left
    } else if (const int error = errno; error != EEXIST) {
        throw BusError(errnoText("Cannot create message bus folder " + folder_, error) + chooseAnother());
    }
    struct stat st;
    // Run for a new folder and an existing one alike. lstat, unlike stat, looks at a link itself
    // and not at its target.
    if (::lstat(folder_.c_str(), &st) != 0) {
        throw BusError(errnoText("Cannot check message bus folder " + folder_, errno));
    }
    if (S_ISLNK(st.st_mode)) throw BusError("Message bus folder is a symbolic link: " + folder_);
    if (!S_ISDIR(st.st_mode)) throw BusError("Message bus folder is not a folder: " + folder_);
    if (st.st_uid != ::geteuid()) throw BusError("Message bus folder belongs to another user: " + folder_);
    // An existing folder with another mode is refused and not changed; its owner has to decide.
    if ((st.st_mode & 0777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
        throw BusError("Message bus folder has mode " + std::string(mode) + ", not 700: " + folder_);
    }
}

std::string MessageBus::socketPath(std::uint32_t handle) const {
    return folder_ + "/" + hex8(handle) + ".sock";
}

std::string MessageBus::titlePath(std::uint32_t handle) const {
    return folder_ + "/" + hex8(handle) + ".title";
}

// Returns the number already given to the name, ignoring case, or appends the next free one; 0
// means failure. The lock lasts until fd closes on return, so reading and appending are one step
// and two programs asking for the same new name get the same number.
std::uint32_t MessageBus::registerMessage(std::string_view name) const {
    if (name.empty() || name.size() > kMaxNameLength) return 0;
    if (name.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos) return 0;

    const std::string path = folder_ + "/" + kRegistryName;
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd || !lockRegistry(fd.get())) return 0;

    std::string content;
    char buf[4096];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd.get(), buf, sizeof buf, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;
        if (n == 0) break;
        content.append(buf, static_cast<std::size_t>(n));
        offset += n;
    }

    // Lines "<number>\t<name>\n"; a line without its end was cut short by a crash and does not count.
    std::uint32_t highest = kFirstRegisteredMessage - 1;
    // Offset just past the last whole line, where the next entry will be written.
    std::size_t complete = 0;
    for (std::size_t pos = 0; pos < content.size();) {
        const std::size_t end = content.find('\n', pos);
        if (end == std::string::npos) break;
        const std::string_view line(content.data() + pos, end - pos);
        // Both move on before the line is examined, so a malformed line is skipped but stays in
        // the file.
        pos = complete = end + 1;
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        const std::string number(line.substr(0, tab));
        char* stop = nullptr;
        const unsigned long value = std::strtoul(number.c_str(), &stop, 10);
        if (number.empty() || *stop != '\0' || value < kFirstRegisteredMessage ||
            value > kLastRegisteredMessage) {
            continue;
        }
        if (equalIgnoringCase(line.substr(tab + 1), name)) return static_cast<std::uint32_t>(value);
        // The highest number is tracked, not the last one, so the order of the lines does not
        // matter.
        if (value > highest) highest = static_cast<std::uint32_t>(value);
    }
    if (highest >= kLastRegisteredMessage) return 0;

    // Cuts off a half-written tail, which could otherwise reach beyond the new line. With 40 bytes
    // of whole lines in a file of 47, it is cut to 40 and the entry is written at 40.
    if (complete < content.size() && ::ftruncate(fd.get(), static_cast<off_t>(complete)) != 0) return 0;
    const std::uint32_t number = highest + 1;
    const std::string line = std::to_string(number) + "\t" + std::string(name) + "\n";
    if (!writeAllAt(fd.get(), line, static_cast<off_t>(complete))) return 0;
    return number;
}

std::uint32_t MessageBus::findWindow(std::string_view title) const {
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) return 0;
    // Handles are collected before they are checked, because titledLive() can delete files and
    // would do so in the middle of the directory listing.
    std::vector<std::uint32_t> handles;
    while (const dirent* entry = ::readdir(dir)) {
        if (const std::uint32_t h = handleOfTitleFile(entry->d_name)) handles.push_back(h);
    }
    ::closedir(dir);

    for (const std::uint32_t h : handles) {
        if (titledLive(h, title)) return h;
    }
    return 0;
}

bool MessageBus::isWindow(std::uint32_t handle, std::string_view title) const {
    return handle != 0 && titledLive(handle, title);
}

bool MessageBus::titledLive(std::uint32_t handle, std::string_view title) const {
    const auto text = readSmallFile(titlePath(handle));
    // The title is compared before the socket is probed, so leftovers of ended programs are
    // removed only when someone asks for their title.
    if (!text || !equalIgnoringCase(*text, title)) return false;
    switch (probe(socketPath(handle))) {
        case Liveness::Alive:
            return true;
        case Liveness::Gone:  // its program ended without tidying up
            ::unlink(titlePath(handle).c_str());
            ::unlink(socketPath(handle).c_str());
            return false;
        case Liveness::Unknown:
            return false;
    }
    return false;
}

bool MessageBus::post(std::uint32_t handle, const WindowMessage& record) const {
    if (handle == 0) return false;
    // A one-off socket without a name of its own; the receiver learns the sender only from the
    // record.
    Fd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    return fd && sendRecord(fd.get(), socketPath(handle), record);
}

bool MessageBus::activate(std::uint32_t handle) const { return post(handle, {kActivateMessage, 0, 0, 0}); }

// The bind itself reserves the handle: it fails when the socket file exists, so two programs
// cannot get the same one. A destructor does not run for a constructor that throws, so each
// failure below closes and removes what was made so far.
WindowEndpoint::WindowEndpoint(const MessageBus& bus) : bus_(bus) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw BusError(errnoText("Cannot create a message bus socket", errno));
    for (int attempt = 0; attempt < 64 && handle_ == 0; ++attempt) {
        const std::uint32_t candidate = randomHandle();
        const std::string path = bus_.socketPath(candidate);
        sockaddr_un addr;
        // The result needs no check, as the MessageBus constructor has already refused folders
        // whose socket paths would not fit.
        toAddress(path, addr);
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            handle_ = candidate;
        } else if (errno != EADDRINUSE) {
            // Saved at once, since close() may overwrite errno before the message is built.
            const int err = errno;
            ::close(fd_);
            throw BusError(errnoText("Cannot bind a message bus socket in " + bus_.folder(), err));
        } else if (probe(path) == Liveness::Gone) {
            ::unlink(path.c_str());  // left by an ended program; the next attempt may take it
        }
    }
    if (handle_ == 0) {
        ::close(fd_);
        throw BusError("No free message bus handle in " + bus_.folder());
    }
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        const int err = errno;
        ::unlink(bus_.socketPath(handle_).c_str());
        ::close(fd_);
        throw BusError(errnoText("Cannot create a message bus wake-up", err));
    }
}

WindowEndpoint::~WindowEndpoint() {
    // The receiver thread uses both descriptors, so it has to end before they are closed.
    stop();
    // The title goes first, so nobody finds a window whose socket is already gone.
    ::unlink(bus_.titlePath(handle_).c_str());
    ::unlink(bus_.socketPath(handle_).c_str());
    ::close(fd_);
    ::close(wakeFd_);
}

// Writes a hidden temporary file and renames it over the title file, so a reader sees the old
// title or the new one, never a part. title_ changes only after the rename, and the mutex keeps
// two callers from sharing the temporary file.
bool WindowEndpoint::setTitle(std::string_view title) {
    std::lock_guard lock(titleMutex_);
    const std::string temp = bus_.folder() + "/." + hex8(handle_) + ".title.tmp";
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return false;
    if (!writeAllAt(fd.get(), title, 0) ||
        ::rename(temp.c_str(), bus_.titlePath(handle_).c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    title_ = title;
    return true;
}

std::string WindowEndpoint::title() const {
    std::lock_guard lock(titleMutex_);
    return title_;
}

void WindowEndpoint::start(Handler handler) {
    // started_ is never reset, so an endpoint cannot be started again after stop() either.
    if (started_) throw std::logic_error("Message bus endpoint was started before");
    started_ = true;
    // Set before the thread exists, so receiveLoop() can read it without a lock.
    handler_ = std::move(handler);
    receiver_ = std::thread([this] { receiveLoop(); });
}

// Does nothing before start() or when called again after the join, as the destructor may do. It
// waits for a running handler, so the handler itself must not call it.
void WindowEndpoint::stop() {
    if (!receiver_.joinable()) return;
    const std::uint64_t one = 1;
    while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    receiver_.join();
}

bool WindowEndpoint::post(std::uint32_t to, std::uint32_t message, std::uint32_t wParam,
                          std::uint32_t lParam) const {
    if (to == 0) return false;
    // Sends from the endpoint's own socket and fills in handle_ as the sender, so the receiver can
    // answer.
    return sendRecord(fd_, bus_.socketPath(to), {message, wParam, lParam, handle_});
}

void WindowEndpoint::receiveLoop() {
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before the socket: when both are ready the loop ends, and records still queued
        // are not handled. The eventfd is never read, so the wake-up cannot be lost.
        if (fds[1].revents) return;
        for (;;) {
            // The spare byte exposes datagrams that are too long: recv would cut them to the
            // buffer, and with exactly kSize bytes they would pass for valid records. Now they
            // give kSize + 1 and are dropped below.
            unsigned char buf[WindowMessage::kSize + 1];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR) continue;
                // Usually the queue is empty; control goes back to poll().
                break;
            }
            if (n != static_cast<ssize_t>(WindowMessage::kSize)) continue;
            try {
                handler_(WindowMessage::decode(buf));
            } catch (...) {
                // The owner's failure must not end the receiving of later messages.
            }
        }
    }
}

}  // namespace platform
