// A scratch folder for a benchmark's files, removed with everything in it when the bench is done, also
// when setting up the bench fails half-way.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace bench {

class ScratchFolder {
  public:
    // A new folder "<prefix>-XXXXXX" under `root`.
    explicit ScratchFolder(const std::filesystem::path& root, const std::string& prefix = "zelvo-bench") {
        std::string pattern = (root / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder under " + root.string());
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace bench
