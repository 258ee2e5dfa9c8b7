// Element search in the eKasa XML files, blind to namespace prefixes.
#pragma once

#include <pugixml.hpp>
#include <string>

namespace zelvo::bill {

// The first node in document order at or below `node` whose name is `name`, or whose name after its first
// ':' is; the null node when none is. The walk keeps no stack of its own depth, so any nesting is safe.
pugi::xml_node findXmlNode(const std::string& name, const pugi::xml_node& node);

}  // namespace zelvo::bill
