/*
 * Builds the tabbed settings dialog in code and joins it to its presenter in both directions.
 * Object names given in build() are the shared key: the presenter reads and writes controls by
 * name through View, buttons are connected by name, and key presses are reported under the name of
 * their control. The constructor therefore runs build() before it installs event filters and
 * connects clicks. Events reach the presenter through guarded or runGuarded, and a close, wherever
 * it starts, ends in tryClose(), where the presenter decides. ServiceForm sets the presenter
 * before FormCreate, and later showings run FormShow.
 */
#include "pos/ui/TForm_cennik_servisWindow.h"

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
#include "pos/forms/TForm_skladm.h"

namespace pos::ui {

using platform::qt::fromQString;
using platform::qt::guarded;
using platform::qt::runGuarded;
using platform::qt::toQString;

namespace {

// The captions are UTF-8 literals with Slovak letters, so they must not go through the Latin-1
// decoding that the object names use.
QString text8(const char* utf8) { return QString::fromUtf8(utf8); }

// Returns the widget with its own type, so a control can be created, named and placed in one
// expression.
template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A limit of 0 leaves QLineEdit's own maximum length in place, as for Edit_servis or Edit_vc; a
// positive one is counted in characters.
QLineEdit* edit(const char* name, int limit) {
    auto* field = named(new QLineEdit, name);
    if (limit > 0) field->setMaxLength(limit);
    return field;
}

// A field for a few digits, no wider than they need.
QLineEdit* shortEdit(const char* name) {
    auto* field = edit(name, 6);
    field->setMaximumWidth(field->fontMetrics().averageCharWidth() * 12);
    return field;
}

QPushButton* button(const char* name, const char* caption) {
    auto* b = named(new QPushButton(text8(caption)), name);
    // A push button in a QDialog is auto-default unless told otherwise, and Enter would then press
    // it.
    b->setAutoDefault(false);
    return b;
}

QCheckBox* check(const char* name, const char* caption) { return named(new QCheckBox(text8(caption)), name); }

QLabel* label(const char* name, const char* caption) { return named(new QLabel(text8(caption)), name); }

}  // namespace

// The presenter's way to the widgets. Editable text in lists, check boxes, tabs and the header are
// handled here, the rest goes to FormView. It holds a plain reference to the window that owns it,
// so it must not be used after the window is gone.
class TForm_cennik_servisWindow::View final : public ServiceView {
  public:
    explicit View(TForm_cennik_servisWindow& window) : w_(window), form_(&window) {}

    // A list takes the text into its edit line with its signals blocked. setEditText does nothing
    // on a list that is not editable, such as CB_tlaciaren, whose choice is set with setItemIndex
    // instead.
    void setText(const std::string& name, const std::string& text) override {
        if (QComboBox* list = comboOrNull(name)) {
            const QSignalBlocker quiet(list);
            list->setEditText(toQString(text));
            return;
        }
        form_.setText(QString::fromStdString(name), text);
    }
    // For an editable list this is what stands in the edit line, which need not be one of its
    // items; otherwise it is the current item's text.
    std::string text(const std::string& name) const override {
        if (QComboBox* list = comboOrNull(name)) return fromQString(list->currentText());
        return form_.text(QString::fromStdString(name));
    }
    void setEnabled(const std::string& name, bool enabled) override { w_.widget(name)->setEnabled(enabled); }
    // The form listens to clicked, which setChecked does not emit, so a box set from here does not
    // run its click handler; the blocker also holds back toggled.
    void setChecked(const std::string& name, bool checked) override {
        QCheckBox* b = box(name);
        const QSignalBlocker quiet(b);
        b->setChecked(checked);
    }
    bool checked(const std::string& name) const override { return box(name)->isChecked(); }
    // Refilling drops both the selection and the typed text, so a caller that wants to keep a
    // choice must read it first and set it again afterwards.
    void setItems(const std::string& name, const std::vector<std::string>& items) override {
        form_.setItems(QString::fromStdString(name), items);
        // A list just filled has no entry chosen.
        form_.setItemIndex(QString::fromStdString(name), -1);
        QComboBox* list = combo(name);
        const QSignalBlocker quiet(list);
        // The edit line holds text of its own beside the items, so it is emptied too and text()
        // then returns an empty string.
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
            // Just the page that contains the target matches. For a control outside the tabs, such
            // as BitBtn_koniec, the current tab stays.
            if (w_.tabs_->widget(i)->isAncestorOf(target)) w_.tabs_->setCurrentIndex(i);
        }
        target->setFocus(Qt::OtherFocusReason);
    }
    // The presenter's side uses CR LF between lines and the editor LF, so the text is converted
    // here and back in headerText(): "A\r\nB" is shown as two lines and read back as "A\r\nB".
    void setHeaderText(const std::string& text) override {
        QString lines = toQString(text);
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        w_.findChild<QTextEdit*>(QStringLiteral("RE_hlavicka"))->setPlainText(lines);
    }
    std::string headerText() const override {
        QString lines = w_.findChild<QTextEdit*>(QStringLiteral("RE_hlavicka"))->toPlainText();
        // Relies on toPlainText() separating lines with a bare LF; a CR already there would be
        // doubled.
        lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        return fromQString(lines);
    }
    // Paths cross this interface in the file system's encoding, hence decodeName and encodeName
    // instead of the conversion used for field texts. No choice in the dialog gives nullopt, which
    // differs from an empty path.
    std::optional<std::string> chooseFile(const std::string& folder) override {
        const auto chosen = platform::qt::openFileDialog(QString(), QFile::decodeName(folder.c_str()),
                                                         QStringLiteral("*.*|*.*"));
        if (!chosen) return std::nullopt;
        return QFile::encodeName(*chosen).toStdString();
    }
    // Goes through the presenter's FormClose like the other ways of closing, so FormClose must not
    // call this itself or it would be entered again.
    void close() override { w_.tryClose(); }

  private:
    QCheckBox* box(const std::string& name) const {
        auto* found = qobject_cast<QCheckBox*>(w_.widget(name));
        if (!found) throw std::logic_error("not a check box: " + name);
        return found;
    }
    // Null both when the name is unknown and when it belongs to another kind of widget; setText()
    // and text() then fall back to FormView.
    QComboBox* comboOrNull(const std::string& name) const {
        return w_.findChild<QComboBox*>(QString::fromStdString(name));
    }
    QComboBox* combo(const std::string& name) const {
        QComboBox* found = comboOrNull(name);
        if (!found) throw std::logic_error("not a list: " + name);
        return found;
    }

    TForm_cennik_servisWindow& w_;
    platform::qt::FormView form_;
};

TForm_cennik_servisWindow::TForm_cennik_servisWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_cennik_servis"));
    setWindowTitle(text8("Cenník údržba"));
    build();
    view_ = std::make_unique<View>(*this);
    // Only edits and lists are filtered. The header's text editor is left out, so Enter still
    // starts a new line there.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child))
            child->installEventFilter(this);
    }
    // The lists' own line edits get the keys first.
    for (QComboBox* list : findChildren<QComboBox*>()) {
        // An edit already reached by the loop above does not get its keys twice: Qt keeps one
        // entry per filter object and just moves it to the front.
        if (list->lineEdit()) list->lineEdit()->installEventFilter(this);
    }
    // Each name must match one given in build(). The lambdas capture nothing, so they convert to
    // plain function pointers.
    const std::pair<const char*, void (*)(TForm_cennik_servis&)> clicks[] = {
        {"BitBtn_koniec", [](TForm_cennik_servis& p) { p.BitBtn_koniecClick(); }},
        {"BitBtn_mjvymaz", [](TForm_cennik_servis& p) { p.BitBtn_mjvymazClick(); }},
        {"BitBtn_vymazskupinu", [](TForm_cennik_servis& p) { p.BitBtn_vymazskupinuClick(); }},
        {"BitBtn_hlavicka", [](TForm_cennik_servis& p) { p.BitBtn_hlavickaClick(); }},
        {"BitBtn_lanfile", [](TForm_cennik_servis& p) { p.BitBtn_lanfileClick(); }},
        {"BitBtn_kvdesk", [](TForm_cennik_servis& p) { p.BitBtn_kvdeskClick(); }},
        {"CheckBox_lancennik", [](TForm_cennik_servis& p) { p.CheckBox_lancennikClick(); }},
        {"CB_pokladnik", [](TForm_cennik_servis& p) { p.CB_pokladnikClick(); }},
        {"BitBtn_nacitaj", [](TForm_cennik_servis& p) { p.BitBtn_nacitajClick(); }},
        {"BitBtn_nacitaj_ostatne", [](TForm_cennik_servis& p) { p.BitBtn_nacitaj_ostatneClick(); }},
    };
    for (const auto& [name, handler] : clicks) {
        // QAbstractButton covers push buttons and check boxes alike; CB_pokladnik is a check box
        // in spite of its prefix.
        auto* b = findChild<QAbstractButton*>(QString::fromLatin1(name));
        // presenter_ is read at the click, not here, so connecting before setPresenter() is fine.
        // The handler pointer is captured by value because the table ends with the constructor.
        connect(b, &QAbstractButton::clicked, this, guarded([this, handler] {
                    if (presenter_) handler(*presenter_);
                }));
    }
}

// Defined here, where View is a complete type, because unique_ptr needs that to delete it.
TForm_cennik_servisWindow::~TForm_cennik_servisWindow() = default;

ServiceView& TForm_cennik_servisWindow::view() { return *view_; }

// The order of the addTab calls fixes the numbers that setCurrentTab() takes: 0 eKASA, 1 Sklad, 2
// Informácia, 3 Pokladník, 4 Import/Export. Renaming a control here breaks its lookups elsewhere,
// which the compiler cannot notice.
void TForm_cennik_servisWindow::build() {
    auto* outer = new QVBoxLayout(this);
    tabs_ = named(new QTabWidget, "PageControl1");
    outer->addWidget(tabs_);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(button("BitBtn_koniec", "&Koniec"));
    outer->addLayout(bottom);

    // eKASA
    auto* ekasa = named(new QWidget, "Tab_ekasa");
    auto* ekasaGrid = new QGridLayout(ekasa);
    ekasaGrid->addWidget(label("Label5", "ID aplikácie RX7100N"), 0, 0);
    ekasaGrid->addWidget(edit("EditNameRXW", 60), 0, 1);
    ekasaGrid->addWidget(label("Label7", "ID okna  PPEKK"), 1, 0);
    ekasaGrid->addWidget(edit("EditNamePPEKK", 60), 1, 1);
    ekasaGrid->addWidget(check("ChBox_platidla", "Ponuka platidiel"), 2, 0, 1, 2);
    auto* tenders = named(new QGroupBox(text8("  Definícia platidiel  ")), "GroupBox5");
    auto* tenderGrid = new QGridLayout(tenders);
    for (int i = 0; i < kTenderCount; ++i) {
        tenderGrid->addWidget(new QLabel(QStringLiteral("%1.").arg(i + 1)), i % 5, (i / 5) * 2);
        // Names count from 0 and labels from 1, five rows to a column pair: for i = 7 the label
        // "8." goes to row 2, column 2, and Edit_plat7 to row 2, column 3.
        const std::string name = "Edit_plat" + std::to_string(i);
        tenderGrid->addWidget(edit(name.c_str(), 31), i % 5, (i / 5) * 2 + 1);
    }
    ekasaGrid->addWidget(tenders, 3, 0, 1, 2);
    // Row 4 is empty and takes the spare height, which keeps the fields together at the top.
    ekasaGrid->setRowStretch(4, 1);
    tabs_->addTab(ekasa, QStringLiteral("eKASA"));

    // Sklad
    auto* sklad = named(new QWidget, "Tab_sklad");
    auto* skladGrid = new QGridLayout(sklad);
    auto* groupBox = named(new QGroupBox(text8(" Skladové skupiny ")), "GroupBox2");
    auto* groupGrid = new QGridLayout(groupBox);
    groupGrid->addWidget(label("Label1", "Názov skladovej skupiny"), 0, 0);
    groupGrid->addWidget(edit("Edit_skladskupiny", 60), 1, 0);
    auto* groups = named(new QComboBox, "CB_skladskupiny");
    // Must precede lineEdit(), which is null while the list is not editable. NoInsert keeps Enter
    // from adding the typed text to the items.
    groups->setEditable(true);
    groups->setInsertPolicy(QComboBox::NoInsert);
    groups->lineEdit()->setMaxLength(60);
    groupGrid->addWidget(groups, 2, 0);
    groupGrid->addWidget(button("BitBtn_vymazskupinu", "&Vymaž"), 2, 1);
    skladGrid->addWidget(groupBox, 0, 0, 1, 3);
    auto* unitBox = named(new QGroupBox(text8(" Merné jednotky ")), "GroupBox3");
    auto* unitGrid = new QGridLayout(unitBox);
    unitGrid->addWidget(label("Label2", "Merné jednotky"), 0, 0);
    unitGrid->addWidget(edit("Edit_mj", 6), 1, 0);
    auto* units = named(new QComboBox, "CB_mj");
    units->setEditable(true);
    units->setInsertPolicy(QComboBox::NoInsert);
    // The same limit as Edit_mj, so neither field can hold a unit that is too long for the other.
    units->lineEdit()->setMaxLength(6);
    unitGrid->addWidget(units, 2, 0);
    unitGrid->addWidget(button("BitBtn_mjvymaz", "&Vymaž MJ"), 2, 1);
    skladGrid->addWidget(unitBox, 1, 0, 1, 3);
    skladGrid->addWidget(check("ChBox_pokladna", "Otvoriť pokladňu pri spustení"), 2, 0, 1, 3);
    skladGrid->addWidget(check("CheckBox_demo", "DEMO mód"), 3, 0, 1, 3);
    auto* lan = check("CheckBox_lancennik", "LAN mód");
    lan->setEnabled(false);
    skladGrid->addWidget(lan, 4, 0, 1, 3);
    skladGrid->addWidget(label("Label_lancennik", "Cesta k sieťovému cenníku"), 5, 0);
    auto* lanPath = edit("Edit_lancennik", 60);
    skladGrid->addWidget(lanPath, 5, 1);
    skladGrid->addWidget(button("BitBtn_lanfile", "&Nalistuj"), 5, 2);
    skladGrid->addWidget(label("Label_kvdesk", "Cesta k sieťovému manažéru"), 6, 0);
    auto* deskPath = edit("Edit_kvdesk", 60);
    skladGrid->addWidget(deskPath, 6, 1);
    skladGrid->addWidget(button("BitBtn_kvdesk", "&Nalistuj"), 6, 2);
    skladGrid->addWidget(label("Label_time_info", "Time LAN info"), 7, 0);
    skladGrid->addWidget(shortEdit("Edit_time_info"), 7, 1, Qt::AlignLeft);
    skladGrid->addWidget(label("Label_time_dc", "Time DC max"), 8, 0);
    skladGrid->addWidget(shortEdit("Edit_time_dc"), 8, 1, Qt::AlignLeft);
    skladGrid->addWidget(label("Label_time_dc_repeat", "Time DC"), 9, 0);
    skladGrid->addWidget(shortEdit("Edit_time_dc_repeat"), 9, 1, Qt::AlignLeft);
    skladGrid->setRowStretch(10, 1);
    // Room for a whole network path: the form sizes itself to its contents when it opens.
    for (auto* path : {lanPath, deskPath}) path->setMinimumWidth(path->fontMetrics().averageCharWidth() * 44);
    tabs_->addTab(sklad, QStringLiteral("Sklad"));

    // Informácia
    auto* info = named(new QWidget, "Tab_info");
    auto* infoGrid = new QGridLayout(info);
    auto* headerBox = named(new QGroupBox(text8(" Prevádzka podnikateľa")), "GroupBox6");
    auto* headerLayout = new QVBoxLayout(headerBox);
    auto* header = named(new QTextEdit, "RE_hlavicka");
    // Pasted text loses its formatting at once, as headerText() reads plain text only.
    header->setAcceptRichText(false);
    headerLayout->addWidget(header);
    headerLayout->addWidget(button("BitBtn_hlavicka", "&Hlavička"));
    infoGrid->addWidget(headerBox, 0, 0, 1, 2);
    auto* serviceBox = named(new QGroupBox(text8(" Servisná organizácia ")), "GroupBox4");
    auto* serviceGrid = new QGridLayout(serviceBox);
    serviceGrid->addWidget(label("Label3", "Názov organizácie"), 0, 0);
    serviceGrid->addWidget(edit("Edit_servis", 0), 0, 1);
    serviceGrid->addWidget(label("Label4", "Telefónny kontakt"), 1, 0);
    serviceGrid->addWidget(edit("Edit_telefon", 0), 1, 1);
    infoGrid->addWidget(serviceBox, 1, 0, 1, 2);
    infoGrid->addWidget(label("Label_model", "Model"), 2, 0);
    infoGrid->addWidget(named(new QComboBox, "CB_tlaciaren"), 2, 1);
    infoGrid->addWidget(label("Label_vc", "Výr. číslo"), 3, 0);
    infoGrid->addWidget(edit("Edit_vc", 0), 3, 1);
    tabs_->addTab(info, text8("Informácia"));

    // Pokladník
    auto* cashiers = named(new QWidget, "Tab_pokladnik");
    auto* cashierLayout = new QVBoxLayout(cashiers);
    cashierLayout->addWidget(check("CB_pokladnik", "Vyžadovať pokladníka"));
    auto* cashierBox = named(new QGroupBox(text8("  Definícia pokladníkov ")), "GroupBox1");
    auto* cashierGrid = new QGridLayout(cashierBox);
    for (int i = 0; i < kCashierCount; ++i) {
        cashierGrid->addWidget(new QLabel(QStringLiteral("%1.").arg(i + 1)), i, 0);
        // As with the tenders, the label counts from 1 and the name from 0: "1." stands beside
        // Edit_pokl0.
        const std::string name = "Edit_pokl" + std::to_string(i);
        cashierGrid->addWidget(edit(name.c_str(), 39), i, 1);
    }
    cashierLayout->addWidget(cashierBox);
    cashierLayout->addStretch();
    tabs_->addTab(cashiers, text8("Pokladník"));

    // Import/Export
    auto* import = named(new QWidget, "Tab_import");
    auto* importLayout = new QVBoxLayout(import);
    importLayout->addWidget(button("BitBtn_nacitaj", "&Načítaj cenník"));
    importLayout->addWidget(button("BitBtn_nacitaj_ostatne", "&Import"));
    auto* save = button("BitBtn_uloz", "&Ulož cenník do CSV");
    save->setEnabled(false);
    importLayout->addWidget(save);
    importLayout->addStretch();
    tabs_->addTab(import, QStringLiteral("Import/Export"));
}

// Searches the whole tree below the dialog, whichever tab is showing. It throws instead of
// returning null, so callers use the result unchecked.
QWidget* TForm_cennik_servisWindow::widget(const std::string& name) const {
    auto* found = findChild<QWidget*>(QString::fromStdString(name));
    if (!found) throw std::logic_error("the service form has no control " + name);
    return found;
}

// closing becomes false only when FormClose returns false, so without a presenter the form simply
// closes.
bool TForm_cennik_servisWindow::tryClose() {
    bool closing = true;
    if (presenter_) runGuarded([&] { closing = presenter_->FormClose(); });
    // The base version is named on purpose: this class's reject() calls tryClose() and would
    // recurse without end.
    if (closing) QDialog::reject();
    return closing;
}

void TForm_cennik_servisWindow::reject() { tryClose(); }

// The event is ignored in either case, since tryClose() hides the dialog itself when the presenter
// agrees; accepting it would close the window against a refusal.
void TForm_cennik_servisWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    tryClose();
}

void TForm_cennik_servisWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each showing reloads the fields; a window restored by the system is not a new showing.
    if (event->spontaneous()) return;
    if (presenter_) runGuarded([this] { presenter_->FormShow(); });
}

// Gets the keys that the focused control left unhandled, for example from a button. Escape is not
// passed to QDialog, which would reject the dialog; the presenter decides what it does.
void TForm_cennik_servisWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (presenter_) runGuarded([this] { presenter_->FormKeyDown(true); });
        return;
    }
    // Enter never presses a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(event);
}

// Turns a key press in an edit or list into one character and offers it to the presenter's
// KeyPress, which can set it to 0 to drop the key. Any other change has no effect on what is
// typed, because the widget still receives the original event.
bool TForm_cennik_servisWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !presenter_) return QDialog::eventFilter(watched, event);
    auto* press = static_cast<QKeyEvent*>(event);
    if (press->key() == Qt::Key_Escape) {
        runGuarded([this] { presenter_->FormKeyDown(true); });
        // Stopping the event here keeps it from going on to keyPressEvent(), which would report
        // the same Escape again.
        return true;
    }
    // A list's line edit speaks for its list.
    QObject* control = watched;
    // A key in the edit line of CB_mj is reported as "CB_mj". A plain edit's parent is a page or
    // group box, so it keeps its own name.
    if (auto* list = qobject_cast<QComboBox*>(watched->parent()); list && list->lineEdit() == watched)
        control = list;
    char key = 0;
    if (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) {
        key = '\r';
    } else if (press->key() == Qt::Key_Backspace) {
        key = '\b';
    } else if (press->text().size() == 1 && !(press->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // '7' (0x37) is passed as it is, while 'č' (0x10D) does not fit in a char and goes as
        // '\x01'; if KeyPress leaves that alone, the field still receives 'č'.
        const char16_t unit = press->text().at(0).unicode();
        // Characters beyond ASCII reach the filter as one that no time field takes.
        key = unit < 0x80 ? static_cast<char>(unit) : '\x01';
    } else {
        // Arrows, function keys and Ctrl or Alt combinations carry no single typed character, so
        // the widget gets them without the presenter being asked.
        return QDialog::eventFilter(watched, event);
    }
    // Kept because KeyPress may alter key; Enter has to be recognised afterwards whatever became
    // of it.
    const char typed = key;
    runGuarded([&] { presenter_->KeyPress(control->objectName().toStdString(), key); });
    if (key == 0) return true;
    if (typed == '\r') return true;  // no default button
    return QDialog::eventFilter(watched, event);
}

// The presenter is built from the window's view and the boxes, so both must stay declared before
// it in the struct. The window gets its presenter before FormCreate runs, so events raised from
// then on find it.
ServiceForm::ServiceForm(TSLM7100& main, ServiceTargets& targets, QWidget* parent)
    : window(parent), boxes(nullptr), presenter(main, targets, window.view(), boxes) {
    window.setPresenter(&presenter);
    presenter.FormCreate();
}

void ServiceForm::attach_import(TDM& dm) {
    import = std::make_unique<PriceListImport>(dm, boxes, import_view);
    // The presenter is given the object that this struct owns. A second call replaces that object,
    // so the new one has to be handed over each time.
    presenter.attach_import(*import);
}

// The size is settled first because the centred position is computed from it. exec() then shows
// the form, which runs FormShow, and returns once the form has closed.
void open_service_form(ServiceForm& form, const WindowRect& over) {
    form.window.adjustSize();
    const WindowRect place = centred_over(over, form.window.width(), form.window.height());
    form.window.move(place.left, place.top);
    form.window.exec();
}

}  // namespace pos::ui
