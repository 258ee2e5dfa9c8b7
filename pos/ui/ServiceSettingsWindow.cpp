#include "pos/ui/ServiceSettingsWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <stdexcept>

#include "platform/qt/Binder.h"
#include "platform/qt/FormView.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/MessageBoxes.h"
#include "pos/forms/StockCardsPresenter.h"
#include "ui_ServiceSettingsWindow.h"

using pos::forms::centred_over;
using pos::forms::PriceListImportPresenter;
using pos::forms::ServiceSettingsPresenter;
using pos::forms::ServiceSettingsView;
using pos::forms::ServiceTargets;
using pos::forms::WindowRect;

using pos::core::TSLM7100;

using pos::data::TDM;

namespace pos::ui {

using platform::qt::fromQString;
using platform::qt::guarded;
using platform::qt::runGuarded;
using platform::qt::toQString;

class ServiceSettingsWindow::View final : public ServiceSettingsView {
  public:
    explicit View(ServiceSettingsWindow& window) : w_(window), form_(&window) {}

    void setText(const std::string& name, const std::string& text) override {
        if (QComboBox* list = comboOrNull(name)) {
            const QSignalBlocker quiet(list);
            list->setEditText(toQString(text));
            return;
        }
        form_.setText(QString::fromStdString(name), text);
    }
    std::string text(const std::string& name) const override {
        if (QComboBox* list = comboOrNull(name)) return fromQString(list->currentText());
        return form_.text(QString::fromStdString(name));
    }
    void setEnabled(const std::string& name, bool enabled) override { w_.widget(name)->setEnabled(enabled); }
    void setChecked(const std::string& name, bool checked) override {
        QCheckBox* b = box(name);
        const QSignalBlocker quiet(b);
        b->setChecked(checked);
    }
    bool checked(const std::string& name) const override { return box(name)->isChecked(); }
    void setItems(const std::string& name, const std::vector<std::string>& items) override {
        form_.setItems(QString::fromStdString(name), items);
        // A list just filled has no entry chosen.
        form_.setItemIndex(QString::fromStdString(name), -1);
        QComboBox* list = combo(name);
        const QSignalBlocker quiet(list);
        if (list->isEditable()) list->setEditText(QString());
    }
    void setItemIndex(const std::string& name, int index) override {
        form_.setItemIndex(QString::fromStdString(name), index);
    }
    int itemIndex(const std::string& name) const override {
        return form_.itemIndex(QString::fromStdString(name));
    }
    void setCurrentTab(int index) override { w_.tabs_->setCurrentIndex(index); }
    void focus(const std::string& name) override {
        QWidget* target = w_.widget(name);
        // A field on another tab takes the focus once its tab shows.
        for (int i = 0; i < w_.tabs_->count(); ++i) {
            if (w_.tabs_->widget(i)->isAncestorOf(target)) w_.tabs_->setCurrentIndex(i);
        }
        target->setFocus(Qt::OtherFocusReason);
    }
    void setHeaderText(const std::string& text) override {
        QString lines = toQString(text);
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        w_.findChild<QTextEdit*>(QStringLiteral("RE_hlavicka"))->setPlainText(lines);
    }
    std::string headerText() const override {
        QString lines = w_.findChild<QTextEdit*>(QStringLiteral("RE_hlavicka"))->toPlainText();
        lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        return fromQString(lines);
    }
    std::optional<std::string> chooseFile(const std::string& folder) override {
        const auto chosen = platform::qt::openFileDialog(QString(), QFile::decodeName(folder.c_str()),
                                                         QStringLiteral("*.*|*.*"));
        if (!chosen) return std::nullopt;
        return QFile::encodeName(*chosen).toStdString();
    }
    void close() override { w_.tryClose(); }

  private:
    QCheckBox* box(const std::string& name) const {
        auto* found = qobject_cast<QCheckBox*>(w_.widget(name));
        if (!found) throw std::logic_error("not a check box: " + name);
        return found;
    }
    QComboBox* comboOrNull(const std::string& name) const {
        return w_.findChild<QComboBox*>(QString::fromStdString(name));
    }
    QComboBox* combo(const std::string& name) const {
        QComboBox* found = comboOrNull(name);
        if (!found) throw std::logic_error("not a list: " + name);
        return found;
    }

    ServiceSettingsWindow& w_;
    platform::qt::FormView form_;
};

ServiceSettingsWindow::ServiceSettingsWindow(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ServiceSettingsWindow>()) {
    build();
    view_ = std::make_unique<View>(*this);
    for (QWidget* child : findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child))
            child->installEventFilter(this);
    }
    // The lists' own line edits get the keys first.
    for (QComboBox* list : findChildren<QComboBox*>()) {
        if (list->lineEdit()) list->lineEdit()->installEventFilter(this);
    }
    const std::pair<const char*, void (*)(ServiceSettingsPresenter&)> clicks[] = {
        {"BitBtn_koniec", [](ServiceSettingsPresenter& p) { p.BitBtn_koniecClick(); }},
        {"BitBtn_mjvymaz", [](ServiceSettingsPresenter& p) { p.BitBtn_mjvymazClick(); }},
        {"BitBtn_vymazskupinu", [](ServiceSettingsPresenter& p) { p.BitBtn_vymazskupinuClick(); }},
        {"BitBtn_hlavicka", [](ServiceSettingsPresenter& p) { p.BitBtn_hlavickaClick(); }},
        {"BitBtn_lanfile", [](ServiceSettingsPresenter& p) { p.BitBtn_lanfileClick(); }},
        {"BitBtn_kvdesk", [](ServiceSettingsPresenter& p) { p.BitBtn_kvdeskClick(); }},
        {"CheckBox_lancennik", [](ServiceSettingsPresenter& p) { p.CheckBox_lancennikClick(); }},
        {"CB_pokladnik", [](ServiceSettingsPresenter& p) { p.CB_pokladnikClick(); }},
        {"BitBtn_nacitaj", [](ServiceSettingsPresenter& p) { p.BitBtn_nacitajClick(); }},
        {"BitBtn_nacitaj_ostatne", [](ServiceSettingsPresenter& p) { p.BitBtn_nacitaj_ostatneClick(); }},
    };
    for (const auto& [name, handler] : clicks) {
        auto* b = findChild<QAbstractButton*>(QString::fromLatin1(name));
        connect(b, &QAbstractButton::clicked, this, guarded([this, handler = handler] {
                    if (presenter_) handler(*presenter_);
                }));
    }
}

ServiceSettingsWindow::~ServiceSettingsWindow() = default;

ServiceSettingsView& ServiceSettingsWindow::view() { return *view_; }

void ServiceSettingsWindow::build() {
    ui_->setupUi(this);
    tabs_ = ui_->PageControl1;
    tabs_->setCurrentIndex(0);
    ui_->CB_skladskupiny->lineEdit()->setMaxLength(60);
    ui_->CB_mj->lineEdit()->setMaxLength(6);
    // A field for a few digits, no wider than they need.
    for (QLineEdit* digits : {ui_->Edit_time_info, ui_->Edit_time_dc, ui_->Edit_time_dc_repeat})
        digits->setMaximumWidth(digits->fontMetrics().averageCharWidth() * 12);
    // Room for a whole network path: the form sizes itself to its contents when it opens.
    for (QLineEdit* path : {ui_->Edit_lancennik, ui_->Edit_kvdesk})
        path->setMinimumWidth(path->fontMetrics().averageCharWidth() * 44);
}

QWidget* ServiceSettingsWindow::widget(const std::string& name) const {
    auto* found = findChild<QWidget*>(QString::fromStdString(name));
    if (!found) throw std::logic_error("the service form has no control " + name);
    return found;
}

bool ServiceSettingsWindow::tryClose() {
    bool closing = true;
    if (presenter_) runGuarded([&] { closing = presenter_->FormClose(); });
    if (closing) QDialog::reject();
    return closing;
}

void ServiceSettingsWindow::reject() { tryClose(); }

void ServiceSettingsWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    tryClose();
}

void ServiceSettingsWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each showing reloads the fields; a window restored by the system is not a new showing.
    if (event->spontaneous()) return;
    if (presenter_) runGuarded([this] { presenter_->FormShow(); });
}

void ServiceSettingsWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (presenter_) runGuarded([this] { presenter_->FormKeyDown(true); });
        return;
    }
    // Enter never presses a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(event);
}

bool ServiceSettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !presenter_) return QDialog::eventFilter(watched, event);
    auto* press = static_cast<QKeyEvent*>(event);
    if (press->key() == Qt::Key_Escape) {
        runGuarded([this] { presenter_->FormKeyDown(true); });
        return true;
    }
    // A list's line edit speaks for its list.
    QObject* control = watched;
    if (auto* list = qobject_cast<QComboBox*>(watched->parent()); list && list->lineEdit() == watched)
        control = list;
    char key = 0;
    if (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) {
        key = '\r';
    } else if (press->key() == Qt::Key_Backspace) {
        key = '\b';
    } else if (press->text().size() == 1 && !(press->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const char16_t unit = press->text().at(0).unicode();
        // Characters beyond ASCII reach the filter as one that no time field takes.
        key = unit < 0x80 ? static_cast<char>(unit) : '\x01';
    } else {
        return QDialog::eventFilter(watched, event);
    }
    const char typed = key;
    runGuarded([&] { presenter_->KeyPress(control->objectName().toStdString(), key); });
    if (key == 0) return true;
    if (typed == '\r') return true;  // no default button
    return QDialog::eventFilter(watched, event);
}

ServiceSettingsForm::ServiceSettingsForm(TSLM7100& main, ServiceTargets& targets, QWidget* parent)
    : window(parent), boxes(nullptr), presenter(main, targets, window.view(), boxes) {
    window.setPresenter(&presenter);
    presenter.FormCreate();
}

void ServiceSettingsForm::attach_import(TDM& dm) {
    import = std::make_unique<PriceListImportPresenter>(dm, boxes, import_view);
    presenter.attach_import(*import);
}

void open_service_form(ServiceSettingsForm& form, const WindowRect& over) {
    form.window.adjustSize();
    const WindowRect place = centred_over(over, form.window.width(), form.window.height());
    form.window.move(place.left, place.top);
    form.window.exec();
}

}  // namespace pos::ui
