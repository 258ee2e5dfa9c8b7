// msg_table: the 500 numbered messages of the message file ("message n" is entry n).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "pos/core/Messages.h"  // the numbers by name

namespace pos::core {

class MessageTable {
  public:
    static constexpr int kCount = 500;
    static constexpr std::size_t kEntryBytes = 250;  // with the terminating zero

    MessageTable() { preset(); }

    // Every entry "[MSG_n]" with its own number, so a message no file provides shows its number.
    void preset();
    // Entry n; an empty text for a number outside the table.
    const std::string& operator[](int n) const;
    // Stores at most kEntryBytes - 1 bytes; numbers outside the table are ignored.
    void set(int n, std::string_view text);

  private:
    std::array<std::string, kCount> entries_;
};

}  // namespace pos::core
