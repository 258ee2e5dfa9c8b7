/*
 * Shows the stock list beside the card of the chosen item and passes what the user does to the
 * presenter. A table model reads the rows straight from the query, a delegate paints them, and the
 * nested View lets the presenter reload the list, size it and close the window. Moving through the
 * list reports the row to the presenter, while listChanged moves the grid to the query's record,
 * with a flag that keeps the second from being taken for the first. Keys are filtered before the
 * fields see them, so the presenter can swallow or replace them. Several handlers use the
 * presenter untested, so it has to be set before the window is used.
 */
#include "pos/ui/StockCardsWindow.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <array>
#include <cstdio>
#include <stdexcept>

#include "platform/qt/Binder.h"
#include "platform/qt/Guarded.h"
#include "pos/ui/Colours.h"
#include "pos/ui/GridLook.h"
#include "pos/ui/NamedWidgets.h"
#include "ui_StockCardsWindow.h"

using pos::forms::SalesScreenPort;
using pos::forms::StockCardsKey;
using pos::forms::StockCardsPresenter;
using pos::forms::StockCardsView;
using pos::forms::WindowRect;

using pos::data::float_to_text;
using pos::data::TDM;
using pos::data::TQuery;
namespace tables = platform::tables;

namespace pos::ui {

using platform::qt::fromQString;
using platform::qt::guarded;
using platform::qt::runGuarded;
using platform::qt::toQString;

namespace {

const QColor kBackground(223, 227, 235);
constexpr int kColumns = 5;
// The starting widths in pixels. Saved widths replace them when the window is shown.
constexpr int kDesignedWidths[kColumns] = {203, 97, 96, 71, 98};
// A role of this list's own, from the range Qt leaves to applications. The delegate asks for it on
// the selected row.
constexpr int kEditTextRole = Qt::UserRole + 1;

const char* const kPanelTexts[4] = {"", "", "F1 hľadaj sklad, F2 Skupina, INS Nová karta, F12 Tlač",
                                    "Zelvo s.r.o."};

// "#0.00" and "#0.000" with the locale's decimal separator.
QString formatted(double value, int decimals, char separator) {
    // The number of decimals comes in through "%.*f". With 2 decimals and a comma, 1234.5 becomes
    // "1234,50", with no grouping of thousands.
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return QString::fromLatin1(text).replace(QLatin1Char('.'), QLatin1Char(separator));
}

// The columns titled Počet and Cena. The model and the delegate both ask here, so their alignment
// cannot differ.
bool rightAligned(int column) { return column == 2 || column == 4; }

}  // namespace

// Query_sklad's rows in the list's five columns.
class StockListModel final : public QAbstractTableModel {
  public:
    // The model keeps a reference and no copy of the rows, so the query has to outlive it and a
    // changed query has to be followed by reset().
    explicit StockListModel(const TQuery& query, QObject* parent)
        : QAbstractTableModel(parent), query_(query) {}

    void reset() {
        // Nothing stands between the two calls because the rows have already changed in the query.
        // The pair makes the attached views drop their current index and selection and read the
        // row count anew.
        beginResetModel();
        endResetModel();
    }
    // A title from the language file.
    void setTitle(int section, const QString& title) {
        // A title for a column the list does not have is ignored, which also guards the array
        // index below.
        if (section < 0 || section >= kColumns) return;
        titles_[static_cast<std::size_t>(section)] = title;
        emit headerDataChanged(Qt::Horizontal, section, section);
    }
    char separator = ',';  // the locale's decimal separator

    void setHighlighted(int column) {
        highlighted_ = column;
        // The whole header is announced, since both the column losing the highlight and the one
        // gaining it change colour.
        emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A closed query counts as an empty list. Rows have no children, so a valid parent gives
        // 0, as a flat table must.
        return parent.isValid() || !query_.active() ? 0 : static_cast<int>(query_.record_count());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns; }

    QVariant data(const QModelIndex& index, int role) const override {
        // The row is checked against the present count, because the query can shrink while a view
        // still holds an older index.
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const std::string& field =
            StockCardsPresenter::list_fields()[static_cast<std::size_t>(index.column())];
        // The list holds the window of rows around the ones in sight; every window has the same columns.
        if (query_.rows().column(field) < 0) return {};
        const tables::Value& value = query_.value_at(static_cast<std::size_t>(index.row()), field);
        switch (role) {
            case Qt::DisplayRole:
                // A null is shown as an empty cell, not as zero.
                if (tables::isNull(value)) return QString();
                // Quantities get three decimals and prices two: 2.5 is shown as "2,500" under
                // POCET and as "2,50" under JC when the separator is a comma.
                if (field == "POCET") return formatted(tables::asNumber(value), 3, separator);
                if (field == "JC") return formatted(tables::asNumber(value), 2, separator);
                return toQString(tables::asText(value));
            case kEditTextRole:
                if (tables::isNull(value)) return QString();
                // The same two number fields go through float_to_text here, without the fixed
                // decimals of the display text.
                if (field == "POCET" || field == "JC")
                    return toQString(float_to_text(tables::asNumber(value)));
                return toQString(tables::asText(value));
            case Qt::BackgroundRole:
                return StockCardsWindow::rowColour(index.row());
            case Qt::TextAlignmentRole:
                return QVariant::fromValue((rightAligned(index.column()) ? Qt::AlignRight : Qt::AlignLeft) |
                                           Qt::AlignTop);
            default:
                return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
        switch (role) {
            case Qt::DisplayRole:
                return titles_[static_cast<std::size_t>(section)];
            case Qt::BackgroundRole:
                return section == highlighted_ ? kNavy : QApplication::palette().color(QPalette::Button);
            case Qt::ForegroundRole:
                return section == highlighted_ ? QColor(Qt::white) : kNavy;
            default:
                return {};
        }
    }

  private:
    const TQuery& query_;
    int highlighted_ = 0;
    // These stand until setTitle replaces them. The fourth column starts without a title.
    std::array<QString, kColumns> titles_ = {QStringLiteral("Názov"), QStringLiteral("Kód"),
                                             QStringLiteral("Počet"), QString(), QStringLiteral("Cena")};
};

namespace {

// The list's cells: navy with white text on the selected row, which shows the plain edit text.
class StockCellDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the whole cell without calling the base class, so the style draws neither its own
    // selection nor a focus frame.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        // The pen is changed below; save and restore keep that from reaching the cells painted
        // next.
        painter->save();
        painter->fillRect(option.rect, selected ? kNavy : StockCardsWindow::rowColour(index.row()));
        const QString text = index.data(selected ? kEditTextRole : Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            painter->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
            const bool right = rightAligned(index.column());
            // Two pixels stay free on the left and at the top, and three on the right when the
            // text is right-aligned: a cell 96 pixels wide then leaves 91 for the number.
            const QRect area = option.rect.adjusted(2, 2, right ? -3 : 0, 0);
            painter->drawText(area, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, text);
        }
        painter->restore();
    }
};

}  // namespace

class StockCardsWindow::View final : public NamedWidgets<StockCardsView> {
  public:
    explicit View(StockCardsWindow& window) : NamedWidgets(&window), w_(window) {}

    // Both directions use Qt's tab order. The method is protected in QWidget and open to this
    // class because it is nested in the window.
    void focusNext() override { w_.focusNextPrevChild(true); }
    void focusPrevious() override { w_.focusNextPrevChild(false); }
    void setStatusPanel(int index, std::string_view text) override {
        // at() throws std::out_of_range for a panel that does not exist.
        w_.panels_.at(static_cast<std::size_t>(index))->setText(toQString(text));
    }
    void listChanged() override {
        // The flag covers the reset and the move to the current record, so the currentRowChanged
        // handler does not report them as the user's choice.
        w_.syncing_ = true;
        w_.model_->reset();
        // Record numbers count from 1 and grid rows from 0, so record 3 selects row 2. At 0, or
        // with an empty list, no row becomes current.
        const std::size_t rec_no = w_.presenterQuery().rec_no();
        if (rec_no > 0 && w_.model_->rowCount() > 0) {
            w_.ui_->SMDBGrid_sklad->setCurrentIndex(w_.model_->index(static_cast<int>(rec_no) - 1, 0));
        }
        w_.syncing_ = false;
    }
    // This holds back repainting alone; model resets and selection changes still take effect
    // meanwhile.
    void suspendList(bool suspended) override { w_.ui_->SMDBGrid_sklad->setUpdatesEnabled(!suspended); }
    void highlightTitle(int column) override { w_.model_->setHighlighted(column); }
    std::vector<int> columnWidths() const override {
        std::vector<int> widths;
        for (int i = 0; i < kColumns; ++i) widths.push_back(w_.ui_->SMDBGrid_sklad->columnWidth(i));
        return widths;
    }
    void setColumnWidth(int column, int width) override {
        w_.ui_->SMDBGrid_sklad->setColumnWidth(column, width);
    }
    int listClientWidth() const override {
        const QTableView* list = w_.ui_->SMDBGrid_sklad;
        // The viewport leaves out the frame and the row header, so this is the width the columns
        // can share.
        return list->viewport()->width();
    }
    // x() and y() include the window frame, as move() in setGeometry does, and the size leaves it
    // out, as resize() does. A rectangle read here therefore puts the window back where it was.
    WindowRect geometry() const override { return {w_.x(), w_.y(), w_.width(), w_.height()}; }
    void setGeometry(const WindowRect& rect) override {
        w_.move(rect.left, rect.top);
        w_.resize(rect.width, rect.height);
    }
    // reject() leads to done(), where the column widths are saved and the presenter hears of the
    // close.
    void close() override { w_.reject(); }

  private:
    StockCardsWindow& w_;
};

StockCardsWindow::StockCardsWindow(const TQuery& query, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::StockCardsWindow>()), query_(query) {
    ui_->setupUi(this);
    view_ = std::make_unique<View>(*this);
    // Replaces the dialog's flags with those of an ordinary window that can be minimised and
    // maximised. Done before the first show, because changing the flags hides a visible window.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    QPalette background = palette();
    background.setColor(QPalette::Window, kBackground);
    setPalette(background);
    setAutoFillBackground(true);

    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i] = new QLabel(QString::fromUtf8(kPanelTexts[i]), ui_->StatusBar_sklad);
        // The name carries the panel's index, as in "StatusBar_skladPanel2". That panel, with the
        // key hints, takes the spare width.
        panels_[i]->setObjectName(QStringLiteral("StatusBar_skladPanel%1").arg(i));
        ui_->StatusBar_sklad->addWidget(panels_[i], i == 2 ? 1 : 0);
    }
    ui_->StatusBar_sklad->setSizeGripEnabled(false);
    // The list takes the width the card leaves.
    ui_->Splitter1->setStretchFactor(0, 1);
    ui_->Splitter1->setStretchFactor(1, 0);
    ui_->Panel_karta->setMaximumWidth(400);

    QTableView* list = ui_->SMDBGrid_sklad;
    model_ = new StockListModel(query, this);
    // The model is set before the widths and the connections below: the header has no sections to
    // size without it, and setModel creates the selection model that is connected to further down.
    list->setModel(model_);
    // A view does not take ownership of its delegate; the list given as parent deletes it.
    list->setItemDelegate(new StockCellDelegate(list));
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->horizontalHeader()->setFixedHeight(kTitleHeight);
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setTextElideMode(Qt::ElideNone);
    // Titles wrap (the header honours the text flag among its alignment bits).
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter |
                                                  Qt::Alignment::fromInt(Qt::TextWordWrap));
    setGridRowHeight(list);
    list->verticalHeader()->setFixedWidth(12);  // the indicator column
    list->setShowGrid(true);
    for (int i = 0; i < kColumns; ++i) list->setColumnWidth(i, kDesignedWidths[i]);

    // Key preview, arming, focus colours and the fields' enter and exit handlers.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child) ||
            qobject_cast<QPushButton*>(child) || qobject_cast<QCheckBox*>(child) || child == list) {
            child->installEventFilter(this);
        }
    }
    // Qt delivers the mouse events of a scroll area to its viewport, so the list and its header
    // need a filter there for the releases.
    list->viewport()->installEventFilter(this);
    list->horizontalHeader()->viewport()->installEventFilter(this);

    // One handler serves the push buttons: the object name is copied into it and the presenter
    // chooses the action by that name.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        const std::string name = button->objectName().toStdString();
        connect(button, &QPushButton::clicked, this, guarded([this, name] {
                    if (presenter_) presenter_->button_click(name);
                }));
    }
    // textEdited, activated and clicked follow the user's actions and not setText, setCurrentIndex
    // or setChecked, so values the presenter writes do not call it back through these connections.
    connect(ui_->Edit_filter, &QLineEdit::textEdited, this,
            guarded([this] { presenter_->search_changed(); }));
    connect(ui_->DBEdit_kod, &QLineEdit::textEdited, this, guarded([this] { presenter_->code_changed(); }));
    connect(ui_->CB_clenenie_sklad, &QComboBox::activated, this,
            guarded([this] { presenter_->group_filter_changed(); }));
    connect(ui_->ComboBox_hldph, &QComboBox::activated, this, guarded([this] { presenter_->vat_changed(); }));
    connect(ui_->CB_bezdph, &QCheckBox::clicked, this, guarded([this] { presenter_->net_price_toggled(); }));
    connect(list, &QTableView::doubleClicked, this, guarded([this] { presenter_->list_double_click(); }));
    connect(list->horizontalHeader(), &QHeaderView::sectionClicked, this,
            guarded([this](int column) { presenter_->title_clicked(column); }));
    // The row passed on counts from 0. An invalid index, as after the list has lost its current
    // row, is not reported.
    connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            guarded([this](const QModelIndex& current) {
                if (!syncing_ && presenter_ && current.isValid()) presenter_->list_row_chosen(current.row());
            }));
}

StockCardsWindow::~StockCardsWindow() = default;

// No repaint is requested, so the separator is set before the list is shown.
void StockCardsWindow::setDecimalSeparator(char separator) { model_->separator = separator; }

StockCardsView& StockCardsWindow::view() { return *view_; }

const TQuery& StockCardsWindow::presenterQuery() const { return query_; }

QString StockCardsWindow::statusPanel(int index) const {
    return panels_.at(static_cast<std::size_t>(index))->text();
}

// Alternating stripes: row 0 and the other even rows get the lighter colour. The model and the
// delegate both take it from here.
QColor StockCardsWindow::rowColour(int row) {
    return row % 2 == 0 ? QColor(246, 248, 252) : QColor(221, 232, 252);
}

void StockCardsWindow::restoreColumns() {
    QSettings settings(QStringLiteral("Zelvo"), QStringLiteral("KV7100"));
    settings.beginGroup(QString::fromLatin1(kSettingsGroup));
    for (int i = 0; i < kColumns; ++i) {
        // A missing or unreadable entry reads as 0, and the column then keeps the width it has.
        const int width = settings.value(QStringLiteral("Width%1").arg(i), 0).toInt();
        if (width > 0) ui_->SMDBGrid_sklad->setColumnWidth(i, width);
    }
}

void StockCardsWindow::saveColumns() const {
    QSettings settings(QStringLiteral("Zelvo"), QStringLiteral("KV7100"));
    settings.beginGroup(QString::fromLatin1(kSettingsGroup));
    for (int i = 0; i < kColumns; ++i)
        settings.setValue(QStringLiteral("Width%1").arg(i), ui_->SMDBGrid_sklad->columnWidth(i));
}

void StockCardsWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window brought back from minimised is not a new showing: its widths, rows and focus stay
    // as they are.
    if (event->spontaneous() || !presenter_) return;
    // The saved widths are in place before FormShow, so a presenter that reads the column widths
    // there finds them. The focus goes to the search field last, whatever FormShow has focused.
    restoreColumns();
    runGuarded([this] { presenter_->FormShow(); });
    ui_->Edit_filter->setFocus(Qt::OtherFocusReason);
}

void StockCardsWindow::done(int result) {
    // QDialog sends accept, reject and the title bar's close through done(), so the widths are
    // saved on each of these ways out. FormClose runs after the dialog has been hidden.
    saveColumns();
    QDialog::done(result);
    if (presenter_) runGuarded([this] { presenter_->FormClose(); });
}

void StockCardsWindow::keyPressEvent(QKeyEvent* event) {
    // Keys that arrive at the window itself go through the same rules as those of the fields, with
    // an empty name for the control.
    if (handleKey(this, event)) return;
    // Enter never presses a default button; Esc closes through the presenter only.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

// Offers a key to the presenter in two steps: key_down gets it as a command, and if that does not
// consume it, key_press gets its character. True means the key is used up and the watched widget
// must not see it.
bool StockCardsWindow::handleKey(QObject* watched, QKeyEvent* press) {
    if (!presenter_) return false;
    // A key without a case below is still sent to key_down, as other.
    StockCardsKey key = StockCardsKey::other;
    switch (press->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            key = StockCardsKey::enter;
            break;
        case Qt::Key_Escape:
            key = StockCardsKey::escape;
            break;
        case Qt::Key_Up:
            key = StockCardsKey::up;
            break;
        case Qt::Key_Down:
            key = StockCardsKey::down;
            break;
        case Qt::Key_Left:
            key = StockCardsKey::left;
            break;
        case Qt::Key_Right:
            key = StockCardsKey::right;
            break;
        case Qt::Key_Insert:
            key = StockCardsKey::insert;
            break;
        case Qt::Key_Delete:
            key = StockCardsKey::del;
            break;
        case Qt::Key_Clear:
            key = StockCardsKey::clear;
            break;
        case Qt::Key_F1:
            key = StockCardsKey::f1;
            break;
        case Qt::Key_F2:
            key = StockCardsKey::f2;
            break;
        case Qt::Key_F12:
            key = StockCardsKey::f12;
            break;
        default:
            break;
    }
    const std::string focused = watched == this ? std::string() : watched->objectName().toStdString();
    const bool alt = press->modifiers() & Qt::AltModifier;
    bool consumed = false;
    runGuarded([&] { consumed = presenter_->key_down(focused, key, alt); });
    if (consumed) return true;
    const QString typed = press->text();
    // Keys without a character, such as the arrows, end here and stay with the widget, as do
    // combinations with Ctrl or Alt. Enter and Backspace carry a one-character text and go on to
    // key_press.
    if (typed.size() != 1 || (press->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
    const char16_t unit = typed.at(0).unicode();
    // Characters beyond ASCII reach the rules as one that no numeric field takes.
    const char ch = unit < 0x80 ? static_cast<char>(unit) : '\x01';
    char passed = ch;
    runGuarded([&] { passed = presenter_->key_press(focused, ch); });
    // An unchanged answer lets the original event through, so an accepted 'č' is entered as 'č'
    // although the rules saw '\x01'.
    if (passed == ch) return false;
    // Another character is inserted in place of the typed one, as if ',' came back for '.'. A 0
    // inserts nothing, and the key is dropped in either case.
    if (passed != 0) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) edit->insert(QString(QChar(passed)));
    }
    return true;
}

bool StockCardsWindow::eventFilter(QObject* watched, QEvent* event) {
    // Everything below may use the presenter without a test because of this line.
    if (!presenter_) return QDialog::eventFilter(watched, event);
    const bool button = qobject_cast<QPushButton*>(watched) != nullptr;
    // Fields, lists, the search field and the group filter take the focus colours.
    auto* coloured = qobject_cast<QLineEdit*>(watched) || qobject_cast<QComboBox*>(watched)
                         ? static_cast<QWidget*>(watched)
                         : nullptr;
    switch (event->type()) {
        case QEvent::KeyPress:
            // Keys are handled on the list itself; a key press seen at its viewport takes the
            // default way.
            if (watched != ui_->SMDBGrid_sklad->viewport())
                return handleKey(watched, static_cast<QKeyEvent*>(event));
            break;
        case QEvent::MouseButtonPress:
        case QEvent::Shortcut:  // Alt with the underlined letter
            // The press, the shortcut or the focus comes before the clicked signal, so arm() has
            // run by the time button_click is called.
            if (button) presenter_->arm();
            break;
        case QEvent::MouseButtonRelease:
            // A filter runs before the widget handles the release. The zero timer waits until
            // control is back in the event loop, and with the window as its context it is dropped
            // if the window is destroyed first.
            if (watched == ui_->SMDBGrid_sklad->viewport() ||
                watched == ui_->SMDBGrid_sklad->horizontalHeader()->viewport()) {
                // After the header has taken the new width.
                QTimer::singleShot(0, this, guarded([this] { presenter_->list_mouse_up(); }));
            }
            break;
        case QEvent::FocusIn:
            if (button) presenter_->arm();
            if (coloured) {
                QPalette p = coloured->palette();
                // The focused field gets its own background and text colours. FocusOut sets the
                // background back to the application's and the text to navy.
                p.setColor(QPalette::Base, kInfoBk);
                p.setColor(QPalette::Text, kMaroon);
                coloured->setPalette(p);
            }
            if (watched == ui_->DBEdit_kod) runGuarded([this] { presenter_->code_entered(); });
            break;
        case QEvent::FocusOut:
            if (coloured) {
                QPalette p = coloured->palette();
                p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
                p.setColor(QPalette::Text, kNavy);
                coloured->setPalette(p);
            }
            // Qt sends FocusOut also when another window is activated, so these handlers can run
            // without the user having moved to another field.
            if (watched == ui_->DBEdit_kod) runGuarded([this] { presenter_->code_left(); });
            if (watched == ui_->DBEdit_nazov) runGuarded([this] { presenter_->name_left(); });
            if (watched == ui_->Edit_cena_bezdph) runGuarded([this] { presenter_->net_price_left(); });
            break;
        default:
            break;
    }
    // The other events go on to their widget, since the base class's filter does not consume them.
    return QDialog::eventFilter(watched, event);
}

// The window gets the query by reference and the presenter gets the window's view, so the window
// has to exist first. The separator goes to both, and FormCreate runs once the window can pass
// events on.
StockCardsForm::StockCardsForm(TDM& dm, SalesScreenPort& screen, QWidget* parent, char decimal_separator)
    : window(dm.Query_sklad, parent),
      boxes(nullptr),
      presenter(dm, screen, window.view(), boxes, decimal_separator) {
    window.setDecimalSeparator(decimal_separator);
    window.setPresenter(&presenter);
    presenter.FormCreate();
}

void open_stock_form(StockCardsWindow& form) {
    // A window that is already open is brought forward instead of entering exec() a second time.
    // showNormal() also restores it if it was minimised.
    if (form.isVisible()) {
        form.showNormal();
        form.raise();
        form.activateWindow();
        return;
    }
    // Blocks until the dialog has been closed.
    form.exec();
}

void StockCardsWindow::setColumnTitle(int column, std::string_view windows1250) {
    // Columns count from 0, and the model ignores one outside the list.
    model_->setTitle(column, platform::qt::toQString(windows1250));
}

}  // namespace pos::ui
