#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace platform {

namespace {

constexpr std::size_t kWholeTitleBytes = 100;  // keeps the name within the 255 bytes of a file name

}  // namespace

std::string InstanceLock::lockFileName(std::string_view title) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const std::string folded = foldedCase(title);  // titles that find each other lock each other
    title = folded;
    std::string name = "title-";
    const std::size_t shown = title.size() <= kWholeTitleBytes ? title.size() : kWholeTitleBytes;
    for (std::size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(title[i]);
        name += kDigits[c >> 4];
        name += kDigits[c & 15];
    }
    if (shown < title.size()) {
        std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a over the whole title
        for (const char c : title) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        char tail[24];
        std::snprintf(tail, sizeof tail, "-%016llx", static_cast<unsigned long long>(hash));
        name += tail;
    }
    return name + ".lock";
}

InstanceLock::InstanceLock(const MessageBus& bus, std::string_view title) {
    const std::string path = bus.folder() + "/" + lockFileName(title);
    if (const int err = take(path)) {
        throw BusError("Cannot take instance lock " + path + ": " + std::strerror(err));
    }
}

InstanceLock::InstanceLock(const std::string& path) {
    if (const int err = take(path)) {
        throw std::system_error(err, std::generic_category(), "Cannot take instance lock " + path);
    }
}

int InstanceLock::take(const std::string& path) {
    // Lock files stay: removing one would let a later program lock a different file of the same name.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return errno;
    int rc;
    do {
        rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        owned_ = true;
    } else if (errno != EWOULDBLOCK) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        return err;
    }
    return 0;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace platform
