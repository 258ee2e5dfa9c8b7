#include "pos/core/LinkWatch.h"

namespace pos::core {

void LinkWatch::watch(const std::string& folder) {
    if (watch_ && folder == folder_) return;
    watch_.reset();
    folder_ = folder;
    // Where the folder cannot be watched, every wait runs to its interval's end, as polling did.
    watch_ = std::make_unique<platform::FolderWatch>(
        folder, [this](const std::string&) { wake_.ring(); }, platform::FolderWatch::Changes::writtenOrGone);
}

}  // namespace pos::core
