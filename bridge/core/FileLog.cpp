/*
 * Appends one line per call to a log file. The line is built first; rotating, opening, writing and
 * closing then happen under one lock shared by all instances in the process. Nothing is reported
 * to the caller when the file cannot be opened or written.
 */
#include "bridge/core/FileLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>

#include "platform/OwnFiles.h"

namespace zelvo::core {

namespace {

// One lock for every FileLog: several instances may share a file.
std::mutex logMutex;

}  // namespace

FileLog::FileLog(std::string path, off_t limit) : path_(std::move(path)), limit_(limit) {}

std::string FileLog::formatLine(std::int64_t unixTime, std::int16_t code, const std::string& text) {
    const std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm local{};
    ::localtime_r(&t, &local);
    char stamp[64];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y.%m.%d %T :\t", &local);
    std::string line(stamp, n);
    line += "ErrNo: ";
    line += std::to_string(code);
    line += '\t';
    // One record, one line: a line break or terminal sequence in a message would forge others.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 128 up pass unchanged, so accented letters survive.
        line += byte < 32 || byte == 127 ? ' ' : c;
    }
    line += "\r\n";
    return line;
}

void FileLog::log(std::int16_t code, const std::string& text) {
    const std::string line = formatLine(std::time(nullptr), code, text);
    std::lock_guard lock(logMutex);
    // Rotation comes before opening: a descriptor opened earlier would still point to the file
    // that was moved away.
    platform::rotateOwnLog(path_, limit_);
    const int fd = platform::openOwnFile(path_, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd < 0) return;
    std::size_t done = 0;
    // write() may take only part of the line, so the loop goes on from done; an interrupted call
    // is repeated, any other failure gives up the rest.
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace zelvo::core
