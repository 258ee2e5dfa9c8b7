// A read position over bill text: one byte at a time, a look at the next one, and a failed state once a
// read runs past the end (as a character stream behaves, without its per-character cost).
#pragma once

#include <cstddef>
#include <string_view>

namespace zelvo::bill {

class BillCursor {
  public:
    static constexpr int kEnd = -1;

    explicit BillCursor(std::string_view text) : text_(text) {}

    // False, and the cursor failed, at the end of the text.
    bool get(char& c) {
        if (pos_ >= text_.size()) {
            failed_ = true;
            return false;
        }
        c = text_[pos_++];
        return true;
    }
    // The next byte (0 .. 255) without consuming it, kEnd at the end.
    int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : kEnd; }
    void skip() {
        if (pos_ < text_.size()) ++pos_;
    }
    bool failed() const { return failed_; }
    void clear() { failed_ = false; }
    std::size_t position() const { return pos_; }
    void seek(std::size_t pos) { pos_ = pos < text_.size() ? pos : text_.size(); }
    std::string_view text() const { return text_; }
    // The decimal point that readNumber writes; strToLongDouble reads '.' back.
    char decimalPoint() const { return '.'; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace zelvo::bill
