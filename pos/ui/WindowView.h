// A window's widgets over FormView, with its look-up by object name open to the window for what FormView
// does not do itself (switches, colours, focus, carets).
#pragma once

#include <string_view>

#include "platform/qt/FormView.h"

class QAbstractButton;

namespace pos::ui {

class WindowView final : public platform::qt::FormView {
  public:
    using FormView::FormView;

    // The widget of that name, the form itself for its own name; std::logic_error when the form has no
    // widget of that name.
    QWidget* widget(std::string_view name) const;
    // The check box or radio button of that name; std::logic_error when it is none.
    QAbstractButton* button(std::string_view name) const;
};

}  // namespace pos::ui
