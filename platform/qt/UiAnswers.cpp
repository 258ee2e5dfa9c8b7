/*
 * Deals out the lines of the answer file through one process-wide cursor, guarded by a mutex. The
 * path comes from the environment at first use unless setFile has set it before. next() and peek()
 * share lineAt, which differs only in whether the cursor moves on; a missing file or a used-up
 * script gives nothing.
 */
#include "platform/qt/UiAnswers.h"

#include <QFile>
#include <cstdlib>
#include <mutex>

namespace platform::qt {

namespace {

struct Answers {
    std::mutex mutex;
    bool configured = false;
    QString path;
    qsizetype used = 0;

    void configureLocked() {
        if (configured) return;
        const char* p = std::getenv(kAnswersVariable);
        path = p ? QString::fromLocal8Bit(p) : QString();
        configured = true;
    }
};

Answers& answers() {
    static Answers a;
    return a;
}

}  // namespace

bool UiAnswers::active() {
    auto& a = answers();
    std::lock_guard lock(a.mutex);
    a.configureLocked();
    return !a.path.isEmpty();
}

void UiAnswers::setFile(const QString& path) {
    auto& a = answers();
    std::lock_guard lock(a.mutex);
    a.path = path;
    a.used = 0;
    a.configured = true;
}

namespace {

std::optional<QString> lineAt(Answers& a, bool use) {
    std::lock_guard lock(a.mutex);
    a.configureLocked();
    if (a.path.isEmpty()) return std::nullopt;
    QFile file(a.path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QList<QByteArray> lines = file.readAll().split('\n');
    // A final line end leaves an empty last piece: "yes\nno\n" splits into three, and two answers
    // remain. Empty lines elsewhere count as answers.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    if (a.used >= lines.size()) return std::nullopt;
    QByteArray line = lines[a.used];
    if (use) ++a.used;
    if (line.endsWith('\r')) line.chop(1);
    return QString::fromUtf8(line);
}

}  // namespace

std::optional<QString> UiAnswers::next() { return lineAt(answers(), true); }

std::optional<QString> UiAnswers::peek() { return lineAt(answers(), false); }

}  // namespace platform::qt
