// What the programs asked of the Windows shell: open a web address, start a program, and the computer's
// local IPv4 address. Opening and starting are traced.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

namespace platform::qt {

// How a program start ended: started, or why not (no such program on the path, no right to run it,
// or the start itself failed).
enum class StartResult { started, notFound, permissionDenied, failed };

class ShellCalls {
  public:
    using UrlOpener = std::function<bool(const QUrl&)>;

    // The opener defaults to the desktop's (QDesktopServices); tests hand in their own.
    explicit ShellCalls(UrlOpener opener = {});

    // Opens a web address in the default browser; a bare host name counts as a web page
    // ("www.example.sk" opens http://www.example.sk). False when nothing could open it.
    bool openAddress(const QString& address) const;
    // Starts a program detached, with an argument vector and no shell, in `workingFolder` (the current
    // folder when empty). False when it cannot be started.
    bool startProgram(const QString& program, const QStringList& arguments = {},
                      const QString& workingFolder = {}) const;
    // The same, saying why a start failed. A name without '/' is looked up on PATH as execvp does: a
    // file found there without execute permission counts only when no executable one follows.
    StartResult start(const QString& program, const QStringList& arguments = {},
                      const QString& workingFolder = {}) const;
    // The file a start runs, or why there is none.
    static StartResult locateProgram(const QString& program, QString& path);

    static QUrl addressUrl(const QString& address);

  private:
    UrlOpener opener_;
};

// One address of a network interface, as getifaddrs lists it.
struct InterfaceAddress {
    std::string name;
    bool up = false;
    bool loopback = false;
    bool ipv4 = false;
    std::string address;  // dotted for IPv4
};

std::vector<InterfaceAddress> systemInterfaceAddresses();
// The first IPv4 address of an interface that is up and not a loopback; empty when there is none.
QString localIPv4Address(const std::vector<InterfaceAddress>& addresses = systemInterfaceAddresses());

}  // namespace platform::qt
