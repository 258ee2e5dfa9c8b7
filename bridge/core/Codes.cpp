/*
 * Expands the code table into an array of entries and searches it; the header builds the constants
 * from the same table, so the two cannot drift apart.
 */
#include "bridge/core/Codes.h"

#include <algorithm>
#include <array>

namespace zelvo::core::code {
namespace {

#define ZELVO_KIND_N Kind::neither
#define ZELVO_KIND_B Kind::blocking
#define ZELVO_KIND_F Kind::fatal
// The class letter completes a macro name: B gives ZELVO_KIND_B, thus Kind::blocking.
#define ZELVO_CODE_ENTRY(name, value, kind, text) Entry{value, #name, ZELVO_KIND_##kind, text},
constexpr Entry kEntries[] = {ZELVO_BRIDGE_CODES(ZELVO_CODE_ENTRY)};
#undef ZELVO_CODE_ENTRY
#undef ZELVO_KIND_N
#undef ZELVO_KIND_B
#undef ZELVO_KIND_F

}  // namespace

std::span<const Entry> catalogue() noexcept { return kEntries; }

const Entry* find(std::int16_t value) noexcept {
    const auto* entry = std::find_if(std::begin(kEntries), std::end(kEntries),
                                     [&](const Entry& e) { return e.value == value; });
    return entry == std::end(kEntries) ? nullptr : entry;
}

}  // namespace zelvo::core::code
