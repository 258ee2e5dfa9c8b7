// The escape byte that opens every command of the bill language (ESC b, ESC k, ESC e ...).
#pragma once

namespace zelvo::bill {

inline constexpr char kEsc = '\x1B';

}  // namespace zelvo::bill
