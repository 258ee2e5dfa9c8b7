// Service and maintenance command exports: barcodes, printer, ELJ, resets, backups, auto two-line items.
#include <cstring>
#include <optional>
#include <string>

#include "kovlink/CommandExport.h"
#include "kovlink/KovlinkDLL.h"

using namespace kovlink;

namespace {

// getBCKP and saveBCKP send the same request under this code and differ only in where the answer
// goes.
constexpr unsigned char kBackup = 0x79;
// Shared by getRAMMP and saveRAMMP in the same way, but their request has no page field.
constexpr unsigned char kRammp = 0x7B;

// Resets and backups send the password as typed, whatever the link's code page.
int passwordCommand(const char* name, unsigned char code, int device, const char* password) {
    kovlink::callLog(name, "device ", device, "password ", kMasked);
    return sendFrame(device, code, [&](CommandFrame& f) { f.raw(orEmpty(password)); });
}

// The password as typed, then the page when there is one.
auto backupFields(const char* password, const int* page) {
    // Copies the two pointers, not what they point to, because the lambda outlives this function's
    // parameters. The password and the page must therefore stay alive until the frame is filled;
    // getBCKP and saveBCKP meet this by passing the address of their own parameter, which lives
    // until their call returns.
    return [=](CommandFrame& f) {
        f.raw(orEmpty(password));
        // The pointer is tested, not the number, so page 0 is still sent as a field; only a null
        // pointer leaves it out.
        if (page) f.integer(*page);
    };
}

// Returns the query's own code when that is not 0, and kIoFailure when there is nowhere to put the
// answer or it cannot be copied whole.
int fetchIntoBuffer(unsigned char code, int device, const char* password, const int* page, char* buffer,
                    int bufferSize) {
    // Checked before the query, so a null buffer sends no request to the device.
    if (!buffer) return kIoFailure;
    // An optional keeps "no answer" apart from an answer of zero bytes.
    std::optional<std::string> answer;
    const int rc = queryFrame(device, code, backupFields(password, page), answer);
    // When rc is 0 but no answer came, the caller gets 0 and the buffer is left untouched.
    if (rc != 0 || !answer) return rc;
    // Not cut and not terminated: the caller gets no length. A negative size is refused even for no bytes.
    return bufferSize >= 0 && binaryCopy(buffer, bufferSize, *answer) ? 0 : kIoFailure;
}

// Asks with the same fields as fetchIntoBuffer but leaves the delivery and its result code to
// queryToFile.
int fetchIntoFile(unsigned char code, int device, const char* password, const int* page,
                  const char* fileName) {
    return queryToFile(device, code, backupFields(password, page), fileName);
}

}  // namespace

extern "C" {

int printBC(int device, int codeType, const char* code) {
    kovlink::callLog("printBC", "device ", device, ", codeType ", codeType, ", code ", orEmpty(code));
    return sendFrame(device, 0x37, [&](CommandFrame& f) { f.integer(codeType).text(orEmpty(code)); });
}

int setBCparm(int device, int textPosition, int textFont, int height, int width) {
    kovlink::callLog("setBCparm", "device ", device, ", textPosition ", textPosition, ", textFont ", textFont,
                     ", height ", height, ", width ", width);
    // All four values are plain integers, so swapping two of them would still compile; the chain
    // must keep the order position, font, height, width.
    return sendFrame(device, 0xD5, [&](CommandFrame& f) {
        f.integer(textPosition).integer(textFont).integer(height).integer(width);
    });
}

int setPRNcolumns(int device, int width) {
    kovlink::callLog("setPRNcolumns", "device ", device, ", width ", width);
    return sendFrame(device, 0xD8, [&](CommandFrame& f) { f.integer(width); });
}

int setPParameter(int device, const char* password, int paramType, int value) {
    kovlink::callLog("setPParameter", "device ", device, ", password ", kMasked, ", paramType ", paramType,
                     ", value ", value);
    // The password is a text field here, not raw as in passwordCommand, so it does not share the
    // as-typed rule of the resets.
    return sendFrame(device, 0xD6,
                     [&](CommandFrame& f) { f.text(orEmpty(password)).integer(paramType).integer(value); });
}

int closeELJcard(int device) {
    kovlink::callLog("closeELJcard", "device ", device);
    return sendBare(device, 0xF7);
}

int setPRNBd(int device, int baud) {
    kovlink::callLog("setPRNBd", "device ", device, "baud ", baud);
    return sendFrame(device, 0xB4, [&](CommandFrame& f) { f.integer(baud); });
}

int setDeltaSI(int device, const char* text, int number) {
    // Only the device is logged; the text and the number are left out.
    kovlink::callLog("setDeltaSI", "device ", device);
    return sendFrame(device, 0xDA, [&](CommandFrame& f) { f.text(orEmpty(text)).integer(number); });
}

int setDispF(int device, const char* text, int dispF, int dispT, const char* parameter) {
    // The text is sent as the first field but does not appear in the log line; inspectionE1 treats
    // its text the same way.
    kovlink::callLog("setDispF", "device ", device, "dispF ", dispF, "dispT ", dispT, "parameter ",
                     orEmpty(parameter));
    return sendFrame(device, 0xDB, [&](CommandFrame& f) {
        f.text(orEmpty(text)).integer(dispF).integer(dispT).text(orEmpty(parameter));
    });
}

int inspectionE1(int device, const char* text, int deltaSI) {
    kovlink::callLog("inspectionE1", "device ", device, "deltaSI ", deltaSI);
    return sendFrame(device, 0xF9, [&](CommandFrame& f) { f.text(orEmpty(text)).integer(deltaSI); });
}

int verifyCRCELJ(int device, int closureNumber) {
    kovlink::callLog("verifyCRCELJ", "device ", device, "closureNumber ", closureNumber);
    return sendFrame(device, 0xF5, [&](CommandFrame& f) { f.integer(closureNumber); });
}

int freeID(int device, bool print, const char* freeID) {
    // The flag is normalised once, and both the log and the frame use the result. Inside this
    // function freeID means the text parameter, which hides the function's own name.
    const bool set = lowByteSet(print);
    kovlink::callLog("freeID", "device ", device, "print ", set, "freeID ", orEmpty(freeID));
    // The flag travels as a character, so true gives '1' followed by the unconverted text.
    return sendFrame(device, 0x38,
                     [&](CommandFrame& f) { f.character(set ? '1' : '0').raw(orEmpty(freeID)); });
}

int swReset(int device, const char* password) { return passwordCommand("swReset", 0x77, device, password); }

int restoreBCKP(int device, const char* password) {
    return passwordCommand("restoreBCKP", 0x78, device, password);
}

int testLumorFM(int device, const char* password, int number) {
    kovlink::callLog("testLumorFM", "device ", device, "password ", kMasked, "device ", number);
    // Does not use passwordCommand because a number follows the password; the password itself is
    // raw there and here.
    return sendFrame(device, 0x7A, [&](CommandFrame& f) { f.raw(orEmpty(password)).integer(number); });
}

int getBCKP(int device, const char* password, int page, char* buffer, int bufferSize) {
    // Logged before the buffer is checked, so a call with a null buffer leaves a log line although
    // nothing is sent.
    kovlink::callLog("getBCKP ", "device ", device, "password ", kMasked, "page ", page);
    return fetchIntoBuffer(kBackup, device, password, &page, buffer, bufferSize);
}

int saveBCKP(int device, const char* password, int page, const char* fileName) {
    kovlink::callLog("saveBCKP", "device ", device, "password ", kMasked, "page ", page);
    return fetchIntoFile(kBackup, device, password, &page, fileName);
}

int getRAMMP(int device, const char* password, char* buffer, int bufferSize) {
    kovlink::callLog("getRAMMP ", "device ", device, "password ", kMasked);
    // The null page makes backupFields send the password alone.
    return fetchIntoBuffer(kRammp, device, password, nullptr, buffer, bufferSize);
}

int saveRAMMP(int device, const char* password, const char* fileName) {
    kovlink::callLog("saveRAMMP", "device ", device, "password ", kMasked);
    return fetchIntoFile(kRammp, device, password, nullptr, fileName);
}

// The flag lives in the session, so without an open link there is nothing to set.
void setAutoTwoLineItem(bool flag) {
    // The session is held in a local, so the test and the write concern the same one. Without a
    // session the caller gets no sign that the flag was dropped.
    if (const auto session = kovlink::currentLink().session) session->autoTwoLine = lowByteSet(flag);
}

// False has two meanings: the flag is off, or there is no session at all.
bool isAutoTwoLineItem(void) {
    const auto session = kovlink::currentLink().session;
    return session && session->autoTwoLine;
}

}  // extern "C"
