// The stock-card form's widgets (StockCardsWindow.ui), its list over Query_sklad, and the form as the
// program holds it: the window, its boxes and the presenter.
#pragma once

#include <QDialog>
#include <QLabel>
#include <array>
#include <memory>
#include <string_view>

#include "platform/qt/FormView.h"
#include "pos/forms/StockCardsPresenter.h"
#include "pos/qt/QtPosForms.h"
#include "pos/ui/GridLook.h"

namespace Ui {
class StockCardsWindow;
}

namespace pos::ui {

class StockListModel;

class StockCardsWindow final : public QDialog {
  public:
    // The form's column layout lives in QSettings (Zelvo, KV7100) under this group.
    static constexpr const char* kSettingsGroup = "kv7100_sklad";
    static constexpr int kTitleHeight = 24;
    static constexpr int kRowHeight = kGridRowHeight;

    // The list shows `query`'s rows and current row.
    explicit StockCardsWindow(const data::TQuery& query, QWidget* parent = nullptr);
    ~StockCardsWindow() override;
    // The list's numbers with the locale's decimal separator.
    void setDecimalSeparator(char separator);

    // The presenter that the widgets' events go to; set once, before the first show.
    void setPresenter(forms::StockCardsPresenter* presenter) { presenter_ = presenter; }
    forms::StockCardsView& view();

    // A column title of the list, from the language file.
    void setColumnTitle(int column, std::string_view windows1250);
    // The text of status panel 0..3.
    QString statusPanel(int index) const;
    // The list's background of a row as it is drawn.
    static QColor rowColour(int row);

    void done(int result) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    class View;
    friend class View;
    const data::TQuery& presenterQuery() const;
    bool handleKey(QObject* watched, QKeyEvent* press);
    void restoreColumns();
    void saveColumns() const;

    std::unique_ptr<Ui::StockCardsWindow> ui_;
    std::unique_ptr<View> view_;
    const data::TQuery& query_;
    StockListModel* model_ = nullptr;
    std::array<QLabel*, 4> panels_{};
    forms::StockCardsPresenter* presenter_ = nullptr;
    bool syncing_ = false;
};

// The form the program creates at start, over the data module and the sales screen.
struct StockCardsForm {
    StockCardsForm(data::TDM& dm, forms::SalesScreenPort& screen, QWidget* parent = nullptr,
                   char decimal_separator = ',');
    StockCardsWindow window;
    pos::qt::QtPosBoxes boxes;
    forms::StockCardsPresenter presenter;
};

// The sales screen's price-list button: the form shown modally, or restored and focused when it is
// already visible.
void open_stock_form(StockCardsWindow& form);

}  // namespace pos::ui
