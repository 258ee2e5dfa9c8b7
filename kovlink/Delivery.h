// Delivery: hands a read-out's answer to the caller (buffers, result objects, files) without overrunning.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kovlink {

// The answer with every zero byte replaced by a blank.
std::string zerosToBlanks(std::string_view answer);

// First min(n, size) bytes, zero bytes as blanks, no terminator; the rest of the buffer is untouched.
void blankCopy(char* buffer, int size, std::string_view answer);

// As blankCopy, then a zero byte after the copied bytes; a buffer too short for all of it gets the first
// size - 1 bytes and the zero, so it always holds a terminated text.
void terminatedBlankCopy(char* buffer, int size, std::string_view answer);

// All n bytes as they are, no terminator. Returns false and writes nothing when size < n.
bool binaryCopy(char* buffer, int size, std::string_view answer);

// Replaces the content of a result object's handle; a null handle is left alone.
void replaceObject(void* handle, std::string data);

// Creates or empties `fileName` for binary writing; throws Lumor06FMException(-10201) when it cannot.
// The file is closed by the destructor.
class AnswerFile {
  public:
    explicit AnswerFile(const char* fileName);
    ~AnswerFile();
    AnswerFile(const AnswerFile&) = delete;
    AnswerFile& operator=(const AnswerFile&) = delete;

    std::FILE* stream() const { return file_; }
    // Writes all bytes and closes; throws Lumor06FMException(-10201) on a failed write or close.
    void finish(std::string_view bytes);
    // Closes after a stream writer has written; throws as finish does.
    void finish();

  private:
    std::FILE* file_ = nullptr;
};

// Writes the answer into a new or emptied file; 0, or -10201 when it cannot be opened or written.
int writeAnswerFile(const char* fileName, std::string_view answer) noexcept;

}  // namespace kovlink
