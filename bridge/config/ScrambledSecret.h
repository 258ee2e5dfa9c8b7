// Stored form of the two passwords in config.ini: offset bytes interleaved with random fillers, Base64.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zelvo::config {

// Gives one 32-bit draw per filler byte; the low 8 bits are used.
using FillerSource = std::function<std::uint32_t()>;

// Draws the fillers from a freshly seeded random engine.
std::string scrambleValue(const std::string& plain);
// Draws the fillers from `filler` (tests make the stored text reproducible this way).
std::string scrambleValue(const std::string& plain, const FillerSource& filler);
// Accepts any text; decoding stops where the Base64 text ends or breaks off.
std::string unscrambleValue(const std::string& stored);

}  // namespace zelvo::config
