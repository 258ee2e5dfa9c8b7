/*
 * Cuts text by bytes so that it fits a fixed-size record field.
 */
#include "pos/core/PosSettings.h"

namespace pos::core {

std::string fitField(std::string_view value, std::size_t field) {
    return std::string(value.substr(0, field - 1));
}

}  // namespace pos::core
