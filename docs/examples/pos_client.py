#!/usr/bin/env python3
"""A point of sale in miniature, written from docs/bill-interface.md alone.

    pos_client.py tcp  HOST:PORT  INFO_DIR    a receipt over TCP, then ESC I on the socket
    pos_client.py file BILL_PATH  INFO_DIR    a receipt as a bill file

Prints the answer and ends with 0 when the receipt was registered (info.txt line 1 is 1).
"""
import os
import socket
import sys
import time

ESC = b"\x1b"
ETX = b"\x03"


def receipt():
    """Two items, paid in cash with change; texts in Windows-1250."""
    lines = [
        ESC + b"b" + "Predajňa pri ceste".encode("cp1250"),
        "^DRožok^k^J0,15^k^Q4^k^Mks^k".encode("cp1250"),
        ESC + b"1NNN 0,60",
        "^DMlieko polotučné^k^J1,09^k^Q1^k^Ml^k".encode("cp1250"),
        ESC + b"2NNN 1,09",
        ESC + b"k 1,69 EUR",
        ESC + b"P1 2,00",
        ESC + b"P1 -0,31",
        "Ďakujeme".encode("cp1250"),
    ]
    return b"\r\n".join(lines) + b"\r\n" + ESC + b"e"


def read_info(info_dir, limit=30.0):
    """info.txt once it is there: its lines without the ETX."""
    path = os.path.join(info_dir, "info.txt")
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        try:
            with open(path, "rb") as f:
                data = f.read()
            if data.endswith(ETX):
                return data[:-1].decode("cp1250").split("\r\n")[:-1]
        except FileNotFoundError:
            pass
        time.sleep(0.05)
    raise TimeoutError("no info.txt in " + info_dir)


def forget_info(info_dir):
    try:
        os.remove(os.path.join(info_dir, "info.txt"))
    except FileNotFoundError:
        pass


def show(channel, info):
    print("%s: code %s, uid %s, document %s, turnover %s / %s / %s" %
          (channel, info[0], info[1], info[3], info[5], info[6], info[7]))
    return info[0] == "1"


def over_tcp(address, info_dir):
    host, port = address.rsplit(":", 1)
    with socket.create_connection((host, int(port)), timeout=30) as s:
        greeting = s.recv(8)
        if greeting != b"RX8200 1":
            print("refused: %r" % greeting)
            return False
        forget_info(info_dir)
        s.sendall(receipt())
        # A receipt is answered in info.txt, never on the socket.
        ok = show("tcp", read_info(info_dir))
        # ESC I on the socket: the same record, ending with ETX.
        s.sendall(ESC + b"I" + ESC + b"e")
        record = b""
        while not record.endswith(ETX):
            chunk = s.recv(4096)
            if not chunk:
                break
            record += chunk
        lines = record[:-1].decode("cp1250").split("\r\n")
        print("tcp ESC I: code %s, document %s" % (lines[0], lines[3]))
        return ok and lines[3] == read_info(info_dir)[3]


def by_file(bill_path, info_dir):
    forget_info(info_dir)
    staging = os.path.join(os.path.dirname(bill_path), ".pos-client.tmp")
    with open(staging, "wb") as f:
        f.write(receipt())
    os.rename(staging, bill_path)
    ok = show("file", read_info(info_dir))
    # The bridge deletes the bill once it has answered it.
    deadline = time.monotonic() + 10
    while os.path.exists(bill_path) and time.monotonic() < deadline:
        time.sleep(0.05)
    return ok and not os.path.exists(bill_path)


def main(argv):
    if len(argv) != 4 or argv[1] not in ("tcp", "file"):
        print(__doc__, file=sys.stderr)
        return 2
    ok = over_tcp(argv[2], argv[3]) if argv[1] == "tcp" else by_file(argv[2], argv[3])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
