/*
 * Runs the text import as a modal dialog whose buttons call the presenter import_, which writes
 * its results back through the setters here. run() lets the owner configure the presenter, starts
 * it and then shows the dialog. Choosing a file enables the import button, and a completed import
 * accepts the dialog.
 */
#include "pos/ui/PriceListImportWindow.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidgetItem>
#include <algorithm>

#include "platform/qt/Binder.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/MessageBoxes.h"
#include "ui_PriceListImportWindow.h"

namespace pos::ui {

using platform::qt::toQString;

PriceListImportWindow::PriceListImportWindow(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::PriceListImportWindow>()), view_(this), import_(*this) {
    // view_ and import_ are built before this point, when no widget exists yet; the setters that
    // fill widgets may be called only after it.
    ui_->setupUi(this);
    connect(ui_->BitBtn_subor, &QPushButton::clicked, this,
            platform::qt::guarded([this] { import_.browse(); }));
    connect(ui_->BitBtn_import, &QPushButton::clicked, this, platform::qt::guarded([this] { importRows(); }));
    connect(ui_->BitBtn_zrus, &QPushButton::clicked, this, &QDialog::reject);
}

PriceListImportWindow::~PriceListImportWindow() = default;

void PriceListImportWindow::prepare(const std::function<void(pos::forms::TextImport&)>& setup) {
    // The owner's settings must be in place before start(); an empty function simply skips them.
    if (setup) setup(import_);
    import_.start();
}

void PriceListImportWindow::run(const std::function<void(pos::forms::TextImport&)>& setup) {
    prepare(setup);
    exec();
}

void PriceListImportWindow::importRows() {
    // The wait cursor while the rows go in; the dialog closes once they are in.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A destructor restores the cursor, so it also comes back when execute() throws. In that case
    // accept() is not reached and the dialog stays open.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    import_.execute();
    accept();
}

void PriceListImportWindow::setTitle(const std::string& title) { setWindowTitle(toQString(title)); }

void PriceListImportWindow::setStatus(const std::string& status) {
    view_.setText(QStringLiteral("Label_stav"), status);
    // Painted at once, because during an import control does not return to the event loop that
    // would otherwise redraw the label.
    ui_->Label_stav->repaint();
}

void PriceListImportWindow::setFileName(const std::string& path) {
    ui_->Edit_subor->setText(QFile::decodeName(path.c_str()));
    ui_->BitBtn_import->setEnabled(!path.empty());
}

void PriceListImportWindow::setMapping(const std::vector<std::string>& lines) {
    QListWidget* list = ui_->List_mapovanie;
    list->clear();
    for (const auto& line : lines) list->addItem(toQString(line));
    // As tall as its lines, so that the preview takes the rest.
    const int row = list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height();
    // Three lines of 17 with a frame of 1 give 3 * 17 + 2 + 4 = 57. An empty list has no row to
    // measure, so it gets the height of one line of its font.
    list->setFixedHeight(row * std::max(list->count(), 1) + 2 * list->frameWidth() + 4);
}

void PriceListImportWindow::setPreview(const std::vector<std::string>& columns,
                                       const std::vector<std::vector<std::string>>& rows) {
    QTableWidget* grid = ui_->Grid_nahlad;
    // clear() removes cells and headings but keeps the grid's size, so the counts are set next,
    // before headings and cells need them. The grid owns the items; a row shorter than the
    // headings leaves its last cells empty.
    grid->clear();
    grid->setColumnCount(static_cast<int>(columns.size()));
    grid->setRowCount(static_cast<int>(rows.size()));
    QStringList titles;
    for (const auto& column : columns) titles.append(toQString(column));
    grid->setHorizontalHeaderLabels(titles);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            grid->setItem(static_cast<int>(r), static_cast<int>(c),
                          new QTableWidgetItem(toQString(rows[r][c])));
        }
    }
    // Each value whole on one line, as the file holds it.
    grid->resizeColumnsToContents();
    grid->resizeRowsToContents();
}

std::optional<std::string> PriceListImportWindow::chooseFile(const std::string& folder,
                                                             const std::string& filter) {
    const auto chosen =
        platform::qt::openFileDialog(windowTitle(), QFile::decodeName(folder.c_str()), toQString(filter));
    // No choice gives nullopt, which keeps it apart from a chosen path.
    if (!chosen) return std::nullopt;
    return QFile::encodeName(*chosen).toStdString();
}

}  // namespace pos::ui
