/*
 * Puts the toolkit-free interfaces used by the forms onto the Qt platform layer: message boxes,
 * tray, windows, program starts and file choice. Most methods convert std::string arguments to
 * QString, pass the call on and convert any result back. The rest decides where exceptions from
 * guarded handlers end up: logHandlerErrors sends them to the log, while the host set by
 * installErrorBoxes can switch them to error boxes. Both use the one error reporter of the
 * platform layer, so the last one set counts.
 */
#include "bridge/ui/QtServices.h"

#include <QDialog>
#include <QFile>

#include "bridge/core/Codes.h"
#include "bridge/core/Locator.h"
#include "bridge/forms/ErrorUi.h"
#include "platform/qt/Binder.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/MessageBoxes.h"
#include "platform/qt/TrayHost.h"

using zelvo::core::LogLocator;
namespace code = zelvo::core::code;

using zelvo::forms::ErrorUi;
using zelvo::forms::ErrorUiHost;
using zelvo::forms::Shell;

namespace zelvo::ui {

using platform::qt::MessageBoxes;

void QtBoxes::notice(const std::string& title, const std::string& text) {
    MessageBoxes::notice(platform::qt::toQString(title), platform::qt::toQString(text));
}
bool QtBoxes::question(const std::string& title, const std::string& text) {
    return MessageBoxes::question(platform::qt::toQString(title), platform::qt::toQString(text));
}
void QtBoxes::error(const std::string& title, const std::string& text) {
    MessageBoxes::error(platform::qt::toQString(title), platform::qt::toQString(text));
}
void QtBoxes::information(const std::string& title, const std::string& text) {
    MessageBoxes::information(platform::qt::toQString(title), platform::qt::toQString(text));
}
bool QtBoxes::confirmation(const std::string& text) {
    return MessageBoxes::confirmation(platform::qt::toQString(text));
}
void QtBoxes::message(const std::string& text) { MessageBoxes::message(platform::qt::toQString(text)); }
void QtBoxes::exception(const std::string& text) { MessageBoxes::exception(platform::qt::toQString(text)); }
void QtBoxes::errorCancel(const std::string& text) {
    MessageBoxes::errorCancel(platform::qt::toQString(text));
}

void QtTray::setIconIndex(int index) { host_.setIconIndex(index); }
int QtTray::iconIndex() const { return host_.iconIndex(); }
void QtTray::setVisible(bool visible) { host_.setVisible(visible); }
bool QtTray::isVisible() const { return host_.isVisible(); }
void QtTray::showBalloon(const std::string& title, const std::string& text) {
    host_.showBalloon(platform::qt::toQString(title), platform::qt::toQString(text));
}
void QtTray::goToTray() { host_.goToTray(); }
void QtTray::restore() { host_.restore(); }

void QtFormWindow::setEnabled(bool enabled) {
    // The view may have no form; the request is then dropped, as in the other methods of this
    // class.
    if (QWidget* form = view_.form()) form->setEnabled(enabled);
}

void QtFormWindow::setControlEnabled(const std::string& name, bool enabled) {
    if (view_.form()) view_.setEnabled(QString::fromStdString(name), enabled);
}

bool QtFormWindow::isVisible() const { return view_.form() && view_.form()->isVisible(); }

void QtFormWindow::restoreAndFocus() {
    QWidget* form = view_.form();
    if (!form) return;
    // Clears only the minimised bit, so a maximised window comes back maximised.
    form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    form->raise();
    form->activateWindow();
    form->setFocus(Qt::OtherFocusReason);
}

// A dialog blocks here until it is closed; any other widget is merely shown and the call returns
// at once.
void QtFormWindow::showModal() {
    if (auto* dialog = qobject_cast<QDialog*>(view_.form()))
        dialog->exec();
    else if (QWidget* form = view_.form())
        form->show();
}

bool QtShell::openAddress(const std::string& address) {
    return calls_.openAddress(platform::qt::toQString(address));
}

bool QtShell::startProgram(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList args;
    for (const auto& a : arguments) args.append(platform::qt::toQString(a));
    return calls_.startProgram(platform::qt::toQString(program), args);
}

Shell::StartResult QtShell::launch(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList args;
    for (const auto& a : arguments) args.append(platform::qt::toQString(a));
    // Maps the platform's result to the forms' own enum by name, so the two need not share numeric
    // values. A result not listed here also ends as failed.
    switch (calls_.start(platform::qt::toQString(program), args)) {
        case platform::qt::StartResult::started:
            return StartResult::started;
        case platform::qt::StartResult::notFound:
            return StartResult::notFound;
        case platform::qt::StartResult::permissionDenied:
            return StartResult::permissionDenied;
        case platform::qt::StartResult::failed:
            break;
    }
    return StartResult::failed;
}

std::string QtShell::localIPv4Address() {
    return platform::qt::fromQString(platform::qt::localIPv4Address());
}

// Paths and captions are converted differently: the folder and the chosen file use Qt's file name
// encoding, so the returned bytes suit file functions. A dialog left without a choice gives
// nullopt, not an empty path.
std::optional<std::string> QtFileDialog::openFile(const std::string& title, const std::string& folder,
                                                  const std::string& filter) {
    const auto chosen = platform::qt::openFileDialog(platform::qt::toQString(title),
                                                     QFile::decodeName(QByteArray::fromStdString(folder)),
                                                     platform::qt::toQString(filter));
    if (!chosen) return std::nullopt;
    return QFile::encodeName(*chosen).toStdString();
}

// Rethrowing is the only way to learn the type behind an exception_ptr: standard exceptions are
// logged with their text, others with a fixed one.
void logHandlerErrors() {
    platform::qt::setErrorReporter([](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            LogLocator::get().log(code::kOther, e.what());
        } catch (...) {
            LogLocator::get().log(code::kOther, "unknown exception");
        }
    });
}

namespace {

class QtErrorUiHost final : public ErrorUiHost {
  public:
    void showUnowned(const std::string& title, const std::string& text) override {
        QtBoxes boxes;
        boxes.error(title, text);
    }
    // Passing false clears the reporter altogether; it does not bring back the one from
    // logHandlerErrors.
    void routeHandlerErrors(bool toErrorBoxes) override {
        if (!toErrorBoxes) {
            platform::qt::setErrorReporter({});
            return;
        }
        platform::qt::setErrorReporter([](std::exception_ptr error) {
            try {
                // showException may itself throw; catching here keeps that from leaving the
                // reporter, and the log still gets an entry.
                ErrorUi::showException(error);
            } catch (...) {
                // Nothing to show: a foreign exception without an "ERR" -999 text.
                LogLocator::get().log(code::kOther, "unknown exception");
            }
        });
    }
};

}  // namespace

// ErrorUi receives only a pointer, so the host is static and outlives this call; calling again
// sets the same object.
void installErrorBoxes() {
    static QtErrorUiHost host;
    ErrorUi::setHost(&host);
}

}  // namespace zelvo::ui
