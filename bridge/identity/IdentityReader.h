// Reads the eKasa identification XML file into an identity record.
#pragma once

#include <memory>
#include <pugixml.hpp>

#include "bridge/identity/IdentityData.h"

namespace zelvo::identity {

// Empty when a required element is missing. A value its setter refuses throws FmException -507;
// text that is not UTF-8 throws what toWindows1250 throws.
std::unique_ptr<IdentityData> parseIdentityData(const pugi::xml_document& document);

}  // namespace zelvo::identity
