// Tells, from a thread of its own, the names of files in one folder that were closed after writing or
// moved in (and, when asked, deleted or moved out), so that a poller can look at once instead of at its
// next tick.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace platform {

class FolderWatch {
  public:
    using Handler = std::function<void(const std::string& name)>;

    enum class Changes { written, writtenOrGone };

    // Watches at once. Where the folder cannot be watched (missing, no inotify left), tells nothing.
    FolderWatch(const std::string& folder, Handler handler, Changes changes = Changes::written);
    // Whether the folder is watched: false where it cannot be.
    bool watching() const { return thread_.joinable(); }
    // Returns once the handler runs no more.
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

  private:
    void run();

    Handler handler_;
    int inotify_ = -1;
    int wake_ = -1;
    std::thread thread_;
};

}  // namespace platform
