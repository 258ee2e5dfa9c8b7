/*
 * Ties the settings dialog's widgets to its presenter in both directions. The presenter reads and
 * writes controls by name, and find() or the form view turns the name into a widget. Qt signals,
 * key presses and focus moves travel the other way, as presenter calls run under a guard that
 * keeps exceptions out of Qt's event loop. The constructor builds the form and installs the event
 * filter, then bind() stores the presenter and connects the signals; until then the event handlers
 * skip the presenter. Small records of the last card, column ranges, path bytes and row check
 * states separate real changes from echoes.
 */
#include "bridge/ui/SettingsWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <stdexcept>

#include "bridge/forms/IdentityCard.h"
#include "bridge/forms/SettingsPresenter.h"
#include "bridge/ui/MainWindow.h"
#include "platform/qt/Binder.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/StyleManager.h"
#include "platform/qt/ToggleSwitch.h"
#include "platform/qt/UiTrace.h"
#include "ui_SettingsWindow.h"

using zelvo::forms::SettingsPresenter;

namespace zelvo::ui {

namespace {

QString qname(const std::string& name) { return QString::fromStdString(name); }

// Key codes of the class library for the keys the dialog's handlers look at.
// The control an event belongs to: an editable combo box's own line edit counts as the combo box.
QString controlName(QObject* object) {
    // Key and focus events can arrive at the unnamed inner edit, so without this step a comparison
    // with the combo box's name would miss them.
    if (object && object->objectName().isEmpty() && qobject_cast<QComboBox*>(object->parent()))
        return object->parent()->objectName();
    return object ? object->objectName() : QString();
}

// Escape becomes 27, and Return and keypad Enter both become 13; any other key keeps its Qt value,
// so Qt::Key_A stays 65. The result travels through previewKey, where 0 means that the key was
// taken.
int keyCode(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        default:
            return qtKey;
    }
}

// The width at which a line edit shows `text` whole in its current font and style: the text, the
// edit's text margins, the two pixels a side it keeps inside its frame and the cursor, then the frame.
int lineEditWidthFor(const QLineEdit* edit, const QString& text) {
    // The style works from this option, so it needs the widget's state and the frame width. With
    // 140 pixels of text and no margins the contents are 140 + 4 + 1 = 145; a style that adds a
    // frame of 2 on both sides then returns 149.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    const QMargins margins = edit->textMargins();
    const QFontMetrics metrics = edit->fontMetrics();
    const QSize contents(metrics.horizontalAdvance(text) + margins.left() + margins.right() + 2 * 2 + 1,
                         metrics.height());
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, edit).width();
}

}  // namespace

// setupUi runs inside the initializer of view_, through the comma operator, so the controls exist
// before the form view receives the dialog. This relies on ui_ being declared before view_ in the
// class.
SettingsWindow::SettingsWindow(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::SettingsWindow>()), view_((ui_->setupUi(this), this)) {
    // Qt::CustomizeWindowHint turns off the default title bar hints, so the title, system menu and
    // close button have to be named here one by one.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // The object name is what lets setTimerEnabled and timerEnabled find this timer. It is not
    // started here; once enabled it fires every 3 seconds until it is stopped.
    timerImg_ = new QTimer(this);
    timerImg_->setObjectName(QStringLiteral("timerImg"));
    timerImg_->setInterval(3000);
    ui_->Image1->setPixmap(productLogo(QColor(0, 90, 160), 96));
    // One validator, owned by the dialog, serves all edits marked in the form. The pattern also
    // accepts an empty text, and it restrains typing, not texts set by code.
    const auto digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (auto* edit : findChildren<QLineEdit*>())
        if (edit->property("digitsOnly").toBool()) edit->setValidator(digits);
    // The filter goes on the widgets that exist now, including the inner edits of combo boxes. A
    // widget created later needs its own installEventFilter call, or its keys and focus moves
    // never reach eventFilter.
    for (auto* widget : findChildren<QWidget*>()) {
        if (widget->property("hiddenAtStart").toBool()) widget->hide();
        widget->installEventFilter(this);
    }
    auto* header = ui_->listViewTcpServer->header();
    header->setSectionsClickable(false);
    header->setStretchLastSection(false);
    // The inner resizeSection raises this signal again, but then the size already lies in the
    // range and the recursion ends. With a range of 50 to 200, a drag to 260 is set back to 200
    // and the nested call changes nothing. A column without a recorded range is left alone.
    connect(header, &QHeaderView::sectionResized, this, [this, header](int column, int, int size) {
        const auto range = columnRanges_.find({ui_->listViewTcpServer->objectName(), column});
        if (range == columnRanges_.end()) return;
        const int clamped = std::clamp(size, range->second.first, range->second.second);
        if (clamped != size) header->resizeSection(column, clamped);
    });
    fitBarcodeField();
}

void SettingsWindow::fitBarcodeField() {
    // Four items as the default writes them, each as wide as any other.
    QLineEdit* edit = ui_->editBcParams;
    // The measured width is always the minimum, and the maximum never falls below it. A need of
    // 132 allows 132 to 150, while a need of 170 fixes the field at 170.
    const int width = lineEditWidthFor(edit, QStringLiteral("0x02,0x01,0x28,0x02"));
    edit->setMinimumWidth(width);
    edit->setMaximumWidth(std::max(width, kBarcodeFieldWidth));
}

// Defined here because the header only forward-declares Ui::SettingsWindow, and unique_ptr needs
// the complete type to delete it.
SettingsWindow::~SettingsWindow() = default;

// Finds a control by name and type, and throws instead of returning null, so callers use the
// result unchecked. The dialog itself is tested first because findChild searches descendants only.
// A control of that name but another type counts as missing.
template <typename T>
T* SettingsWindow::find(const std::string& name) const {
    if (name == objectName().toStdString()) {
        if (auto* self = qobject_cast<T*>(const_cast<SettingsWindow*>(this))) return self;
    }
    if (auto* w = findChild<T*>(qname(name))) return w;
    throw std::logic_error("formConfig has no suitable control " + name);
}

// Call this once: a second call would connect the signals again and run each handler twice. The
// dialog does not own the presenter, and the connected handlers use the pointer without a null
// check, so it must outlive their last call.
void SettingsWindow::bind(SettingsPresenter* presenter) {
    presenter_ = presenter;
    connectHandlers();
    connectIntakeHandlers();
}

void SettingsWindow::connectHandlers() {
    using platform::qt::guarded;
    // find() throws while binding if a button is missing from the form, so a renamed button shows
    // up here and not at the first click. Each lambda keeps its own copy of the name for
    // navigate().
    for (const char* button :
         {"btnListener", "btnConnection", "btnEKasa", "btnDphEmail", "btnKv7100", "btnRound", "btnUser",
          "btnExpert", "btnFiles", "btnTcpServer", "btnEKv7100Settings", "btnHeaderFooter", "btnTenders"}) {
        const std::string name = button;
        connect(find<QAbstractButton>(name), &QAbstractButton::clicked, this,
                guarded([this, name](bool) { navigate(name); }));
    }
    connect(ui_->btnEkasaUser, &QAbstractButton::clicked, this,
            guarded([this] { presenter_->btnEkasaUserClick(); }));
    connect(ui_->btnEkasaImport, &QAbstractButton::clicked, this,
            guarded([this] { presenter_->btnEkasaImportClick(); }));
    // currentChanged reports only the new index, so the old one is kept in shownCard_, which is
    // seeded before connecting. It is updated before the presenter runs: on a move from card 0 to
    // 3, a handler that goes on to card 5 causes a nested report of 3 to 5, not 0 to 5.
    shownCard_ = ui_->cpanelConfig->currentIndex();
    connect(ui_->cpanelConfig, &QStackedWidget::currentChanged, this, guarded([this](int index) {
                const std::string previous = cardName("cpanelConfig", shownCard_);
                shownCard_ = index;
                presenter_->cpanelConfigCardChange(previous, cardName("cpanelConfig", index));
            }));
    // activated is emitted for the operator's choice only, so an index set by code does not come
    // back to the presenter as a selection.
    connect(ui_->comboLang, &QComboBox::activated, this, guarded([this] { presenter_->comboLangSelect(); }));
    connect(ui_->comboUserName, &QComboBox::activated, this,
            guarded([this] { presenter_->comboUserNameChange(); }));
    connect(ui_->buttonLogin, &QAbstractButton::clicked, this,
            guarded([this] { presenter_->buttonLogInClick(); }));
    connect(ui_->Button2, &QAbstractButton::pressed, this,
            guarded([this] { presenter_->Button2MouseDown(); }));
    connect(ui_->Button2, &QAbstractButton::released, this,
            guarded([this] { presenter_->Button2MouseUp(); }));
    // These switches share one presenter handler, which can tell them apart only by the name
    // passed along.
    for (const char* name : {"swFiles", "swConnection", "swEKasa", "swDPH", "swEmail", "swRound", "swUsers",
                             "swExpert", "swKv7100Right"}) {
        const std::string sender = name;
        connect(find<platform::qt::ToggleSwitch>(sender), &platform::qt::ToggleSwitch::switchedByOperator,
                this, guarded([this, sender](bool) { presenter_->swConnectionClick(sender); }));
    }
    connect(timerImg_, &QTimer::timeout, this, guarded([this] { presenter_->timerImgTimer(); }));
    connect(ui_->btnListAuth, &QAbstractButton::clicked, this,
            guarded([this] { presenter_->identityCard().btnListAuthClick(); }));
    connect(ui_->btnListIdentify, &QAbstractButton::clicked, this,
            guarded([this] { presenter_->identityCard().btnListIdentifyClick(); }));
    connect(ui_->btnLoadImport, &QAbstractButton::clicked, this,
            guarded([this] { presenter_->identityCard().btnLoadImportClick(); }));
    connect(ui_->btnWriteImport, &QAbstractButton::clicked, this,
            guarded([this] { presenter_->identityCard().btnWriteImportClick(); }));
    connect(ui_->btnRefreshAuth, &QAbstractButton::clicked, this,
            guarded([this] { presenter_->identityCard().btnRefreshAuthClick(); }));
    // Only the operator's toggles reach the handler; the card's fill sets the switch without a click.
    connect(ui_->swException, &platform::qt::ToggleSwitch::switchedByOperator, this,
            guarded([this](bool) { presenter_->swExceptionClick(); }));
    connect(ui_->btnTestSerial, &QAbstractButton::clicked, this,
            guarded([this] { presenter_->btnTestSerialClick(); }));
    connect(ui_->btnSendQorvCmd, &QAbstractButton::clicked, this,
            guarded([this] { presenter_->btnSendQorvCmdClick(); }));
    connect(ui_->comboCustomSeq, &QComboBox::activated, this,
            guarded([this] { presenter_->comboCustomSeqChange(); }));
}

// Picks the presenter handler a group of buttons shares and passes the button's name on. The last
// branch takes whatever is not listed above it, so a button newly added to the loop in
// connectHandlers lands in btnListenerClick unless it gets a case here.
void SettingsWindow::navigate(const std::string& button) {
    if (button == "btnConnection")
        presenter_->btnConnectionClick(button);
    else if (button == "btnFiles" || button == "btnTcpServer")
        presenter_->btnTcpServerClick(button);
    else if (button == "btnEKv7100Settings" || button == "btnHeaderFooter" || button == "btnTenders")
        presenter_->btnHeaderFooterClick(button);
    else
        presenter_->btnListenerClick(button);
}

void SettingsWindow::setText(const std::string& name, const std::string& text) {
    if (QLineEdit* edit = pathEdit(name)) {
        // Path texts are bytes in the system's file name encoding, so they bypass the form view's
        // conversion.
        edit->setText(QFile::decodeName(QByteArray::fromStdString(text)));
        edit->setCursorPosition(0);
        // The shown text is read back from the edit, since the edit may alter what it is given,
        // for example by a length limit. text() later compares against exactly this value.
        pathBytes_[name] = {text, edit->text()};
        if (platform::qt::UiTrace::active())
            platform::qt::UiTrace::write({QStringLiteral("text"), objectName(), qname(name), edit->text()});
        return;
    }
    view_.setText(qname(name), text);
}

// An untouched path edit returns the bytes it was filled with, because decoding and encoding need
// not round-trip. Where file names are UTF-8, a stray byte E9 is shown as a replacement character
// and would be encoded as EF BF BD, which names another file. Once the shown text differs, the
// edit's own text is encoded.
std::string SettingsWindow::text(const std::string& name) const {
    if (const QLineEdit* edit = pathEdit(name)) {
        const auto filled = pathBytes_.find(name);
        if (filled != pathBytes_.end() && filled->second.second == edit->text()) return filled->second.first;
        return QFile::encodeName(edit->text()).toStdString();
    }
    return view_.text(qname(name));
}

// Hands the text over as UTF-16, without the conversion to a byte string that text() ends in.
std::u16string SettingsWindow::typedText(const std::string& name) const {
    return view_.qtext(qname(name)).toStdU16String();
}

void SettingsWindow::setLabelText(const std::string& edit, const std::string& text) {
    view_.setText(qname(edit + "Label"), text);
}

// The label is found by name, so "editTcpIp" leads to "editTcpIpLabel". It must also be the edit's
// buddy in the form; a label that merely has the right name is rejected with an exception.
std::string SettingsWindow::labelText(const std::string& edit) const {
    auto* label = find<QLabel>(edit + "Label");
    if (label->buddy() != find<QWidget>(edit)) throw std::logic_error(edit + " has no attached label");
    return platform::qt::fromQString(label->text());
}

// Setting the state by code emits no clicked signal, so filling the dialog does not run the click
// handlers.
void SettingsWindow::setChecked(const std::string& name, bool checked) {
    find<QAbstractButton>(name)->setChecked(checked);
}

bool SettingsWindow::checked(const std::string& name) const {
    return find<QAbstractButton>(name)->isChecked();
}

void SettingsWindow::setEnabled(const std::string& name, bool enabled) {
    view_.setEnabled(qname(name), enabled);
}

// Reports the effective state: a control inside a disabled parent counts as disabled even if it
// was never disabled itself.
bool SettingsWindow::enabled(const std::string& name) const { return find<QWidget>(name)->isEnabled(); }

void SettingsWindow::setVisible(const std::string& name, bool visible) {
    view_.setVisible(qname(name), visible);
}

// Tests the control's own hidden flag, not whether it is on screen. A control therefore counts as
// visible before the dialog is shown, or while its card is not the current one.
bool SettingsWindow::visible(const std::string& name) const { return !find<QWidget>(name)->isHidden(); }

void SettingsWindow::bringToFront(const std::string& name) { find<QWidget>(name)->raise(); }

void SettingsWindow::setFocus(const std::string& name) {
    find<QWidget>(name)->setFocus(Qt::OtherFocusReason);
}

// A control that really holds the focus gets a FocusOut event from this, so its exit handler in
// eventFilter runs as if the operator had left it.
void SettingsWindow::clearFocus() {
    if (QWidget* focused = focusWidget()) focused->clearFocus();
}

void SettingsWindow::setPasswordShown(const std::string& edit, bool shown) {
    find<QLineEdit>(edit)->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
}

void SettingsWindow::setItems(const std::string& name, const std::vector<std::string>& items) {
    view_.setItems(qname(name), items);
}

std::vector<std::string> SettingsWindow::items(const std::string& name) const {
    auto* combo = find<QComboBox>(name);
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(platform::qt::fromQString(combo->itemText(i)));
    return items;
}

void SettingsWindow::setItemIndex(const std::string& name, int index) {
    view_.setItemIndex(qname(name), index);
}

int SettingsWindow::itemIndex(const std::string& name) const { return view_.itemIndex(qname(name)); }

// A change to another card raises currentChanged, so the presenter's card handler runs for moves
// made by code too; selecting the current card again raises nothing.
void SettingsWindow::setActiveCard(const std::string& panel, int index) {
    find<QStackedWidget>(panel)->setCurrentIndex(index);
}

int SettingsWindow::activeCard(const std::string& panel) const {
    return find<QStackedWidget>(panel)->currentIndex();
}

// An index outside the stack, such as the -1 of an empty one, gives an empty name.
std::string SettingsWindow::cardName(const std::string& panel, int index) const {
    QWidget* card = find<QStackedWidget>(panel)->widget(index);
    return card ? card->objectName().toStdString() : std::string();
}

// A control without a "Tag" property yields 0, the same as one tagged 0.
int SettingsWindow::tag(const std::string& name) const {
    return find<QObject>(name)->property("Tag").toInt();
}

bool SettingsWindow::isSpeedButton(const std::string& name) const {
    return qobject_cast<QToolButton*>(find<QWidget>(name)) != nullptr;
}

int SettingsWindow::width(const std::string& name) const { return find<QWidget>(name)->width(); }

int SettingsWindow::columnWidth(const std::string& list, int column) const {
    return find<QTreeWidget>(list)->header()->sectionSize(column);
}

// The range is recorded before the resize, so the constructor's handler for listViewTcpServer
// already applies it to the width set here: with 80 to 200, a request for 250 ends at 200. The
// minimum must not exceed the maximum, as std::clamp requires.
void SettingsWindow::setColumnWidth(const std::string& list, int column, int minimum, int maximum,
                                    int width) {
    auto* tree = find<QTreeWidget>(list);
    columnRanges_[{tree->objectName(), column}] = {minimum, maximum};
    tree->header()->resizeSection(column, width);
}

void SettingsWindow::setTimerEnabled(const std::string& name, bool enabled) {
    auto* timer = findChild<QTimer*>(qname(name));
    if (!timer) throw std::logic_error("formConfig has no timer " + name);
    // Starting a timer that already runs restarts its interval from zero.
    if (enabled)
        timer->start();
    else
        timer->stop();
}

bool SettingsWindow::timerEnabled(const std::string& name) const {
    auto* timer = findChild<QTimer*>(qname(name));
    if (!timer) throw std::logic_error("formConfig has no timer " + name);
    return timer->isActive();
}

std::string SettingsWindow::activeStyleName() const {
    return platform::qt::fromQString(platform::qt::StyleManager::activeStyleName());
}

bool SettingsWindow::trySetStyle(const std::string& name) {
    return platform::qt::StyleManager::trySetStyle(platform::qt::toQString(name), true);
}

// Blocks in exec() until the dialog closes. If it is already open, it is only brought to the
// front, which avoids a nested event loop.
void SettingsWindow::showModal() {
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    // Centers the dialog in the primary screen's usable area. For an area of 1920 by 1080 at the
    // origin and a dialog of 800 by 600, (959, 539) minus (399, 299) puts the top left corner at
    // (560, 240).
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    exec();
}

// reject() leads to done(), so the presenter's FormClose is asked here as well and may keep the
// dialog open.
void SettingsWindow::close() { reject(); }

void SettingsWindow::setLines(const std::string& memo, const std::vector<std::u16string>& lines) {
    QStringList texts;
    for (const auto& line : lines) texts.append(QString::fromStdU16String(line));
    const QString text = texts.join(u'\n');
    find<QPlainTextEdit>(memo)->setPlainText(text);
    if (platform::qt::UiTrace::active())
        platform::qt::UiTrace::write({QStringLiteral("text"), objectName(), qname(memo), text});
}

std::vector<std::u16string> SettingsWindow::lines(const std::string& memo) const {
    const QString text = find<QPlainTextEdit>(memo)->toPlainText();
    std::vector<std::u16string> lines;
    // Splitting an empty text would give one empty line, so an empty memo is returned as no lines.
    // A memo filled with a single empty line therefore also reads back as none.
    if (text.isEmpty()) return lines;
    for (const QString& line : text.split(u'\n')) lines.push_back(line.toStdU16String());
    return lines;
}

// A marked path edit goes through text() to keep its original bytes; any other edit is encoded as
// a file name from what it shows.
std::string SettingsWindow::filePath(const std::string& edit) const {
    if (pathEdit(edit)) return text(edit);
    return QFile::encodeName(find<QLineEdit>(edit)->text()).toStdString();
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored, and must not run FormShow again.
    if (!event->spontaneous() && presenter_) platform::qt::runGuarded([this] { presenter_->FormShow(); });
}

// Closing by accept, reject or the title bar passes through here, which lets FormClose veto it.
// The flag starts as true so that a FormClose that throws does not leave the dialog impossible to
// close.
void SettingsWindow::done(int result) {
    bool closes = true;
    if (presenter_) platform::qt::runGuarded([this, &closes] { closes = presenter_->FormClose(); });
    if (closes) QDialog::done(result);
}

// The presenter takes a key by setting it to 0. FormKeyDown comes first, and the control's own
// handler runs only if the key is still there: Enter in editLoginPass arrives as 13, and once
// either handler zeroes it the caller drops the event. The callers make sure that presenter_ is
// set.
bool SettingsWindow::previewKey(QKeyEvent* event, QObject* watched) {
    int key = keyCode(event->key());
    platform::qt::runGuarded([this, &key] { presenter_->FormKeyDown(key); });
    const QString control = controlName(watched);
    if (key != 0 && control == QLatin1String("editLoginPass"))
        platform::qt::runGuarded([this, &key] { presenter_->editLoginPassKeyPress(key); });
    else if (key != 0 && control == QLatin1String("comboLoginName"))
        platform::qt::runGuarded([this, &key] { presenter_->comboLoginNameKeyPress(key); });
    return key == 0;
}

// Sees events of the watched widgets before they do; returning true swallows the event. The style
// box's Enter is handled ahead of the key preview, so FormKeyDown does not get it. An ignored key
// climbs through the parents, which are watched too, and the focusWidget() test keeps it from
// being previewed for each of them. Focus events are only observed and still reach their control.
bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    // A style or font of another size changes what the barcode field needs.
    if (watched == ui_->editBcParams &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        fitBarcodeField();
    // Enter in the style box is taken here, before the combo box turns it into a second activation.
    if (event->type() == QEvent::KeyPress && presenter_ &&
        (watched == ui_->comboStyle || watched == ui_->comboStyle->lineEdit())) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            platform::qt::runGuarded([this] { presenter_->comboStyleChange("comboStyle"); });
            return true;
        }
    }
    // A name typed but not confirmed is dropped on leaving the box; the combo box would otherwise
    // activate the item it matches. The focus belongs to the combo box, which hands it to its edit.
    if (event->type() == QEvent::FocusOut &&
        (watched == ui_->comboStyle || watched == ui_->comboStyle->lineEdit())) {
        const int current = ui_->comboStyle->currentIndex();
        // With no current item the box is emptied.
        ui_->comboStyle->setEditText(current >= 0 ? ui_->comboStyle->itemText(current) : QString());
    }
    // The focused control's key reaches the form first; a key for the form itself comes through
    // keyPressEvent.
    if (event->type() == QEvent::KeyPress && presenter_ && watched != this && watched == focusWidget() &&
        previewKey(static_cast<QKeyEvent*>(event), watched))
        return true;
    // The handlers named here run whatever took the focus, even another window; the reason is
    // weighed only for the controls passed to intakeFocusOut.
    if (event->type() == QEvent::FocusOut && presenter_) {
        const QString control = controlName(watched);
        if (control == QLatin1String("comboLoginName") || control == QLatin1String("comboUserName")) {
            const std::string sender = control.toStdString();
            platform::qt::runGuarded([this, &sender] { presenter_->comboLoginNameExit(sender); });
        } else if (control == QLatin1String("editUserPass")) {
            platform::qt::runGuarded([this] { presenter_->editUserPassExit(); });
        } else if (control == QLatin1String("editTcpIp")) {
            platform::qt::runGuarded([this] { presenter_->editTcpIpExit(); });
        } else if (control == QLatin1String("editOutWidth")) {
            platform::qt::runGuarded([this] { presenter_->editOutWidthExit("editOutWidth"); });
        } else if (control == QLatin1String("editSumOutWidth")) {
            platform::qt::runGuarded([this] { presenter_->editSumOutWidthExit("editSumOutWidth"); });
        } else {
            intakeFocusOut(control, static_cast<QFocusEvent*>(event)->reason());
        }
    }
    if (event->type() == QEvent::FocusIn && presenter_) {
        const QString control = controlName(watched);
        if (control == QLatin1String("comboComPort")) {
            platform::qt::runGuarded([this] { presenter_->comboComPortEnter(); });
        } else if (control == QLatin1String("memoCustomHeader") ||
                   control == QLatin1String("memoCustomFooter")) {
            const std::string sender = control.toStdString();
            platform::qt::runGuarded([this, &sender] { presenter_->memoCustomHeaderEnter(sender); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A taken key must not reach QDialog, which would close the dialog on Escape or press the default
// button on Enter.
void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    if (presenter_ && previewKey(event)) return;
    QDialog::keyPressEvent(event);
}

void SettingsWindow::connectIntakeHandlers() {
    using platform::qt::guarded;
    const std::pair<QAbstractButton*, void (SettingsPresenter::*)()> buttons[] = {
        {ui_->btnRegisterMsg, &SettingsPresenter::btnRegisterMsgClick},
        {ui_->btnInputDial, &SettingsPresenter::btnInputDialClick},
        {ui_->btnOutputDial, &SettingsPresenter::btnOutputDialClick},
        {ui_->btnInfoDial, &SettingsPresenter::btnInfoDialClick},
        {ui_->btnAddIp, &SettingsPresenter::btnAddIpClick},
        {ui_->btnDeleteIp, &SettingsPresenter::btnDeleteIpClick}};
    for (const auto& button : buttons) {
        // The handler is copied because the lambda outlives this local table.
        const auto handler = button.second;
        connect(button.first, &QAbstractButton::clicked, this,
                guarded([this, handler](bool) { std::invoke(handler, presenter_); }));
    }
    connect(ui_->btnSaveConfig, &QAbstractButton::clicked, this,
            guarded([this](bool) { presenter_->btnSaveConfigClick("btnSaveConfig"); }));
    // Qt emits released before clicked, so on a normal click this handler runs ahead of
    // btnSaveConfigClick. It also runs when the pointer is dragged off the pressed button, and
    // then no click follows.
    connect(ui_->btnSaveConfig, &QAbstractButton::released, this,
            guarded([this] { presenter_->btnSaveConfigMouseUp(); }));
    const std::pair<QAbstractButton*, void (SettingsPresenter::*)(const std::string&)> deviceWrites[] = {
        {ui_->btnSetTenders, &SettingsPresenter::btnSetTendersClick},
        {ui_->btnTenderDefault, &SettingsPresenter::btnTenderDefaultClick},
        {ui_->btnSaveDph, &SettingsPresenter::btnSaveDphClick}};
    const std::pair<QAbstractButton*, void (SettingsPresenter::*)(const std::string&)> expert[] = {
        {ui_->btnSetTest, &SettingsPresenter::btnSetTestClick},
        {ui_->btnTestDrawer, &SettingsPresenter::btnTestDrawerClick},
        {ui_->btnFixReceipt, &SettingsPresenter::btnFixReceiptClick},
        {ui_->btnGetErrCode, &SettingsPresenter::btnGetErrCodeClick}};
    // The init-capture copies the handler into the lambda, since a structured binding cannot be
    // captured directly before C++20.
    for (const auto& [button, handler] : expert) {
        const std::string sender = button->objectName().toStdString();
        connect(button, &QAbstractButton::clicked, this, guarded([this, handler = handler, sender](bool) {
                    std::invoke(handler, presenter_, sender);
                }));
    }
    // A style applies once chosen from the list or confirmed with Enter (eventFilter), never on each
    // keystroke.
    ui_->comboStyle->setInsertPolicy(QComboBox::NoInsert);
    connect(ui_->comboStyle, &QComboBox::activated, this,
            guarded([this] { presenter_->comboStyleChange("comboStyle"); }));
    for (const auto& [button, handler] : deviceWrites) {
        const std::string sender = button->objectName().toStdString();
        connect(button, &QAbstractButton::clicked, this, guarded([this, handler = handler, sender](bool) {
                    std::invoke(handler, presenter_, sender);
                }));
    }
    // Any change of an item comes here; only a box that changed reaches the presenter. The state the
    // caption was last made for rides along in the item.
    connect(ui_->listViewTcpServer, &QTreeWidget::itemChanged, this,
            guarded([this](QTreeWidgetItem* item, int column) {
                // Ticking a row that was stored as false gives checked true, so the new state is
                // written first and the presenter is called after it. The write itself, and a
                // caption the presenter then sets, raise itemChanged again, but now the stored
                // state matches and the handler returns. Writing it after the call would let the
                // caption change start the handler over.
                const bool checked = item->checkState(0) == Qt::Checked;
                const QVariant shown = item->data(0, Qt::UserRole);
                if (column != 0 || (shown.isValid() && shown.toBool() == checked)) return;
                item->setData(0, Qt::UserRole, checked);
                presenter_->listViewTcpServerItemChecked(ui_->listViewTcpServer->indexOfTopLevelItem(item));
            }));
}

void SettingsWindow::intakeFocusOut(const QString& control, Qt::FocusReason reason) {
    // Only the focus moving to another control counts, not the window or a menu taking it away.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    const std::string sender = control.toStdString();
    if (control == QLatin1String("editTcpIpv4") || control == QLatin1String("editTcpIpv6")) {
        platform::qt::runGuarded([this, &sender] { presenter_->editTcpIpv6Exit(sender); });
    } else if (control == QLatin1String("editHttpResTime")) {
        platform::qt::runGuarded([this] { presenter_->editHttpResTimeExit(); });
    } else {
        // The presenter's own list decides which edits get this exit handler; a control that is
        // not in it is ignored.
        const auto& edits = SettingsPresenter::numericEdits();
        if (std::find(edits.begin(), edits.end(), sender) != edits.end())
            platform::qt::runGuarded([this, &sender] { presenter_->editTcpPortExit(sender); });
    }
}

// Returns null instead of throwing, because setText and text ask this for any control and fall
// back to the form view.
QLineEdit* SettingsWindow::pathEdit(const std::string& name) const {
    auto* edit = findChild<QLineEdit*>(qname(name));
    return edit && edit->property("filePath").toBool() ? edit : nullptr;
}

// topLevelItem gives null for a negative or too large index; throwing here spares the row methods
// their own check.
QTreeWidgetItem* SettingsWindow::row(const std::string& list, int row) const {
    QTreeWidgetItem* item = find<QTreeWidget>(list)->topLevelItem(row);
    if (!item) throw std::logic_error(list + " has no row " + std::to_string(row));
    return item;
}

int SettingsWindow::rowCount(const std::string& list) const {
    return find<QTreeWidget>(list)->topLevelItemCount();
}

void SettingsWindow::addRow(const std::string& list, const std::string& caption, const std::string& subItem,
                            bool checked) {
    // The item is completed before it joins the tree, so none of these settings raises itemChanged
    // and filling the list does not look like the operator ticking boxes. The stored state must
    // equal the check state for the same reason. The tree owns the item once it is added.
    auto* item = new QTreeWidgetItem({platform::qt::toQString(caption), platform::qt::toQString(subItem)});
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    item->setData(0, Qt::UserRole, checked);
    find<QTreeWidget>(list)->addTopLevelItem(item);
}

// Deleting the item also takes it out of the tree, and later rows move up by one: after row 1 is
// deleted, the former row 2 is row 1.
void SettingsWindow::deleteRow(const std::string& list, int index) { delete row(list, index); }

std::string SettingsWindow::rowCaption(const std::string& list, int index) const {
    return platform::qt::fromQString(row(list, index)->text(0));
}

void SettingsWindow::setRowCaption(const std::string& list, int index, const std::string& caption) {
    row(list, index)->setText(0, platform::qt::toQString(caption));
}

std::string SettingsWindow::rowSubItem(const std::string& list, int index) const {
    return platform::qt::fromQString(row(list, index)->text(1));
}

bool SettingsWindow::rowChecked(const std::string& list, int index) const {
    return row(list, index)->checkState(0) == Qt::Checked;
}

// Returns -1 when nothing is selected, which setSelectedRow accepts as a request to clear the
// selection.
int SettingsWindow::selectedRow(const std::string& list) const {
    auto* tree = find<QTreeWidget>(list);
    const auto selected = tree->selectedItems();
    return selected.isEmpty() ? -1 : tree->indexOfTopLevelItem(selected.first());
}

// The old selection is cleared before the index is looked up, so an index past the end throws with
// nothing selected.
void SettingsWindow::setSelectedRow(const std::string& list, int index) {
    auto* tree = find<QTreeWidget>(list);
    tree->clearSelection();
    if (index < 0) return;
    QTreeWidgetItem* item = row(list, index);
    tree->setCurrentItem(item);
    item->setSelected(true);
}

}  // namespace zelvo::ui
