// Program folder, folder listing, path cutting and text splitting.
#pragma once

#include <string>
#include <vector>

namespace zelvo::core {

// Folder of the running program, without a trailing separator (except "/"); see
// platform::programFolder for the override used by tests. Empty when it cannot be found.
std::string exeDirectory();
// Entry names of `folder` (".", ".." and sub-folders included) that begin with `prefix` and end with
// `suffix` (an empty one matches all), in listing order. Empty when the folder cannot be opened.
std::vector<std::string> listDirectory(const std::string& folder, const std::string& suffix,
                                       const std::string& prefix);
// Text after the last '/' or '\'; empty when there is none or the path ends in one.
std::string fileNameOf(const std::string& path);
// The path itself when it names an existing folder, else the text before its last '/' or '\'
// (a path without one comes back unchanged; a file in "/" gives "/").
std::string directoryOf(const std::string& path);
// Pieces between separators, empty ones kept: n separators give n + 1 pieces.
std::vector<std::string> split(const std::string& text, char separator);

}  // namespace zelvo::core
