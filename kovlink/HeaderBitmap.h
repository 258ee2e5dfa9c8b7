// HeaderBitmap: the header bitmap loaded for the graphic headers (pixels of a 1-bit image).
#pragma once

#include <cstdint>
#include <vector>

namespace kovlink {

struct HeaderBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

}  // namespace kovlink
