/*
 * Delivers a device answer to a file or a caller's buffer; the file path reports failure by
 * exception, the buffer path by return code.
 */
#include "kovlink/control_helpers.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace kovlink::control {

void streamAnswerToFile(DeviceSession& session, const std::string& frame, const char* fileName) {
    std::FILE* raw = fileName ? std::fopen(fileName, "wb") : nullptr;
    if (!raw) throw Lumor06FMException(kIoFailure);
    // Closes the file should requestToStream throw.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(raw, &std::fclose);
    session.requestToStream(frame, out.get());
    const bool written = std::fflush(out.get()) == 0 && !std::ferror(out.get());
    // release() gives up ownership first, so the file is not closed twice; fclose can itself
    // report a failed write, hence its result counts too.
    const bool closed = std::fclose(out.release()) == 0;
    if (!written || !closed) throw Lumor06FMException(kIoFailure);
}

int copyAnswerToBuffer(const std::string& answer, char* buffer, int bufferSize) {
    if (!buffer || bufferSize < 0 || answer.size() > static_cast<std::size_t>(bufferSize)) return kIoFailure;
    if (!answer.empty()) std::memcpy(buffer, answer.data(), answer.size());
    return 0;
}

}  // namespace kovlink::control
