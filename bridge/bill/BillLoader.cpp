#include "bridge/bill/BillLoader.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "bridge/bill/ParsedBill.h"
#include "platform/Cp1250Literal.h"
#include "platform/OwnFiles.h"

namespace zelvo::bill {

std::unique_ptr<ParsedBill> IBillLoader::parse(const PrinterSequences& sequences) const {
    return parseBill(data(), sequences);
}

BufferBillLoader::BufferBillLoader(std::string&& text) : text(std::move(text)) {}

BufferBillLoader::BufferBillLoader(const char* bytes, int length)
    : text(bytes && length > 0 ? std::string(bytes, static_cast<std::size_t>(length)) : std::string()) {}

bool isCompleteBill(std::string_view bytes) {
    constexpr char ESC = 0x1B;
    constexpr char ETX = 0x03;
    constexpr std::string_view kTrailing = " \t\r\n\x03";
    // The queries of fixed length (ESC '!' and its letter, ESC DC1, ESC 'I') are whole by their
    // grammar: such a bill needs no ESC 'e' to be taken at once.
    if (const auto last = bytes.find_last_not_of(kTrailing); last != std::string_view::npos) {
        const std::string_view command = bytes.substr(0, last + 1);
        const bool letterQuery = command.size() == 3 && command[0] == ESC && command[1] == '!' &&
                                 std::isalpha(static_cast<unsigned char>(command[2]));
        const bool shortQuery =
            command.size() == 2 && command[0] == ESC && (command[1] == 0x11 || command[1] == 'I');
        if (letterQuery || shortQuery) return true;
    }
    std::size_t end = std::string_view::npos;  // just past the last ESC 'e'
    char previous = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (previous == ESC && c == 'F') {
            i = bytes.find(ETX, i + 1);
            if (i == std::string_view::npos) return false;
            previous = ETX;
            continue;
        }
        if (previous == ESC && c == 'e') end = i + 1;
        previous = c;
    }
    return end != std::string_view::npos && bytes.find_first_not_of(kTrailing, end) == std::string_view::npos;
}

namespace {

constexpr char kEsc = 0x1B;
constexpr char kEtx = 0x03;

// Length of the well-formed UTF-8 sequence at bytes[i] (a byte above 0x7F), 0 when there is none.
std::size_t utf8SequenceAt(std::string_view bytes, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > bytes.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

// The bill's end: an ESC 'e' outside the raw blocks, or a query whose grammar ends it.
bool hasBillEnd(std::string_view bytes) {
    if (isCompleteBill(bytes)) return true;
    char previous = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (previous == kEsc && c == 'F') {
            i = bytes.find(kEtx, i + 1);
            if (i == std::string_view::npos) return false;
            previous = kEtx;
            continue;
        }
        if (previous == kEsc && c == 'e') return true;
        previous = c;
    }
    return false;
}

// Whole file into `out`, at most `cap` bytes; false on a read error or a longer file. A read that
// falls short once `expected` bytes (the size the open file showed) are in is the end of the file, so
// that a bill takes one read, not a second one that finds nothing; a file grown since reads on.
bool readWhole(int fd, std::size_t cap, std::size_t expected, std::string& out) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (out.size() + static_cast<std::size_t>(n) > cap) return false;
        out.append(chunk, static_cast<std::size_t>(n));
        if (static_cast<std::size_t>(n) < sizeof chunk && out.size() == expected) return true;
    }
}

}  // namespace

BillRefusal tooLarge(std::size_t size) {
    return {kBillTooLarge, W1250("Doklad je väčší ako ").str() + std::to_string(kMaxBillSize) + " B (" +
                               std::to_string(size) + W1250(" B): neprijatý").str()};
}

BillRefusal incompleteBill(const std::string& why) {
    return {kBillIncomplete, W1250("Doklad nie je ukončený sekvenciou ESC e").str() +
                                 (why.empty() ? std::string() : " (" + why + ")") +
                                 W1250(": neprijatý").str()};
}

bool looksLikeUtf8(std::string_view bytes) {
    bool multibyte = false;
    char previous = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (previous == kEsc && c == 'F') {
            // Printer bytes of a raw block are no text.
            i = bytes.find(kEtx, i + 1);
            if (i == std::string_view::npos) break;
            previous = kEtx;
            continue;
        }
        previous = c;
        if (static_cast<unsigned char>(c) < 0x80) continue;
        const std::size_t length = utf8SequenceAt(bytes, i);
        if (length == 0) return false;
        multibyte = true;
        i += length - 1;
        previous = 0;
    }
    return multibyte;
}

std::optional<BillRefusal> refusalOf(std::string_view bytes, bool mustEnd) {
    if (bytes.size() > kMaxBillSize) return tooLarge(bytes.size());
    // Bytes before the first ESC are no bill: only a started one is refused for its end.
    if (mustEnd && bytes.find(kEsc) != std::string_view::npos && !hasBillEnd(bytes)) return incompleteBill();
    if (looksLikeUtf8(bytes)) {
        return BillRefusal{kBillNotWindows1250,
                           W1250("Doklad je v kódovaní UTF-8, nie Windows-1250: neprijatý, aby sa texty "
                                 "nezmenili")
                               .str()};
    }
    return std::nullopt;
}

FileBillLoader::FileBillLoader(const std::string& path) : path(path) {
    // Only a regular file of our own: not a link planted in a shared folder, whose target may be any
    // file of ours, and not a FIFO, which would hold the thread until its writer goes.
    struct stat st {};
    const int fd = platform::openOwnFile(path, O_RDONLY, 0600, nullptr, &st);
    if (fd < 0) return;
    opened = true;
    device = st.st_dev;
    inode = st.st_ino;
    size = st.st_size;
    modified = st.st_mtim;
    // The writer still holding its bill, or a file too large to be a bill, counts as a failed open.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    if (static_cast<std::size_t>(st.st_size) > kMaxBillSize) {
        // Held like any bill, so that its answer releases it; never read.
        handle = fd;
        refuse(tooLarge(static_cast<std::size_t>(st.st_size)));
        return;
    }
    handle = fd;
    if (!readWhole(handle, kMaxBillSize, static_cast<std::size_t>(st.st_size), text)) text.clear();
}

FileBillLoader::~FileBillLoader() { closeHandle(); }

void FileBillLoader::closeHandle() {
    if (handle >= 0 && !closed) ::close(handle);  // drops the lock as well
    handle = -1;
    closed = true;
}

bool FileBillLoader::isOpenedFile(const struct stat& st) const {
    return st.st_dev == device && st.st_ino == inode && st.st_size == size &&
           st.st_mtim.tv_sec == modified.tv_sec && st.st_mtim.tv_nsec == modified.tv_nsec;
}

bool FileBillLoader::pathNamesOpenedFile() const {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && isOpenedFile(st);
}

void FileBillLoader::deleteIfSame() {
    // Another process holding the file keeps it, as its writer may still be at work.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return;
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && isOpenedFile(st)) {
        deleted = ::unlink(path.c_str()) == 0;
    }
    ::close(fd);
}

void FileBillLoader::release(bool verify) {
    const bool heldLock = handle >= 0 && !closed;
    // Delete while the lock is still ours, so that no writer can take the file over in between.
    if (heldLock && pathNamesOpenedFile()) deleted = ::unlink(path.c_str()) == 0;
    closeHandle();
    // Nothing was opened, or our file is gone: a file at the path now is a newer bill.
    if (!opened || deleted) return;
    if (!heldLock) deleteIfSame();
    if (!deleted && verify && pathNamesOpenedFile()) deleteIfSame();
}

}  // namespace zelvo::bill
