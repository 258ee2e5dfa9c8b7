// The point-of-sale core's boxes over the form layer (Qt).
#pragma once

#include <QWidget>

#include "pos/core/MessageBoxes.h"

namespace pos::qt {

// Every box of the core through the form layer's general box: traced and answered by its script.
class QtPosBoxes final : public pos::core::MessageBoxes {
  public:
    explicit QtPosBoxes(QWidget* mainForm) : mainForm_(mainForm) {}
    core::BoxAnswer show(const core::BoxRequest& box) override;

  private:
    QWidget* mainForm_;
};

}  // namespace pos::qt
