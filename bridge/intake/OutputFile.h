// An output file stream for the interface files: appended to in place, or replaced whole on close.
#pragma once

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace zelvo::lm8200::dal {

class OutputFile : public std::ostream {
  public:
    enum class Mode {
        replace,   // the new content takes the old one's place at close, never half of it; not synced
        append,    // every write goes to the end of the file
        truncate,  // created or emptied at once, written in place
    };

    // A failed open sets failbit and nothing else.
    OutputFile(const std::string& path, Mode mode);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    // Closes the file; a replacing file is left as it was when an exception is unwinding the writer.
    ~OutputFile() override;

    bool is_open() const { return open_; }
    const std::string& path() const { return path_; }
    // Ends the file; a replacing file gets its new content now. False when that fails.
    bool close();

  private:
    void adoptBuffer();

    Mode mode_;
    std::string path_;
    std::filebuf file_;
    std::stringbuf pending_;
    bool open_ = false;
    int uncaught_ = 0;
};

}  // namespace zelvo::lm8200::dal
