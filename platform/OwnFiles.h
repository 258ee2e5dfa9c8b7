// Files the programs read or append to in folders other users may write, and probes of such folders.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// This thread's effective user, asked of the system once: the programs never change it, and the files of
// every bill are checked against it. A test that switches a thread's ids calls forgetEffectiveUser()
// after each switch, on that thread.
uid_t effectiveUser();
void forgetEffectiveUser();

// Why a file was not taken.
enum class FileRefusal { none, missing, link, notRegular, foreign, failed };

// Opens `path` only when it is a regular file owned by this program's user, never through a symbolic
// link and never waiting on a FIFO. `flags` are open's access flags (O_RDONLY, or O_WRONLY with
// O_APPEND or O_TRUNC, and O_CREAT to create a missing file); a file is emptied only once it passed
// the checks, and one this call creates gets `createMode` whatever the umask. Returns the
// descriptor, or -1 with the reason in `why`; `seen`, when given, receives the open file's status.
int openOwnFile(const std::string& path, int flags, mode_t createMode = 0600, FileRefusal* why = nullptr,
                struct stat* seen = nullptr);

// Opens `path` for writing as a C stream (`append` or emptied), with openOwnFile's checks: a link,
// another user's file or a FIFO is refused (null), and a new file gets `createMode`.
std::FILE* openOwnStream(const std::string& path, bool append, mode_t createMode = 0600);

// Creates `path` as an empty file of `mode` (whatever the umask) when nothing is there yet, so that a
// program creating it later (SQLite with its journals) finds it private. Never replaces anything.
void createPrivateFile(const std::string& path, mode_t mode = 0600);

// A text for the log: why the file at `path` was not taken.
std::string refusalText(const std::string& path, FileRefusal why);

// True when a new file can be made in `folder`: a probe under a random name, created exclusively
// (never through a link, never over a file that is there) and removed again.
bool canCreateIn(const std::string& folder);

// Writes all of `bytes` at `offset`, again after an interruption; false on a failure or a full disk.
bool writeAllAt(int fd, std::string_view bytes, off_t offset);

// Writes `folder`'s entries to disk, so that a name made, renamed or removed in it stays so over a
// power cut; false when it could not.
bool syncFolder(const std::string& folder);

// Creates `path` as a folder only this user may enter (0700 whatever the umask); an existing folder
// keeps the modes it was given. False when it neither exists as a folder nor can be made.
bool makePrivateFolder(const std::string& path);

// Why users other than this one (and root) may put, replace or remove files in `folder`: its mode lets
// its group or everyone write (a sticky bit does not keep out new names), or it belongs to another
// user. Empty when only this user may, or when it cannot be looked at.
std::string othersMayWrite(const std::string& folder);

// The size at which the programs' logs (errorLog.txt, the debug logs) are started anew; the full one is
// kept as "<name>.1", so that a log takes at most about twice this.
inline constexpr off_t kLogRotateBytes = 10 * 1024 * 1024;

// Renames the log at `path` to `path` + ".1" (replacing an older one) once it holds `limit` bytes or
// more, so that the next append starts it anew. Only a regular file of this user is moved.
void rotateOwnLog(const std::string& path, off_t limit = kLogRotateBytes);

}  // namespace platform
