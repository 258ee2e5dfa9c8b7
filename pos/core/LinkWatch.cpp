#include "pos/core/LinkWatch.h"

#include "platform/MessageBus.h"

namespace pos::core {

void LinkWatch::watch(const std::string& folder, const std::vector<std::string>& names) {
    if (watch_ && folder == folder_ && names == names_) return;
    watch_.reset();
    folder_ = folder;
    names_ = names;
    // Where the folder cannot be watched, every wait runs to its interval's end, as polling did.
    watch_ = std::make_unique<platform::FolderWatch>(
        folder,
        [this, names](const std::string& name) {
            for (const auto& wanted : names) {
                if (platform::equalIgnoringCase(name, wanted)) return wake_.ring();
            }
        },
        platform::FolderWatch::Changes::writtenOrGone);
}

}  // namespace pos::core
