/*
 * Puts a dialog for printing on screen, with a filter box, number and date ranges and a copy
 * number, and leaves its behaviour to a presenter. Widget signals run the presenter's handlers,
 * and the presenter reaches the widgets by object name through the nested View. Construction has a
 * fixed order, since each step uses the one before: widgets, View, presenter, signal connections.
 * The View's typed flag is shared state: the filter box's handlers write it and filterIndex reads
 * it.
 */
#include "bridge/ui/SummaryOverviewWindow.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "bridge/ui/QtServices.h"
#include "platform/qt/Binder.h"
#include "platform/qt/CalendarPicker.h"
#include "platform/qt/FormView.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/ToggleSwitch.h"
#include "ui_SummaryOverviewWindow.h"

using zelvo::forms::Boxes;
using zelvo::forms::CalendarDate;
using zelvo::forms::SummaryOverviewPresenter;
using zelvo::forms::SummaryOverviewView;

namespace zelvo::ui {

using platform::qt::guarded;

// Names passed in are the widgets' object names, so renaming a widget in the form breaks the
// lookup at run time, not at compile time.
class SummaryOverviewWindow::View final : public SummaryOverviewView {
  public:
    View(QDialog* form, Ui::SummaryOverviewWindow& ui)
        : form_(form),
          ui_(ui),
          digits_(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), form)) {}

    // Typing leaves the combo box's current index on the last selected item, so that index alone
    // would report a stale choice. With item 2 selected and unknown text typed over it, this gives
    // -1, not 2.
    int filterIndex() const override { return typed ? -1 : ui_.cbFilter->currentIndex(); }
    std::optional<CalendarDate> date(const std::string& picker) const override {
        const auto picked = pickerOf(picker)->pickedDate();
        if (!picked) return std::nullopt;
        return CalendarDate{picked->year(), picked->month(), picked->day()};
    }
    void setDate(const std::string& picker, std::optional<CalendarDate> date) override {
        pickerOf(picker)->setPickedDate(date ? std::optional<QDate>(QDate(date->year, date->month, date->day))
                                             : std::nullopt);
    }
    std::string text(const std::string& name) const override {
        return form_.text(QString::fromStdString(name));
    }
    void setText(const std::string& name, const std::string& text) override {
        form_.setText(QString::fromStdString(name), text);
    }
    void setEnabled(const std::string& name, bool enabled) override {
        form_.setEnabled(QString::fromStdString(name), enabled);
    }
    bool isChecked(const std::string& name) const override {
        return form_.form()->findChild<QAbstractButton*>(QString::fromStdString(name))->isChecked();
    }
    // The pattern must match the whole text, so "12" and an empty field pass while "12a" cannot be
    // typed. A null validator lifts the limit.
    void setDigitsOnly(const std::string& name, bool digitsOnly) override {
        form_.form()
            ->findChild<QLineEdit*>(QString::fromStdString(name))
            ->setValidator(digitsOnly ? digits_ : nullptr);
    }

    // Text typed into cbFilter that names none of its items.
    bool typed = false;

  private:
    // Callers use the result unchecked, so the name must belong to a CalendarPicker in the form.
    platform::qt::CalendarPicker* pickerOf(const std::string& name) const {
        return form_.form()->findChild<platform::qt::CalendarPicker*>(QString::fromStdString(name));
    }

    platform::qt::FormView form_;
    Ui::SummaryOverviewWindow& ui_;
    // Owned by the form as its QObject parent; a line edit does not take ownership, so one
    // validator can serve several fields.
    QRegularExpressionValidator* digits_;
};

namespace {

// The design's Segoe UI, or the nearest face fontconfig has.
QFont segoe(int pixels, bool bold = false) {
    // The substitutes are tried in the order given, and the table is shared by the whole
    // application.
    QFont::insertSubstitutions(
        QStringLiteral("Segoe UI"),
        {QStringLiteral("Liberation Sans"), QStringLiteral("Lato"), QStringLiteral("DejaVu Sans")});
    QFont font(QStringLiteral("Segoe UI"));
    // Pixels, not points, keep the text in proportion to the window's fixed pixel size whatever
    // the screen's DPI.
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace

SummaryOverviewWindow::SummaryOverviewWindow(QWidget* parent, Boxes* boxes,
                                             SummaryOverviewPresenter::Clock now)
    : QDialog(parent), ui_(std::make_unique<Ui::SummaryOverviewWindow>()) {
    ui_->setupUi(this);
    // A fixed single border with the system menu alone.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(362, 403);
    ui_->cbFilter->setFont(segoe(16));
    // Typed text stays as typed: it selects an item only when it names one.
    ui_->cbFilter->setCompleter(nullptr);
    for (QLineEdit* edit : {ui_->editNumberFrom, ui_->editNumberTo, ui_->editCopyNum})
        edit->setFont(segoe(13));
    for (platform::qt::CalendarPicker* picker : {ui_->calendarFrom, ui_->calendarTo})
        picker->setFont(segoe(13));
    ui_->calendarFrom->setTextHint(QStringLiteral("Datum Od"));
    ui_->calendarTo->setTextHint(QStringLiteral("Datum Do"));
    ui_->btnPrint->setFont(segoe(24, true));
    // Starting from the button's own font changes the weight alone and keeps its family and size.
    QFont bold = ui_->btnPrintCopy->font();
    bold.setBold(true);
    ui_->btnPrintCopy->setFont(bold);

    view_ = std::make_unique<View>(this, *ui_);
    for (const char* edit : {"editNumberFrom", "editNumberTo", "editCopyNum"})
        view_->setDigitsOnly(edit, true);
    // Without a caller's boxes the window makes its own and holds them in ownBoxes_, so they last
    // beyond this constructor.
    if (!boxes) {
        ownBoxes_ = std::make_unique<QtBoxes>();
        boxes = ownBoxes_.get();
    }
    presenter_ = std::make_unique<SummaryOverviewPresenter>(*view_, *boxes, model, std::move(now));

    connect(ui_->cbFilter, &QComboBox::currentIndexChanged, this, guarded([this] {
                view_->typed = false;
                presenter_->cbFilterChange();
            }));
    // textEdited fires for the user's edits only, so the text that setCurrentIndex writes does not
    // come back here. cbFilter must be editable, or it has no line edit.
    connect(ui_->cbFilter->lineEdit(), &QLineEdit::textEdited, this, guarded([this](const QString& text) {
                const int index = ui_->cbFilter->findText(text, Qt::MatchExactly);
                view_->typed = index < 0;
                // currentIndexChanged fires only on a real change. With item 2 current, typing
                // item 0's text takes this branch, and returning keeps the handler from running
                // twice; retyping item 2's text emits nothing, so the handler is called directly
                // below.
                if (index >= 0 && index != ui_->cbFilter->currentIndex()) {
                    ui_->cbFilter->setCurrentIndex(index);  // the index change runs the handler
                    return;
                }
                presenter_->cbFilterChange();
            }));
    connect(ui_->btnPrint, &QPushButton::clicked, this, guarded([this] { presenter_->btnPrintClick(); }));
    connect(ui_->btnPrintCopy, &QPushButton::clicked, this,
            guarded([this] { presenter_->btnPrintCopyClick(); }));
    connect(ui_->ToggleSwitchCopy, &platform::qt::ToggleSwitch::switchedByOperator, this,
            guarded([this] { presenter_->ToggleSwitchCopyClick(); }));
}

// Defined here because View and the generated Ui class are complete types only in this file, which
// deleting them requires.
SummaryOverviewWindow::~SummaryOverviewWindow() = default;

void SummaryOverviewWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as a restore after minimising; skipping
    // them keeps FormShow from running again over what the operator has entered.
    if (event->spontaneous()) return;
    ui_->btnPrint->setFocus();
    platform::qt::runGuarded([this] { presenter_->FormShow(); });
}

void SummaryOverviewWindow::keyPressEvent(QKeyEvent* event) {
    // Only the close button closes the form.
    if (event->key() == Qt::Key_Escape) {
        // QDialog's own handler would reject the dialog on Escape and hide it; other keys still go
        // there.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace zelvo::ui
