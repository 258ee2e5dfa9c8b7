// Test support for the serial link: a device script on the master side of a pty pair, injected modem
// lines, and a fresh working folder per test.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kovlink/ExportFrame.h"
#include "platform/SerialPort.h"

namespace serialtest {

// Modem lines that a test sets by hand. The looks are counted, so that a test can wait for the driver to
// have looked a number of times rather than sleep, and CTS can drop by itself at a given look, before any
// thread of the test could run.
class FakeModemLines : public platform::ModemLines {
  public:
    std::atomic<bool> cts{true}, dsr{true}, readable{true};
    std::atomic<int> looks{0};
    std::atomic<int> dropCtsAtLook{0};  // 0: never
    bool read(int, platform::ModemStatus& status) override {
        if (++looks == dropCtsAtLook) cts = false;
        status.cts = cts;
        status.dsr = dsr;
        return readable;
    }
    // Waits until the lines were looked at n times in all.
    bool waitForLooks(int n, int timeoutMs = 10000) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (looks < n) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

// A fresh temporary working folder for one test; the old one comes back afterwards.
class TempDir {
  public:
    TempDir() {
        old_ = std::filesystem::current_path();
        char templ[] = "/tmp/kovlink_serial_XXXXXX";
        path_ = ::mkdtemp(templ);
        std::filesystem::current_path(path_);
        // The call log lies in the program folder: this folder here.
        ::setenv("ZELVO_PROGRAM_DIR", path_.c_str(), 1);
        kovlink::closeCallLog();
    }
    ~TempDir() {
        kovlink::closeCallLog();
        ::unsetenv("ZELVO_PROGRAM_DIR");
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

  private:
    std::filesystem::path old_;
    std::string path_;
};

// One thing the device received: a command frame with its check byte, a data block with its check byte,
// or a single control byte.
struct Unit {
    enum Kind { Frame, Block, Byte } kind;
    std::string bytes;
};

// The device end of a pty pair. The script answers each unit received with the bytes it returns.
class PtyDevice {
  public:
    using Script = std::function<std::string(const Unit&)>;

    explicit PtyDevice(Script script = {}) : script_(std::move(script)) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        slavePath_ = ::ptsname(master_);
        // Held open so that the master never sees a hang-up between two opens by the library.
        slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
        thread_ = std::thread([this] { run(); });
    }
    ~PtyDevice() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }

    const std::string& path() const { return slavePath_; }
    int slaveFd() const { return slave_; }

    void setScript(Script script) {
        std::lock_guard g(mutex_);
        script_ = std::move(script);
    }
    void send(const std::string& bytes) {
        std::lock_guard g(writeMutex_);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += n;
            else if (errno != EINTR && errno != EAGAIN)
                return;
        }
    }
    std::vector<Unit> units() const {
        std::lock_guard g(mutex_);
        return units_;
    }
    std::vector<std::string> frames() const { return of(Unit::Frame); }
    std::vector<std::string> blocks() const { return of(Unit::Block); }
    std::string received() const {
        std::lock_guard g(mutex_);
        return received_;
    }
    // Waits until at least n bytes arrived.
    bool waitForBytes(std::size_t n, int timeoutMs = 10000) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            if (received().size() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Waits until at least n units of that kind arrived.
    bool waitFor(Unit::Kind kind, std::size_t n, int timeoutMs = 10000) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            if (of(kind).size() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

  private:
    std::vector<std::string> of(Unit::Kind kind) const {
        std::lock_guard g(mutex_);
        std::vector<std::string> out;
        for (const auto& u : units_)
            if (u.kind == kind) out.push_back(u.bytes);
        return out;
    }

    // Length of the first complete unit in the buffer, 0 when it is not complete yet.
    static std::size_t unitLength(const std::string& b, Unit::Kind& kind) {
        const auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
        if (at(0) == 0x1C) {
            kind = Unit::Frame;
            if (b.size() < 4) return 0;
            const auto eot = b.find('\x04', 3);
            return eot != std::string::npos && eot + 1 < b.size() ? eot + 2 : 0;
        }
        if (at(0) == 0x3A) {
            kind = Unit::Block;
            if (b.size() < 2) return 0;
            const std::size_t total = at(1) + 5u;
            return b.size() >= total ? total : 0;
        }
        kind = Unit::Byte;
        return 1;
    }

    void run() {
        std::string buffer;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
            char chunk[512];
            const ssize_t n = ::read(master_, chunk, sizeof chunk);
            if (n <= 0) continue;
            buffer.append(chunk, n);
            {
                std::lock_guard g(mutex_);
                received_.append(chunk, n);
            }
            for (;;) {
                if (buffer.empty()) break;
                Unit::Kind kind;
                const std::size_t len = unitLength(buffer, kind);
                if (len == 0) break;
                Unit unit{kind, buffer.substr(0, len)};
                buffer.erase(0, len);
                std::string reply;
                {
                    std::lock_guard g(mutex_);
                    units_.push_back(unit);
                    if (script_) reply = script_(unit);
                }
                if (!reply.empty()) send(reply);
            }
        }
    }

    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    Script script_;
    mutable std::mutex mutex_;
    std::mutex writeMutex_;
    std::vector<Unit> units_;
    std::string received_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

inline std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

inline unsigned char xorOf(const std::string& s) {
    unsigned char x = 0;
    for (char c : s) x ^= static_cast<unsigned char>(c);
    return x;
}

// A data block as the device sends it: 3A, L, data, terminator, check byte.
inline std::string block(const std::string& data, int terminator) {
    std::string b = bytes({0x3A, static_cast<int>(data.size() - 1)}) + data + static_cast<char>(terminator);
    return b + static_cast<char>(xorOf(b));
}

}  // namespace serialtest
