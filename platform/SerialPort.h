// SerialPort: a termios serial port with hardware handshake, single-byte I/O with time-outs and modem lines.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct ModemStatus {
    bool cts = false;
    bool dsr = false;
};

// Where the modem line states of an open port come from; tests put in their own.
class ModemLines {
  public:
    virtual ~ModemLines() = default;
    // False when the status cannot be read.
    virtual bool read(int fd, ModemStatus& status) = 0;
};

// TIOCMGET. A device without modem lines (a pty) reads as CTS and DSR on.
std::shared_ptr<ModemLines> systemModemLines();

// Every operation returns 0 or an errno value: ENOENT for a missing port, EBUSY for a port that another
// holder has open, EBADF when the port is not open, ETIMEDOUT when a read or write wait ran out, ECANCELED
// after interrupt.
class SerialPort {
  public:
    enum class StopBits { One, OneAndHalf, Two };

    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // "COMn" and "\\.\COMn" name /dev/ttyS(n-1); a name beginning with "/dev/" is a path already.
    // Anything else names no device (empty path).
    static std::string devicePath(std::string_view portName);

    // Opens an existing device for reading and writing, exclusively, with non-blocking I/O.
    int open(const std::string& path);
    // Raw 8 data bits, no parity; one and a half stop bits is not available here and gives one.
    int setup(int baudRate, StopBits stopBits);
    // CTS output flow control, RTS by handshake, no XON/XOFF.
    int setHandshaking();
    // Drops both queues.
    int purge();
    // Drops the input queue only.
    int purgeInput();
    int raiseDtr();
    int modemStatus(ModemStatus& status);
    int readByte(unsigned char& byte, int timeoutMs);
    int writeByte(unsigned char byte, int timeoutMs);
    void close();
    // From another thread: ends a read or write wait now and every later one with ECANCELED.
    void interrupt();

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void setModemLines(std::shared_ptr<ModemLines> lines);

  private:
    int fd_ = -1;
    std::shared_ptr<ModemLines> lines_;
    int wake_ = -1;  // eventfd signalled by interrupt
};

}  // namespace platform
