#!/usr/bin/env python3
"""The simulated PPEKK's faults armed at a command through its control file: each strikes at the command
and occurrence it names, does what it says to the link and the documents, and the report says whether it
acted. Argument: the ppekk-sim program."""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SIM = None
FS, EOT, ACK, NAK, BLK, ETX = 0x1C, 0x04, 0x06, 0x15, 0x3A, 0x03
BEGIN, ITEM, END, READ = 0x20, 0x24, 0x22, 0x92


def frame(code, *fields):
    body = bytes([FS, 1, code]) + b"".join(f.encode() + b"\0" for f in fields) + bytes([EOT])
    check = 0
    for b in body:
        check ^= b
    return body + bytes([check])


def wait_for(predicate, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.02)
    return False


class Link:
    """The bridge's end of the link, bare: one command, its answer."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)

    def close(self):
        self.sock.close()

    def recv1(self):
        try:
            b = self.sock.recv(1)
        except ConnectionResetError:
            return None
        return b[0] if b else None

    def send(self, code, *fields):
        """'ack', ('nak', byte), ('data', text), 'eot' or 'hangup'."""
        self.sock.sendall(frame(code, *fields))
        first = self.recv1()
        if first is None:
            return "hangup"
        if first == ACK:
            return "ack"
        if first == EOT:
            return "eot"
        if first == NAK:
            return ("nak", self.recv1())
        data = b""
        while first == BLK:
            length = self.recv1() + 1
            chunk = b"".join(bytes([self.recv1()]) for _ in range(length))
            term = self.recv1()
            self.recv1()  # check
            data += chunk
            self.sock.sendall(bytes([ACK]))
            if term == ETX:
                return ("data", data.decode())
            first = self.recv1()
        return ("data", data.decode())


class SimControlTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="sim-control-")
        self.control = os.path.join(self.dir, "control")
        self.report = os.path.join(self.dir, "report")
        self.journal = os.path.join(self.dir, "journal")
        open(self.control, "w").close()
        self.out = open(os.path.join(self.dir, "out"), "w+")
        self.proc = subprocess.Popen([SIM, "--port", "0", "--ready", "--journal", self.journal, "--control",
                                      self.control, "--report", self.report],
                                     stdout=self.out, stderr=subprocess.STDOUT)
        self.assertTrue(wait_for(lambda: "listening on" in self.output()))
        self.port = int(self.output().split("listening on 127.0.0.1:")[1].split()[0])
        self.links = []

    def tearDown(self):
        for link in self.links:
            link.close()
        self.proc.terminate()
        self.proc.wait(30)
        self.out.close()
        shutil.rmtree(self.dir)

    def output(self):
        with open(self.out.name) as f:
            return f.read()

    def reported(self):
        try:
            with open(self.report) as f:
                return [tuple(line.rstrip("\n").split("\t", 1)) for line in f]
        except FileNotFoundError:
            return []

    def arm(self, line):
        with open(self.control, "a") as f:
            f.write(line + "\n")
        self.assertTrue(wait_for(lambda: ("armed", line) in self.reported()), line)

    def link(self):
        # The PPEKK serves one connection at a time: the last one goes first.
        for old in self.links:
            old.close()
        self.links = []
        link = Link(self.port)
        self.links.append(link)
        return link

    def documents(self):
        try:
            with open(self.journal) as f:
                return [[field.split("\x1f")[0] for field in line.rstrip("\n").split("\t")[2:]] for line in f]
        except FileNotFoundError:
            return []

    def test_each_fault_strikes_at_its_command_and_occurrence(self):
        # (armed line, the commands sent in order, the answers wanted, the documents registered after)
        cases = [
            ("at 0x24 2 lose executed", [(BEGIN,), (ITEM, "a"), (ITEM, "b")], ["ack", "ack", "hangup"], []),
            ("at 0x24 1 refuse 52", [(BEGIN,), (ITEM, "a"), (ITEM, "b"), (END,)],
             ["ack", ("nak", 52), "ack", "ack"], [["20", "24", "22"]]),
            ("at 0x92/B41 1 refuse 52", [(READ, "E21"), (READ, "B41"), (READ, "B41")],
             [("data", None), ("nak", 52), ("data", None)], []),
            ("at 0x22 1 delay 10", [(BEGIN,), (END,)], ["ack", "ack"], [["20", "22"]]),
        ]
        for line, commands, answers, documents in cases:
            with self.subTest(line):
                journal_before = len(self.documents())
                self.arm(line)
                link = self.link()
                for command, wanted in zip(commands, answers):
                    got = link.send(*command)
                    if isinstance(wanted, tuple) and wanted[1] is None:
                        self.assertEqual(got[0], wanted[0])
                    else:
                        self.assertEqual(got, wanted, "%s: command %r" % (line, command))
                self.assertTrue(wait_for(lambda: ("acted", line) in self.reported()), line)
                self.assertEqual(self.documents()[journal_before:], documents)
                # What stays open goes before the next case.
                self.link().send(0x2B)

    def test_an_answer_lost_after_execution_leaves_the_command_in_the_document(self):
        for when, wanted in (("executed", ["20", "24", "22"]), ("before", ["20", "22"])):
            with self.subTest(when):
                before = len(self.documents())
                self.arm("at 0x24 1 lose %s" % when)
                self.assertEqual(self.link().send(BEGIN), "ack")
                # The link is gone at the item; a new one finds the document open.
                link = self.link()
                self.assertEqual(link.send(ITEM, "a"), "hangup")
                self.assertEqual(self.link().send(END), "ack")
                self.assertEqual(self.documents()[before:], [wanted])

    def test_a_late_answer_comes_after_its_delay(self):
        self.arm("at 0x22 1 delay 600")
        link = self.link()
        self.assertEqual(link.send(BEGIN), "ack")
        start = time.monotonic()
        self.assertEqual(link.send(END), "ack")
        self.assertGreaterEqual(time.monotonic() - start, 0.6)
        self.assertEqual(len(self.documents()), 1)

    def test_kill_ends_the_process_before_the_answer(self):
        for when, answer, registered in (("executed", "ack", 1), ("before", "hangup", 0)):
            with self.subTest(when):
                victim = subprocess.Popen(["sleep", "600"])
                before = len(self.documents())
                self.arm("at 0x22 1 kill %d %s" % (victim.pid, when))
                link = self.link()
                self.assertEqual(link.send(BEGIN), "ack")
                self.assertEqual(link.send(END), answer)
                # Gone by the time the answer came.
                self.assertTrue(wait_for(lambda: victim.poll() is not None, 5))
                self.assertEqual(victim.returncode, -9)
                self.assertEqual(len(self.documents()) - before, registered)
                self.link().send(0x2B)

    def test_the_link_down_takes_no_connection_for_its_time(self):
        self.arm("at 0x24 1 down 1500 executed")
        link = self.link()
        self.assertEqual(link.send(BEGIN), "ack")
        self.assertEqual(link.send(ITEM, "a"), "hangup")
        struck = time.monotonic()
        # While it is down a connection is closed at once.
        self.assertEqual(self.link().send(END), "hangup")
        answered = []
        self.assertTrue(wait_for(lambda: answered.append(self.link().send(END)) or answered[-1] == "ack"))
        self.assertGreaterEqual(time.monotonic() - struck, 1.4)
        self.assertEqual(self.documents(), [["20", "24", "22"]])

    def test_a_restart_keeps_or_cancels_the_open_document(self):
        for how, end, documents in (("keep", "ack", 1), ("cancel", ("nak", 52), 0)):
            with self.subTest(how):
                before = len(self.documents())
                self.arm("at 0x24 1 restart 200 %s" % how)
                link = self.link()
                self.assertEqual(link.send(BEGIN), "ack")
                self.assertEqual(link.send(ITEM, "a"), "hangup")
                answered = []
                self.assertTrue(wait_for(
                    lambda: answered.append(self.link().send(END)) or answered[-1] != "hangup"))
                self.assertEqual(answered[-1], end)
                self.assertEqual(len(self.documents()) - before, documents)

    def test_a_fault_cleared_before_its_command_is_reported_missed(self):
        self.arm("at 0x22 3 lose executed tag=7")
        link = self.link()
        self.assertEqual(link.send(BEGIN), "ack")
        self.assertEqual(link.send(END), "ack")
        with open(self.control, "a") as f:
            f.write("clear\n")
        self.assertTrue(wait_for(lambda: ("missed", "at 0x22 3 lose executed tag=7") in self.reported()))
        self.assertNotIn(("acted", "at 0x22 3 lose executed tag=7"), self.reported())

    def test_a_line_that_does_not_read_arms_nothing(self):
        for line in ("at 0x24 0 lose executed", "at 0x24 1 lose sometimes", "at zz 1 refuse 52",
                     "at 0x24 1 kill 1 executed", "at 0x24 1 restart 100 maybe", "at 0x24 1 explode"):
            with self.subTest(line):
                with open(self.control, "a") as f:
                    f.write(line + "\n")
                self.assertTrue(wait_for(lambda: ("not understood: " + line) in self.output()))
                self.assertNotIn(("armed", line), self.reported())


if __name__ == "__main__":
    SIM = sys.argv.pop(1)
    unittest.main()
