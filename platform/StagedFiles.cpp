#include "platform/StagedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/OwnFiles.h"

namespace platform {

namespace {

std::atomic<unsigned> tempCounter{0};

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Renaming over a file bypasses its permissions, so a file marked read-only, or one this process
// may not write, is refused as opening it for writing would be. A file of the user's own with its
// owner's write bit is writable by its bits alone; access() is asked about any other.
bool isProtected(const struct stat& info, const std::string& path, uid_t user) {
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    if (info.st_uid == user && (info.st_mode & S_IWUSR) != 0) return false;
    return ::access(path.c_str(), W_OK) != 0;
}

// The temporary files' prefix: asked once, as every replaced file asks.
pid_t ownProcess() {
    static const pid_t process = ::getpid();
    return process;
}

// The path that `path` finally names, following the user's own symbolic links: a file kept elsewhere
// and linked into place is updated where it lives instead of being replaced by a regular file. A
// relative link is read from the folder of the link. Empty for a loop, an unreadable link or a link
// of another user.
std::string followLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        if (info.st_uid != effectiveUser()) return {};
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return {};
        link.resize(static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : folderOf(path) + "/" + link;
    }
    return {};
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// A lazy file swaps places with its target, then the old file goes. A file system that cannot swap,
// or a target not there, takes the plain rename.
bool StagedFiles::put(const Entry& entry) {
    if (entry.sync == Sync::lazy && ::renameat2(AT_FDCWD, entry.temporary.c_str(), AT_FDCWD,
                                                entry.target.c_str(), RENAME_EXCHANGE) == 0) {
        if (::unlink(entry.temporary.c_str()) == 0 || errno != EISDIR) return true;
        // The target was a folder: it goes back in its place.
        ::renameat2(AT_FDCWD, entry.temporary.c_str(), AT_FDCWD, entry.target.c_str(), RENAME_EXCHANGE);
        return false;
    }
    if (std::rename(entry.temporary.c_str(), entry.target.c_str()) != 0) return false;
    if (entry.sync != Sync::toDisk) return true;
    // The file's own sync does not keep its new name over a power cut: the folder's entry must be
    // written too.
    return syncFolder(folderOf(entry.target));
}

StagedFiles::~StagedFiles() {
    for (const Entry& entry : staged_) ::unlink(entry.temporary.c_str());
}

int StagedFiles::openTemporary(const std::string& link, Links links, std::optional<mode_t>& mode,
                               std::string& target, std::string& temporary) {
    target = link.empty() || links == Links::replace ? link : followLinks(link);
    if (target.empty()) return -1;
    struct stat existing {};
    // A link left standing here is replaced, so it is not a file whose bits or protection count.
    if (::lstat(target.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        const uid_t user = effectiveUser();
        if (isProtected(existing, target, user)) return -1;
        // Bits another user chose (a file planted readable by all) are not taken over.
        if (!mode && existing.st_uid == user) mode = existing.st_mode & 07777;
    }
    if (!mode) mode = 0600;

    // Same folder as the target, so the rename stays on one file system.
    const std::string prefix =
        folderOf(target) + "/." + baseNameOf(target) + "." + std::to_string(ownProcess());
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = prefix + "_" + std::to_string(tempCounter++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return -1;
    }
    return fd;
}

bool StagedFiles::canReplace(const std::string& link, Links links) {
    std::optional<mode_t> mode;
    std::string target, temporary;
    const int fd = openTemporary(link, links, mode, target, temporary);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(temporary.c_str());
    return true;
}

bool StagedFiles::stage(const std::string& link, std::string_view content, std::optional<mode_t> mode,
                        Sync sync, Links links) {
    std::string target, temporary;
    const int fd = openTemporary(link, links, mode, target, temporary);
    if (fd < 0) return false;

    // Set after the create, so that the umask has no say.
    bool ok = ::fchmod(fd, *mode) == 0 && writeAllAt(fd, content, 0) && (sync != Sync::toDisk || ::fsync(fd) == 0);
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    staged_.push_back({target, std::move(temporary), sync});
    return true;
}

std::size_t StagedFiles::commit() {
    // A single lazy file finds a folder target on its exchange and puts it back (put): no look first.
    const bool single = staged_.size() == 1 && staged_.front().sync == Sync::lazy;
    for (const Entry& entry : staged_) {
        if (!single && isFolder(entry.target)) return 0;  // the destructor removes the temporaries
    }
    std::size_t done = 0;
    while (done < staged_.size() && put(staged_[done])) ++done;
    staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(done));
    return done;
}

}  // namespace platform
