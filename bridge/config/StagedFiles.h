// A group of file replacements written first to temporary files and renamed into place together.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// Each target keeps its old content until commit; temporary files that were not committed are
// removed when the group is destroyed.
class StagedFiles {
  public:
    StagedFiles() = default;
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;
    ~StagedFiles();

    // Writes `content` to a new temporary file beside `target` and flushes it to disk.
    // False when `target` is read-only or not writable, or the temporary file cannot be created,
    // written or closed.
    bool stage(const std::string& target, std::string_view content, mode_t mode);
    // Renames the staged files onto their targets in the order they were staged. Refuses before
    // renaming anything when a target is a folder; stops at the first rename that fails.
    // Returns how many targets were replaced.
    std::size_t commit();

  private:
    struct Entry {
        std::string target;
        std::string temporary;
    };
    std::vector<Entry> staged_;
};

}  // namespace zelvo
