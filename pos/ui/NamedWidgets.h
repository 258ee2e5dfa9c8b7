// The by-name view of a window, once for every window: a form's view interface implemented over the
// widgets of its Designer form by object name. A window derives from NamedWidgets<its view> and
// overrides only where its form does more.
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/Binder.h"
#include "pos/ui/WindowView.h"

namespace pos::ui {

// A name the form does not have, or a widget of another kind than asked for, is std::logic_error.
template <class View>
class NamedWidgets : public View {
  public:
    // `form`: the window whose widgets the names are; the empty name is the form itself.
    explicit NamedWidgets(QWidget* form) : widgets_(form) {}

    void setText(std::string_view name, std::string_view text) override {
        widgets_.setText(qname(name), text);
    }
    std::string text(std::string_view name) const override { return widgets_.text(qname(name)); }
    void setEnabled(std::string_view name, bool enabled) override {
        widgets_.setEnabled(qname(name), enabled);
    }
    bool enabled(std::string_view name) const override { return widgets_.widget(name)->isEnabled(); }
    void setVisible(std::string_view name, bool visible) override {
        widgets_.setVisible(qname(name), visible);
    }
    bool visible(std::string_view name) const override { return !widgets_.widget(name)->isHidden(); }
    void setChecked(std::string_view name, bool checked) override {
        widgets_.button(name)->setChecked(checked);
    }
    bool checked(std::string_view name) const override { return widgets_.button(name)->isChecked(); }
    void focus(std::string_view name) override { widgets_.widget(name)->setFocus(Qt::OtherFocusReason); }
    void setItems(std::string_view name, const std::vector<std::string>& items) override {
        widgets_.setItems(qname(name), items);
    }
    void setItemIndex(std::string_view name, int index) override {
        widgets_.setItemIndex(qname(name), index);
    }
    int itemIndex(std::string_view name) const override { return widgets_.itemIndex(qname(name)); }

  protected:
    ~NamedWidgets() = default;

    // The form's widgets, for what a window does beyond the by-name view.
    WindowView& widgets() { return widgets_; }
    const WindowView& widgets() const { return widgets_; }

  private:
    QString qname(std::string_view name) const {
        return name.empty() ? widgets_.form()->objectName() : platform::qt::controlName(name);
    }

    WindowView widgets_;
};

}  // namespace pos::ui
