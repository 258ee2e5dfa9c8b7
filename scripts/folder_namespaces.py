#!/usr/bin/env python3
"""Every header of bridge/<folder> opens zelvo::<folder> and every header of pos/<folder> opens
pos::<folder> (or a namespace inside it), so that a name's namespace says where its file is.

Usage: folder_namespaces.py [source root]   prints each header that drifts; exit status 1 if any does.
"""

import os
import re
import sys

# Top folder -> the namespace its subfolders' names are put under.
ROOTS = {"bridge": "zelvo", "pos": "pos"}

# Folders whose headers still keep an older namespace; each leaves this set when it moves.
PENDING = set()

_COMMENTS = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
_OPENING = re.compile(r"^\s*namespace\s+([A-Za-z_][\w:]*)\s*\{", re.M)


def expected_namespace(relpath):
    """The namespace a header at relpath (from the source root) must open, or None outside the rule."""
    parts = relpath.replace(os.sep, "/").split("/")
    if len(parts) != 3 or parts[0] not in ROOTS or not parts[2].endswith(".h"):
        return None
    return "%s::%s" % (ROOTS[parts[0]], parts[1])


def opened_namespaces(text):
    """The named namespaces a source text opens, comments left out."""
    return _OPENING.findall(_COMMENTS.sub("", text))


def opens(text, namespace):
    return any(name == namespace or name.startswith(namespace + "::") for name in opened_namespaces(text))


def drifting(root, pending=frozenset()):
    """(header, namespace it should open) for every header under the rule that does not open it,
    folders in pending left out."""
    found = []
    for top in sorted(ROOTS):
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for folder in sorted(os.listdir(base)):
            path = os.path.join(base, folder)
            if not os.path.isdir(path) or "%s/%s" % (top, folder) in pending:
                continue
            for name in sorted(os.listdir(path)):
                relpath = "/".join((top, folder, name))
                namespace = expected_namespace(relpath)
                if namespace is None:
                    continue
                with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
                    if not opens(f.read(), namespace):
                        found.append((relpath, namespace))
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = drifting(root, PENDING)
    for relpath, namespace in found:
        print("%s: does not open namespace %s" % (relpath, namespace))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
