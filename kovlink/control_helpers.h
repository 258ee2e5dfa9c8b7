// Shared steps of the till, report, eKasa and service command exports: send, query and deliver.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "kovlink/CommandFrame.h"
#include "kovlink/DeviceSession.h"
#include "kovlink/ExportFrame.h"
#include "kovlink/Lumor06FMException.h"

namespace kovlink::control {

// Stands in for every password in the call log.
inline constexpr const char* kMasked = "*****";

// The byte a one-character text argument contributes; an empty or missing text gives a zero byte.
inline char firstByte(const char* text) { return text ? text[0] : '\0'; }

// Builds one frame (the device byte and code, then what `fields` adds) and sends it, waiting for the ACK.
template <class Fields>
int sendFrame(int device, unsigned char code, Fields&& fields) {
    return runCommand([&](DeviceSession& session) {
        CommandFrame frame(session, device, code);
        fields(frame);
        session.command(frame.bytes());
    });
}

// A frame without fields.
inline int sendBare(int device, unsigned char code) {
    return sendFrame(device, code, [](CommandFrame&) {});
}

// Sends a query frame; on success `answer` holds the converted answer, otherwise it is untouched.
template <class Fields>
int queryFrame(int device, unsigned char code, Fields&& fields, std::string& answer) {
    return runCommand([&](DeviceSession& session) {
        CommandFrame frame(session, device, code);
        fields(frame);
        answer = session.request(frame.bytes());
    });
}

// Writes the answer of `frame` to a fresh `fileName` (see queryToFile).
void streamAnswerToFile(DeviceSession& session, const std::string& frame, const char* fileName);

// Opens `fileName` for binary output (emptying it) after the frame is built and streams the answer into it
// under the lock. A file that cannot be opened gives -10201 before anything is sent; so does a write
// that does not reach the file, since the caller would otherwise keep a short backup as a good one.
template <class Fields>
int queryToFile(int device, unsigned char code, Fields&& fields, const char* fileName) {
    return runCommand([&](DeviceSession& session) {
        CommandFrame frame(session, device, code);
        fields(frame);
        streamAnswerToFile(session, frame.bytes(), fileName);
    });
}

// Copies a binary answer to the caller's buffer without a terminator. The caller gets no length, so an
// answer that does not fit is refused (-10201) rather than cut; the buffer is then untouched.
int copyAnswerToBuffer(const std::string& answer, char* buffer, int bufferSize);

}  // namespace kovlink::control
