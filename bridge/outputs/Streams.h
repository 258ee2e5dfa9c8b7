// Where the interface files lie, how each is opened, and the start-up check of the folders.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "bridge/config/Configuration.h"
#include "bridge/core/FmException.h"
#include "bridge/outputs/OutputFile.h"

namespace zelvo::outputs {

// Each opener takes the paths from its caller's settings and returns the open file; the caller writes one
// record and closes it by letting it go. info.txt, Fm_sts.bin and fmerr.bin in infoPath get their new content
// whole when closed, so a point-of-sale program never reads half an answer.
namespace Streams {

class Error : public core::FmException {
  public:
    using core::FmException::FmException;
};

// Each folder of outPath, infoPath, debugPath and inputPath must exist and take a new file.
// Error -1104 otherwise.
void checkDirectories(const config::PathsConfig& paths);
// infoPath/info.txt; 1 + 10 attempts, `pause` apart; -1105.
OutputFile openInfoFile(const config::PathsConfig& paths,
                        std::chrono::milliseconds pause = std::chrono::milliseconds(50));
// `text` as the whole of infoPath/info.txt; 1 + 10 attempts, `pause` apart; -1105. The write itself shows
// whether the file can be replaced, so no probe file is made first.
void writeInfoFile(const config::PathsConfig& paths, const std::string& text,
                   std::chrono::milliseconds pause = std::chrono::milliseconds(50));
// infoPath/info.txt, one attempt; -1106.
OutputFile openInfoFileOnce(const config::PathsConfig& paths);
// outPath, appended to; a journal that cannot be opened is logged and its stream drops the writes.
OutputFile openJournalFile(const config::PathsConfig& paths);
// debugPath/debug.txt, appended to, starting with CR LF; -1107.
OutputFile openDebugFile(const config::PathsConfig& paths);
// infoPath/Fm_sts.bin; -1108.
OutputFile openFmStatusFile(const config::PathsConfig& paths);
// infoPath/fmerr.bin, else appended to fmerr.bin in the program folder; -1109.
OutputFile openErrorFile(const config::PathsConfig& paths);
// debugPath/debug_msg.txt, appended to, starting with CR LF; -1107.
OutputFile openDebugMessageFile(const config::PathsConfig& paths);

// The interface folders (infoPath's, and the bill file's when bills come as files) that other users
// may write, each with why and what to do: another user could plant or hold answers and bills there.
std::vector<std::string> sharedInterfaceFolders(const config::PathsConfig& paths, bool billFiles);

}  // namespace Streams

}  // namespace zelvo::outputs
