// Reads the location block of a location bill: free text, an address or GPS coordinates.
#pragma once

#include <istream>
#include <memory>

#include "bridge/bill/Location.h"

// Read from the stream's start; null when the text holds no selector. FmException for a malformed field.
std::unique_ptr<EKasa::Location> parseLocationBlock(std::istream& in);
