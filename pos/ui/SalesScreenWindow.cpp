/*
 * Turns the sales screen's widget events into presenter calls and carries the presenter's answers
 * back into the widgets. Keys, focus changes and mouse presses come in through one
 * application-wide event filter, while clicks, edits and row changes come through signals
 * connected once in the constructor. The two grids read their cells straight from datasets, so a
 * dataset handed to a grid has to stay alive while it is shown. Four flags keep the traffic from
 * looping: filling_, clamping_, minimising_ and shown_. The first real show runs the presenter's
 * set-up, then restores the saved headers, and only then lets events refit the columns.
 */
#include "pos/ui/SalesScreenWindow.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/Cp1250Literal.h"
#include "platform/qt/Binder.h"
#include "platform/qt/DeviceWaitQt.h"
#include "platform/qt/Guarded.h"
#include "pos/forms/SalesScreenPresenter.h"
#include "pos/ui/Colours.h"
#include "pos/ui/GridLook.h"
#include "ui_SalesScreenWindow.h"

using pos::forms::FormGeometry;
using pos::forms::GridColumn;
using pos::forms::SalesGrid;
using pos::forms::SalesKey;
using pos::forms::SalesScreenPresenter;

using pos::core::TextProperty;
using pos::core::WindowPlace;

using pos::data::TDataSet;

namespace pos::ui {

// A grid's rows read from its dataset as the view asks for them: the dataset holds the window of rows
// around those in sight, and nothing is kept per row here.
class SalesGridModel final : public QAbstractTableModel {
  public:
    SalesGridModel(char separator, QObject* parent) : QAbstractTableModel(parent), separator_(separator) {}

    void setColumns(const std::vector<GridColumn>& columns) {
        // Titles are taken afresh from the columns, so a title given earlier through setTitle is
        // lost here and has to be applied again. The rows and the marked column stay as they were.
        beginResetModel();
        columns_ = columns;
        titles_.clear();
        for (const auto& column : columns_) titles_.push_back(platform::qt::toQString(column.title));
        endResetModel();
    }
    const std::vector<GridColumn>& columns() const { return columns_; }
    // The rows as they stand now; the count is taken here, so the grid changes only when told.
    void setRows(const TDataSet* rows) {
        beginResetModel();
        // The pointer is kept, not a copy of the rows, so the dataset must outlive its use here or
        // be replaced by another call. A null or inactive dataset gives an empty grid.
        rows_ = rows;
        count_ = rows && rows->active() ? rows->record_count() : 0;
        endResetModel();
    }
    void setTitle(int column, const QString& title) {
        // A column the grid does not have is passed over, so a title that arrives before
        // setColumns does no harm to the list.
        if (column < 0 || column >= static_cast<int>(titles_.size())) return;
        titles_[static_cast<std::size_t>(column)] = title;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }
    // The search column's title navy with white text, the others the button colour with navy text.
    void markColumn(int column) {
        marked_ = column;
        // The whole header is announced as changed, because the mark leaves one title and lands on
        // another. Without titles the last section would be -1, hence the check.
        if (!titles_.empty()) emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(titles_.size()) - 1);
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(count_);
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Besides the text and its alignment, a cell answers no role; its colours come from
        // CellPainter. The row is checked against the count taken in setRows, not against the
        // dataset's present size.
        if (!index.isValid() || !rows_ || index.row() >= rowCount() || index.column() >= columnCount() ||
            (role != Qt::DisplayRole && role != Qt::TextAlignmentRole))
            return {};
        QString shown;
        bool right = false;
        try {
            shown = text(columns_[static_cast<std::size_t>(index.column())],
                         static_cast<std::size_t>(index.row()), right);
        } catch (const std::exception&) {
            // The table changed under the list (another workstation): the next search shows it anew.
            return {};
        }
        if (role == Qt::DisplayRole) return shown;
        return static_cast<int>(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(titles_.size()))
            return {};
        switch (role) {
            case Qt::DisplayRole:
                return titles_[static_cast<std::size_t>(section)];
            case Qt::BackgroundRole:
                if (!marked_) return {};
                return section == *marked_ ? kNavy : QApplication::palette().color(QPalette::Button);
            case Qt::ForegroundRole:
                if (!marked_) return {};
                return section == *marked_ ? QColor(Qt::white) : kNavy;
            default:
                return {};
        }
    }

  private:
    // The cell as shown: figures with the locale's separator and lined up on the right, as a number
    // field's are by default.
    QString text(const GridColumn& column, std::size_t row, bool& right) const {
        right = column.right_aligned || !column.display_format.empty();
        // A field the dataset lacks gives an empty cell instead of an error. The alignment is
        // already set by then, so the column still lines up.
        if (rows_->rows().column(column.field) < 0) return {};
        const auto& value = rows_->value_at(row, column.field);
        QString shown;
        if (!column.display_format.empty() && !platform::tables::isNull(value)) {
            char text[48];
            // A column with any display format gets two decimals; what the format says is not
            // read. Adding 0.0 turns a negative zero into a plain one, so -0.0 shows as 0.00. A
            // figure too long for the buffer is cut, not overrun.
            std::snprintf(text, sizeof text, "%.2f", platform::tables::asNumber(value) + 0.0);
            shown = QString::fromLatin1(text);
        } else if (std::holds_alternative<double>(value)) {
            // Fifteen significant digits hide the binary rounding of a double: 0.1 + 0.2 shows as
            // 0.3, not 0.30000000000000004.
            shown = QString::number(std::get<double>(value), 'g', 15);
        } else {
            shown = platform::qt::toQString(platform::tables::asText(value));
        }
        // The point is swapped only in figures, so with a comma as separator 12.50 becomes 12,50,
        // while a point inside a text cell stays as it is.
        if (std::holds_alternative<double>(value) || !column.display_format.empty()) {
            shown.replace(QLatin1Char('.'), QChar::fromLatin1(separator_));
            right = true;
        }
        return shown;
    }

    char separator_;
    std::vector<GridColumn> columns_;
    std::vector<QString> titles_;
    std::optional<int> marked_;  // none until the first mark: the header's own colours
    const TDataSet* rows_ = nullptr;
    std::size_t count_ = 0;
};

namespace {

using platform::qt::controlName;
using platform::qt::fromQString;
using platform::qt::guarded;
using platform::qt::runGuarded;
using platform::qt::toQString;

// Pixel limits for clampColumns. fitColumns keeps to the lower one alone, so the column that takes
// the spare width can grow past 280.
constexpr int kMinWidth = 50, kMaxWidth = 280;

// Paints the selected cell navy with white text only while `active` says so; text 2 pixels from the
// left, or 3 from the right in right-aligned columns.
class CellPainter final : public QStyledItemDelegate {
  public:
    // The grid is the delegate's parent because setItemDelegate does not take ownership; the
    // parent is what frees it.
    CellPainter(QTableView* grid, std::function<bool()> active)
        : QStyledItemDelegate(grid), active_(std::move(active)) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The condition is asked at paint time, so a change of focus shows only once the viewport
        // is repainted. eventFilter asks for that repaint on FocusIn and FocusOut.
        const bool marked = (option.state & QStyle::State_Selected) && active_();
        painter->fillRect(option.rect, marked ? kNavy : option.palette.base().color());
        const QString text = index.data().toString();
        if (text.isEmpty()) return;
        const bool right = index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight;
        painter->setPen(marked ? Qt::white : option.palette.text().color());
        const QRect area = option.rect.adjusted(2, 0, -3, 0);
        painter->drawText(area, Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft), text);
    }

  private:
    std::function<bool()> active_;
};

void setUpGrid(QTableView* grid) {
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    setGridRowHeight(grid);
    grid->horizontalHeader()->setHighlightSections(false);
    // With cell-to-cell tabbing off, a Tab the presenter does not consume leaves the grid instead
    // of walking through its cells.
    grid->setTabKeyNavigation(false);
}

// The object name matters as much as the caption: build finds the button by the name listed in
// kButtons and connects its click from there.
QPushButton* makeButton(QWidget* parent, const char* objectName, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoDefault(false);
    button->setMinimumHeight(34);
    return button;
}

// Both Enter keys give one value, and so do Tab and Backtab, so the direction of a Tab is not
// passed on. Keys not named here become `other`, which keyInControl relies on to recognise typing
// in the price list.
SalesKey salesKey(const QKeyEvent* press) {
    switch (press->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return SalesKey::enter;
        case Qt::Key_Left:
            return SalesKey::left;
        case Qt::Key_Right:
            return SalesKey::right;
        case Qt::Key_Up:
            return SalesKey::up;
        case Qt::Key_Down:
            return SalesKey::down;
        case Qt::Key_Delete:
            return SalesKey::del;
        case Qt::Key_Insert:
            return SalesKey::ins;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return SalesKey::tab;
        case Qt::Key_F1:
            return SalesKey::f1;
        case Qt::Key_F2:
            return SalesKey::f2;
        case Qt::Key_F12:
            return SalesKey::f12;
        case Qt::Key_Control:
            return SalesKey::ctrl;
        case Qt::Key_Alt:
            return SalesKey::alt;
        default:
            return SalesKey::other;
    }
}

// Controls whose keys the presenter handles.
const char* const kKeyControls[] = {"Edit_predaj",   "SMDBGrid_sklad", "SMDBGrid_doklad", "Edit_nazov",
                                    "Edit_nazov1",   "Edit_nazov2",    "Edit_kod",        "CB_dph",
                                    "CB_mj",         "Edit_jc",        "Edit_pocet",      "Edit_zlava",
                                    "Edit_zlava_eur"};
// Buttons whose clicks go to ButtonClick under these names. BitBtn_krat and BitBtn27 are made by
// buildTouchPanel, not by the form's layout, so that has to run before the names are looked up.
const char* const kButtons[] = {"BitBtn_novy",    "BitBtn_vymaz", "BitBtn_tlac",  "BitBtn_cennik",
                                "BitBtn_zostavy", "BitBtn_vklad", "BitBtn_vyber", "BitBtn_koniec",
                                "Btn_polozka",    "BitBtn1",      "BitBtn_krat",  "BitBtn27",
                                "Button1"};

}  // namespace

SalesScreenWindow::SalesScreenWindow(char separator, QWidget* parent)
    : QWidget(parent),
      NamedWidgets(this),
      ui_(std::make_unique<Ui::SalesScreenWindow>()),
      separator_(separator) {
    build();
    qApp->installEventFilter(this);
}

SalesScreenWindow::~SalesScreenWindow() { qApp->removeEventFilter(this); }

void SalesScreenWindow::build() {
    ui_->setupUi(this);
    stock_ = ui_->SMDBGrid_sklad;
    document_ = ui_->SMDBGrid_doklad;
    receipt_ = ui_->RE_doklad;
    stockModel_ = new SalesGridModel(separator_, this);
    documentModel_ = new SalesGridModel(separator_, this);
    // The models go in before the selection models are asked for further down: setModel gives a
    // view a new selection model, and a connection made to the earlier one would no longer report
    // the grid's moves.
    stock_->setModel(stockModel_);
    document_->setModel(documentModel_);
    for (QTableView* g : {stock_, document_}) setUpGrid(g);
    buildTouchPanel();
    touch_->setParent(ui_->Panel_right);
    // Hidden explicitly, as a child that is merely not yet shown would appear together with its
    // parent panel.
    touch_->hide();
    for (int i = 0; i < 8; ++i) panels_.push_back(findChild<QLabel*>(QStringLiteral("SB_predaj_%1").arg(i)));

    // The price list marks its cursor while the document grid lacks the focus, the document grid while
    // it has it.
    stock_->setItemDelegate(new CellPainter(stock_, [this] { return !document_->hasFocus(); }));
    document_->setItemDelegate(new CellPainter(document_, [this] { return document_->hasFocus(); }));
    connect(stock_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            guarded([this](const QModelIndex& current) {
                // Moves made by showRows, setCurrentRow or setColumns run under filling_ and are
                // not reported; otherwise the presenter would be told of its own changes as if the
                // user had moved. A row of -1 means the grid has no current cell.
                if (!filling_ && presenter_ && current.row() >= 0)
                    presenter_->StockRowChanged(static_cast<std::size_t>(current.row()));
            }));
    connect(document_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            guarded([this](const QModelIndex& current) {
                if (!filling_ && presenter_ && current.row() >= 0)
                    presenter_->DocumentRowChanged(static_cast<std::size_t>(current.row()));
            }));
    connect(stock_, &QTableView::doubleClicked, this, guarded([this] { presenter_->StockDblClick(); }));
    connect(stock_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            guarded([this](int column) { presenter_->TitleClick(column); }));
    for (QTableView* grid : {stock_, document_}) grid->viewport()->installEventFilter(this);
    // The vertical scroll bar coming or going changes the room the columns have.
    for (const SalesGrid which : {SalesGrid::stock, SalesGrid::document}) {
        connect(grid(which)->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this, which] {
            if (shown_) fitColumns(which);
        });
    }

    for (const char* n : {"Edit_predaj", "Edit_jc", "Edit_pocet", "Edit_zlava"}) {
        auto* edit = findChild<QLineEdit*>(QString::fromLatin1(n));
        // textEdited, unlike textChanged, stays silent when setText fills the field, so values the
        // presenter writes that way do not come back as Change. The captured name points at a
        // string literal and remains valid for the life of the connection.
        connect(edit, &QLineEdit::textEdited, this, guarded([this, n] { presenter_->Change(n); }));
    }
    for (const char* n : kButtons) {
        auto* button = findChild<QPushButton*>(QString::fromLatin1(n));
        connect(button, &QPushButton::clicked, this, guarded([this, n] { presenter_->ButtonClick(n); }));
    }
    for (int i = 1; i <= 24; ++i) {
        auto* button = touch_->findChild<QPushButton*>(QStringLiteral("Btn_touch%1").arg(i));
        button->installEventFilter(this);
    }

    for (const char* n : {"Ins_Nova", "F12_tlac", "F1_Doklad", "F2_Predaj"}) {
        auto* action = findChild<QAction*>(QString::fromLatin1(n));
        // The shortcut works whichever control of this window has the focus, but not while another
        // window, such as a modal dialog, is active.
        action->setShortcutContext(Qt::WindowShortcut);
        const std::string which = n;
        connect(action, &QAction::triggered, this, guarded([this, which] {
                    if (which == "Ins_Nova") presenter_->Ins_NovaExecute();
                    if (which == "F12_tlac") presenter_->F12_tlacExecute();
                    if (which == "F1_Doklad") presenter_->F1_DokladExecute();
                    if (which == "F2_Predaj") presenter_->F2_PredajExecute();
                }));
    }
}

void SalesScreenWindow::buildTouchPanel() {
    touch_ = new QWidget(this);
    touch_->setObjectName(QStringLiteral("Panel_touch"));
    touch_->setAutoFillBackground(true);
    for (int i = 1; i <= 24; ++i) {
        auto* button = new QPushButton(touch_);
        button->setObjectName(QStringLiteral("Btn_touch%1").arg(i));
        button->setFocusPolicy(Qt::NoFocus);
    }
    // The order is the keypad's layout, three to a row: layoutTouchPanel puts key i in row i / 3
    // and column i % 3, so "0" at index 9 opens the fourth row. Changing the order moves the keys.
    const char* keys[] = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "0", ",", "-"};
    for (int i = 0; i < 12; ++i) {
        auto* key = new QPushButton(QString::fromLatin1(keys[i]), touch_);
        key->setObjectName(QStringLiteral("Btn_key%1").arg(i));
        // A key that took the focus would become the focus widget itself, and the character would
        // go to the key instead of the field being filled in.
        key->setFocusPolicy(Qt::NoFocus);
        // The keypad types into the field that has the focus.
        const QChar typed = QChar::fromLatin1(keys[i][0]);
        // The event carries a text and no key code, so salesKey sees it as `other`. Being sent to
        // the focused widget, it passes through eventFilter like a real key and the presenter can
        // still refuse or replace the character. With no focus widget the click does nothing.
        connect(key, &QPushButton::clicked, this, guarded([typed] {
                    if (QWidget* to = QApplication::focusWidget()) {
                        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(typed));
                        QCoreApplication::sendEvent(to, &press);
                    }
                }));
    }
    auto* times = makeButton(touch_, "BitBtn_krat", QStringLiteral("*"));
    times->setFocusPolicy(Qt::NoFocus);
    auto* hide = makeButton(touch_, "BitBtn27", QStringLiteral("SKRY"));
    hide->setFocusPolicy(Qt::NoFocus);
    touch_->installEventFilter(this);
}

void SalesScreenWindow::layoutTouchPanel() {
    const int w = touch_->width(), h = touch_->height();
    // The 14 pixels are the left margin plus a gap of 2 after each of six buttons. At a width of
    // 400 a button is 64 wide, and the sixth runs from 332 to 396. The floor of 10 keeps the width
    // positive on a very narrow panel.
    const int itemWidth = std::max(10, (w - 14) / 6), itemHeight = 40;
    for (int i = 0; i < 24; ++i) {
        auto* button = touch_->findChild<QPushButton*>(QStringLiteral("Btn_touch%1").arg(i + 1));
        button->setGeometry(2 + (i % 6) * (itemWidth + 2), 2 + (i / 6) * (itemHeight + 2), itemWidth,
                            itemHeight);
    }
    // The keypad sits at the bottom: four rows of three keys, the star and SKRY beside them.
    const int keyWidth = std::max(10, (w - 10) / 4), keyHeight = 44;
    // Measured up from the bottom edge: four rows of 44 with gaps of 2, and a margin of 2, take
    // 186 pixels, so a panel 400 high has its keypad start at 214.
    const int keypadTop = h - 4 * (keyHeight + 2) - 2;
    for (int i = 0; i < 12; ++i) {
        touch_->findChild<QPushButton*>(QStringLiteral("Btn_key%1").arg(i))
            ->setGeometry(2 + (i % 3) * (keyWidth + 2), keypadTop + (i / 3) * (keyHeight + 2), keyWidth,
                          keyHeight);
    }
    // Two keys and the gap between them high, 90 pixels, so the star and the button below it end
    // level with the fourth row, 182 pixels under the keypad's top.
    touch_->findChild<QPushButton*>(QStringLiteral("BitBtn_krat"))
        ->setGeometry(2 + 3 * (keyWidth + 2), keypadTop, keyWidth, 2 * keyHeight + 2);
    touch_->findChild<QPushButton*>(QStringLiteral("BitBtn27"))
        ->setGeometry(2 + 3 * (keyWidth + 2), keypadTop + 2 * (keyHeight + 2), keyWidth, 2 * keyHeight + 2);
    // The fourth row only with 15 pixels to spare above the keypad.
    const int fourthBottom = 2 + 3 * (itemHeight + 2) + itemHeight;
    // The fourth row ends at 168, so the keypad must start at 183 or lower, which takes a panel at
    // least 369 pixels high. On a lower one the buttons 19 to 24 are hidden, since the keypad
    // would crowd or cover them.
    const bool fourth = keypadTop >= fourthBottom + 15;
    for (int i = 18; i < 24; ++i) {
        touch_->findChild<QPushButton*>(QStringLiteral("Btn_touch%1").arg(i + 1))->setVisible(fourth);
    }
}

// ---- SalesScreenView

std::string SalesScreenWindow::text(std::string_view n) const {
    std::string text = NamedWidgets::text(n);
    // The paragon's date and time show their separators; the receipt takes the digits alone.
    if (n == "MaskEdit_paragon_date" || n == "MaskEdit_paragon_time")
        std::erase_if(text, [](char c) { return c < '0' || c > '9'; });
    return text;
}

void SalesScreenWindow::setVisible(std::string_view n, bool on) {
    if (n == "Panel_touch") {
        // Over the right half.
        QWidget* area = touch_->parentWidget();
        // The upper third of the parent stays free. The height is what remains after the rounded
        // third, so no gap is left at the bottom: of 500 pixels the panel starts at 166 and takes
        // 334.
        touch_->setGeometry(0, area->height() / 3, area->width(), area->height() - area->height() / 3);
        // Called directly because Qt holds back the resize event of a hidden widget until it is
        // shown, and the keys should already be in place by then.
        layoutTouchPanel();
        touch_->raise();
    }
    NamedWidgets::setVisible(n, on);
}

void SalesScreenWindow::focusNext(bool forward) { focusNextPrevChild(forward); }

void SalesScreenWindow::setItemIndex(std::string_view combo, int index) {
    // An index out of range keeps the entry shown.
    if (index >= 0 && index < findChild<QComboBox*>(controlName(combo))->count())
        NamedWidgets::setItemIndex(combo, index);
}

void SalesScreenWindow::setStatusPanel(int index, std::string_view text) {
    // An index without a label is ignored; applyText hands its index on unchecked and relies on
    // this.
    if (index >= 0 && index < static_cast<int>(panels_.size()))
        panels_[static_cast<std::size_t>(index)]->setText(toQString(text));
}

void SalesScreenWindow::setRichText(std::string_view n, std::string_view text) {
    QString shown = toQString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    findChild<QTextEdit*>(controlName(n))->setPlainText(shown);
}

void SalesScreenWindow::setInFront(std::string_view n, bool front) {
    auto* w = findChild<QWidget*>(controlName(n));
    if (front) {
        w->raise();
    } else {
        w->lower();
    }
}

void SalesScreenWindow::setColumns(SalesGrid which, const std::vector<GridColumn>& columns) {
    QTableView* g = grid(which);
    filling_ = true;
    // The columns go in before their widths, as the header ignores a width for a section it does
    // not have yet.
    model(which)->setColumns(columns);
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        g->setColumnWidth(c, columns[static_cast<std::size_t>(c)].width);
    filling_ = false;
}

std::vector<int> SalesScreenWindow::columnWidths(SalesGrid which) const {
    std::vector<int> widths;
    const QTableView* g = grid(which);
    // Widths are listed in the model's column order, even where the header shows the columns in
    // another order.
    for (int c = 0; c < model(which)->columnCount(); ++c) widths.push_back(g->columnWidth(c));
    return widths;
}

void SalesScreenWindow::showRows(SalesGrid which, const TDataSet& rows) {
    QTableView* g = grid(which);
    filling_ = true;
    // A year-end shop's price list too: the view asks only for the rows in sight.
    model(which)->setRows(&rows);
    // Record numbers start at 1 and grid rows at 0, so record 1 selects row 0. With an empty
    // dataset or one past its end no row is selected, as the reset in setRows has already dropped
    // the old one.
    if (rows.record_count() > 0 && !rows.eof())
        g->setCurrentIndex(model(which)->index(static_cast<int>(rows.rec_no() - 1), 0));
    filling_ = false;
}

void SalesScreenWindow::setCurrentRow(SalesGrid which, std::size_t row) {
    filling_ = true;
    QTableView* g = grid(which);
    // The current column is kept, so only the row moves. Without a current cell the column is -1,
    // which is raised to 0.
    g->setCurrentIndex(model(which)->index(static_cast<int>(row), std::max(0, g->currentIndex().column())));
    filling_ = false;
}

void SalesScreenWindow::markSearchColumn(int column) { stockModel_->markColumn(column); }

void SalesScreenWindow::fitColumns(SalesGrid which) {
    QTableView* g = grid(which);
    // The column that gives or takes width is the first in the price list and the second in the
    // document grid. A grid that does not have it yet is left alone.
    const int main = which == SalesGrid::stock ? 0 : 1;
    const int count = model(which)->columnCount();
    if (count <= main) return;
    int sum = 0;
    for (int c = 0; c < count; ++c) sum += g->columnWidth(c);
    int room = g->viewport()->width();
    // Rows taller than the list bring the vertical scroll bar: its width counts before it shows.
    QScrollBar* bar = g->verticalScrollBar();
    // The vertical header is hidden but still knows the total height of the rows, so it tells
    // whether the scroll bar is about to appear.
    if (!bar->isVisible() && g->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
        g->verticalHeader()->length() > g->viewport()->height())
        room -= g->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    // The main column takes the spare width or gives up the excess, so no column hides behind a
    // horizontal scroll bar.
    const int width = std::max(kMinWidth, g->columnWidth(main) + room - sum);
    // With 600 pixels of room and columns summing to 400, a main column of 200 grows to 400; with
    // a sum of 650 it shrinks to 150. It stops at 50, and beyond that the columns do overflow. An
    // unchanged width is not set again, so a fit started by a resize or scroll bar event settles.
    if (width != g->columnWidth(main)) g->setColumnWidth(main, width);
}

void SalesScreenWindow::clampColumns(SalesGrid which) {
    if (clamping_) return;
    clamping_ = true;
    QTableView* g = grid(which);
    for (int c = 0; c < model(which)->columnCount(); ++c) {
        // A width of 20 becomes 50 and one of 400 becomes 280. The fit that follows may then widen
        // the main column beyond the upper limit to fill the grid.
        g->setColumnWidth(c, std::clamp(g->columnWidth(c), kMinWidth, kMaxWidth));
    }
    if (shown_) fitColumns(which);
    clamping_ = false;
}

FormGeometry SalesScreenWindow::geometry() const {
    const QRect r = QWidget::geometry();
    return {r.left(), r.top(), r.width(), r.height()};
}

void SalesScreenWindow::setPlace(const WindowPlace& place) {
    move(place.left, place.top);
    // A height of 0 leaves the window's own height; the width is not changed in either case.
    if (place.height) resize(width(), place.height);
}

void SalesScreenWindow::hideForm() { hide(); }

// This only asks: closeEvent refuses the event and leaves the outcome to FormClose, so the window
// is not necessarily gone when the call returns. hideForm does not take that path.
void SalesScreenWindow::closeForm() { close(); }

void SalesScreenWindow::minimizeApplication() {
    // showMinimized on this window raises a state change, which changeEvent would otherwise report
    // to the presenter as if the user had minimised it.
    minimising_ = true;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) w->showMinimized();
    }
    minimising_ = false;
}

void SalesScreenWindow::applyText(std::string_view object, TextProperty property, int index,
                                  std::string_view text) {
    // Texts that arrive before a presenter is attached are dropped, not kept for later.
    if (!presenter_) return;
    const QString n = controlName(object);
    for (std::size_t f = 0; f < presenter_->field_titles.size(); ++f) {
        // These names are matched by position with field_titles, so the list needs an entry for
        // every place there; a longer field_titles would read past its end.
        static const char* const fields[] = {"NAZOV", "KOD", "JC", "MJ"};
        if (object == fields[f]) {
            presenter_->field_titles[f] = text;
            return;
        }
    }
    if (object == "SMDBGrid_doklad" && index >= 0 && index < 5) {
        // The presenter keeps its own copy because the model's titles are replaced at the next
        // setColumns.
        presenter_->document_titles[static_cast<std::size_t>(index)] = text;
        documentModel_->setTitle(index, toQString(text));
        return;
    }
    if (object == "SB_predaj") {
        setStatusPanel(index, text);
        return;
    }
    if (property == TextProperty::hint) {
        findChild<QWidget*>(n)->setToolTip(toQString(text));
        return;
    }
    widgets().setText(n, text);
}

void SalesTextTarget::setText(std::string_view form, std::string_view object, TextProperty property,
                              int index, std::string_view text) {
    // Texts addressed to other forms pass by without effect.
    if (form == SalesScreenPresenter::kFormName) window_.applyText(object, property, index, text);
}

// ---- events

void SalesScreenWindow::saveGridLayouts() {
    QSettings settings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    for (QTableView* g : {stock_, document_})
        settings.setValue(g->objectName(), g->horizontalHeader()->saveState());
}

void SalesScreenWindow::restoreGridLayouts() {
    QSettings settings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    for (QTableView* g : {stock_, document_}) {
        const QByteArray state = settings.value(g->objectName()).toByteArray();
        // With nothing stored yet, as on a first start, the header keeps the widths it has.
        if (!state.isEmpty()) g->horizontalHeader()->restoreState(state);
    }
}

void SalesScreenWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored, and must not set the screen up again. A show made by the program after hideForm
    // does run FormShow once more.
    if (event->spontaneous() || !presenter_) return;
    // Nothing typed reaches the screen before its tables and lists are set up.
    const platform::qt::QtDeviceWaiter::InputHold hold(this);
    runGuarded([this] {
        presenter_->FormShow();
        // The saved header state comes after FormShow so that it has the last word over column
        // widths set there; restored earlier, it could be overwritten.
        restoreGridLayouts();
        // Set last, so resize and scroll bar events during the set-up do not refit columns that
        // are still changing. If FormShow throws, this line is not reached.
        shown_ = true;
    });
}

void SalesScreenWindow::closeEvent(QCloseEvent* event) {
    // Closing is never the class library's default: the presenter hides the form or ends the program.
    event->ignore();
    if (!presenter_) return;
    // Saved before FormClose, since that call may end the program and leave no later moment to do
    // it.
    saveGridLayouts();
    runGuarded([this] { presenter_->FormClose(); });
}

void SalesScreenWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Reports a minimising that began at the window itself; one started by minimizeApplication is
    // held back by minimising_.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && !minimising_ && presenter_) {
        runGuarded([this] { presenter_->WMSysCommand(0xF020); });
    }
}

bool SalesScreenWindow::keyInControl(QWidget* control, QKeyEvent* press) {
    const std::string n = control->objectName().toStdString();
    // Returning true keeps the key from the control. The presenter sees it first as a key, then,
    // in five of the edit fields, as a character. The flag starts as false so that a KeyDown that
    // ends early counts as not consumed.
    bool consumed = false;
    runGuarded([&] { consumed = presenter_->KeyDown(n, salesKey(press)); });
    if (consumed) return true;
    if (n == "SMDBGrid_sklad" && salesKey(press) == SalesKey::other && !press->text().isEmpty()) {
        // The key goes on to the search field, which now has the focus.
        QWidget* search = findChild<QWidget*>(QStringLiteral("Edit_predaj"));
        // The copy passes through eventFilter again, this time as a key of Edit_predaj, so the
        // first character typed in the price list gets the same checks as one typed in the field.
        QKeyEvent copy(QEvent::KeyPress, press->key(), press->modifiers(), press->text());
        QCoreApplication::sendEvent(search, &copy);
        return true;
    }
    const QString text = press->text();
    // Arrow and other keys without text, and characters beyond Latin-1, go to the control as they
    // are, because KeyPress works on a single byte.
    if (text.size() != 1 || text[0].unicode() > 0xFF) {
        return false;
    }
    if (n != "Edit_predaj" && n != "Edit_jc" && n != "Edit_pocet" && n != "Edit_zlava" &&
        n != "Edit_zlava_eur") {
        return false;
    }
    const char typed = static_cast<char>(text[0].unicode());
    char key = typed;
    runGuarded([&] { presenter_->KeyPress(n, key); });
    // KeyPress may change the character in place: 0 swallows it, the same value lets the control
    // insert it as usual, and a different one is inserted below in its stead, replacing any
    // selected text.
    if (key == 0) return true;
    if (key != typed) {
        // The cast is unchecked and holds because just the five names tested above get this far; a
        // name added there must belong to a QLineEdit.
        auto* edit = static_cast<QLineEdit*>(control);
        edit->insert(QString(QChar::fromLatin1(key)));
        runGuarded([&] { presenter_->Change(n); });
        return true;
    }
    return false;
}

bool SalesScreenWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sees the events of the whole application, so those of other windows and of
    // objects that are not widgets are passed on untouched, as is everything before a presenter is
    // attached.
    if (!presenter_ || !widget || (widget != this && widget->window() != this)) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Resize && shown_) {
        for (const SalesGrid which : {SalesGrid::stock, SalesGrid::document})
            if (widget == grid(which)->viewport()) fitColumns(which);
    }
    const QString n = widget->objectName();
    switch (event->type()) {
        // Qt sends ShortcutOverride ahead of the key press, and a key taken by a shortcut may
        // never arrive as a press, so FormKeyDown listens to both. An ordinary key comes in both
        // forms, so FormKeyDown can run more than once for one stroke.
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            auto* press = static_cast<QKeyEvent*>(event);
            if (press->isAutoRepeat() && event->type() == QEvent::ShortcutOverride) break;
            // Key preview: every key that reaches the form arms or disarms the buttons.
            if (widget == QApplication::focusWidget() || widget == this) {
                // A key its target leaves unhandled is offered to the parents in turn, and each
                // offer passes through here; the test for the focus widget or the form itself
                // skips the panels in between.
                const bool alt = press->modifiers() & Qt::AltModifier;
                runGuarded([&] { presenter_->FormKeyDown(salesKey(press), alt); });
            }
            if (event->type() == QEvent::KeyPress) {
                QWidget* control = widget;
                // Keys may come to a grid's viewport, which does not carry the grid's name, so the
                // grid itself is taken before the names are compared.
                if (control->parentWidget() == stock_ || control->parentWidget() == document_) {
                    control = control->parentWidget();  // the grid's viewport
                }
                for (const char* k : kKeyControls) {
                    if (control->objectName() == QLatin1String(k)) return keyInControl(control, press);
                }
                // A combo box's key goes to its line edit first.
                if (control->parentWidget() &&
                    control->parentWidget()->objectName() == QLatin1String("CB_mj")) {
                    return keyInControl(control->parentWidget(), press);
                }
            }
            break;
        }
        case QEvent::FocusIn: {
            const std::string s = n.toStdString();
            if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget)) {
                QPalette p = widget->palette();
                p.setColor(QPalette::Base, kInfoBk);
                p.setColor(QPalette::Text, kMaroon);
                widget->setPalette(p);
            }
            // Both grids choose their selection colour by whether the document grid has the focus,
            // while Qt repaints only the widget whose focus changes; the other grid has to be
            // told.
            if (widget == document_) stock_->viewport()->update();
            if (widget == document_ || widget == stock_) document_->viewport()->update();
            if (!s.empty()) runGuarded([&] { presenter_->Enter(s); });
            break;
        }
        case QEvent::FocusOut:
            // An empty palette sets no colours of its own, so the field returns to those it
            // inherits instead of to a remembered copy.
            if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget))
                widget->setPalette(QPalette());
            if (widget == document_) stock_->viewport()->update();
            break;
        case QEvent::MouseButtonPress:
            // The press reaches the presenter before the click does. The item buttons of the touch
            // panel have no click connected, so this is how they are heard. The event still goes
            // on to the button.
            if (qobject_cast<QPushButton*>(widget) && !n.isEmpty()) {
                runGuarded([&] { presenter_->ButtonMouseDown(n.toStdString()); });
            }
            break;
        case QEvent::MouseButtonRelease:
            if (n == QLatin1String("Image_help")) {
                runGuarded([this] { presenter_->Image_helpClick(); });
                return true;
            }
            if (widget == stock_->viewport() || widget == document_->viewport()) {
                // A mouse release over a grid's rows brings that grid's columns back within their
                // limits; the release itself goes on to the grid.
                runGuarded([&] {
                    clampColumns(widget == stock_->viewport() ? SalesGrid::stock : SalesGrid::document);
                });
            }
            break;
        case QEvent::MouseButtonDblClick:
            break;
        case QEvent::Resize:
            // The keys are placed by hand, not by a layout, so they have to be set out again
            // whenever the panel's size changes.
            if (widget == touch_) layoutTouchPanel();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace pos::ui
