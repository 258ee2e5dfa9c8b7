#include "bridge/device/EmailSpool.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "bridge/core/Codes.h"
#include "bridge/core/Locator.h"
#include "bridge/core/Paths.h"
#include "bridge/device/KovlinkTable.h"
#include "bridge/device/QorvClient.h"
#include "platform/OwnFiles.h"

using zelvo::core::exeDirectory;
using zelvo::core::fileNameOf;
using zelvo::core::listDirectory;
using zelvo::core::LogLocator;
namespace code = zelvo::core::code;

namespace zelvo::device {

namespace {

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

struct FileState {
    bool present = false;
    off_t size = 0;
    timespec modified{};
    // Which file it is: a new picture under an old name is another file.
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};

    bool operator==(const FileState& o) const {
        return present == o.present && size == o.size && sameTime(modified, o.modified);
    }
    bool sameFile(const FileState& o) const {
        return present && o.present && device == o.device && inode == o.inode && sameTime(changed, o.changed);
    }
};

// Only a regular file of the user's own is a picture: a link or a file planted by another user in
// the spool is never mailed.
FileState stateOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return {};
    return FileState{true, st.st_size, st.st_mtim, st.st_dev, st.st_ino, st.st_ctim};
}

// Pictures that could be filed nowhere. Handed out again they would be mailed with every later
// receipt while the pictures behind them wait for ever.
class StuckPictures {
  public:
    // False when the picture was already known.
    bool add(const std::string& path, const FileState& state) {
        std::lock_guard guard(mutex_);
        if (holds(path, state)) return false;
        stuck_.emplace_back(path, state);
        return true;
    }
    bool contains(const std::string& path, const FileState& state) {
        std::lock_guard guard(mutex_);
        // Entries whose file has gone or been replaced are dropped on the way.
        std::erase_if(stuck_, [](const auto& entry) { return !stateOf(entry.first).sameFile(entry.second); });
        return holds(path, state);
    }

  private:
    bool holds(const std::string& path, const FileState& state) const {
        return std::any_of(stuck_.begin(), stuck_.end(), [&](const auto& entry) {
            return entry.first == path && entry.second.sameFile(state);
        });
    }
    std::mutex mutex_;
    std::vector<std::pair<std::string, FileState>> stuck_;
};

StuckPictures& stuckPictures() {
    static StuckPictures pictures;
    return pictures;
}

// How many other names a picture may try in a subfolder before it counts as stuck.
constexpr int kMaxNameSuffix = 999;
constexpr std::int16_t kFilingFailedCode = code::kOther;

// "name-N.png" for "name.png"; a name without a dot gets the suffix at its end.
std::string suffixedName(const std::string& name, int n) {
    const auto dot = name.rfind('.');
    const bool atEnd = dot == std::string::npos || dot == 0;
    std::string result = atEnd ? name : name.substr(0, dot);
    result += '-';
    result += std::to_string(n);
    if (!atEnd) result += name.substr(dot);
    return result;
}

// Rename that fails instead of replacing an existing target.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the flag: a hard link refuses an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

void moveTo(const std::string& path, const char* subfolder) {
    const std::string spool = emailDirectory();
    if (spool.empty()) return;
    const std::string folder = spool + "/" + subfolder;
    if (!isDirectory(folder)) platform::makePrivateFolder(folder);
    const std::string name = fileNameOf(path);
    if (name.empty()) return;
    const FileState picture = stateOf(path);
    if (renameNoReplace(path, folder + "/" + name)) return;
    int error = errno;
    // A name already filed (the PPEKK may number its pictures anew) takes a free one beside it.
    for (int n = 1; error == EEXIST && n <= kMaxNameSuffix; ++n) {
        if (renameNoReplace(path, folder + "/" + suffixedName(name, n))) return;
        error = errno;
    }
    if (!picture.present || !stateOf(path).sameFile(picture)) return;  // gone meanwhile
    if (stuckPictures().add(path, picture)) {
        LogLocator::get().log(kFilingFailedCode, "E-mail picture " + path + " cannot be moved into " +
                                                     folder + ": " + std::strerror(error));
    }
}

}  // namespace

std::string emailDirectory() {
    const std::string path = exeDirectory() + "/EMAIL";
    // The pictures hold customers' addresses and receipts: the folder is the user's alone.
    return platform::makePrivateFolder(path) ? path : std::string();
}

EmailImage listEmailImages(DeviceClock& clock) {
    const std::string spool = emailDirectory();
    if (spool.empty()) return {};
    std::vector<std::string> names = listDirectory(spool, "png", "");
    std::sort(names.begin(), names.end());
    std::vector<FileState> before;
    for (const auto& name : names) {
        const std::string path = spool + "/" + name;
        const FileState state = stateOf(path);
        before.push_back(stuckPictures().contains(path, state) ? FileState{} : state);
    }
    if (std::none_of(before.begin(), before.end(), [](const FileState& s) { return s.present; })) return {};
    clock.sleep(kEmailImageSettle);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!before[i].present || !(stateOf(spool + "/" + names[i]) == before[i])) continue;
        const auto cut = names[i].rfind('_');
        return EmailImage{
            spool + "/" + names[i], cut == std::string::npos ? names[i] : names[i].substr(0, cut), {}};
    }
    return {};
}

void moveToEmailOk(const std::string& path) { moveTo(path, "ok"); }

void moveToEmailFail(const std::string& path) { moveTo(path, "fail"); }

void QorvClient::setSMTP() {
    const std::string spool = emailDirectory();
    if (spool.empty())
        throw zelvo::core::Error("The e-mail folder " + exeDirectory() + "/EMAIL cannot be created");
    const std::string localDir = spool + "/";
    Action action("setSMTP", kovlink().setSMTP, config_.devNum, "1", "", 0, localDir.c_str());
    execute(action);
}

}  // namespace zelvo::device
