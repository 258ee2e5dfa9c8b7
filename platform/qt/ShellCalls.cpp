/*
 * Hands web addresses to an opener and programs to a detached process, and reads the computer's
 * interface addresses. A program goes through locateProgram first, which tells a missing file from
 * a forbidden one before anything is launched, so start can name the reason. With tracing active,
 * the request is written before its outcome is known, so failed attempts are traced too. The
 * address part is split: one function collects from the system, the other picks from whatever list
 * it is given.
 */
#include "platform/qt/ShellCalls.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <cerrno>
#include <cstdlib>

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
    // Without the prefix, QUrl would take "example.sk" in "example.sk:8080/x" for the scheme; with
    // it, that is the host, 8080 the port and /x the path.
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
    return start(program, arguments, workingFolder) == StartResult::started;
}

namespace {

// What execve would say of this file: runnable, missing, or there but not runnable by us.
StartResult probe(const QByteArray& file) {
    struct stat st {};
    // EACCES means that a folder on the way may not be searched: the file may well exist, so it is
    // not called missing.
    if (::stat(file.constData(), &st) != 0)
        return errno == EACCES ? StartResult::permissionDenied : StartResult::notFound;
    // Folders usually carry the execute bit, as the right to search them, so access alone would
    // pass one as runnable.
    if (S_ISDIR(st.st_mode) || ::access(file.constData(), X_OK) != 0) return StartResult::permissionDenied;
    return StartResult::started;
}

}  // namespace

StartResult ShellCalls::locateProgram(const QString& program, QString& path) {
    // Stays empty unless the result is started, so a caller never finds an earlier path in it.
    path.clear();
    if (program.isEmpty()) return StartResult::notFound;
    if (program.contains(u'/')) {
        const StartResult r = probe(QFile::encodeName(program));
        if (r == StartResult::started) path = program;
        return r;
    }
    const char* variable = std::getenv("PATH");
    const QString searchPath = variable ? QString::fromLocal8Bit(variable) : QStringLiteral("/usr/bin:/bin");
    StartResult result = StartResult::notFound;
    for (QString folder : searchPath.split(u':')) {
        // An empty entry means the current folder: "/usr/bin::/bin" splits into "/usr/bin", "" and
        // "/bin", and the middle one gives "./" before the program's name.
        if (folder.isEmpty()) folder = QStringLiteral(".");
        const QString candidate = folder + u'/' + program;
        const StartResult r = probe(QFile::encodeName(candidate));
        if (r == StartResult::started) {
            path = candidate;
            return r;
        }
        // Remembered while the search goes on: with PATH "/a:/b", a file without execute
        // permission in /a gives way to a runnable one in /b, and decides the result only if /b
        // has none.
        if (r == StartResult::permissionDenied) result = r;
    }
    return result;
}

StartResult ShellCalls::start(const QString& program, const QStringList& arguments,
                              const QString& workingFolder) const {
    if (UiTrace::active()) UiTrace::write(QStringList{QStringLiteral("open"), program} + arguments);
    QString path;
    const StartResult found = locateProgram(program, path);
    if (found != StartResult::started) return found;
    // Detached: the program outlives nothing of ours, and the intermediate process reaps it.
    return QProcess::startDetached(path, arguments, workingFolder) ? StartResult::started
                                                                   : StartResult::failed;
}

std::vector<InterfaceAddress> systemInterfaceAddresses() {
    std::vector<InterfaceAddress> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        InterfaceAddress entry;
        entry.name = a->ifa_name ? a->ifa_name : "";
        // IFF_UP alone says that the interface is switched on; IFF_RUNNING adds that it is
        // operational, which an unplugged cable usually prevents.
        entry.up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
        entry.loopback = a->ifa_flags & IFF_LOOPBACK;
        // ifa_addr may be null. Such an entry, or one of another family, stays in the list with
        // ipv4 false and no address, which localIPv4Address passes over.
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
