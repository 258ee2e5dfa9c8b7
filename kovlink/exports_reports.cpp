// Report and journal printing command exports.
#include <string>

#include "kovlink/CommandExport.h"
#include "kovlink/KovlinkDLL.h"

using namespace kovlink;

namespace {

// Both printReport exports end here; the name goes only to the log, so they send identical frames.
int report(const char* name, int device, char reportType, int reportNumber) {
    kovlink::callLog(name, "device ", device, ", reportType ", reportType, ", reportNumber ", reportNumber);
    // The lambda holds the parameters by reference, so the frame must be filled before this
    // function returns. The order of the chained calls is the order of the fields: type, then
    // number.
    return sendFrame(device, 0x50, [&](CommandFrame& f) { f.character(reportType).integer(reportNumber); });
}

// Takes the same two fields as report, so only the code 0x51 tells a journal from a report.
int journal(const char* name, int device, char journalType, int journalNumber) {
    kovlink::callLog(name, "device ", device, ", journalType ", journalType, ", journalNumber ",
                     journalNumber);
    return sendFrame(device, 0x51, [&](CommandFrame& f) { f.character(journalType).integer(journalNumber); });
}

// The caller picks the code: 0x57 for both printJournalStructD exports, 0x5A for
// printJournalStructD1. The dates are passed on as the caller wrote them; neither their format nor
// their order is checked here.
int journalByDates(const char* name, unsigned char code, int device, char journalType, const char* dateFrom,
                   const char* dateTo) {
    kovlink::callLog(name, "device ", device, ", journalType ", journalType, ", dateFrom ", orEmpty(dateFrom),
                     ", dateTo ", orEmpty(dateTo));
    return sendFrame(device, code, [&](CommandFrame& f) {
        f.character(journalType).text(orEmpty(dateFrom)).text(orEmpty(dateTo));
    });
}

}  // namespace

extern "C" {

int printReport(int device, char reportType, int reportNumber) {
    return report("printReport", device, reportType, reportNumber);
}

// The string is cut down to one character before report sees it, so the frame has the same shape
// as printReport's.
int printReport_str(int device, const char* reportType, int reportNumber) {
    return report("printReport_str", device, firstByte(reportType), reportNumber);
}

int printJournal(int device, char journalType, int journalNumber) {
    return journal("printJournal", device, journalType, journalNumber);
}

int printJournal_str(int device, const char* journalType, int journalNumber) {
    return journal("printJournal_str", device, firstByte(journalType), journalNumber);
}

int printJournalStructD(int device, char journalType, const char* dateFrom, const char* dateTo) {
    return journalByDates("printJournalStructD", 0x57, device, journalType, dateFrom, dateTo);
}

int printJournalStructD_str(int device, const char* journalType, const char* dateFrom, const char* dateTo) {
    return journalByDates("printJournalStructD_str", 0x57, device, firstByte(journalType), dateFrom, dateTo);
}

// Sends the same fields as printJournalStructD_str, with only the code changed.
int printJournalStructD1(int device, const char* journalType, const char* dateFrom, const char* dateTo) {
    return journalByDates("printJournalStructD1", 0x5A, device, firstByte(journalType), dateFrom, dateTo);
}

int printJournalStructZ(int deviceNumber, int numberFrom, int numberTo) {
    kovlink::callLog("printJournalStructZ ", "deviceNumber ", deviceNumber, ", numberFrom ", numberFrom,
                     ", numberTo ", numberTo);
    // Both numbers go through padded, not integer as in journal; the two calls are not
    // interchangeable. A range with numberFrom above numberTo is sent as it is.
    return sendFrame(deviceNumber, 0x58, [&](CommandFrame& f) { f.padded(numberFrom).padded(numberTo); });
}

int printJournalStructZ1(int deviceNumber, const char* docType, int numberFrom, int numberTo) {
    // Taken once, so that the log line and the frame show the same character.
    const char type = firstByte(docType);
    kovlink::callLog("printJournalStructZ1 ", "deviceNumber ", deviceNumber, ", docType ", type,
                     ", numberFrom ", numberFrom, ", numberTo ", numberTo);
    return sendFrame(deviceNumber, 0x5B,
                     [&](CommandFrame& f) { f.character(type).padded(numberFrom).padded(numberTo); });
}

int printJournalStructU(int deviceNumber, const char* paragonSn) {
    kovlink::callLog("printJournalStructU ", "deviceNumber ", deviceNumber, ", paragonSn ",
                     orEmpty(paragonSn));
    return sendFrame(deviceNumber, 0x59, [&](CommandFrame& f) { f.text(orEmpty(paragonSn)); });
}

// Shares its code with the interval print by dates; the device tells them apart by the fields.
int printYearlyClosure(int deviceNumber, const char* password) {
    kovlink::callLog("printYearlyClosure ", "deviceNumber ", deviceNumber, ", password ", kMasked);
    // One text field here, against a print type and two dates in printIntervalFPD; adding fields
    // would blur the difference under the shared code 0x52.
    return sendFrame(deviceNumber, 0x52, [&](CommandFrame& f) { f.text(orEmpty(password)); });
}

// The caller's bytes are the whole message (start byte, device, code and end byte included), unconverted.
int sendUnspecifiedData(const char* data) {
    // The data comes without a length, so the message ends at its first zero byte.
    const std::string message = orEmpty(data);
    kovlink::callLog("sendUnspecifiedData ", "data ", message);
    // Goes to the session directly instead of through sendFrame, which would build a frame from a
    // device and a code.
    return kovlink::runCommand([&](kovlink::DeviceSession& session) { session.command(message); });
}

}  // extern "C"
