/*
 * Writes events as escaped, tab-separated lines to one process-wide file descriptor. The file is
 * opened at the first call to active() or write(), or by setFile, and a mutex covers both the
 * set-up and the output. A failed open counts as configured too, so the trace then stays off until
 * setFile is called again.
 */
#include "platform/qt/UiTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace platform::qt {

namespace {

struct TraceFile {
    std::mutex mutex;
    bool configured = false;
    int fd = -1;

    // The caller holds the mutex. The previous file is closed first, and an empty path leaves fd
    // at -1, which means off.
    void openLocked(const QString& path) {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (!path.isEmpty())
            fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        configured = true;
    }
    void configureLocked() {
        if (configured) return;
        const char* path = std::getenv(kTraceVariable);
        openLocked(path ? QString::fromLocal8Bit(path) : QString());
    }
};

TraceFile& trace() {
    static TraceFile file;
    return file;
}

}  // namespace

bool UiTrace::active() {
    auto& t = trace();
    std::lock_guard lock(t.mutex);
    t.configureLocked();
    return t.fd >= 0;
}

void UiTrace::setFile(const QString& path) {
    auto& t = trace();
    std::lock_guard lock(t.mutex);
    t.openLocked(path);
}

QString UiTrace::escape(const QString& field) {
    QString out;
    out.reserve(field.size());
    for (const QChar c : field) {
        switch (c.unicode()) {
            case '\\':
                out += QStringLiteral("\\\\");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\t':
                out += QStringLiteral("\\t");
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Reverses escape and splits at real tabs, so an escaped tab stays inside its field. An unknown
// escape gives the character after the backslash, and a lone backslash at the end is kept. An
// empty line still gives one empty field.
QStringList UiTrace::unescapeLine(const QString& line) {
    QStringList fields{QString()};
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'\t') {
            fields.append(QString());
        } else if (c == u'\\' && i + 1 < line.size()) {
            const QChar n = line[++i];
            fields.last() += n == u'r'   ? QChar(u'\r')
                             : n == u'n' ? QChar(u'\n')
                             : n == u't' ? QChar(u'\t')
                                         : n;
        } else {
            fields.last() += c;
        }
    }
    return fields;
}

void UiTrace::write(const QStringList& fields) {
    QStringList escaped;
    escaped.reserve(fields.size());
    for (const auto& f : fields) escaped.append(escape(f));
    // The line is built before the lock is taken, so other threads wait only for the output
    // itself.
    const QByteArray line = (escaped.join(u'\t') + u'\n').toUtf8();
    auto& t = trace();
    std::lock_guard lock(t.mutex);
    t.configureLocked();
    if (t.fd < 0) return;
    const char* data = line.constData();
    qsizetype left = line.size();
    // write() may take only part of the line; the loop goes on with the rest while the lock is
    // held.
    while (left > 0) {
        const ssize_t n = ::write(t.fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a trace that cannot be written must not stop the program
        data += n;
        left -= n;
    }
}

}  // namespace platform::qt
