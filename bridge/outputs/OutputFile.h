// An output file stream for the interface files: appended to in place, or replaced whole on close.
#pragma once

#include <memory>
#include <ostream>
#include <sstream>
#include <string>

namespace zelvo::outputs {

// An appended file's descriptor kept open between openings (OutputFile.cpp).
struct KeptFile;

class OutputFile : public std::ostream {
  public:
    enum class Mode {
        replace,  // the new content takes the old one's place at close, never half of it; not synced
        append,   // every write goes to the end of the file
    };

    // A failed open sets failbit and nothing else. A link at `path` is replaced (replace) or refused
    // (append), and only a regular file of the user's own is appended to; new files are 0600.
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
    // Writes straight to the descriptor, so that nothing waits in a buffer when the file closes.
    class Appender : public std::streambuf {
      public:
        Appender() = default;
        Appender(Appender&& other) noexcept;
        Appender& operator=(Appender&& other) noexcept;
        ~Appender() override;
        bool open(const std::string& path);
        bool close();

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;

      private:
        int fd_ = -1;
        // The kept descriptor fd_ is, when it is one: closed by the last of its users.
        std::shared_ptr<const KeptFile> kept_;
        bool failed_ = false;
    };
    Appender file_;
    std::stringbuf pending_;
    bool open_ = false;
    int uncaught_ = 0;
};

}  // namespace zelvo::outputs
