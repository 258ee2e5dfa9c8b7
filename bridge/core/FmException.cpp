/*
 * Joins a code with its text and looks up in the catalogue whether it blocks or is fatal; a code
 * the catalogue lacks is neither.
 */
#include "bridge/core/FmException.h"

#include "bridge/core/Codes.h"

namespace zelvo::core {

FmException::FmException(std::int16_t code, const std::string& text)
    : std::runtime_error(text), code_(code) {}

// Building std::runtime_error from a null pointer is undefined, hence the empty text.
FmException::FmException(std::int16_t code, const char* text)
    : std::runtime_error(text ? text : ""), code_(code) {}

bool FmException::isBlocking() const noexcept {
    const code::Entry* entry = code::find(code_);
    return entry && entry->kind == code::Kind::blocking;
}

bool FmException::isFatal() const noexcept {
    const code::Entry* entry = code::find(code_);
    return entry && entry->kind == code::Kind::fatal;
}

}  // namespace zelvo::core
