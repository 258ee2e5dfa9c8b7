// BmpReader: reads a 1-bit BMP file into the header bitmap and builds the three header rasters from it.
#pragma once

#include <string>

#include "kovlink/HeaderBitmap.h"

namespace kovlink {

// Pixels top row first, 1 for white and 0 for black. Throws Lumor06FMException: -10201 when the file
// cannot be read as a bitmap, -10104 when it is a bitmap of more than 1 bit per pixel.
HeaderBitmap readHeaderBitmap(const std::string& fileName);

// Device encodings of the header image; a dot is a black pixel, bit 7 carries the first dot of a byte.
std::string rowRaster(const HeaderBitmap& bitmap);     // rows of 8-column bytes
std::string bandRaster(const HeaderBitmap& bitmap);    // bands of 8 rows, one byte per column
std::string columnRaster(const HeaderBitmap& bitmap);  // columns of 8-row bytes

}  // namespace kovlink
