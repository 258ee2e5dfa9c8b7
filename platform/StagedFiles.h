// File replacements written first to temporary files beside their targets and renamed into place.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A reader sees a target's old or new content, never half of it. Each target keeps its old content
// until commit; temporary files that were not committed are removed when the group is destroyed.
class StagedFiles {
  public:
    // Whether a staged file's content is synced to disk before it can be committed, and its folder once
    // it is renamed into place, so that the new name too outlives a crash of the machine. Settings are; a
    // file that only answers a running program need not outlive a crash of the machine, and is renamed
    // into place without waiting for the disk. A `lazy` one is not even written out on the spot: it
    // changes places with the old file, which then goes, where a rename over the old file would have
    // ext4 write the new one out first (a few hundred microseconds). After a crash of the machine it
    // may be found empty: for answers whose reader removes them before each question.
    enum class Sync { toDisk, none, lazy };
    // What a target that is a symbolic link means. In a folder others may write, a planted link must
    // not make the program replace or create the file it names: the link itself is replaced. Only a
    // file the user keeps elsewhere and links into the program folder (settings) is followed, and only
    // through links of the user's own.
    enum class Links { replace, followOwn };

    StagedFiles() = default;
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;
    ~StagedFiles();

    // Writes `content` to a new temporary file beside `target`, synced to disk as `sync` says. `mode`
    // sets the permission bits; without it an existing file of the user's keeps its bits and any other
    // target gets 0600, whatever the umask. A `target` that is a symbolic link is replaced, or with
    // Links::followOwn followed through the user's own links: the file it names is replaced and the
    // link stays. False when `target` is read-only or not writable, a link loop or a foreign link
    // that is to be followed, or the temporary file cannot be created, written, synced or closed.
    bool stage(const std::string& target, std::string_view content, std::optional<mode_t> mode = {},
               Sync sync = Sync::toDisk, Links links = Links::replace);
    // True when `target` could be staged now: the checks of stage and its temporary file, made and
    // removed again without content or a flush to disk.
    static bool canReplace(const std::string& target, Links links = Links::replace);
    // Renames the staged files onto their targets in the order they were staged (a lazy one changes
    // places with its target, which is then removed). Refuses before renaming anything when a target
    // is a folder; stops at the first rename that fails.
    // Returns how many targets were replaced.
    std::size_t commit();

  private:
    // The temporary file beside the link's final target, open for writing; -1 when stage must refuse.
    static int openTemporary(const std::string& link, Links links, std::optional<mode_t>& mode,
                             std::string& target, std::string& temporary);

    struct Entry {
        std::string target;
        std::string temporary;
        Sync sync = Sync::none;
    };
    // Puts one staged file in place of its target.
    static bool put(const Entry& entry);
    std::vector<Entry> staged_;
};

}  // namespace platform
