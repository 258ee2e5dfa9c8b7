#include "bridge/outputs/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/OwnFiles.h"
#include "platform/StagedFiles.h"

using platform::StagedFiles;
using platform::writeFileAtomically;

namespace zelvo::outputs {

struct KeptFile {
    KeptFile(std::string path, int fd, const struct stat& st)
        : path(std::move(path)), fd(fd), device(st.st_dev), inode(st.st_ino), owner(st.st_uid) {}
    ~KeptFile() { ::close(fd); }
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;
    std::string path;
    int fd;
    dev_t device;
    ino_t inode;
    uid_t owner;  // the user's own when it was opened
};

namespace {

// The journal and the logs are appended to at every bill: opening one costs five system calls where a
// look at its path costs one. A few files are kept (the newest), so that a program that writes to
// many folders in turn (tests) holds few descriptors.
constexpr std::size_t kKeptFiles = 6;

std::mutex keptMutex;
std::vector<std::shared_ptr<const KeptFile>> keptFiles;  // oldest first

// The kept descriptor of `path` when `seen` (its path's status) is still that file, a regular file of the
// owner it had when it was opened as the user's own: a look that needs no question of who the user is.
std::shared_ptr<const KeptFile> keptFile(const std::string& path, const struct stat& seen) {
    if (!S_ISREG(seen.st_mode)) return nullptr;
    std::lock_guard lock(keptMutex);
    for (const auto& kept : keptFiles) {
        if (kept->path == path && kept->device == seen.st_dev && kept->inode == seen.st_ino &&
            kept->owner == seen.st_uid)
            return kept;
    }
    return nullptr;
}

// Keeps a new opening of `path`, in place of an older one of the same path.
std::shared_ptr<const KeptFile> keepFile(const std::string& path, int fd, const struct stat& st) {
    auto kept = std::make_shared<const KeptFile>(path, fd, st);
    std::lock_guard lock(keptMutex);
    std::erase_if(keptFiles, [&](const auto& k) { return k->path == path; });
    if (keptFiles.size() >= kKeptFiles) keptFiles.erase(keptFiles.begin());
    keptFiles.push_back(kept);
    return kept;
}

}  // namespace

OutputFile::Appender::Appender(Appender&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), kept_(std::move(other.kept_)), failed_(other.failed_) {}

OutputFile::Appender& OutputFile::Appender::operator=(Appender&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        kept_ = std::move(other.kept_);
        failed_ = other.failed_;
    }
    return *this;
}

OutputFile::Appender::~Appender() { close(); }

bool OutputFile::Appender::open(const std::string& path) {
    failed_ = false;
    kept_.reset();
    struct stat seen {};
    const bool there = ::lstat(path.c_str(), &seen) == 0;
    // The user's own regular file still at the path (no link, no other file put there since, not given
    // to another user): the descriptor of the last opening serves again.
    if (there) {
        kept_ = keptFile(path, seen);
        if (kept_) {
            fd_ = kept_->fd;
            return true;
        }
    }
    // A FIFO of the user's own is a log piped to a reader, and is written to as it is; one of another
    // user is refused without waiting for its reader.
    if (there && S_ISFIFO(seen.st_mode) && seen.st_uid == platform::effectiveUser()) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || st.st_ino != seen.st_ino || st.st_dev != seen.st_dev)) {
            ::close(std::exchange(fd_, -1));
        }
        return fd_ >= 0;
    }
    struct stat opened {};
    fd_ = platform::openOwnFile(path, O_WRONLY | O_APPEND | O_CREAT, 0600, nullptr, &opened);
    if (fd_ >= 0) {
        kept_ = keepFile(path, fd_, opened);
    }
    return fd_ >= 0;
}

bool OutputFile::Appender::close() {
    if (fd_ < 0) return false;
    const int fd = std::exchange(fd_, -1);
    // A kept descriptor stays open for the next opening of the same file.
    if (kept_) {
        kept_.reset();
        return !failed_;
    }
    return ::close(fd) == 0 && !failed_;
}

std::streamsize OutputFile::Appender::xsputn(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n && fd_ >= 0) {
        const ssize_t w = ::write(fd_, s + done, static_cast<std::size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            failed_ = true;
            break;
        }
        done += w;
    }
    return done;
}

OutputFile::Appender::int_type OutputFile::Appender::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

OutputFile::OutputFile(const std::string& path, Mode mode)
    : std::ostream(nullptr), mode_(mode), path_(path), uncaught_(std::uncaught_exceptions()) {
    if (mode == Mode::replace) {
        // A temporary file made and dropped beside the target shows that it can be replaced; the
        // content goes through a staged file of its own at close.
        open_ = StagedFiles::canReplace(path);
    } else {
        open_ = file_.open(path);
    }
    adoptBuffer();
    if (open_) {
        clear();
    } else {
        setstate(std::ios::failbit);
    }
}

void OutputFile::adoptBuffer() {
    set_rdbuf(!open_ ? nullptr : mode_ == Mode::replace ? static_cast<std::streambuf*>(&pending_) : &file_);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : std::ostream(std::move(other)),
      mode_(other.mode_),
      path_(std::move(other.path_)),
      file_(std::move(other.file_)),
      pending_(std::move(other.pending_)),
      open_(other.open_),
      uncaught_(other.uncaught_) {
    other.open_ = false;
    adoptBuffer();
    other.set_rdbuf(nullptr);
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this == &other) return *this;
    close();
    std::ostream::operator=(std::move(other));  // takes the other's state flags
    mode_ = other.mode_;
    path_ = std::move(other.path_);
    file_ = std::move(other.file_);
    pending_ = std::move(other.pending_);
    open_ = other.open_;
    uncaught_ = other.uncaught_;
    other.open_ = false;
    adoptBuffer();
    other.set_rdbuf(nullptr);
    return *this;
}

OutputFile::~OutputFile() {
    if (mode_ == Mode::replace && std::uncaught_exceptions() > uncaught_) open_ = false;  // half an answer
    close();
}

bool OutputFile::close() {
    if (!open_) return false;
    open_ = false;
    bool ok;
    if (mode_ == Mode::replace) {
        // An answer to the running point-of-sale program, which removes it before each question, not a
        // record: put in place whole, without waiting for the disk or having it written out first.
        ok = !bad() && writeFileAtomically(path_, pending_.view(), std::nullopt, StagedFiles::Sync::lazy);
        pending_.str({});
    } else {
        ok = file_.close() && !bad();
    }
    set_rdbuf(nullptr);
    if (!ok) setstate(std::ios::failbit);
    return ok;
}

}  // namespace zelvo::outputs
