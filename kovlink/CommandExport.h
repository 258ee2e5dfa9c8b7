// Shared steps of the command exports: build a frame under the session lock, send or query it, deliver.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

#include "kovlink/CommandFrame.h"
#include "kovlink/Delivery.h"
#include "kovlink/DeviceSession.h"
#include "kovlink/ExportFrame.h"
#include "kovlink/Lumor06FMException.h"

namespace kovlink {

// Stands in for every password in the call log.
inline constexpr const char* kMasked = "*****";

// The byte a one-character text argument contributes; an empty or missing text gives a zero byte.
inline char firstByte(const char* text) { return text ? text[0] : '\0'; }

// Only the low byte of a truth value counts, and callers in other languages put any non-zero byte
// there; reading it as a bool would assume 0 or 1.
inline bool lowByteSet(const bool& value) {
    unsigned char low;
    std::memcpy(&low, &value, 1);
    return low != 0;
}

// Fields of a frame that has none.
inline constexpr auto kNoFields = [](CommandFrame&) {};

// Result for a failure outside the link operation (setting the call up), by link kind.
inline int otherFailure() {
    const auto driver = currentLink().driver;
    return driver && driver->isSerial() ? kSerialFailure : kTcpFailure;
}

// runCommand, with a failure in setting the call up reported by link kind instead of escaping the export.
template <class Body>
int guardedCommand(const Body& body) {
    try {
        return runCommand(body);
    } catch (...) {
        return otherFailure();
    }
}

// The frame's bytes: the device byte and code, then what `fields` adds. Text fields depend on the
// session's conversion, so this runs under the lock; `fields` may also take the session.
template <class Fields>
std::string buildFrame(const DeviceSession& session, int device, unsigned char code, const Fields& fields) {
    CommandFrame frame(session, device, code);
    if constexpr (std::is_invocable_v<const Fields&, CommandFrame&, const DeviceSession&>) {
        fields(frame, session);
    } else {
        fields(frame);
    }
    return frame.take();
}

// Sends one frame and waits for the ACK.
template <class Fields>
int sendFrame(int device, unsigned char code, const Fields& fields) {
    return guardedCommand(
        [&](DeviceSession& session) { session.command(buildFrame(session, device, code, fields)); });
}

inline int sendBare(int device, unsigned char code) { return sendFrame(device, code, kNoFields); }

// Sends a query frame; `answer` gets the converted answer only when the device gave one. A refusal, also
// with error byte 0 (result 0), leaves it empty: there is nothing to deliver or to log.
template <class Fields>
int queryFrame(int device, unsigned char code, const Fields& fields, std::optional<std::string>& answer) {
    return guardedCommand(
        [&](DeviceSession& session) { answer = session.request(buildFrame(session, device, code, fields)); });
}

// queryFrame into `answer`, which keeps its room between calls; `answered` tells whether the device gave
// an answer, and `answer` is meaningful only then.
template <class Fields>
int queryFrameInto(int device, unsigned char code, const Fields& fields, std::string& answer,
                   bool& answered) {
    answered = false;
    return guardedCommand([&](DeviceSession& session) {
        session.requestInto(buildFrame(session, device, code, fields), answer);
        answered = true;
    });
}

// Streams the answer under the lock into a temporary file beside `fileName`, which replaces the file only
// when the whole answer is there: a refused or failed command leaves the old file as it was. A file that
// cannot be written gives -10201 before anything is sent; so does a write that does not reach the file.
template <class Fields>
int queryToFile(int device, unsigned char code, const Fields& fields, const char* fileName) {
    return guardedCommand([&](DeviceSession& session) {
        const std::string frame = buildFrame(session, device, code, fields);
        AnswerFile file(fileName);
        session.requestToStream(frame, file.stream());
        file.finish();
    });
}

}  // namespace kovlink
