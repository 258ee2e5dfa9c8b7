// Path helpers of the point-of-sale program: paths joined with "\" on Windows use '/' here.
#pragma once

#include <string>
#include <string_view>

namespace pos::core {

// Everything up to and including the last '/' or '\'; empty when there is none.
std::string folder_part(std::string_view path);
// The extension of the last path element with its dot ("" when it has none).
std::string file_extension(std::string_view path);
// KV_DESK's "*" rule: the text before the first "*" followed by the whole value's extension.
std::string apply_star_rule(std::string_view path);

}  // namespace pos::core
