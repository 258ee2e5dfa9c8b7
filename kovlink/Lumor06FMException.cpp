/*
 * Builds the text once at construction, so what() only hands out a stored pointer.
 */
#include "kovlink/Lumor06FMException.h"

namespace kovlink {

Lumor06FMException::Lumor06FMException(int c) : code(c), message_("Lumor error " + std::to_string(c)) {}

const char* Lumor06FMException::what() const noexcept { return message_.c_str(); }

}  // namespace kovlink
