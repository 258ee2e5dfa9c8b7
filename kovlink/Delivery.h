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

// The answer file of a read-out, written beside `fileName` and put in its place by finish(); until then
// an existing file keeps its content, and a file never finished is removed. Throws
// Lumor06FMException(-10201) when the file cannot be written.
class AnswerFile {
  public:
    explicit AnswerFile(const char* fileName);
    ~AnswerFile();
    AnswerFile(const AnswerFile&) = delete;
    AnswerFile& operator=(const AnswerFile&) = delete;

    std::FILE* stream() const { return file_; }
    // Writes all bytes, closes and renames into place; throws Lumor06FMException(-10201) on failure.
    void finish(std::string_view bytes);
    // Closes and renames after a stream writer has written; throws as finish does.
    void finish();

  private:
    std::string target_, temp_;
    std::FILE* file_ = nullptr;
};

// Replaces the file's content with the answer; 0, or -10201 when it cannot be written (the old file stays).
int writeAnswerFile(const char* fileName, std::string_view answer) noexcept;

}  // namespace kovlink
