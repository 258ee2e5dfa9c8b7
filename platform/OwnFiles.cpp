/*
 * Opens, creates, probes and renames files and folders so that what the programs write goes to
 * regular files of their own user. openOwnFile does the central work: it opens the path first and
 * then judges the open descriptor. openOwnStream wraps that descriptor in a C stream, and
 * refusalText turns a refusal into a log text. Ownership is compared with effectiveUser, which
 * keeps its answer per thread. createPrivateFile and rotateOwnLog report nothing back, so a caller
 * cannot tell from them whether anything was done.
 */
#include "platform/OwnFiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

namespace platform {

namespace {
// Empty until the thread's first effectiveUser call and again after a reset. Being per thread it
// needs no lock, and forgetting it on one thread leaves the others' values alone.
thread_local std::optional<uid_t> knownUser;
}  // namespace

uid_t effectiveUser() {
    if (!knownUser) knownUser = ::geteuid();
    return *knownUser;
}

void forgetEffectiveUser() { knownUser.reset(); }

int openOwnFile(const std::string& path, int flags, mode_t createMode, FileRefusal* why, struct stat* seen) {
    FileRefusal ignored;
    FileRefusal& reason = why ? *why : ignored;
    reason = FileRefusal::none;
    // Truncation is kept out of the open and done by ftruncate after the checks, so a refused file
    // keeps its content.
    const bool truncate = (flags & O_TRUNC) != 0;
    const int base = (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    bool created = false;
    // Mostly the file is there already: opened as it is first, made only when missing.
    int fd = ::open(path.c_str(), base & ~O_CREAT);
    // O_EXCL lets this open succeed only when it makes the file itself, so `created` is true for
    // nothing else, and the fchmod below leaves the mode of a file that was already there alone.
    if (fd < 0 && errno == ENOENT && (flags & O_CREAT)) {
        fd = ::open(path.c_str(), base | O_EXCL, createMode);
        created = fd >= 0;
        if (fd < 0 && errno != EEXIST) {
            reason = errno == ENOENT ? FileRefusal::missing : FileRefusal::failed;
            return -1;
        }
        // Made by another process meanwhile: taken as it is.
        if (fd < 0) fd = ::open(path.c_str(), base & ~O_CREAT);
    }
    if (fd < 0) {
        // With O_NOFOLLOW a link as the last part of the path fails with ELOOP. ENXIO also comes
        // for a FIFO opened for writing while nobody reads it, because O_NONBLOCK makes that open
        // fail instead of wait.
        reason = errno == ELOOP    ? FileRefusal::link
                 : errno == ENOENT ? FileRefusal::missing
                 : errno == ENXIO  ? FileRefusal::notRegular  // a socket
                                   : FileRefusal::failed;
        return -1;
    }
    // The status is taken from the descriptor, not the path, so a rename in between cannot put
    // another file in place of the one checked. The branches run in order: fchmod and ftruncate
    // are reached only once type and owner have passed.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = FileRefusal::failed;
    } else if (!S_ISREG(st.st_mode)) {
        reason = FileRefusal::notRegular;
    } else if (st.st_uid != effectiveUser()) {
        reason = FileRefusal::foreign;
    } else if ((created && ::fchmod(fd, createMode) != 0) || (truncate && ::ftruncate(fd, 0) != 0)) {
        reason = FileRefusal::failed;
    }
    // `st` was read before the fchmod and the truncation, so with O_TRUNC `seen` still shows the
    // old size.
    if (reason == FileRefusal::none) {
        // O_NONBLOCK, there only so that the open never waits on a FIFO, changes nothing for a regular
        // file, so it stays.
        if (seen) *seen = st;
        return fd;
    }
    ::close(fd);
    return -1;
}

std::FILE* openOwnStream(const std::string& path, bool append, mode_t createMode) {
    const int fd = openOwnFile(path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), createMode);
    if (fd < 0) return nullptr;
    // On success the stream owns the descriptor and fclose closes it; when fdopen fails it still
    // has to be closed here.
    std::FILE* file = ::fdopen(fd, append ? "ab" : "wb");
    if (!file) ::close(fd);
    return file;
}

void createPrivateFile(const std::string& path, mode_t mode) {
    // O_EXCL fails on whatever is at the path already, a dangling link included, and that counts
    // as nothing to do. The fchmod then restores mode bits the umask took away.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return;
    ::fchmod(fd, mode);
    ::close(fd);
}

std::string refusalText(const std::string& path, FileRefusal why) {
    switch (why) {
        case FileRefusal::link:
            return "'" + path + "' is a symbolic link; it is not taken";
        case FileRefusal::notRegular:
            return "'" + path + "' is not a regular file; it is not taken";
        case FileRefusal::foreign:
            return "'" + path + "' belongs to another user; it is not taken";
        case FileRefusal::missing:
            return "'" + path + "' does not exist";
        case FileRefusal::failed:
        case FileRefusal::none:
            break;
    }
    return "'" + path + "' cannot be opened";
}

bool canCreateIn(const std::string& folder) {
    // A name already taken (EEXIST) only leads to another random one, up to 16 times; other errors
    // answer false at once.
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[8];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return false;
        char name[32];
        // The name takes 6 + 16 + 6 = 28 characters and a NUL, which fits the 32 bytes.
        std::snprintf(name, sizeof name, "actst.%02x%02x%02x%02x%02x%02x%02x%02x.tstfm", random[0], random[1],
                      random[2], random[3], random[4], random[5], random[6], random[7]);
        const std::string probe = folder + "/" + name;
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        ::close(fd);
        return ::unlink(probe.c_str()) == 0;
    }
    return false;
}

bool writeAllAt(int fd, std::string_view bytes, off_t offset) {
    // pwrite may write less than asked: of 100 bytes at offset 10, a first call that writes 60
    // leaves 40 to go at offset 70. Empty input succeeds without a call.
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

bool syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool makePrivateFolder(const std::string& path) {
    // The chmod is needed because the umask may have cleared some of mkdir's bits. On failure
    // errno is tested first, before stat can overwrite it.
    if (::mkdir(path.c_str(), 0700) == 0) return ::chmod(path.c_str(), 0700) == 0;
    struct stat st {};
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string othersMayWrite(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    // Root's folders pass this test, since root can write anywhere. The number stays as the
    // owner's name when the password entry cannot be read.
    if (st.st_uid != effectiveUser() && st.st_uid != 0) {
        std::string owner = std::to_string(st.st_uid);
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
            owner = found->pw_name;
        }
        return "it belongs to user " + owner;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return {};
    // Mode 01777 gives "its mode 1777 lets every user write it", and 0775 gives "its mode 0775
    // lets its group write it".
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("its mode ") + mode + " lets " +
           ((st.st_mode & S_IWOTH) ? "every user" : "its group") + " write it";
}

void rotateOwnLog(const std::string& path, off_t limit) {
    struct stat st {};
    // lstat looks at a link itself, so a link fails the regular-file test and stays where it is. A
    // log of exactly `limit` bytes is already moved.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != effectiveUser() ||
        st.st_size < limit) {
        return;
    }
    (void)::rename(path.c_str(), (path + ".1").c_str());
}

}  // namespace platform
