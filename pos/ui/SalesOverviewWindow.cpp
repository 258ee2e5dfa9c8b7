/*
 * Shows the sales overview as a dialog with three grids over the data module's queries and passes
 * the user's actions to the presenter. Signals and an event filter carry input to the presenter;
 * sync() copies its state back into the widgets, with syncing_ keeping those writes from being
 * taken for input. The items grid reads its columns live from the presenter, while the documents
 * and rows grids hold fixed lists. The presenter calls back through hooks that the constructor
 * sets and the destructor clears. On show, stored widths are read before the presenter's FormShow;
 * on closing they are saved before its FormClose.
 */
#include "pos/ui/SalesOverviewWindow.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/qt/Binder.h"
#include "platform/qt/Guarded.h"
#include "pos/ui/Colours.h"
#include "pos/ui/GridLook.h"
#include "ui_SalesOverviewWindow.h"

using pos::forms::DateKeyResult;
using pos::forms::FilterKey;
using pos::forms::SalesOverviewColumn;
using pos::forms::SalesOverviewPresenter;

using pos::core::ScreenLayout;

using pos::data::TDataSet;
using pos::data::TDM;
using pos::data::TQuery;
namespace tables = platform::tables;

namespace pos::ui {

using platform::qt::fromQString;
using platform::qt::guarded;
using platform::qt::runGuarded;
using platform::qt::toQString;

namespace {

// A number field's text: "0.00" for the amounts (with the sales screen's decimal point), plain for counts.
QString shown(const std::string& field, const tables::Value& value, char separator = ',') {
    // A null becomes an empty cell, so it stays distinct from an amount of 0.00.
    if (tables::isNull(value)) return {};
    // With ',' as separator an amount of 12.5 comes out as 12,50. POCET is not in this list and
    // keeps its plain text, while SUM_POCET gets two decimals.
    if (field == "JC" || field == "CENA" || field == "SUM_CENA" || field == "ZLAVA" || field == "SUM_POCET") {
        char text[48];
        std::snprintf(text, sizeof text, "%.2f", tables::asNumber(value));
        return QString::fromLatin1(text).replace(QLatin1Char('.'), QLatin1Char(separator));
    }
    if (field == "DATUM") {
        const std::string iso = tables::asText(value);
        // A ten-character date such as 2024-03-09 is turned round to 09.03.2024; text of another
        // length falls through and is shown as it stands.
        if (iso.size() == 10)
            return toQString(iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4));
    }
    return toQString(tables::asText(value));
}

}  // namespace

// One dataset's rows in the columns of a list; the items list takes its columns from the presenter.
class OverviewModel final : public QAbstractTableModel {
  public:
    // For a fixed list: the model keeps its own copy of the columns and live_ stays null.
    OverviewModel(const TDataSet& set, std::vector<SalesOverviewColumn> columns, char separator,
                  QObject* parent)
        : QAbstractTableModel(parent), set_(set), columns_(std::move(columns)), separator_(separator) {}
    // For a list whose columns change: only the pointer is kept, so the vector must outlive the
    // model, and after a change to it the views need reset().
    OverviewModel(const TDataSet& set, const std::vector<SalesOverviewColumn>* live, char separator,
                  QObject* parent)
        : QAbstractTableModel(parent), set_(set), live_(live), separator_(separator) {}

    // Nothing happens between the two calls because the dataset has already changed by then. The
    // pair makes the views ask again for counts and cells, and also drops their current cell,
    // which sync() sets anew afterwards.
    void reset() {
        beginResetModel();
        endResetModel();
    }
    const std::vector<SalesOverviewColumn>& columns() const { return live_ ? *live_ : columns_; }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A closed dataset counts as having no rows, so data() returns at its range check before
        // asking the set for a value.
        return parent.isValid() || !set_.active() ? 0 : static_cast<int>(set_.record_count());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
        const auto& column = columns()[static_cast<std::size_t>(index.column())];
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue((column.right_aligned ? Qt::AlignRight : Qt::AlignLeft) |
                                       Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return {};
        // The rows are read a window at a time; every window has the same columns.
        if (set_.rows().column(column.field) < 0) return {};
        return shown(column.field, set_.value_at(static_cast<std::size_t>(index.row()), column.field),
                     separator_);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
        const auto& column = columns()[static_cast<std::size_t>(section)];
        switch (role) {
            case Qt::DisplayRole:
                return toQString(column.title);
            case Qt::BackgroundRole:
                // Only the live list marks columns: a marked title is white on navy, the others
                // navy on the button colour. The fixed lists return nothing here and keep the
                // style's own header colours.
                if (!live_) return {};
                return column.marked ? kNavy : QApplication::palette().color(QPalette::Button);
            case Qt::ForegroundRole:
                if (!live_) return {};
                return column.marked ? QColor(Qt::white) : kNavy;
            default:
                return {};
        }
    }

  private:
    // Held by reference, so the dataset must outlive the model.
    const TDataSet& set_;
    std::vector<SalesOverviewColumn> columns_;
    // Null for a fixed list; headerData() also uses it to tell whether titles are coloured.
    const std::vector<SalesOverviewColumn>* live_ = nullptr;
    char separator_;
};

namespace {

// The wider of what the cells and the title need. The cast is there because QTableView makes its
// override of sizeHintForColumn protected, while the base class has it public; the virtual call
// still reaches the override.
int fittingWidth(QTableView* grid, int column) {
    return std::max(static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(column),
                    grid->horizontalHeader()->sectionSizeHint(column));
}

}  // namespace

// Builds the window in an order that matters: models first, then the views that take them, then
// the presenter's hooks, and the signal connections last, so that filling the widgets here does
// not reach the presenter as input.
SalesOverviewWindow::SalesOverviewWindow(TDM& dm, SalesOverviewPresenter& presenter, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::SalesOverviewWindow>()), dm_(dm), presenter_(presenter) {
    ui_->setupUi(this);
    ui_->Splitter1->widget(0)->setMinimumHeight(120);
    ui_->Splitter1->widget(1)->setMinimumHeight(120);
    QFont filterFont = ui_->Edit_filter->font();
    filterFont.setPixelSize(16);
    ui_->Edit_filter->setFont(filterFont);
    ui_->CB_triedenie->setCurrentIndex(-1);

    // Each model copies this character, so a later change of the setting does not reach the grids
    // of a window already built.
    const char separator = dm_.main.decimal_separator;
    // The address of the presenter's vector is passed, not its contents, so columns the presenter
    // changes appear at the next reset without building a new model.
    items_ = new OverviewModel(dm_.Query_polozky, &presenter_.columns, separator, this);
    documents_ = new OverviewModel(dm_.Query_doklad,
                                   {{"DU", "DU", 51, true, false, true},
                                    {"ID_DOKLAD", "BL", 45, true, false, true},
                                    {"DATUM", "DATUM", 85},
                                    {"SUM_CENA", "CELKOM", 90, true, false, true},
                                    {"STANICA", "STANICA", 80}},
                                   separator, this);
    rows_ = new OverviewModel(dm_.Query_pol_dokladu,
                              {{"KOD", "KOD", 63},
                               {"NAZOV", "NAZOV", 177},
                               {"POCET", "POCET", 51, true, false, true},
                               {"MJ", "MJ", 39},
                               {"JC", "JC", 60, true, false, true},
                               {"CENA", "CENA", 87, true, false, true},
                               {"CAS", "CAS", 64, true, false, true}},
                              separator, this);
    ui_->SMDBGrid_polozky->setModel(items_);
    ui_->SMDBGrid_sklad->setModel(documents_);
    ui_->SMDBGrid_blocek->setModel(rows_);
    for (auto* grid : {ui_->SMDBGrid_polozky, ui_->SMDBGrid_sklad, ui_->SMDBGrid_blocek}) {
        grid->setStyleSheet(QStringLiteral("selection-background-color: navy; selection-color: white;"));
    }
    // Items alternate white and light grey, the documents two light tints.
    QPalette items = ui_->SMDBGrid_polozky->palette();
    items.setColor(QPalette::Base, Qt::white);
    items.setColor(QPalette::AlternateBase, QColor(240, 240, 240));
    ui_->SMDBGrid_polozky->setPalette(items);
    QPalette documents = ui_->SMDBGrid_sklad->palette();
    documents.setColor(QPalette::Base, QColor(255, 251, 240));
    documents.setColor(QPalette::AlternateBase, QColor(235, 245, 255));
    ui_->SMDBGrid_sklad->setPalette(documents);
    // The items' and the rows' name columns take the width the others leave.
    setGridRowHeight(ui_->SMDBGrid_polozky);
    setGridRowHeight(ui_->SMDBGrid_sklad);
    setGridRowHeight(ui_->SMDBGrid_blocek);
    // The items list's columns belong to the presenter, so the place of NAZOV is looked up on each
    // call. In the rows list it is fixed at index 1, and moving it in the list above means
    // changing this number too.
    keepFittedToWidth(ui_->SMDBGrid_polozky, [this] { return nameColumn(); });
    keepFittedToWidth(ui_->SMDBGrid_blocek, [] { return 1; });
    // The documents and rows grids get their starting widths here. Those of the items grid are set
    // in sync(), from the presenter's columns.
    for (int i = 0; i < documents_->columnCount(); ++i)
        ui_->SMDBGrid_sklad->setColumnWidth(i, documents_->columns()[static_cast<std::size_t>(i)].width);
    for (int i = 0; i < rows_->columnCount(); ++i)
        ui_->SMDBGrid_blocek->setColumnWidth(i, rows_->columns()[static_cast<std::size_t>(i)].width);

    // The footer of the items list: the total of SUM_CENA.
    footer_ = new QLabel(this);
    footer_->setObjectName(QStringLiteral("SMDBGrid_polozkyFooter"));
    footer_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui_->Layout_polozky->addWidget(footer_);

    panel0_ = new QLabel(QStringLiteral("F12 Tlač"), ui_->SB_prehlad);
    // The name follows the pattern QtTextTarget builds for items, the control's name plus Panel
    // plus the index, so item 0 of SB_prehlad is looked up as SB_prehladPanel0. Renaming the label
    // would break that lookup.
    panel0_->setObjectName(QStringLiteral("SB_prehladPanel0"));
    panel0_->setAlignment(Qt::AlignCenter);
    panel1_ = new QLabel(QStringLiteral("Zelvo s.r.o."), ui_->SB_prehlad);
    panel1_->setObjectName(QStringLiteral("SB_prehladPanel1"));
    // resizeEvent() subtracts the same 150 to get the width of panel0_, so the two numbers must
    // change together.
    panel1_->setFixedWidth(150);
    ui_->SB_prehlad->addWidget(panel0_, 1);
    ui_->SB_prehlad->addWidget(panel1_);

    // These hooks capture this, so they may stay set only as long as the window lives; the
    // destructor clears them.
    presenter_.lists_changed = [this] { sync(); };
    // The presenter names a control by its object name; a name that no child has leaves the focus
    // where it is.
    presenter_.focus = [this](const std::string& name) {
        if (auto* w = findChild<QWidget*>(QString::fromStdString(name))) w->setFocus(Qt::OtherFocusReason);
    };
    presenter_.show_direction = [this](int picture) {
        const auto icon = style()->standardIcon(picture == 0 ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp);
        ui_->Image_tried->setPixmap(icon.pixmap(32, 32));
    };
    // The picture shows the direction from the start, not only after its first click.
    presenter_.show_direction(presenter_.sort_direction == 2 ? 0 : 1);
    // The viewport's width is what the columns can really use, without the frame and a vertical
    // scroll bar.
    presenter_.grid_client_width = [this] { return ui_->SMDBGrid_polozky->viewport()->width(); };

    // The filter gives these controls their focus colours, exit checks and key rules. A control
    // left out of this list gets none of them, even if eventFilter() or handleKey() names it.
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui_->Edit_duod, ui_->Edit_dudo, ui_->MaskEdit_datumod, ui_->MaskEdit_datumdo, ui_->Edit_filter,
             ui_->CB_rok, ui_->CB_triedenie, ui_->CB_sumar, ui_->CB_clenenie_sklad, ui_->Image_tried}) {
        w->installEventFilter(this);
    }

    // One handler serves all four range fields; the member pointer says which presenter field
    // takes the text. textChanged also fires when code sets the text, hence the check of syncing_.
    // The date text that handleKey() writes outside sync() does pass through here and so reaches
    // the presenter.
    auto rangeEdit = [this](QLineEdit* edit, std::string SalesOverviewPresenter::*field) {
        connect(edit, &QLineEdit::textChanged, this, guarded([this, edit, field] {
                    if (syncing_) return;
                    presenter_.*field = fromQString(edit->text());
                    presenter_.Edit_duodChange();
                }));
    };
    rangeEdit(ui_->Edit_duod, &SalesOverviewPresenter::Edit_duod);
    rangeEdit(ui_->Edit_dudo, &SalesOverviewPresenter::Edit_dudo);
    rangeEdit(ui_->MaskEdit_datumod, &SalesOverviewPresenter::MaskEdit_datumod);
    rangeEdit(ui_->MaskEdit_datumdo, &SalesOverviewPresenter::MaskEdit_datumdo);
    // clicked comes from the user only and not from setChecked(), so sync() cannot trigger it and
    // no check of syncing_ is needed.
    connect(ui_->CB_datum, &QCheckBox::clicked, this, guarded([this](bool checked) {
                presenter_.CB_datum = checked;
                presenter_.CB_datumClick();
                sync();
            }));
    // Refilling the years in sync() changes the current text as well, and without the check each
    // refill would look like a choice of year.
    connect(ui_->CB_rok, &QComboBox::currentTextChanged, this, guarded([this](const QString& text) {
                if (!syncing_) presenter_.CB_rokChange(fromQString(text));
            }));
    // textEdited, unlike textChanged, stays silent when sync() sets the text; activated on the
    // combo boxes below is likewise for user choices only.
    connect(ui_->Edit_filter, &QLineEdit::textEdited, this,
            guarded([this](const QString& text) { presenter_.Edit_filterChange(fromQString(text)); }));
    connect(ui_->CB_triedenie, &QComboBox::activated, this,
            guarded([this](int index) { presenter_.CB_triedenieChange(index); }));
    connect(ui_->CB_sumar, &QComboBox::activated, this,
            guarded([this](int index) { presenter_.CB_sumarChange(index); }));
    connect(ui_->CB_clenenie_sklad, &QComboBox::activated, this,
            guarded([this](int index) { presenter_.CB_clenenie_skladChange(index); }));
    connect(ui_->SMDBGrid_polozky->horizontalHeader(), &QHeaderView::sectionClicked, this,
            guarded([this](int section) {
                presenter_.SMDBGrid_polozkyTitleClick(section);
                sync();
            }));
    // setModel() creates the selection model, so this connection has to come after it. Choosing a
    // document moves the query's cursor, and sync() then redraws the rows list and the fields that
    // show the current document.
    connect(ui_->SMDBGrid_sklad->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            guarded([this](const QModelIndex& current) {
                if (syncing_ || !current.isValid()) return;
                dm_.Query_doklad.move_to(static_cast<std::size_t>(current.row()));
                sync();
            }));
    // Here only the query's cursor follows the selection; the next sync() finds the same row again
    // through rec_no().
    connect(ui_->SMDBGrid_polozky->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            guarded([this](const QModelIndex& current) {
                if (!syncing_ && current.isValid())
                    dm_.Query_polozky.move_to(static_cast<std::size_t>(current.row()));
            }));
    connect(ui_->SMDBGrid_polozky->horizontalHeader(), &QHeaderView::sectionResized, this,
            guarded([this](int section, int, int width) {
                // A width the user drags is stored for saving. Changes made inside sync() are not,
                // so widening on screen leaves the stored width alone, and a hidden column, which
                // reports width 0, keeps its old one.
                if (!syncing_ && section < static_cast<int>(presenter_.columns.size()) && width > 0)
                    presenter_.columns[static_cast<std::size_t>(section)].width = width;
                placeFooter();
            }));
    connect(ui_->BitBtn_tlac, &QPushButton::clicked, this,
            guarded([this] { presenter_.BitBtn_tlacClick(); }));
}

// The presenter is only referenced and may live longer than the window, so a hook left set could
// call into a destroyed object.
SalesOverviewWindow::~SalesOverviewWindow() {
    presenter_.lists_changed = nullptr;
    presenter_.focus = nullptr;
    presenter_.show_direction = nullptr;
    presenter_.grid_client_width = nullptr;
}

// Copies the presenter's state into the fields, then the datasets into the grids, then the current
// document and the total. The models are reset before widths and current cells are set, because
// fitting needs the new values and a reset drops the current cell.
void SalesOverviewWindow::sync() {
    syncing_ = true;
    // Setting even an equal text would move the cursor to the end and drop the selection, which
    // would disturb someone typing in the middle of a field.
    const auto setText = [](QLineEdit* edit, const std::string& text) {
        if (fromQString(edit->text()) != text) edit->setText(toQString(text));
    };
    setText(ui_->Edit_duod, presenter_.Edit_duod);
    setText(ui_->Edit_dudo, presenter_.Edit_dudo);
    setText(ui_->MaskEdit_datumod, presenter_.MaskEdit_datumod);
    setText(ui_->MaskEdit_datumdo, presenter_.MaskEdit_datumdo);
    setText(ui_->Edit_filter, presenter_.Edit_filter);
    ui_->CB_datum->setChecked(presenter_.CB_datum);
    ui_->Edit_duod->setEnabled(presenter_.duEditsEnabled);
    ui_->Edit_dudo->setEnabled(presenter_.duEditsEnabled);
    ui_->MaskEdit_datumod->setEnabled(presenter_.dateEditsEnabled);
    ui_->MaskEdit_datumdo->setEnabled(presenter_.dateEditsEnabled);

    QStringList years;
    for (const auto& y : presenter_.CB_rok_items) years << toQString(y);
    // The years are refilled only when their number or one of the texts differs, since clear()
    // also throws away the current choice.
    if (ui_->CB_rok->count() != years.size() || [&] {
            for (int i = 0; i < years.size(); ++i)
                if (ui_->CB_rok->itemText(i) != years[i]) return true;
            return false;
        }()) {
        ui_->CB_rok->clear();
        ui_->CB_rok->addItems(years);
    }
    if (ui_->CB_rok->currentText() != toQString(presenter_.CB_rok))
        ui_->CB_rok->setCurrentText(toQString(presenter_.CB_rok));
    if (ui_->CB_clenenie_sklad->count() != static_cast<int>(presenter_.CB_clenenie_sklad_items.size())) {
        ui_->CB_clenenie_sklad->clear();
        for (const auto& g : presenter_.CB_clenenie_sklad_items)
            ui_->CB_clenenie_sklad->addItem(toQString(g));
    }
    ui_->CB_clenenie_sklad->setCurrentIndex(presenter_.CB_clenenie_sklad);
    ui_->CB_triedenie->setCurrentIndex(presenter_.CB_triedenie);
    ui_->CB_sumar->setCurrentIndex(presenter_.CB_sumar);

    for (auto* model : {items_, documents_, rows_}) model->reset();
    QTableView* grid = ui_->SMDBGrid_polozky;
    for (int i = 0; i < items_->columnCount(); ++i) {
        const auto& column = presenter_.columns[static_cast<std::size_t>(i)];
        // A hidden column gets no width here; once visible again it takes the one in the
        // presenter.
        grid->setColumnHidden(i, !column.visible);
        // A stored width too narrow for the title or the values shown is widened on screen only.
        if (column.visible) grid->setColumnWidth(i, std::max(column.width, fittingWidth(grid, i)));
    }
    // Puts the grid's current cell on the dataset's row. rec_no() counts from 1 and the model from
    // 0, so record 3 is row 2. A closed, empty or finished set leaves the grid without a current
    // cell.
    const auto place = [](QTableView* view, const TDataSet& set) {
        if (set.active() && set.record_count() > 0 && !set.eof())
            view->setCurrentIndex(view->model()->index(static_cast<int>(set.rec_no() - 1), 0));
    };
    place(grid, dm_.Query_polozky);
    place(ui_->SMDBGrid_sklad, dm_.Query_doklad);
    place(ui_->SMDBGrid_blocek, dm_.Query_pol_dokladu);

    const TQuery& doc = dm_.Query_doklad;
    // With no current document the three fields are emptied, so they do not go on showing the
    // previous one.
    const bool on_line = doc.active() && !doc.eof();
    ui_->DB_DU->setText(on_line ? shown("DU", doc.field("DU")) : QString());
    ui_->DB_BL->setText(on_line ? shown("ID_DOKLAD", doc.field("ID_DOKLAD")) : QString());
    ui_->DBText_datum->setText(on_line ? shown("DATUM", doc.field("DATUM")) : QString());
    footer_->setText(toQString(presenter_.footer.footer_text));
    placeFooter();
    // Fitting may resize sections once more. The sectionResized handler then places the footer
    // again, as that call does not depend on syncing_, while the fitted width is not stored.
    fitToWidth(grid, nameColumn());
    fitToWidth(ui_->SMDBGrid_blocek, 1);
    syncing_ = false;
}

// The total stands under its column, its right edge on the column's.
void SalesOverviewWindow::placeFooter() {
    QTableView* grid = ui_->SMDBGrid_polozky;
    const int column = presenter_.footer.footer_column;
    // Without a valid footer column the margin goes back to zero and the text stands at the
    // label's own right edge.
    if (column < 0 || column >= grid->model()->columnCount()) {
        footer_->setContentsMargins(0, 0, 0, 0);
        return;
    }
    const QHeaderView* header = grid->horizontalHeader();
    // The column's right edge and the label's are both mapped to window coordinates, since the
    // header position is relative to the viewport and takes horizontal scrolling into account.
    const int right =
        grid->viewport()
            ->mapTo(this, QPoint(header->sectionViewportPosition(column) + header->sectionSize(column), 0))
            .x();
    // With the label ending at 800 and the column at 600 the right margin becomes 800 - 600 + 4 =
    // 204. A column scrolled out beyond the label gives a negative value, which is cut to 0.
    const int labelRight = footer_->mapTo(this, QPoint(footer_->width(), 0)).x();
    const QMargins was = footer_->contentsMargins();
    // A cell's text keeps a few pixels from the column's edge; so does the total.
    footer_->setContentsMargins(0, 0, std::max(0, labelRight - right + 4), 0);
    if (footer_->contentsMargins() != was) footer_->update();
}

// Returns -1 when the presenter's columns contain no NAZOV, so a caller must not use the result as
// an index unchecked.
int SalesOverviewWindow::nameColumn() const {
    for (std::size_t i = 0; i < presenter_.columns.size(); ++i)
        if (presenter_.columns[i].field == "NAZOV") return static_cast<int>(i);
    return -1;
}

// An empty style sheet on leaving removes the entry colours and gives the control back its usual
// look.
void SalesOverviewWindow::colour(QWidget* widget, bool entered) {
    widget->setStyleSheet(
        entered ? QStringLiteral("background-color: %1; color: %2;").arg(kInfoBk.name(), kMaroon.name())
                : QString());
}

// Sees the events of the watched controls before they do. Focus events are passed on after the
// presenter has reacted, so Qt still draws the cursor and moves the focus; only a click on the
// sort picture and keys that handleKey() takes are stopped here.
bool SalesOverviewWindow::eventFilter(QObject* watched, QEvent* event) {
    bool consumed = false;
    runGuarded([&] {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::FocusIn && widget != ui_->Image_tried) {
            colour(widget, true);
            if (watched == ui_->Edit_filter) {
                presenter_.Edit_filterEnter();
            } else if (watched == ui_->Edit_duod || watched == ui_->Edit_dudo ||
                       watched == ui_->MaskEdit_datumod || watched == ui_->MaskEdit_datumdo) {
                // All four range fields share this one entry step. Selecting the whole text lets
                // the first key replace the old value.
                presenter_.Edit_duodEnter();
                if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->selectAll();
            }
            sync();
        } else if (event->type() == QEvent::FocusOut && widget != ui_->Image_tried) {
            colour(widget, false);
            // A DU field whose exit check fails takes the focus back. When the check passes, the
            // remaining comparisons cannot match this control, and sync() shows what the presenter
            // has made of the value.
            if (watched == ui_->Edit_duod && !presenter_.Edit_duodExit()) {
                widget->setFocus();
            } else if (watched == ui_->Edit_dudo && !presenter_.Edit_dudoExit()) {
                widget->setFocus();
            } else if (watched == ui_->MaskEdit_datumod) {
                presenter_.MaskEdit_datumodExit();
            } else if (watched == ui_->MaskEdit_datumdo) {
                presenter_.MaskEdit_datumdoExit();
            } else if (watched == ui_->CB_rok) {
                presenter_.CB_rokExit();
            }
            sync();
        } else if (event->type() == QEvent::MouseButtonPress && watched == ui_->Image_tried) {
            presenter_.Image_triedClick();
            consumed = true;
        } else if (event->type() == QEvent::KeyPress) {
            consumed = handleKey(watched, static_cast<QKeyEvent*>(event));
        }
    });
    return consumed || QDialog::eventFilter(watched, event);
}

// Returns true to swallow the key and false to let the control handle it as usual.
bool SalesOverviewWindow::handleKey(QObject* watched, QKeyEvent* press) {
    const int key = press->key();
    if (watched == ui_->Edit_filter) {
        FilterKey k = FilterKey::other;
        if (key == Qt::Key_Left) k = FilterKey::left;
        if (key == Qt::Key_Right) k = FilterKey::right;
        if (key == Qt::Key_Up) k = FilterKey::up;
        if (key == Qt::Key_Down) k = FilterKey::down;
        // Only the four arrows are offered to the presenter, and one it does not use still moves
        // the cursor in the edit.
        if (k == FilterKey::other || !presenter_.Edit_filterKeyDown(k)) return false;
        sync();
        return true;
    }
    if (watched == ui_->Edit_duod || watched == ui_->Edit_dudo) {
        // Enter and Down go to the next control, Up to the previous one. Swallowing Enter also
        // keeps it from reaching the dialog, where it would press a default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            focusNextChild();
            return true;
        }
        if (key == Qt::Key_Up) {
            focusPreviousChild();
            return true;
        }
        const QString text = press->text();
        if (text.isEmpty() || key == Qt::Key_Backspace || key == Qt::Key_Tab || key == Qt::Key_Backtab ||
            key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Delete || key == Qt::Key_Escape)
            return false;
        // Of the remaining keys only 0 to 9 pass: 7 gives false and is typed, a gives true and is
        // dropped. isDigit() alone would also accept the digits of other scripts, hence the limit
        // of 128.
        return !(text.size() == 1 && text[0].isDigit() && text[0].unicode() < 128);
    }
    if (watched == ui_->MaskEdit_datumod || watched == ui_->MaskEdit_datumdo) {
        auto* edit = static_cast<QLineEdit*>(watched);
        const QString typed = press->text();
        if (typed.size() != 1 || !typed[0].isDigit()) return false;
        // displayText() keeps the blanks of an input mask, which text() would strip, so positions
        // in this string agree with cursorPosition(). The mask's underscores are turned into
        // spaces for date_key().
        std::string text = fromQString(edit->displayText());
        for (char& c : text) c = c == '_' ? ' ' : c;
        const auto result =
            SalesOverviewPresenter::date_key(text, edit->cursorPosition(), typed[0].toLatin1());
        if (result.kind == DateKeyResult::Kind::refuse) return true;
        if (result.kind == DateKeyResult::Kind::consumed) {
            // setText() puts the cursor at the end, so the selection has to follow it; selecting
            // one character lets the next digit replace it.
            edit->setText(toQString(text));
            edit->setSelection(result.select_at, 1);
            return true;
        }
        return false;
    }
    // In these two lists Enter, Left and Right lead back to the filter, while Up and Down stay
    // with the list to change its choice.
    if ((watched == ui_->CB_triedenie || watched == ui_->CB_sumar) &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Left || key == Qt::Key_Right)) {
        ui_->Edit_filter->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

namespace {

// The order matches the grid arrays in restoreGrids() and saveGrids(); changing one alone would
// give a grid another one's widths.
constexpr const char* kGridSections[] = {"Prehlad_polozky", "Prehlad_doklad", "doklad"};

}  // namespace

// Reads the widths kept by saveGrids(). Those of the items go into the presenter and reach the
// screen with the next sync(), the others go straight to their grids. A missing entry reads as 0
// and leaves the present width.
void SalesOverviewWindow::restoreGrids() {
    QSettings settings(QStringLiteral("Zelvo"), QStringLiteral("KV7100"));
    QTableView* grids[] = {ui_->SMDBGrid_polozky, ui_->SMDBGrid_sklad, ui_->SMDBGrid_blocek};
    for (std::size_t g = 0; g < 3; ++g) {
        settings.beginGroup(QString::fromLatin1(kGridSections[g]));
        for (int i = 0; i < grids[g]->model()->columnCount(); ++i) {
            const int width = settings.value(QStringLiteral("Width%1").arg(i), 0).toInt();
            if (width <= 0) continue;
            if (g == 0) {
                presenter_.columns[static_cast<std::size_t>(i)].width = width;
            } else {
                grids[g]->setColumnWidth(i, width);
            }
        }
        settings.endGroup();
    }
}

void SalesOverviewWindow::saveGrids() const {
    QSettings settings(QStringLiteral("Zelvo"), QStringLiteral("KV7100"));
    const QTableView* grids[] = {ui_->SMDBGrid_polozky, ui_->SMDBGrid_sklad, ui_->SMDBGrid_blocek};
    for (std::size_t g = 0; g < 3; ++g) {
        settings.beginGroup(QString::fromLatin1(kGridSections[g]));
        for (int i = 0; i < grids[g]->model()->columnCount(); ++i) {
            // For the items the presenter's width is saved, not the one on screen: a column stored
            // as 60 and widened by sync() to 75 is saved as 60.
            const int width =
                g == 0 ? presenter_.columns[static_cast<std::size_t>(i)].width : grids[g]->columnWidth(i);
            settings.setValue(QStringLiteral("Width%1").arg(i), width);
        }
        settings.endGroup();
    }
}

// Takes widths by position and ignores surplus entries, so a layout with more or fewer columns
// still fits; zero or negative widths are skipped. The closing sync() brings the item widths to
// the screen.
void SalesOverviewWindow::restoreWidths(const ScreenLayout& layout) {
    for (std::size_t i = 0; i < layout.overview_widths.size() && i < presenter_.columns.size(); ++i) {
        if (layout.overview_widths[i] > 0) presenter_.columns[i].width = layout.overview_widths[i];
    }
    for (std::size_t i = 0; i < layout.overview_bill_widths.size(); ++i) {
        if (layout.overview_bill_widths[i] > 0 && static_cast<int>(i) < documents_->columnCount())
            ui_->SMDBGrid_sklad->setColumnWidth(static_cast<int>(i), layout.overview_bill_widths[i]);
    }
    sync();
}

// Both lists are cleared first, so repeated calls do not grow them. Hidden item columns are stored
// too, which keeps each position equal to the column index that restoreWidths() uses.
void SalesOverviewWindow::storeWidths(ScreenLayout& layout) const {
    layout.overview_widths.clear();
    for (const auto& column : presenter_.columns) layout.overview_widths.push_back(column.width);
    layout.overview_bill_widths.clear();
    for (int i = 0; i < documents_->columnCount(); ++i)
        layout.overview_bill_widths.push_back(ui_->SMDBGrid_sklad->columnWidth(i));
}

void SalesOverviewWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example after minimising, and must not
    // restart the presenter or undo the user's widths.
    if (event->spontaneous()) return;
    runGuarded([this] {
        // The geometry comes first, so that later steps fit columns to the final size. The stored
        // widths must be in the presenter before sync() applies them.
        if (sales_screen_geometry) setGeometry(sales_screen_geometry());
        restoreGrids();
        presenter_.FormShow();
        sync();
        ui_->Edit_filter->setFocus(Qt::OtherFocusReason);
    });
}

void SalesOverviewWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    runGuarded([this] {
        presenter_.fit_name_column();
        // A resize that arrives during sync() must not start it again from within. On a bar 800
        // wide panel0_ then gets 650; below 150 it gets 0.
        if (!syncing_) sync();
        panel0_->setFixedWidth(std::max(0, ui_->SB_prehlad->width() - 150));
        placeFooter();
    });
}

void SalesOverviewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F12) {
        runGuarded([this] { presenter_.BitBtn_tlacClick(); });
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);  // Esc rejects
}

// QDialog's accept() and reject() both end here, so Esc and the title bar's close button save the
// widths and close the presenter too.
void SalesOverviewWindow::done(int result) {
    runGuarded([this] {
        saveGrids();
        presenter_.FormClose();
        sync();
    });
    QDialog::done(result);
}

// The presenter is built on the boxes and the window on the presenter. FormCreate() runs last,
// when the window's hooks are already set, so calls the presenter makes through them arrive.
SalesOverviewForm::SalesOverviewForm(TDM& dm, QWidget* parent)
    : boxes(nullptr), presenter(dm, boxes), window(dm, presenter, parent) {
    presenter.FormCreate();
}

}  // namespace pos::ui
