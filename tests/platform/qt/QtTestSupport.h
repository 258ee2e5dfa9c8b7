// Helpers of the Qt tests: a scratch folder, the trace and answer files in it, and event-loop waits
// that end on the condition (or fail after a generous bound).
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include "platform/qt/UiAnswers.h"
#include "platform/qt/UiTrace.h"
#include "tests/support/FileBytes.h"

namespace test_support {

// Runs the event loop until `done` holds; false when it did not within `ms`.
inline bool spinUntil(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Points the trace (and, on request, the answers) at files of a fresh folder; switches both off again.
class ScriptedUi {
  public:
    ScriptedUi() {
        platform::qt::UiTrace::setFile(path("trace.txt"));
        platform::qt::UiAnswers::setFile({});
    }
    ~ScriptedUi() {
        platform::qt::UiTrace::setFile({});
        platform::qt::UiAnswers::setFile({});
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    std::string stdPath(const QString& name) const { return path(name).toStdString(); }
    void answers(const std::string& lines) {
        writeFile(stdPath("answers.txt"), lines);
        platform::qt::UiAnswers::setFile(path("answers.txt"));
    }
    std::string trace() const { return readFile(stdPath("trace.txt")); }

  private:
    QTemporaryDir dir_;
};

}  // namespace test_support
