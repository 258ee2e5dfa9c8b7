// The known key a key typed wrong most likely means, for the warnings about settings files.
#pragma once

#include <string>
#include <vector>

namespace zelvo::core {

// Edits from one key to another (a letter put in, left out, changed, or two swapped), ignoring case.
std::size_t keyDistance(const std::string& a, const std::string& b);

// The candidate nearest to `key`, the first of equals; empty when there is none.
std::string nearestKey(const std::string& key, const std::vector<std::string>& candidates);

}  // namespace zelvo::core
