#!/usr/bin/env python3
"""Runs scripts/check-compiles-alone.py on a small tree built in unity batches (configured as the
tree is, with cmake/VornikLayers.cmake): files that compile only inside their batch, a header
that does not compile alone, and the same tree mended."""

import os
import subprocess
import sys
import tempfile
import unittest

import small_tree

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-compiles-alone.py")
MODULES = os.path.normpath(os.path.join(HERE, "..", "..", "cmake"))
TOP = ("cmake_minimum_required(VERSION 3.25)\nproject(alone CXX)\n"
       'list(APPEND CMAKE_MODULE_PATH "%s")\nset(CMAKE_EXPORT_COMPILE_COMMANDS ON)\n'
       "set(CMAKE_UNITY_BUILD ON)\nset(CMAKE_UNITY_BUILD_BATCH_SIZE 12)\n"
       "set(VORNIK_AREAS core)\ninclude(VornikLayers)\nadd_subdirectory(core)\nadd_subdirectory(tests)\n" % MODULES)
# A.cpp brings <string>, which B.cpp uses without including it: inside their batch both compile.
# Names.h is included first by no source; a test program's file is no product file.
BASE = {
    "CMakeLists.txt": TOP,
    "core/CMakeLists.txt": "add_library(vornik_core STATIC A.cpp B.cpp B.h Names.h)\n"
                           'target_include_directories(vornik_core PUBLIC "${CMAKE_SOURCE_DIR}")\n',
    "core/A.cpp": "#include <string>\nstd::string a() { return \"a\"; }\n",
    "core/B.h": "#pragma once\nint b();\n",
    "core/B.cpp": '#include "core/B.h"\nint b() { return int(std::string("b").size()); }\n',
    "core/Names.h": "#pragma once\n#include <vector>\nusing Names = std::vector<int>;\n",
    "tests/CMakeLists.txt": "add_executable(core_tests Test.cpp Other.cpp)\n",
    "tests/Test.cpp": "#include <string>\nint main() { return 0; }\n",
    "tests/Other.cpp": "std::string other;\n",
}


def run(changes, configure=True):
    with tempfile.TemporaryDirectory() as root:
        build = os.path.join(root, "build")
        small_tree.write_tree(root, {**BASE, **changes})
        if configure:
            subprocess.run(["cmake", "-S", root, "-B", build, "-G", "Ninja"], capture_output=True, check=True)
        result = subprocess.run([sys.executable, SCRIPT, "--stats", build], capture_output=True, text=True)
        return result.returncode, result.stdout.splitlines()


class CheckCompilesAloneTest(unittest.TestCase):
    def test_each_file_that_compiles_only_in_its_batch_is_named(self):
        cases = [
            ("a source that uses what an earlier file of its batch includes", {},
             [r"^compiles alone: core/B\.cpp does not compile on its own: .*string"]),
            ("and a header included first by no source that misses an include",
             {"core/Names.h": "#pragma once\nusing Names = std::vector<int>;\n"},
             [r"^compiles alone: core/B\.cpp does not compile on its own",
              r"^compiles alone: core/Names\.h does not compile on its own: .*vector"]),
        ]
        for label, changes, expected in cases:
            with self.subTest(label):
                code, lines = run(changes)
                self.assertEqual(code, 1, lines)
                self.assertEqual(len(lines), len(expected), lines)
                for line, pattern in zip(lines, expected):
                    self.assertRegex(line, pattern)

    def test_the_mended_tree_passes(self):
        code, lines = run({"core/B.cpp": '#include "core/B.h"\n#include <string>\n'
                                         'int b() { return int(std::string("b").size()); }\n'})
        self.assertEqual((code, lines), (0, ["2 sources and 1 headers of 1 areas compile on their own"]))

    def test_a_build_folder_it_cannot_read_ends_in_one_line(self):
        code, lines = run({}, configure=False)
        self.assertEqual(code, 2)
        self.assertEqual(len(lines), 1)
        self.assertRegex(lines[0], r"^compiles alone: the check could not read .*build: ")


if __name__ == "__main__":
    unittest.main()
