// DeviceSession: the open link's lock, text conversion, image stores and answer conversion.
#pragma once

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "kovlink/CodePageConverter.h"
#include "kovlink/HeaderBitmap.h"
#include "kovlink/LinkDriver.h"

namespace kovlink {

class DeviceSession {
  public:
    explicit DeviceSession(LinkDriver* driver);

    // Sets the conversion and opens the link; a failed open closes the link and rethrows.
    void openLink(bool convert);

    std::map<int, std::string> ghmmcImages, ghmmc1Images, ghnvImages;  // image stores
    LinkDriver* driver;                                                // not owned
    // Keeps the driver of the process's link while a call holds the session.
    std::shared_ptr<LinkDriver> driverOwner;
    CodePageConverter converter;
    HeaderBitmap headerBitmap;
    std::recursive_mutex lock;
    std::atomic<bool> autoTwoLine{false};

    std::string convertToDevice(std::string_view text) const;  // identity when the converter is off
    std::string convertFromDevice(std::string_view text) const;

    // The link operations run under `lock`, which the caller holds (runCommand).
    void command(const std::string& frame);                                     // ACK expected
    void commandWithBlocks(const std::string& frame, const std::string& data);  // then data blocks, ETX last
    std::string request(const std::string& frame);                              // query + answer conversion
    // request into `answer`, which keeps its room between calls.
    void requestInto(const std::string& frame, std::string& answer);
    void requestToStream(const std::string& frame, std::FILE* out);  // strict query, conversion, written
};

}  // namespace kovlink
