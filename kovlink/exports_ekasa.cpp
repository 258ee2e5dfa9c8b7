// eKasa data command exports: identifiers, vouchers, place of sale, e-mail, identity files, corrections.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kovlink/CommandExport.h"
#include "kovlink/KovlinkDLL.h"

using namespace kovlink;

namespace {

// Several identity fields are sent as the caller gave them, whatever the link's code page.
int sendRawText(int device, unsigned char code, const char* text) {
    // The lambda refers to the parameters by reference, so it has to run before this function
    // returns. The exports that send one unconverted field share this line and differ just in the
    // command code, so a change here reaches the invoice number, transaction ID, e-mail, subject
    // file and correction commands together.
    return sendFrame(device, code, [&](CommandFrame& f) { f.raw(orEmpty(text)); });
}

// Shared body of redeemVoucher and redeemVoucher_str. Both are logged under the one name
// redeemVoucher, so the log does not tell which of the two was called.
int voucher(int device, const char* title, double amount, char vat, double price, const char* voucherNumber) {
    kovlink::callLog("redeemVoucher", "device ", device, "title ", orEmpty(title), "amount ", amount, "vat ",
                     vat, "price ", price, "voucherNumber ", orEmpty(voucherNumber));
    // The frame has no field names, so the order of these calls is the protocol: title, amount,
    // VAT character, price, voucher number. The title goes through text() while the number goes
    // through raw(), which keeps the caller's bytes as they are.
    return sendFrame(device, 0xC0, [&](CommandFrame& f) {
        f.text(orEmpty(title))
            .decimal(amount, 2)
            .character(vat)
            .decimal(price, 2)
            .raw(orEmpty(voucherNumber));
    });
}

// Takes the same fields as voucher() up to the price, but under its own code and without a closing
// number. Amount and price each carry two decimals.
int downPayment(int device, const char* title, double amount, char vat, double price) {
    kovlink::callLog("deductDownPayment", "device ", device, "title ", orEmpty(title), "amount ", amount,
                     "vat ", vat, "price ", price);
    return sendFrame(device, 0xB3, [&](CommandFrame& f) {
        f.text(orEmpty(title)).decimal(amount, 2).character(vat).decimal(price, 2);
    });
}

// The answer ends with a line end that is not part of the identifiers.
int paragonIDs(int device, char inputType, const char* input, char* buffer, int bufferSize) {
    // Logged before the buffer is checked, so a call refused for a null buffer still leaves its
    // line in the log.
    kovlink::callLog("getParagonIDs", "device ", device, "inputType ", inputType, "input ", orEmpty(input));
    // A null buffer is refused before anything is sent, so the device is not asked for an answer
    // that could not be delivered.
    if (!buffer) return kovlink::kIoFailure;
    std::optional<std::string> answer;
    const int rc = queryFrame(
        device, 0xAF, [&](CommandFrame& f) { f.character(inputType).raw(orEmpty(input)); }, answer);
    // The result can be 0 with no answer present. The caller then gets 0 and its buffer is left as
    // it was, so a caller that needs to tell the cases apart should clear the buffer first.
    if (rc != 0 || !answer) return rc;
    // Cuts the last two bytes without looking at what they are: a 12-byte answer yields 10 bytes,
    // and an answer of two bytes or fewer yields an empty text. The size test keeps the unsigned
    // subtraction from wrapping. The view points into the answer, which therefore has to stay
    // alive until the copy below is done.
    const std::string_view ids =
        std::string_view(*answer).substr(0, answer->size() > 2 ? answer->size() - 2 : 0);
    kovlink::copyTextToBuffer(buffer, bufferSize, ids);
    return 0;
}

// Shared body of setV48 and setV48_str. The password is replaced by kMasked in the log but goes
// into the frame as given, ahead of the value; any new log line here has to mask it too.
int v48(int device, const char* password, char value) {
    kovlink::callLog("setV48", "device ", device, "password ", kMasked, "v48 ", value);
    return sendFrame(device, 0xA4, [&](CommandFrame& f) { f.raw(orEmpty(password)).character(value); });
}

// Serves both setPCHDU forms. The type is a single character and comes first; the title follows
// through raw(), so it is not converted to the link's code page.
int pchdu(int device, char interfaceType, const char* interfaceTitle) {
    kovlink::callLog("setPCHDU", "device ", device, "interfaceType ", interfaceType, "interfaceTitle ",
                     orEmpty(interfaceTitle));
    return sendFrame(device, 0xCD,
                     [&](CommandFrame& f) { f.character(interfaceType).raw(orEmpty(interfaceTitle)); });
}

// Logged under the exported name Popis0DPH for both the character and the string form, so a search
// of the log has to use that name.
int zeroVatWording(int device, char type) {
    kovlink::callLog("Popis0DPH", "device ", device, "type ", type);
    return sendFrame(device, 0x9E, [&](CommandFrame& f) { f.character(type); });
}

// The number goes first and unconverted, the type second as a character. setClientID looks alike
// but sends its number through text() and its type as an integer, so the two cannot share a body.
int sellerID(int device, const char* number, char type) {
    kovlink::callLog("setSellerID", "device ", device, "number ", orEmpty(number), "type ", type);
    return sendFrame(device, 0x96, [&](CommandFrame& f) { f.raw(orEmpty(number)).character(type); });
}

// The three forms of the place of sale share one code; the first field says which form follows.
constexpr unsigned char kLocation = 0xCC;

}  // namespace

extern "C" {

// The five settings are sent as integers in parameter order. No range is checked here, so an
// unsuitable value goes into the frame as given.
int setQRparm(int device, int model, int moduleWidth, int errorCorrectionLevel, int leftMargin,
              int viewMode) {
    kovlink::callLog("setQRparm", "device ", device, "model ", model, "moduleWidth ", moduleWidth,
                     "errorCorrectionLevel ", errorCorrectionLevel, "leftMargin ", leftMargin, "viewMode ",
                     viewMode);
    return sendFrame(device, 0xEC, [&](CommandFrame& f) {
        f.integer(model)
            .integer(moduleWidth)
            .integer(errorCorrectionLevel)
            .integer(leftMargin)
            .integer(viewMode);
    });
}

int printQRCode(int device, const char* text) {
    kovlink::callLog("printQRCode", "device ", device, "text ", orEmpty(text));
    // Uses text() rather than raw(), unlike the identity fields in this group of exports, so the
    // QR content is not exempt from the link's text handling.
    return sendFrame(device, 0xED, [&](CommandFrame& f) { f.text(orEmpty(text)); });
}

// Here the type is a number, not a character: passing 1 sends the integer 1, whereas the seller's
// type '1' is sent as a character.
int setClientID(int device, const char* number, int type) {
    kovlink::callLog("setClientID", "device ", device, "number ", orEmpty(number), "type ", type);
    return sendFrame(device, 0xCB, [&](CommandFrame& f) { f.text(orEmpty(number)).integer(type); });
}

// The date and time are forwarded as the caller wrote them; neither their format nor the order
// number is checked here.
int printIssuedParagon(int device, int orderNumber, const char* dateTime) {
    kovlink::callLog("printIssuedParagon", "device ", device, "orderNumber ", orderNumber, "dateTime ",
                     orEmpty(dateTime));
    return sendFrame(device, 0xCA, [&](CommandFrame& f) { f.integer(orderNumber).raw(orEmpty(dateTime)); });
}

int setInvoiceNumber(int device, const char* invoiceNumber) {
    kovlink::callLog("setInvoiceNumber", "device ", device, "invoiceNumber ", orEmpty(invoiceNumber));
    return sendRawText(device, 0xC9, invoiceNumber);
}

int redeemVoucher(int device, const char* title, double amount, char vat, double price,
                  const char* voucherNumber) {
    return voucher(device, title, amount, vat, price, voucherNumber);
}

// The string form exists beside the char form and differs just in the VAT argument: firstByte
// reduces the string to the one character that voucher() logs and sends.
int redeemVoucher_str(int device, const char* title, double amount, const char* vat, double price,
                      const char* voucherNumber) {
    return voucher(device, title, amount, firstByte(vat), price, voucherNumber);
}

int deductDownPayment(int device, const char* title, double amount, char vat, double price) {
    return downPayment(device, title, amount, vat, price);
}

int deductDownPayment_str(int device, const char* title, double amount, const char* vat, double price) {
    return downPayment(device, title, amount, firstByte(vat), price);
}

int getParagonIDs(int device, char inputType, const char* input, char* buffer, int bufferSize) {
    return paragonIDs(device, inputType, input, buffer, bufferSize);
}

// Reduces the input type to one character before the shared body runs, so the log shows that
// character and not the whole string.
int getParagonIDs_str(int device, const char* inputType, const char* input, char* buffer, int bufferSize) {
    return paragonIDs(device, firstByte(inputType), input, buffer, bufferSize);
}

int setTransactionID(int device, const char* internalCode) {
    kovlink::callLog("setTransactionID", "device ", device, "internalCode ", orEmpty(internalCode));
    return sendRawText(device, 0xAE, internalCode);
}

int setV48(int device, const char* password, char v48Value) { return v48(device, password, v48Value); }

int setV48_str(int device, const char* password, const char* v48Value) {
    return v48(device, password, firstByte(v48Value));
}

// The leading '0' marks the coordinate form of the place of sale. Both coordinates carry ten
// decimals, in the order X then Y, and are not checked against any range.
int setLocationGPS(int device, double vertX, double vertY) {
    kovlink::callLog("setLocationGPS", "device ", device, "vertX ", vertX, "vertY ", vertY);
    return sendFrame(device, kLocation,
                     [&](CommandFrame& f) { f.character('0').decimal(vertX, 10).decimal(vertY, 10); });
}

int setLocationAddress(int device, const char* municipality, const char* street, const char* number,
                       const char* subNumber, const char* zip) {
    kovlink::callLog("setLocationAddress", "device ", device, "municipality ", orEmpty(municipality),
                     "street ", orEmpty(street), "number ", orEmpty(number), "subNumber ", orEmpty(subNumber),
                     "zip ", orEmpty(zip));
    // The leading '1' marks the address form. The five parts are appended one by one in a fixed
    // order, and none is skipped when it is empty, since leaving one out would move the later
    // parts into the wrong position.
    return sendFrame(device, kLocation, [&](CommandFrame& f) {
        f.character('1')
            .raw(orEmpty(municipality))
            .raw(orEmpty(street))
            .raw(orEmpty(number))
            .raw(orEmpty(subNumber))
            .raw(orEmpty(zip));
    });
}

// The leading '2' marks the free description, which is the one field after it.
int setLocationOther(int device, const char* description) {
    kovlink::callLog("setLocationOther", "device ", device, "description ", orEmpty(description));
    return sendFrame(device, kLocation, [&](CommandFrame& f) { f.character('2').raw(orEmpty(description)); });
}

// The command has no fields, hence sendBare. The log line spells the name printUnsendedSFSpackets,
// unlike the export, and the next function's line differs in the same way; searches of the log
// need that spelling.
int printUnsentSFSpackets(int device) {
    kovlink::callLog("printUnsendedSFSpackets", "device ", device);
    return sendBare(device, 0xA8);
}

int sendUnsentSFSpacket(int device) {
    kovlink::callLog("sendUnsendedSFSpacket", "device ", device);
    return sendBare(device, 0xA2);
}

int setEmail(int device, const char* email) {
    kovlink::callLog("setEmail", "device ", device, "email ", orEmpty(email));
    return sendRawText(device, 0xA7, email);
}

// The device reads the port as a signed 16-bit number.
int setSMTP(int device, const char* type, const char* ipAddress, int port, const char* localDir) {
    // Taken once, so that the character in the log and the one in the frame are the same.
    const char kind = firstByte(type);
    kovlink::callLog("setSMTP", "device ", device, "type ", kind, "ipAddress ", orEmpty(ipAddress), "port ",
                     port, "localDir ", orEmpty(localDir));
    // The port is reduced to 16 bits and then reinterpreted as signed: 8080 stays 8080, 50000 is
    // sent as -15536, and 70000 wraps to 4464. The log line above carries the port before this
    // step, so the two can differ.
    return sendFrame(device, 0xA6, [&](CommandFrame& f) {
        f.character(kind)
            .raw(orEmpty(ipAddress))
            .integer(static_cast<std::int16_t>(static_cast<std::uint16_t>(port)))
            .raw(orEmpty(localDir));
    });
}

// The path itself is sent as a text field after the password; the file is not opened here. The
// password is masked in the log.
int setAutKey(int device, const char* password, const char* filePath) {
    kovlink::callLog("setAutKey", "device ", device, "password ", kMasked, "filePath ", orEmpty(filePath));
    return sendFrame(device, 0xA3, [&](CommandFrame& f) { f.raw(orEmpty(password)).raw(orEmpty(filePath)); });
}

int setPCHDU(int device, char interfaceType, const char* interfaceTitle) {
    return pchdu(device, interfaceType, interfaceTitle);
}

int setPCHDU_str(int device, const char* interfaceType, const char* interfaceTitle) {
    return pchdu(device, firstByte(interfaceType), interfaceTitle);
}

// As with setAutKey, it is the path that travels to the device, not the contents of the file.
int setSubjectIDData(int device, const char* filePath) {
    kovlink::callLog("setSubjectIDData", "device ", device, "filePath ", orEmpty(filePath));
    return sendRawText(device, 0xA1, filePath);
}

int Popis0DPH(int device, char type) { return zeroVatWording(device, type); }

int Popis0DPH_str(int device, const char* type) { return zeroVatWording(device, firstByte(type)); }

int setSellerID(int device, const char* number, char type) { return sellerID(device, number, type); }

int setSellerID_str(int device, const char* number, const char* type) {
    return sellerID(device, number, firstByte(type));
}

// The error code is passed on as a string, so leading zeros survive.
int opravaDokladu(int device, const char* errCode) {
    kovlink::callLog("opravaDokladu", "device ", device, "errCode ", orEmpty(errCode));
    return sendRawText(device, 0x95, errCode);
}

}  // extern "C"
