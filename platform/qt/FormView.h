// Base of the programs' views: sets the text, enabled state and visibility of a form's widgets and menu
// actions by object name, with their Windows-1250 text. Every text set is traced.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QComboBox;

namespace platform::qt {

class FormView {
  public:
    // `form` is the window whose children the names refer to; the view does not own it.
    explicit FormView(QWidget* form);
    virtual ~FormView() = default;
    FormView(const FormView&) = delete;
    FormView& operator=(const FormView&) = delete;

    QWidget* form() const { return form_; }

    // The caption of a label, button, group box or action, the text of an edit or combo box, or the
    // title of the form itself (its own object name). Labels show it as plain text, never as markup.
    // std::logic_error for a name the form does not have.
    void setText(const QString& name, std::string_view windows1250);
    std::string text(const QString& name) const;
    // The same text as the widget holds it, before any conversion to Windows-1250.
    QString qtext(const QString& name) const;
    void setEnabled(const QString& name, bool enabled);
    void setVisible(const QString& name, bool visible);

    // Combo boxes, entries in Windows-1250. Filling or selecting from code raises none of the box's
    // signals; an index out of range selects nothing. std::logic_error for a name that is no combo box.
    void setItems(const QString& name, const std::vector<std::string>& windows1250);
    int itemIndex(const QString& name) const;
    void setItemIndex(const QString& name, int index);

  protected:
    // The widget or action of that name; std::logic_error when there is none.
    QObject* control(const QString& name) const;
    QComboBox* combo(const QString& name) const;

  private:
    QPointer<QWidget> form_;
};

}  // namespace platform::qt
