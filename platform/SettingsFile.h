// Settings files (config.ini, qorvcfg.ini, the point of sale's INI files) read only as the user's own:
// a file another user wrote or put in place must not steer the program.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

struct SettingsFileRead {
    enum class Result { read, missing, refused, failed };
    Result result = Result::missing;
    std::string content;  // the whole file, when read
    std::string refusal;  // why it was not read, naming its owner: "... is a file of user bob (uid 1600)"
};

// Reads `path` only when it is a regular file of this user, reached directly or through symbolic links
// of this user (a file kept elsewhere and linked into place). Another user's file or link, a folder, a
// FIFO or a device is refused unread; a file that is not there is `missing`.
SettingsFileRead readOwnSettingsFile(const std::string& path);

// "bob (uid 1600)", or "uid 1600" for a user the system does not know.
std::string describeUser(uid_t uid);

}  // namespace platform
