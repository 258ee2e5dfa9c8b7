// The two printed reports: the price list over the stock list and the sales overview over its items
// list, each with the captions its caller sets before the preview.
#pragma once

#include <QDate>
#include <functional>
#include <memory>
#include <string>

#include "platform/report/Report.h"
#include "pos/data/DataSets.h"
#include "pos/forms/SalesOverviewPresenter.h"

class QWidget;

namespace pos::ui {

// A field of the current rows as the report prints it: numbers in the dataset's display format with
// the locale's decimal separator, dates as dd.mm.yyyy, texts as they stand; empty when the rows have no
// such column.
QString printedField(const data::TDataSet& set, std::size_t row, const std::string& field,
                     char separator = ',');

// The list as it stands, copied aside once for a print that reads every row in turn, which over the
// list itself would run its statement again for every window of rows. Null when the list is closed or
// cannot be copied: the print then reads the list itself.
std::unique_ptr<data::TQuery> copied_for_print(const data::TQuery& list);

// Form_tlac_cennik: the price list over Query_sklad.
struct TForm_tlac_cennik {
    std::string QRLabel_sklad = "sklad";  // Windows-1250: the stock group's name
    char decimal_separator = ',';         // the locale's
    std::function<QDate()> today = [] { return QDate::currentDate(); };

    platform::report::Report QuickRep_cennik(const data::TDataSet& query) const;
};

// Form_tlac_prehlad: the sales overview over Query_polozky.
struct TForm_tlac_prehlad {
    // Windows-1250; the column titles keep what the last caller set.
    std::string PRN_label_sumar, PRN_label_sklad;
    std::string QRLabel_doklad = "BL", QRLabel_du = "DU",
                QRLabel_datum =
                    "D\xE1"
                    "tum";
    char decimal_separator = ',';  // the locale's
    std::function<QDate()> today = [] { return QDate::currentDate(); };

    // The captions the overview's print button fills; a title it leaves unset keeps its caption.
    void set_captions(const forms::SalesOverviewPresenter::PrintCaptions& captions);
    platform::report::Report QuickRep1(const data::TDataSet& query) const;
};

}  // namespace pos::ui
