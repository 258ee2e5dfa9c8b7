// Reads the location block of a location bill: free text, an address or GPS coordinates.
#pragma once

#include <istream>
#include <memory>

#include "bridge/bill/BillCursor.h"
#include "bridge/bill/Location.h"

namespace zelvo::bill {

// Read from the text's start whatever the position; null when the text holds no selector, or when the
// cursor or stream has already failed. FmException for a malformed field.
std::unique_ptr<zelvo::bill::Location> parseLocationBlock(BillCursor& in);
std::unique_ptr<zelvo::bill::Location> parseLocationBlock(std::istream& in);

}  // namespace zelvo::bill
