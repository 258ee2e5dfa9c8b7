// LinkDriver: the framed link protocol (commands, blocks, queries) over a transport's byte I/O.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "kovlink/Lumor06FMException.h"

namespace kovlink {

// Control bytes of the link.
constexpr unsigned char kFS = 0x1C;
constexpr unsigned char kEOT = 0x04;
constexpr unsigned char kACK = 0x06;
constexpr unsigned char kNAK = 0x15;
constexpr unsigned char kBlockStart = 0x3A;
constexpr unsigned char kETB = 0x17;
constexpr unsigned char kETX = 0x03;
constexpr unsigned char kXON = 0x11;
constexpr unsigned char kXOFF = 0x13;

// XOR of all bytes: the check byte of a frame or block.
unsigned char checkByte(std::string_view bytes);

class LinkDriver {
  public:
    explicit LinkDriver(std::string name);
    virtual ~LinkDriver();
    LinkDriver(const LinkDriver&) = delete;
    LinkDriver& operator=(const LinkDriver&) = delete;

    // Largest answer a query accepts (far above a full electronic journal); tests lower it.
    static constexpr std::size_t kAnswerLimit = 64u << 20;
    static std::atomic<std::size_t> answerLimit;

    std::string name;
    bool opened = false;
    int timeout = 5000;  // stored by setTcpTimeout; no operation reads it

    virtual void open() = 0;
    virtual void close() = 0;

    // Protocol operations; `frame` is 1C dev code fields.. 04 without its check byte.
    virtual void sendCommand(const std::string& frame);
    void sendBlocks(const std::string& data) { sendBlocks(data, true); }
    virtual void sendBlocks(const std::string& data, bool lastEndsWithEtx);
    virtual std::string query(const std::string& frame);        // lenient receiver
    virtual std::string strictQuery(const std::string& frame);  // strict receiver
    // query into `answer`, which keeps its room between calls; empty for an EOT.
    void queryInto(const std::string& frame, std::string& answer) { queryImpl(frame, false, answer); }

    // Byte I/O of the transport.
    virtual int writeRaw(const char* data, int length) = 0;
    virtual unsigned char readOneByte(bool raw, int timeoutMs) = 0;
    virtual int readRaw(char* buf, int count, int timeoutMs);
    virtual void writeOneByte(unsigned char b);

    // Which column of the reaction tables applies.
    virtual bool isSerial() const { return false; }

    // Wakes a call waiting on this link from another thread (closing under a call); the call then fails.
    virtual void interrupt() {}

  protected:
    enum class Operation { Command, Blocks, Query, StrictQuery };

    // A frame or block followed at once by its check byte.
    virtual void writeChecked(const std::string& bytes, unsigned char check) {
        writeRaw(bytes.data(), static_cast<int>(bytes.size()));
        writeOneByte(check);
    }
    // Start of every attempt: TCP drops buffered input, serial purges its queues.
    virtual void beginAttempt(Operation op) = 0;
    // A reply byte outside a block (TCP: filtered protocol read; serial: the reply wait).
    virtual unsigned char readReply() = 0;
    // A byte inside a block (TCP: raw read; serial: the reply wait).
    virtual unsigned char readBlockByte() = 0;
    // `count` bytes inside a block, as that many readBlockByte calls would give them.
    virtual void readBlockBytes(char* into, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) into[i] = static_cast<char>(readBlockByte());
    }
    // The operation ended at its first attempt with no time-out, refusal or repeated block: nothing late
    // can follow it on the link.
    virtual void exchangeEndedCleanly() {}
    // Set when an attempt of the running operation met anything but the plain exchange.
    bool irregular = false;
    // Result for a failure that is not a Lumor06FMException (-10001 TCP, -10000 serial).
    virtual int otherFailureCode() const { return isSerial() ? kSerialFailure : kTcpFailure; }
    // How long the lenient serial receiver skips foreign bytes, from the first, before it gives up (ms).
    virtual int foreignBytesWindowMs() const { return 15000; }

  private:
    // Called from a catch-all around one attempt: returns on a TCP time-out (the next attempt follows),
    // passes other link failures on and turns anything else into the link kind's failure code.
    void attemptFailed() const;
    void queryImpl(const std::string& frame, bool strict, std::string& answer);
    void receiveBlocks(std::string& answer, bool strict);
    // Reads reply bytes until ':' or EOT, skipping others for at most foreignBytesWindowMs.
    unsigned char skipToBlockOrEot();
};

// Creates the serial link for the open exports (name as given, baud rate, stop-bits code 0 one,
// 1 one and a half, 2 two). Defined by the serial transport.
std::unique_ptr<LinkDriver> makeSerialDriver(const std::string& name, int baudRate, int stopBitsCode);

}  // namespace kovlink
