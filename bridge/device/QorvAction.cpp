#include "bridge/device/QorvAction.h"

namespace Qorv {

std::string describeAction(const FunctionWrap& action) {
    return std::string(action.name ? action.name : "") + "(" + action.argumentText() + ")";
}

}  // namespace Qorv
