#!/usr/bin/env python3
"""The explorer's check on small books: each disagreement between the PPEKK's journal, sales.db and the
answers is named by its class, and books that agree give none."""

import os
import shutil
import sqlite3
import sys
import tempfile
import types
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import explore  # noqa: E402

US = "\x1f"
RECEIPT_BEGIN = US.join(["20", "0", "0", "1", "0", "0", "0"])
CASH_BEGIN = US.join(["20", "0", "5", "0", "0", "0", "0"])
TEST_BEGIN = US.join(["20", "0", "4", "1", "0", "0", "0"])


def receipt(tag, items, paid=True, end=True, begin=RECEIPT_BEGIN):
    out = [begin, US.join(["32", "0", "Predaj QX%dQ" % tag])]
    out += [US.join(["24", "0", "Tovar QX%dQ %d" % (tag, i), "1.00", "A"]) for i in range(items)]
    out += [US.join(["30", "0", "16", "0.00"])] if paid else []
    out += [US.join(["31", "0", "Platidlo1  1.00"])]
    out += [US.join(["22", "0", "0"])] if end else []
    return out


def deposit(tag):
    return [CASH_BEGIN, US.join(["32", "0", "Vklad QX%dQ" % tag]), US.join(["2E", "0", "Vklad", "0", "11.00", "16"])]


def slip(title="DENNÁ UZÁVIERKA", moves=()):
    lines = [US.join(["31", "0", title])]
    if moves:
        lines += [US.join(["31", "0", "-- POHYBY ----"])] + [US.join(["31", "0", m]) for m in moves]
        lines += [US.join(["31", "0", "----"])]
    return [US.join(["20", "0", "3", "1", "0", "0", "0"])] + lines + [US.join(["22", "0", "0"])]


class ExploreBooksTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="explore-books-")
        self.rig = types.SimpleNamespace(journal=os.path.join(self.dir, "journal"), bridge_dir=self.dir)
        os.makedirs(os.path.join(self.dir, "Sales"))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def books(self, documents, sales=(), summaries=(), records=()):
        """documents: (commands, closed by the repair); sales: (type, document n, uid, errCode, summary,
        tag of its items)."""
        with open(self.rig.journal, "w", encoding="cp1250") as f:
            for n, (commands, repaired) in enumerate(documents, 1):
                f.write("\t".join([str(n), "1" if repaired else "0"] + commands) + "\n")
        db = sqlite3.connect(os.path.join(self.dir, "Sales", "sales.db"))
        db.executescript("CREATE TABLE Receipt(id INTEGER PRIMARY KEY, type CHAR, uniqueNumber TEXT, uid TEXT,"
                         " errCode INT, summaryId INT, amount REAL DEFAULT 2.01);"
                         "CREATE TABLE Item(receiptId INT, name TEXT);"
                         "CREATE TABLE DailySummary(id INTEGER PRIMARY KEY, okpBefore TEXT);"
                         "CREATE TABLE Document(id INTEGER PRIMARY KEY, kind TEXT, printed INT);")
        for kind, n, uid, err, summary, tag in sales:
            rid = db.execute("INSERT INTO Receipt(type, uniqueNumber, uid, errCode, summaryId) VALUES (?,?,?,?,?)",
                             (kind, "5000%07d" % n if n else None, uid, err, summary)).lastrowid
            db.execute("INSERT INTO Item VALUES (?, ?)", (rid, "Tovar QX%dQ 0" % tag))
        db.executemany("INSERT INTO DailySummary VALUES (?, ?)", summaries)
        db.executemany("INSERT INTO Document(kind, printed) VALUES (?, ?)", records)
        db.commit()
        db.close()

    def sent(self, kind, tag, answer=None, after=None):
        s = explore.Sent(tag, kind, tag)
        s.answer, s.after = answer, after
        return s

    def classes(self, sent):
        return sorted({c for c, _ in explore.check(self.rig, sent)})

    def test_each_disagreement_is_named(self):
        # Tag 1's receipt has 2 items (1 + tag % 3), tag 3's one.
        ok = ["1", "O-X-1", "OKP", "50000000001"]
        cases = [
            ("books that agree", [(receipt(1, 2), False)], [("b", 1, "O-X-1", 1, 0, 1)],
             [self.sent("receipt", 1, ok)], []),
            ("a whole document closed by the repair counts", [(receipt(1, 2, end=False), True)],
             [("b", 1, "O-X-1", 1, 0, 1)], [self.sent("receipt", 1, ok)], []),
            ("a deposit repaired after its movement counts", [(deposit(3), True)],
             [("V", 1, "O-X-1", 1, 0, 3)], [self.sent("deposit", 3, ok)], []),
            ("an incomplete document booked", [(receipt(1, 1, end=False), True)],
             [("b", 1, "O-X-1", 1, 0, 1)], [self.sent("receipt", 1)], ["booked-incomplete/receipt"]),
            ("a document without its payment booked", [(receipt(1, 2, paid=False), False)],
             [("b", 1, "O-X-1", 1, 0, 1)], [self.sent("receipt", 1)], ["booked-incomplete/receipt"]),
            ("a whole document not booked", [(receipt(1, 2), False)], [("b", None, None, -1014, 0, 1)],
             [self.sent("receipt", 1)], ["whole-not-booked/receipt"]),
            ("a document booked twice", [(receipt(1, 2), False)],
             [("b", 1, "O-X-1", 1, 0, 1), ("b", 1, "O-X-1", 1, 0, 1)], [self.sent("receipt", 1)],
             ["booked-twice"]),
            ("a sale booked on a document the PPEKK lacks", [], [("b", 4, "O-X-4", 1, 0, 1)],
             [self.sent("receipt", 1)], ["booked-not-held"]),
            ("a sale booked on another bill's document", [(receipt(1, 2), False), (receipt(3, 1), False)],
             [("b", 1, "O-X-1", 1, 0, 1), ("b", 1, "O-X-1", 1, 0, 3)],
             [self.sent("receipt", 1), self.sent("receipt", 3)],
             ["booked-other-document", "booked-twice", "whole-not-booked/receipt"]),
            ("a sale booked on a test document", [(receipt(1, 2, begin=TEST_BEGIN), False)],
             [("b", 1, "O-X-1", 1, 0, 1)], [self.sent("test", 1)], ["test-document-booked"]),
            ("a bill registered twice", [(receipt(1, 2), False), (receipt(1, 2), False)],
             [("b", 1, "O-X-1", 1, 0, 1), ("b", 2, "O-X-2", 1, 0, 1)], [self.sent("receipt", 1)],
             ["registered-twice/receipt"]),
            ("answered 1 for a receipt not registered", [], [("b", None, None, -1012, 0, 1)],
             [self.sent("receipt", 1, ok)], ["answered-1-not-registered/receipt"]),
            ("answered 1 with the document before", [(receipt(3, 1), False), (receipt(1, 2), False)],
             [("b", 1, "O-X-1", 1, 0, 3), ("b", 2, "O-X-2", 1, 0, 1)],
             [self.sent("receipt", 3), self.sent("receipt", 1, ok)], ["answered-other-document/receipt"]),
            ("ESC I names another uid", [(receipt(1, 2), False)], [("b", 1, "O-X-1", 1, 0, 1)],
             [self.sent("receipt", 1, ["-1015"], ["1", "NONE", "NONE", "50000000001"])],
             ["answered-wrong-uid/receipt"]),
            ("a failure answered for a registered receipt", [(receipt(1, 2), False)],
             [("b", 1, "O-X-1", 1, 0, 1)], [self.sent("receipt", 1, ["-10002"])],
             ["registered-answered-failure/receipt"]),
            ("no answer: ESC I names the PPEKK's last document", [(receipt(3, 1), False)],
             [("b", 1, "O-X-1", 1, 0, 3)],
             [self.sent("receipt", 3), self.sent("receipt", 1, None, ["1", "O-X-1", "OKP", "50000000001"])], []),
            ("no answer: ESC I says 1 while a sale is pending", [], [("b", None, None, -1019, 0, 1)],
             [self.sent("receipt", 1, None, ["1", "O-X-0", "OKP", "50000000000"])], ["esc-i-1-while-pending"]),
            ("no answer: ESC I names the last document without its uid", [(receipt(3, 1), False)],
             [("b", 1, "O-X-1", 1, 0, 3)],
             [self.sent("receipt", 3), self.sent("receipt", 1, None, ["1", "NONE", "NONE", "50000000001"])],
             ["esc-i-wrong-uid"]),
            ("-1015 is no untrue answer", [(receipt(1, 2), False)], [("b", 1, "O-X-1", 1, 0, 1)],
             [self.sent("receipt", 1, ["-1015"])], []),
            ("two closing slips for one closing bill", [(slip(), False), (slip(), False)], [],
             [self.sent("z", 1)], ["closing-printed-twice", "closings-disagree"]),
            ("an X report printed twice", [(slip("PRIEBEŽNÁ UZÁVIERKA"), False)] * 2, [],
             [self.sent("x", 1)], ["report-printed-twice"]),
        ]
        for name, documents, sales, sent, wanted in cases:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                self.books(documents, sales)
                self.assertEqual(self.classes(sent), wanted)

    def test_a_closing_slip_shows_the_sales_of_its_closing(self):
        documents = [(receipt(1, 2), False), (slip(moves=["Doklady 1 2.01 EUR"]), False),
                     (receipt(4, 2), False), (slip(moves=["Doklady 1 2.01 EUR"]), False)]
        sent = [self.sent("receipt", 1), self.sent("z", 2), self.sent("receipt", 4), self.sent("z", 5)]
        for name, closings, summaries, wanted in (
                ("each slip its own sale", (1, 2), [(1, None), (2, None)], []),
                # The second sale printed on the second slip, booked on the first closing.
                ("a sale on the slip of another closing", (1, 1), [(1, None), (2, None)],
                 ["closing-slip-differs"]),
                ("a closing still open is not judged yet", (1, 2), [(1, None), (2, "OKP-X-3")], [])):
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                self.books(documents, [("b", 1, "O-X-1", 1, closings[0], 1), ("b", 3, "O-X-3", 1, closings[1], 4)],
                           summaries=summaries)
                self.assertEqual(self.classes(sent), wanted)

    def test_an_answer_is_judged_by_the_books_it_was_given_in(self):
        # Bill 5 got no answer and ESC I named the last document then; bill 3's receipt came after, and a
        # sale is pending now.
        first = self.sent("receipt", 5, None, ["1", "O-X-1", "OKP", "50000000001"])
        self.books([(receipt(1, 2), False), (receipt(3, 1), False)],
                   [("b", 1, "O-X-1", 1, 0, 1), ("b", 2, "O-X-2", 1, 0, 3), ("b", None, None, 0, 0, 4)])
        self.assertEqual(self.classes([self.sent("receipt", 1), first,
                                       self.sent("receipt", 3, ["1", "O-X-2", "OKP", "50000000002"])]), [])
        # A failure answered earlier still meets its document registered since.
        failed = self.sent("receipt", 1, ["-1012"])
        self.assertEqual(self.classes([failed, self.sent("receipt", 3, ["1", "O-X-2", "OKP", "50000000002"])]),
                         ["registered-answered-failure/receipt"])

    def test_a_sale_on_a_printed_closing_needs_a_slip_after_it(self):
        self.books([(receipt(1, 2), False)], [("b", 1, "O-X-1", 1, 1, 1)], summaries=[(1, None)])
        self.assertIn("sale-on-unprinted-closing", self.classes([self.sent("receipt", 1), self.sent("z", 2)]))

    def test_steps_read_back_as_written(self):
        for text, wanted in (("receipt", ("receipt", None)),
                             ("z+kill2@0x92/B41#1:executed/0x2B", ("z", ("kill2", "0x92/B41", 1, "executed/0x2B"))),
                             ("deposit+lock:3000", ("deposit", ("lock", None, 1, "3000")))):
            self.assertEqual(explore.parse_step(text), wanted)
        for bad in ("coffee", "receipt+kill", "receipt+kill@0x24:executed"):
            with self.assertRaises(ValueError):
                explore.parse_step(bad)
        # A seed's sequence is the same each time.
        self.assertEqual(explore.sequence(11, 8), explore.sequence(11, 8))


if __name__ == "__main__":
    unittest.main()
