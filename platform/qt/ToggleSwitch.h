// A two-state switch. Only the operator's click is reported: setting the state from code says nothing,
// so loading a setting into the switch never acts as if the operator had switched it.
#pragma once

#include <QAbstractButton>

namespace platform::qt {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
    // A read-only switch shows a state that only the program sets: no click or key turns it, and it
    // takes no focus.
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
  public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);

  signals:
    // The operator switched it; `on` is the new state.
    void switchedByOperator(bool on);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool readOnly_ = false;
};

}  // namespace platform::qt
