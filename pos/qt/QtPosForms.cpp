#include "pos/qt/QtPosForms.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <clocale>

#include "platform/Codec.h"
#include "platform/Dispatcher.h"
#include "platform/qt/MessageBoxes.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/UiScripting.h"
#include "platform/qt/UiTrace.h"
#include "pos/core/TSLM7100.h"

namespace pos::qt {

namespace {

using LayerBoxes = platform::qt::MessageBoxes;

QString text(std::string_view bytes) {
    const std::u16string utf16 = zelvo::codec::windows1250ToUtf16(bytes);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

QMessageBox::StandardButton qtButton(BoxAnswer answer) {
    switch (answer) {
        case BoxAnswer::cancel:
            return QMessageBox::Cancel;
        case BoxAnswer::yes:
            return QMessageBox::Yes;
        case BoxAnswer::no:
            return QMessageBox::No;
        default:
            return QMessageBox::Ok;
    }
}

void traceText(const QString& what, const QString& value) {
    if (platform::qt::UiTrace::active())
        platform::qt::UiTrace::write({QStringLiteral("text"), QStringLiteral("SLM7100"), what, value});
}

}  // namespace

BoxAnswer QtPosBoxes::show(const BoxRequest& box) {
    LayerBoxes::Look look{};
    switch (box.icon) {
        case BoxIcon::warning:
            look.icon = QMessageBox::Warning;
            break;
        case BoxIcon::error:
            look.icon = QMessageBox::Critical;
            break;
        case BoxIcon::information:
            look.icon = QMessageBox::Information;
            break;
        case BoxIcon::question:
            look.icon = QMessageBox::Question;
            break;
        default:
            look.icon = QMessageBox::NoIcon;
    }
    switch (box.buttons) {
        case BoxButtons::ok:
            look.buttons = QMessageBox::Ok;
            look.escapeButton = QMessageBox::Ok;
            break;
        case BoxButtons::okCancel:
            look.buttons = QMessageBox::Ok | QMessageBox::Cancel;
            look.escapeButton = QMessageBox::Cancel;
            break;
        case BoxButtons::yesNo:
            look.buttons = QMessageBox::Yes | QMessageBox::No;
            look.escapeButton = QMessageBox::No;
            break;
    }
    look.defaultButton = qtButton(box.defaultButton);
    QWidget* owner = box.owner == BoxOwner::mainForm ? mainForm_ : nullptr;
    switch (
        LayerBoxes::show(look, text(box.title), text(box.text), box.topmost, owner, QStringLiteral("pos"))) {
        case platform::qt::BoxAnswer::yes:
            return BoxAnswer::yes;
        case platform::qt::BoxAnswer::no:
            return BoxAnswer::no;
        case platform::qt::BoxAnswer::cancel:
            return BoxAnswer::cancel;
        default:
            return BoxAnswer::ok;
    }
}

void QtMainView::setText(std::string_view object, std::string_view value) {
    const QString name = text(object);
    if (auto* label = form_.findChild<QLabel*>(name)) label->setText(text(value));
    if (auto* edit = form_.findChild<QLineEdit*>(name)) edit->setText(text(value));
    traceText(name, text(value));
}

void QtMainView::setStatusPanel(int index, std::string_view value) {
    traceText(QStringLiteral("StatusBar1.%1").arg(index), text(value));
}

void QtMainView::setTrayIcon(int image) { tray_.setIconIndex(image); }

void QtMainView::setTrayHint(std::string_view hint) { tray_.setToolTip(text(hint)); }

void QtMainView::setStatusHint(std::string_view hint) { traceText(QStringLiteral("StatusBar1"), text(hint)); }

void QtMainView::setCaption(std::string_view caption) { form_.setWindowTitle(text(caption)); }

void QtMainView::setVisible(bool visible) { form_.setVisible(visible); }

void QtMainView::setPortItems(const std::vector<std::string>& items) {
    for (const auto& item : items) traceText(QStringLiteral("CB_port_zac"), text(item));
}

void QtMainView::selectPort(int) {}

int win_main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("POKL7100L"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Texts for the bridge carry a decimal point whatever the user's settings.
    std::setlocale(LC_NUMERIC, "C");
    platform::qt::QtDispatcher dispatcher;
    platform::setUiDispatcher(&dispatcher);
    platform::qt::installUiScripting(&app);
    int status = 0;
    {
        QWidget form;
        form.setObjectName(QStringLiteral("SLM7100"));
        form.setWindowTitle(QStringLiteral("eKASA"));
        form.move(5, 5);
        platform::qt::TrayHost tray(&form);
        QtMainView view(form, tray);
        QtPosBoxes boxes(&form);
        TSLM7100 main;
        main.view = &view;
        main.boxes = &boxes;
        for (int i = 1; i < argc; ++i) main.command_line.emplace_back(argv[i]);
        try {
            main.FormCreate(dispatcher);
            main.quit = [] { QCoreApplication::quit(); };
            main.set_tray_icon(1);
            tray.setVisible(true);
            main.start_up();
            if (!main.terminate_requested) {
                QApplication::setApplicationName(QStringLiteral("POKL7100"));
                form.hide();
                app.exec();
            }
        } catch (const std::exception& e) {
            LayerBoxes::exception(QString::fromLocal8Bit(e.what()));
            status = 1;
        }
        if (main.window) main.window->stop();
        main.Timer_kvdesk.reset();
        dispatcher.stop();
    }
    platform::setUiDispatcher(nullptr);
    return status;
}

}  // namespace pos::qt
