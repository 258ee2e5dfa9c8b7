/*
 * Keeps a fixed array of texts behind bounds-checked numbers.
 */
#include "pos/core/MessageTable.h"

namespace pos::core {

void MessageTable::preset() {
    for (int n = 0; n < kCount; ++n) entries_[n] = "[MSG_" + std::to_string(n) + "]";
}

const std::string& MessageTable::operator[](int n) const {
    // Static, because the returned reference must outlive the call.
    static const std::string none;
    return n >= 0 && n < kCount ? entries_[n] : none;
}

void MessageTable::set(int n, std::string_view text) {
    if (n < 0 || n >= kCount) return;
    // A 300-byte text is cut to 249 bytes.
    entries_[n] = std::string(text.substr(0, kEntryBytes - 1));
}

}  // namespace pos::core
