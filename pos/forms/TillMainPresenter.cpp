/*
 * Carries out the main window's commands: tray actions, opening the sales screen, the close
 * sequence and the start of a cash deposit or withdrawal. State sits in the shared main_ object,
 * and the sales screen is reached through hooks that are tested before each call. Closing runs in
 * two stages, the query and then the close itself, and both lead to closing_steps, which does its
 * work once. Deposit and withdrawal share one path that checks the till's status before it shows
 * the dialog.
 */
#include "pos/forms/TillMainPresenter.h"

#include "platform/Cp1250Literal.h"
#include "pos/data/TDM.h"

namespace Msg = pos::core::Msg;
using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::BoxRequest;

using pos::data::TDataSet;
using pos::data::TDM;

namespace pos::forms {

namespace {

// The initialiser is positional, so its order must follow the members of BoxRequest.
BoxRequest warning(std::string text, std::string title, BoxOwner owner) {
    return {std::move(text), std::move(title), BoxButtons::ok, BoxAnswer::ok, BoxIcon::warning, true, owner};
}

void close_databases(TDM& dm) {
    for (TDataSet* set : std::initializer_list<TDataSet*>{
             &dm.Table_sklad, &dm.Table_import_sklad, &dm.Table_doklad, &dm.Query_sklad, &dm.Query_kod,
             &dm.Query_predaj, &dm.Query_verzia, &dm.Query_maxidx, &dm.Query_polozky, &dm.Query_sum,
             &dm.Query_doklad, &dm.Query_pol_dokladu, &dm.Query_pom, &dm.Query_sum_prehlad,
             &dm.Query_sum_show_prehlad}) {
        set->close();
    }
    dm.database_sklad_connected = false;
    dm.database_predaj_connected = false;
}

}  // namespace

void TillMainPresenter::TrayLM5100DblClick() {
    if (window_.isShown()) {
        window_.activate();
    } else {
        window_.showNormal();
    }
}

// BDE=0 is tested before db_ready, so a setting that is switched off gets the message about the
// ini file and not the engine error.
void TillMainPresenter::pop_pokladnaClick() {
    if (main_.manager.bde == 0) {
        main_.show_box(
            warning("Skontrolujte nastavenie v subore LM7100_cfg.ini\r\nNastavte v sekcii\r\n[CONFIG]"
                    "\r\nBDE=1",
                    "KV7100 BDE=0", BoxOwner::application));
    } else if (main_.db_ready) {
        if (sales_.openSalesScreen) sales_.openSalesScreen();
    } else {
        main_.show_box(
            warning("An error occurred while attempting to initialize\r\nthe Borland Database Engine",
                    "KV7100 BDE Error", BoxOwner::application));
    }
}

// The timer is stopped before detection. When detect_fm fails, this method leaves it stopped and
// the tray icon unchanged.
void TillMainPresenter::Spusteniecasovaca1Click() {
    main_.set_timer(false);
    if (!main_.detect_fm()) return;
    main_.set_tray_icon(0);
}

void TillMainPresenter::Ukonenieaplikcie1Click() { window_.close(); }

void TillMainPresenter::closing_steps() {
    if (closed_) return;
    // Set before the work starts: after a yes, FormCloseQuery has already run these steps when
    // FormClose calls them again.
    closed_ = true;
    // No serial port is ever opened over the bridge link.
    if (main_.db_ready && dm_) close_databases(*dm_);
    if (sales_.saveLayout) sales_.saveLayout();
}

// Once the closing steps have run, the answer is true without a second question.
bool TillMainPresenter::FormCloseQuery() {
    if (closed_) return true;
    const BoxRequest question{main_.msg_table[Msg::kReallyQuit],
                              main_.msg_table[Msg::kQuitTitle],
                              BoxButtons::yesNo,
                              BoxAnswer::no,
                              BoxIcon::warning,
                              true,
                              BoxOwner::none};
    if (main_.show_box(question) == BoxAnswer::yes) {
        main_.log_err("To end by user");
        closing_steps();
        return true;
    }
    // After a no the user is led back to selling: a visible sales screen gets the focus in its
    // search, otherwise the screen is opened.
    if (sales_.salesScreenVisible && sales_.salesScreenVisible()) {
        if (sales_.focusSalesSearch) sales_.focusSalesSearch();
    } else if (sales_.openSalesScreen) {
        sales_.openSalesScreen();
    }
    return false;
}

void TillMainPresenter::FormClose() { closing_steps(); }

std::int32_t TillMainPresenter::open_cash_deposit() {
    return open_cash_document(CashDocumentsPresenter::kDeposit);
}

std::int32_t TillMainPresenter::open_cash_withdrawal() {
    return open_cash_document(CashDocumentsPresenter::kWithdrawal);
}

std::int32_t TillMainPresenter::open_cash_document(int mode) {
    CashDocumentsView& form = cash_.view();
    // A dialog already on screen keeps its own mode: asking for a withdrawal while a deposit is
    // open brings the deposit forward and still returns 1.
    if (form.isShown()) {
        form.bringToFront();
        return 1;
    }
    const bool deposit = mode == CashDocumentsPresenter::kDeposit;
    if (main_.online_sts(0, 0) == 0) {
        main_.show_box(warning(W1250("Nepodarilo sa zdetekovat pokladňu.\r\nDoklady nie je možno tlačiť."),
                               main_.msg_table[Msg::kAppTitle], BoxOwner::none));
        return 0;
    }
    const auto& status = main_.status;
    // Flag 14 stops deposits alone, while flags 12 and 10 stop both kinds. The refusal shows no
    // box here; it calls online_sts(1, 0) and returns 0.
    if ((deposit && status.flag(14)) || status.flag(12) || status.flag(10)) {
        main_.online_sts(1, 0);
        return 0;
    }
    main_.cash_document_shown = 1;
    form.setText("Label_cena", main_.msg_table[deposit ? Msg::kDepositLabel : Msg::kWithdrawalLabel]);
    form.setText("Edit_faktura", "");
    form.setText("Edit_cislofa", "");
    form.setText("Edit_celkom", "");
    form.setEnabled("GB_faktury", false);
    if (!deposit) form.setInactiveColour("GB_faktury");
    cash_.mode = mode;
    // A deposit starts from the configured auto_vklad, a withdrawal from 0.
    cash_.opening_amount = deposit ? main_.manager.auto_vklad : 0;
    if (deposit) form.setVisible("Label_zostavauhradit", false);
    form.setVisible("Label6", false);
    form.setVisible("GB_faktury", false);
    form.setHeight(350);
    form.setStayOnTop(true);
    // The form is reduced to height 350 without the invoice group before this call. The lines
    // after it restore the shared form, so they must run once the dialog has ended.
    form.showModal();
    form.setVisible("GB_faktury", true);
    form.setHeight(400);
    if (deposit) form.setVisible("Label_zostavauhradit", true);
    form.setVisible("Label6", true);
    return 1;
}

}  // namespace pos::forms
