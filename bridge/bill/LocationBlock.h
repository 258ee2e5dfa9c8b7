// Reads the location block of a location bill: free text, an address or GPS coordinates.
#pragma once

#include <istream>
#include <memory>

#include "bridge/bill/BillCursor.h"
#include "bridge/bill/Location.h"

// Read from the text's start whatever the position; null when the text holds no selector, or when the
// cursor or stream has already failed. FmException for a malformed field.
std::unique_ptr<EKasa::Location> parseLocationBlock(BillCursor& in);
std::unique_ptr<EKasa::Location> parseLocationBlock(std::istream& in);
