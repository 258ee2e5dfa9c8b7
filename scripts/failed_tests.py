#!/usr/bin/env python3
"""Prints each failed test's failures and the end of its record from CTest's LastTest.log."""
import sys

TAIL_LINES = 60
# Lines that open a failure's report: GoogleTest's, the sanitizers', the C++ runtime's.
MARKERS = (": Failure", "ERROR: ", "runtime error:", "terminate called", "Sanitizer")
CONTEXT_LINES = 8
MOST_REPORTS = 10


def records(lines):
    """A test's record runs from its "Testing:" line to the next one."""
    current = []
    for line in lines:
        if " Testing: " in line and current:
            yield current
            current = []
        current.append(line)
    if current:
        yield current


def main(path: str) -> None:
    try:
        with open(path, encoding="utf-8", errors="replace") as log:
            lines = log.read().splitlines()
    except OSError as error:
        print(f"no test log: {error}")
        return
    for record in records(lines):
        if " Testing: " not in record[0] or "Test Failed." not in record:
            continue
        print(f"===== {record[0].split(' Testing: ', 1)[1]}")
        openings = [at for at, line in enumerate(record[:-TAIL_LINES]) if any(m in line for m in MARKERS)]
        for at in openings[:MOST_REPORTS]:
            print("\n".join(record[at : at + CONTEXT_LINES]))
            print("...")
        print("\n".join(record[-TAIL_LINES:]))


if __name__ == "__main__":
    main(sys.argv[1])
