#include "bridge/intake/OutputFile.h"

#include <exception>

#include "platform/AtomicFile.h"
#include "platform/StagedFiles.h"

namespace zelvo::lm8200::dal {

OutputFile::OutputFile(const std::string& path, Mode mode)
    : std::ostream(nullptr), mode_(mode), path_(path), uncaught_(std::uncaught_exceptions()) {
    if (mode == Mode::replace) {
        // A temporary file made and dropped beside the target shows that it can be replaced; the
        // content goes through a staged file of its own at close.
        open_ = StagedFiles::canReplace(path);
    } else {
        const auto flags = std::ios::binary | (mode == Mode::append ? std::ios::app : std::ios::trunc);
        open_ = file_.open(path, std::ios::out | flags) != nullptr;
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
        // An answer to the running point-of-sale program, not a record: renamed into place whole,
        // without waiting for the disk.
        ok = !bad() && writeFileAtomically(path_, pending_.view(), std::nullopt, StagedFiles::Sync::none);
        pending_.str({});
    } else {
        ok = file_.close() != nullptr && !bad();
    }
    set_rdbuf(nullptr);
    if (!ok) setstate(std::ios::failbit);
    return ok;
}

}  // namespace zelvo::lm8200::dal
