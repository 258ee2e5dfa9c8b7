/*
 * Splits paths at '/' or '\' alike and expands a "*" value through file_extension.
 */
#include "pos/core/PosPaths.h"

namespace pos::core {

std::string folder_part(std::string_view path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string file_extension(std::string_view path) {
    const auto at = path.find_last_of("./\\");
    // In "a.b/c" the last hit is the '/', so a dot in a folder name is no extension.
    if (at == std::string_view::npos || path[at] != '.') return {};
    return std::string(path.substr(at));
}

// "a/bill*x.txt" gives "a/bill.txt".
std::string apply_star_rule(std::string_view path) {
    const auto star = path.find('*');
    if (star == std::string_view::npos) return std::string(path);
    return std::string(path.substr(0, star)) + file_extension(path);
}

}  // namespace pos::core
