#!/usr/bin/env python3
"""A shop's day: kv_desk_7100, RX7100N and the simulated PPEKK run together, sales and cash documents go
through under random faults, and at the end the books of the PPEKK, the bridge and the point of sale are
reconciled. Run through scripts/shop-day.sh, which builds the programs first."""

import argparse
import os
import random
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

VAT_RATES = [(0, "23"), (1, "19"), (2, "5")]
UNITS = ["ks", "kg", "l", "bal"]
WORDS = ["Chlieb", "Rožok", "Mlieko", "Maslo", "Syr", "Šunka", "Jablká", "Hrušky", "Káva", "Čaj",
         "Cukor", "Múka", "Ryža", "Cestoviny", "Jogurt", "Tvaroh", "Vajcia", "Džús", "Minerálka", "Pivo",
         "Víno", "Čokoláda", "Keksy", "Zemiaky", "Cibuľa", "Paradajky", "Papriky", "Uhorky", "Banány",
         "Pomaranče", "Salám", "Klobása", "Horčica", "Kečup", "Olej", "Ocot", "Soľ", "Korenie", "Med",
         "Džem", "Zubná pasta", "Mydlo", "Šampón", "Prací prášok", "Servítky", "Dáždnik"]
ADJECTIVES = ["biely", "tmavý", "celozrnný", "domáci", "bio", "light", "plnotučný", "údený", "zelený",
              "sladký", "jemný", "pikantný", "čerstvý", "mrazený", "slovenský"]
# Device command codes the books are read from (the PPEKK's journal).
ITEM, DISCOUNT = "24", "2C"  # item: code, 0, name, amount, VAT, ...; discount: code, 0, name, 0, amount


class DayFailed(Exception):
    pass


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
        wait_for(lambda: self.result(line) is not None or not self.program.alive(), seconds,
                 "script line %d of kv_desk_7100" % line)
        if not self.program.alive():
            raise DayFailed("kv_desk_7100 ended")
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
        self.work = tempfile.mkdtemp(prefix="shop-day-")
        self.env = dict(os.environ, ZELVO_WM_DIR=os.path.join(self.work, "bus"))
        self.env.pop("ZELVO_HEADLESS", None)
        self.faults = []  # (sale number, description)
        self.sim = self.bridge = self.desk = None
        self.sales_done = 0
        self.document_discounts = 0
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
        self.control = os.path.join(w, "ppekk.control")
        self.journal = os.path.join(w, "ppekk.journal")
        open(self.control, "w").close()
        port = self.free_port()
        sim_argv = [self.sim_binary, "--port", str(port), "--keep-documents", "--journal", self.journal,
                    "--control", self.control,
                    "--var", "F11=F11;1;2;3;4;4;6;115",
                    "--var", "B11=B11;CHDU-SHOP-1;2.0;17;4;5;1000;900;8;9;10;11",
                    "--var", "F92=F92;1;0;0;1;0;0",
                    "--var", "E21=E21;1;5000{n}",
                    "--var", "B41=B41;5000{n};O-SHOP-{n};OKP-SHOP-{n};-;;TX-{n}",
                    "--var", "B51=B51;0",
                    "--var", "E31=E31;CHDU-SHOP-1;12345678;2020202020;88812345678901;SK2020202020",
                    "--var", "151=151;0;0;0", "--var", "B31=B31;31122099",
                    "--var", "121=121;23", "--var", "122=122;19", "--var", "123=123;5",
                    "--var", "124=124;0", "--var", "125=125;0",
                    "--answer", "0x93=POKLADNICNY DOKLAD\r\nSPOLU EUR\r\n"]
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
        with open(os.path.join(self.bridge_dir, "qorvcfg.ini"), "w") as f:
            f.write("[GENERAL]\nconfigured=1\ndevNum=1\n[TCP]\nhost=127.0.0.1:%d\nlocalhost=0\n"
                    "connTimeout=2000\nreadTimeout=3000\n[PPEKK]\nstartupDelay=0\n" % port)
        with open(os.path.join(self.bridge_dir, "config.ini"), "w") as f:
            f.write("[GENERAL]\nsaveToJournal=1\nbillCopy=0\nbillRelease=0\nappDelay=0\n"
                    "[PATHS]\ninfoPath=%s\noutPath=%s/zurnal.txt\ninputPath=%s/blocek.txt\n"
                    "[LISTENER]\ntype=0\ninterval=200\n[MESSAGES]\nuse=0\nidApp=KV8200S\n"
                    % (self.shared, self.bridge_dir, self.shared))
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
        log = self.bridge.log
        size = os.path.getsize(log) if os.path.exists(log) else 0
        self.bridge.start()

        def running():
            with open(log, "rb") as f:
                f.seek(size)
                return b"RX7100N running" in f.read()
        wait_for(lambda: running() or not self.bridge.alive(), 60, "RX7100N to start")
        if not self.bridge.alive():
            raise DayFailed("RX7100N ended at its start")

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

    def pay_and_print(self, fault):
        """F12, the payment form paid in cash (with change), the print; the fault, if any, strikes while
        the print runs."""
        d = self.desk
        mark = len(d.trace_lines())
        total = self.total()
        if total <= 0:
            return "empty"
        printing = d.send("click", "Form_predaj_medic", "F12_tlac")
        # The payment form comes once the hand-over check with the bridge is done; a refused print
        # answers the click without it.
        wait_for(lambda: d.shown_since(mark, "Form_platba") or d.result(printing) is not None
                 or not d.program.alive(), 300, "the payment form")
        if not d.shown_since(mark, "Form_platba"):
            return "not printed: " + " | ".join(b.split("\t", 3)[-1][:80] for b in d.boxes_since(mark))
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
        last = d.send("click", "Form_platba", "BitBtn_ok")
        if fault:
            time.sleep(self.rng.uniform(0.0, 1.5))
            self.inject(fault)
            if not d.program.alive():
                return "killed"
        d.answered(printing, 300)
        d.answered(last, 300)
        boxes = d.boxes_since(mark)
        return "boxes: " + " | ".join(b.split("\t", 3)[-1][:80] for b in boxes) if boxes else "ok"

    def cash_document(self, deposit):
        d = self.desk
        f = "Form_predaj_medic"
        d.run("key", f, f, "Alt+A")
        mark = len(d.trace_lines())
        opening = d.send("click", f, "BitBtn_vklad" if deposit else "BitBtn_vyber")
        wait_for(lambda: d.shown_since(mark, "Form_financie") or d.result(opening) is not None
                 or not d.program.alive(), 300, "the cash form")
        if not d.shown_since(mark, "Form_financie"):
            return
        amount = "%d" % self.rng.choice([5, 10, 20, 50])
        d.send("text", "Form_financie", "Edit_celkom", amount)
        d.send("text", "Form_financie", "Edit_hotovost", amount)
        last = d.send("click", "Form_financie", "BitBtn_ok")
        d.answered(opening, 300)
        d.answered(last, 300)

    # ---- faults

    def choose_fault(self):
        level = self.args.faults
        if level == "none":
            return None
        chance = 0.15 if level == "light" else 0.4
        if self.rng.random() >= chance:
            return None
        kinds = ["kill-desk", "kill-bridge", "lose-answer", "late-answer", "refuse", "ppekk-restart",
                 "lock-sales-db", "lock-pos-tables"]
        if level == "light":
            kinds = ["kill-desk", "kill-bridge", "late-answer"]
        return self.rng.choice(kinds)

    def inject(self, fault, moment="while the print runs"):
        # Each fault with the sale, its moment and the PPEKK document it struck at, for the report.
        self.faults.append((self.sales_done + 1, fault, self.journal_lines() + 1))
        if fault == "kill-desk":
            self.desk.program.kill()
        elif fault == "kill-bridge":
            self.bridge.kill()
            self.start_bridge()
        elif fault in ("lose-answer", "late-answer", "refuse"):
            code = self.rng.choice(["0x20", "0x22", "0x24", "0x92"])
            line = {"lose-answer": "lose %s %s" % (code, self.rng.choice(["executed", "before"])),
                    "late-answer": "delay %s %d" % (code, self.rng.choice([500, 2000, 4000])),
                    "refuse": "refuse %s 52" % code}[fault]
            fault += " (" + line + ")"
            with open(self.control, "a") as f:
                f.write(line + "\n")
        elif fault == "ppekk-restart":
            self.sim.kill()
            self.start_sim()
        elif fault.startswith("lock-"):
            target = (os.path.join(self.bridge_dir, "Sales", "sales.db") if fault == "lock-sales-db"
                      else os.path.join(self.desk_dir, "cennik", "predaj_%d.db" % time.localtime().tm_year))
            seconds = self.rng.uniform(1, 4)
            subprocess.Popen([sys.executable, "-c",
                              "import sqlite3,sys,time\n"
                              "c=sqlite3.connect(sys.argv[1],isolation_level=None)\n"
                              "c.execute('BEGIN EXCLUSIVE');time.sleep(float(sys.argv[2]))\n",
                              target, str(seconds)])
        self.faults[-1] = (self.faults[-1][0], fault + " " + moment, self.faults[-1][2])

    def clear_faults(self):
        with open(self.control, "a") as f:
            f.write("clear\n")

    def recover(self):
        """After a fault: every program runs again and the cashier is back at the sales screen."""
        if not self.sim.alive():
            self.start_sim()
        if not self.bridge.alive():
            self.start_bridge()
        if not self.desk.program.alive():
            self.desk.start()
        self.clear_faults()

    # ---- the day

    def sale(self):
        self.open_sales_screen()
        rows = [self.sell_row() for _ in range(self.rng.randint(1, 30 if self.args.faults != "none" else 12))]
        fault = self.choose_fault()
        # Where the fault strikes: while the rows are typed, while the print runs, or after the sale.
        moment = self.rng.choice(["rows", "print", "print", "after"]) if fault else None
        if moment == "rows":
            half = len(rows) // 2
            d = self.desk
            d.send_all([line for row in rows[:half] for line in row])
            time.sleep(self.rng.uniform(0.0, 0.5))
            self.inject(fault, "while the rows are typed")
            if d.program.alive():
                if half:
                    d.answered(d.lines, 300)  # a row refused under a lock shows its box and is typed no more
            else:
                self.recover()
                self.open_sales_screen()
            rows = rows[half:]
        self.desk.run_all([line for row in rows for line in row])
        if self.rng.random() < 0.05:
            # A paragon receipt: a sale first written on a paper block while the till was down.
            f = "Form_predaj_medic"
            self.desk.run("click", f, "CheckBox_paragon")
            self.desk.run("text", f, "Edit_paragon", str(self.rng.randint(1, 999)))
        outcome = self.pay_and_print(fault if moment == "print" else None)
        if moment == "after":
            self.inject(fault, "after the sale")
            time.sleep(self.rng.uniform(0.0, 2.0))
        if fault:
            self.recover()
            # The cashier goes on: an open document is printed again, once the programs are back.
            self.open_sales_screen()
            if self.total() > 0:
                self.pay_and_print(None)
        return outcome

    def progress(self):
        elapsed = now() - self.started
        width = 30
        done = int(width * self.sales_done / max(1, self.args.sales))
        sys.stderr.write("\r[%s%s] %d/%d sales, %d faults, %ds " % ("#" * done, "." * (width - done),
                         self.sales_done, self.args.sales, len(self.faults), elapsed))
        sys.stderr.flush()

    def play(self):
        self.set_up()
        for n in range(self.args.sales):
            roll = self.rng.random()
            if roll < 0.08:
                self.open_sales_screen()
                self.cash_document(deposit=self.rng.random() < 0.6)
            self.sale()
            self.sales_done = n + 1
            self.progress()
        sys.stderr.write("\n")
        # Closing time: what is still open is printed once more, with every program running.
        self.recover()
        self.open_sales_screen()
        if self.total() > 0:
            self.pay_and_print(None)
        self.daily_closing()

    def daily_closing(self):
        """The daily closing as a command bill, handed over by hand between sales, as an integrator's
        closing script would."""
        bill = os.path.join(self.shared, "blocek.txt")
        wait_for(lambda: not os.path.exists(bill), 60, "the bill file to be free")
        before = self.journal_lines()
        tmp = os.path.join(self.shared, ".closing.tmp")
        with open(tmp, "wb") as f:
            f.write(b"\x1bd\x1be")
        os.rename(tmp, bill)
        wait_for(lambda: not os.path.exists(bill), 120, "the daily closing bill to be taken")
        wait_for(lambda: self.journal_lines() > before, 120, "the daily closing slip")
        time.sleep(1)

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

    def books(self):
        ppekk = []
        if os.path.exists(self.journal):
            with open(self.journal, "rb") as f:
                for line in f.read().split(b"\n"):
                    if not line:
                        continue
                    fields = line.decode("cp1250", "replace").split("\t")
                    commands = [c.split("\x1f") for c in fields[2:]]
                    begin = next((c for c in commands if c[0] == "20"), None)
                    items = [c for c in commands if c[0] == ITEM and len(c) > 3]
                    total = sum(cents(c[3]) for c in items) - sum(
                        cents(c[4]) for c in commands if c[0] == DISCOUNT and len(c) > 4)
                    ppekk.append({"n": int(fields[0]), "repair": fields[1] == "1", "items": len(items),
                                  "lines": [c for c in commands if c[0] in (ITEM, DISCOUNT)],
                                  "total": total, "kind": begin[2] if begin and len(begin) > 2 else "?"})
        bridge = sqlite3.connect(os.path.join(self.bridge_dir, "Sales", "sales.db"))
        receipts = bridge.execute("SELECT id, type, amount, uniqueNumber, errCode, summaryId, number FROM Receipt "
                                  "ORDER BY id").fetchall()
        desk_db = os.path.join(self.desk_dir, "cennik", "predaj_%d.db" % time.localtime().tm_year)
        desk = sqlite3.connect(desk_db)
        table = [r[0] for r in desk.execute(
            "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%'")][0]
        rows = desk.execute("SELECT DOKLAD, FISK, CENA FROM %s" % table).fetchall()
        return ppekk, receipts, rows

    def reconcile(self):
        ppekk, receipts, rows = self.books()
        problems = []
        held = {d["n"]: d for d in ppekk}
        sales = {n: d for n, d in held.items() if d["kind"] == "0" and d["items"] > 0}

        def document(number):
            text = str(number or "")
            return int(text[4:]) if text.startswith("5000") and text[4:].isdigit() else None

        counted = {}
        pending = 0
        by_number = {}
        for rid, kind, amount, unique, err, summary, number in receipts:
            if err != 1:
                pending += err == 0
                continue
            n = document(unique)
            if n is None or n not in held:
                problems.append((n, "bridge sale %d counted as document %r, which the PPEKK does not hold" % (rid, unique)))
                continue
            if n in counted:
                problems.append((n, "document %d counted twice by the bridge (sales %d and %d)" % (n, counted[n][0], rid)))
            counted[n] = (rid, amount, summary)
            by_number[int(str(unique)[-5:])] = n  # the document number the point of sale keeps
            if n in sales and cents(amount) != sales[n]["total"]:
                problems.append((n, "document %d: the PPEKK holds %.2f, the bridge counted %.2f"
                                 % (n, sales[n]["total"] / 100, amount)))
            if summary == 0:
                problems.append((n, "document %d counted by the bridge but left out of the daily closing" % n))
        marked = {}
        open_rows = 0
        for doklad, fisk, cena in rows:
            if not fisk:
                open_rows += 1
                continue
            n = by_number.get(doklad)
            if n is None:
                problems.append((None, "point-of-sale row marked as document %r, which the bridge did not count"
                                 % doklad))
                continue
            count, total = marked.get(n, (0, 0))
            marked[n] = (count + 1, total + cents(cena))
        def contains(whole, part):
            rest = list(whole)
            for line in part:
                if line not in rest:
                    return False
                rest.remove(line)
            return True

        def again(n, doc):
            """Where the document's rows were registered again, for its disagreement's line."""
            twin = next((m for m, other in sales.items() if m != n and other["lines"] == doc["lines"]), None)
            if twin is not None:
                return " (registered twice: document %d holds the same)" % twin
            if len(doc["lines"]) > 1:
                # Rows handed over again with the next sale's rows added to them.
                twin = next((m for m, other in sales.items() if m > n and contains(other["lines"], doc["lines"])),
                            None)
                if twin is not None:
                    return " (its rows registered again in document %d)" % twin
            return ""

        for n, doc in sorted(sales.items()):
            if n not in counted:
                problems.append((n, "PPEKK document %d (%d items, %.2f) not counted by the bridge%s"
                                 % (n, doc["items"], doc["total"] / 100, again(n, doc))))
            if n not in marked:
                problems.append((n, "PPEKK document %d (%d items, %.2f) not marked by the point of sale%s"
                                 % (n, doc["items"], doc["total"] / 100, again(n, doc))))
            elif marked[n][0] != doc["items"] or marked[n][1] != doc["total"]:
                problems.append((n, "PPEKK document %d holds %d items for %.2f, the point of sale marked %d rows "
                                 "for %.2f" % (n, doc["items"], doc["total"] / 100, marked[n][0], marked[n][1] / 100)))
        if open_rows:
            # Closing time printed the open document: rows still open were never registered.
            problems.append((None, "%d point-of-sale rows left open at closing time" % open_rows))
        print("== books")
        table = [("PPEKK receipts", len(sales)), ("PPEKK documents in all", len(held)),
                 ("counted by the bridge", len(counted)), ("pending in the bridge", pending),
                 ("receipts marked by the point of sale", len(marked)), ("open point-of-sale rows", open_rows),
                 ("disagreements", len(problems))]
        for label, value in table:
            print("   %-38s %6d" % (label, value))
        if self.faults:
            print("== faults injected")
            for sale, fault, document in self.faults:
                print("   sale %4d, PPEKK document %4d: %s" % (sale, document, fault))
        if problems:
            print("== disagreements (seed %d)" % self.args.seed)
            for n, p in problems:
                before = [f for f in self.faults if n is not None and f[2] <= n + 1]
                print("   " + p + ("  [after: sale %d, %s]" % (before[-1][0], before[-1][1]) if before else ""))
        return not problems


def amount(text):
    """An amount as a form shows it ("1 234,50")."""
    return float(text.replace(",", ".").replace(" ", "").replace("\xa0", "") or 0)


def cents(value):
    return int(round(float(str(value).replace(",", ".")) * 100))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True)
    parser.add_argument("--sales", type=int, default=200)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--faults", choices=["none", "light", "heavy"], default="light")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    if args.seed is None:
        args.seed = random.SystemRandom().randrange(1 << 31)
    print("== shop day: %d sales, faults %s, seed %d" % (args.sales, args.faults, args.seed))
    day = Day(args)
    agreed = False
    try:
        day.play()
        day.stop()
        agreed = day.reconcile()
    except DayFailed as e:
        print("\nFAILED at sale %d (seed %d): %s" % (day.sales_done + 1, args.seed, e))
        for sale, fault, _ in day.faults[-3:]:
            print("   after fault at sale %d: %s" % (sale, fault))
    finally:
        try:
            day.stop()
        except Exception:
            pass
    minutes = (now() - day.started) / 60
    print("== %d sales (%d with a document discount) in %.1f min (%.1f sales per minute), %d faults, books %s"
          % (day.sales_done, day.document_discounts, minutes, day.sales_done / max(minutes, 1e-9), len(day.faults),
             "agree" if agreed else "DISAGREE"))
    if args.keep or not agreed:
        print("== folders kept in " + day.work)
    else:
        shutil.rmtree(day.work, ignore_errors=True)
    return 0 if agreed else 1


if __name__ == "__main__":
    sys.exit(main())
