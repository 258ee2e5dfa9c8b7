// The settings dialog as its presenter sees it: controls by object name, texts in Windows-1250.
#pragma once

#include <string>
#include <vector>

namespace zelvo::forms {

class SettingsPresenter;

class SettingsView {
  public:
    virtual ~SettingsView() = default;

    // The presenter whose handlers the controls' events run; set once, before the form is shown.
    virtual void bind(SettingsPresenter* presenter) = 0;

    // Caption of a label, button or check box, text of an edit, memo or combo box, the form's title by
    // its own name. Every call throws std::logic_error for a name the form does not have. A path edit
    // holds file-system bytes instead: it gives back the bytes it was filled with while the operator
    // has not changed its text.
    virtual void setText(const std::string& name, const std::string& text) = 0;
    virtual std::string text(const std::string& name) const = 0;
    // The text as the operator typed it, before the conversion to Windows-1250 that turns a character
    // the code page lacks into '?': for the texts the model judges itself (the login and passwords).
    virtual std::u16string typedText(const std::string& name) const = 0;
    // The caption of the label attached to an edit.
    virtual void setLabelText(const std::string& edit, const std::string& text) = 0;
    virtual std::string labelText(const std::string& edit) const = 0;
    // Down state of a speed button, state of a switch, check box or radio button.
    virtual void setChecked(const std::string& name, bool checked) = 0;
    virtual bool checked(const std::string& name) const = 0;
    virtual void setEnabled(const std::string& name, bool enabled) = 0;
    virtual bool enabled(const std::string& name) const = 0;
    // Its own visible flag, whatever its parents show.
    virtual void setVisible(const std::string& name, bool visible) = 0;
    virtual bool visible(const std::string& name) const = 0;
    // Brings a panel in front of its siblings.
    virtual void bringToFront(const std::string& name) = 0;
    virtual void setFocus(const std::string& name) = 0;
    // No control keeps the focus.
    virtual void clearFocus() = 0;
    // A password edit shows its text in clear, or '*' for each character.
    virtual void setPasswordShown(const std::string& edit, bool shown) = 0;

    // Combo boxes: the entries, and the selected one (-1: none).
    virtual void setItems(const std::string& name, const std::vector<std::string>& items) = 0;
    virtual std::vector<std::string> items(const std::string& name) const = 0;
    virtual void setItemIndex(const std::string& name, int index) = 0;
    virtual int itemIndex(const std::string& name) const = 0;

    // Card panels: the active card by index and the names of the cards. Making another card active
    // raises the card change of cpanelConfig; the active one again raises nothing.
    virtual void setActiveCard(const std::string& panel, int index) = 0;
    virtual int activeCard(const std::string& panel) const = 0;
    virtual std::string cardName(const std::string& panel, int index) const = 0;

    // The Tag of a control, and whether it is a speed button (the type test of the navigation).
    virtual int tag(const std::string& name) const = 0;
    virtual bool isSpeedButton(const std::string& name) const = 0;

    // List views: outer width, and a column's width with the range the operator may drag it in.
    virtual int width(const std::string& name) const = 0;
    virtual int columnWidth(const std::string& list, int column) const = 0;
    virtual void setColumnWidth(const std::string& list, int column, int minimum, int maximum, int width) = 0;

    // timerImg: started runs the presenter's timerImgTimer once per interval until stopped.
    virtual void setTimerEnabled(const std::string& name, bool enabled) = 0;
    virtual bool timerEnabled(const std::string& name) const = 0;

    // The name of the active visual style.
    virtual std::string activeStyleName() const = 0;
    // Applies the named style (any case) to the whole application; an unknown name gets the style
    // manager's own error box and false.
    virtual bool trySetStyle(const std::string& name) = 0;
    // Shows the form modally and returns when it closes; a form already shown comes to the front.
    virtual void showModal() = 0;
    // Ends the modal showing with cancel; the presenter's FormClose runs.
    virtual void close() = 0;

    // Memos line by line, in the controls' UTF-16 text, since a line may join a Windows-1250 label to a
    // UTF-8 value. Setting replaces every line in one update.
    virtual void setLines(const std::string& memo, const std::vector<std::u16string>& lines) = 0;
    virtual std::vector<std::u16string> lines(const std::string& memo) const = 0;
    // The text of a path edit as the file system spells the path.
    virtual std::string filePath(const std::string& edit) const = 0;
    // List views with check boxes: each row a caption, one sub-item and its box. Changing a row's box,
    // by the operator or from code, runs the presenter's listViewTcpServerItemChecked.
    virtual int rowCount(const std::string& list) const = 0;
    virtual void addRow(const std::string& list, const std::string& caption, const std::string& subItem,
                        bool checked) = 0;
    virtual void deleteRow(const std::string& list, int row) = 0;
    virtual std::string rowCaption(const std::string& list, int row) const = 0;
    virtual void setRowCaption(const std::string& list, int row, const std::string& caption) = 0;
    virtual std::string rowSubItem(const std::string& list, int row) const = 0;
    virtual bool rowChecked(const std::string& list, int row) const = 0;
    // The selected row, -1 for none.
    virtual int selectedRow(const std::string& list) const = 0;
    virtual void setSelectedRow(const std::string& list, int row) = 0;
};

}  // namespace zelvo::forms
