/*
 * Opens the interface files under the configured paths and checks their folders. Answer, status
 * and error files open in replace mode, the journal and debug logs in append mode. An OutputFile
 * shows a failed open only by its failbit, so each opener tests the stream and throws a coded
 * FmException, except that the journal's failure is just logged. The caller owns the returned
 * stream, and a failure at its close is no longer seen here. Unusable folders raise an Error,
 * while folders open to other users only produce warnings.
 */
#include "bridge/outputs/Streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "bridge/config/Configuration.h"
#include "bridge/core/Codes.h"
#include "bridge/core/Locator.h"
#include "bridge/core/Paths.h"
#include "platform/AtomicFile.h"
#include "platform/OwnFiles.h"

using platform::StagedFiles;
using platform::writeFileAtomically;

using zelvo::config::PathsConfig;

using zelvo::core::directoryOf;
using zelvo::core::exeDirectory;
using zelvo::core::FmException;
using zelvo::core::LogLocator;
namespace code = zelvo::core::code;

namespace zelvo::outputs::Streams {

namespace {

using Mode = OutputFile::Mode;

std::string notAccessible(const char* what, const std::string& path) {
    return std::string(what) + " file: '" + path + "' is not accessible";
}

void checkDirectory(const std::string& setting) {
    // A setting may name a file, as outPath does for the journal, so its folder is what gets
    // checked.
    const std::string folder = directoryOf(setting);
    struct stat st {};
    // stat follows links, so a link to a directory passes; a plain file of that name does not.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw Error(code::kFolderNotAccessible, "Directory '" + folder + "' does not exists");
    }
    // Under a name of its own: a file or link planted under a known name is never opened.
    if (!platform::canCreateIn(folder))
        throw Error(code::kFolderNotAccessible, "Access to directory:" + folder + " not granted");
}

OutputFile openDebugLog(const std::string& path) {
    // Rotated before the opening, so that the stream appends to whatever file stands at the path
    // afterwards.
    platform::rotateOwnLog(path);
    OutputFile file(path, Mode::append);
    if (!file) throw FmException(code::kDebugNotWritten, notAccessible("Debug", path));
    // Goes to the file at once, since append mode does not buffer: an opening with nothing written
    // after it still leaves an empty line.
    file << "\r\n";
    return file;
}

}  // namespace

void checkDirectories(const PathsConfig& paths) {
    // The first folder that fails ends the check by its exception; those after it are not looked
    // at.
    for (const std::string* setting : {&paths.outPath, &paths.infoPath, &paths.debugPath, &paths.inputPath}) {
        checkDirectory(*setting);
    }
}

std::vector<std::string> sharedInterfaceFolders(const PathsConfig& paths, bool billFiles) {
    std::vector<std::string> warnings;
    std::vector<std::string> folders{paths.infoPath};
    // Skips the bill folder when it is the info folder, which would otherwise be warned about
    // twice.
    if (billFiles && directoryOf(paths.inputPath) != paths.infoPath) {
        folders.push_back(directoryOf(paths.inputPath));
    }
    for (const std::string& folder : folders) {
        if (const std::string why = platform::othersMayWrite(folder); !why.empty()) {
            warnings.push_back("Folder '" + folder + "' of the answer and bill files is not private: " + why +
                               ". Another user could plant or block answers and bills there; make it a "
                               "folder of the shop's user only (chmod 700)");
        }
    }
    return warnings;
}

OutputFile openInfoFile(const PathsConfig& paths, std::chrono::milliseconds pause) {
    const std::string path = paths.infoPath + "/info.txt";
    for (int retries = 0;; ++retries) {
        OutputFile file(path, Mode::replace);
        if (file) return file;
        // Tested before the pause, so the eleventh failure throws at once: with the default of 50
        // ms, about 500 ms of waiting in all.
        if (retries == 10) throw FmException(code::kInfoNotWritten, notAccessible("Info", path));
        std::this_thread::sleep_for(pause);
    }
}

// Retries the write itself, whereas openInfoFile retries only the opening and leaves a failed
// close to its caller.
void writeInfoFile(const PathsConfig& paths, const std::string& text, std::chrono::milliseconds pause) {
    const std::string path = paths.infoPath + "/info.txt";
    for (int retries = 0;; ++retries) {
        // As a replace-mode OutputFile closes: put in place whole, without waiting for the disk.
        if (writeFileAtomically(path, text, std::nullopt, StagedFiles::Sync::lazy)) return;
        if (retries == 10) throw FmException(code::kInfoNotWritten, notAccessible("Info", path));
        std::this_thread::sleep_for(pause);
    }
}

OutputFile openInfoFileOnce(const PathsConfig& paths) {
    const std::string path = paths.infoPath + "/info.txt";
    OutputFile file(path, Mode::replace);
    if (!file) throw FmException(code::kInfoNotWrittenOnce, notAccessible("Info", path));
    return file;
}

OutputFile openJournalFile(const PathsConfig& paths) {
    OutputFile file(paths.outPath, Mode::append);
    // The failed stream is still returned, so a caller that must know whether the record was kept
    // has to test it.
    if (!file) LogLocator::get().log(code::kOther, notAccessible("Journal", paths.outPath));
    return file;
}

OutputFile openDebugFile(const PathsConfig& paths) { return openDebugLog(paths.debugPath + "/debug.txt"); }

OutputFile openDebugMessageFile(const PathsConfig& paths) {
    return openDebugLog(paths.debugPath + "/debug_msg.txt");
}

OutputFile openFmStatusFile(const PathsConfig& paths) {
    const std::string path = paths.infoPath + "/Fm_sts.bin";
    OutputFile file(path, Mode::replace);
    if (!file) throw FmException(code::kStatusNotWritten, notAccessible("FmSts", path));
    return file;
}

OutputFile openErrorFile(const PathsConfig& paths) {
    const std::string first = paths.infoPath + "/fmerr.bin";
    OutputFile file(first, Mode::replace);
    if (file) return file;
    // Tried only when the first file cannot be opened, not when its close fails later. Appending
    // keeps the records already there.
    OutputFile fallback(exeDirectory() + "/fmerr.bin", Mode::append);
    if (fallback) return fallback;
    throw FmException(code::kErrorFileNotWritten, notAccessible("Error", first));
}

}  // namespace zelvo::outputs::Streams
