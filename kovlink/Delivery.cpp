/*
 * Hands a device answer to the caller as a text copy, a binary copy, the content of a result
 * object or a file. The text copies cut an answer that is too long, while the binary copy refuses
 * it. A file is first written under a temporary name and takes the target's name only in finish;
 * until then the destructor removes it.
 */
#include "kovlink/Delivery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "kovlink/Lumor06FMException.h"
#include "kovlink/ResultObject.h"

namespace kovlink {

std::string zerosToBlanks(std::string_view answer) {
    std::string out(answer);
    std::replace(out.begin(), out.end(), '\0', ' ');
    return out;
}

// Adds no terminator and leaves the rest of the buffer untouched.
void blankCopy(char* buffer, int size, std::string_view answer) {
    if (buffer == nullptr || size <= 0) return;
    const std::size_t n = std::min(answer.size(), static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < n; ++i) buffer[i] = answer[i] == '\0' ? ' ' : answer[i];
}

void terminatedBlankCopy(char* buffer, int size, std::string_view answer) {
    if (buffer == nullptr || size <= 0) return;
    // One byte is kept for the terminator: size 5 and a 7-byte answer give four characters and the
    // zero.
    const std::size_t n = std::min(answer.size(), static_cast<std::size_t>(size) - 1);
    blankCopy(buffer, static_cast<int>(n), answer.substr(0, n));
    buffer[n] = '\0';
}

bool binaryCopy(char* buffer, int size, std::string_view answer) {
    // Tested first, so an empty answer succeeds even with a null buffer.
    if (answer.empty()) return true;
    if (buffer == nullptr || size < 0 || answer.size() > static_cast<std::size_t>(size)) return false;
    std::memcpy(buffer, answer.data(), answer.size());
    return true;
}

void replaceObject(void* handle, std::string data) {
    if (ResultObject* object = asResultObject(handle)) object->data = std::move(data);
}

AnswerFile::AnswerFile(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') throw Lumor06FMException(kIoFailure);
    target_ = fileName;
    // An existing file that may not be written stays refused, as opening it would be.
    struct stat st {};
    const bool exists = ::stat(fileName, &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || ::access(fileName, W_OK) != 0))
        throw Lumor06FMException(kIoFailure);
    static std::atomic<unsigned> counter{0};
    for (int tries = 0; tries < 100 && file_ == nullptr; ++tries) {
        // Lies beside the target because rename cannot cross file systems. The process id and the
        // shared counter keep parallel writers apart.
        temp_ = target_ + ".part" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        const int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Only a name already taken is worth another try; other errors would come back.
            if (errno == EEXIST) continue;
            break;
        }
        // The rename replaces the old file with its permissions, so they are carried over to the
        // new one first.
        if (exists) (void)::fchmod(fd, st.st_mode & 07777);
        file_ = ::fdopen(fd, "wb");
        if (file_ == nullptr) {
            ::close(fd);
            ::unlink(temp_.c_str());
        }
    }
    if (file_ == nullptr) throw Lumor06FMException(kIoFailure);
}

AnswerFile::~AnswerFile() {
    // Null after finish has closed the file, whether or not it succeeded, so nothing is left to
    // remove.
    if (file_ == nullptr) return;
    std::fclose(file_);
    ::unlink(temp_.c_str());
}

void AnswerFile::finish(std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        throw Lumor06FMException(kIoFailure);
    }
    finish();
}

void AnswerFile::finish() {
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    const bool failed = std::fflush(file_) != 0 || std::ferror(file_) != 0 || ::fsync(::fileno(file_)) != 0;
    const int closed = std::fclose(file_);
    // Cleared before the possible throw, so that the destructor does not close the file a second
    // time.
    file_ = nullptr;
    if (failed || closed != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
        ::unlink(temp_.c_str());
        throw Lumor06FMException(kIoFailure);
    }
}

int writeAnswerFile(const char* fileName, std::string_view answer) noexcept {
    try {
        AnswerFile file(fileName);
        file.finish(answer);
        return 0;
    } catch (const Lumor06FMException& e) {
        return e.code;
    } catch (...) {
        return kIoFailure;
    }
}

}  // namespace kovlink
