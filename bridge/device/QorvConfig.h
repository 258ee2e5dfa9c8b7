// QorvConfig: the device client's settings record, kept in qorvcfg.ini beside the program.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace zelvo::device {

// Numbers and flags are atomics, so command actions may hold them by reference and read them at each
// call while the settings dialog changes them. The texts are read and written under one lock.
class QorvConfig {
  public:
    // Bound to `path`; nothing is read before load().
    explicit QorvConfig(std::string path);
    QorvConfig(const QorvConfig&) = delete;
    QorvConfig& operator=(const QorvConfig&) = delete;

    // qorvcfg.ini in the program folder: the file the shell loads at start and only the settings
    // dialog's save writes.
    static std::string defaultPath();

    // Reads the file the first time; later calls do nothing. Missing keys and misfits take defaults.
    // The file itself is never written by a load.
    void load();
    // Writes every key but cfgPass over what the file holds now; false when the file could not be
    // written (the values stay in memory). An existing file keeps its mode.
    bool save();
    // Why the last load did not read the file (not the user's own regular file); empty when it read it
    // or found none. The file is then never replaced either.
    std::string refusal() const;

    std::string host() const;
    void setHost(const std::string& value);
    // The configuration password: only edited in the file by hand; never log or show it.
    std::string cfgPass() const;
    std::string port() const;
    void setPort(const std::string& value);

    std::array<std::atomic<std::int32_t>, 4> barcodeParams{};
    std::atomic<bool> configured{false};
    std::atomic<bool> localhost{false};
    std::atomic<bool> payer{false};
    std::atomic<std::int16_t> devNum{0};
    std::atomic<std::int16_t> rowNum{0};
    std::atomic<std::int16_t> graphicHeader{0};
    std::atomic<std::int16_t> recapitulation{0};  // no key: 0 for the whole run
    std::atomic<std::int32_t> baud{0};
    std::atomic<std::int32_t> readTimeout{0};
    std::atomic<std::int32_t> connTimeout{0};
    std::atomic<std::int32_t> startupDelay{0};
    std::atomic<std::int32_t> printerType{0};

    bool loaded() const { return loaded_.load(); }
    const std::string& path() const { return path_; }

  private:
    const std::string path_;
    mutable std::mutex textLock_;
    std::string host_;
    std::string cfgPass_;
    std::string port_;
    std::string refusal_;
    std::mutex loadLock_;
    std::atomic<bool> loaded_{false};
};

}  // namespace zelvo::device
