#!/usr/bin/env python3
"""Runs scripts/check-format.sh on small git checkouts with the tree's .clang-format: a main
branch whose file is not formatted, and a change on top of it."""

import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-format.sh")
STYLE = os.path.join(HERE, "..", "..", ".clang-format")

# Not formatted as .clang-format would have it; a change that leaves these lines alone passes.
OLD = "int  first( int a ){return a;}\n\nint second(int b)\n{\n    return b;\n}\n"
SHADER = "krx/nimbrel/shader_library/shaders/include/Basis.h"


def git(root, *args):
    subprocess.run(["git", "-C", root, *args], check=True, capture_output=True)


def checkout(root, change, commit):
    """A checkout whose main holds OLD, with the change (path -> text) committed on a branch or
    left uncommitted."""
    os.makedirs(os.path.join(root, os.path.dirname(SHADER)))
    shutil.copy(STYLE, os.path.join(root, ".clang-format"))
    for path in ("Code.cpp", SHADER):
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(OLD)
    git(root, "init", "-q", "-b", "main")
    git(root, "add", "-A")
    git(root, "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "main")
    git(root, "checkout", "-qb", "change")
    for path, text in change.items():
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(text)
    if commit and change:
        git(root, "add", "-A")
        git(root, "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "change")


def run(root):
    result = subprocess.run(["bash", SCRIPT, root], capture_output=True, text=True)
    return result.returncode, result.stdout.splitlines()


class CheckFormatTest(unittest.TestCase):
    def test_only_the_lines_a_change_touched_are_judged(self):
        unformatted = OLD.replace("return b;", "return  b ;")
        cases = [
            ("no change (a fresh clone of main)", {}, True, 0),
            ("a formatted line in an unformatted file", {"Code.cpp": OLD.replace("return b;", "return b + 1;")}, True, 0),
            ("an unformatted line committed", {"Code.cpp": unformatted}, True, 1),
            ("an unformatted line not committed yet", {"Code.cpp": unformatted}, False, 1),
            ("a shader header (GLSL)", {SHADER: unformatted}, True, 0),
            ("an unformatted line of an included .inc file", {"Table.inc": unformatted}, True, 1),
            ("an unformatted line of an inline .inl file", {"Inline.inl": unformatted}, True, 1),
            ("a JSON file, which the C++ style does not format", {"data.json": '{"a":  1}\n'}, True, 0),
        ]
        for label, change, commit, code in cases:
            with self.subTest(label), tempfile.TemporaryDirectory() as root:
                checkout(root, change, commit)
                got, lines = run(root)
                self.assertEqual(got, code, lines)
                if code:
                    self.assertIn("+    return b;", lines)
                    self.assertRegex(lines[-1], r"^format: lines changed since \w+ are not formatted by "
                                                r"\.clang-format: git clang-format-14 --binary clang-format-14 \w+ formats them$")
                else:
                    self.assertEqual(lines, [])

    def test_a_tree_without_a_main_branch_is_passed_with_one_line(self):
        for label in ("not a git checkout", "a checkout without main"):
            with self.subTest(label), tempfile.TemporaryDirectory() as root:
                if label == "a checkout without main":
                    checkout(root, {}, True)
                    git(root, "branch", "-qD", "main")
                got, lines = run(root)
                self.assertEqual((got, lines), (0, ["format: no main branch to compare with (not a git checkout, "
                                                    "or none fetched): not checked"]))


if __name__ == "__main__":
    unittest.main()
