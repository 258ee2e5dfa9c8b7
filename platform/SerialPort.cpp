/*
 * Runs a termios serial device through one non-blocking descriptor. open takes it exclusively,
 * setup and setHandshaking each read the current line settings and change their own bits, and
 * readByte and writeByte move single bytes. Both byte calls sleep in waitFor, which polls the
 * device together with the eventfd that interrupt writes to, so another thread can end a wait.
 * Failures travel back as errno values, EBADF before open.
 */
#include "platform/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>

namespace platform {

namespace {

class TiocmModemLines : public ModemLines {
  public:
    bool read(int fd, ModemStatus& status) override {
        int bits = 0;
        if (::ioctl(fd, TIOCMGET, &bits) == 0) {
            status.cts = (bits & TIOCM_CTS) != 0;
            status.dsr = (bits & TIOCM_DSR) != 0;
            return true;
        }
        if (errno == ENOTTY || errno == EINVAL) {  // no modem lines at all (pty)
            status.cts = status.dsr = true;
            return true;
        }
        return false;
    }
};

bool speedFor(int baudRate, speed_t& speed) {
    static constexpr struct {
        int rate;
        speed_t speed;
    } kRates[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},    {9600, B9600},
                  {19200, B19200},   {38400, B38400},   {57600, B57600},  {115200, B115200},
                  {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const auto& r : kRates) {
        if (r.rate == baudRate) {
            speed = r.speed;
            return true;
        }
    }
    return false;
}

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    // Rounded up: poll must not come back before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A remainder of 0.3 ms was rounded up to 1, so 0 means the deadline has passed; poll then
    // looks once without sleeping.
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// Waits for `events` until the deadline or until `wake` is signalled; 0, ETIMEDOUT, ECANCELED, or the
// failure.
int waitFor(int fd, short events, Clock::time_point deadline, int wake) {
    for (;;) {
        pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
        // Without an eventfd only the device is polled, and the wait cannot be cancelled.
        const int n = ::poll(p, wake >= 0 ? 2 : 1, remainingMs(deadline));
        if (n < 0) {
            // The next turn takes its time from the same deadline, so signals do not lengthen the
            // wait.
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) {
            // A wait longer than INT_MAX milliseconds was cut short by remainingMs and goes on
            // here.
            if (Clock::now() < deadline) continue;
            return ETIMEDOUT;
        }
        // Checked first, so an interrupted port gives ECANCELED even with data waiting.
        if (wake >= 0 && (p[1].revents & POLLIN)) return ECANCELED;
        // Comes before the error cases: bytes that arrived ahead of a hang-up can still be read.
        if (p[0].revents & events) return 0;
        if (p[0].revents & POLLNVAL) return EBADF;
        return EIO;  // hang-up or error without data
    }
}

}  // namespace

std::shared_ptr<ModemLines> systemModemLines() {
    static const std::shared_ptr<ModemLines> lines = std::make_shared<TiocmModemLines>();
    return lines;
}

SerialPort::SerialPort() : lines_(systemModemLines()), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SerialPort::~SerialPort() {
    close();
    if (wake_ >= 0) ::close(wake_);
}

// Nothing here reads the counter back, so the eventfd stays readable and later waits end as well.
// The write must be eight bytes, the size of the counter.
void SerialPort::interrupt() {
    if (wake_ < 0) return;
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

std::string SerialPort::devicePath(std::string_view portName) {
    if (portName.starts_with("/dev/")) return std::string(portName);
    if (portName.starts_with("\\\\.\\")) portName.remove_prefix(4);
    if (!portName.starts_with("COM")) return {};
    const std::string_view digits = portName.substr(3);
    // Six digits at most keep n below 1000000, so the sum cannot overflow.
    if (digits.empty() || digits.size() > 6) return {};
    long n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return {};
        n = n * 10 + (c - '0');
    }
    // COM0 would become ttyS-1. "\\.\COM10" loses its prefix, gives n = 10 and names /dev/ttyS9.
    if (n < 1) return {};
    return "/dev/ttyS" + std::to_string(n - 1);
}

int SerialPort::open(const std::string& path) {
    if (fd_ >= 0) return EALREADY;
    if (path.empty()) return ENOENT;
    // O_NONBLOCK also keeps the open from waiting for a carrier, and O_NOCTTY keeps the device
    // from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    // TIOCEXCL keeps other openers out, but not a privileged one; the lock covers that case.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is taken before the close, which may overwrite it.
        const int err = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return err;
    }
    if (::isatty(fd) != 1) {
        ::close(fd);
        return ENOTTY;
    }
    ::ioctl(fd, TIOCEXCL);
    // Set only after the lock and the terminal check, so a failed open leaves the port closed.
    fd_ = fd;
    return 0;
}

int SerialPort::setup(int baudRate, StopBits stopBits) {
    if (fd_ < 0) return EBADF;
    speed_t speed{};
    // An unlisted rate is refused before the device settings are touched.
    if (!speedFor(baudRate, speed)) return EINVAL;
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) return errno;
    ::cfmakeraw(&t);
    // CSIZE is a mask of several bits; it has to be cleared before CS8 is put in.
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
    // CLOCAL makes the driver ignore the carrier line; CREAD turns the receiver on.
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    if (stopBits == StopBits::Two) t.c_cflag |= CSTOPB;
    t.c_iflag &= ~(INPCK | IGNPAR);
    // With VMIN 1 an empty queue gives EAGAIN on this non-blocking descriptor, not 0, which lets
    // readByte take 0 as a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return errno;
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) return errno;
    return 0;
}

int SerialPort::setHandshaking() {
    if (fd_ < 0) return EBADF;
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) return errno;
    t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) return errno;
    return 0;
}

int SerialPort::purge() {
    if (fd_ < 0) return EBADF;
    return ::tcflush(fd_, TCIOFLUSH) == 0 ? 0 : errno;
}

int SerialPort::purgeInput() {
    if (fd_ < 0) return EBADF;
    return ::tcflush(fd_, TCIFLUSH) == 0 ? 0 : errno;
}

int SerialPort::raiseDtr() {
    if (fd_ < 0) return EBADF;
    int bits = TIOCM_DTR;
    // A device without modem lines counts as raised, in line with TiocmModemLines.
    if (::ioctl(fd_, TIOCMBIS, &bits) == 0 || errno == ENOTTY || errno == EINVAL) return 0;
    return errno;
}

int SerialPort::modemStatus(ModemStatus& status) {
    if (fd_ < 0) return EBADF;
    return lines_->read(fd_, status) ? 0 : EIO;
}

int SerialPort::readByte(unsigned char& byte, int timeoutMs) {
    if (fd_ < 0) return EBADF;
    // A negative time-out counts as 0. The deadline is fixed once, so retries share it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (const int rc = waitFor(fd_, POLLIN, deadline, wake_); rc != 0) return rc;
        const ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1) return 0;
        if (n == 0) return EIO;
        // EAGAIN means the byte was gone by the time of the read; the wait starts again.
        if (errno != EAGAIN && errno != EINTR) return errno;
    }
}

// Success means the driver has queued the byte, not that it has left the line. While CTS holds
// output back, a full queue ends in ETIMEDOUT.
int SerialPort::writeByte(unsigned char byte, int timeoutMs) {
    if (fd_ < 0) return EBADF;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (const int rc = waitFor(fd_, POLLOUT, deadline, wake_); rc != 0) return rc;
        const ssize_t n = ::write(fd_, &byte, 1);
        if (n == 1) return 0;
        if (n < 0 && errno != EAGAIN && errno != EINTR) return errno;
    }
}

// Does nothing on a closed port, so the destructor may call it after a caller did. The eventfd is
// kept: an earlier interrupt still holds after a new open.
void SerialPort::close() {
    if (fd_ < 0) return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

void SerialPort::setModemLines(std::shared_ptr<ModemLines> lines) {
    // Null brings back the system's modem lines, so lines_ is never null in modemStatus.
    lines_ = lines ? std::move(lines) : systemModemLines();
}

}  // namespace platform
