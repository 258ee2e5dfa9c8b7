// Read-out exports: one command each, the answer delivered into a buffer, a result object or a file.
#include <optional>
#include <string>

#include "kovlink/CommandExport.h"
#include "kovlink/KovlinkDLL.h"

namespace {

using kovlink::CommandFrame;
using kovlink::firstByte;
using kovlink::kIoFailure;
using kovlink::kNoFields;
using kovlink::orEmpty;

// Command codes of the read-outs. The same journal can be asked for by dates, by closure numbers,
// by document type or by receipt, each under its own code. Dates have two codes, whose answers are
// also delivered differently.
constexpr unsigned char kLastReceipt = 0x93;
constexpr unsigned char kJournalByDates = 0x97;
constexpr unsigned char kJournalByClosures = 0x98;
constexpr unsigned char kJournalOfReceipt = 0x99;
constexpr unsigned char kJournalByDates1 = 0x9A;
constexpr unsigned char kJournalByDocType = 0x9B;
constexpr unsigned char kIntervalByDates = 0x9C;
constexpr unsigned char kIntervalByClosures = 0x9D;
// Used in two ways: the getJournal exports send it without fields, and the saveJournalToFile
// exports add a journal type and number.
constexpr unsigned char kJournal = 0x9F;

// Chooses how an answer reaches the caller. The two Object kinds need a result object, the others
// a buffer, and Count needs a place for the byte count besides. readOut checks this before
// sending, so a new kind has to be considered in its checks as well as in its switch.
enum class Kind { BlankCopy, TerminatedBlankCopy, BinaryCopy, TextCopy, Object, BlankObject, Count };

// Holds the caller's pointers without owning them; nothing here frees them. Members that the
// chosen Kind does not use stay null or 0.
struct Target {
    char* buffer = nullptr;
    int size = 0;
    void* object = nullptr;
    int* count = nullptr;
};

// Exports that have a parameter called buffer must write ::buffer to reach this function, because
// the parameter hides the name.
Target buffer(char* b, int size) { return Target{b, size, nullptr, nullptr}; }
Target object(void* o) { return Target{nullptr, 0, o, nullptr}; }

// Sends the command and delivers its answer; `answerOut` gets the answer for a line logged afterwards, and
// stays empty when the device refused (also with error byte 0, result 0): then nothing is delivered.
// A missing destination is refused before anything is sent.
template <class Fields>
int readOut(int device, unsigned char code, const Fields& fields, Kind kind, const Target& to,
            std::optional<std::string>* answerOut = nullptr) {
    // Decides which pointer has to be present. The blank variant belongs here too: left out, it
    // would be checked for a buffer it does not have.
    const bool toObject = kind == Kind::Object || kind == Kind::BlankObject;
    if (toObject ? to.object == nullptr : to.buffer == nullptr) return kIoFailure;
    // Reached with a valid buffer; a missing count is also refused here, before the device is
    // asked.
    if (kind == Kind::Count && to.count == nullptr) return kIoFailure;
    try {
        std::optional<std::string> answered;
        const int rc = kovlink::queryFrame(device, code, fields, answered);
        // A result of 0 without an answer leaves the destination and answerOut untouched, so
        // callers that log the answer have to test both the result and the optional.
        if (rc != 0 || !answered) return rc;
        std::string& answer = *answered;
        switch (kind) {
            case Kind::BlankCopy:
                kovlink::blankCopy(to.buffer, to.size, answer);
                break;
            case Kind::TerminatedBlankCopy:
                kovlink::terminatedBlankCopy(to.buffer, to.size, answer);
                break;
            // The kind used by the interval reports, which are delivered as text.
            case Kind::TextCopy:
                kovlink::copyTextToBuffer(to.buffer, to.size, answer);
                break;
            // Shares the branch below, since both kinds copy the answer the same way; they differ
            // in whether a count pointer is set.
            case Kind::BinaryCopy:
            case Kind::Count:
                // A binary answer that does not fit is refused rather than cut.
                if (!kovlink::binaryCopy(to.buffer, to.size, answer)) return kIoFailure;
                // Written after the copy has succeeded, so a refused answer leaves the caller's
                // count unchanged. For BinaryCopy the pointer is null, because buffer() sets it
                // so.
                if (to.count) *to.count = static_cast<int>(answer.size());
                break;
            case Kind::Object:
                // The answer is passed without a move because it may still be handed to answerOut
                // further down.
                kovlink::replaceObject(to.object, answer);
                break;
            case Kind::BlankObject: {
                // The zero byte is appended after the blanking, as it would otherwise be turned
                // into a blank itself. It is part of the string passed on, which is thus one byte
                // longer than the blanked text.
                std::string blanked = kovlink::zerosToBlanks(answer);
                blanked += '\0';
                // This string is a local one that nobody reads afterwards, so it can be moved,
                // unlike the answer in the Object case.
                kovlink::replaceObject(to.object, std::move(blanked));
                break;
            }
        }
        // Moved out as the last step: delivery has to be finished with the string first. A failed
        // delivery does not get here, so its answer is not logged.
        if (answerOut) *answerOut = std::move(answer);
        return 0;
    } catch (...) {
        // Building or copying strings during delivery can throw, for example when memory runs out.
        // The exports are extern "C" and have no handler of their own around this call, so the
        // exception is turned into a result code here.
        return kovlink::otherFailure();
    }
}

// The answer goes into the file after the command; the file is opened only once the answer is there.
template <class Fields>
int readOutToFileAfter(int device, unsigned char code, const Fields& fields, const char* fileName) {
    // Refused before the command is sent, as readOut does with a missing buffer.
    if (fileName == nullptr) return kIoFailure;
    std::optional<std::string> answer;
    const int rc = kovlink::queryFrame(device, code, fields, answer);
    // With result 0 and no answer the file is not touched, so a file left from an earlier call can
    // still be there after a call that returned 0.
    if (rc != 0 || !answer) return rc;
    // The result of writing becomes the result of the export, so a 0 from the device does not by
    // itself mean a 0 for the caller.
    return kovlink::writeAnswerFile(fileName, *answer);
}

// The lambda outlives this function, so it captures by value; references to the parameters would
// dangle. What it copies are pointers, not the texts, so the caller's date strings must stay valid
// until the frame is built, which holds as the exports use it within the one call.
auto byDates(char journalType, const char* dateFrom, const char* dateTo) {
    return [=](CommandFrame& f) { f.character(journalType).text(orEmpty(dateFrom)).text(orEmpty(dateTo)); };
}

// Closure numbers go through padded(), while getIntervalFPC sends its range through integer(). The
// two are different field forms, so this helper does not fit that command.
auto byClosures(int numberFrom, int numberTo) {
    return [=](CommandFrame& f) { f.padded(numberFrom).padded(numberTo); };
}

// The closure range with a document type in front; the character has to come first.
auto byDocType(char docType, int numberFrom, int numberTo) {
    return [=](CommandFrame& f) { f.character(docType).padded(numberFrom).padded(numberTo); };
}

// Captures the pointer alone, so the receipt identifier must outlive the returned lambda, as in
// byDates.
auto ofReceipt(const char* paragonSn) {
    return [=](CommandFrame& f) { f.text(orEmpty(paragonSn)); };
}

// Turns the journal command into a request for one journal by type and number. The number goes
// through integer() here, not padded() as the closure ranges do.
auto journalSave(char journalType, int journalNumber) {
    return [=](CommandFrame& f) { f.character(journalType).integer(journalNumber); };
}

// The last receipt's log line carries the whole answer on a line of its own.
int lastParagon(const char* name, int device, Kind kind, const Target& to) {
    std::optional<std::string> answer;
    const int rc = readOut(device, kLastReceipt, kNoFields, kind, to, &answer);
    // The name passed in ends with an opening bracket that " bytes)" closes, so an answer of 120
    // bytes reads "getLastParagon (120 bytes)" with the answer on the next line.
    if (rc == 0 && answer) kovlink::callLog(name, answer->size(), " bytes)\n", *answer);
    return rc;
}

}  // namespace

extern "C" {

int getLastParagon(int device, char* buffer, int size) {
    return lastParagon("getLastParagon (", device, Kind::BlankCopy, ::buffer(buffer, size));
}

int getLastParagonResultObject(int device, KovlinkResultObject resultObject) {
    return lastParagon("getLastParagonResultObject (", device, Kind::Object, object(resultObject));
}

int getIntervalFPD(int device, int printType, const char* dateFrom, const char* dateTo, char* buffer,
                   int size) {
    kovlink::callLog("getIntervalFPD ", "device ", device, ", printType ", printType, ", dateFrom ",
                     orEmpty(dateFrom), ", dateTo ", orEmpty(dateTo));
    // The dates are forwarded as texts and not checked for format or order here. The print type
    // precedes them as an integer.
    return readOut(
        device, kIntervalByDates,
        [&](CommandFrame& f) { f.integer(printType).text(orEmpty(dateFrom)).text(orEmpty(dateTo)); },
        Kind::TextCopy, ::buffer(buffer, size));
}

int getIntervalFPC(int device, int printType, int numberFrom, int numberTo, char* buffer, int size) {
    kovlink::callLog("getIntervalFPC ", "device ", device, ", printType ", printType, ", numberFrom ",
                     numberFrom, ", numberTo ", numberTo);
    return readOut(
        device, kIntervalByClosures,
        [&](CommandFrame& f) { f.integer(printType).integer(numberFrom).integer(numberTo); }, Kind::TextCopy,
        ::buffer(buffer, size));
}

int getJournal(int device, char* buffer, int size) {
    kovlink::callLog("getJournal ", "device ", device);
    return readOut(device, kJournal, kNoFields, Kind::BinaryCopy, ::buffer(buffer, size));
}

// Logs the complete journal answer once it has been delivered, where getJournal logs just the
// device before asking. A failed call therefore leaves no line from this function.
int getJournal_ResultObject(int device, KovlinkResultObject resultObject) {
    std::optional<std::string> answer;
    const int rc = readOut(device, kJournal, kNoFields, Kind::Object, object(resultObject), &answer);
    if (rc == 0 && answer) kovlink::callLog("getJournal ", "device ", device, ", result ", *answer);
    return rc;
}

int getJournal_str_tofile(int device, const char* fileName) {
    kovlink::callLog("getJournal_str_tofile ", "device ", device, ", fileName ", orEmpty(fileName));
    return readOutToFileAfter(device, kJournal, kNoFields, fileName);
}

int getJournal_str_count(int device, char* buffer, int size, int* count) {
    kovlink::callLog("getJournal_str_count ", "device ", device);
    Target to = ::buffer(buffer, size);
    // Set by hand because buffer() leaves the count null; without it readOut would refuse the
    // call.
    to.count = count;
    return readOut(device, kJournal, kNoFields, Kind::Count, to);
}

int getJournalStructD(int device, char journalType, const char* dateFrom, const char* dateTo, char* buffer,
                      int size) {
    kovlink::callLog("getJournalStructD ", "device ", device, ", journalType ", journalType, ", dateFrom ",
                     orEmpty(dateFrom), ", dateTo ", orEmpty(dateTo));
    // This date command delivers its answer through the blank handling with a terminator, whereas
    // getJournalStructD1 asks under another code and copies the bytes as binary.
    return readOut(device, kJournalByDates, byDates(journalType, dateFrom, dateTo), Kind::TerminatedBlankCopy,
                   ::buffer(buffer, size));
}

int getJournalStructD_ResultObject(int device, char journalType, const char* dateFrom, const char* dateTo,
                                   KovlinkResultObject resultObject) {
    kovlink::callLog("getJournalStructD_ResultObject ", "device ", device, ", journalType ", journalType,
                     ", dateFrom ", orEmpty(dateFrom), ", dateTo ", orEmpty(dateTo));
    // The result object counterpart of the buffer form: same code and fields, with zero bytes
    // blanked and one terminating zero appended in readOut.
    return readOut(device, kJournalByDates, byDates(journalType, dateFrom, dateTo), Kind::BlankObject,
                   object(resultObject));
}

int getJournalStructD_str(int device, const char* journalType, const char* dateFrom, const char* dateTo,
                          char* buffer, int size) {
    // Logs the whole type string, although just its first byte is sent: a type given as "AB"
    // appears as AB in the log and as A in the frame.
    kovlink::callLog("getJournalStructD_str ", "device ", device, ", journalType ", orEmpty(journalType),
                     ", dateFrom ", orEmpty(dateFrom), ", dateTo ", orEmpty(dateTo));
    return readOut(device, kJournalByDates, byDates(firstByte(journalType), dateFrom, dateTo),
                   Kind::TerminatedBlankCopy, ::buffer(buffer, size));
}

int getJournalStructD_Str_ResultObject(int device, const char* journalType, const char* dateFrom,
                                       const char* dateTo, KovlinkResultObject resultObject) {
    kovlink::callLog("getJournalStructD_str_ResultObject ", "device ", device, ", journalType ",
                     orEmpty(journalType), ", dateFrom ", orEmpty(dateFrom), ", dateTo ", orEmpty(dateTo));
    return readOut(device, kJournalByDates, byDates(firstByte(journalType), dateFrom, dateTo),
                   Kind::BlankObject, object(resultObject));
}

int getJournalStructD_str_tofile(int device, const char* journalType, const char* dateFrom,
                                 const char* dateTo, const char* fileName) {
    kovlink::callLog("getJournalStructD_str_tofile ", "device ", device, ", journalType ",
                     orEmpty(journalType), ", dateFrom ", orEmpty(dateFrom), ", dateTo ", orEmpty(dateTo),
                     ", fileName ", orEmpty(fileName));
    // Passes the answer to the file writer as received, without the blanking that the buffer and
    // object forms of this command apply.
    return readOutToFileAfter(device, kJournalByDates, byDates(firstByte(journalType), dateFrom, dateTo),
                              fileName);
}

int getJournalStructD1(int device, const char* journalType, const char* dateFrom, const char* dateTo,
                       char* buffer, int size) {
    kovlink::callLog("getJournalStructD1 ", "device ", device, ", journalType ", firstByte(journalType),
                     ", dateFrom ", orEmpty(dateFrom), ", dateTo ", orEmpty(dateTo));
    // Delivered as binary, so a buffer smaller than the answer makes the call fail with kIoFailure
    // instead of returning a cut journal.
    return readOut(device, kJournalByDates1, byDates(firstByte(journalType), dateFrom, dateTo),
                   Kind::BinaryCopy, ::buffer(buffer, size));
}

int getJournalStructD1_ResultObject(int device, const char* journalType, const char* dateFrom,
                                    const char* dateTo, KovlinkResultObject resultObject) {
    kovlink::callLog("getJournalStructD1_ResultObject ", "device ", device, ", journalType ",
                     firstByte(journalType), ", dateFrom ", orEmpty(dateFrom), ", dateTo ", orEmpty(dateTo));
    // Uses Object, not BlankObject, so the answer is passed on without blanking and without an
    // added zero byte.
    return readOut(device, kJournalByDates1, byDates(firstByte(journalType), dateFrom, dateTo), Kind::Object,
                   object(resultObject));
}

int getJournalStructD1_tofile(int device, const char* journalType, const char* dateFrom, const char* dateTo,
                              const char* fileName) {
    kovlink::callLog("getJournalStructD1_tofile ", "device ", device, ", journalType ", orEmpty(journalType),
                     ", dateFrom ", orEmpty(dateFrom), ", dateTo ", orEmpty(dateTo), ", fileName ",
                     orEmpty(fileName));
    return readOutToFileAfter(device, kJournalByDates1, byDates(firstByte(journalType), dateFrom, dateTo),
                              fileName);
}

int getJournalStructZ(int device, int numberFrom, int numberTo, char* buffer, int size) {
    kovlink::callLog("getJournalStructZ ", "device ", device, ", numberFrom ", numberFrom, ", numberTo ",
                     numberTo);
    // The caller learns success or failure but not the number of bytes, since the count is
    // reported by getJournal_str_count alone. Callers that need the length can use the result
    // object form.
    return readOut(device, kJournalByClosures, byClosures(numberFrom, numberTo), Kind::BinaryCopy,
                   ::buffer(buffer, size));
}

int getJournalStructZ_ResultObject(int device, int numberFrom, int numberTo,
                                   KovlinkResultObject resultObject) {
    kovlink::callLog("getJournalStructZ_ResultObject ", "device ", device, ", numberFrom ", numberFrom,
                     ", numberTo ", numberTo);
    return readOut(device, kJournalByClosures, byClosures(numberFrom, numberTo), Kind::Object,
                   object(resultObject));
}

int getJournalStructZ_tofile(int device, int numberFrom, int numberTo, const char* fileName) {
    kovlink::callLog("getJournalStructZ_tofile ", "device ", device, ", numberFrom ", numberFrom,
                     ", numberTo ", numberTo, ", fileName ", orEmpty(fileName));
    return readOutToFileAfter(device, kJournalByClosures, byClosures(numberFrom, numberTo), fileName);
}

int getJournalStructZ1(int device, const char* docType, int numberFrom, int numberTo, char* buffer,
                       int size) {
    kovlink::callLog("getJournalStructZ1 ", "device ", device, "docType ", firstByte(docType),
                     ", numberFrom ", numberFrom, ", numberTo ", numberTo);
    // Adds a document type to the closure range of getJournalStructZ and uses a separate code; the
    // numbers keep the same padded form.
    return readOut(device, kJournalByDocType, byDocType(firstByte(docType), numberFrom, numberTo),
                   Kind::BinaryCopy, ::buffer(buffer, size));
}

int getJournalStructZ1_ResultObject(int device, const char* docType, int numberFrom, int numberTo,
                                    KovlinkResultObject resultObject) {
    kovlink::callLog("getJournalStructZ1_ResultObject ", "device ", device, "docType ", firstByte(docType),
                     ", numberFrom ", numberFrom, ", numberTo ", numberTo);
    return readOut(device, kJournalByDocType, byDocType(firstByte(docType), numberFrom, numberTo),
                   Kind::Object, object(resultObject));
}

int getJournalStructZ1_tofile(int device, const char* docType, int numberFrom, int numberTo,
                              const char* fileName) {
    kovlink::callLog("getJournalStructZ1_tofile ", "device ", device, "docType ", firstByte(docType),
                     ", numberFrom ", numberFrom, ", numberTo ", numberTo, ", fileName ", orEmpty(fileName));
    // Goes through queryToFile rather than readOutToFileAfter, so the null check and the order of
    // file and command described there do not apply to this call.
    const int rc = kovlink::queryToFile(device, kJournalByDocType,
                                        byDocType(firstByte(docType), numberFrom, numberTo), fileName);
    // This read-out alone records its failures in the call log.
    if (rc != 0) {
        // The exception is built just for its message and is not thrown. The temporary lives until
        // the end of this full expression, so the pointer from what() is valid while the line is
        // written.
        kovlink::callLog("getJournalStructZ1_tofile exception ", rc, kovlink::Lumor06FMException(rc).what());
    }
    return rc;
}

int getJournalStructU(int device, const char* paragonSn, char* buffer, int size) {
    kovlink::callLog("getJournalStructU ", "device ", device, ", paragonSn ", orEmpty(paragonSn));
    // One receipt is selected by its identifier, sent through text(); the answer is binary and has
    // to fit the buffer whole.
    return readOut(device, kJournalOfReceipt, ofReceipt(paragonSn), Kind::BinaryCopy, ::buffer(buffer, size));
}

int getJournalStructU_ResultObject(int device, const char* paragonSn, KovlinkResultObject resultObject) {
    kovlink::callLog("getJournalStructU_ResultObject ", "device ", device, ", paragonSn ",
                     orEmpty(paragonSn));
    return readOut(device, kJournalOfReceipt, ofReceipt(paragonSn), Kind::Object, object(resultObject));
}

int getJournalStructU_tofile(int device, const char* paragonSn, const char* fileName) {
    kovlink::callLog("getJournalStructU_tofile ", "device ", device, ", paragonSn ", orEmpty(paragonSn),
                     ", fileName ", orEmpty(fileName));
    return readOutToFileAfter(device, kJournalOfReceipt, ofReceipt(paragonSn), fileName);
}

// Sends the same code as getJournal, but with type and number in the frame, and hands the file
// name to queryToFile together with the command.
int saveJournalToFile(int device, char journalType, int journalNumber, const char* journalFile) {
    kovlink::callLog("saveJournalToFile", "device ", device, ", journalType ", journalType,
                     ", journalNumber ", journalNumber, ", journalFile ", orEmpty(journalFile));
    return kovlink::queryToFile(device, kJournal, journalSave(journalType, journalNumber), journalFile);
}

int saveJournalToFile_str(int device, const char* journalType, int journalNumber, const char* journalFile) {
    // Logs the one character that is sent, so the log agrees with the frame even when the caller
    // passes a longer string.
    kovlink::callLog("saveJournalToFile_str", "device ", device, ", journalType ", firstByte(journalType),
                     ", journalNumber ", journalNumber, ", journalFile ", orEmpty(journalFile));
    return kovlink::queryToFile(device, kJournal, journalSave(firstByte(journalType), journalNumber),
                                journalFile);
}

}  // extern "C"
