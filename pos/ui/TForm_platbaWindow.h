// The payment dialog's widgets (TForm_platba.ui) over its presenter, and the form as the program creates
// it.
#pragma once

#include <QDialog>
#include <memory>

#include "platform/qt/FormView.h"
#include "pos/forms/TForm_platba.h"

class QAction;

namespace Ui {
class TForm_platba;
}

namespace pos::ui {

class TForm_platbaWindow final : public QDialog, public pos::PlatbaView {
  public:
    explicit TForm_platbaWindow(QWidget* parent = nullptr);
    ~TForm_platbaWindow() override;

    // The presenter that the widgets' events go to; set once, before the first show.
    void setPresenter(pos::TForm_platba* presenter) { presenter_ = presenter; }

    void setText(std::string_view name, std::string_view text) override;
    std::string text(std::string_view name) const override;
    void setEnabled(std::string_view name, bool enabled) override;
    bool isEnabled(std::string_view name) const override;
    void setTextColour(std::string_view name, pos::PlatbaColour colour) override;
    void setEditing(std::string_view name, bool editing) override;
    void focus(std::string_view name) override;
    void focusNext() override;
    void setItems(std::string_view name, const std::vector<std::string>& items) override;
    int itemIndex(std::string_view name) const override;
    void setItemIndex(std::string_view name, int index) override;
    void setCaretAtEnd(std::string_view name) override;
    void selectAll(std::string_view name) override;
    int caretColumn(std::string_view name) const override;
    void appendEmptyLine(std::string_view name) override;
    void close() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QWidget* widget(std::string_view name) const;

    std::unique_ptr<Ui::TForm_platba> ui_;
    std::unique_ptr<platform::qt::FormView> view_;
    QAction* zlava_ = nullptr;
    QAction* tlac_ = nullptr;
    pos::TForm_platba* presenter_ = nullptr;
};

// The dialog the program creates once and reuses; the receipt shows it with exec().
struct PlatbaForm {
    PlatbaForm(pos::TSLM7100& main, pos::TForm_predaj_medic& sales, pos::SalesScreenHooks& hooks);
    TForm_platbaWindow window;
    pos::TForm_platba presenter;
};

}  // namespace pos::ui
