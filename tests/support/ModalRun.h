// Driving a modal form from inside its own loop in view tests.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTimer>
#include <functional>

namespace test_support {

// A key press as the keyboard would send it to `to`.
inline void pressKey(QWidget* to, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &press);
}

// Shows `dialog` modally through `open` and runs `steps` inside its loop; a form still open afterwards
// is closed. True when the steps ran and the form closed on its own.
inline bool runWhileOpen(QDialog& dialog, const std::function<void()>& open,
                         const std::function<void()>& steps) {
    bool ran = false;
    bool closedByTest = false;
    QTimer::singleShot(0, &dialog, [&] {
        ran = true;
        steps();
        if (dialog.isVisible()) {
            dialog.close();
            closedByTest = true;
        }
    });
    open();
    return ran && !closedByTest;
}

}  // namespace test_support
