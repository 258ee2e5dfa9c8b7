// The settings dialog's widgets: the form of SettingsWindow.ui behind SettingsView. Sees each key before
// the focused control, as the presenter's FormKeyDown expects.
#pragma once

#include <QDialog>
#include <QPointer>
#include <map>
#include <memory>
#include <utility>

#include "bridge/forms/SettingsView.h"
#include "platform/qt/FormView.h"

namespace Ui {
class SettingsWindow;
}

class QKeyEvent;
class QLineEdit;
class QTimer;
class QTreeWidgetItem;

namespace zelvo::ui {

class SettingsWindow final : public QDialog, public forms::SettingsView {
  public:
    explicit SettingsWindow(QWidget* parent = nullptr);
    ~SettingsWindow() override;

    void bind(forms::SettingsPresenter* presenter) override;
    void setText(const std::string& name, const std::string& text) override;
    std::string text(const std::string& name) const override;
    std::u16string typedText(const std::string& name) const override;
    void setLabelText(const std::string& edit, const std::string& text) override;
    std::string labelText(const std::string& edit) const override;
    void setChecked(const std::string& name, bool checked) override;
    bool checked(const std::string& name) const override;
    void setEnabled(const std::string& name, bool enabled) override;
    bool enabled(const std::string& name) const override;
    void setVisible(const std::string& name, bool visible) override;
    bool visible(const std::string& name) const override;
    void bringToFront(const std::string& name) override;
    void setFocus(const std::string& name) override;
    void clearFocus() override;
    void setPasswordShown(const std::string& edit, bool shown) override;
    void setItems(const std::string& name, const std::vector<std::string>& items) override;
    std::vector<std::string> items(const std::string& name) const override;
    void setItemIndex(const std::string& name, int index) override;
    int itemIndex(const std::string& name) const override;
    void setActiveCard(const std::string& panel, int index) override;
    int activeCard(const std::string& panel) const override;
    std::string cardName(const std::string& panel, int index) const override;
    int tag(const std::string& name) const override;
    bool isSpeedButton(const std::string& name) const override;
    int width(const std::string& name) const override;
    int columnWidth(const std::string& list, int column) const override;
    void setColumnWidth(const std::string& list, int column, int minimum, int maximum, int width) override;
    void setTimerEnabled(const std::string& name, bool enabled) override;
    bool timerEnabled(const std::string& name) const override;
    std::string activeStyleName() const override;
    bool trySetStyle(const std::string& name) override;
    void showModal() override;
    void close() override;
    void setLines(const std::string& memo, const std::vector<std::u16string>& lines) override;
    std::vector<std::u16string> lines(const std::string& memo) const override;
    std::string filePath(const std::string& edit) const override;
    int rowCount(const std::string& list) const override;
    void addRow(const std::string& list, const std::string& caption, const std::string& subItem,
                bool checked) override;
    void deleteRow(const std::string& list, int row) override;
    std::string rowCaption(const std::string& list, int row) const override;
    void setRowCaption(const std::string& list, int row, const std::string& caption) override;
    std::string rowSubItem(const std::string& list, int row) const override;
    bool rowChecked(const std::string& list, int row) const override;
    int selectedRow(const std::string& list) const override;
    void setSelectedRow(const std::string& list, int row) override;

    using QDialog::setEnabled;
    using QDialog::setFocus;
    using QDialog::setVisible;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  public:
    void done(int result) override;

  private:
    // The barcode field's width as the form lays it out, unless its text needs more.
    static constexpr int kBarcodeFieldWidth = 150;

    template <typename T>
    T* find(const std::string& name) const;
    // The barcode parameters field wide enough for its default value in the current font.
    void fitBarcodeField();
    void connectHandlers();
    // The OnClick handler a navigation button has in the form.
    void navigate(const std::string& button);
    // Runs FormKeyDown; true when it took the key.
    // The form's key preview, then the key handler of the control `watched` when it has one.
    bool previewKey(QKeyEvent* event, QObject* watched = nullptr);

    std::unique_ptr<Ui::SettingsWindow> ui_;
    platform::qt::FormView view_;
    forms::SettingsPresenter* presenter_ = nullptr;
    QTimer* timerImg_;
    int shownCard_ = 0;
    // Per list and column: the range the operator may drag the column in.
    std::map<std::pair<QString, int>, std::pair<int, int>> columnRanges_;

    // The intake cards' buttons and peer list, and the handlers of their edits losing the focus.
    void connectIntakeHandlers();
    void intakeFocusOut(const QString& control, Qt::FocusReason reason);
    // A line edit marked "filePath" in the form; nullptr for any other control.
    QLineEdit* pathEdit(const std::string& name) const;
    QTreeWidgetItem* row(const std::string& list, int row) const;
    // Per path edit: the bytes it was filled with and the text it showed for them.
    std::map<std::string, std::pair<std::string, QString>> pathBytes_;
};

}  // namespace zelvo::ui
