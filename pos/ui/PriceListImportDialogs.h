// The price-list import's file dialog and delimited-text dialog over the service form's window.
#pragma once

#include <QPointer>
#include <QWidget>

#include "pos/forms/PriceListImportPresenter.h"

namespace pos::ui {

class PriceListImportDialogs final : public pos::forms::PriceListImportView {
  public:
    explicit PriceListImportDialogs(QWidget* form) : form_(form) {}

    std::optional<std::string> chooseImportFile(const FileChoice& choice) override;
    void runTextImport(const std::function<void(pos::forms::TextImport&)>& prepare) override;
    void focus(std::string_view control) override;

  private:
    QPointer<QWidget> form_;
};

}  // namespace pos::ui
