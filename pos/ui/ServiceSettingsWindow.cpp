/*
 * Joins the service settings dialog's widgets to its presenter, in both directions. The presenter
 * works through the nested View, which finds widgets by object name, while clicks, typed keys,
 * showing and closing travel back to the presenter through guarded calls. Closing is a question
 * rather than an order: the title bar, reject() and the view's close() all end in tryClose, where
 * FormClose decides. The form object ties the parts together, so the window and its view exist
 * before the presenter, and the presenter is handed to the window before FormCreate runs.
 */
#include "pos/ui/ServiceSettingsWindow.h"

#include <QAbstractButton>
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
#include "platform/qt/Guarded.h"
#include "platform/qt/MessageBoxes.h"
#include "pos/forms/StockCardsPresenter.h"
#include "pos/ui/NamedWidgets.h"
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

// The presenter's hands on the dialog. It replaces the by-name defaults where a combo box, a tab
// or the header editor needs its own treatment, and blocks a widget's signals where a value
// written by the presenter could come back as an event.
class ServiceSettingsWindow::View final : public NamedWidgets<ServiceSettingsView> {
  public:
    explicit View(ServiceSettingsWindow& window) : NamedWidgets(&window), w_(window) {}

    // A list's text is its edit's.
    void setText(std::string_view name, std::string_view text) override {
        // The text need not be one of the list's entries. The combo's own signals stay blocked
        // until the function returns.
        if (QComboBox* list = comboOrNull(name)) {
            const QSignalBlocker quiet(list);
            list->setEditText(toQString(text));
            return;
        }
        NamedWidgets::setText(name, text);
    }
    std::string text(std::string_view name) const override {
        if (QComboBox* list = comboOrNull(name)) return fromQString(list->currentText());
        return NamedWidgets::text(name);
    }
    void setChecked(std::string_view name, bool checked) override {
        // A state set here raises no toggled signal. The constructor listens to clicked, which
        // setChecked does not emit either.
        QAbstractButton* b = widgets().button(name);
        const QSignalBlocker quiet(b);
        b->setChecked(checked);
    }
    void setItems(std::string_view name, const std::vector<std::string>& items) override {
        NamedWidgets::setItems(name, items);
        // A list just filled has no entry chosen.
        NamedWidgets::setItemIndex(name, -1);
        // The name has to be a combo box's: unlike in setText, there is no other branch for other
        // widgets.
        QComboBox* list = comboOrNull(name);
        const QSignalBlocker quiet(list);
        // The edit part of an editable list is emptied as well, so no text from the earlier items
        // stays beside the new ones.
        if (list->isEditable()) list->setEditText(QString());
    }
    void setCurrentTab(int index) override { w_.tabs_->setCurrentIndex(index); }
    void focus(std::string_view name) override {
        QWidget* target = widgets().widget(name);
        // A field on another tab takes the focus once its tab shows.
        for (int i = 0; i < w_.tabs_->count(); ++i) {
            // The target may sit at any depth inside the page. For a widget outside the tabs no
            // page matches and the current tab stays.
            if (w_.tabs_->widget(i)->isAncestorOf(target)) w_.tabs_->setCurrentIndex(i);
        }
        target->setFocus(Qt::OtherFocusReason);
    }
    void setHeaderText(const std::string& text) override {
        QString lines = toQString(text);
        // The presenter's text separates lines with CR LF, the editor with a bare LF. headerText()
        // turns them back, so "a\r\nb" returns unchanged, while a lone "\n" comes back as "\r\n".
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        w_.findChild<QTextEdit*>(QStringLiteral("RE_hlavicka"))->setPlainText(lines);
    }
    std::string headerText() const override {
        QString lines = w_.findChild<QTextEdit*>(QStringLiteral("RE_hlavicka"))->toPlainText();
        lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        return fromQString(lines);
    }
    std::optional<std::string> chooseFile(const std::string& folder) override {
        // Paths cross this call as 8-bit file names: the folder is decoded for the dialog and the
        // choice encoded again, both with QFile's conversion. Without a choice the result is
        // nullopt.
        const auto chosen = platform::qt::openFileDialog(QString(), QFile::decodeName(folder.c_str()),
                                                         QStringLiteral("*.*|*.*"));
        if (!chosen) return std::nullopt;
        return QFile::encodeName(*chosen).toStdString();
    }
    // A close asked for by the presenter takes the same way as the title bar's button, so
    // FormClose is asked here too.
    void close() override { w_.tryClose(); }

  private:
    // Null when the name belongs to another kind of widget. That is how setText and text tell a
    // list from the rest.
    QComboBox* comboOrNull(std::string_view name) const {
        return w_.findChild<QComboBox*>(platform::qt::controlName(name));
    }

    ServiceSettingsWindow& w_;
};

ServiceSettingsWindow::ServiceSettingsWindow(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ServiceSettingsWindow>()) {
    // build() comes first because it creates the widgets that the searches below find. The
    // presenter is still null here, so the handlers test it when they run.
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
    // Object names paired with presenter methods. The lambdas capture nothing and so convert to
    // plain function pointers; a check box can stand among the push buttons because the lookup is
    // for QAbstractButton.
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
        // The pointer is copied by an init capture, because a C++17 lambda cannot capture a
        // structured binding by name. The copy also outlives the local table.
        connect(b, &QAbstractButton::clicked, this, guarded([this, handler = handler] {
                    if (presenter_) handler(*presenter_);
                }));
    }
}

// Defined here, where View and the Ui class are complete types, as the unique_ptr members need for
// deleting them.
ServiceSettingsWindow::~ServiceSettingsWindow() = default;

ServiceSettingsView& ServiceSettingsWindow::view() { return *view_; }

void ServiceSettingsWindow::build() {
    ui_->setupUi(this);
    tabs_ = ui_->PageControl1;
    tabs_->setCurrentIndex(0);
    // Both lists have to be editable in the form, since lineEdit() is null for a list that is not.
    ui_->CB_skladskupiny->lineEdit()->setMaxLength(60);
    ui_->CB_mj->lineEdit()->setMaxLength(6);
    // A field for a few digits, no wider than they need.
    for (QLineEdit* digits : {ui_->Edit_time_info, ui_->Edit_time_dc, ui_->Edit_time_dc_repeat})
        digits->setMaximumWidth(digits->fontMetrics().averageCharWidth() * 12);
    // Room for a whole network path: the form sizes itself to its contents when it opens.
    for (QLineEdit* path : {ui_->Edit_lancennik, ui_->Edit_kvdesk})
        path->setMinimumWidth(path->fontMetrics().averageCharWidth() * 44);
}

// Without a presenter the dialog simply closes. The base class's reject is named explicitly,
// because the virtual one is overridden to call this method and would recurse.
bool ServiceSettingsWindow::tryClose() {
    bool closing = true;
    if (presenter_) runGuarded([&] { closing = presenter_->FormClose(); });
    if (closing) QDialog::reject();
    return closing;
}

void ServiceSettingsWindow::reject() { tryClose(); }

void ServiceSettingsWindow::closeEvent(QCloseEvent* event) {
    // The event is refused whatever the answer: if the presenter agrees, tryClose has hidden the
    // dialog itself, and if not, it must stay. QWidget::close() therefore returns false in both
    // cases.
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
        // Escape stops here, because QDialog's own handling would call reject() without
        // FormKeyDown being heard.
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
        // Swallowed, since a line edit passes Escape on to its parents and keyPressEvent would
        // report it a second time.
        return true;
    }
    // A list's line edit speaks for its list.
    QObject* control = watched;
    // So a key typed in the edit part of CB_mj is reported under the name "CB_mj", not under that
    // of the inner editor.
    if (auto* list = qobject_cast<QComboBox*>(watched->parent()); list && list->lineEdit() == watched)
        control = list;
    char key = 0;
    if (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) {
        key = '\r';
    } else if (press->key() == Qt::Key_Backspace) {
        key = '\b';
    } else if (press->text().size() == 1 && !(press->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // '5' goes to the presenter as '5' and 'č' as '\x01'. If the presenter lets it pass, the
        // field still receives the original event and enters the 'č'.
        const char16_t unit = press->text().at(0).unicode();
        // Characters beyond ASCII reach the filter as one that no time field takes.
        key = unit < 0x80 ? static_cast<char>(unit) : '\x01';
    } else {
        return QDialog::eventFilter(watched, event);
    }
    // Keeps the key as pressed, because the presenter may set its own to 0 to swallow the
    // character.
    const char typed = key;
    runGuarded([&] { presenter_->KeyPress(control->objectName().toStdString(), key); });
    if (key == 0) return true;
    if (typed == '\r') return true;  // no default button
    return QDialog::eventFilter(watched, event);
}

// The window is built before the presenter, which takes its view and the boxes by reference.
// FormCreate waits until the window knows the presenter.
ServiceSettingsForm::ServiceSettingsForm(TSLM7100& main, ServiceTargets& targets, QWidget* parent)
    : window(parent), boxes(nullptr), presenter(main, targets, window.view(), boxes) {
    window.setPresenter(&presenter);
    presenter.FormCreate();
}

void ServiceSettingsForm::attach_import(TDM& dm) {
    import = std::make_unique<PriceListImportPresenter>(dm, boxes, import_view);
    // The form keeps ownership of the import presenter; the settings presenter receives a
    // reference to it.
    presenter.attach_import(*import);
}

void open_service_form(ServiceSettingsForm& form, const WindowRect& over) {
    // The size is settled before the place is computed from it, otherwise the centring would use
    // the size from before the layout. A dialog that has been moved explicitly is not placed again
    // by Qt when exec() shows it.
    form.window.adjustSize();
    const WindowRect place = centred_over(over, form.window.width(), form.window.height());
    form.window.move(place.left, place.top);
    form.window.exec();
}

}  // namespace pos::ui
