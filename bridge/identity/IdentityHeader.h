// The identity header that heads the bridge's own slips: Windows-1250 lines, each ended by CR LF.
#pragma once

#include <string>

#include "bridge/identity/IdentityData.h"

namespace zelvo::identity {

std::string identityHeaderText(const IdentityData& identity);

}  // namespace zelvo::identity
