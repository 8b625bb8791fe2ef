#!/usr/bin/env python3
"""Runs scripts/check-namespaces.py on small trees, configured as the tree is (with
cmake/VornikLayers.cmake, whose vornik-layers.json holds the areas): one whose table matches its
code, one planted drift each, and the table (docs/namespaces.md) written from the code."""

import os
import subprocess
import sys
import tempfile
import unittest

import dead_code
import small_tree

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-namespaces.py")
MODULES = os.path.normpath(os.path.join(HERE, "..", "..", "cmake"))
TOP = ('cmake_minimum_required(VERSION 3.25)\nproject(names NONE)\nlist(APPEND CMAKE_MODULE_PATH "%s")\n'
       'include(VornikLayers)\nset(VORNIK_AREAS\n  core\n  image   # codecs (and surfaces)\n  platform\n  app\n)\n'
       % MODULES)
HEADER = "| Namespace | For | Opened in |\n|---|---|---|\n"
TABLE_FILE = "docs/namespaces.md"
MEND = ": python3 scripts/check-namespaces.py --write "
USING = ("'using namespace {};' outside a function in a header: each file that includes it, and each later file "
         "of its unity batch, leans on it (qualify the names, or move it into a function)")
TABLE = {
    "Vornik": "| `Vornik` | the program | `app/` |\n",
    "Zelk": "| `Zelk` | the root of the services | `core/` |\n",
    "Zelk::Core": "| `Zelk::Core` | the services | `core/`, `image/`, `app/` |\n",
    "Zelk::Image": "| `Zelk::Image` | image surfaces | `image/` |\n",
    "mi::base": "| `mi::base` | published names | `platform/mdl_runtime/`, `app/` |\n",
}


def table(rows=TABLE):
    return "# Namespaces\n\nIntro.\n\n" + HEADER + "".join(rows.values()) + "\nAfter the table.\n"


# Zelk::Core is opened in two files of core/ (once inside Zelk, which that file opens too) and in
# one each of image/ and app/; every other namespace word below is an inner namespace (inline
# ones too), a comment, a string, a using-directive, an alias, an anonymous namespace or a
# test's or a tool's (in a build folder too).
BASE = {
    "CMakeLists.txt": TOP,
    TABLE_FILE: table(),
    "core/Log.h": "#pragma once\nnamespace Zelk::Core {\nclass LogMgr;\n}\nnamespace Zelk::Core::Log {\n}\n",
    "core/Url.cpp": "namespace Zelk {\nnamespace Core {\nnamespace {\nint x;\n}\n}\n}\nnamespace Alias = Zelk::Core;\n",
    "image/Codec.cpp": "// namespace Zelk::Codec {\nusing namespace Zelk::Core;\nconst char* s = \"namespace Q {\";\n"
                       "namespace Zelk::inline Image {\nnamespace Checks {\n}\n}\nnamespace Zelk::Core { }\n",
    "app/Main.cpp": "namespace Vornik {\n}\nnamespace Zelk::Core {\n}\nnamespace mi::base::detail { }\n",
    "platform/mdl_runtime/Base.h": "#pragma once\nnamespace mi::base {\ninline namespace v1 {\n}\n}\n",
    "tests/core/LogTest.cpp": "namespace VornikTest {\n}\nnamespace Zelk::Core::Testing {\n}\n",
    "tools/mdl-load/Load.cpp": "namespace Tools {\n}\n",
    "build/moc_Main.cpp": "namespace Moc {\n}\n",
}


def run(changes, write=False, configure=True):
    """Writes the tree, configures it into its build/ and checks that build folder (after writing
    its table when asked); answers the exit code, the output and the table's file."""
    with tempfile.TemporaryDirectory() as root:
        build = small_tree.configured_tree(root, {**BASE, **changes}, configure)
        if write:
            written = subprocess.run([sys.executable, SCRIPT, "--write", build], capture_output=True, text=True)
            assert written.returncode == 0 and not written.stdout, written.stdout
        result = subprocess.run([sys.executable, SCRIPT, build], capture_output=True, text=True)
        written = os.path.join(root, TABLE_FILE)
        with open(written, encoding="utf-8") if os.path.exists(written) else open(os.devnull) as f:
            return result.returncode, result.stdout, f.read()


class CheckNamespacesTest(unittest.TestCase):
    def test_a_table_that_matches_the_code_passes(self):
        # One more file of a folder a row names changes no row: a cell holds folders, not counts.
        for label, changes in {"the tree": {},
                               "more files of the last folder": {"app/Second.cpp": "namespace Zelk::Core {\n}\n",
                                                                 "app/Third.cpp": "namespace Zelk::Core {\n}\n"}}.items():
            with self.subTest(label):
                self.assertEqual(run(changes)[:2], (0, ""))

    def test_a_table_that_drifted_from_the_code_fails_in_one_line(self):
        cases = {
            "a namespace the table lacks": (
                {"image/Png.h": "namespace Zelk::Png::Detail {\n}\n"},
                "namespace 'Zelk::Png' (opened in `image/`) has no row in the namespace table of docs/namespaces.md"
                + MEND + "writes it"),
            "a row the code no longer opens": (
                {"app/Main.cpp": "namespace Zelk::Core {\n}\nnamespace mi::base { }\n"},
                "the namespace table's row 'Vornik' names a namespace no file of the product opens" + MEND + "takes it out"),
            "a row of an inner namespace": (
                {TABLE_FILE: table({**TABLE, "Zelk::Core::Log": "| `Zelk::Core::Log` | logs | `core/` |\n"})},
                "the namespace table's row 'Zelk::Core::Log' names an inner namespace, which counts to the row "
                "'Zelk::Core'" + MEND + "takes it out"),
            "a folder the row lacks": (
                {"image/Base.h": "namespace mi::base {\n}\n"},
                "the namespace table's row 'mi::base' gives `platform/mdl_runtime/`, `app/`; "
                "the product opens it in `image/`, `platform/mdl_runtime/`, `app/`" + MEND + "writes it"),
            "a .cc file": (
                {"core/Base.cc": "namespace mi::base {\n}\n"},
                "the namespace table's row 'mi::base' gives `platform/mdl_runtime/`, `app/`; "
                "the product opens it in `core/`, `platform/mdl_runtime/`, `app/`" + MEND + "writes it"),
            "an .inc file": (
                {"core/Table.inc": "namespace Zelk::Image {\n}\n"},
                "the namespace table's row 'Zelk::Image' gives `image/`; "
                "the product opens it in `core/`, `image/`" + MEND + "writes it"),
            "a folder outside the areas and the root folder": (
                {"extras/Extra.h": "namespace Vornik {\n}\n", "Root.cpp": "namespace Vornik {\n}\n"},
                "the namespace table's row 'Vornik' gives `app/`; "
                "the product opens it in `app/`, `extras/`, the root folder" + MEND + "writes it"),
            "a row that does not say what its namespace is for": (
                {TABLE_FILE: table({**TABLE, "Vornik": "| `Vornik` |  | `app/` |\n"})},
                "the namespace table's row 'Vornik' does not say what the namespace is for"),
        }
        for label, (changes, line) in cases.items():
            with self.subTest(label):
                code, out, _ = run(changes)
                self.assertEqual((code, out), (1, line + "\n"))

    def test_a_namespace_and_a_using_directive_are_read_where_the_preprocessor_keeps_them(self):
        dropped = {**dead_code.planted(dead_code.DROPPED, "image/Dropped{}.cpp", "namespace Zelk::Dropped{} { }"),
                   **dead_code.planted(dead_code.DROPPED, "image/Dropped{}.h", "using namespace Zelk::Core;")}
        self.assertEqual(run(dropped)[:2], (0, ""))
        kept = {**dead_code.planted(dead_code.KEPT, "image/Kept{}.cpp", "namespace Zelk::Kept{} { }"),
                **dead_code.planted(dead_code.KEPT, "image/Kept{}.h", "using namespace Zelk::Core;")}
        rows = range(len(dead_code.KEPT))
        code, out, _ = run(kept)
        self.assertEqual(out.splitlines(),
                         [f"namespace 'Zelk::Kept{i}' (opened in `image/`) has no row in the namespace table of "
                          f"docs/namespaces.md{MEND}writes it" for i in rows]
                         + [f"image/Kept{i}.h:{dead_code.line_of(dead_code.KEPT, i)}: {USING.format('Zelk::Core')}"
                            for i in rows])
        self.assertEqual(code, 1)

    def test_a_using_directive_outside_a_function_in_a_header_of_the_tree_fails_naming_its_line(self):
        # Inside a function or a class, in a source file, as a using-declaration or an alias, or as
        # text, it reaches no other file.
        passing = {
            "core/Scoped.h": "#pragma once\nnamespace Zelk::Core {\ninline int f()\n{\n    using namespace std;\n"
                             "    return 0;\n}\nstruct S\n{\n    void g() { using namespace std::literals; }\n};\n"
                             "inline auto h = [] { using namespace std; };\nusing std::size_t;\n"
                             "namespace Chrono = std::chrono;\n}\n// using namespace std;\n"
                             'inline const char* text = "using namespace std;";\n',
        }
        self.assertEqual(run(passing)[:2], (0, ""))
        faults = {
            "core/Global.h": ("#pragma once\n#include <string>\n\nusing namespace std;\n", 4, "std"),
            "image/Inner.hpp": ("namespace Zelk::Image {\nnamespace {\nusing namespace ::Zelk :: Core;\n}\n}\n", 3,
                                "::Zelk::Core"),
            "tests/core/Fixture.h": ("#pragma once\nusing namespace Zelk::Core;\n", 2, "Zelk::Core"),
            "tools/mdl-load/Load.h": ('extern "C" {\nusing namespace Tools;\n}\n', 2, "Tools"),
            "bench/Bench.inl": ("using namespace std::chrono;\n", 1, "std::chrono"),
        }
        code, out, _ = run({path: text for path, (text, _, _) in faults.items()})
        self.assertEqual(sorted(out.splitlines()),
                         sorted(f"{path}:{line}: {USING.format(name)}" for path, (_, line, name) in faults.items()))
        self.assertEqual(code, 1)

    def test_writing_the_table_keeps_each_rows_purpose_and_leaves_a_new_ones_to_write(self):
        stale = {key: row for key, row in TABLE.items() if key != "Vornik"}
        stale["Zelk::Core"] = "| `Zelk::Core` | the services | `core/` |\n"
        stale["Zelk::Gone"] = "| `Zelk::Gone` | long gone | `core/` |\n"
        code, out, text = run({TABLE_FILE: table(stale)}, write=True)
        self.assertEqual((code, out), (1, "the namespace table's row 'Vornik' does not say what the namespace is for\n"))
        self.assertEqual(text, table({**TABLE, "Vornik": "| `Vornik` |  | `app/` |\n"}))

    def test_a_tree_without_its_table_or_a_build_folder_fails_in_one_line(self):
        cases = {
            "no table": ({TABLE_FILE: "# Namespaces\n"}, True,
                         r"^namespaces: .*docs/namespaces.md holds no namespace table \(a line '\| Namespace .*'\)\n$"),
            "no table file": ({TABLE_FILE: None}, True,
                              r"^namespaces: cannot read .*docs/namespaces.md: No such file or directory\n$"),
            "an unconfigured build folder": ({}, False,
                                             r"^namespaces: cannot read the areas from .*vornik-layers.json "
                                             r"\(configure the build folder\): FileNotFoundError: .*\n$"),
        }
        for label, (changes, configure, line) in cases.items():
            with self.subTest(label):
                code, out, _ = run(changes, configure=configure)
                self.assertEqual(code, 2)
                self.assertRegex(out, line)


if __name__ == "__main__":
    unittest.main()
