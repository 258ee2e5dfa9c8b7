#!/usr/bin/env python3
"""The folder-namespace check on small trees, and on this source tree: a header that drifts from its
folder's namespace is named, one that follows it is not."""

import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(SOURCE_ROOT, "scripts"))
import folder_namespaces  # noqa: E402


def tree(files):
    """A temporary source root holding files {relpath: text}."""
    root = tempfile.TemporaryDirectory()
    for relpath, text in files.items():
        path = os.path.join(root.name, relpath)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return root


class HeaderTest(unittest.TestCase):
    CASES = [
        # (file, text, drifts)
        ("bridge/core/A.h", "#pragma once\nnamespace zelvo::core {\nclass A;\n}  // namespace zelvo::core\n", False),
        ("bridge/core/Codes.h", "namespace zelvo::core::code {\n}\n", False),
        ("pos/forms/F.h", "namespace Ui {\nclass F;\n}\nnamespace pos::forms {\n}\n", False),
        ("bridge/core/B.h", "#pragma once\nclass B {};\n", True),
        ("bridge/device/C.h", "namespace Qorv {\nclass C;\n}\n", True),
        ("bridge/core/D.h", "namespace zelvo::corex {\n}\n", True),
        ("bridge/store/E.h", "namespace zelvo {\nnamespace store {\n}\n}\n", True),
        ("bridge/model/G.h", "// namespace zelvo::model {\n/* namespace zelvo::model { */\nclass G;\n", True),
        ("bridge/ui/H.h", "namespace zelvo::model {\nclass M;\n}\nclass H;\n", True),
        ("pos/data/I.h", "namespace pos {\nclass I;\n}\n", True),
        ("pos/core/J.h", "namespace pos::data {\nclass J;\n}\n", True),
    ]

    def test_each_header_drifts_only_when_it_does_not_open_its_folders_namespace(self):
        for relpath, text, drifts in self.CASES:
            with self.subTest(relpath=relpath):
                with tree({relpath: text}) as root:
                    found = folder_namespaces.drifting(root)
                expected = [(relpath, folder_namespaces.expected_namespace(relpath))] if drifts else []
                self.assertEqual(found, expected)

    def test_only_headers_one_folder_down_are_held_to_the_rule(self):
        files = {
            "bridge/core/A.cpp": "int a;\n",
            "bridge/B.h": "class B;\n",
            "bridge/core/sub/C.h": "class C;\n",
            "kovlink/D.h": "class D;\n",
            "platform/qt/E.h": "class E;\n",
        }
        with tree(files) as root:
            self.assertEqual(folder_namespaces.drifting(root), [])

    def test_every_drifting_header_of_a_tree_is_named_and_the_exit_status_says_so(self):
        files = {
            "bridge/core/A.h": "namespace zelvo::core {\n}\n",
            "bridge/core/B.h": "class B;\n",
            "pos/ui/C.h": "namespace pos::ui {\n}\n",
            "pos/ui/D.h": "namespace pos {\n}\n",
        }
        with tree(files) as root:
            self.assertEqual(folder_namespaces.drifting(root),
                             [("bridge/core/B.h", "zelvo::core"), ("pos/ui/D.h", "pos::ui")])
            self.assertEqual(folder_namespaces.main(["folder_namespaces.py", root]), 1)
            os.remove(os.path.join(root, "bridge/core/B.h"))
            os.remove(os.path.join(root, "pos/ui/D.h"))
            self.assertEqual(folder_namespaces.main(["folder_namespaces.py", root]), 0)


    def test_a_pending_folder_is_left_out_and_only_it(self):
        files = {"bridge/app/A.h": "class A;\n", "bridge/core/B.h": "class B;\n"}
        with tree(files) as root:
            self.assertEqual(folder_namespaces.drifting(root, {"bridge/app"}), [("bridge/core/B.h", "zelvo::core")])


class SourceTreeTest(unittest.TestCase):
    def test_every_header_of_the_bridge_and_the_point_of_sale_opens_its_folders_namespace(self):
        self.assertEqual(folder_namespaces.drifting(SOURCE_ROOT, folder_namespaces.PENDING), [])


if __name__ == "__main__":
    unittest.main()
