#!/usr/bin/env python3
"""Runs scripts/check-layering.py on small trees of CMake files: a clean one, and one fault each."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layering.py")

# bottom-up: low, mid, top; mid holds two libraries, mid/a and mid/b, and low an interface-only
# library of its own whose headers sit below low/include. tests/ and tools/ hold programs.
BASE = {
    "CMakeLists.txt": "set(VORNIK_AREAS\n  low   # comment\n  mid\n  top\n)\ninclude(Build)\n",
    "cmake/Build.cmake": "function(vornik_library name)\n"
                         "  cmake_parse_arguments(ARG \"QT\" \"\" \"SOURCES;DEPS\" ${ARGN})\n"
                         "  add_library(vornik_${name} STATIC ${ARG_SOURCES})\n"
                         "  target_include_directories(vornik_${name} PUBLIC \"${CMAKE_SOURCE_DIR}\")\n"
                         "  target_link_libraries(vornik_${name} PUBLIC ${ARG_DEPS})\n"
                         "endfunction()\n"
                         "function(vornik_test name)\n"
                         "  cmake_parse_arguments(ARG \"\" \"\" \"SOURCES;DEPS\" ${ARGN})\n"
                         "  add_executable(${name} ${ARG_SOURCES})\n"
                         "  target_link_libraries(${name} PRIVATE ${ARG_DEPS})\n"
                         "endfunction()\n",
    "low/CMakeLists.txt": "vornik_library(low SOURCES Low.cpp DEPS Qt6::Core)\n",
    "low/Low.h": "#pragma once\n",
    "low/api/CMakeLists.txt": "add_library(low_api INTERFACE)\n"
                              "target_include_directories(low_api INTERFACE \"${CMAKE_CURRENT_SOURCE_DIR}/include\")\n",
    "low/api/include/api/Api.h": "#pragma once\n",
    "mid/CMakeLists.txt": "add_subdirectory(a)\nadd_subdirectory(b)\n",
    "mid/a/CMakeLists.txt": "vornik_library(mid_a QT SOURCES A.cpp\n  DEPS vornik_low)\n",
    "mid/a/A.cpp": '#include "mid/a/A.h"\n#include "low/Low.h"\n#include "A.h"\n',
    "mid/a/A.h": "#pragma once\n",
    "mid/b/CMakeLists.txt": "set(B_DEPS vornik_mid_a)\nvornik_library(mid_b SOURCES B.cpp DEPS ${B_DEPS})\n",
    "mid/b/B.cpp": '#include "mid/a/A.h"\n#include "low/Low.h"\n',
    "top/CMakeLists.txt": "vornik_library(top SOURCES T.cpp DEPS vornik_mid_b)\n"
                          "add_executable(tool main.cpp)\ntarget_link_libraries(tool PRIVATE vornik_top)\n",
    "top/T.cpp": '#include "mid/a/A.h"\n',
    "tests/CMakeLists.txt": "foreach(part IN ITEMS mid)\n  vornik_test(${part}_tests SOURCES ${part}/Test.cpp DEPS vornik_${part}_b)\n"
                            "endforeach()\n",
    "tests/mid/Test.cpp": '#include "mid/b/B.h"\n#include "tests/mid/Helper.h"\n',
    "tests/mid/Helper.h": '#include "low/Low.h"\n',
    "mid/b/B.h": "#pragma once\n",
    "tools/CMakeLists.txt": "file(GLOB TOOL_SOURCES CONFIGURE_DEPENDS \"${CMAKE_CURRENT_SOURCE_DIR}/*.cpp\")\n"
                            "add_executable(lister ${TOOL_SOURCES})\n"
                            "target_link_libraries(lister PRIVATE low_api)\n",
    "tools/lister.cpp": '#include "api/Api.h"\n',
}


def run(changes):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**BASE, **changes}.items():
            if text is None:
                continue
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        result = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return result.returncode, result.stdout.splitlines()


class CheckLayeringTest(unittest.TestCase):
    def test_layered_tree_passes(self):
        self.assertEqual(run({}), (0, []))

    def test_faults_give_one_line_each(self):
        cases = [
            ("a folder circle through a link of the lower folder",
             {"low/CMakeLists.txt": "vornik_library(low SOURCES Low.cpp)\n"
                                    "target_link_libraries(vornik_low PRIVATE vornik_top)\n"},
             ["layering: vornik_low in low links vornik_top in top, which links back through "
              "vornik_top -> vornik_mid_b, vornik_mid_a -> vornik_low",
              "layering: vornik_mid_a in mid links vornik_low in low, which links back through "
              "vornik_low -> vornik_top, vornik_top -> vornik_mid_b",
              "layering: vornik_top in top links vornik_mid_b in mid, which links back through "
              "vornik_mid_a -> vornik_low, vornik_low -> vornik_top"]),
            ("a link to a later folder without a circle",
             {"CMakeLists.txt": "set(VORNIK_AREAS low top mid)\ninclude(Build)\n"},
             ["layering: vornik_top in top links vornik_mid_b in mid, which comes later in VORNIK_AREAS"]),
            ("an include past the links",
             {"mid/a/A.cpp": BASE["mid/a/A.cpp"] + '#include "top/T.h"\n', "top/T.h": "#pragma once\n"},
             ['layering: mid/a/A.cpp includes "top/T.h" of vornik_top, which vornik_mid_a does not link']),
            ("an include of a sibling library that is not linked",
             {"mid/a/A.cpp": '#include "mid/b/B.h"\n'},
             ['layering: mid/a/A.cpp includes "mid/b/B.h" of vornik_mid_b, which vornik_mid_a does not link']),
            ("an include that a sibling of the same folder links, but not the including library",
             {"mid/b/CMakeLists.txt": "vornik_library(mid_b SOURCES B.cpp DEPS vornik_mid_a)\n"
                                      "vornik_library(mid_c SOURCES C.cpp)\n",
              "mid/b/C.cpp": '#include "low/Low.h"\n'},
             ['layering: mid/b/C.cpp includes "low/Low.h" of vornik_low, which vornik_mid_c does not link']),
            ("a private link of a linked library is not passed on",
             {"mid/a/CMakeLists.txt": "vornik_library(mid_a SOURCES A.cpp)\n"
                                      "target_link_libraries(vornik_mid_a PRIVATE vornik_low)\n"},
             ['layering: mid/b/B.cpp includes "low/Low.h" of vornik_low, which vornik_mid_b does not link',
              'layering: tests/mid/Helper.h includes "low/Low.h" of vornik_low, which mid_tests does not link']),
            ("an include found below the include folder of a library that is not linked",
             {"mid/a/A.cpp": BASE["mid/a/A.cpp"] + '#include "api/Api.h"\n'},
             ['layering: mid/a/A.cpp includes "api/Api.h" of low_api, which vornik_mid_a does not link']),
            ("a test program that does not link what it includes",
             {"tests/CMakeLists.txt": "vornik_test(mid_tests SOURCES mid/Test.cpp DEPS vornik_mid_a)\n"},
             ['layering: tests/mid/Test.cpp includes "mid/b/B.h" of vornik_mid_b, which mid_tests does not link']),
            ("a tool that does not link what it includes",
             {"tools/lister.cpp": '#include "api/Api.h"\n#include "top/T.h"\n', "top/T.h": "#pragma once\n"},
             ['layering: tools/lister.cpp includes "top/T.h" of vornik_top, which lister does not link']),
            ("no area list", {"CMakeLists.txt": "project(x)\n"},
             ["layering: CMakeLists.txt does not set VORNIK_AREAS"]),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                code, lines = run(changes)
                self.assertEqual(lines, expected)
                self.assertEqual(code, 1 if expected else 0)


if __name__ == "__main__":
    unittest.main()
