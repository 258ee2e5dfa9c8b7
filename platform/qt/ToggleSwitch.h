// A two-state switch. Only the operator's click is reported: setting the state from code says nothing,
// so loading a setting into the switch never acts as if the operator had switched it.
#pragma once

#include <QAbstractButton>

namespace platform::qt {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

  signals:
    // The operator switched it; `on` is the new state.
    void switchedByOperator(bool on);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace platform::qt
