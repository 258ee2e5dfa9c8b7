// Till and device-control command exports.
#include "kovlink/CommandExport.h"
#include "kovlink/KovlinkDLL.h"

using namespace kovlink;

namespace {

// The device takes the overpay flag inverted: "0" allows overpaying.
char overPayField(bool overPay) { return overPay ? '0' : '1'; }

// The two setPaymentType exports bring the amount and the flag to a common form first. The flag
// arrives in its plain sense and is inverted only while the frame is filled: overPay true is sent
// as '0'.
int sendPaymentType(int device, int number, double minCurrency, bool overPay) {
    return sendFrame(device, 0xBB, [&](CommandFrame& f) {
        f.integer(number).decimal(minCurrency, 2).character(overPayField(overPay));
    });
}

// Puts the name in front of the three fields of sendPaymentType and uses its own code, 0xB8
// instead of 0xBB.
int sendNamedPaymentType(int device, const char* name, int number, double minCurrency, bool overPay) {
    return sendFrame(device, 0xB8, [&](CommandFrame& f) {
        f.text(orEmpty(name)).integer(number).decimal(minCurrency, 2).character(overPayField(overPay));
    });
}

// The service commands differ only in their code and name; the password never reaches the log.
int serviceCommand(const char* name, unsigned char code, int device, const char* servicePassword) {
    // The name and the code arrive separately and nothing here ties them together, so a wrong pair
    // would log one command and send another.
    kovlink::callLog(name, "Device ", device, ", servicePassword ", kMasked);
    return sendFrame(device, code, [&](CommandFrame& f) { f.text(orEmpty(servicePassword)); });
}

// The row number comes before the text, and both announcement exports share this layout; only 0x31
// or 0x32 tells the device which one is meant.
int announcement(const char* name, unsigned char code, int device, int rowNumber, const char* text) {
    kovlink::callLog(name, "device ", device, ", rowNumber ", rowNumber, ", text ", orEmpty(text));
    return sendFrame(device, code, [&](CommandFrame& f) { f.integer(rowNumber).text(orEmpty(text)); });
}

}  // namespace

extern "C" {

int setPaymentType(int device, int paymentTypeNumber, double minCurrency, bool overPay) {
    const bool flag = lowByteSet(overPay);
    // The log shows the flag before its inversion, so "overPay" in the log reads the opposite way
    // to the character in the frame.
    kovlink::callLog("setPaymentType", "Device ", device, ", paymentTypeNumber ", paymentTypeNumber,
                     ", minCurrency ", minCurrency, ", overPay ", flag);
    return sendPaymentType(device, paymentTypeNumber, minCurrency, flag);
}

int setPaymentType_int(int device, int paymentTypeNumber, int minCurrency, int overPay) {
    // The amount comes in hundredths: 1050 becomes 10.5. The divisor must stay a floating-point
    // number, as integer division would give 10 and lose the fraction.
    const double currency = minCurrency / 100.0;
    // Only the value 1 allows overpaying. Other values, such as 2 or -1, count as false and are
    // sent as '1'.
    const bool flag = overPay == 1;
    kovlink::callLog("setPaymentType_int", "Device ", device, ", paymentTypeNumber ", paymentTypeNumber,
                     ", minCurrency ", currency, ", overPay ", flag);
    return sendPaymentType(device, paymentTypeNumber, currency, flag);
}

int setPaymentType2(int device, const char* paymentTypeName, int paymentTypeNumber, double minCurrency,
                    bool overPay) {
    // Normalised before use, as in setPaymentType, so the log and the frame agree on the flag.
    const bool flag = lowByteSet(overPay);
    kovlink::callLog("setPaymentType2", "Device ", device, ", paymentTypeName ", orEmpty(paymentTypeName),
                     ", paymentTypeNumber ", paymentTypeNumber, ", minCurrency ", minCurrency, ", overPay ",
                     flag);
    return sendNamedPaymentType(device, paymentTypeName, paymentTypeNumber, minCurrency, flag);
}

int setPaymentType2_int(int device, const char* paymentTypeName, int paymentTypeNumber, int minCurrency,
                        int overPay) {
    // Same conversion as in setPaymentType_int; the log below shows the converted amount, so 250
    // is logged as 2.5.
    const double currency = minCurrency / 100.0;
    const bool flag = overPay == 1;
    kovlink::callLog("setPaymentType2_int", "Device ", device, ", paymentTypeName ", orEmpty(paymentTypeName),
                     ", paymentTypeNumber ", paymentTypeNumber, ", minCurrency ", currency, ", overPay ",
                     flag);
    return sendNamedPaymentType(device, paymentTypeName, paymentTypeNumber, currency, flag);
}

int setPassword(int device, const char* oldPassword, const char* newPassword) {
    kovlink::callLog("setPassword", "Device ", device, ", oldPassword ", kMasked, ", newPassword ", kMasked);
    // The old password must come first. Both are text fields, so a swap would compile and ask the
    // device for the reverse change.
    return sendFrame(device, 0xB7,
                     [&](CommandFrame& f) { f.text(orEmpty(oldPassword)).text(orEmpty(newPassword)); });
}

int setPrinterType(int device, const char* servicePassword, int printerType, int printFormat) {
    kovlink::callLog("setPrinterType", "Device ", device, ", servicePassword ", kMasked, ", printerType ",
                     printerType, ", printFormat ", printFormat);
    // The password leads and the two integers follow it, type before format.
    return sendFrame(device, 0xB6, [&](CommandFrame& f) {
        f.text(orEmpty(servicePassword)).integer(printerType).integer(printFormat);
    });
}

int initFP(int device, const char* servicePassword) {
    return serviceCommand("initFP", 0xF0, device, servicePassword);
}

// Sends the same single field as initFP, so the code alone, 0xF1 against 0xF0, decides which of
// the two commands the device receives.
int defiscalizationFM(int device, const char* servicePassword) {
    return serviceCommand("defiscalizationFM", 0xF1, device, servicePassword);
}

// The codes of this group are not consecutive: 0xF3 follows 0xF1 here, and 0xF5 belongs to
// verifyCRCELJ. A new command's code cannot be found by counting on.
int initELJ(int device, const char* servicePassword) {
    return serviceCommand("initELJ", 0xF3, device, servicePassword);
}

int initFM(int device, const char* servicePassword) {
    return serviceCommand("initFM", 0xF4, device, servicePassword);
}

int inspectionEnabled(int device, const char* servicePassword) {
    return serviceCommand("inspectionEnabled", 0xF6, device, servicePassword);
}

int printIntervalFPD(int device, int printType, const char* dateFrom, const char* dateTo) {
    kovlink::callLog("printIntervalFPD ", "device ", device, ", printType ", printType, ", dateFrom ",
                     orEmpty(dateFrom), ", dateTo ", orEmpty(dateTo));
    // All three fields are added whatever the dates hold, which keeps this frame distinct from
    // printYearlyClosure's single password field under the same code.
    return sendFrame(device, 0x52, [&](CommandFrame& f) {
        f.integer(printType).text(orEmpty(dateFrom)).text(orEmpty(dateTo));
    });
}

// Selects the interval by numbers instead of dates and has a code of its own, 0x53. The numbers
// are plain integers, not padded as in printJournalStructZ, and their order is not checked.
int printIntervalFPC(int device, int printType, int numberFrom, int numberTo) {
    kovlink::callLog("printIntervalFPC ", "device ", device, ", printType ", printType, ", numberFrom ",
                     numberFrom, ", numberTo ", numberTo);
    return sendFrame(device, 0x53,
                     [&](CommandFrame& f) { f.integer(printType).integer(numberFrom).integer(numberTo); });
}

// The device number is the only input, so the command goes out without fields.
int confirmNote(int device) {
    kovlink::callLog("confirmNote ", "device ", device);
    return sendBare(device, 0xE1);
}

int printAnnouncement(int device, int rowNumber, const char* text) {
    return announcement("printAnnouncement", 0x31, device, rowNumber, text);
}

int printAnnouncementNF(int device, int rowNumber, const char* text) {
    return announcement("printAnnouncementNF", 0x32, device, rowNumber, text);
}

int printDisplay(int device, int displayType, const char* escSequence, const char* text) {
    kovlink::callLog("printDisplay", "device ", device, ", displayType ", displayType, ", escSequence ",
                     orEmpty(escSequence), ", text ", orEmpty(text));
    // The escape sequence stands between the display type and the text. It is added even when
    // empty, so the text stays the third field.
    return sendFrame(device, 0xC5, [&](CommandFrame& f) {
        f.integer(displayType).text(orEmpty(escSequence)).text(orEmpty(text));
    });
}

int clearDisplay(int device, int displayType, const char* escSequence) {
    kovlink::callLog("clearDisplay", "device ", device, ", displayType ", displayType, ", escSequence ",
                     orEmpty(escSequence));
    // Starts with the same two fields as printDisplay and ends there, with no text field.
    return sendFrame(device, 0xC6,
                     [&](CommandFrame& f) { f.integer(displayType).text(orEmpty(escSequence)); });
}

// The pre-line leaves no call-log line.
int setPreline(int device, const char* description) {
    return sendFrame(device, 0xC3, [&](CommandFrame& f) { f.text(orEmpty(description)); });
}

// Sends the same single field as setPreline under the next code, 0xC4, but does write the
// description to the log.
int setPostline(int device, const char* description) {
    kovlink::callLog("setPostline ", "device ", device, ", description ", orEmpty(description));
    return sendFrame(device, 0xC4, [&](CommandFrame& f) { f.text(orEmpty(description)); });
}

int setEscapeSequence(int device, const char* sequence) {
    kovlink::callLog("setEscapeSequence", "Device ", device, ", sequence ", orEmpty(sequence));
    // The sequence goes out as a text field, like the one in printDisplay, and not as raw bytes
    // like the text of freeID.
    return sendFrame(device, 0xC7, [&](CommandFrame& f) { f.text(orEmpty(sequence)); });
}

}  // extern "C"
