// Text lines, barcodes and printer settings of the device client.
#include <algorithm>

#include "bridge/device/KovlinkTable.h"
#include "bridge/device/QorvClient.h"

namespace zelvo::device {

namespace {

constexpr int kPrintFormat = 2;

// PPEK states in which a line may go into the open fiscal document.
bool fiscalTextState(int state) { return state == 4 || state == 10 || state == 34; }

}  // namespace

std::string fitAnnouncementLine(const std::string& text, std::uint32_t limit) {
    std::string line;
    line.reserve(text.size());
    for (char c : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and
        // accented letters would be dropped as control characters.
        if (static_cast<unsigned char>(c) >= 0x20) line += c;
    }
    // Each "~" opens a three-character escape that takes no width.
    const auto escapes = static_cast<std::uint64_t>(std::count(line.begin(), line.end(), '~'));
    // A limit of 40 and two escapes allow 46 bytes. The sum is 64-bit so that a limit near the
    // 32-bit maximum, such as a width of -1 made unsigned, cannot wrap to a small one.
    const std::uint64_t allowed = std::uint64_t{limit} + 3 * escapes;
    if (line.size() > allowed) line.resize(static_cast<std::size_t>(allowed));
    return line;
}

// Several types share a code (5, 6 and 9 all give 45) and unlisted ones get 9, so a type cannot be
// recovered from its code. setPrinterType() therefore stores the type.
int printerCode(int printerType) {
    switch (printerType) {
        case 2:
            return 0;
        case 3:
            return 33;
        case 4:
            return 44;
        case 5:
        case 6:
        case 9:
            return 45;
        default:
            return 9;
    }
}

void QorvClient::printAnnouncement(const std::string& text, int width) {
    const std::string line = fitAnnouncementLine(text, static_cast<std::uint32_t>(width));
    Action action("printAnnouncemet", kovlink().printAnnouncement, config_.devNum, config_.rowNum,
                  line.c_str());
    execute(action);
}

void QorvClient::printAnnouncementNF(const std::string& text, int width) {
    // One character less than in printAnnouncement(): a width of 42 leaves 41, plus three for each
    // escape.
    const std::string line = fitAnnouncementLine(text, static_cast<std::uint32_t>(width - 1));
    Action action("printAnnouncemetNF", kovlink().printAnnouncementNF, config_.devNum, config_.rowNum,
                  line.c_str());
    execute(action);
}

void QorvClient::printBC(int codeType, const std::string& code) {
    Action action("printBC", kovlink().printBC, config_.devNum, codeType, code.c_str());
    execute(action);
}

void QorvClient::printTextLine(const std::string& text, int width, bool nonFiscal) {
    const auto barcode = text.find("^b");
    const auto end = barcode == std::string::npos ? std::string::npos : text.find("^k");
    // Without a "^b" this sum wraps around to 1; the condition below tests `barcode` first, so the
    // value is then not used.
    const auto typeAt = barcode + 2;
    // A line whose "^b" has no type character after it is printed as text.
    if (barcode != std::string::npos && end != std::string::npos && typeAt < text.size()) {
        // 48 is the character '0', so a digit gives its own value. In "^b5ABC^k" the type is 5,
        // "^k" stands at 6, and the three characters from position 3, "ABC", are the code. Text
        // before "^b" or after "^k" is not printed.
        const int codeType = static_cast<signed char>(text[typeAt]) - 48;
        const std::string code =
            end > typeAt ? text.substr(typeAt + 1, end - typeAt - 1) : text.substr(typeAt + 1);
        printBC(codeType, code);
        return;
    }
    // The device is asked for its state only when the caller has not already chosen the non-fiscal
    // form.
    if (nonFiscal || !fiscalTextState(getPpekState())) {
        printAnnouncementNF(text, width);
    } else {
        printAnnouncement(text, width);
    }
}

void QorvClient::setPrinterType(int printerType) {
    const std::string password = config_.cfgPass();
    Action action("setPrinterType", kovlink().setPrinterType, config_.devNum, Secret{password.c_str()},
                  printerCode(printerType), kPrintFormat);
    execute(action);
    // Kept only once the command has gone through; if execute() throws, the former type stays. The
    // file is not written here.
    config_.printerType = printerType;
}

void QorvClient::setPCHDU(const std::string& port, std::uint32_t baud) {
    // Here the settings change before the command is sent, so they hold the new port and speed
    // even if execute() throws. The device gets both as one text, such as "COM3:115200".
    config_.setPort(port);
    config_.baud = static_cast<std::int32_t>(baud);
    const std::string title = port + ":" + std::to_string(baud);
    Action action("setPCHDU", kovlink().setPCHDU, config_.devNum, '0', title.c_str());
    execute(action);
}

}  // namespace zelvo::device
