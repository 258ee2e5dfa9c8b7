#include "platform/qt/CalendarPicker.h"

#include <QCalendarWidget>
#include <QKeyEvent>

namespace platform::qt {

namespace {
// The day that stands for "empty": before any day an operator picks.
const QDate kEmpty(1900, 1, 1);
}  // namespace

CalendarPicker::CalendarPicker(QWidget* parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setMinimumDate(kEmpty);
    calendarWidget()->setFirstDayOfWeek(Qt::Monday);
    calendarWidget()->installEventFilter(this);
    setDate(kEmpty);
}

std::optional<QDate> CalendarPicker::pickedDate() const {
    if (isEmpty()) return std::nullopt;
    return date();
}

void CalendarPicker::setPickedDate(std::optional<QDate> date) { setDate(date ? *date : kEmpty); }

void CalendarPicker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        setPickedDate(std::nullopt);
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

bool CalendarPicker::eventFilter(QObject* watched, QEvent* event) {
    // An empty picker opens its calendar at this month, not at the stand-in day.
    if (watched == calendarWidget() && event->type() == QEvent::Show && isEmpty()) {
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(watched, event);
}

}  // namespace platform::qt
