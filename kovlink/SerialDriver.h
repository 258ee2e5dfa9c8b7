// SerialDriver: the link to a fiscal device on a serial port, with hardware handshake and modem-line checks.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "kovlink/LinkDriver.h"
#include "platform/SerialPort.h"

namespace kovlink {

class SerialDriver : public LinkDriver {
  public:
    // stopBits: 1, 2, or 15 for one and a half; anything else gives one.
    SerialDriver(std::string portName, int baudRate, int stopBits);
    ~SerialDriver() override;

    // The waits of the transport; tests shorten them.
    struct Waits {
        int replySliceMs = 15000;  // one read of the reply wait
        int busyMs = 15000;        // silence with CTS on before the device counts as busy (64)
        int writeMs = 15000;       // one byte written
        int lineMs = 15000;        // DSR, or CTS during a reply wait, staying off: -10201
        int linePollMs = 1;        // between two looks at DSR
        int queryDelayMs = 50;     // before each attempt of a query
    };
    static Waits waits;

    // Modem lines of the ports opened from now on; null gives the system's.
    static void useModemLines(std::shared_ptr<platform::ModemLines> lines);

    int baudRate;
    int stopBits;  // 0 one, 1 one and a half, 2 two

    void open() override;
    void close() override;
    int writeRaw(const char* data, int length) override;
    unsigned char readOneByte(bool raw, int timeoutMs) override;
    int readRaw(char* buf, int count, int timeoutMs) override;
    void writeOneByte(unsigned char b) override;
    bool isSerial() const override { return true; }
    // Ends a wait for a reply, a write or DSR at once; the link then fails every call.
    void interrupt() override {
        interrupted = true;
        port.interrupt();
    }

    // Every reply byte of the protocol: waits while the device is busy or holds CTS off.
    unsigned char replyWait();

    platform::SerialPort port;

  protected:
    void beginAttempt(Operation op) override;
    unsigned char readReply() override { return replyWait(); }
    unsigned char readBlockByte() override { return replyWait(); }
    // Foreign bytes are no reply: bounded as silence with CTS on is.
    int foreignBytesWindowMs() const override { return waits.busyMs; }

  private:
    std::atomic<bool> interrupted{false};
    // A write or a wait for a reply failed: bytes of a frame the device never answered may still wait in
    // the output queue.
    bool outputStale = false;
    unsigned char awaitReply();
    void requireOpen() const;
    void waitForDsr();
    void writeByte(unsigned char b);
};

// The open exports' factory for serial port names; stopBitsCode is 0 one, 1 one and a half, 2 two.
std::unique_ptr<LinkDriver> makeSerialDriver(const std::string& portName, int baudRate, int stopBitsCode);

}  // namespace kovlink
