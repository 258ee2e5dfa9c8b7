#!/usr/bin/env python3
"""The shop day's reconciliation on small books: each fault of the books is found and named, and books
that agree give no disagreement."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import shop_day  # noqa: E402

US = "\x1f"


def command(code, *fields):
    return US.join((code,) + fields)


def receipt(*items, tenders=((1, "10.00"),), discount=None):
    """A receipt's commands: its items (name, amount and optionally the VAT letter, default A), a discount
    on the whole, the printed payment breakdown."""
    out = [command("20", "1", "0", "1")]
    out += [command("24", "0", item[0], item[1], item[2] if len(item) > 2 else "A", "1.000", item[1], "ks")
            for item in items]
    if discount:
        value, letter = discount if isinstance(discount, tuple) else (discount, "A")
        out += [command("2C", "0", "Zľava", "0", value, letter)]
    out += [command("30", "1", "16", "0", "0")]
    out += [command("32", "1", "~1B~47~01-- ROZPIS PLATIDIEL   -----------------~1B~47~00")]
    out += [command("32", "1", "Platidlo%s%14s" % (shop_day.TENDER_TAGS[t - 1], v)) for t, v in tenders]
    out += [command("32", "1", "-" * 40), command("22", "1", "0")]
    return out


def cash(amount, withdrawal=False):
    sign = "-" if withdrawal else ""
    return [command("20", "1", "5", "0"), command("2E", "1", "Vklad", "1" if withdrawal else "0", amount, "16"),
            command("32", "1", "~1B~47~01-- ROZPIS PLATIDIEL   ------------------~1B~47~00"),
            command("32", "1", "Platidlo1%14s" % (sign + amount)), command("32", "1", "-" * 40),
            command("22", "1", "0")]


def closing(*moves, vats=(("23", "16.26", "3.74", "20.00"),), recap=None, numbers=("000001", "000003")):
    """A closing slip as the bridge prints it: its document numbers, VAT lines (rate, base, tax,
    turnover; the recap adds them up unless given), moves."""
    lines = ["-" * 40, "            DENNÁ UZÁVIERKA", "-" * 40]
    if numbers:
        lines += ["Od: 16.12.2026 08:00 " + numbers[0], "Do: 16.12.2026 17:00 " + numbers[1]]
    lines += ["-- Obrat" + "-" * 32, "[DPH] [Základ]       [Daň]    [Obrat]"]
    lines += ["%2s%%%11s%11s%11s EUR" % vat for vat in vats]
    if recap is None:
        recap = ["%.2f" % sum(float(v[i]) for v in vats) for i in (1, 2, 3)]
    lines += ["--------- Rekapitulácia obratu ---------", "   %11s%11s%11s EUR" % tuple(recap)]
    lines += ["-- POHYBY ------------------ Počet --- Suma ---"]
    lines += ["%-22s%4d %9s EUR" % (label, count, amount) for label, count, amount in moves]
    lines += ["-- ZÁPORNÉ POLOŽKY ---------------------"]
    return [command("20", "1", "3", "1")] + [command("32", "1", line) for line in lines] + [command("22", "1", "0")]


def unique(n):
    """Document n's unique number as the shop's PPEKK answers it."""
    return "5000%07d" % n


# The books of a small day that agree: documents 1 and 2 receipts, 3 a deposit, 4 the closing slip; every
# item at 23 %, so each receipt of 10.00 holds 1.87 of VAT.
JOURNAL = [receipt(("Chlieb", "6.00"), ("Mlieko", "4.00")),
           receipt(("Syr", "10.00")),
           cash("20.00"),
           closing(("Doklady", 2, "20.00"), ("Vklad", 1, "20.00"))]
# Receipt: id, type, amount, uniqueNumber, errCode, summaryId.
SALES = [(1, "b", 10.0, unique(1), 1, 1), (2, "b", 10.0, unique(2), 1, 1), (3, "V", 20.0, unique(3), 1, 1)]
ITEMS = {1: (2, 10.0), 2: (1, 10.0)}
TENDERS = {1: [(1, 1000)], 2: [(1, 1000)], 3: [(1, 2000)]}
SUMMARIES = [1]
ROWS = [(1, 1, 6.0), (1, 1, 4.0), (2, 1, 10.0)]  # DOKLAD, FISK, CENA
CASH = [(2, 2000, unique(3))]  # DRUH, SUMA_INT, UNIKAT


def books(journal=JOURNAL, sales=SALES, items=ITEMS, tenders=TENDERS, summaries=SUMMARIES, rows=ROWS,
          cash_rows=CASH, repaired=()):
    """The books of a day; the documents numbered in `repaired` were closed by the PPEKK's repair."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "ppekk.journal")
        with open(path, "wb") as f:
            for n, commands in enumerate(journal, 1):
                f.write(("%d\t%d\t%s\n" % (n, n in repaired, "\t".join(commands))).encode("cp1250"))
        return shop_day.Books(shop_day.read_journal(path), sales, items, tenders, summaries, rows, cash_rows)


class BooksTest(unittest.TestCase):
    def test_books_that_agree_have_columns_that_add_up(self):
        b = books()
        self.assertEqual(b.problems, [])
        table = dict(b.table())
        self.assertEqual(table["receipts"], [2, 2, 2])
        self.assertEqual(table["cash documents"], [1, 1, 1])
        self.assertEqual(table["closing slips"], [1, 1, None])
        self.assertEqual(table["all documents"], [4, 4, 3])

    def test_a_slip_the_repair_cut_short_and_printed_again_whole_is_one_closing(self):
        slip = JOURNAL[3]
        cut = slip[:8]  # its begin and seven lines, the moves not reached
        b = books(journal=JOURNAL[:3] + [cut, slip], repaired=(4,))
        self.assertEqual(b.problems, [])
        self.assertEqual(dict(b.table())["closing slips"], [1, 1, None])
        self.assertIn("1 closing slips cut short by the repair and printed again whole (counted by nobody)",
                      b.notes())
        # Repaired whole, or short of its paper cut alone, it is the closing: printed again, a second one.
        with_paper_cut = slip[:-1] + [command("32", "1", "~0D~0A~1D~56~42~01"), slip[-1]]
        for first, again in ((slip, slip), (slip, with_paper_cut)):
            found = books(journal=JOURNAL[:3] + [first, again], repaired=(4,)).problems
            self.assertTrue(any("a day in two closings" in text for _, text in found), found)

    def test_each_fault_of_the_books_is_named(self):
        twice = JOURNAL[:2] + [receipt(("Syr", "10.00"))] + JOURNAL[2:]
        shifted = [(i, t, a, unique(int(u[4:]) + 1) if int(u[4:]) > 2 else u, e, s)
                   for i, t, a, u, e, s in SALES]
        cases = [
            ("a receipt registered twice",
             dict(journal=twice, sales=shifted, cash_rows=[(2, 2000, unique(4))]),
             "a receipt registered twice: PPEKK receipt 3"),
            ("rows registered again with the next sale's, at another discount",
             dict(journal=[receipt(("Chlieb", "6.00"), ("Mlieko", "4.00"), discount="2.00"),
                           receipt(("Chlieb", "6.00"), ("Mlieko", "4.00"), ("Syr", "10.00"), discount="10.00")]
                  + JOURNAL[2:],
                  sales=SALES[1:], items={2: (4, 10.0)}, rows=[(2, 1, 5.0), (2, 1, 3.0), (2, 1, 2.0)]),
             "a receipt registered twice: PPEKK receipt 1 (2 items, 8.00) not counted by the bridge (its rows "
             "registered again in document 2)"),
            ("a single row registered again with the next sale's",
             dict(journal=[receipt(("Chlieb", "6.00")), receipt(("Chlieb", "6.00"), ("Mlieko", "4.00"))]
                  + JOURNAL[2:], sales=SALES[1:], items={2: (2, 10.0)}, rows=[(2, 1, 6.0), (2, 1, 4.0)]),
             "a receipt registered twice: PPEKK receipt 1 (1 items, 6.00) not counted by the bridge (its rows "
             "registered again in document 2)"),
            ("a day in two closings", dict(journal=JOURNAL + [JOURNAL[3]]),
             "a day in two closings: the closing slips at PPEKK documents 4 and 5"),
            ("a closing slip sales.db never closed", dict(summaries=[]),
             "closing slip at PPEKK document 4"),
            ("a deposit the point of sale never recorded", dict(cash_rows=[]),
             "PPEKK cash document 3 (20.00) recorded 0 times"),
            ("a deposit recorded twice", dict(cash_rows=CASH * 2),
             "PPEKK cash document 3 (20.00) recorded 2 times"),
            ("a deposit the bridge never counted", dict(sales=SALES[:2] + [(3, "V", 20.0, unique(3), -1012, 0)]),
             "PPEKK cash document 3 (20.00) not counted by the bridge"),
            ("payments that differ", dict(tenders={**TENDERS, 2: [(2, 1000)]}),
             "receipt 2: the PPEKK printed the payments tender 1 10.00, sales.db holds tender 2 10.00"),
            ("an item sales.db lost", dict(items={1: (1, 6.0), 2: (1, 10.0)}), "receipt 1: the PPEKK holds 2 lines"),
            ("a sale left out of the closing", dict(sales=[SALES[0], (2, "b", 10.0, unique(2), 1, 0), SALES[2]]),
             "document 2 counted by the bridge but left out of the daily closing"),
            ("a sale registered after its closing's slip",
             dict(journal=JOURNAL[:1] + [JOURNAL[2], JOURNAL[3], JOURNAL[1]],
                  sales=[SALES[0], (2, "b", 10.0, unique(4), 1, 1), (3, "V", 20.0, unique(2), 1, 1)],
                  rows=[(1, 1, 6.0), (1, 1, 4.0), (4, 1, 10.0)], cash_rows=[(2, 2000, unique(2))]),
             "document 4 is in sales.db's closing 1, whose slip (document 3) does not cover it"),
            ("rows the point of sale left open", dict(rows=ROWS[:2] + [(0, 0, 10.0)]),
             "PPEKK receipt 2 (1 items, 10.00) not marked by the point of sale"),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                found = [text for _, text in books(**changes).problems]
                self.assertTrue(any(text.startswith(expected) for text in found), found)

    # A day at three rates: receipt 1 at 23 % and 5 %, receipt 2 at 19 % less a discount of 1.00 there.
    # VAT is rounded per receipt and rate: 6.00 holds 1.12, 4.00 at 5 % 0.19, 9.00 at 19 % 1.44.
    RATES_JOURNAL = [receipt(("Chlieb", "6.00", "A"), ("Mlieko", "4.00", "C")),
                     receipt(("Syr", "10.00", "B"), discount=("1.00", "B")),
                     cash("20.00")]
    RATES_VATS = (("23", "4.88", "1.12", "6.00"), ("19", "7.56", "1.44", "9.00"), ("5", "3.81", "0.19", "4.00"))
    RATES_BOOKS = dict(sales=[SALES[0], (2, "b", 9.0, unique(2), 1, 1), SALES[2]], items={1: (2, 10.0), 2: (2, 9.0)},
                       rows=[(1, 1, 6.0), (1, 1, 4.0), (2, 1, 9.0)])

    def rates_day(self, **slip):
        moves = (("Doklady", 2, "19.00"), ("Vklad", 1, "20.00"))
        return books(journal=self.RATES_JOURNAL + [closing(*moves, **{"vats": self.RATES_VATS, **slip})],
                     **self.RATES_BOOKS)

    def test_a_closing_slip_at_the_ppekks_rates_agrees(self):
        self.assertEqual(self.rates_day().problems, [])

    def test_each_fault_of_a_closing_slip_against_the_ppekks_documents_is_named(self):
        vats = self.RATES_VATS
        cases = [
            # A bridge set up at other rates than the PPEKK's prints its 5 % turnover as exempt.
            ("the 5 % turnover printed as exempt", dict(vats=vats[:2] + (("0", "4.00", "0.00", "4.00"),)),
             "closing slip at PPEKK document 4 prints the VAT lines 0% base 4.00, tax 0.00, turnover 4.00; 19%"),
            ("a tax a cent off", dict(vats=(vats[0], ("19", "7.57", "1.43", "9.00"), vats[2])),
             "closing slip at PPEKK document 4 prints the VAT lines"),
            ("the discount left out of its rate's turnover",
             dict(vats=(vats[0], ("19", "8.40", "1.60", "10.00"), vats[2])),
             "closing slip at PPEKK document 4 prints the VAT lines"),
            ("VAT worked out on the day's sum at one rate", dict(vats=(("23", "15.45", "3.55", "19.00"),)),
             "closing slip at PPEKK document 4 prints the VAT lines"),
            ("a recap that does not add up", dict(recap=("15.25", "2.75", "19.00")),
             "closing slip at PPEKK document 4 prints the turnover's recap base 15.25"),
            ("the document numbers printed as zeros", dict(numbers=("000000", "000000")),
             "closing slip at PPEKK document 4 names the documents from 0 to 0, the PPEKK registered them "
             "from 1 to 3"),
            ("no document numbers", dict(numbers=None),
             "closing slip at PPEKK document 4 names the documents from none to none"),
        ]
        for name, slip, expected in cases:
            with self.subTest(name):
                found = [text for _, text in self.rates_day(**slip).problems]
                self.assertTrue(any(text.startswith(expected) for text in found), found)

    def test_a_unique_number_of_other_than_eleven_characters_is_named(self):
        sales = [(1, "b", 10.0, "50001", 1, 1)] + SALES[1:]
        found = [text for _, text in books(sales=sales).problems]
        self.assertIn("bridge sale 1 counted as document '50001', which the PPEKK does not hold", found)


def cut(commands, keep):
    """A document cut off after its first `keep` commands, as a repair leaves one closed inside it."""
    return commands[:keep]


class RepairedDocumentsTest(unittest.TestCase):
    # Receipt 2 paid with two tenders; its breakdown printed its header and first line when it was cut.
    TWO_TENDERS = receipt(("Syr", "10.00"), tenders=((1, "6.00"), (2, "4.00")))
    BREAKDOWN_CUT = cut(TWO_TENDERS, 4)  # begin, item, payment, breakdown header, first tender
    PAID = {**TENDERS, 2: [(1, 600), (2, 400)]}

    def test_what_the_ppekk_holds_decides(self):
        unpaid = cut(JOURNAL[1], 2)  # begin and item: closed by the repair before its payment
        cases = [
            ("a breakdown a repair cut holds only lines of the sale",
             dict(journal=[JOURNAL[0], cut(self.TWO_TENDERS, 5)] + JOURNAL[2:], tenders=self.PAID,
                  repaired={2}), None),
            ("a breakdown a repair cut before its first line",
             dict(journal=[JOURNAL[0], self.BREAKDOWN_CUT] + JOURNAL[2:], tenders=self.PAID, repaired={2}), None),
            ("a receipt the repair closed before its payment, counted by nobody",
             dict(journal=[JOURNAL[0], unpaid] + JOURNAL[2:], sales=[SALES[0], SALES[2]], rows=ROWS[:2],
                  repaired={2}), None),
            ("a cut breakdown's line that is no tender of the sale",
             dict(journal=[JOURNAL[0], cut(self.TWO_TENDERS, 5)] + JOURNAL[2:], tenders={**TENDERS, 2: [(2, 1000)]},
                  repaired={2}),
             "receipt 2: the PPEKK printed the payments tender 1 6.00"),
            ("the same cut with no repair: the PPEKK ended it so",
             dict(journal=[JOURNAL[0], cut(self.TWO_TENDERS, 5) + [command("22", "1", "0")]] + JOURNAL[2:],
                  tenders=self.PAID), "receipt 2: the PPEKK printed the payments tender 1 6.00"),
            ("a receipt the repair closed before its payment, counted by the bridge",
             dict(journal=[JOURNAL[0], unpaid] + JOURNAL[2:], repaired={2}),
             "bridge sale 2 counted as document 2, which the PPEKK holds as a document of kind"),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                found = [text for _, text in books(**changes).problems]
                if expected is None:
                    # The closing slip's own figures are not this test's: only the documents' books count.
                    self.assertEqual([t for t in found if not t.startswith("closing slip")], [])
                else:
                    self.assertTrue(any(text.startswith(expected) for text in found), found)


def fault(kind, tag=None, moment="while the print runs"):
    return {"kind": kind, "tag": tag, "moment": moment, "acted": None}


class FaultReportTest(unittest.TestCase):
    def test_faults_are_counted_as_acted_by_kind_and_document(self):
        faults = [fault("kill-bridge", "f1", "receipt: an item 3"), fault("kill-bridge", "f2", "cash document: the end"),
                  fault("kill-bridge", "f3", "closing: a slip line 7"), fault("refuse", "f4", "receipt: the begin"),
                  fault("lock-sales-db"),
                  # Killed inside a document, then at the repair: it acted only when the second kill did.
                  fault("repair-killed", "f5", "receipt: the payment"),
                  fault("repair-killed", "f6", "receipt: an item 1")]
        shop_day.settle(faults, {"f1", "f2", "f3", "f5", "f6r"})
        rows = {line.split()[0]: line.split()[1:] for line in shop_day.fault_lines(faults)[1:-1]}
        self.assertEqual(rows["kill-bridge"], ["3", "3", "3", "1", "1", "1", "0"])
        self.assertEqual(rows["refuse"], ["1", "1", "0", "0", "0", "0", "0"])
        self.assertEqual(rows["repair-killed"], ["2", "2", "1", "1", "0", "0", "0"])
        self.assertEqual(rows["lock-sales-db"], ["1", "-", "-", "-", "-", "-", "-"])

    def test_a_day_whose_armed_faults_acted_less_than_nine_times_in_ten_says_so(self):
        cases = [(9, 10, "acted 9 of 10 times (90 %)"), (8, 10, "acted 8 of 10 times (80 %): fewer than 90 %")]
        for acted, armed, expected in cases:
            with self.subTest(acted=acted):
                faults = [fault("late-answer", "f%d" % i, "receipt: the end") for i in range(armed)]
                shop_day.settle(faults, {"f%d" % i for i in range(acted)})
                self.assertTrue(shop_day.fault_lines(faults)[-1].endswith(expected),
                                shop_day.fault_lines(faults)[-1])


class HarnessStrikeTest(unittest.TestCase):
    """A fault the harness strikes goes off once ppekk-sim reports its command held, exactly once, and a
    clear that finds it held strikes it before dropping what never struck."""

    def day(self, folder):
        day = shop_day.Day.__new__(shop_day.Day)
        day.report_path = os.path.join(folder, "report")
        day.control_path = os.path.join(folder, "control")
        open(day.control_path, "w").close()
        day.strikes, day.struck = {}, []
        for tag in ("f1", "f2"):
            record = fault("lock-sales-db", tag, "receipt: an item 2")
            record["detail"] = "at 0x24 2 delay 1500"
            day.strikes[tag] = (record, lambda tag=tag: day.struck.append(tag) or "locked 1.0 s")
        return day

    def report(self, day, *lines):
        with open(day.report_path, "a") as f:
            f.write("".join(line + "\n" for line in lines))

    def test_a_strike_waits_for_its_command_and_goes_off_once(self):
        with tempfile.TemporaryDirectory() as folder:
            day = self.day(folder)
            record = day.strikes["f1"][0]
            self.report(day, "armed\tat 0x24 2 delay 1500 f1", "armed\tat 0x30 1 delay 1500 f2")
            day.strike_held()
            self.assertEqual(day.struck, [])
            self.report(day, "acted\tat 0x24 2 delay 1500 f1")
            day.strike_held()
            day.strike_held()
            self.assertEqual(day.struck, ["f1"])
            self.assertEqual(record["detail"], "at 0x24 2 delay 1500; locked 1.0 s")

    def test_a_clear_strikes_a_held_command_first_and_drops_the_rest(self):
        with tempfile.TemporaryDirectory() as folder:
            day = self.day(folder)
            self.report(day, "acted\tat 0x30 1 delay 1500 f2")
            day.clear_faults()
            self.report(day, "missed\tat 0x24 2 delay 1500 f1", "acted\tat 0x24 2 delay 1500 f1")
            day.strike_held()
            self.assertEqual(day.struck, ["f2"])
            self.assertEqual(open(day.control_path).read(), "clear\n")


if __name__ == "__main__":
    unittest.main()
