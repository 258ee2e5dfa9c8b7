// The cash-document dialog's widgets (TForm_financie.ui) over its presenter, and the form as the program
// creates it.
#pragma once

#include <QDialog>
#include <memory>

#include "platform/qt/FormView.h"
#include "pos/forms/TForm_financie.h"

namespace Ui {
class TForm_financie;
}

namespace pos::ui {

class TForm_financieWindow final : public QDialog, public pos::FinancieView {
  public:
    explicit TForm_financieWindow(QWidget* parent = nullptr);
    ~TForm_financieWindow() override;

    // The presenter that the widgets' events go to; set once, before the first show.
    void setPresenter(pos::TForm_financie* presenter) { presenter_ = presenter; }

    void setText(std::string_view name, std::string_view text) override;
    std::string text(std::string_view name) const override;
    void setEnabled(std::string_view name, bool enabled) override;
    void setVisible(std::string_view name, bool visible) override;
    void resetColours(std::string_view name) override;
    void setInactiveColour(std::string_view name) override;
    void focus(std::string_view name) override;
    void focusNext() override;
    void setItems(std::string_view name, const std::vector<std::string>& items) override;
    int itemIndex(std::string_view name) const override;
    void setItemIndex(std::string_view name, int index) override;
    bool isShown() const override;
    void bringToFront() override;
    void setHeight(int height) override;
    void setStayOnTop(bool onTop) override;
    void showModal() override;
    void close() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QWidget* widget(std::string_view name) const;

    std::unique_ptr<Ui::TForm_financie> ui_;
    std::unique_ptr<platform::qt::FormView> view_;
    pos::TForm_financie* presenter_ = nullptr;
};

// The dialog the program creates once and reuses.
struct FinancieForm {
    FinancieForm(pos::TSLM7100& main, pos::SalesScreenHooks& sales);
    TForm_financieWindow window;
    pos::TForm_financie presenter;
};

}  // namespace pos::ui
