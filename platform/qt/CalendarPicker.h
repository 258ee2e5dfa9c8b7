// A date picker that can be empty, as the class library's calendar picker: empty it shows its text
// hint; its calendar's weeks begin on Monday. Delete empties it.
#pragma once

#include <QDate>
#include <QDateEdit>
#include <optional>

namespace platform::qt {

class CalendarPicker : public QDateEdit {
  public:
    explicit CalendarPicker(QWidget* parent = nullptr);

    // The hint an empty picker shows.
    void setTextHint(const QString& hint) { setSpecialValueText(hint); }
    bool isEmpty() const { return date() == minimumDate(); }
    std::optional<QDate> pickedDate() const;
    // Nothing empties it.
    void setPickedDate(std::optional<QDate> date);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace platform::qt
