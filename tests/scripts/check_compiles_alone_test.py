#!/usr/bin/env python3
"""Runs scripts/check-compiles-alone.py on a small tree built in unity batches (configured as the
tree is, with cmake/VornikLayers.cmake, its library taking a precompiled header shared from a
holder target): files that compile only inside their batch, headers that do not compile alone,
the same tree mended, and the change-reading on a git checkout of it."""

import os
import re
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
       "set(VORNIK_AREAS core)\ninclude(VornikLayers)\n"
       "add_library(shared_pch OBJECT Holder.cpp)\ntarget_precompile_headers(shared_pch PRIVATE <string>)\n"
       "add_subdirectory(core)\nadd_subdirectory(tests)\n" % MODULES)
# A.cpp brings <string>, which B.cpp uses without including it: inside their batch both compile.
# Names.h is opened with by no source; C.cpp opens with <map>, which its header needs and lacks.
# The library takes <string> precompiled from the holder, as the tree's Qt libraries do; the test
# program links a library of headers alone and precompiles <map>.
BASE = {
    "CMakeLists.txt": TOP,
    "Holder.cpp": "",
    "core/CMakeLists.txt": "add_library(vornik_core STATIC A.cpp B.cpp C.cpp B.h C.h Names.h)\n"
                           'target_include_directories(vornik_core PUBLIC "${CMAKE_SOURCE_DIR}")\n'
                           "target_precompile_headers(vornik_core REUSE_FROM shared_pch)\n",
    "core/A.cpp": "#include <vector>\nstd::vector<int> a() { return {1}; }\n",
    "core/B.h": "#pragma once\nint b();\n",
    "core/B.cpp": '#include "core/B.h"\n#include <vector>\nint b() { return int(std::vector<int>(2).size()); }\n',
    "core/C.h": "#pragma once\nusing Table = std::map<int, int>;\n",
    "core/C.cpp": '// The table.\n#include <map>\n#include "core/C.h"\nTable c;\n',
    "core/Names.h": "#pragma once\n#include <vector>\nusing Names = std::vector<int>;\n",
    "tests/CMakeLists.txt": "add_library(test_support INTERFACE Support.h)\n"
                            "add_executable(core_tests Test.cpp Other.cpp)\n"
                            'target_include_directories(core_tests PRIVATE "${CMAKE_SOURCE_DIR}")\n'
                            "target_link_libraries(core_tests PRIVATE test_support)\n"
                            "target_precompile_headers(core_tests PRIVATE <map>)\n",
    "tests/Support.h": "#pragma once\n#include <vector>\ninline std::vector<int> support() { return {}; }\n",
    "tests/Test.cpp": '#include <vector>\n#include "core/B.h"\nint main() { return b(); }\n',
    "tests/Other.cpp": "#include <vector>\nstd::vector<int> other;\n",
}
# BASE with C.h mended: every file compiles on its own.
MENDED = {"core/C.h": "#pragma once\n#include <map>\nusing Table = std::map<int, int>;\n"}
WHOLE = "5 sources and 3 headers compile on their own (product 3+2, tools 0+0, bench 0+0, tests 2+1)"


def run(build, *options):
    result = subprocess.run([sys.executable, SCRIPT, "--stats", *options, build], capture_output=True, text=True)
    return result.returncode, result.stdout.splitlines()


def git(root, *args):
    subprocess.run(["git", "-C", root, "-c", "user.name=t", "-c", "user.email=t@t", *args],
                   check=True, capture_output=True)


class CheckCompilesAloneTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # One configured tree for the cases that change only the files' text.
        cls.folder = tempfile.TemporaryDirectory()
        cls.build = small_tree.configured_tree(cls.folder.name, {**BASE, **MENDED})

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def run_changed(self, changes):
        """The check of the whole mended tree with changes, the tree mended again after."""
        small_tree.write_tree(self.folder.name, changes)
        try:
            return run(self.build, "--all")
        finally:
            small_tree.write_tree(self.folder.name, {**BASE, **MENDED})

    def test_each_file_that_compiles_only_in_its_batch_is_named(self):
        batch = '#include "core/B.h"\nint b() { return int(std::vector<int>(2).size()); }\n'
        cases = [
            ("a header whose source opens with an angle include", {"core/C.h": BASE["core/C.h"]},
             [r"^compiles alone: core/C\.h does not compile on its own: .*map"]),
            ("a source of a library with a shared precompiled header, leaning on its batch",
             {"core/B.cpp": batch},
             [r"^compiles alone: core/B\.cpp does not compile on its own: .*vector"]),
            ("a header of that library that no source opens with, without its include",
             {"core/Names.h": "#pragma once\nusing Names = std::vector<int>;\n"},
             [r"^compiles alone: core/Names\.h does not compile on its own: .*vector"]),
            ("a header opened with only by a test program's source, whose precompiled header brings what it lacks",
             {"core/Names.h": "#pragma once\nusing Names = std::map<int, int>;\n",
              "tests/Other.cpp": '#include "core/Names.h"\nNames other;\n'},
             [r"^compiles alone: core/Names\.h does not compile on its own: .*map"]),
            ("a header of a library without sources, without its include",
             {"tests/Support.h": "#pragma once\ninline std::vector<int> support() { return {}; }\n"},
             [r"^compiles alone: tests/Support\.h does not compile on its own: .*vector"]),
            ("a test program's source leaning on its batch",
             {"tests/Other.cpp": "std::vector<int> other;\n"},
             [r"^compiles alone: tests/Other\.cpp does not compile on its own: .*vector"]),
        ]
        for label, changes, expected in cases:
            with self.subTest(label):
                code, lines = self.run_changed(changes)
                self.assertEqual(code, 1, lines)
                self.assertEqual(len(lines), len(expected), lines)
                for line, pattern in zip(lines, expected):
                    self.assertRegex(line, pattern)

    def test_the_mended_tree_passes(self):
        self.assertEqual(self.run_changed({}), (0, [WHOLE + "; checked: the whole tree (--all)"]))

    def test_a_build_folder_it_cannot_read_ends_in_one_line(self):
        with tempfile.TemporaryDirectory() as root:
            code, lines = run(small_tree.configured_tree(root, BASE, configure=False), "--all")
            self.assertEqual(code, 2)
            self.assertEqual(len(lines), 1)
            self.assertRegex(lines[0], r"^compiles alone: the check could not read .*build: ")

    def test_a_change_checks_the_files_it_reaches(self):
        with tempfile.TemporaryDirectory() as root:
            build = small_tree.configured_tree(root, {**BASE, **MENDED, ".gitignore": "build/\n"})
            code, lines = run(build)
            self.assertEqual(code, 0, lines)
            self.assertRegex(lines[0], r"^compiles alone: no main branch to compare with .*: "
                                       r"the whole tree is checked$")
            self.assertEqual(lines[1:], [WHOLE + "; checked: the whole tree (no main branch)"])
            git(root, "init", "-q", "-b", "main")
            git(root, "add", "-A")
            git(root, "commit", "-qm", "main")
            git(root, "checkout", "-qb", "change")
            since = r"changed since \w{10}"
            cases = [
                ("no change", {}, 0,
                 [r"^0 sources and 0 headers .*; checked: what the 0 files " + since + " reach$"]),
                ("a header: the sources that include it, the test's too",
                 {"core/B.h": "#pragma once\nint b(); // b\n"}, 0,
                 [r"^2 sources and 0 headers .*; checked: what the 1 files " + since + " reach$"]),
                ("a header made to lean on its includers", {"core/B.h": "#pragma once\nstd::vector<int> b();\n"}, 1,
                 [r"^compiles alone: core/B\.cpp does not compile on its own: .*vector",
                  r"^compiles alone: tests/Test\.cpp does not compile on its own: .*vector"]),
                ("a folder's file list: its targets' files", {"tests/CMakeLists.txt": BASE["tests/CMakeLists.txt"] + "# more\n"}, 0,
                 [r"^2 sources and 1 headers .*; checked: what the 1 files " + since + " reach, and the files of 2 "
                  r"targets whose lists changed or that link them$"]),
                ("a library's file list: the programs linking it too",
                 {"core/CMakeLists.txt": BASE["core/CMakeLists.txt"] + "# more\n",
                  "tests/CMakeLists.txt": BASE["tests/CMakeLists.txt"].replace("PRIVATE test_support", "PRIVATE test_support vornik_core")},
                 0, [r"^5 sources and 3 headers .*; checked: what the 2 files " + since + " reach, and the files of 3 "
                     r"targets whose lists changed or that link them$"]),
                ("the top file list", {"CMakeLists.txt": TOP + "# more\n"}, 0,
                 [re.escape(WHOLE) + r"; checked: the whole tree \(CMakeLists\.txt " + since + r"\)$"]),
            ]
            for label, changes, expected_code, expected in cases:
                with self.subTest(label):
                    git(root, "checkout", "-q", "--", ".")
                    small_tree.write_tree(root, changes)
                    code, lines = run(build)
                    self.assertEqual(code, expected_code, lines)
                    self.assertEqual(len(lines), len(expected), lines)
                    for line, pattern in zip(lines, expected):
                        self.assertRegex(line, pattern)


if __name__ == "__main__":
    unittest.main()
