#include "kovlink/SerialDriver.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "kovlink/ExportFrame.h"
#include "kovlink/Lumor06FMException.h"

namespace kovlink {

namespace {

using Clock = std::chrono::steady_clock;

std::shared_ptr<platform::ModemLines>& modemLinesForNewPorts() {
    static std::shared_ptr<platform::ModemLines> lines;
    return lines;
}

// Missing device: -10200; anything else: -10201.
[[noreturn]] void failWith(int rc) { throw Lumor06FMException(rc == ENOENT ? kPortNotFound : kIoFailure); }

void check(int rc) {
    if (rc != 0) failWith(rc);
}

long long msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

int stopBitsCode(int stopBits) { return stopBits == 2 ? 2 : stopBits == 15 ? 1 : 0; }

}  // namespace

SerialDriver::Waits SerialDriver::waits;

void SerialDriver::useModemLines(std::shared_ptr<platform::ModemLines> lines) {
    modemLinesForNewPorts() = std::move(lines);
}

SerialDriver::SerialDriver(std::string portName, int rate, int bits)
    : LinkDriver(platform::SerialPort::devicePath(portName)), baudRate(rate), stopBits(stopBitsCode(bits)) {
    port.setModemLines(modemLinesForNewPorts());
}

SerialDriver::~SerialDriver() { port.close(); }

void SerialDriver::open() {
    try {
        if (port.isOpen()) failWith(EALREADY);
        check(port.open(name));
        check(port.setup(baudRate, stopBits == 2   ? platform::SerialPort::StopBits::Two
                                   : stopBits == 1 ? platform::SerialPort::StopBits::OneAndHalf
                                                   : platform::SerialPort::StopBits::One));
        check(port.setHandshaking());
        check(port.purge());
    } catch (...) {
        opened = false;
        throw;
    }
    port.raiseDtr();
    opened = true;
}

void SerialDriver::close() {
    opened = false;
    port.close();
}

void SerialDriver::requireOpen() const {
    if (!opened) throw Lumor06FMException(kSerialNotOpen);
}

void SerialDriver::waitForDsr() {
    // A device may stop the sender between two bytes by dropping DSR, but not for ever.
    const auto start = Clock::now();
    for (;;) {
        platform::ModemStatus st;
        if (port.modemStatus(st) == 0 && st.dsr) return;
        if (interrupted || msSince(start) > waits.lineMs) throw Lumor06FMException(kIoFailure);
        std::this_thread::sleep_for(std::chrono::milliseconds(waits.linePollMs));
    }
}

void SerialDriver::writeByte(unsigned char b) {
    try {
        waitForDsr();
        check(port.writeByte(b, waits.writeMs));
    } catch (...) {
        outputStale = true;
        throw;
    }
    rawLog('C', &b, 1);
}

int SerialDriver::writeRaw(const char* data, int length) {
    requireOpen();
    platform::ModemStatus st;
    if (port.modemStatus(st) != 0 || !st.cts) throw Lumor06FMException(kSerialNotOpen);
    if (length <= 0) return 0;
    for (int i = 0; i < length; ++i) writeByte(static_cast<unsigned char>(data[i]));
    return length;
}

void SerialDriver::writeOneByte(unsigned char b) {
    requireOpen();
    writeByte(b);
}

unsigned char SerialDriver::readOneByte(bool, int timeoutMs) {
    unsigned char b = 0;
    const int rc = port.readByte(b, timeoutMs);
    if (rc == ETIMEDOUT) throw Lumor06FMException(kTimeout);
    check(rc);
    rawLog('S', &b, 1);
    return b;
}

int SerialDriver::readRaw(char* buf, int count, int timeoutMs) {
    requireOpen();
    return LinkDriver::readRaw(buf, count, timeoutMs);
}

unsigned char SerialDriver::replyWait() {
    try {
        return awaitReply();
    } catch (...) {
        outputStale = true;
        throw;
    }
}

unsigned char SerialDriver::awaitReply() {
    requireOpen();
    auto start = Clock::now();
    // Time with CTS off does not make the device busy, but it is bounded too. It counts from the look
    // that first found CTS off: a slice of silence with CTS on before it is no CTS-off time.
    long long offTotalMs = 0;
    bool offRun = false;
    Clock::time_point offRunStart;
    for (;;) {
        unsigned char b = 0;
        const int rc = port.readByte(b, waits.replySliceMs);
        if (rc == 0) {
            rawLog('S', &b, 1);
            return b;
        }
        if (rc != ETIMEDOUT) failWith(rc);
        if (interrupted) throw Lumor06FMException(kIoFailure);
        platform::ModemStatus st;
        const bool ctsOn = port.modemStatus(st) == 0 && st.cts;
        if (!ctsOn) {
            start = Clock::now();
            if (!offRun) {
                offRun = true;
                offRunStart = start;
            }
            if (offTotalMs + msSince(offRunStart) > waits.lineMs) throw Lumor06FMException(kIoFailure);
        } else {
            if (offRun) {
                offTotalMs += msSince(offRunStart);
                offRun = false;
            }
            if (msSince(start) > waits.busyMs) throw Lumor06FMException(64);
        }
    }
}

void SerialDriver::beginAttempt(Operation op) {
    if (op == Operation::Query) std::this_thread::sleep_for(std::chrono::milliseconds(waits.queryDelayMs));
    // What came before this attempt answers nothing of it. Our own last byte, the ETX that confirmed the
    // last answer, may not have left yet and must reach the device; the output is dropped only when a
    // frame may be waiting there that the device never answered.
    if (outputStale) {
        port.purge();
        outputStale = false;
    } else {
        port.purgeInput();
    }
}

std::unique_ptr<LinkDriver> makeSerialDriver(const std::string& portName, int baudRate, int stopBitsCode) {
    const int stopBits = stopBitsCode == 2 ? 2 : stopBitsCode == 1 ? 15 : 1;
    return std::make_unique<SerialDriver>(portName, baudRate, stopBits);
}

}  // namespace kovlink
