// The location bill that the location form hands to the bill road.
#pragma once

#include <string>

#include "bridge/bill/Location.h"

namespace zelvo::model {

// ESC G, CR LF, the location's block, ESC e; no block for a null location or one of an unknown type.
// A text holding '^' or a control byte would end its field early or the bill itself: FmException -507.
std::string locationBillText(const zelvo::bill::Location* location);

}  // namespace zelvo::model
