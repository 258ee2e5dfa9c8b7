/*
 * Sends a call's frames over a borrowed driver and converts answers from the device's text form.
 * openLink comes first, as it sets the switch the conversions read. Frames go out as given, so a
 * caller passes their text through convertToDevice beforehand.
 */
#include "kovlink/DeviceSession.h"

#include "kovlink/Lumor06FMException.h"

namespace kovlink {

DeviceSession::DeviceSession(LinkDriver* d) : driver(d) {}

void DeviceSession::openLink(bool convert) {
    converter.enabled = convert;
    try {
        driver->open();
    } catch (...) {
        // The bare throw passes on the same exception, so a Lumor06FMException keeps its code.
        driver->close();
        throw;
    }
}

std::string DeviceSession::convertToDevice(std::string_view text) const {
    return converter.enabled ? converter.toDeviceText(text) : std::string(text);
}

std::string DeviceSession::convertFromDevice(std::string_view text) const {
    return converter.enabled ? converter.fromDeviceText(text) : std::string(text);
}

void DeviceSession::command(const std::string& frame) { driver->sendCommand(frame); }

void DeviceSession::commandWithBlocks(const std::string& frame, const std::string& data) {
    driver->sendCommand(frame);
    // Reached only when sendCommand did not throw.
    driver->sendBlocks(data, true);
}

std::string DeviceSession::request(const std::string& frame) {
    std::string answer = driver->query(frame);
    if (!converter.enabled) return answer;
    return converter.fromDeviceText(answer);
}

void DeviceSession::requestInto(const std::string& frame, std::string& answer) {
    driver->queryInto(frame, answer);
    if (converter.enabled) answer = converter.fromDeviceText(answer);
}

void DeviceSession::requestToStream(const std::string& frame, std::FILE* out) {
    const std::string answer = convertFromDevice(driver->strictQuery(frame));
    // An empty answer writes nothing and counts as success.
    if (!answer.empty() && std::fwrite(answer.data(), 1, answer.size(), out) != answer.size())
        throw Lumor06FMException(kIoFailure);
}

}  // namespace kovlink
