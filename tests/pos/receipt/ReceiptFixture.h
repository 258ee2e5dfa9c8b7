// The sales screen with an open document of chosen rows, printed against the scripted bridge peer on a
// fake clock; the receipts the peer took, and the bridge's own bill parser to read them back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge/bill/ParsedBill.h"
#include "pos/data/SalesTable.h"
#include "tests/pos/sales/SalesFixture.h"

inline const std::string kEsc = "\x1B";

// One stored row of the open document.
struct DocRow {
    DocRow(std::string nazov, double jc, double pocet, int idx_dph, std::int64_t cena_int, bool obal = false,
           std::string mj = "ks", std::int64_t zlava_int = 0, int zlava_perc = 0, std::string nazov1 = {},
           std::string nazov2 = {})
        : nazov(std::move(nazov)),
          jc(jc),
          pocet(pocet),
          idx_dph(idx_dph),
          cena_int(cena_int),
          obal(obal),
          mj(std::move(mj)),
          zlava_int(zlava_int),
          zlava_perc(zlava_perc),
          nazov1(std::move(nazov1)),
          nazov2(std::move(nazov2)) {}
    std::string nazov;
    double jc;
    double pocet;
    int idx_dph;
    std::int64_t cena_int;
    bool obal;
    std::string mj;
    std::int64_t zlava_int;
    int zlava_perc;
    std::string nazov1, nazov2;
};

class ReceiptTest : public SalesTest {
  protected:
    ReceiptTest() {
        main.settings.lan_repeat = 100;
        main.settings.lan_info = main.settings.lan_dc = 1000;
        main.path_info = shared();
        peer.state().lastDocument = 41;  // the showing reads document 42
        show();
        main.settings.show_payment = 0;
    }

    // The bridge takes the next print as document `n`: the status query, then the receipt, whose own
    // answer the screen waits for and reads.
    void registersAs(std::uint64_t n) {
        peer.script(bridge_peer::Reply::bridge());
        peer.script(bridge_peer::Reply::raw("info.txt", bridge_peer::documentAnswer(n)));
    }

    void addRows(const std::vector<DocRow>& rows) {
        pos::data::SalesTable table(dm, boxes);
        for (const auto& r : rows) {
            pos::data::SalesRow row;
            row.kod = "X0000";
            row.nazov = r.nazov;
            row.nazov1 = r.nazov1;
            row.nazov2 = r.nazov2;
            row.mj = r.mj;
            row.pocet = r.pocet;
            row.jc = r.jc;
            row.idx_dph = r.idx_dph;
            row.du = 1;
            row.doklad = main.doc_info.number + 1;
            row.moment = localMoment(2026, 6, 15, 8);
            row.obal = r.obal;
            row.cena_int = r.cena_int;
            row.zlava_int = r.zlava_int;
            row.zlava_perc = r.zlava_perc;
            table.add_row(row);
        }
        screen.filter_open_document();
        screen.recalc_total();
    }

    // The print button pressed with the mouse.
    void print() {
        screen.action_armed = true;
        screen.BitBtn_tlacClick();
    }

    // The receipt texts the peer took.
    std::vector<std::string> receipts() const {
        std::vector<std::string> out;
        for (const auto& c : sent()) {
            if (c.rfind(kEsc + "b", 0) == 0) out.push_back(c);
        }
        return out;
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : boxes.shown) out.push_back(b.text);
        return out;
    }
    // FISK, DOKLAD of each row of the table, in row order.
    std::vector<std::string> marks() {
        std::vector<std::string> out;
        const auto rows = salesRows();
        for (std::size_t i = 0; i < rows.values.size(); ++i) {
            out.push_back(std::to_string(platform::tables::asInteger(rows.at(i, "FISK"))) + "/" +
                          std::to_string(platform::tables::asInteger(rows.at(i, "DOKLAD"))));
        }
        return out;
    }
};

// The bridge's reading of a receipt text.
inline std::unique_ptr<zelvo::bill::ParsedBill> parseReceipt(const std::string& text) {
    return zelvo::bill::parseBill(text, zelvo::bill::PrinterSequences());
}
