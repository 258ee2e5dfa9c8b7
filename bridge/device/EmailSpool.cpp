#include "bridge/device/EmailSpool.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "bridge/core/Paths.h"
#include "bridge/device/KovlinkTable.h"
#include "bridge/device/QorvClient.h"

namespace Qorv {

namespace {

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct FileState {
    bool present = false;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileState& o) const {
        return present == o.present && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileState stateOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return FileState{true, st.st_size, st.st_mtim};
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
    if (!isDirectory(folder)) ::mkdir(folder.c_str(), 0755);
    const std::string name = fileNameOf(path);
    if (name.empty()) return;
    renameNoReplace(path, folder + "/" + name);
}

}  // namespace

std::string emailDirectory() {
    const std::string path = exeDirectory() + "/EMAIL";
    if (isDirectory(path)) return path;
    if (::mkdir(path.c_str(), 0755) == 0) return path;
    return isDirectory(path) ? path : std::string();
}

EmailImage listEmailImages(DeviceClock& clock) {
    const std::string spool = emailDirectory();
    if (spool.empty()) return {};
    std::vector<std::string> names = listDirectory(spool, "png", "");
    std::sort(names.begin(), names.end());
    std::vector<FileState> before;
    for (const auto& name : names) before.push_back(stateOf(spool + "/" + name));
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

}  // namespace Qorv

void QorvClient::setSMTP() {
    const std::string spool = Qorv::emailDirectory();
    if (spool.empty()) throw Qorv::Error("The e-mail folder " + exeDirectory() + "/EMAIL cannot be created");
    const std::string localDir = spool + "/";
    Qorv::Action action("setSMTP", Qorv::kovlink().setSMTP, config_.devNum, "1", "", 0, localDir.c_str());
    execute(action);
}
