#!/usr/bin/env python3
"""The simulated PPEKK's variable answers as a shop's day sets them up: the PPEK state follows the open
document and the document number is padded to a unique number of fixed length. Argument: the ppekk-sim
program."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ppekk_sim_control_test import BEGIN, END, READ, Link, wait_for  # noqa: E402

SIM = None


class SimMarksTest(unittest.TestCase):
    def test_state_and_padded_number_follow_the_documents(self):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "out")
            with open(out, "w") as log:
                proc = subprocess.Popen([SIM, "--port", "0", "--keep-documents",
                                         "--var", "F11=F11;1;2;3;4;{s};6;115", "--var", "E21=E21;1;5000{n:7}",
                                         "--var", "E22=E22;{n:2};{n:x};{n:1}"], stdout=log, stderr=subprocess.STDOUT)
            try:
                self.assertTrue(wait_for(lambda: "listening on" in open(out).read()))
                port = int(open(out).read().split("listening on 127.0.0.1:")[1].split()[0])
                link = Link(port)
                # (commands sent before the reads, F11's state, E21's unique number, E22)
                cases = [([], "1", "50000000000", "00;{n:x};0"),
                         ([(BEGIN,)], "4", "50000000000", "00;{n:x};0"),
                         ([(END,)], "1", "50000000001", "01;{n:x};1")]
                cases += [([(BEGIN,), (END,)] * 11, "1", "50000000012", "12;{n:x};12")]
                for sent, state, number, other in cases:
                    with self.subTest(sent=len(sent), state=state):
                        for command in sent:
                            self.assertEqual(link.send(*command), "ack")
                        self.assertEqual(link.send(READ, "F11")[1].split(";")[5], state)
                        self.assertEqual(link.send(READ, "E21")[1], "E21;1;" + number)
                        self.assertEqual(link.send(READ, "E22")[1], "E22;" + other)
                link.close()
            finally:
                proc.terminate()
                proc.wait(30)


if __name__ == "__main__":
    SIM = sys.argv.pop(1)
    unittest.main()
