/*
 * Reads a settings file only after checking who owns it and each symbolic link on the way.
 * readOwnSettingsFile resolves the links by hand, opens the final path and checks the opened file
 * once more before reading it whole. Each outcome comes back in a SettingsFileRead, with refused
 * and failed building the unsuccessful ones and describeUser naming the owners in the messages.
 */
#include "platform/SettingsFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/OwnFiles.h"

namespace platform {

namespace {

// "a.ini" gives ".", "/a.ini" gives "/" and "/p/a.ini" gives "/p".
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

SettingsFileRead refused(std::string why) {
    SettingsFileRead read;
    read.result = SettingsFileRead::Result::refused;
    read.refusal = std::move(why);
    return read;
}

SettingsFileRead failed(const std::string& path) {
    SettingsFileRead read;
    read.result = SettingsFileRead::Result::failed;
    read.refusal = path + " cannot be read";
    return read;
}

}  // namespace

std::string describeUser(uid_t uid) {
    // The name found points into this buffer, so it is copied into the result before returning. A
    // lookup that fails, also for want of room, leaves just the number.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    const std::string number = "uid " + std::to_string(uid);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        return std::string(found->pw_name) + " (" + number + ")";
    }
    return number;
}

SettingsFileRead readOwnSettingsFile(const std::string& path) {
    const uid_t user = effectiveUser();
    std::string at = path;
    // The user's own links are followed one by one, each checked before it is read.
    for (int hop = 0;; ++hop) {
        // Hop 0 looks at path itself, so a chain of up to 39 links still resolves.
        if (hop == 40) return refused(path + " is a loop of symbolic links");
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0) {
            // Only an absent path is missing, the default result; a link to nothing is refused
            // below.
            if (errno == ENOENT && hop == 0) return {};
            if (errno == ENOENT)
                return refused(path + " is a symbolic link to " + at + ", which is not there");
            return failed(path);
        }
        if (!S_ISLNK(info.st_mode)) break;
        if (info.st_uid != user) {
            return refused((at == path ? path : path + " leads through " + at) +
                           ", a symbolic link of user " + describeUser(info.st_uid));
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        // A full buffer may hold a cut-off target, so it counts as a failure.
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return failed(path);
        link.resize(static_cast<std::size_t>(n));
        // A relative target starts from the link's folder: "/p/a.ini" linking to "b.ini" leads to
        // "/p/b.ini".
        at = link.front() == '/' ? link : folderOf(at) + "/" + link;
    }
    const std::string named = at == path ? path : path + " (a link to " + at + ")";
    // Opened without following a link put in place since, and checked again on what was opened.
    const int fd = ::open(at.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) return refused(named + " was replaced by a symbolic link");
        return failed(path);
    }
    struct stat opened {};
    // Asks the descriptor, not the path, so the answers belong to the very file that is read.
    if (::fstat(fd, &opened) != 0) {
        ::close(fd);
        return failed(path);
    }
    if (!S_ISREG(opened.st_mode)) {
        ::close(fd);
        return refused(named + " is not a regular file");
    }
    if (opened.st_uid != user) {
        ::close(fd);
        return refused(named + " is a file of user " + describeUser(opened.st_uid) +
                       ", not of this program's user " + describeUser(user));
    }
    SettingsFileRead read;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            read.content.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            // A fresh result is returned, so the part already read is dropped.
            return failed(path);
        }
    }
    ::close(fd);
    read.result = SettingsFileRead::Result::read;
    return read;
}

}  // namespace platform
