// Replaces a file's content all at once: temporary file in the same folder, synced, renamed.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/StagedFiles.h"

namespace platform {

// Writes `data` to `path` so that a reader sees the old or the new content, never half of it; the
// content is synced to disk before the rename unless `sync` is none (see StagedFiles::Sync).
// `mode` and `links` as StagedFiles::stage takes them: without a mode an existing file of the user's
// keeps its bits and a new one gets 0600; a link at `path` is replaced unless links says followOwn.
// Returns false (leaving the old file untouched) when any step fails or the file is read-only.
bool writeFileAtomically(const std::string& path, std::string_view data,
                         std::optional<mode_t> mode = std::nullopt,
                         StagedFiles::Sync sync = StagedFiles::Sync::toDisk,
                         StagedFiles::Links links = StagedFiles::Links::replace);

}  // namespace platform
