// Holders of one bill's bytes: received over TCP, composed by the bridge, or read from a bill file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/core/Codes.h"

namespace zelvo::bill {

struct ParsedBill;
class PrinterSequences;

// A bill larger than this is refused by every channel.
inline constexpr std::size_t kMaxBillSize = std::size_t{1} << 20;

// True when the bytes hold a whole bill: its last ESC 'e' outside an ESC 'F' ... ETX block is
// followed by nothing but blanks, CR, LF or ETX; or the bytes are one query of fixed length (ESC '!'
// and its letter, ESC DC1, ESC 'I'), which its grammar ends without ESC 'e'.
bool isCompleteBill(std::string_view bytes);

// Codes of a bill refused as it arrived, before its grammar is read.
inline constexpr std::int16_t kBillTooLarge = zelvo::core::code::kBillTooLarge;
inline constexpr std::int16_t kBillIncomplete = zelvo::core::code::kBillIncomplete;
inline constexpr std::int16_t kBillNotWindows1250 = zelvo::core::code::kBillNotWindows1250;

// True when the bytes were sent as UTF-8 rather than Windows-1250: every byte above 0x7F outside the
// raw ESC 'F' ... ETX blocks belongs to a well-formed UTF-8 sequence, and there is at least one. Slovak
// text in Windows-1250 almost never reads so (a letter such as 0xF2 'ň' is followed by an ASCII one).
bool looksLikeUtf8(std::string_view bytes);

// Why a bill from outside (a bill file, a TCP client) is refused on its bytes alone: too large, sent
// as UTF-8, or, where `mustEnd`, without its end ESC 'e'; nullopt when it may be read.
struct BillRefusal {
    std::int16_t code;
    std::string text;
};
std::optional<BillRefusal> refusalOf(std::string_view bytes, bool mustEnd);
BillRefusal tooLarge(std::size_t size);
// `why`, when given, says how the bill was cut.
BillRefusal incompleteBill(const std::string& why = {});

class IBillLoader {
  public:
    virtual ~IBillLoader() = default;

    // The bill text through the tokenizer; its errors (-553, -1001, ...) pass out.
    virtual std::unique_ptr<ParsedBill> parse(const PrinterSequences& sequences) const;
    // Stays valid and unchanged while the loader lives.
    virtual const std::string& data() const = 0;
    // True when there is any text at all.
    virtual bool valid() const = 0;
    // Set when the bill was refused as it arrived: the model answers it with this code and text
    // instead of reading it.
    const std::optional<BillRefusal>& refusal() const { return refusal_; }
    void refuse(BillRefusal why) { refusal_ = std::move(why); }
    // Brought by a channel whose client learns that a command bill is done only from the answer of the
    // query it sends after it (TCP).
    bool learnsByQuery() const { return learnsByQuery_; }
    void setLearnsByQuery() { learnsByQuery_ = true; }

  protected:
    IBillLoader() = default;
    IBillLoader(const IBillLoader&) = delete;
    IBillLoader& operator=(const IBillLoader&) = delete;

  private:
    std::optional<BillRefusal> refusal_;
    bool learnsByQuery_ = false;
};

// Bytes exactly as received or composed; any byte value, NUL included.
class BufferBillLoader : public IBillLoader {
  public:
    explicit BufferBillLoader(std::string&& text);
    // A negative length counts as none.
    BufferBillLoader(const char* bytes, int length);

    const std::string& data() const override { return text; }
    bool valid() const override { return !text.empty(); }

  protected:
    BufferBillLoader() = default;

    std::string text;
};

// Reads a bill file whole under an exclusive flock held until release or destruction. A file that is
// missing, locked by another process, unreadable, not a regular file or larger than kMaxBillSize
// gives an empty text; nothing is thrown. A file larger than kMaxBillSize is refused (kBillTooLarge).
class FileBillLoader : public BufferBillLoader {
  public:
    explicit FileBillLoader(const std::string& path);
    ~FileBillLoader() override;

    // Closes the file once and deletes it, but only while `path` still names the file this loader
    // opened and no other process holds its lock: a newer bill renamed into place is kept. With
    // verify, a file still there after the first delete is deleted once more.
    void release(bool verify);

    const std::string& filePath() const { return path; }
    // The opened file as it was when read; false when nothing was opened.
    bool identity(dev_t& fileDevice, ino_t& fileInode, off_t& fileSize, struct timespec& fileModified) const {
        fileDevice = device;
        fileInode = inode;
        fileSize = size;
        fileModified = modified;
        return opened;
    }

  private:
    void closeHandle();
    bool isOpenedFile(const struct stat& st) const;
    bool pathNamesOpenedFile() const;
    void deleteIfSame();

    std::string path;
    bool closed = false;
    int handle = -1;  // open and locked; -1 after a failed open
    // The file opened at construction, kept even when it could not be locked or read. Size and
    // modification time tell a rewritten file, or a new one given the freed inode, from it.
    bool opened = false;
    bool deleted = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
};

}  // namespace zelvo::bill
