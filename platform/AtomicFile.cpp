/*
 * Writes one file through StagedFiles; a failed stage skips the commit, and only a commit result
 * of 1 counts as success.
 */
#include "platform/AtomicFile.h"

namespace platform {

bool writeFileAtomically(const std::string& path, std::string_view data, std::optional<mode_t> mode,
                         StagedFiles::Sync sync, StagedFiles::Links links) {
    StagedFiles file;
    return file.stage(path, data, mode, sync, links) && file.commit() == 1;
}

}  // namespace platform
