// Operator-typed text made safe to place inside a text for the bridge.
#pragma once

#include <string>
#include <string_view>

namespace pos::core {

// Drops control bytes (below 0x20 and DEL) and '^': the bridge reads '^' and a letter as an attribute,
// ESC as a command and a line end as a new line, so typed text could otherwise forge any of them.
std::string clean_bridge_text(std::string_view text);

}  // namespace pos::core
