/*
 * Joins an action's name and arguments; a null name becomes empty.
 */
#include "bridge/device/QorvAction.h"

namespace zelvo::device {

std::string describeAction(const FunctionWrap& action) {
    return std::string(action.name ? action.name : "") + "(" + action.argumentText() + ")";
}

}  // namespace zelvo::device
