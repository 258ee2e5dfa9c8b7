#!/usr/bin/env python3
"""The fault explorer: seeded random sequences of bills (receipts, test receipts, deposits, withdrawals,
text bills, X and Z reports; over TCP or by file) handed to RX7100N against the simulated PPEKK, each
bill with a fault armed at one of its device commands (kills of the bridge, one or two, at a command or
in a settlement, lost, late and refused answers, refused reads and cancels, the link down inside a
document, PPEKK restarts, sales.db locked); a bill whose bridge was killed is read again from its file,
or sent again over TCP as a point of sale does that got no answer. After every step the books are
checked: every document the PPEKK registered against what sales.db books (each once, whole, on one
closing at most) and every answer the point of sale read against what the PPEKK holds. Each failure is
named by its class; a failing sequence is cut down to its shortest reproduction. Run through
scripts/explore.sh, which builds the programs."""

import argparse
import ctypes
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
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shop_day  # noqa: E402  (the PPEKK journal's reading and the closing slip's moves)

ESC, ETX = b"\x1b", b"\x03"
# A sequence fails on a step that cannot finish (a program that will not start or answer) as on a book.
STEP_SECONDS = 40
KINDS = ["receipt", "receipt", "receipt", "test", "deposit", "withdrawal", "text", "x", "z"]
# The device commands each kind of bill sends, where a fault can be armed (codes as the PPEKK receives
# them; 0x92/NAME a variable read).
BEGIN, ITEM, PAY, END, CANCEL, REPAIR = "0x20", "0x24", "0x30", "0x22", "0x2B", "0x95"
READS = ["0x92/B41", "0x92/F11", "0x92/E21"]
COMMANDS = {
    "receipt": [BEGIN, ITEM, ITEM, PAY, "0x31", "0x32", END] + READS,
    "test": [BEGIN, ITEM, PAY, END] + READS,
    "deposit": [BEGIN, "0x32", "0x2E", "0x31", END] + READS,
    "withdrawal": [BEGIN, "0x32", "0x2E", "0x31", END] + READS,
    "text": [BEGIN, "0x31", "0x31", END] + READS,
    "x": [BEGIN, "0x31", "0x31", END] + READS,
    "z": [BEGIN, "0x31", "0x31", END] + READS,
}
# A report's slip runs to some thirty lines: its faults land early, amid the counts and near the cut.
SLIP_LINES = [1, 2, 5, 10, 15, 20, 25]
# Where a settlement or a restart's recovery reads and repairs: the second kill of two, a kill "in the
# settlement".
SETTLING = ["0x92/B41", "0x92/F11", CANCEL, REPAIR]
FAULTS = ["kill", "kill", "kill2", "settle-kill", "lose", "lose", "delay", "refuse", "refuse-read",
          "refuse-cancel", "down", "restart", "lock", None, None]
CLOSING_TITLE = shop_day.CLOSING_TITLE
TEST_KIND = "4"  # the sale type of a test receipt's begin
TAG = re.compile(r"QX(\d+)Q")


class StepFailed(Exception):
    """The programs could not be brought to answer: the sequence ends with this as its failure."""

    def __init__(self, text, cls="stuck"):
        super().__init__(text)
        self.cls = cls


def now():
    return time.monotonic()


def die_with_parent():
    """In a child before its program runs: it ends when the explorer ends, however that ends (a test's
    time-out kills the explorer alone)."""
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def wait_for(predicate, seconds):
    end = now() + seconds
    while now() < end:
        if predicate():
            return True
        time.sleep(0.02)
    return predicate()


# ---- the steps of a sequence: "KIND[+FAULT]" with FAULT "NAME@CMD#K:ARG" (or "lock:MS")

def random_step(rng):
    kind = rng.choice(KINDS)
    fault = rng.choice(FAULTS)
    if fault is None:
        return kind
    if fault == "lock":
        return "%s+lock:%d" % (kind, rng.choice([1000, 3000, 6000]))
    cmd = rng.choice(COMMANDS[kind])
    if cmd == "0x31" and kind in ("x", "z"):
        k = rng.choice(SLIP_LINES)
    elif cmd in (ITEM, "0x31", "0x32") or cmd.startswith("0x92"):
        k = rng.choice([1, 1, 1, 2, 3])
    else:
        k = 1
    if fault == "kill":
        arg = rng.choice(["executed", "executed", "before"])
    elif fault == "kill2":
        # The restart's cancel refused now and then, so that the second kill meets its repair.
        arg = "%s/%s%s" % (rng.choice(["executed", "before"]), rng.choice(SETTLING),
                           rng.choice(["", "", "/refuse-cancel"]))
    elif fault == "settle-kill":
        cmd, arg = rng.choice(SETTLING), "executed"
    elif fault == "lose":
        arg = rng.choice(["executed", "before"])
    elif fault == "delay":
        arg = str(rng.choice([500, 2500, 5000]))
    elif fault == "refuse":
        arg = "52"
    elif fault == "refuse-read":
        cmd, arg = rng.choice(READS), "52"
    elif fault == "refuse-cancel":
        cmd, arg, k = CANCEL, "52", 1
    elif fault == "down":
        arg = str(rng.choice([300, 1500, 4000]))
    else:
        arg = rng.choice(["keep", "cancel"])
    return "%s+%s@%s#%d:%s" % (kind, fault, cmd, k, arg)


def parse_step(text):
    kind, _, fault = text.partition("+")
    if kind not in COMMANDS:
        raise ValueError("unknown bill kind in step %r" % text)
    if not fault:
        return kind, None
    if fault.startswith("lock:"):
        return kind, ("lock", None, 1, fault[5:])
    m = re.fullmatch(r"([a-z0-9-]+)@(0x[0-9A-Fa-f]{2}(?:/\w+)?)#(\d+):(\S+)", fault)
    if not m:
        raise ValueError("fault %r does not read" % fault)
    return kind, (m.group(1), m.group(2), int(m.group(3)), m.group(4))


def sequence(seed, steps):
    rng = random.Random(seed)
    channel = rng.choice(["file", "tcp"])
    return channel, [random_step(rng) for _ in range(steps)]


# ---- bills

def bill(kind, tag):
    """The bytes of a bill of this kind carrying the tag (its items' and texts' names hold it, so that a
    PPEKK document is told by its bill)."""
    t = "QX%dQ" % tag
    if kind in ("receipt", "test"):
        n = 1 + tag % 3
        lines = [ESC + b"bPredaj " + t.encode()]
        for i in range(n):
            lines += [("^DTovar %s %d^k^J1,%02d^k^Q1^k^Mks^k" % (t, i, i)).encode(), ESC + b"1NNN 1,%02d" % i]
        total = sum(100 + i for i in range(n))
        lines += [ESC + b"k %d,%02d EUR" % divmod(total, 100), ESC + b"P1 %d,%02d" % divmod(total, 100)]
        return b"\r\n".join(lines) + b"\r\n" + ESC + b"e"
    if kind == "deposit":
        return ESC + b"VVklad " + t.encode() + b"\r\n" + ESC + b"k -%d,00\r\n" % (10 + tag) + \
            ESC + b"P1 %d,00\r\n" % (10 + tag) + ESC + b"e"
    if kind == "withdrawal":
        return ESC + b"vVyber " + t.encode() + b"\r\n" + ESC + b"k %d,00\r\n" % (10 + tag) + ESC + b"e"
    if kind == "text":
        return ESC + b"nText " + t.encode() + b"\r\n" + b"druhy riadok\r\n" + ESC + b"e"
    if kind == "x":
        return ESC + b"x" + ESC + b"e"
    return ESC + b"d" + ESC + b"e"


# ---- the programs

class Program:
    def __init__(self, argv, cwd, env, log):
        self.argv, self.cwd, self.env, self.log = argv, cwd, env, log
        self.proc = None
        self.starts = 0

    def start(self, held=False):
        """Started; a `held` start waits (its pid known) until release()."""
        self.starts += 1
        argv = ["/bin/sh", "-c", 'read go; exec "$@"', "sh"] + self.argv if held else self.argv
        with open(self.log, "ab") as log:
            log.write(b"\n==== start %d\n" % self.starts)
            log.flush()
            self.proc = subprocess.Popen(argv, cwd=self.cwd, env=self.env, stdout=log,
                                         stderr=subprocess.STDOUT, preexec_fn=die_with_parent,
                                         stdin=subprocess.PIPE if held else subprocess.DEVNULL)

    def release(self):
        self.proc.stdin.write(b"go\n")
        self.proc.stdin.close()

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def kill(self):
        if self.alive():
            self.proc.send_signal(signal.SIGKILL)
        if self.proc:
            self.proc.wait()

    def stop(self):
        if self.alive():
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.kill()


class Rig:
    """ppekk-sim and RX7100N in a folder of their own, and the point of sale's side of the channel."""

    def __init__(self, build, channel, keep):
        self.channel = channel
        self.work = tempfile.mkdtemp(prefix="explore-")
        self.keep = keep
        self.env = dict(os.environ, ZELVO_WM_DIR=os.path.join(self.work, "bus"))
        self.env.pop("ZELVO_HEADLESS", None)
        # Killed programs leave no leak report; a sanitizer's finding still ends the bridge.
        self.env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1"
        os.makedirs(os.path.join(self.work, "bus"), mode=0o700)
        self.shared = os.path.join(self.work, "shared")
        self.bridge_dir = os.path.join(self.work, "RX7100N")
        os.makedirs(self.shared)
        os.makedirs(self.bridge_dir)
        self.control_path = os.path.join(self.work, "ppekk.control")
        self.report_path = os.path.join(self.work, "ppekk.report")
        self.journal = os.path.join(self.work, "ppekk.journal")
        open(self.control_path, "w").close()
        port = free_port()
        sim_argv = [os.path.join(build, "tests", "support", "ppekk-sim"), "--port", str(port),
                    "--keep-documents", "--journal", self.journal, "--control", self.control_path,
                    "--report", self.report_path,
                    "--var", "F11=F11;1;2;3;4;{s};6;115",
                    "--var", "B11=B11;CHDU-X-1;2.0;17;4;5;1000;900;8;9;10;11",
                    "--var", "F92=F92;1;0;0;1;0;0", "--var", "E21=E21;1;5000{n:7}",
                    "--var", "B41=B41;5000{n:7};O-X-{n};OKP-X-{n};-;;TX-{n}", "--var", "B51=B51;0",
                    "--var", "E31=E31;CHDU-X-1;12345678;2020202020;88812345678901;SK2020202020",
                    "--var", "151=151;0;0;0", "--var", "B31=B31;31122099",
                    "--var", "121=121;23", "--var", "122=122;19", "--var", "123=123;5",
                    "--var", "124=124;0", "--var", "125=125;0",
                    "--answer", "0x93=POKLADNICNY DOKLAD\r\nSPOLU EUR\r\n"]
        for t in shop_day.TENDER_TAGS:
            sim_argv += ["--var", "E7%s=E7%s;Platidlo%s" % (t, t, t)]
        self.sim = Program(sim_argv, self.work, self.env, os.path.join(self.work, "ppekk.log"))
        self.sim.start()
        if not wait_for(lambda: b"listening on" in read(self.sim.log), 30):
            raise StepFailed("ppekk-sim did not start")
        self.tcp_port = free_port()
        listener = ("type=1\ntcpPort=%d\ntcpWelcomeMsg=1\n" % self.tcp_port if channel == "tcp"
                    else "type=0\ninterval=100\n")
        shop_day.write_bridge_settings(self.bridge_dir, self.shared, port, listener)
        benv = dict(self.env, ZELVO_PROGRAM_DIR=self.bridge_dir, ZELVO_HEADLESS="1", ZELVO_RECONNECT_MS="300")
        self.bridge = Program([os.path.join(build, "bridge", "RX7100N")], self.bridge_dir, benv,
                              os.path.join(self.work, "bridge.log"))
        self.bill_path = os.path.join(self.shared, "blocek.txt")
        self.info_path = os.path.join(self.shared, "info.txt")
        self.sock = None
        self.kills = 0
        self.start_bridge()

    def close(self, failed):
        if self.sock:
            self.sock.close()
        self.bridge.stop()
        self.sim.stop()
        if not (self.keep or failed):
            shutil.rmtree(self.work, ignore_errors=True)

    def start_bridge(self):
        size = os.path.getsize(self.bridge.log) if os.path.exists(self.bridge.log) else 0
        self.bridge.start()
        if not wait_for(lambda: b"RX7100N running" in read(self.bridge.log)[size:] or not self.bridge.alive(),
                        60):
            raise StepFailed("RX7100N did not start")
        if not self.bridge.alive():
            raise StepFailed("RX7100N ended at its start (status %s)" % self.bridge.proc.returncode)
        self.disconnect()

    def kill_bridge(self):
        self.bridge.kill()
        self.disconnect()

    def control(self, line):
        with open(self.control_path, "a") as f:
            f.write(line + "\n")

    def reported(self):
        return [tuple(line.split("\t", 1)) for line in read(self.report_path).decode().splitlines()]

    def arm(self, line):
        self.control(line)
        if not wait_for(lambda: ("armed", line) in self.reported(), 10):
            raise StepFailed("ppekk-sim did not take: " + line)

    def acted(self, line):
        return ("acted", line) in self.reported()

    def clear(self, armed, tag):
        """Every fault dropped; each armed one has said whether it acted."""
        self.control("clear " + tag)
        wait_for(lambda: all(("acted", l) in self.reported() or ("missed", l) in self.reported()
                             for l in armed), 10)

    # -- the point of sale's side

    def disconnect(self):
        if self.sock:
            self.sock.close()
            self.sock = None

    def connect(self):
        if self.sock:
            return True
        try:
            s = socket.create_connection(("127.0.0.1", self.tcp_port), timeout=5)
            s.settimeout(STEP_SECONDS)
            greeting = s.recv(8)
        except OSError:
            return False
        if greeting != b"RX8200 1":
            s.close()
            return False
        self.sock = s
        return True

    def forget_info(self):
        try:
            os.remove(self.info_path)
        except FileNotFoundError:
            pass

    def info(self):
        """info.txt's lines once it is whole, else None."""
        data = read(self.info_path)
        if not data.endswith(ETX):
            return None
        return data[:-1].decode("cp1250", "replace").split("\r\n")[:-1]

    def hand_over(self, data):
        """The bill handed over; False when the channel would not take it (the bridge down)."""
        if self.channel == "file":
            tmp = os.path.join(self.shared, ".bill.tmp")
            with open(tmp, "wb") as f:
                f.write(data)
            os.rename(tmp, self.bill_path)
            return True
        if not wait_for(self.connect, 10):
            return False
        try:
            self.sock.sendall(data)
            return True
        except OSError:
            self.disconnect()
            return False

    def quiet(self, seconds=0.6):
        """Until the PPEKK has received no command for a while (or the bridge is gone)."""
        size, since = -1, now()
        end = now() + STEP_SECONDS
        while now() < end and self.bridge.alive():
            current = os.path.getsize(self.sim.log)
            if current != size:
                size, since = current, now()
            elif now() - since >= seconds:
                return
            time.sleep(0.05)

    def bill_taken(self):
        return not os.path.exists(self.bill_path)

    def query_last(self):
        """ESC I as the point of sale asks it: the record's lines, or None when nothing came."""
        if self.channel == "file":
            if not wait_for(self.bill_taken, STEP_SECONDS):
                return None
            self.forget_info()
            self.hand_over(ESC + b"I")
            if not wait_for(lambda: self.info() is not None or not self.bridge.alive(), STEP_SECONDS):
                return None
            return self.info()
        if not wait_for(self.connect, 10):
            return None
        try:
            self.sock.sendall(ESC + b"I" + ESC + b"e")
            record = b""
            while not record.endswith(ETX):
                chunk = self.sock.recv(4096)
                if not chunk:
                    break
                record += chunk
        except OSError:
            self.disconnect()
            return None
        if not record.endswith(ETX):
            self.disconnect()
            return None
        return record[:-1].decode("cp1250", "replace").split("\r\n")[:-1]

    def lock_sales_db(self, ms):
        path = os.path.join(self.bridge_dir, "Sales", "sales.db")
        if not os.path.exists(path):
            return None
        holder = subprocess.Popen([sys.executable, "-c",
                                   "import sqlite3,sys,time\n"
                                   "c=sqlite3.connect(sys.argv[1],isolation_level=None)\n"
                                   "c.execute('BEGIN EXCLUSIVE');print('locked',flush=True)\n"
                                   "time.sleep(float(sys.argv[2]))\n", path, str(ms / 1000)],
                                  stdout=subprocess.PIPE, preexec_fn=die_with_parent)
        holder.stdout.readline()
        return holder


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


# ---- the books

class Sent:
    """A bill handed over and what the point of sale read of it."""

    def __init__(self, step, kind, tag):
        self.step, self.kind, self.tag = step, kind, tag
        self.answer = None  # info.txt's lines written for it
        self.after = None  # ESC I's lines once the outcome was known (after -1015 or no answer)

    def items(self):
        return 1 + self.tag % 3 if self.kind in ("receipt", "test") else 0


def documents(journal):
    """The PPEKK's documents: number, kind of the begin, the tag, the codes, closed by the repair."""
    out = []
    for line in read(journal).split(b"\n"):
        if not line:
            continue
        fields = line.decode("cp1250", "replace").split("\t")
        commands = [c.split("\x1f") for c in fields[2:]]
        begin = next((c for c in commands if c[0] == "20"), None)
        tag = TAG.search(line.decode("cp1250", "replace"))
        texts = [c[2] for c in commands if c[0] in shop_day.TEXT_LINES and len(c) > 2]
        closing = any(CLOSING_TITLE in t for t in texts)
        out.append({"n": int(fields[0]), "repair": fields[1] == "1",
                    "kind": begin[2] if begin and len(begin) > 2 else "?",
                    "tag": int(tag.group(1)) if tag else None, "codes": [c[0] for c in commands],
                    "items": sum(1 for c in commands if c[0] == "24"), "closing": closing,
                    "moves": shop_day.moves(texts) if closing else {}, "texts": texts})
    return out


def whole(doc, sent):
    """A document holds the whole bill, closed by its end or by the repair: every item and the payment
    of a receipt, the movement of a cash document, every line of a text bill. The lines a receipt prints
    after its payment (the tender breakdown) carry no money."""
    closed = "22" in doc["codes"] or doc["repair"]
    if sent.kind in ("receipt", "test"):
        return closed and doc["items"] == sent.items() and "30" in doc["codes"]
    if sent.kind in ("deposit", "withdrawal"):
        return closed and "2E" in doc["codes"]
    if sent.kind == "text":
        return closed and "druhy riadok" in doc["texts"]
    return closed


def check(rig, sent_bills):
    """Every disagreement of the books and every untrue answer: (class, text)."""
    problems = []

    def problem(cls, text):
        problems.append((cls, text))

    docs = documents(rig.journal)
    held = {d["n"]: d for d in docs}
    by_tag = {}
    for d in docs:
        if d["tag"] is not None:
            by_tag.setdefault(d["tag"], []).append(d)
    sent_by_tag = {s.tag: s for s in sent_bills}
    db_path = os.path.join(rig.bridge_dir, "Sales", "sales.db")
    sales, items, summaries, records = [], {}, {}, []
    if os.path.exists(db_path):
        db = sqlite3.connect("file:%s?mode=ro" % db_path, uri=True, timeout=30)
        try:
            sales = db.execute("SELECT id, type, uniqueNumber, uid, errCode, summaryId, amount FROM Receipt "
                               "ORDER BY id").fetchall()
            for rid, name in db.execute("SELECT receiptId, name FROM Item"):
                items.setdefault(rid, []).append(name or "")
            summaries = {r[0]: r[1] for r in db.execute("SELECT id, okpBefore FROM DailySummary")}
            records = db.execute("SELECT id, kind, printed FROM Document ORDER BY id").fetchall()
        finally:
            db.close()
    pending = [s for s in sales if s[4] in (0, -1019)]

    # Each whole document of a real bill counted once, by its own sale; nothing else counted.
    counted = {}
    for rid, kind, unique, uid, err, summary, _ in sales:
        if err != 1:
            continue
        n = shop_day.document(unique)
        doc = held.get(n)
        if doc is None:
            problem("booked-not-held", "sale %d booked registered as document %r, which the PPEKK does not "
                    "hold" % (rid, unique))
            continue
        if n in counted:
            problem("booked-twice", "document %d booked by sales %d and %d" % (n, counted[n], rid))
        counted[n] = rid
        if uid != "O-X-%d" % n:
            problem("booked-wrong-uid", "sale %d booked with uid %r for document %d" % (rid, uid, n))
        sent = sent_by_tag.get(doc["tag"])
        tags = {int(m.group(1)) for name in items.get(rid, []) for m in [TAG.search(name)] if m}
        if doc["kind"] == TEST_KIND:
            problem("test-document-booked", "sale %d booked on test document %d" % (rid, n))
        elif sent is None or (tags and tags != {doc["tag"]}):
            problem("booked-other-document", "sale %d (bill %s) booked on document %d of bill %s"
                    % (rid, sorted(tags), n, doc["tag"]))
        elif not whole(doc, sent):
            problem("booked-incomplete/" + sent.kind, "sale %d booked on document %d, which lacks part of "
                    "its %s" % (rid, n, sent.kind))
        if summary and summary not in summaries:
            problem("booked-on-no-closing", "sale %d on closing %d, which sales.db lacks" % (rid, summary))
    for d in docs:
        sent = sent_by_tag.get(d["tag"])
        # A test bill read again by a start out of test mode prints a real document: it counts as one.
        if sent is None or sent.kind in ("text", "x", "z") or d["kind"] == TEST_KIND:
            continue
        if whole(d, sent) and d["n"] not in counted and not pending:
            problem("whole-not-booked/" + sent.kind, "document %d holds the whole %s of bill %d; sales.db "
                    "does not count it" % (d["n"], sent.kind, sent.tag))
    # Each bill registered whole once at most.
    for tag, ds in by_tag.items():
        sent = sent_by_tag.get(tag)
        if sent and sum(1 for d in ds if whole(d, sent)) > 1:
            problem("registered-twice/" + sent.kind, "bill %d (%s) registered in documents %s"
                    % (tag, sent.kind, [d["n"] for d in ds if whole(d, sent)]))
    # Reports: no bill prints two.
    slips = [d for d in docs if d["closing"]]
    z_sent = sum(1 for s in sent_bills if s.kind == "z")
    if len(slips) > z_sent:
        problem("closing-printed-twice", "%d closing slips for %d closing bills" % (len(slips), z_sent))
    x_docs = [d for d in docs if d["tag"] is None and not d["closing"] and d["kind"] != "?"]
    x_sent = sum(1 for s in sent_bills if s.kind == "x")
    if len(x_docs) > x_sent:
        problem("report-printed-twice", "%d X report slips for %d X report bills" % (len(x_docs), x_sent))
    # Closings: every printed closing has its slip, every slip its closing; a slip holds its sales.
    printed = [sid for sid, okp in sorted(summaries.items()) if okp is None]
    closing_records = [r for r in records if r[1] == "closing" and r[2] == 1]
    # A closing or a document record still open is decided by the next road's settlement.
    undecided = pending or len(printed) < len(summaries) or any(r[2] is None for r in records)
    if not undecided and len(printed) + len(closing_records) != len(slips):
        problem("closings-disagree", "the PPEKK holds %d closing slips, sales.db %d printed closings and %d "
                "printed empty-day slips" % (len(slips), len(printed), len(closing_records)))
    # The slips that show sales, in order, against the printed closings: each slip shows its closing's
    # sales, so that no sale is on two closings' slips or on none.
    with_sales = [d for d in slips if d["moves"]]
    if not undecided and len(with_sales) == len(printed):
        for slip_doc, sid in zip(with_sales, printed):
            want = {}
            for rid, kind, unique, uid, err, summary, amount in sales:
                if err == 1 and summary == sid:
                    label = shop_day.MOVE_LABELS.get(kind, kind)
                    count, total = want.get(label, (0, 0))
                    want[label] = (count + 1, total + shop_day.cents(amount))
            if slip_doc["moves"] != want:
                problem("closing-slip-differs", "the closing slip at document %d shows %s, sales.db's closing "
                        "%d holds %s" % (slip_doc["n"], shop_day.moves_text(slip_doc["moves"]), sid,
                                         shop_day.moves_text(want)))
    for n, rid in counted.items():
        summary = next(s[5] for s in sales if s[0] == rid)
        if summary and summary in summaries and summaries[summary] is None:
            later = [d for d in slips if d["n"] > n]
            if not later:
                problem("sale-on-unprinted-closing", "document %d on closing %d, but no slip came after it"
                        % (n, summary))
    # Answers: the step's own, against the books as they stand after it; an earlier bill's failure also
    # against what the PPEKK registered of it since.
    for s in sent_bills:
        current = s is sent_bills[-1]
        for lines, what in ((s.answer, "info.txt"), (s.after, "ESC I")):
            if not lines:
                continue
            if current or lines[0].strip() not in ("1", "-1015"):
                problems.extend(answer_problems(s, lines, what, by_tag.get(s.tag, []), held, bool(pending)))
    return problems


def answer_problems(sent, lines, what, docs, held, pending):
    """What is untrue in an answer the point of sale read of this bill: info.txt's, or ESC I's asked after
    -1015 or after no answer at all. A bill that got no answer may have gone nowhere: ESC I then names the
    PPEKK's last document, and must not say 1 while a sale's outcome is still open."""
    out = []
    code = lines[0].strip()
    mine = [d for d in docs if whole(d, sent)]
    if sent.kind in ("x", "z"):
        return out
    if code == "1":
        if sent.kind in ("text",) and what == "info.txt":
            return out
        number = shop_day.document(lines[3].strip()) if len(lines) > 3 else None
        doc = held.get(number)
        if what == "ESC I" and sent.kind == "text":
            return out
        if not mine and what == "ESC I" and sent.answer is None:
            if pending:
                out.append(("esc-i-1-while-pending", "bill %d (%s) got no answer; ESC I answers 1 (document "
                            "%s) while sales.db holds a sale pending" % (sent.tag, sent.kind, lines[3:4])))
            elif held and number != max(held):
                out.append(("esc-i-not-last-document", "bill %d (%s) got no answer; ESC I answers 1 with "
                            "document %s, the PPEKK's last is %d" % (sent.tag, sent.kind, lines[3:4],
                                                                      max(held))))
            elif number in held and lines[1].strip() != "O-X-%d" % number:
                out.append(("esc-i-wrong-uid", "bill %d (%s) got no answer; ESC I answers uid %r for "
                            "document %d" % (sent.tag, sent.kind, lines[1], number)))
        elif not mine:
            out.append(("answered-1-not-registered/" + sent.kind, "bill %d (%s): %s answers 1 (document %s), "
                        "the PPEKK holds no whole document of it" % (sent.tag, sent.kind, what, lines[3:4])))
        elif doc is None or doc["tag"] != sent.tag:
            out.append(("answered-other-document/" + sent.kind, "bill %d (%s): %s answers 1 with document %s, "
                        "its own is %d" % (sent.tag, sent.kind, what, lines[3:4], mine[0]["n"])))
        elif lines[1].strip() != "O-X-%d" % doc["n"]:
            out.append(("answered-wrong-uid/" + sent.kind, "bill %d (%s): %s answers uid %r for document %d"
                        % (sent.tag, sent.kind, what, lines[1], doc["n"])))
        return out
    if code == "-1015":
        return out
    if mine:
        out.append(("registered-answered-failure/" + sent.kind, "bill %d (%s): %s answers %s, the PPEKK "
                    "registered it whole as document %d" % (sent.tag, sent.kind, what, code, mine[0]["n"])))
    return out


def answers_text(sent):
    """The answers the point of sale read of a bill, for --verbose: info.txt's code, then ESC I's."""
    code = lambda lines: lines[0].strip() if lines else "none"
    text = " (info.txt %s" % code(sent.answer)
    return text + (", ESC I %s)" % code(sent.after) if sent.after else ")")


# ---- one sequence

class Explorer:
    def __init__(self, args):
        self.args = args
        self.armed, self.acted = {}, {}  # by fault kind: faults armed at a command, those that struck

    def count_faults(self, rig):
        for what, line in rig.reported():
            words = line.split()
            if len(words) < 4 or words[0] != "at":
                continue
            if what == "armed":
                self.armed[words[3]] = self.armed.get(words[3], 0) + 1
            elif what == "acted":
                self.acted[words[3]] = self.acted.get(words[3], 0) + 1

    def fault_counts(self):
        return ", ".join("%s %d/%d" % (k, self.acted.get(k, 0), n) for k, n in sorted(self.armed.items()))

    def run(self, channel, steps, verbose=False):
        """Plays the steps; (step index, problems) of the first failing step, or None."""
        rig = Rig(self.args.build, channel, self.args.keep)
        failed = True
        try:
            sent = []
            for i, text in enumerate(steps):
                kind, fault = parse_step(text)
                try:
                    self.step(rig, i, kind, fault, sent)
                    problems = check(rig, sent)
                except StepFailed as e:
                    problems = [(e.cls, str(e))]
                if verbose:
                    print("   step %d %s: %s%s" % (i, text, "ok" if not problems else "; ".join(
                        c for c, _ in problems), answers_text(sent[-1]) if sent else ""), flush=True)
                sanitizer = b"ERROR: AddressSanitizer" in read(rig.bridge.log) or \
                    b"runtime error:" in read(rig.bridge.log)
                if sanitizer:
                    problems.append(("bridge-sanitizer", "the bridge's log holds a sanitizer report"))
                if problems:
                    return i, problems, rig.work
            failed = False
            return None
        finally:
            self.count_faults(rig)
            rig.close(failed)

    def step(self, rig, i, kind, fault, sent):
        rig.forget_info()
        lines = []
        holder = None
        name = fault[0] if fault else None
        if fault and name != "lock":
            _, cmd, k, arg = fault
            pid = rig.bridge.proc.pid
            tag = "tag=%d" % i
            if name in ("kill", "kill2", "settle-kill"):
                when = arg.split("/")[0]
                lines.append("at %s %d kill %d %s %s" % (cmd, k, pid, when, tag))
            elif name == "lose":
                lines.append("at %s %d lose %s %s" % (cmd, k, arg, tag))
            elif name == "delay":
                lines.append("at %s %d delay %s %s" % (cmd, k, arg, tag))
            elif name in ("refuse", "refuse-read", "refuse-cancel"):
                lines.append("at %s %d refuse %s %s" % (cmd, k, arg, tag))
            elif name == "down":
                lines.append("at %s %d down %s executed %s" % (cmd, k, arg, tag))
            elif name == "restart":
                lines.append("at %s %d restart 1000 %s %s" % (cmd, k, arg, tag))
        if kind == "test":
            self.command(rig, ESC + b"+T1" + ESC + b"e")
        for line in lines:
            rig.arm(line)
        if name == "lock":
            holder = rig.lock_sales_db(int(fault[3]))
        s = Sent(i, kind, i)
        sent.append(s)
        # ESC I over TCP writes info.txt as well: what stands there now is no answer to this bill.
        rig.forget_info()
        taken = rig.hand_over(bill(kind, i))
        answered = kind in ("receipt", "test", "deposit", "withdrawal")
        if taken:
            if answered:
                wait_for(lambda: rig.info() is not None or not rig.bridge.alive(), STEP_SECONDS)
            elif rig.channel == "file":
                wait_for(lambda: rig.bill_taken() or not rig.bridge.alive(), STEP_SECONDS)
            else:
                # ESC I may be answered while the bill still runs: the PPEKK falls quiet once it is done.
                rig.query_last()
                rig.quiet()
            if rig.info() is not None and (answered or rig.info()[0].strip() != "1"):
                s.answer = rig.info()
        if not rig.bridge.alive():
            self.restart(rig, name == "kill2" and arg.split("/")[1:], i)
            self.read_again(rig, s, taken, answered)
        if holder:
            holder.wait()
        rig.clear(lines, "tag=%d" % i)
        if not rig.bridge.alive():
            # Killed after the bill, at a command of the bridge's own (an armed kill that came due late).
            self.restart(rig, None, i)
            self.read_again(rig, s, taken, answered, late=True)
        if kind == "test":
            self.command(rig, ESC + b"+T0" + ESC + b"e")
        # The point of sale that read -1015 or nothing asks ESC I until it answers.
        if answered and (s.answer is None or s.answer[0].strip() == "-1015"):
            for _ in range(20):
                s.after = rig.query_last()
                if s.after and s.after[0].strip() != "-1015":
                    break
                time.sleep(0.3)
            else:
                if s.after and s.after[0].strip() == "-1015":
                    raise StepFailed("ESC I answered -1015 for six seconds with the PPEKK ready",
                                     "outcome-never-known/" + kind)
        else:
            rig.query_last()  # the bridge is done with the bill before the books are read
            rig.quiet()
        if not rig.bridge.alive():
            raise StepFailed("RX7100N ended by itself (status %s)" % rig.bridge.proc.returncode,
                             "bridge-ended")

    def read_again(self, rig, s, taken, answered, late=False):
        """A bill file left in place is read again by the new start and answered. Over TCP the point of
        sale that got no answer sends the same bytes again: a receipt or cash bill without its info.txt, a
        command bill killed inside its road (not `late`, once it was done); a test bill is no sale and is
        not sent again."""
        if not taken:
            return
        if rig.channel == "tcp":
            if s.kind == "test" or (answered and s.answer is not None) or (late and not answered):
                return
            rig.forget_info()
            if not rig.hand_over(bill(s.kind, s.tag)):
                return
            if answered:
                wait_for(lambda: rig.info() is not None or not rig.bridge.alive(), STEP_SECONDS)
                if rig.info() is not None:
                    s.answer = rig.info()
            else:
                rig.query_last()
                rig.quiet()
                if rig.info() is not None and rig.info()[0].strip() != "1":
                    s.answer = rig.info()
            return
        wait_for(lambda: rig.bill_taken() and (not answered or rig.info() is not None)
                 or not rig.bridge.alive(), STEP_SECONDS)
        info = rig.info()
        if s.answer is None and info is not None and (answered or info[0].strip() != "1"):
            s.answer = info

    def restart(self, rig, second, i):
        """The bridge killed (or ended) started again; with `second` ([command] or [command,
        "refuse-cancel"]), killed once more at that command of its start's recovery (its cancel refused
        first), then started again."""
        rig.kills += 1
        rig.kill_bridge()
        if second:
            rig.bridge.start(held=True)
            lines = ["at %s 1 kill %d executed tag=%d.2" % (second[0], rig.bridge.proc.pid, i)]
            if second[1:] == ["refuse-cancel"]:
                lines.append("at %s 1 refuse 52 tag=%d.2" % (CANCEL, i))
            for line in lines:
                rig.arm(line)
            rig.bridge.release()
            wait_for(lambda: rig.acted(lines[0]) or not rig.bridge.alive() or
                     b"RX7100N running" in read(rig.bridge.log).rsplit(b"==== start", 1)[-1], 30)
            rig.clear(lines, "tag=%d.2" % i)
            rig.kill_bridge()
        rig.start_bridge()

    def command(self, rig, data):
        rig.forget_info()
        rig.hand_over(data)
        if rig.channel == "file":
            wait_for(rig.bill_taken, STEP_SECONDS)
        else:
            rig.query_last()

    def shrink(self, channel, steps, cls, budget):
        """The shortest run of steps, found by leaving steps out one at a time, that fails with the
        class `cls`, within `budget` seconds."""
        end = now() + budget
        best = list(steps)
        i = 0
        while i < len(best) - 1 and now() < end:
            candidate = best[:i] + best[i + 1:]
            result = self.run(channel, candidate)
            if result and cls in [c for c, _ in result[1]]:
                best = candidate[:result[0] + 1]
            else:
                i += 1
        # A fault left out of the last step's neighbours where it is not needed.
        for j in range(len(best)):
            if now() >= end or "+" not in best[j]:
                continue
            candidate = best[:j] + [best[j].split("+")[0]] + best[j + 1:]
            result = self.run(channel, candidate)
            if result and cls in [c for c, _ in result[1]]:
                best = candidate[:result[0] + 1]
        return best


def reproduction(channel, steps):
    return "scripts/explore.sh --channel %s --replay '%s'" % (channel, ",".join(steps))


def read_known(path):
    """The fault classes known to be open: one a line, '#' comments."""
    known = set()
    if path and os.path.exists(path):
        for line in open(path):
            line = line.split("#", 1)[0].strip()
            if line:
                known.add(line)
    return known


def main():
    parser = argparse.ArgumentParser(prog="explore.sh", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.environ.get("BUILD_DIR", "build/demo"),
                        help="the build folder of RX7100N and ppekk-sim (default $BUILD_DIR, else build/demo)")
    parser.add_argument("--seconds", type=float, default=60, help="how long to explore (default 60)")
    parser.add_argument("--seed", type=int, action="append", metavar="S",
                        help="run this seed's sequence (repeatable); default seeds from the clock")
    parser.add_argument("--steps", type=int, default=10, help="bills a sequence (default 10)")
    parser.add_argument("--replay", metavar="STEPS",
                        help="play these steps ('KIND[+FAULT]', comma-separated, as a failure prints them)")
    parser.add_argument("--channel", choices=["file", "tcp"], default="file", help="the channel of --replay")
    parser.add_argument("--shrink-seconds", type=float, default=120,
                        help="time to cut each new failure down to its shortest reproduction (0: none)")
    parser.add_argument("--known", help="a file of fault classes known to be open: they are reported and "
                        "do not fail the run")
    parser.add_argument("--keep", action="store_true", help="keep every sequence's folder")
    parser.add_argument("--verbose", action="store_true", help="a line per step")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    # A SIGTERM ends the run through its clean-up: the programs stopped, their folders removed.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
    explorer = Explorer(args)
    known = read_known(args.known)
    if args.replay:
        steps = [s.strip() for s in args.replay.split(",") if s.strip()]
        result = explorer.run(args.channel, steps, verbose=True)
        if result is None:
            print("== the books hold after %d steps" % len(steps))
            return 0
        print("== fails at step %d (folder %s):" % (result[0], result[2]))
        for cls, text in result[1]:
            print("   %s: %s" % (cls, text))
        return 1
    seeds = list(args.seed or [])
    clock_seeds = not seeds
    start = now()
    found = {}  # class -> (seed, reproduction)
    runs = 0
    while now() - start < args.seconds and (clock_seeds or seeds):
        seed = seeds.pop(0) if seeds else random.SystemRandom().randrange(1 << 31)
        channel, steps = sequence(seed, args.steps)
        result = explorer.run(channel, steps, verbose=args.verbose)
        runs += 1
        if result is None:
            print("   seed %d: the books hold (%s, %d steps)" % (seed, channel, len(steps)), flush=True)
            continue
        at, problems, folder = result
        classes = sorted({c for c, _ in problems})
        if all(c in known for c in classes) and not args.keep:
            # Known and open: its folder would only pile up run after run.
            shutil.rmtree(folder, ignore_errors=True)
            folder = "removed: known classes"
        print("   seed %d: fails at step %d with %s (folder %s)" % (seed, at, ", ".join(classes), folder),
              flush=True)
        for cls, text in problems:
            print("      %s: %s" % (cls, text), flush=True)
        for cls in classes:
            if cls in found:
                continue
            failing = steps[:at + 1]
            if args.shrink_seconds > 0 and cls not in known:
                failing = explorer.shrink(channel, failing, cls, args.shrink_seconds)
            found[cls] = (seed, reproduction(channel, failing))
    print("== %d sequences in %.0f s; faults that acted of those armed at a command: %s"
          % (runs, now() - start, explorer.fault_counts()))
    new = sorted(c for c in found if c not in known)
    for cls in sorted(found):
        seed, repro = found[cls]
        print("== %s class %s (seed %d): %s" % ("known" if cls in known else "NEW", cls, seed, repro))
    if new:
        print("== %d new fault classes" % len(new))
        return 1
    print("== no new fault class" if found else "== no failing seed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
