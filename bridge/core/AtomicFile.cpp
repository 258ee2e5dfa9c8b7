/*
 * Replaces one file through a staged group of one; if staging fails, no rename is tried.
 */
#include "bridge/core/AtomicFile.h"

#include "bridge/core/StagedFiles.h"

bool writeFileAtomically(const std::string& path, std::string_view data, std::optional<mode_t> mode) {
    StagedFiles file;
    return file.stage(path, data, mode) && file.commit() == 1;
}
