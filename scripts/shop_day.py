#!/usr/bin/env python3
"""A shop's day: kv_desk_7100, RX7100N and the simulated PPEKK run together, sales and cash documents go
through under random faults, and at the end the books of the PPEKK, the bridge and the point of sale are
reconciled. Run through scripts/shop-day.sh, which builds the programs first."""

import argparse
import collections
import os
import random
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import textwrap
import time

# The PPEKK's VAT rates of the letters A to E (its variables 121 to 125); the bridge's config.ini holds the
# same, as a shop's does. The price list uses the first three.
PPEKK_RATES = [23, 19, 5, 0, 0]
VAT_LETTERS = "ABCDE"
VAT_RATES = [(i, str(PPEKK_RATES[i])) for i in range(3)]
UNITS = ["ks", "kg", "l", "bal"]
WORDS = ["Chlieb", "Rožok", "Mlieko", "Maslo", "Syr", "Šunka", "Jablká", "Hrušky", "Káva", "Čaj",
         "Cukor", "Múka", "Ryža", "Cestoviny", "Jogurt", "Tvaroh", "Vajcia", "Džús", "Minerálka", "Pivo",
         "Víno", "Čokoláda", "Keksy", "Zemiaky", "Cibuľa", "Paradajky", "Papriky", "Uhorky", "Banány",
         "Pomaranče", "Salám", "Klobása", "Horčica", "Kečup", "Olej", "Ocot", "Soľ", "Korenie", "Med",
         "Džem", "Zubná pasta", "Mydlo", "Šampón", "Prací prášok", "Servítky", "Dáždnik"]
ADJECTIVES = ["biely", "tmavý", "celozrnný", "domáci", "bio", "light", "plnotučný", "údený", "zelený",
              "sladký", "jemný", "pikantný", "čerstvý", "mrazený", "slovenský"]
# Device command codes the books are read from (the PPEKK's journal), with the fields they carry.
BEGIN = "20"  # begin: code, row, sale type, ...
ITEM, DISCOUNT = "24", "2C"  # item: code, 0, name, amount, VAT, ...; discount: code, 0, name, 0, amount
PAYMENT = "30"  # payment: code, 0, tender, amount, ...
DEPOSIT = "2E"  # cash document: code, row, text, 0 deposit | 1 withdrawal, amount, tender
TEXT_LINES = ("31", "32")  # text line: code, row, text
RECEIPT_KIND, TEXT_KIND = "0", "3"  # sale types of the begin
CLOSING_TITLE = "DENNÁ UZÁVIERKA"
TENDER_TAGS = "123456789ABCDEFG"  # the shop's tenders are named "Platidlo" and these
# Receipt types of sales.db as a closing slip names them.
MOVE_LABELS = {"b": "Doklady", "V": "Vklad", "v": "Výber", "B": "Faktúry", "N": "Neplatné"}


# Faults armed at a device command of the document being printed (ppekk-sim's "at" lines): they strike
# at that command, and ppekk-sim's report says whether they did.
AT_COMMAND, AT_END = "at a command of a document", "at a document's end"
# Kinds ppekk-sim cannot strike itself: it holds the command's answer back this long, and the harness
# strikes once the report says the hold began, so that the fault too lands inside the document.
HARNESS_STRUCK = ("refuse-read", "lock-sales-db", "lock-pos-tables")
HOLD_MS = 1500
# Fault kinds: the levels that use them, when they strike, what they do.
FAULT_KINDS = {
    "kill-desk": ("light heavy", AT_COMMAND, "kv_desk_7100 killed at the command, before or after the PPEKK "
                  "executed it"),
    "kill-bridge": ("light heavy", AT_COMMAND, "RX7100N killed at the command, before or after the PPEKK "
                    "executed it, and started again"),
    "late-answer": ("light heavy", AT_COMMAND, "the command's answer 0.5-4 s late"),
    "lose-answer": ("heavy", AT_COMMAND, "the PPEKK hangs up instead of the command's answer, the command "
                    "executed or not"),
    "refuse": ("heavy", AT_COMMAND, "the PPEKK refuses the command with 52 (invalid state)"),
    "ppekk-restart": ("heavy", AT_COMMAND, "the PPEKK executes the command, hangs up and starts afresh "
                      "0.2-3 s later, keeping or cancelling its open document"),
    "link-down": ("heavy", AT_COMMAND, "the link drops at the command, executed or not, and takes no "
                  "connection for 0.5-3 s"),
    "kill-bridge-at-end": ("heavy", AT_END, "RX7100N killed once the PPEKK registered the document, before "
                           "its answer"),
    "kill-bridge+ppekk-restart": ("heavy", AT_COMMAND, "RX7100N killed at the command and the PPEKK with "
                                  "it, both started again"),
    "kill-bridge+refuse-read": ("heavy", AT_END, "RX7100N killed once the PPEKK registered the document, "
                                "and B41 or E21 refused for 2-10 s at its restart"),
    "slow-restart": ("heavy", AT_COMMAND, "RX7100N killed at the command; the PPEKK answers every command "
                     "1-2.5 s late for 5-15 s from its restart"),
    "repair-killed": ("heavy", AT_COMMAND, "RX7100N killed at the command before the PPEKK executed it, the "
                      "cancel of the document it left open refused at its restart, and RX7100N killed again "
                      "at the repair that closes it"),
    "refuse-read": ("heavy", AT_COMMAND, "the command's answer held 1.5 s, meanwhile the PPEKK refuses the "
                    "read of the last document (B41) or of the document number (E21) for 2-10 s"),
    "lock-sales-db": ("heavy", AT_COMMAND, "the command's answer held 1.5 s, meanwhile sales.db locked by "
                      "another process for 1-4 s"),
    "lock-pos-tables": ("heavy", AT_COMMAND, "the command's answer held 1.5 s, meanwhile the point of sale's "
                        "sales table locked by another process for 1-4 s"),
    "kill-desk-settling": ("heavy", AT_COMMAND, "kv_desk_7100 killed at the command, before or after the PPEKK "
                           "executed it, started again and killed once more while it settles its hand-over "
                           "record"),
}
ARMED = list(FAULT_KINDS)
# Kinds that strike the till: no test receipt or closing is the till's.
TILL_KINDS = ("kill-desk", "kill-desk-settling", "lock-pos-tables")
# The commands of each document where a fault is armed: a name, the command code and which of its
# occurrences from the arming on (a range for the rows and lines). A receipt's rows are its items, its
# payment breakdown is printed in text lines; so are a closing slip's lines.
PLACES = {
    "receipt": [("the begin", "0x20", (1, 1)), ("an item", "0x24", None), ("the payment", "0x30", (1, 1)),
                ("a slip line", "0x31", (1, 3)), ("the end", "0x22", (1, 1))],
    "cash document": [("the begin", "0x20", (1, 1)), ("the deposit", "0x2E", (1, 1)),
                      ("a slip line", "0x31", (1, 2)), ("the end", "0x22", (1, 1))],
    "closing": [("the begin", "0x20", (1, 1)), ("a slip line", "0x31", (1, 20)), ("the end", "0x22", (1, 1))],
    "test receipt": [("the begin", "0x20", (1, 1)), ("an item", "0x24", (1, 2)), ("the payment", "0x30", (1, 1)),
                     ("the end", "0x22", (1, 1))],
}
# A technician's test receipt between sales, by level: handed over by hand in test mode, its fault armed
# inside it, so that a test document the faults leave open meets the next real receipt.
TEST_CHANCE = {"none": 0.0, "light": 0.0, "heavy": 0.03}
TEST_BILL = (b"\x1bbTestovaci doklad\r\n^DTest A^k^J1,00^k^Q1^k^Mks^k\r\n\x1b1NNN 1,00\r\n"
             b"^DTest B^k^J2,00^k^Q1^k^Mks^k\r\n\x1b1NNN 2,00\r\n\x1bk 3,00 EUR\r\n\x1bP1 3,00\r\n\x1be")
# Kinds whose fault outlives the sale: a read refused for a while, a PPEKK slow for a while, a repair
# still to come.
ENDS_BY_ITSELF = ("refuse-read", "slow-restart", "kill-bridge+refuse-read", "repair-killed")
# Chance of a fault at the daily closing and at a cash document, by level.
CLOSING_CHANCE = {"none": 0.0, "light": 0.3, "heavy": 0.6}
CASH_CHANCE = {"none": 0.0, "light": 0.25, "heavy": 0.6}
# A day whose faults armed at a command struck fewer times than this says so.
ACTED_ENOUGH = 0.9
# The point of sale prints no document over 5,000.00; one sale of the day adds at most 30 rows of 3 at
# 49.99. Rows a failed print left open join the next sale only while the two stay under the limit.
PRINT_LIMIT_CENTS = 500000
LARGEST_SALE_CENTS = 30 * 3 * 4999
MAX_ROWS_CANCELLED = 1000


class DayFailed(Exception):
    """The day could not be run to its end: a program would not start or answer the harness."""


class DeskEnded(DayFailed):
    """kv_desk_7100 ended while the harness waited for it: a fault killed it, or it failed."""


def now():
    return time.monotonic()


def wait_for(predicate, seconds, what):
    end = now() + seconds
    while now() < end:
        if predicate():
            return
        time.sleep(0.02)
    raise DayFailed("timed out waiting for " + what)


class Program:
    """One of the three processes, started again after a kill as a shop would."""

    def __init__(self, name, argv, cwd, env, log):
        self.name, self.argv, self.cwd, self.env, self.log = name, argv, cwd, env, log
        self.proc = None
        self.starts = 0

    def start(self):
        self.starts += 1
        with open(self.log, "ab") as log:
            log.write(("\n==== start %d\n" % self.starts).encode())
            log.flush()
            self.proc = subprocess.Popen(self.argv, cwd=self.cwd, env=self.env, stdout=log,
                                         stderr=subprocess.STDOUT, start_new_session=True)

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def kill(self):
        if self.alive():
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()

    def stop(self, seconds=60):
        if not self.alive():
            return self.proc.returncode if self.proc else 0
        self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            self.kill()
            return -9


class Desk:
    """kv_desk_7100 on the offscreen platform, driven by its widget script and answer script."""

    def __init__(self, day, binary):
        self.day = day
        self.binary = binary
        self.run_no = 0
        self.program = None

    def start(self):
        self.run_no += 1
        base = os.path.join(self.day.work, "desk-run-%03d" % self.run_no)
        self.script, self.trace, self.answers = base + ".script", base + ".trace", base + ".answers"
        for path in (self.script, self.answers):
            open(path, "w").close()
        self.lines = 0
        self.trace_seen = []  # the trace's whole lines read so far
        self.trace_offset = 0
        self.results = {}  # script line number -> (status, fields)
        env = dict(self.day.env, ZELVO_PROGRAM_DIR=self.day.desk_dir, QT_QPA_PLATFORM="offscreen",
                   ZELVO_UI_TRACE=self.trace, ZELVO_UI_ANSWERS=self.answers, ZELVO_UI_SCRIPT=self.script)
        self.program = Program("kv_desk_7100", [self.binary], self.day.desk_dir, env,
                               os.path.join(self.day.work, "desk.log"))
        self.program.start()
        wait_for(lambda: self.traced("tray", "1", "0") or not self.program.alive(), 60, "kv_desk_7100 to find the bridge")
        if not self.program.alive():
            raise DayFailed("kv_desk_7100 ended at its start")
        wait_for(lambda: self.traced("text", "SLM7100", "L_dokl"), 30, "the main form")
        self.form_open = False

    def trace_lines(self):
        """The trace's whole lines; only what was appended since the last call is read."""
        try:
            with open(self.trace, "rb") as f:
                f.seek(self.trace_offset)
                fresh = f.read()
        except FileNotFoundError:
            return self.trace_seen
        end = fresh.rfind(b"\n")
        if end >= 0:
            self.trace_offset += end + 1
            for line in fresh[:end].decode("utf-8", "replace").split("\n"):
                self.trace_seen.append(line)
                if line.startswith("script\t"):
                    fields = line.split("\t")
                    self.results[int(fields[1])] = (fields[2], fields[3:])
        return self.trace_seen

    def traced(self, *fields):
        want = "\t".join(fields)
        return any(line.startswith(want) for line in self.trace_lines())

    def send(self, *fields):
        with open(self.script, "a", encoding="utf-8") as f:
            f.write("\t".join(fields) + "\n")
        self.lines += 1
        return self.lines

    def result(self, line):
        """The script's answer of line n: ("ok"|"error", [fields]) or None."""
        self.trace_lines()
        return self.results.get(line)

    def answered(self, line, seconds=120):
        # A bridge a fault killed meanwhile is started again: the till waits for it.
        wait_for(lambda: self.day.watch() and (self.result(line) is not None or not self.program.alive()),
                 seconds, "script line %d of kv_desk_7100" % line)
        if not self.program.alive():
            raise DeskEnded("kv_desk_7100 ended")
        return self.result(line)

    def send_all(self, commands):
        """Several lines written at once, as a cashier types without waiting; the first one's number."""
        with open(self.script, "a", encoding="utf-8") as f:
            f.write("".join("\t".join(c) + "\n" for c in commands))
        self.lines += len(commands)
        return self.lines - len(commands) + 1

    def run_all(self, commands, seconds=120):
        """Several lines written at once; each must succeed."""
        first = self.send_all(commands)
        self.answered(self.lines, seconds)
        for n, command in zip(range(first, self.lines + 1), commands):
            status, values = self.result(n)
            if status != "ok":
                raise DayFailed("script line %s: %s" % (" ".join(command), " ".join(values)))

    def run(self, *fields, seconds=120):
        status, values = self.answered(self.send(*fields), seconds)
        if status != "ok":
            raise DayFailed("script line %s: %s" % (" ".join(fields), " ".join(values)))
        return values

    def answer(self, word):
        with open(self.answers, "a") as f:
            f.write(word + "\n")

    def shown_since(self, mark, form):
        return ("window\t%s\tnormal" % form) in self.trace_lines()[mark:]

    def boxes_since(self, mark):
        return [l for l in self.trace_lines()[mark:] if l.startswith("box\t")]


class Day:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.test_rng = random.Random(args.seed * 7919 + 1)  # the test receipts' own choices
        self.work = tempfile.mkdtemp(prefix="shop-day-")
        self.faults_file = os.path.join(self.work, "faults.txt")
        self.env = dict(os.environ, ZELVO_WM_DIR=os.path.join(self.work, "bus"))
        self.env.pop("ZELVO_HEADLESS", None)
        self.faults = []  # {sale, kind, moment, detail, document, tag, acted}
        self.bridge_killed = None  # the fault armed to kill the bridge, until the harness restarts it
        self.strikes = {}  # tag -> (fault, strike) of the faults the harness strikes once their hold began
        self.repair_pending = None  # the repair-killed fault whose kill at the repair is armed
        self.rows_typed = 0  # the rows the current sale typed
        self.sim = self.bridge = self.desk = None
        self.sales_done = 0
        self.receipts_per_sale = []  # receipts the PPEKK registered while each sale ran
        self.closing_time_receipts = 0
        self.open_sales = 0  # sales in a row that printed nothing, their rows still open
        self.cancelled_sales = 0  # sales whose open rows the cashier cancelled
        self.cash_handed_over = 0
        self.closings_handed_over = 0
        self.document_discounts = 0
        self.paragons = 0  # sales typed as paragon receipts
        self.test_receipts = 0  # handed over by hand
        self.started = now()
        build = os.path.abspath(args.build)
        self.sim_binary = os.path.join(build, "tests", "support", "ppekk-sim")
        self.bridge_binary = os.path.join(build, "bridge", "RX7100N")
        self.desk_binary = os.path.join(build, "pos", "kv_desk_7100")

    # ---- set-up

    def free_port(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            return s.getsockname()[1]

    def start_sim(self):
        log = os.path.join(self.work, "ppekk.log")
        self.sim.start()
        wait_for(lambda: "listening on" in open(log, errors="replace").read().split("==== start")[-1], 30,
                 "ppekk-sim")

    def set_up(self):
        w = self.work
        self.control_path = os.path.join(w, "ppekk.control")
        self.report_path = os.path.join(w, "ppekk.report")
        self.journal = os.path.join(w, "ppekk.journal")
        open(self.control_path, "w").close()
        port = self.free_port()
        sim_argv = [self.sim_binary, "--port", str(port), "--keep-documents", "--journal", self.journal,
                    "--control", self.control_path, "--report", self.report_path,
                    "--var", "F11=F11;1;2;3;4;{s};6;115",
                    "--var", "B11=B11;CHDU-SHOP-1;2.0;17;4;5;1000;900;8;9;10;11",
                    "--var", "F92=F92;1;0;0;1;0;0",
                    "--var", "E21=E21;1;5000{n:7}",
                    "--var", "B41=B41;5000{n:7};O-SHOP-{n};OKP-SHOP-{n};-;;TX-{n}",
                    "--var", "B51=B51;0",
                    "--var", "E31=E31;CHDU-SHOP-1;12345678;2020202020;88812345678901;SK2020202020",
                    "--var", "151=151;0;0;0", "--var", "B31=B31;31122099",
                    "--answer", "0x93=POKLADNICNY DOKLAD\r\nSPOLU EUR\r\n"]
        for i, rate in enumerate(PPEKK_RATES):
            sim_argv += ["--var", "12%d=12%d;%d" % (i + 1, i + 1, rate)]
        for t in "123456789ABCDEFG":
            sim_argv += ["--var", "E7%s=E7%s;Platidlo%s" % (t, t, t)]
        self.sim = Program("ppekk-sim", sim_argv, w, self.env, os.path.join(w, "ppekk.log"))
        self.start_sim()

        self.shared = os.path.join(w, "shared")
        self.bridge_dir = os.path.join(w, "RX7100N")
        self.desk_dir = os.path.join(w, "kv_desk_7100")
        os.makedirs(self.shared)
        os.makedirs(self.bridge_dir)
        os.makedirs(os.path.join(self.desk_dir, "cennik"))
        os.makedirs(os.path.join(w, "bus"), mode=0o700)
        write_bridge_settings(self.bridge_dir, self.shared, port, "type=0\ninterval=200\n")
        benv = dict(self.env, ZELVO_PROGRAM_DIR=self.bridge_dir, ZELVO_HEADLESS="1", ZELVO_RECONNECT_MS="500")
        self.bridge = Program("RX7100N", [self.bridge_binary], self.bridge_dir, benv,
                              os.path.join(w, "bridge.log"))
        self.start_bridge()

        desk_build = os.path.dirname(self.desk_binary)
        for name in ("kv7100_sk.lng", "kv7100_sk.msg"):
            shutil.copy(os.path.join(desk_build, name), self.desk_dir)
        with open(os.path.join(self.desk_dir, "cennik", "pokladna.ini"), "w", newline="") as f:
            f.write("\r\n".join(["[CONFIG]", "KV_DESK=%s/blocek.txt" % self.shared, "RXW=KV8200S",
                                 "LAN_DC=8000", "LAN_INFO=8000", "LAN_REPEAT=100", "POKL_START=0",
                                 "[PLATBA]", "SHOW=1", ""]))
        with open(os.path.join(self.desk_dir, "lm7100_cfg.ini"), "w", newline="") as f:
            f.write("\r\n".join(["[CONFIG]", "opozdenie=0", "path_in=%s/blocek.txt" % self.shared,
                                 "path_out=%s/zurnal.txt" % self.bridge_dir, "path_info=%s" % self.shared,
                                 "path_err=%s/fm_err.txt" % self.desk_dir,
                                 "path_debug=%s/debug.txt" % self.desk_dir, ""]))
        self.desk = Desk(self, self.desk_binary)
        # The first start creates the tables; the price list is filled while the program is stopped.
        self.desk.start()
        self.open_sales_screen()
        self.desk.program.stop()
        self.fill_price_list()
        self.desk.start()

    def start_bridge(self):
        self.launch_bridge()
        self.wait_bridge_running()

    def launch_bridge(self):
        log = self.bridge.log
        self.bridge_log_size = os.path.getsize(log) if os.path.exists(log) else 0
        self.bridge.start()

    def wait_bridge_running(self):
        log, size = self.bridge.log, self.bridge_log_size

        def running():
            with open(log, "rb") as f:
                f.seek(size)
                return b"RX7100N running" in f.read()
        wait_for(lambda: running() or not self.bridge.alive(), 60, "RX7100N to start")
        if not self.bridge.alive():
            if self.repair_pending:
                return False  # killed at the repair its own start made, as the fault armed it
            raise DayFailed("RX7100N ended at its start")
        return True

    def fill_price_list(self):
        stock = os.path.join(self.desk_dir, "cennik", "kv7100_sklad.db")
        db = sqlite3.connect(stock)
        table = db.execute("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%'")
        table = [r[0] for r in table][0]
        # The name indexes sort by the program's Slovak collation, which this tool has not: they go, and
        # the sales screen adds them again when it is shown.
        for index in ("IDXNAZOV_SK", "IDXPREF_SK"):
            db.execute("DROP INDEX IF EXISTS %s" % index)
        self.cards = []
        n = 0
        for word in WORDS:
            for adjective in ADJECTIVES:
                for size in ("", " 250 g", " 500 g", " 1 kg"):
                    n += 1
                    name = ("%s %s%s" % (word, adjective, size))[:40]
                    cents = self.rng.randint(19, 4999)
                    vat = self.rng.choice(VAT_RATES)[0]
                    unit = self.rng.randrange(len(UNITS))
                    code = "K%05d" % n
                    self.cards.append((code, name, cents, vat))
                    db.execute("INSERT INTO %s (KOD, KOD_IDX, NAZOV, MJ, MJ_IDX, JC, DPH_IDX, SKLAD_IDX) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, 0)" % table,
                               (code, n, name, UNITS[unit], unit, cents / 100.0, vat))
        db.commit()
        db.close()

    # ---- the sales

    def open_sales_screen(self):
        d = self.desk
        if not d.form_open:
            d.run("click", "SLM7100", "pop_pokladna")
            wait_for(lambda: d.traced("text", "Form_predaj_medic", "L_celkom"), 30, "the sales screen")
            d.form_open = True

    def sell_row(self):
        """The lines that add one row."""
        code, name, cents, vat = self.rng.choice(self.cards)
        quantity = self.rng.choice(["1", "1", "1", "2", "3", "0.5", "1.25"])
        f = "Form_predaj_medic"
        lines = [("click", f, "Ins_Nova"), ("text", f, "Edit_nazov", name),
                 ("select", f, "CB_dph", VAT_RATES[vat][1]), ("select", f, "CB_mj", "ks"),
                 ("text", f, "Edit_jc", "%d.%02d" % divmod(cents, 100)), ("text", f, "Edit_pocet", quantity)]
        if self.rng.random() < 0.1:
            lines.append(("text", f, "Edit_zlava", str(self.rng.choice([5, 10, 20]))))
        lines.append(("key", f, "Edit_pocet", "Return"))
        return lines

    def total(self):
        return amount(self.desk.run("read", "Form_predaj_medic", "L_celkom")[0])

    def open_document_cents(self):
        """The rows still open in the point of sale's sales table, in cents: after a failed print the
        sales screen goes on showing that print's change, not what is open."""
        path = os.path.join(self.desk_dir, "cennik", "predaj_%d.db" % time.localtime().tm_year)
        if not os.path.exists(path):
            return 0
        db = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=30)
        try:
            table = [r[0] for r in db.execute(
                "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%'")][0]
            return sum(cents(cena) for fisk, cena in db.execute("SELECT FISK, CENA FROM %s" % table)
                       if not fisk)
        finally:
            db.close()

    def pay_and_print(self, fault, leftover=False):
        """F12, the payment form paid in cash (with change), the print. A fault armed at a command of
        the receipt is armed just before the print is clicked; a timed fault strikes while the print runs.
        A `leftover` document is rows a failed print left open: the sales screen still shows that print's
        change, so the total to pay is read from the payment form."""
        d = self.desk
        mark = len(d.trace_lines())
        total = self.total()
        if total <= 0 and not leftover:
            return "empty"
        printing = d.send("click", "Form_predaj_medic", "F12_tlac")
        # The payment form comes once the hand-over check with the bridge is done; a refused print
        # answers the click without it.
        wait_for(lambda: self.watch() and (d.shown_since(mark, "Form_platba") or d.result(printing) is not None
                                           or not d.program.alive()), 300, "the payment form")
        if not d.shown_since(mark, "Form_platba"):
            return "not printed: " + " | ".join(b.split("\t", 3)[-1][:80] for b in d.boxes_since(mark))
        if leftover:
            total = amount(d.run("read", "Form_platba", "Label_celkom")[0])
        if self.rng.random() < 0.1:
            # A document discount: the rows are rewritten and the total to pay falls.
            self.document_discounts += 1
            d.run("text", "Form_platba", "Edit_zlava_perc", str(self.rng.choice([3, 5, 10])))
            total = amount(d.run("read", "Form_platba", "Label_celkom")[0])
        # One to three tenders: a card and meal tickets for parts of the total, the rest in cash with
        # change now and then (change comes out of cash only).
        rest = int(round(total * 100))
        for tender in self.rng.sample(["Platobná karta:", "Stravné lístky:"], self.rng.choice([0, 0, 1, 2])):
            part = self.rng.randint(0, rest // 2)
            if part:
                d.send("select", "Form_platba", "CB_platidlo", tender)
                d.send("text", "Form_platba", "Edit_hotovost", "%d.%02d" % divmod(part, 100))
                rest -= part
        cash = rest if self.rng.random() < 0.5 else (rest // 100 + self.rng.choice([1, 5, 10])) * 100
        d.send("select", "Form_platba", "CB_platidlo", "Hotovosť:")
        d.send("text", "Form_platba", "Edit_hotovost", "%d.%02d" % divmod(cash, 100))
        if fault:
            # The payment form's lines are taken before the fault is armed: none of them reaches the PPEKK.
            d.answered(d.lines, 300)
            self.arm(fault, "receipt", self.rows_typed)
        last = d.send("click", "Form_platba", "BitBtn_ok")
        # The print click's line is answered once the whole print is over.
        if not d.program.alive() or not self.desk_answered(printing) or not self.desk_answered(last):
            return "killed"
        boxes = d.boxes_since(mark)
        return "boxes: " + " | ".join(b.split("\t", 3)[-1][:80] for b in boxes) if boxes else "ok"

    def desk_answered(self, line, seconds=300):
        """Waits for the till's answer to a script line while a killed bridge is started again; false
        when the till was killed."""
        try:
            self.desk.answered(line, seconds)
            return True
        except DeskEnded:
            return False

    def cash_document(self, deposit, fault=None):
        d = self.desk
        f = "Form_predaj_medic"
        d.run("key", f, f, "Alt+A")
        mark = len(d.trace_lines())
        opening = d.send("click", f, "BitBtn_vklad" if deposit else "BitBtn_vyber")
        wait_for(lambda: self.watch() and (d.shown_since(mark, "Form_financie") or d.result(opening) is not None
                                           or not d.program.alive()), 300, "the cash form")
        if not d.shown_since(mark, "Form_financie"):
            return
        amount = "%d" % self.rng.choice([5, 10, 20, 50])
        d.send("text", "Form_financie", "Edit_celkom", amount)
        d.send("text", "Form_financie", "Edit_hotovost", amount)
        if fault:
            d.answered(d.lines, 300)
            self.arm(fault, "cash document")
        last = d.send("click", "Form_financie", "BitBtn_ok")
        self.cash_handed_over += 1
        # The form's opening click is answered once the document is over, or the till was killed.
        if self.desk_answered(opening):
            self.desk_answered(last)
        if fault:
            self.recover(fault)
            self.open_sales_screen()

    # ---- faults

    def choose_fault(self, kinds=None):
        level = self.args.faults
        if level == "none":
            return None
        chance = 0.15 if level == "light" else 0.4
        if self.rng.random() >= chance:
            return None
        return self.choose_kind(kinds)

    def choose_kind(self, kinds=None):
        return self.rng.choice([kind for kind, (levels, _, _) in FAULT_KINDS.items()
                                if self.args.faults in levels and (kinds is None or kind in kinds)])

    def control(self, line):
        with open(self.control_path, "a") as f:
            f.write(line + "\n")

    def note(self, fault, moment, detail=""):
        """A fault struck: the sale, the moment, the PPEKK document it struck at, for the report."""
        self.faults.append({"sale": self.sales_done + 1, "kind": fault, "moment": moment, "detail": detail,
                            "document": self.journal_lines() + 1, "tag": None, "acted": None})
        return self.faults[-1]

    def arm(self, fault, document, items=0):
        """The fault armed at a command of the document about to be printed, chosen by the seed: ppekk-sim
        strikes at that command and reports it under the fault's tag."""
        when = FAULT_KINDS[fault][1]
        places = [p for p in PLACES[document] if (p[2] is not None or items > 0) and
                  (when != AT_END or p[1] == "0x22") and
                  # A repair needs a document left open: killed inside it, before the command ran.
                  (fault != "repair-killed" or p[1] not in ("0x20", "0x22"))]
        name, code, occurrences = self.rng.choice(places)
        k = self.rng.randint(*(occurrences or (1, items)))
        where = "%s %d" % (name, k) if occurrences != (1, 1) else name
        record = self.note(fault, "%s: %s" % (document, where))
        record["tag"] = "f%d" % len(self.faults)
        record["at"] = (code, k)
        either = self.rng.choice(["executed", "before"])
        bridge = self.bridge.proc.pid
        strike = {
            "kill-desk": "kill %d %s" % (self.desk.program.proc.pid, either),
            "kill-bridge": "kill %d %s" % (bridge, either),
            "late-answer": "delay %d" % self.rng.choice([500, 2000, 4000]),
            "lose-answer": "lose " + either,
            "refuse": "refuse 52",
            "ppekk-restart": "restart %d %s" % (self.rng.randint(200, 3000), self.rng.choice(["keep", "cancel"])),
            "link-down": "down %d %s" % (self.rng.randint(500, 3000), either),
            "kill-bridge-at-end": "kill %d executed" % bridge,
            "kill-bridge+ppekk-restart": "kill %d %s" % (bridge, either),
            "kill-bridge+refuse-read": "kill %d executed" % bridge,
            "slow-restart": "kill %d %s" % (bridge, either),
            "repair-killed": "kill %d before" % bridge,
            "kill-desk-settling": "kill %d %s" % (self.desk.program.proc.pid, either),
            "refuse-read": "delay %d" % HOLD_MS,
            "lock-sales-db": "delay %d" % HOLD_MS,
            "lock-pos-tables": "delay %d" % HOLD_MS,
        }[fault]
        record["detail"] = "at %s %d %s" % (code, k, strike)
        if fault in HARNESS_STRUCK:
            # Its choices are drawn now, in the day's order; watch() strikes.
            self.strikes[record["tag"]] = (record, self.harness_strike(fault))
        self.control("at %s %d %s %s" % (code, k, strike, record["tag"]))
        # Armed before the document is handed over: ppekk-sim reads its control file now and then.
        wait_for(lambda: record["tag"] in self.fault_report("armed"), 30, "ppekk-sim to arm " + record["tag"])
        if fault.startswith("kill-bridge") or fault in ("slow-restart", "repair-killed"):
            self.bridge_killed = record
        return record

    def watch(self):
        """A bridge that a fault killed is started again, as the shop would, with what its kind adds at the
        restart; a fault the harness strikes is struck once ppekk-sim holds its command's answer. True, so
        that it sits in a wait's condition."""
        self.strike_held()
        if self.desk and self.desk.program:
            self.desk.program.alive()  # a till a fault killed is reaped, so that ppekk-sim sees it gone
        if self.bridge.alive():
            return True
        record, self.bridge_killed = self.bridge_killed, None
        fault = record["kind"] if record else None
        if self.repair_pending:
            # The kill armed at the repair named the bridge that is gone.
            self.clear_faults()
            self.repair_pending = None
        if fault == "kill-bridge+ppekk-restart":
            self.sim.kill()
            self.start_sim()
        elif fault == "kill-bridge+refuse-read":
            record["detail"] += "; " + self.refused_read()
        elif fault == "slow-restart":
            ms, during = self.rng.choice([1000, 1500, 2500]), self.rng.randint(5000, 15000)
            self.control("slow %d %d" % (ms, during))
            record["detail"] += "; every answer %.1f s late for %.0f s" % (ms / 1000, during / 1000)
        self.launch_bridge()
        if fault == "repair-killed" and not record.get("repair"):
            # The bridge started again drops the document it left open, or repairs it when the PPEKK
            # refuses the cancel (253, a PPEK error): the cancel is refused, and the bridge killed once
            # more at the repair.
            record["repair"] = "at 0x95 1 kill %d %s" % (self.bridge.proc.pid,
                                                         self.rng.choice(["executed", "before"]))
            record["detail"] += "; at 0x2B 1 refuse 253; " + record["repair"]
            self.control("at 0x2B 1 refuse 253 %sc" % record["tag"])
            self.control("%s %s" % (record["repair"], record["tag"] + "r"))
            self.bridge_killed = self.repair_pending = record
        if not self.wait_bridge_running():
            return self.watch()
        return True

    def fault_report(self, outcome):
        """The tags of the armed faults that ppekk-sim reports with this outcome (armed, acted, missed)."""
        try:
            with open(self.report_path, "rb") as f:
                lines = f.read().decode("utf-8", "replace").splitlines()
        except FileNotFoundError:
            return set()
        return {line.split()[-1] for line in lines if line.startswith(outcome + "\t") and line.split()}

    def refused_read(self):
        """One variable read (the last document or the document number) refused for a while."""
        return self.refuse_read(self.rng.choice(["B41", "E21"]), self.rng.randint(2000, 10000))

    def refuse_read(self, name, ms):
        self.control("refuse-var %s 52 %d" % (name, ms))
        return "%s refused for %.1f s" % (name, ms / 1000)

    def harness_strike(self, fault):
        """What the harness does for a fault ppekk-sim cannot strike: a read refused for a while or a
        database locked for a while. Returns the strike, which returns its detail."""
        if fault == "refuse-read":
            name, ms = self.rng.choice(["B41", "E21"]), self.rng.randint(2000, 10000)
            return lambda: self.refuse_read(name, ms)
        target = (os.path.join(self.bridge_dir, "Sales", "sales.db") if fault == "lock-sales-db"
                  else os.path.join(self.desk_dir, "cennik", "predaj_%d.db" % time.localtime().tm_year))
        seconds = self.rng.uniform(1, 4)

        def lock():
            subprocess.Popen([sys.executable, "-c",
                              "import sqlite3,sys,time\n"
                              "c=sqlite3.connect(sys.argv[1],isolation_level=None)\n"
                              "c.execute('BEGIN EXCLUSIVE');time.sleep(float(sys.argv[2]))\n",
                              target, str(seconds)])
            return "locked %.1f s" % seconds
        return lock

    def strike_held(self):
        """The faults the harness strikes whose command ppekk-sim now holds."""
        if not self.strikes:
            return
        acted = self.fault_report("acted")
        for tag in [t for t in self.strikes if t in acted]:
            record, strike = self.strikes.pop(tag)
            record["detail"] += "; " + strike()

    def clear_faults(self):
        """Every fault not struck yet disarmed; one whose command is held is struck first."""
        self.strike_held()
        self.control("clear")
        self.strikes.clear()

    def kill_desk_settling(self):
        """kv_desk_7100 started again after a kill and killed once more while the opening of its sales
        screen settles the hand-over record the first kill left."""
        record = os.path.join(self.desk_dir, "odovzdanie.rec")
        if not os.path.exists(record):
            return "no hand-over record stood"
        self.desk.start()
        mark = len(self.desk.trace_lines())
        self.desk.send("click", "SLM7100", "pop_pokladna")
        # The settling is the till's wait for the bridge, milliseconds long while the bridge is idle: the
        # till is killed as soon as that wait shows, its record still standing.
        end = now() + 30
        while (now() < end and os.path.exists(record) and self.desk.program.alive() and
               not any(line.startswith("wait\tstart") for line in self.desk.trace_lines()[mark:])):
            time.sleep(0.002)
        standing = os.path.exists(record)
        self.desk.program.kill()
        return "killed again while settling" if standing else "the record was settled before the kill"

    def recover(self, fault=None):
        """After a fault: every program runs again and the cashier is back at the sales screen. A fault
        that ends by itself is left to end while the cashier goes on."""
        if not self.sim.alive():
            self.start_sim()
        self.watch()
        # A fault armed at a command that has not struck goes with its sale: a kill must never wait for a
        # process id that may come to name another process.
        last = self.faults[-1] if self.faults and self.faults[-1]["kind"] == fault else None
        missed = last is not None and last["tag"] is not None and last["tag"] not in self.fault_report("acted")
        if fault == "kill-desk-settling" and not missed and not self.desk.program.alive():
            last["detail"] += "; " + self.kill_desk_settling()
        if not self.desk.program.alive():
            self.desk.start()
        if fault not in ENDS_BY_ITSELF or missed:
            self.clear_faults()
        if missed and self.bridge_killed is last:
            self.bridge_killed = None

    # ---- the day

    def close_or_cancel_open_document(self):
        """Rows a failed print left open that the next sale could push past the print's limit: the
        cashier prints them on their own first and, when the PPEKK refuses that too, cancels them, as
        a till does with a document it cannot print, rather than heap the next customer's rows on it."""
        if self.open_document_cents() <= PRINT_LIMIT_CENTS - LARGEST_SALE_CENTS:
            return
        self.pay_and_print(None, leftover=True)
        if self.open_document_cents() == 0:
            self.open_sales = 0
            return
        d = self.desk
        f = "Form_predaj_medic"
        for _ in range(MAX_ROWS_CANCELLED):
            if self.open_document_cents() == 0:
                break
            d.run("key", f, f, "Alt+A")
            d.run("click", f, "BitBtn_vymaz")
        else:
            raise DayFailed("the open document could not be cancelled")
        self.cancelled_sales += self.open_sales
        self.open_sales = 0

    def sale(self):
        self.open_sales_screen()
        self.close_or_cancel_open_document()
        rows = [self.sell_row() for _ in range(self.rng.randint(1, 30 if self.args.faults != "none" else 12))]
        self.rows_typed = len(rows)
        fault = self.choose_fault()
        self.desk.run_all([line for row in rows for line in row])
        # A paragon receipt now and then: a sale first written on a paper block while the till was down.
        self.set_paragon(self.rng.random() < 0.05)
        outcome = self.pay_and_print(fault)
        if fault:
            self.recover(fault)
            # The cashier goes on: an open document is printed again, once the programs are back.
            self.open_sales_screen()
            if self.open_document_cents() > 0:
                self.pay_and_print(None, leftover=True)
        return outcome

    def set_paragon(self, wanted):
        """The paragon box ticked or not, as this sale means it: the sales screen keeps a tick from one
        receipt to the next, so it is read and clicked only when it differs."""
        f = "Form_predaj_medic"
        ticked = self.desk.run("read", f, "CheckBox_paragon")[3] == "1"
        if ticked != wanted:
            self.desk.run("click", f, "CheckBox_paragon")
        if wanted:
            self.paragons += 1
            self.desk.run("text", f, "Edit_paragon", str(self.rng.randint(1, 999)))

    def progress(self, final=False):
        elapsed = now() - self.started
        done, total = self.sales_done, max(1, self.args.sales)
        rest = elapsed / done * (total - done) if done else 0
        text = "%d/%d sales, %d faults, %s elapsed, about %s to go" % (done, total, len(self.faults),
                                                                      clock(elapsed), clock(rest))
        if sys.stderr.isatty():
            width = 30
            bar = int(width * done / total)
            # The rest of the line is cleared: a shorter line leaves nothing of the last one.
            sys.stderr.write("\r[%s%s] %s\033[K" % ("#" * bar, "." * (width - bar), text))
            if final:
                sys.stderr.write("\n")
        elif final or done % self.args.every == 0:
            sys.stderr.write("   " + text + "\n")
        sys.stderr.flush()

    def play(self):
        self.set_up()
        for n in range(self.args.sales):
            mark = self.receipts_registered()
            roll = self.rng.random()
            if self.test_rng.random() < TEST_CHANCE[self.args.faults]:
                self.test_receipt([k for k in ARMED if k not in TILL_KINDS])
            if roll < 0.08:
                self.open_sales_screen()
                deposit = self.rng.random() < 0.6
                armed = self.rng.random() < CASH_CHANCE[self.args.faults]
                self.cash_document(deposit, self.choose_kind(ARMED) if armed else None)
            self.sale()
            self.receipts_per_sale.append(self.receipts_registered() - mark)
            # A sale that printed nothing and left its rows open; one that printed a receipt is
            # counted by it, whatever it left.
            if self.receipts_per_sale[-1] > 0 or self.open_document_cents() == 0:
                self.open_sales = 0
            else:
                self.open_sales += 1
            self.sales_done = n + 1
            self.progress(final=self.sales_done == self.args.sales)
        # Closing time: what is still open is printed once more, with every program running.
        mark = self.receipts_registered()
        self.recover()
        self.open_sales_screen()
        if self.open_document_cents() > 0:
            self.pay_and_print(None, leftover=True)
        self.closing_time_receipts = self.receipts_registered() - mark
        self.daily_closing()

    def hand_over(self, data):
        """A bill handed over by hand between sales, as an integrator's script would."""
        bill = os.path.join(self.shared, "blocek.txt")
        wait_for(lambda: self.watch() and not os.path.exists(bill), 60, "the bill file to be free")
        tmp = os.path.join(self.shared, ".by-hand.tmp")
        with open(tmp, "wb") as f:
            f.write(data)
        os.rename(tmp, bill)

    def hand_over_closing(self):
        """The daily closing as a command bill."""
        self.hand_over(b"\x1bd\x1be")
        self.closings_handed_over += 1

    def test_receipt(self, kinds):
        """A technician's test receipt between sales: test mode on, the receipt with its fault, test mode off.
        A restart after the fault comes up out of test mode, as the bridge's test mode is not kept. Its
        random choices come from a generator of its own, so that a seed's sales stay what they were."""
        saved, self.rng = self.rng, self.test_rng
        try:
            self.test_receipt_now(self.choose_kind(kinds))
        finally:
            self.rng = saved

    def test_receipt_now(self, fault):
        bill = os.path.join(self.shared, "blocek.txt")
        for data in (b"\x1b+T1\x1be", TEST_BILL, b"\x1b+T0\x1be"):
            if data is TEST_BILL and fault:
                self.arm(fault, "test receipt", items=2)
            self.hand_over(data)
            wait_for(lambda: self.watch() and not os.path.exists(bill), 120, "the test bill to be taken")
            self.wait_until_quiet(6.0 if fault and data is TEST_BILL else 1.0)
            if data is TEST_BILL and fault:
                self.watch()
                # A fault that ends by itself (a repair still to come) goes on into the next sale.
                if fault not in ENDS_BY_ITSELF:
                    self.clear_faults()
        self.test_receipts += 1

    def daily_closing(self):
        before = self.journal_lines()
        fault = None
        if self.rng.random() < CLOSING_CHANCE[self.args.faults]:
            fault = self.choose_kind([k for k in ARMED if k not in TILL_KINDS])
            self.arm(fault, "closing")
        # Quiet for longer than a fault holds the PPEKK back (an answer 4 s late, the link down 3 s).
        quiet = 6.0 if fault else 2.0
        self.hand_over_closing()
        bill = os.path.join(self.shared, "blocek.txt")
        wait_for(lambda: self.watch() and not os.path.exists(bill), 120, "the daily closing bill to be taken")
        self.wait_until_quiet(quiet)
        if fault:
            self.watch()
            self.clear_faults()
        if not any(d["closing"] for d in self.journal_documents()[before:]):
            # No slip came out: the cashier hands the closing over once more.
            self.hand_over_closing()
            wait_for(lambda: self.watch() and not os.path.exists(bill), 120, "the daily closing bill to be taken")
            wait_for(lambda: self.watch() and self.journal_lines() > before, 120, "the daily closing slip")
            self.wait_until_quiet(quiet)

    def wait_until_quiet(self, seconds=2.0):
        """Until the PPEKK has received no command for a while: the bridge's work is over."""
        size, since = -1, now()
        end = now() + 120
        while now() < end:
            self.watch()
            current = os.path.getsize(self.sim.log)
            if current != size:
                size, since = current, now()
            elif now() - since >= seconds:
                return
            time.sleep(0.1)
        raise DayFailed("timed out waiting for the bridge to finish the daily closing")

    def journal_lines(self):
        try:
            with open(self.journal, "rb") as f:
                return f.read().count(b"\n")
        except FileNotFoundError:
            return 0

    def stop(self):
        if self.desk and self.desk.program and self.desk.program.alive():
            self.desk.answer("yes")
            try:
                self.desk.send("click", "SLM7100", "Ukonenieaplikcie1")
                self.desk.program.proc.wait(30)
            except Exception:
                self.desk.program.kill()
        for p in (self.bridge, self.sim):
            if p:
                p.stop()

    # ---- the books

    def journal_documents(self):
        return read_journal(self.journal)

    def receipts_registered(self):
        return sum(1 for d in self.journal_documents() if d["receipt"])

    def books(self):
        with open(self.sim.log, "rb") as f:
            for line in f.read().decode("utf-8", "replace").splitlines():
                if "not understood" in line:
                    raise DayFailed("a fault did not reach ppekk-sim: " + line)
        bridge = sqlite3.connect(os.path.join(self.bridge_dir, "Sales", "sales.db"))
        sales = bridge.execute("SELECT id, type, amount, uniqueNumber, errCode, summaryId FROM Receipt "
                               "ORDER BY id").fetchall()
        items = {r[0]: (r[1], r[2]) for r in bridge.execute(
            "SELECT receiptId, COUNT(*), SUM(amount) FROM Item GROUP BY receiptId")}
        tenders = {}
        for receipt, tag, value in bridge.execute("SELECT receiptId, tag, value FROM Tender"):
            tenders.setdefault(receipt, []).append((int(tag), cents(value)))
        summaries = [r[0] for r in bridge.execute("SELECT id FROM DailySummary ORDER BY id")]
        bridge.close()
        folder = os.path.join(self.desk_dir, "cennik")
        year = time.localtime().tm_year
        rows = table_rows(os.path.join(folder, "predaj_%d.db" % year), "DOKLAD, FISK, CENA")
        cash = table_rows(os.path.join(folder, "hotovost_%d.db" % year), "DRUH, SUMA_INT, UNIKAT")
        return Books(self.journal_documents(), sales, items, tenders, summaries, rows, cash)

    def reconcile(self):
        """The report: the table of documents, the differences explained, the faults by kind, every
        disagreement; true when the books agree."""
        books = self.books()
        problems = books.problems
        print("%-35s %8s %10s %15s" % ("== books", "PPEKK", "sales.db", "point of sale"))
        for label, column in books.table():
            print("   %-32s %8s %10s %15s" % ((label,) + tuple("-" if v is None else v for v in column)))
        print("== differences")
        typed = self.sales_done
        joined = sum(1 for r in self.receipts_per_sale if r == 0) - self.cancelled_sales
        twice = sum(r - 1 for r in self.receipts_per_sale if r > 1)
        printed = typed - joined - self.cancelled_sales + twice + self.closing_time_receipts
        explained = [
            ("sales typed", typed, ""),
            ("- sales that joined the next receipt", joined,
             "their print failed or was refused: the rows went with the next sale's"),
            ("- sales cancelled", self.cancelled_sales,
             "their rows, printed again on their own before they could pass the limit, were refused"),
            ("+ further receipts while a sale ran", twice,
             "open rows printed in more than one receipt while one sale ran"),
            ("+ receipts printed at closing time", self.closing_time_receipts,
             "rows still open after the last sale"),
            ("= PPEKK receipts", printed,
             "" if printed == len(books.receipts)
             else "the PPEKK holds %d" % len(books.receipts)),
            ("cash documents typed", self.cash_handed_over, ""),
            ("- not registered", self.cash_handed_over - len(books.cash),
             "refused, or lost to a fault before the PPEKK; handed over again only by hand"),
            ("= PPEKK cash documents", len(books.cash), ""),
            ("daily closings handed over", self.closings_handed_over,
             "once more when a fault left no slip" if self.closings_handed_over > 1 else ""),
            ("PPEKK closing slips", len(books.closings), ""),
            ("test receipts handed over", self.test_receipts, "in test mode, never counted"),
        ]
        for label, value, why in explained:
            print("   %-38s %5d%s" % (label, value, "   (" + why + ")" if why else ""))
        for line in books.notes():
            print("   " + line)
        self.print_faults()
        if problems:
            print("== disagreements")
            for n, p in problems:
                print("   " + p + self.near(n))
        return not problems

    def near(self, n):
        """The faults around PPEKK document n: the last one that struck while it was on its way, and one
        that struck just after it was registered (while its answer was on its way)."""
        if n is None:
            return ""
        before = [f for f in self.faults if f["document"] <= n]
        after = [f for f in self.faults if f["document"] == n + 1]
        text = ["after: sale %d, %s %s" % (f["sale"], f["kind"], f["moment"]) for f in before[-1:]]
        text += ["just after it: sale %d, %s %s" % (f["sale"], f["kind"], f["moment"]) for f in after[:1]]
        return "  [" + "; ".join(text) + "]" if text else ""

    def settle_faults(self):
        settle(self.faults, self.fault_report("acted"))

    def print_faults(self):
        self.settle_faults()
        print("== faults: %d in all, each in %s" % (len(self.faults), self.faults_file))
        for line in fault_lines(self.faults):
            print(line)

    def write_faults(self):
        self.settle_faults()
        with open(self.faults_file, "w") as f:
            f.write("# sale\tPPEKK document\tkind\tmoment\tacted\tdetail\n")
            for fault in self.faults:
                acted = "-" if fault["acted"] is None else "yes" if fault["acted"] else "no"
                f.write("%d\t%d\t%s\t%s\t%s\t%s\n" % (fault["sale"], fault["document"], fault["kind"],
                                                      fault["moment"], acted, fault["detail"]))


def settle(faults, acted):
    """Whether each fault armed at a command struck, from the tags ppekk-sim reported as acted; a
    repair-killed fault acted when its kill at the repair did."""
    for f in faults:
        if f["tag"]:
            f["acted"] = (f["tag"] + "r" if f["kind"] == "repair-killed" else f["tag"]) in acted


def fault_lines(faults):
    """The report's faults by kind: how many, how many were armed at a command of a document and how many
    of those acted inside a receipt, a cash document and the closing; then how often the armed ones acted."""
    inside = ["receipt", "cash document", "closing", "test receipt"]
    out = ["   %-30s %6s %6s %6s %9s %6s %8s %5s" % ("kind", "in all", "armed", "acted", "receipts", "cash",
                                                     "closing", "test")]
    kinds = sorted({f["kind"] for f in faults}, key=lambda k: (-sum(f["kind"] == k for f in faults), k))
    for kind in kinds:
        of_kind = [f for f in faults if f["kind"] == kind]
        armed = [f for f in of_kind if f["tag"]]
        acted = [f for f in armed if f["acted"]]
        where = [sum(f["moment"].startswith(d + ":") for f in acted) for d in inside]
        out.append("   %-30s %6d %6s %6s %9s %6s %8s %5s" % ((kind, len(of_kind)) + tuple(
            str(v) if armed else "-" for v in [len(armed), len(acted)] + where)))
    armed = [f for f in faults if f["tag"]]
    if armed:
        acted = sum(1 for f in armed if f["acted"])
        share = acted / len(armed)
        out.append("== faults armed at a command acted %d of %d times (%.0f %%)%s"
                   % (acted, len(armed), 100 * share,
                      "" if share >= ACTED_ENOUGH else ": fewer than %d %%" % (100 * ACTED_ENOUGH)))
    return out


def table_rows(path, columns):
    """The rows of a point-of-sale table file (one table a file); none when the file is not there."""
    if not os.path.exists(path):
        return []
    db = sqlite3.connect(path)
    try:
        table = [r[0] for r in db.execute(
            "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%'")][0]
        return db.execute("SELECT %s FROM %s" % (columns, table)).fetchall()
    finally:
        db.close()


def read_journal(path):
    """The PPEKK's documents in the order it registered them, from its journal."""
    documents = []
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return documents
    for line in data.split(b"\n"):
        if not line:
            continue
        fields = line.decode("cp1250", "replace").split("\t")
        commands = [c.split("\x1f") for c in fields[2:]]
        begin = next((c for c in commands if c[0] == BEGIN), None)
        kind = begin[2] if begin and len(begin) > 2 else "?"
        items = [c for c in commands if c[0] == ITEM and len(c) > 4]
        discounts = [c for c in commands if c[0] == DISCOUNT and len(c) > 5]
        texts = [c[2] for c in commands if c[0] in TEXT_LINES and len(c) > 2]
        deposit = next((c for c in commands if c[0] == DEPOSIT and len(c) > 4), None)
        paid = any(c[0] == PAYMENT for c in commands)
        closing = kind == TEXT_KIND and any(CLOSING_TITLE in t for t in texts)
        documents.append({
            "n": int(fields[0]), "repair": fields[1] == "1", "kind": kind,
            # A repair that closed a receipt before its payment left it incomplete: counted by nobody.
            "receipt": kind == RECEIPT_KIND and bool(items) and (paid or fields[1] != "1"),
            "incomplete": kind == RECEIPT_KIND and bool(items) and not paid and fields[1] == "1",
            "items": len(items),
            "lines": [c for c in commands if c[0] in (ITEM, DISCOUNT)], "item_lines": items,
            "total": sum(cents(c[3]) for c in items) - sum(cents(c[4]) for c in discounts),
            "tenders": breakdown(texts),
            "breakdown_whole": breakdown_whole(texts),
            "cash": (deposit[3] == "1", cents(deposit[4])) if deposit else None,
            "closing": closing, "moves": moves(texts) if closing else {}, "texts": texts,
            # Turnover by VAT letter: items less their discounts.
            "by_letter": by_letter(items, discounts),
            "turnover": turnover(texts) if closing else None,
            "numbers": numbers(texts) if closing else None,
        })
    return documents


def by_letter(items, discounts):
    out = {}
    for c in items:
        out[c[4]] = out.get(c[4], 0) + cents(c[3])
    for c in discounts:
        out[c[5]] = out.get(c[5], 0) - cents(c[4])
    return out


def tax_of(amount, rate):
    """The VAT held in an amount (cents) at a rate, rounded to the cent half away from zero."""
    whole = abs(amount) * rate * 2 + 100 + rate
    return (1 if amount >= 0 else -1) * (whole // (2 * (100 + rate)))


MONEY = r"(-?\d+\.\d\d)"


def turnover(texts):
    """A closing slip's VAT lines and their recap: {"levels": {rate: (base, tax, turnover)}, "recap":
    (base, tax, turnover)}, in cents; None for what the slip does not print."""
    levels, recap, inside, after = {}, None, False, False
    level = re.compile(r"^\s*(\d+)%\s+" + MONEY + r"\s+" + MONEY + r"\s+" + MONEY + r" EUR$")
    totals = re.compile(r"^\s+" + MONEY + r"\s+" + MONEY + r"\s+" + MONEY + r" EUR$")
    for text in texts:
        if text.startswith("-- Obrat"):
            inside = True
        elif "Rekapitulácia obratu" in text:
            inside, after = False, True
        elif text.startswith("--"):
            inside = after = False
        elif inside and level.match(text):
            m = level.match(text)
            base, tax, whole = (cents(m.group(i)) for i in (2, 3, 4))
            old = levels.get(int(m.group(1)), (0, 0, 0))
            levels[int(m.group(1))] = (old[0] + base, old[1] + tax, old[2] + whole)
        elif after and totals.match(text):
            recap = tuple(cents(v) for v in totals.match(text).groups())
            after = False
    return {"levels": levels, "recap": recap}


def numbers(texts):
    """The first and last document numbers a closing slip names ("Od:" and "Do:"), or None for each."""
    found = {}
    for text in texts:
        for label in ("Od:", "Do:"):
            if text.startswith(label) and text.split()[-1].isdigit():
                found[label] = int(text.split()[-1])
    return found.get("Od:"), found.get("Do:")


def breakdown(texts):
    """The payment breakdown a receipt printed: (tender number, cents) by line."""
    lines, inside = [], False
    for text in texts:
        if "ROZPIS PLATIDIEL" in text:
            inside = True
        elif inside and text.strip().startswith("-"):
            break
        elif inside:
            parts = text.split()
            if len(parts) >= 2 and parts[0].startswith("Platidlo"):
                lines.append((TENDER_TAGS.index(parts[0][len("Platidlo"):]) + 1, cents(parts[-1])))
    return sorted(lines)


def breakdown_whole(texts):
    """Whether a printed payment breakdown reached its closing rule."""
    begun = False
    for text in texts:
        if "ROZPIS PLATIDIEL" in text:
            begun = True
        elif begun and text.strip().startswith("-"):
            return True
    return False


def tenders_agree(doc, paid):
    """sales.db's tenders of a document against the breakdown the PPEKK printed. A repair that closed a
    document inside its breakdown cut the text, not the payment: the lines it printed are the sale's own."""
    if doc["breakdown_whole"] or not doc["repair"]:
        return paid == doc["tenders"]
    return not (collections.Counter(doc["tenders"]) - collections.Counter(paid))


def cut_short(texts, whole):
    """Whether a slip's lines are the beginning of another's that stops before a line of its summary (the
    paper cut after it, escapes alone, shows nothing)."""
    rest = whole[len(texts):]
    return whole[:len(texts)] == texts and any(not re.fullmatch(r"(~[0-9A-F]{2})+", t) for t in rest)


def moves(texts):
    """A closing slip's moves: kind label -> (count, cents)."""
    out, inside = {}, False
    for text in texts:
        if text.startswith("-- POHYBY"):
            inside = True
        elif text.startswith("--"):
            inside = False
        elif inside:
            parts = text.split()
            if len(parts) >= 4 and parts[-1] == "EUR":
                out[" ".join(parts[:-3])] = (int(parts[-3]), cents(parts[-2]))
    return out


class Books:
    """The four books side by side and every disagreement between them."""

    def __init__(self, documents, sales, items, tenders, summaries, rows, cash, rates=PPEKK_RATES):
        self.documents = documents
        self.rates = dict(zip(VAT_LETTERS, rates))
        self.held = {d["n"]: d for d in documents}
        self.receipts = {d["n"]: d for d in documents if d["receipt"]}
        self.cash = {d["n"]: d for d in documents if d["cash"]}
        # A slip the repair closed short of its summary's end is no closing when the same slip follows it
        # whole: the bridge gave its sales back and printed it again.
        slips = [d for d in documents if d["closing"]]
        for cut, whole in zip(slips, slips[1:]):
            if cut["repair"] and cut_short(cut["texts"], whole["texts"]):
                cut["closing"] = False
                cut["cut_slip"] = True
        self.closings = [d for d in documents if d["closing"]]
        self.others = [d for d in documents if not (d["receipt"] or d["cash"] or d["closing"])]
        self.sales, self.items, self.tenders, self.summaries = sales, items, tenders, summaries
        self.rows, self.cash_rows = rows, cash
        self.problems = []
        self.counted = {}  # PPEKK document -> bridge sale (id, type, amount, summaryId)
        self.marked = {}  # PPEKK document -> (rows, cents)
        self.recorded = {}  # PPEKK document -> cash rows recorded
        self.open_rows = 0
        self.uncounted = {}  # errCode -> bridge sales not counted
        self.check_bridge()
        self.check_receipts()
        self.check_cash()
        self.check_closings()

    def problem(self, n, text):
        self.problems.append((n, text))

    def check_bridge(self):
        for rid, kind, amount, unique, err, summary in self.sales:
            if err != 1:
                self.uncounted[err] = self.uncounted.get(err, 0) + 1
                continue
            n = document(unique)
            if n is None or n not in self.held:
                self.problem(n, "bridge sale %d counted as document %r, which the PPEKK does not hold"
                             % (rid, unique))
                continue
            if n in self.counted:
                self.problem(n, "document %d counted twice by the bridge (sales %d and %d)"
                             % (n, self.counted[n][0], rid))
            self.counted[n] = (rid, kind, amount, summary)
            if summary == 0:
                self.problem(n, "document %d counted by the bridge but left out of the daily closing" % n)
            doc = self.held[n]
            if doc["receipt"]:
                # Item rows hold the rows' discounts too, as the PPEKK's lines do.
                count, total = self.items.get(rid, (0, 0))
                lines = len(doc["lines"])
                if cents(amount) != doc["total"] or count != lines or cents(total or 0) != doc["total"]:
                    self.problem(n, "receipt %d: the PPEKK holds %d lines for %.2f, sales.db %d items for %.2f "
                                 "(sale total %.2f)" % (n, lines, doc["total"] / 100, count, (total or 0), amount))
                paid = sorted(self.tenders.get(rid, []))
                if not tenders_agree(doc, paid):
                    self.problem(n, "receipt %d: the PPEKK printed the payments %s, sales.db holds %s"
                                 % (n, payments(doc["tenders"]), payments(paid)))
            elif doc["cash"]:
                paid = sorted(self.tenders.get(rid, []))
                if not tenders_agree(doc, paid):
                    self.problem(n, "cash document %d: the PPEKK printed the payments %s, sales.db holds %s"
                                 % (n, payments(doc["tenders"]), payments(paid)))
                withdrawal, value = doc["cash"]
                if cents(abs(amount)) != value or (kind == "v") != withdrawal:
                    self.problem(n, "cash document %d: the PPEKK holds a %s of %.2f, sales.db a %r of %.2f"
                                 % (n, "withdrawal" if withdrawal else "deposit", value / 100, kind, amount))
            else:
                self.problem(n, "bridge sale %d counted as document %d, which the PPEKK holds as %s"
                             % (rid, n, "a closing slip" if doc["closing"] else "a document of kind " + doc["kind"]))

    def check_receipts(self):
        by_number = {int(str(self.held_unique(n))[-5:]): n for n in self.counted}
        for doklad, fisk, cena in self.rows:
            if not fisk:
                self.open_rows += 1
                continue
            n = by_number.get(doklad)
            if n is None:
                self.problem(None, "point-of-sale row marked as document %r, which the bridge did not count"
                             % doklad)
                continue
            count, total = self.marked.get(n, (0, 0))
            self.marked[n] = (count + 1, total + cents(cena))
        for n, doc in sorted(self.receipts.items()):
            again = self.again(n, doc)
            if n not in self.counted:
                self.problem(n, "%sPPEKK receipt %d (%d items, %.2f) not counted by the bridge%s"
                             % ("a receipt registered twice: " if again else "", n, doc["items"],
                                doc["total"] / 100, again))
            if n not in self.marked:
                self.problem(n, "%sPPEKK receipt %d (%d items, %.2f) not marked by the point of sale%s"
                             % ("a receipt registered twice: " if again else "", n, doc["items"],
                                doc["total"] / 100, again))
            elif self.marked[n][0] != doc["items"] or self.marked[n][1] != doc["total"]:
                self.problem(n, "PPEKK receipt %d holds %d items for %.2f, the point of sale marked %d rows "
                             "for %.2f" % (n, doc["items"], doc["total"] / 100, self.marked[n][0],
                                           self.marked[n][1] / 100))
        if self.open_rows:
            # Closing time printed the open document: rows still open were never registered.
            self.problem(None, "%d point-of-sale rows left open at closing time" % self.open_rows)

    def held_unique(self, n):
        return next(s[3] for s in self.sales if s[4] == 1 and document(s[3]) == n)

    def again(self, n, doc):
        """Where a receipt's rows were registered again, for its disagreement's line. Rows are compared by
        their items: a document discount given at the second print changes only the discount lines."""
        rows = doc["item_lines"]
        twin = next((m for m, other in self.receipts.items() if m != n and other["item_lines"] == rows), None)
        if twin is not None:
            return " (document %d holds the same rows)" % twin
        if rows:
            # Rows handed over again with the next sale's rows added to them; a single row only in the
            # receipt right after it, where it is no chance.
            later = [m for m in self.receipts if m > n and (len(rows) > 1 or m == n + 1)]
            twin = next((m for m in later if contains(self.receipts[m]["item_lines"], rows)), None)
            if twin is not None:
                return " (its rows registered again in document %d)" % twin
        return ""

    def check_cash(self):
        for druh, suma, unique in self.cash_rows:
            n = document(unique)
            doc = self.cash.get(n)
            if doc is None:
                self.problem(n, "point-of-sale cash document %r, which the PPEKK does not hold as one" % unique)
                continue
            self.recorded[n] = self.recorded.get(n, 0) + 1
            withdrawal, value = doc["cash"]
            if abs(int(suma)) != value or (int(druh) == 3) != withdrawal:
                self.problem(n, "cash document %d: the PPEKK holds a %s of %.2f, the point of sale kind %s of %.2f"
                             % (n, "withdrawal" if withdrawal else "deposit", value / 100, druh, int(suma) / 100))
        for n, doc in sorted(self.cash.items()):
            if n not in self.counted:
                self.problem(n, "PPEKK cash document %d (%.2f) not counted by the bridge" % (n, doc["cash"][1] / 100))
            if self.recorded.get(n, 0) != 1:
                self.problem(n, "PPEKK cash document %d (%.2f) recorded %d times by the point of sale"
                             % (n, doc["cash"][1] / 100, self.recorded.get(n, 0)))

    def check_closings(self):
        """One slip per closing in sales.db, each holding the sales of its closing, each sale in one."""
        closed = {}  # summary id -> {kind label: (count, cents)} and the PPEKK documents it holds
        members = {}
        for n, (rid, kind, amount, summary) in self.counted.items():
            label = MOVE_LABELS.get(kind, kind)
            count, total = closed.setdefault(summary, {}).get(label, (0, 0))
            closed[summary][label] = (count + 1, total + cents(amount))
            members.setdefault(summary, []).append(n)
        seen = []
        for i, slip in enumerate(self.closings):
            if i >= len(self.summaries):
                earlier = next((s for s in seen if s["moves"] == slip["moves"] and slip["moves"]), None)
                if earlier is not None:
                    self.problem(slip["n"], "a day in two closings: the closing slips at PPEKK documents %d and %d "
                                 "hold the same sales (%s); sales.db closed them once"
                                 % (earlier["n"], slip["n"], moves_text(slip["moves"])))
                else:
                    self.problem(slip["n"], "closing slip at PPEKK document %d (%s) has no closing in sales.db"
                                 % (slip["n"], moves_text(slip["moves"])))
                seen.append(slip)
                continue
            summary = self.summaries[i]
            want = closed.get(summary, {})
            if slip["moves"] != want:
                self.problem(slip["n"], "closing slip at PPEKK document %d holds %s, sales.db's closing %d %s"
                             % (slip["n"], moves_text(slip["moves"]), summary, moves_text(want)))
            # Each sale of a closing registered after the slip before and before its own slip.
            low = self.closings[i - 1]["n"] if i else 0
            for n in members.get(summary, []):
                if not low < n < slip["n"]:
                    self.problem(n, "document %d is in sales.db's closing %d, whose slip (document %d) "
                                 "does not cover it" % (n, summary, slip["n"]))
            seen.append(slip)
        low = 0
        for slip in self.closings:
            self.check_slip_against_ppekk(slip, [d for d in self.documents if low < d["n"] < slip["n"]])
            low = slip["n"]
        for summary in self.summaries[len(self.closings):]:
            self.problem(None, "sales.db's closing %d (%s) has no closing slip in the PPEKK"
                         % (summary, moves_text(closed.get(summary, {}))))

    def check_slip_against_ppekk(self, slip, documents):
        """A closing slip's VAT lines, their recap and its first and last document numbers against the
        PPEKK's own documents since the slip before: each receipt's turnover by rate at the PPEKK's rates,
        its VAT rounded per receipt and rate as the PPEKK registers it."""
        levels = {}
        for doc in documents:
            if not doc["receipt"]:
                continue
            parts = {}
            for letter, value in doc["by_letter"].items():
                if letter not in self.rates:
                    self.problem(doc["n"], "receipt %d holds a line at VAT letter %r, which the PPEKK has no "
                                 "rate for" % (doc["n"], letter))
                    continue
                rate = self.rates[letter]
                parts[rate] = parts.get(rate, 0) + value
            for rate, value in parts.items():
                tax = tax_of(value, rate)
                old = levels.get(rate, (0, 0, 0))
                levels[rate] = (old[0] + value - tax, old[1] + tax, old[2] + value)
        want = {rate: line for rate, line in levels.items() if any(line)}
        printed = slip["turnover"]
        got = {rate: line for rate, line in printed["levels"].items() if any(line)}
        if got != want:
            self.problem(slip["n"], "closing slip at PPEKK document %d prints the VAT lines %s, the PPEKK's "
                         "receipts hold %s" % (slip["n"], vat_text(got), vat_text(want)))
        recap = tuple(sum(line[i] for line in want.values()) for i in range(3))
        if (printed["recap"] or (0, 0, 0)) != recap:
            self.problem(slip["n"], "closing slip at PPEKK document %d prints the turnover's recap %s, the "
                         "PPEKK's receipts hold %s" % (slip["n"], vat_line(printed["recap"] or (0, 0, 0)),
                                                         vat_line(recap)))
        counted = [d["n"] for d in documents if d["receipt"] or d["cash"]]
        if counted:
            want_numbers = (min(counted) % 100000, max(counted) % 100000)
            if slip["numbers"] != want_numbers:
                self.problem(slip["n"], "closing slip at PPEKK document %d names the documents from %s to %s, "
                             "the PPEKK registered them from %d to %d"
                             % ((slip["n"],) + tuple("none" if v is None else "%d" % v for v in slip["numbers"])
                                + want_numbers))

    def table(self):
        bridge_receipts = sum(1 for n in self.counted if n in self.receipts)
        bridge_cash = sum(1 for n in self.counted if n in self.cash)
        rows = [
            ("receipts", [len(self.receipts), bridge_receipts, len(self.marked)]),
            ("cash documents", [len(self.cash), bridge_cash, sum(self.recorded.values())]),
            ("closing slips", [len(self.closings), len(self.summaries), None]),
            ("other documents", [len(self.others), len(self.counted) - bridge_receipts - bridge_cash, None]),
        ]
        total = [sum(r[1][i] or 0 for r in rows) for i in range(3)]
        return rows + [("all documents", total), ("disagreements", [len(self.problems), None, None])]

    def notes(self):
        out = []
        names = {0: "pending", -1012: "not registered (-1012)", -1014: "incomplete (-1014)",
                 -1015: "outcome not known (-1015)"}
        for err, count in sorted(self.uncounted.items()):
            out.append("sales.db also holds %d sales %s" % (count, names.get(err, "failed with %s" % err)))
        incomplete = sum(1 for d in self.documents if d["incomplete"])
        if incomplete:
            out.append("%d PPEKK receipts closed by the repair before their payment (incomplete, counted by "
                       "nobody)" % incomplete)
        cut = sum(1 for d in self.documents if d.get("cut_slip"))
        if cut:
            out.append("%d closing slips cut short by the repair and printed again whole (counted by nobody)"
                       % cut)
        repaired = sum(1 for d in self.documents if d["repair"])
        if repaired:
            out.append("%d PPEKK documents were closed by the repair" % repaired)
        if self.open_rows:
            out.append("%d point-of-sale rows are still open" % self.open_rows)
        return out


def write_bridge_settings(bridge_dir, shared, ppekk_port, listener):
    """qorvcfg.ini and config.ini of a bridge against ppekk-sim on 127.0.0.1:ppekk_port, its answers and
    bill in `shared`, its VAT rates the PPEKK's; `listener` holds the [LISTENER] lines."""
    with open(os.path.join(bridge_dir, "qorvcfg.ini"), "w") as f:
        f.write("[GENERAL]\nconfigured=1\ndevNum=1\n[TCP]\nhost=127.0.0.1:%d\nlocalhost=0\n"
                "connTimeout=2000\nreadTimeout=3000\n[PPEKK]\nstartupDelay=0\n" % ppekk_port)
    with open(os.path.join(bridge_dir, "config.ini"), "w") as f:
        f.write("[GENERAL]\nsaveToJournal=1\nbillCopy=0\nbillRelease=0\nappDelay=0\n"
                "[PATHS]\ninfoPath=%s\noutPath=%s/zurnal.txt\ninputPath=%s/blocek.txt\n"
                "[LISTENER]\n%s[MESSAGES]\nuse=0\nidApp=KV8200S\n[CONFIG]\n"
                % (shared, bridge_dir, shared, listener))
        f.write("".join("DPH%d=%d\n" % (i + 1, rate) for i, rate in enumerate(PPEKK_RATES)))


def document(unique):
    """The PPEKK's document number in a unique number as the shop's PPEKK answers it: eleven characters,
    "5000" and the number in seven digits."""
    text = str(unique or "")
    return int(text[4:]) if len(text) == 11 and text.startswith("5000") and text[4:].isdigit() else None


def contains(whole, part):
    rest = list(whole)
    for line in part:
        if line not in rest:
            return False
        rest.remove(line)
    return True


def payments(tenders):
    return ", ".join("tender %d %.2f" % (tag, value / 100) for tag, value in tenders) or "none"


def vat_line(line):
    return "base %.2f, tax %.2f, turnover %.2f" % tuple(v / 100 for v in line)


def vat_text(levels):
    return "; ".join("%d%% %s" % (rate, vat_line(line)) for rate, line in sorted(levels.items())) or "nothing"


def moves_text(moves):
    return ", ".join("%s %d for %.2f" % (label, count, value / 100)
                     for label, (count, value) in sorted(moves.items())) or "nothing"


def clock(seconds):
    seconds = int(seconds)
    return "%dm%02ds" % (seconds // 60, seconds % 60) if seconds >= 60 else "%ds" % seconds



def amount(text):
    """An amount as a form shows it ("1 234,50")."""
    return float(text.replace(",", ".").replace(" ", "").replace("\xa0", "") or 0)


def cents(value):
    return int(round(float(str(value).replace(",", ".")) * 100))


HELP_EPILOG = """fault levels (--faults):
  none    no faults: the three programs run undisturbed
  light   15%% of the sales, 25%% of the cash documents and 30%% of the daily closings meet a fault of the
          kinds marked light
  heavy   40%% of the sales, 60%% of the cash documents and 60%% of the daily closings meet a fault of any
          kind

fault kinds, with the levels that use them. Each is armed at a device command of the document being
printed, chosen by the seed: a receipt's begin, an item, its payment, a line of its payment breakdown or
its end; a cash document's begin, deposit or withdrawal, a line or its end; the closing slip's begin, a
line or its end; ppekk-sim strikes at that command and reports whether it did. A read refused and the
database locks are struck by the harness while ppekk-sim holds that command's answer back:
%s

Every fault is listed in faults.txt in the day's folder (kept with --keep and whenever the day does not
agree), with the document and command it was armed at and whether it acted, and summed up by kind in the
report: how many were armed and how many acted inside a receipt, a cash document, the closing and a test
receipt. A day whose armed faults acted fewer than %d%% of the times says so.

test receipts (heavy only): before 3%% of the sales a technician's test receipt is handed over by hand
in test mode (test mode on, the receipt, test mode off), always with a fault armed inside it; the PPEKK's
test documents are counted by nobody, and the next real receipt must be booked as any other.

the report: a table of the documents the PPEKK registered (receipts, cash documents, closing slips,
others) beside sales.db and the point of sale's tables (its marked rows and hotovost_<year>.db), whose
columns add up; the differences between the sales typed and the documents registered, each on its own
line; the faults by kind; every disagreement by name.

exit statuses (each with its own last line):
  0  "== books agree": every document reconciled
  1  "== books DISAGREE": a disagreement, listed above the last line
  2  "== the day could not be run": a program would not start or answer, or the harness failed

environment (scripts/shop-day.sh): BUILD_DIR, the Release build folder of the programs (default
build/demo); DEMO_JOBS, the build's parallel jobs (default 4).
"""


def main():
    kinds = "\n".join(textwrap.fill("%s (%s; %s)" % (what, levels, when),
                                    width=110, initial_indent="  %-29s " % kind, subsequent_indent=" " * 32)
                      for kind, (levels, when, what) in FAULT_KINDS.items())
    parser = argparse.ArgumentParser(
        prog="shop-day.sh", description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog=HELP_EPILOG % (kinds, 100 * ACTED_ENOUGH))
    parser.add_argument("--build", default=os.environ.get("BUILD_DIR", "build/demo"),
                        help="the build folder of RX7100N, ppekk-sim and kv_desk_7100 (default $BUILD_DIR, "
                             "else build/demo)")
    parser.add_argument("--sales", type=int, default=200, metavar="N",
                        help="receipts the cashier types (default 200); about 8%% of them come with a cash "
                             "deposit or withdrawal before them")
    parser.add_argument("--seed", type=int, default=None, metavar="S",
                        help="the seed of every random choice (price list, rows, payments, faults and their "
                             "commands); default a new one, printed in the first line")
    parser.add_argument("--faults", choices=["none", "light", "heavy"], default="light",
                        help="the fault level (default light; see below)")
    parser.add_argument("--keep", action="store_true",
                        help="keep the day's folder (programs' folders, logs, the PPEKK's journal, "
                             "faults.txt) also when the books agree")
    parser.add_argument("--every", type=int, default=10, metavar="N",
                        help="when the output is no terminal, a progress line every N sales (default 10); "
                             "on a terminal a bar")
    args = parser.parse_args()
    if args.seed is None:
        args.seed = random.SystemRandom().randrange(1 << 31)
    args.every = max(1, args.every)
    print("== shop day: %d sales, faults %s, seed %d" % (args.sales, args.faults, args.seed), flush=True)
    day = Day(args)
    status, failure = 2, None
    try:
        day.play()
        day.stop()
        status = 0 if day.reconcile() else 1
    except DayFailed as e:
        failure = "%s at sale %d" % (e, day.sales_done + 1)
    except Exception as e:  # the harness itself failed
        failure = "%s: %s" % (type(e).__name__, e)
    finally:
        try:
            day.stop()
        except Exception:
            pass
        day.write_faults()
    if failure:
        for f in day.faults[-3:]:
            print("   after fault at sale %d: %s %s %s" % (f["sale"], f["kind"], f["moment"], f["detail"]))
    minutes = (now() - day.started) / 60
    print("== %d sales (%d with a document discount, %d paragon receipts) in %.1f min (%.1f sales per minute), "
          "%d faults" % (day.sales_done, day.document_discounts, day.paragons, minutes,
                         day.sales_done / max(minutes, 1e-9), len(day.faults)))
    if args.keep or status != 0:
        print("== folders kept in " + day.work)
    else:
        shutil.rmtree(day.work, ignore_errors=True)
    if status == 0:
        print("== books agree (seed %d)" % args.seed)
    elif status == 1:
        print("== books DISAGREE (seed %d)" % args.seed)
    else:
        print("== the day could not be run (seed %d): %s" % (args.seed, failure))
    return status


if __name__ == "__main__":
    sys.exit(main())
