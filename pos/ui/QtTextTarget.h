// The language file's texts into the program's Qt forms: a top-level form by its object name, then its
// control (widget or menu action) by its own.
#pragma once

#include "pos/core/Tlang.h"

namespace pos::ui {

class QtTextTarget final : public pos::core::TextTarget {
  public:
    // A form that does not exist (yet) is skipped; a control its form lacks throws, which ends the run.
    void setText(std::string_view form, std::string_view object, pos::core::TextProperty property, int index,
                 std::string_view text) override;
};

}  // namespace pos::ui
