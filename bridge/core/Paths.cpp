/*
 * Finds the program's folder, lists directory entries and cuts paths and delimited text with plain
 * string operations. The functions keep no state between calls. Only listing and directoryOf touch
 * the file system here, and neither throws when a folder is absent: the first gives an empty list,
 * the second falls back to cutting the text.
 */
#include "bridge/core/Paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/ProgramFolder.h"

namespace zelvo::core {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace

std::string exeDirectory() {
    std::string folder = platform::programFolder();
    // Drop the first "/." or "\." that is a whole path component ("/a/./b", "/a/."); a hidden folder
    // such as "/home/x/.app" stays as it is.
    for (std::size_t pos = 0; pos + 1 < folder.size(); ++pos) {
        // The character after the dot is tested too, so "/a/.." and "/a/.app" stay whole while
        // "/a/./b" becomes "/a/b".
        if (isSeparator(folder[pos]) && folder[pos + 1] == '.' &&
            (pos + 2 == folder.size() || isSeparator(folder[pos + 2]))) {
            folder.erase(pos, 2);
            // "/." loses both characters, and the root must not turn into an empty path, which
            // means "not found".
            if (folder.empty()) folder.push_back('/');
            break;
        }
    }
    return folder;
}

std::vector<std::string> listDirectory(const std::string& folder, const std::string& suffix,
                                       const std::string& prefix) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!prefix.empty() && name.compare(0, prefix.size(), prefix) != 0) continue;
        // The length test comes first: for a name shorter than the suffix the unsigned subtraction
        // would wrap and compare would throw std::out_of_range.
        if (!suffix.empty() && (name.size() < suffix.size() ||
                                name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)) {
            continue;
        }
        names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

std::string fileNameOf(const std::string& path) {
    const auto cut = lastSeparator(path);
    return cut == std::string::npos ? std::string() : path.substr(cut + 1);
}

std::string directoryOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
    const auto cut = lastSeparator(path);
    if (cut == std::string::npos) return path;
    // Cutting at position 0 would give an empty string instead of the root.
    if (cut == 0 && path[0] == '/') return "/";  // a file in the root folder
    return path.substr(0, cut);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (auto found = text.find(separator); found != std::string::npos; found = text.find(separator, start)) {
        pieces.push_back(text.substr(start, found - start));
        start = found + 1;
    }
    // The rest after the last separator: "a;;b" gives "a", "", "b", and an empty text gives one
    // empty piece.
    pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace zelvo::core
