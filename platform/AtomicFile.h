// Replaces a file's content all at once: temporary file in the same folder, synced, renamed.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/StagedFiles.h"

// Writes `data` to `path` so that a reader sees the old or the new content, never half of it; the
// content is synced to disk before the rename unless `sync` is none (see StagedFiles::Sync).
// `mode` sets the file's permission bits; without it an existing file keeps its bits and a new one
// gets 0666 less the umask. Returns false (leaving the old file untouched) when any step fails or the
// file is read-only.
bool writeFileAtomically(const std::string& path, std::string_view data,
                         std::optional<mode_t> mode = std::nullopt,
                         StagedFiles::Sync sync = StagedFiles::Sync::toDisk);
