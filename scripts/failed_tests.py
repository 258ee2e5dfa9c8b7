#!/usr/bin/env python3
"""Prints the end of each failed test's record in CTest's LastTest.log."""
import sys

TAIL_LINES = 80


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
        print("\n".join(record[-TAIL_LINES:]))


if __name__ == "__main__":
    main(sys.argv[1])
