#include "platform/qt/ShellCalls.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <QDesktopServices>
#include <QProcess>

#include "platform/qt/UiTrace.h"

namespace platform::qt {

ShellCalls::ShellCalls(UrlOpener opener) : opener_(std::move(opener)) {
    if (!opener_) opener_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QUrl ShellCalls::addressUrl(const QString& address) {
    const QString trimmed = address.trimmed();
    // A host name alone ("www.example.sk", "example.sk:8080/x") has no scheme: a web page.
    if (trimmed.contains(QStringLiteral("://")) || trimmed.startsWith(QStringLiteral("mailto:")))
        return QUrl(trimmed, QUrl::StrictMode);
    return QUrl(QStringLiteral("http://") + trimmed, QUrl::StrictMode);
}

bool ShellCalls::openAddress(const QString& address) const {
    const QUrl url = addressUrl(address);
    if (UiTrace::active()) UiTrace::write({QStringLiteral("open"), url.isValid() ? url.toString() : address});
    if (!url.isValid() || url.isEmpty()) return false;
    return opener_(url);
}

bool ShellCalls::startProgram(const QString& program, const QStringList& arguments,
                              const QString& workingFolder) const {
    if (UiTrace::active()) UiTrace::write(QStringList{QStringLiteral("open"), program} + arguments);
    if (program.isEmpty()) return false;
    return QProcess::startDetached(program, arguments, workingFolder);
}

std::vector<InterfaceAddress> systemInterfaceAddresses() {
    std::vector<InterfaceAddress> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        InterfaceAddress entry;
        entry.name = a->ifa_name ? a->ifa_name : "";
        entry.up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
        entry.loopback = a->ifa_flags & IFF_LOOPBACK;
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET) {
            entry.ipv4 = true;
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) entry.address = text;
        }
        out.push_back(std::move(entry));
    }
    ::freeifaddrs(list);
    return out;
}

QString localIPv4Address(const std::vector<InterfaceAddress>& addresses) {
    for (const auto& a : addresses)
        if (a.up && !a.loopback && a.ipv4 && !a.address.empty()) return QString::fromStdString(a.address);
    return {};
}

}  // namespace platform::qt
