/* Part of KovlinkDLL.h; include that header, not this one. */
#ifndef KOVLINK_KOVLINKDLL_CONTROL_H
#define KOVLINK_KOVLINKDLL_CONTROL_H

#ifndef __cplusplus
#include <stdbool.h>
#endif

/* Till and device control: tenders, passwords, service initialisations, interval prints,
   announcements, customer display, pre and post lines, printer escape sequences.
   printJobCancel is declared with the link exports. */
KOVLINK_API int setPaymentType(int device, int paymentTypeNumber, double minCurrency, bool overPay);
/* C linkage has no overloading, so a variant with other types needs its own name. The symbol
   carries no parameter types either: after a type changes here, callers built earlier still link
   but pass their arguments wrongly. minCurrency is a whole number in this variant, so a C caller's
   0.5 arrives as 0 and 2.9 as 2. */
KOVLINK_API int setPaymentType_int(int device, int paymentTypeNumber, int minCurrency, int overPay);
KOVLINK_API int setPaymentType2(int device, const char* paymentTypeName, int paymentTypeNumber,
                                double minCurrency, bool overPay);
KOVLINK_API int setPaymentType2_int(int device, const char* paymentTypeName, int paymentTypeNumber,
                                    int minCurrency, int overPay);
/* The old password comes first. Both have the same type, so swapped arguments compile unnoticed. A
   refusal by the device comes back as its error byte, 1..255, and a failure of the link as a
   negative code. */
KOVLINK_API int setPassword(int device, const char* oldPassword, const char* newPassword);
KOVLINK_API int setPrinterType(int device, const char* servicePassword, int printerType, int printFormat);
KOVLINK_API int initFP(int device, const char* servicePassword);
KOVLINK_API int initFM(int device, const char* servicePassword);
KOVLINK_API int inspectionEnabled(int device, const char* servicePassword);
KOVLINK_API int initELJ(int device, const char* servicePassword);
KOVLINK_API int defiscalizationFM(int device, const char* servicePassword);
KOVLINK_API int printIntervalFPD(int device, int printType, const char* dateFrom, const char* dateTo);
KOVLINK_API int printIntervalFPC(int device, int printType, int numberFrom, int numberTo);
KOVLINK_API int confirmNote(int device);
KOVLINK_API int printAnnouncement(int device, int rowNumber, const char* text);
KOVLINK_API int printAnnouncementNF(int device, int rowNumber, const char* text);
/* escSequence has no length argument and ends at its first zero byte: of the bytes 27, 0, 65 only
   the 27 can be read. The same holds for clearDisplay and setEscapeSequence. */
KOVLINK_API int printDisplay(int device, int displayType, const char* escSequence, const char* text);
KOVLINK_API int clearDisplay(int device, int displayType, const char* escSequence);
KOVLINK_API int setPreline(int device, const char* description);
KOVLINK_API int setPostline(int device, const char* description);
KOVLINK_API int setEscapeSequence(int device, const char* sequence);

/* Printed reports, journals and the yearly closure; a message of the caller's own making. */
KOVLINK_API int printReport(int device, char reportType, int reportNumber);
/* Commands hold the session's lock while they run, so a long one makes commands from other threads
   wait. On a serial link the device can stay busy for more than 15 s before 64 comes back; a
   program with a window should not call from its window thread. */
KOVLINK_API int printReport_str(int device, const char* reportType, int reportNumber);
KOVLINK_API int printJournal(int device, char journalType, int journalNumber);
KOVLINK_API int printJournal_str(int device, const char* journalType, int journalNumber);
KOVLINK_API int printJournalStructD(int device, char journalType, const char* dateFrom, const char* dateTo);
KOVLINK_API int printJournalStructD_str(int device, const char* journalType, const char* dateFrom,
                                        const char* dateTo);
/* Has the same parameter types as printJournalStructD_str, so calling the wrong one of the two
   compiles without a warning. */
KOVLINK_API int printJournalStructD1(int device, const char* journalType, const char* dateFrom,
                                     const char* dateTo);
KOVLINK_API int printJournalStructZ(int deviceNumber, int numberFrom, int numberTo);
KOVLINK_API int printJournalStructZ1(int deviceNumber, const char* docType, int numberFrom, int numberTo);
KOVLINK_API int printJournalStructU(int deviceNumber, const char* paragonSn);
/* -10202 means that no reply came after 3 attempts. It does not tell whether the device carried
   out the command, so find that out before repeating it. */
KOVLINK_API int printYearlyClosure(int deviceNumber, const char* password);
/* Needs no device number, as the process has one link and runCommand finds it without one; with no
   link open a command returns -10201. The data ends at its first zero byte, since no length is
   passed. */
KOVLINK_API int sendUnspecifiedData(const char* data);

/* eKasa data: QR codes, buyer and seller, invoice, vouchers, down payments, receipt identifiers,
   place of sale, e-mail delivery, identity files, protected storage, corrections. */
KOVLINK_API int setQRparm(int device, int model, int moduleWidth, int errorCorrectionLevel, int leftMargin,
                          int viewMode);
KOVLINK_API int printQRCode(int device, const char* text);
KOVLINK_API int setClientID(int device, const char* number, int type);
KOVLINK_API int printIssuedParagon(int device, int orderNumber, const char* dateTime);
KOVLINK_API int setInvoiceNumber(int device, const char* invoiceNumber);
KOVLINK_API int redeemVoucher(int device, const char* title, double amount, char vat, double price,
                              const char* voucherNumber);
/* amount and price are both double, with vat between them, so exchanging the two figures compiles
   unnoticed. */
KOVLINK_API int redeemVoucher_str(int device, const char* title, double amount, const char* vat, double price,
                                  const char* voucherNumber);
KOVLINK_API int deductDownPayment(int device, const char* title, double amount, char vat, double price);
KOVLINK_API int deductDownPayment_str(int device, const char* title, double amount, const char* vat,
                                      double price);
/* The identifiers' text (zero-terminated, cut to bufferSize) goes to buffer. */
KOVLINK_API int getParagonIDs(int device, char inputType, const char* input, char* buffer, int bufferSize);
/* With a bufferSize of 10 the text takes at most 9 bytes and the zero the tenth. The return value
   is a status, not a length, so a text that fills the buffer completely may have been cut. */
KOVLINK_API int getParagonIDs_str(int device, const char* inputType, const char* input, char* buffer,
                                  int bufferSize);
KOVLINK_API int setTransactionID(int device, const char* internalCode);
KOVLINK_API int setV48(int device, const char* password, char v48);
KOVLINK_API int setV48_str(int device, const char* password, const char* v48);
KOVLINK_API int setLocationGPS(int device, double vertX, double vertY);
/* Five texts of one type in a row: the compiler cannot notice a wrong order, for example number
   and subNumber exchanged. */
KOVLINK_API int setLocationAddress(int device, const char* municipality, const char* street,
                                   const char* number, const char* subNumber, const char* zip);
KOVLINK_API int setLocationOther(int device, const char* description);
KOVLINK_API int printUnsentSFSpackets(int device);
KOVLINK_API int sendUnsentSFSpacket(int device);
KOVLINK_API int setEmail(int device, const char* email);
KOVLINK_API int setSMTP(int device, const char* type, const char* ipAddress, int port, const char* localDir);
KOVLINK_API int setAutKey(int device, const char* password, const char* filePath);
KOVLINK_API int setPCHDU(int device, char interfaceType, const char* interfaceTitle);
KOVLINK_API int setPCHDU_str(int device, const char* interfaceType, const char* interfaceTitle);
KOVLINK_API int setSubjectIDData(int device, const char* filePath);
KOVLINK_API int Popis0DPH(int device, char type);
KOVLINK_API int Popis0DPH_str(int device, const char* type);
/* type is a character here but an int in setClientID. An int 1 converts silently to the character
   with code 1, not to '1', whose code is 49. */
KOVLINK_API int setSellerID(int device, const char* number, char type);
KOVLINK_API int setSellerID_str(int device, const char* number, const char* type);
KOVLINK_API int opravaDokladu(int device, const char* errCode);

/* Service and maintenance: barcodes, printer, ELJ card, resets, backups and the RAMMP image. */
KOVLINK_API int printBC(int device, int codeType, const char* code);
KOVLINK_API int setBCparm(int device, int textPosition, int textFont, int height, int width);
KOVLINK_API int setPRNcolumns(int device, int width);
KOVLINK_API int setPParameter(int device, const char* password, int paramType, int value);
KOVLINK_API int closeELJcard(int device);
KOVLINK_API int setPRNBd(int device, int baud);
KOVLINK_API int setDeltaSI(int device, const char* text, int number);
KOVLINK_API int setDispF(int device, const char* text, int dispF, int dispT, const char* parameter);
KOVLINK_API int inspectionE1(int device, const char* text, int deltaSI);
KOVLINK_API int verifyCRCELJ(int device, int closureNumber);
KOVLINK_API int freeID(int device, bool print, const char* freeID);
KOVLINK_API int swReset(int device, const char* password);
KOVLINK_API int restoreBCKP(int device, const char* password);
KOVLINK_API int testLumorFM(int device, const char* password, int number);
/* The backup page or RAMMP image is copied to buffer without a terminator; an answer longer than
   bufferSize fails with -10201 and leaves the buffer untouched. */
KOVLINK_API int getBCKP(int device, const char* password, int page, char* buffer, int bufferSize);
/* Takes a file name in place of a buffer, so the caller needs no size in advance. A file that
   cannot be written gives -10201. */
KOVLINK_API int saveBCKP(int device, const char* password, int page, const char* fileName);
/* The image can hold zero bytes and gets no terminator, so strlen cannot measure it, and the
   return value is a status, not its length. An answer of 4096 bytes fits a bufferSize of exactly
   4096; with 4095 the call returns -10201. */
KOVLINK_API int getRAMMP(int device, const char* password, char* buffer, int bufferSize);
KOVLINK_API int saveRAMMP(int device, const char* password, const char* fileName);
/* Item names padded to 40 bytes while set; without an open link nothing is stored and false is read. */
KOVLINK_API void setAutoTwoLineItem(bool flag);
/* false means either that the flag is off or that no link is open. The flag belongs to the session
   (DeviceSession::autoTwoLine) and starts as false there, so set it after opening the link, and
   again for a new session. It is atomic, so reading it needs no session lock. */
KOVLINK_API bool isAutoTwoLineItem(void);

#endif
