#!/usr/bin/env python3
"""Runs scripts/check-layering.py on small CMake projects, configured as the tree is (with
cmake/VornikLayers.cmake): a clean one, and one fault each. One build folder is configured
once; each case rewrites the project and configures it again, which takes a tenth of that."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import dead_code
import small_tree

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-layering.py")
GENERATE = os.path.join(HERE, "..", "..", "scripts", "generate-sources.sh")
MODULES = os.path.normpath(os.path.join(HERE, "..", "..", "cmake"))

TOP = ("cmake_minimum_required(VERSION 3.25)\nproject(planted CXX)\n"
       'list(APPEND CMAKE_MODULE_PATH "${CMAKE_SOURCE_DIR}/cmake" "%s")\n' % MODULES)
SUBDIRS = ("foreach(area IN LISTS VORNIK_AREAS)\n  add_subdirectory(${area})\nendforeach()\n"
           "add_subdirectory(tests)\nadd_subdirectory(tools)\n")

# bottom-up: low, mid, top; mid holds two libraries, mid/a and mid/b, and low an interface-only
# library of its own whose headers sit below low/api/include. tests/ and tools/ hold programs.
# The root folder holds a build setting, which mid/a links.
ROOT = ("add_library(settings INTERFACE)\ntarget_compile_definitions(settings INTERFACE PLANTED=1)\n"
        "include(Build)\ninclude(VornikLayers)\n" + SUBDIRS)
BASE = {
    "CMakeLists.txt": TOP + "set(VORNIK_AREAS\n  low   # the bottom (what all link)\n  mid\n  top\n)\n"
                            "set(VORNIK_BUILD_SETTINGS settings)\n" + ROOT,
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
                         "endfunction()\n"
                         # a gathering as vornik_folder_sources does it: sorted, cut, handed up
                         "function(gather out)\n"
                         "  file(GLOB found CONFIGURE_DEPENDS \"${CMAKE_CURRENT_SOURCE_DIR}/*.cpp\"\n"
                         "       \"${CMAKE_CURRENT_SOURCE_DIR}/*.h\")\n"
                         "  list(TRANSFORM found PREPEND \"key|\")\n"
                         "  list(SORT found)\n"
                         "  list(TRANSFORM found REPLACE \"^key[|]\" \"\")\n"
                         "  set(${out} ${found} PARENT_SCOPE)\n"
                         "endfunction()\n",
    "low/CMakeLists.txt": "vornik_library(low SOURCES Low.cpp Low.h DEPS m)\nadd_subdirectory(api)\n",
    "low/Low.cpp": '#include "low/Low.h"\n',
    "low/Low.h": "#pragma once\n",
    "low/api/CMakeLists.txt": "add_library(low_api INTERFACE)\n"
                              "target_sources(low_api PRIVATE include/api/Api.h)\n"
                              "target_include_directories(low_api INTERFACE \"${CMAKE_CURRENT_SOURCE_DIR}/include\")\n",
    "low/api/include/api/Api.h": "#pragma once\n",
    "mid/CMakeLists.txt": "add_subdirectory(a)\nadd_subdirectory(b)\n",
    "mid/a/CMakeLists.txt": "vornik_library(mid_a QT SOURCES A.cpp A.h\n  DEPS vornik_low settings)\n",
    "mid/a/A.cpp": '#include "mid/a/A.h"\n#include "low/Low.h"\n#include "A.h"\n#include <string>\n',
    "mid/a/A.h": "#pragma once\n",
    "mid/b/CMakeLists.txt": "set(B_DEPS vornik_mid_a)\ngather(B_SOURCES)\n"
                            "vornik_library(mid_b SOURCES ${B_SOURCES} DEPS ${B_DEPS})\n",
    "mid/b/B.cpp": '#include "mid/a/A.h"\n#include "low/Low.h"\n',
    "mid/b/B.h": "#pragma once\n",
    "top/CMakeLists.txt": "vornik_library(top SOURCES T.cpp T.h DEPS vornik_mid_b)\n"
                          "add_executable(tool main.cpp)\ntarget_link_libraries(tool PRIVATE vornik_top)\n",
    "top/T.cpp": '#include "mid/a/A.h"\n',
    "top/T.h": "#pragma once\n",
    "top/main.cpp": '#include "top/T.h"\n',
    "tests/CMakeLists.txt": "foreach(part IN ITEMS mid)\n"
                            "  vornik_test(${part}_tests SOURCES ${part}/Test.cpp ${part}/Helper.h DEPS vornik_${part}_b)\n"
                            "endforeach()\n",
    "tests/mid/Test.cpp": '#include "mid/b/B.h"\n#include "tests/mid/Helper.h"\n',
    "tests/mid/Helper.h": '#include "low/Low.h"\n',
    "tools/CMakeLists.txt": "file(GLOB TOOL_SOURCES CONFIGURE_DEPENDS \"${CMAKE_CURRENT_SOURCE_DIR}/*.cpp\")\n"
                            "add_executable(lister ${TOOL_SOURCES})\n"
                            "target_include_directories(lister PRIVATE \"${CMAKE_SOURCE_DIR}\")\n"
                            "target_link_libraries(lister PRIVATE low_api)\n",
    "tools/lister.cpp": '#include "api/Api.h"\n',
}


def areas(order):
    """The top-level CMakeLists.txt of BASE with another area list."""
    return TOP + "set(VORNIK_AREAS %s)\nset(VORNIK_BUILD_SETTINGS settings)\n" % order + ROOT


def side(cmake, files=None):
    """Changes that add one more area, side/, between low/ and mid/, which no library links:
    a link of it to a later folder closes no circle."""
    changes = {"CMakeLists.txt": areas("low side mid top"), "side/CMakeLists.txt": cmake}
    changes.update(("side/" + name, text) for name, text in (files or {}).items())
    return changes


def write_tree(root, changes):
    shutil.rmtree(root, ignore_errors=True)
    small_tree.write_tree(root, {**BASE, **changes})


def check(build):
    result = subprocess.run([sys.executable, SCRIPT, build], capture_output=True, text=True)
    return result.returncode, result.stdout.splitlines()


# A header written into the build folder at configure time, including a file of a later folder;
# the build folder's real path stands for BUILD in the lines expected.
GENERATED = 'file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/Made.h" "#include \\"top/T.h\\"\\n")\n'
BUILD = "<build>"
# The source folder's real path, for files a target names by their absolute path.
SOURCE = "<source>"


class CheckLayeringTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.source = os.path.join(cls.folder.name, "source")
        cls.build = os.path.join(cls.folder.name, "build")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def configure(self, changes):
        write_tree(self.source, changes)
        done = subprocess.run(["cmake", "-S", self.source, "-B", self.build, "-G", "Ninja"],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        return check(self.build)

    def test_layered_tree_passes_from_a_build_configured_before_the_query(self):
        # The first configure of a folder runs before the query is in place: the check
        # configures it once more and reads what that writes.
        with tempfile.TemporaryDirectory() as folder:
            source, build = os.path.join(folder, "source"), os.path.join(folder, "build")
            write_tree(source, {})
            subprocess.run(["cmake", "-S", source, "-B", build, "-G", "Ninja"], capture_output=True, check=True)
            self.assertEqual(check(build), (0, []))

    def test_layered_tree_passes_from_a_build_named_through_a_symbolic_link(self):
        # The build sits inside the checkout, as build/ does, and a target lists a file the
        # build makes: named through a link to the checkout, it is still the build's.
        made = ('file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/Made.cpp" "#include \\"top/T.h\\"\\n")\n'
                'target_sources(vornik_top PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/Made.cpp")\n')
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "source")
            write_tree(source, {"top/CMakeLists.txt": BASE["top/CMakeLists.txt"] + made})
            for _ in range(2):  # the second configure answers the query
                subprocess.run(["cmake", "-S", source, "-B", os.path.join(source, "build"), "-G", "Ninja"],
                               capture_output=True, check=True)
            os.symlink(source, os.path.join(folder, "link"))
            self.assertEqual(check(os.path.join(folder, "link", "build")), (0, []))

    def test_a_build_folder_the_check_cannot_read_ends_in_one_line(self):
        # A damaged vornik-layers.json, and one an older build wrote.
        for text in ("{", '{"areas": ["low"], "targets": {}}'):
            with self.subTest(text):
                self.configure({})
                with open(os.path.join(self.build, "vornik-layers.json"), "w", encoding="utf-8") as f:
                    f.write(text)
                code, lines = check(self.build)
                self.assertEqual(code, 2)
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("layering: the check could not read "), lines)
        # A folder configured, not built: a file the build makes that is not there yet would
        # be a pass on less than the build compiles.
        self.configure({"top/CMakeLists.txt": BASE["top/CMakeLists.txt"]
                        + 'add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/Made.cpp"\n'
                          '  COMMAND "${CMAKE_COMMAND}" -E touch "${CMAKE_CURRENT_BINARY_DIR}/Made.cpp")\n'
                          'target_sources(vornik_top PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/Made.cpp")\n'})
        code, lines = check(self.build)
        self.assertEqual((code, len(lines)), (2, 1), lines)
        self.assertRegex(lines[0], r"^layering: the check could not read (.*): 1 files the build makes are not made "
                                   r"yet \(.*/top/Made.cpp\): make them with scripts/generate-sources.sh \1, or build it$")
        # The step that line names makes them, and nothing the check does not read.
        made = subprocess.run(["bash", GENERATE, self.build], capture_output=True, text=True)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        self.assertEqual(check(self.build), (0, []))
        self.assertFalse(os.path.exists(os.path.join(self.build, "top", "libvornik_top.a")))

    def test_faults_give_one_line_each(self):
        cases = [
            ("the layered tree", {}, []),
            ("a folder circle through a link of the lower folder",
             {"low/CMakeLists.txt": "vornik_library(low SOURCES Low.cpp Low.h)\nadd_subdirectory(api)\n"
                                    "target_link_libraries(vornik_low PRIVATE vornik_top)\n"},
             ["layering: vornik_low in low links vornik_top in top: top comes later in VORNIK_AREAS, and closes a "
              "circle of folders: it links back through vornik_top -> vornik_mid_b, vornik_mid_a -> vornik_low"]),
            ("a link to a later folder inside a condition",
             side("vornik_library(side SOURCES Side.cpp)\n"
                  "target_link_libraries(vornik_side PRIVATE $<$<PLATFORM_ID:Linux>:vornik_top>)\n",
                  {"Side.cpp": "\n"}),
             ["layering: vornik_side in side links vornik_top in top: top comes later in VORNIK_AREAS"]),
            ("a link to a later folder passed on for the build alone",
             side("add_library(side_face INTERFACE)\n"
                  "target_link_libraries(side_face INTERFACE $<BUILD_INTERFACE:vornik_top>)\n"),
             ["layering: side_face in side links vornik_top in top: top comes later in VORNIK_AREAS"]),
            ("objects of a later folder inside a condition",
             side("vornik_library(side SOURCES Side.cpp)\n"
                  "target_sources(vornik_side PRIVATE $<$<BOOL:1>:$<TARGET_OBJECTS:top_objects>>)\n",
                  {"Side.cpp": "\n"}) | {"top/CMakeLists.txt": BASE["top/CMakeLists.txt"]
                                               + "add_library(top_objects OBJECT Objects.cpp)\n",
                                         "top/Objects.cpp": "\n"},
             ["layering: vornik_side in side links top_objects in top: top comes later in VORNIK_AREAS"]),
            ("an include of what a link inside a condition brings",
             {"mid/b/CMakeLists.txt": BASE["mid/b/CMakeLists.txt"].replace(
                 "set(B_DEPS vornik_mid_a)", "set(B_DEPS $<BUILD_INTERFACE:vornik_mid_a>)")},
             []),
            ("a link to a later folder without a circle",
             {"CMakeLists.txt": areas("low top mid")},
             ["layering: vornik_top in top links vornik_mid_b in mid/b: mid comes later in VORNIK_AREAS"]),
            ("two libraries of one folder linking each other",
             {"mid/a/CMakeLists.txt": "vornik_library(mid_a SOURCES A.cpp A.h DEPS vornik_low vornik_mid_b)\n",
              "mid/a/A.cpp": BASE["mid/a/A.cpp"] + '#include "mid/b/B.h"\n'},
             ["layering: vornik_mid_a, vornik_mid_b link each other: vornik_mid_a -> vornik_mid_b -> vornik_mid_a"]),
            ("a link between two stand-ins of platform/",
             {"CMakeLists.txt": areas("low platform mid top"),
              "platform/CMakeLists.txt": "add_subdirectory(one)\nadd_subdirectory(two)\n",
              "platform/one/CMakeLists.txt": "vornik_library(one SOURCES One.cpp DEPS vornik_low)\n",
              "platform/one/One.cpp": '#include "low/Low.h"\n',
              "platform/two/CMakeLists.txt": "vornik_library(two SOURCES Two.cpp DEPS vornik_one)\n",
              "platform/two/Two.cpp": "\n"},
             ["layering: vornik_two in platform/two links vornik_one in platform/one: "
              "the stand-ins of platform/ link none of each other"]),
            ("a product library linking a library of tests/, whose programs link it back",
             {"tests/CMakeLists.txt": BASE["tests/CMakeLists.txt"] + "add_library(test_support STATIC Support.cpp)\n"
                                      "vornik_test(top_tests SOURCES top/Test.cpp DEPS vornik_top)\n",
              "tests/Support.cpp": "\n",
              "tests/top/Test.cpp": '#include "top/T.h"\n',
              "top/CMakeLists.txt": BASE["top/CMakeLists.txt"] + "target_link_libraries(vornik_top PRIVATE test_support)\n"},
             ["layering: vornik_top in top links test_support in tests: tests is not a folder of VORNIK_AREAS"]),
            ("a folder outside the area list, linked back by the areas",
             {"CMakeLists.txt": BASE["CMakeLists.txt"] + "add_subdirectory(it)\n",
              "it/CMakeLists.txt": "vornik_library(it SOURCES It.cpp DEPS vornik_top)\n",
              "it/It.cpp": '#include "top/T.h"\n',
              "low/CMakeLists.txt": "vornik_library(low SOURCES Low.cpp Low.h DEPS vornik_it)\nadd_subdirectory(api)\n"},
             ["layering: vornik_low in low links vornik_it in it: it is not a folder of VORNIK_AREAS"]),
            ("an INTERFACE library linking a later folder",
             side("add_library(side_face INTERFACE)\ntarget_link_libraries(side_face INTERFACE vornik_top)\n"),
             ["layering: side_face in side links vornik_top in top: top comes later in VORNIK_AREAS"]),
            ("a static library passing on a link to a later folder that it does not link itself",
             side("vornik_library(side SOURCES Side.cpp)\ntarget_link_libraries(vornik_side INTERFACE vornik_top)\n",
                  {"Side.cpp": "\n"}),
             ["layering: vornik_side in side links vornik_top in top: top comes later in VORNIK_AREAS"]),
            ("a library of the root folder that is no build setting",
             {"CMakeLists.txt": BASE["CMakeLists.txt"] + "add_library(shared STATIC Shared.cpp)\n",
              "Shared.cpp": "\n",
              "mid/a/CMakeLists.txt": "vornik_library(mid_a SOURCES A.cpp A.h DEPS vornik_low settings shared)\n"},
             ["layering: vornik_mid_a in mid/a links shared in the root folder: the root folder is not a folder of "
              "VORNIK_AREAS, and VORNIK_BUILD_SETTINGS does not list shared"]),
            ("a build setting linking a library of the areas",
             {"CMakeLists.txt": BASE["CMakeLists.txt"] + "target_link_libraries(settings INTERFACE vornik_low)\n"},
             ["layering: settings in the root folder links vornik_low in low: a build setting links only build "
              "settings and outside libraries"]),
            ("a build setting of another folder",
             {"CMakeLists.txt": BASE["CMakeLists.txt"].replace("VORNIK_BUILD_SETTINGS settings",
                                                               "VORNIK_BUILD_SETTINGS settings vornik_low")},
             ["layering: VORNIK_BUILD_SETTINGS lists vornik_low, which is no library of the root folder"]),
            ("product code including a header that only a test program lists",
             {"mid/a/A.cpp": BASE["mid/a/A.cpp"] + '#include "tests/mid/Helper.h"\n'},
             ['layering: mid/a/A.cpp includes "tests/mid/Helper.h", which only programs list (mid_tests): '
              "product code includes no file of a program"]),
            ("an include past the links",
             {"mid/a/A.cpp": BASE["mid/a/A.cpp"] + '#include "top/T.h"\n'},
             ['layering: mid/a/A.cpp includes "top/T.h" of vornik_top, which vornik_mid_a does not link']),
            ('a "../" include past the links',
             {"mid/a/A.cpp": BASE["mid/a/A.cpp"] + '#include "../../top/T.h"\n'},
             ['layering: mid/a/A.cpp includes "../../top/T.h" of vornik_top, which vornik_mid_a does not link']),
            ("an include past the links that climbs out of the checkout and back in",
             {"mid/a/A.cpp": BASE["mid/a/A.cpp"] + '#include "../../../source/top/T.h"\n'},
             ['layering: mid/a/A.cpp includes "../../../source/top/T.h" of vornik_top, which vornik_mid_a does not link']),
            ("a <...> include of a file of the tree past the links",
             {"mid/a/A.cpp": BASE["mid/a/A.cpp"] + "#include <top/T.h>\n"},
             ["layering: mid/a/A.cpp includes <top/T.h> of vornik_top, which vornik_mid_a does not link"]),
            ("an include of a sibling library that is not linked",
             {"mid/a/A.cpp": '#include "mid/b/B.h"\n'},
             ['layering: mid/a/A.cpp includes "mid/b/B.h" of vornik_mid_b, which vornik_mid_a does not link']),
            ("an include that a sibling of the same folder links, but not the including library",
             {"mid/b/CMakeLists.txt": "vornik_library(mid_b SOURCES B.cpp B.h DEPS vornik_mid_a)\n"
                                      "vornik_library(mid_c SOURCES C.cpp)\n",
              "mid/b/C.cpp": '#include "low/Low.h"\n'},
             ['layering: mid/b/C.cpp includes "low/Low.h" of vornik_low, which vornik_mid_c does not link']),
            ("an include past the links in a file that a function hands up through PARENT_SCOPE",
             {"mid/b/Gathered.cpp": '#include "top/T.h"\n'},
             ['layering: mid/b/Gathered.cpp includes "top/T.h" of vornik_top, which vornik_mid_b does not link']),
            ("a private link of a linked library is not passed on",
             {"mid/a/CMakeLists.txt": "vornik_library(mid_a SOURCES A.cpp A.h)\n"
                                      "target_link_libraries(vornik_mid_a PRIVATE vornik_low)\n"},
             ['layering: tests/mid/Helper.h includes "low/Low.h" of vornik_low, which mid_tests does not link',
              'layering: mid/b/B.cpp includes "low/Low.h" of vornik_low, which vornik_mid_b does not link']),
            ("an include found through an include folder of a library that is not linked",
             {"mid/a/CMakeLists.txt": BASE["mid/a/CMakeLists.txt"]
                 + "target_include_directories(vornik_mid_a PRIVATE \"${CMAKE_SOURCE_DIR}/low/api/include\")\n",
              "mid/a/A.cpp": BASE["mid/a/A.cpp"] + '#include "api/Api.h"\n'},
             ['layering: mid/a/A.cpp includes "api/Api.h" of low_api, which vornik_mid_a does not link']),
            ("a header the build generates, found on the include path, counts where it is included",
             {"low/CMakeLists.txt": BASE["low/CMakeLists.txt"] + GENERATED
                 + 'target_include_directories(vornik_low PRIVATE "${CMAKE_CURRENT_BINARY_DIR}")\n',
              "low/Low.cpp": BASE["low/Low.cpp"] + '#include "Made.h"\n'},
             ['layering: %s/low/Made.h includes "top/T.h" of vornik_top, which vornik_low does not link' % BUILD]),
            ("a header the build generates, listed by its library",
             {"low/CMakeLists.txt": BASE["low/CMakeLists.txt"] + GENERATED
                 + 'target_sources(vornik_low PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/Made.h")\n'},
             ['layering: %s/low/Made.h includes "top/T.h" of vornik_top, which vornik_low does not link' % BUILD]),
            ("a header of an INTERFACE library counts where it is included",
             {"low/api/include/api/Api.h": '#include "low/Low.h"\n'},
             ['layering: low/api/include/api/Api.h includes "low/Low.h" of vornik_low, which lister does not link']),
            ("a header of an INTERFACE library of the areas is judged on its own links too",
             {"low/CMakeLists.txt": BASE["low/CMakeLists.txt"] + "add_library(low_face INTERFACE)\n"
                 "target_sources(low_face PRIVATE Face.h)\n"
                 "target_include_directories(low_face INTERFACE \"${CMAKE_SOURCE_DIR}\")\n",
              "low/Face.h": '#include "top/T.h"\n',
              "top/CMakeLists.txt": BASE["top/CMakeLists.txt"] + "target_link_libraries(vornik_top PRIVATE low_face)\n",
              "top/T.cpp": BASE["top/T.cpp"] + '#include "low/Face.h"\n'},
             ['layering: low/Face.h includes "top/T.h" of vornik_top, which low_face does not link']),
            ("a test helper with GoogleTest in a product library through an OBJECT library",
             {"mid/a/CMakeLists.txt": BASE["mid/a/CMakeLists.txt"] + "add_library(GTest::gtest INTERFACE IMPORTED)\n"
                 "add_library(mid_a_helpers OBJECT ../../tests/mid/Fake.cpp)\n"
                 "target_link_libraries(mid_a_helpers PRIVATE GTest::gtest)\n"
                 "target_sources(vornik_mid_a PRIVATE $<TARGET_OBJECTS:mid_a_helpers>)\n",
              "tests/mid/Fake.cpp": "#include <gtest/gtest.h>\n"},
             ["layering: mid_a_helpers in mid/a (its objects go into vornik_mid_a) links GTest::gtest: product "
              "code links no test framework",
              "layering: mid_a_helpers in mid/a (its objects go into vornik_mid_a) lists tests/mid/Fake.cpp: product "
              "code compiles no file of tests/, tools/ or bench/"]),
            ("a header of a later folder among a library's precompiled headers",
             {"mid/a/CMakeLists.txt": BASE["mid/a/CMakeLists.txt"]
                 + 'target_precompile_headers(vornik_mid_a PRIVATE "${CMAKE_SOURCE_DIR}/top/T.h")\n'},
             ["layering: vornik_mid_a's precompiled header includes \"%s/top/T.h\" of vornik_top, which vornik_mid_a "
              "does not link" % SOURCE]),
            ("GoogleTest among the precompiled headers a product library reuses from a holder",
             {"CMakeLists.txt": BASE["CMakeLists.txt"] + "add_library(shared_pch OBJECT Holder.cpp)\n"
                 "target_precompile_headers(shared_pch PRIVATE <string> <gtest/gtest.h>)\n"
                 "target_precompile_headers(vornik_low REUSE_FROM shared_pch)\n",
              "Holder.cpp": "\n"},
             ["layering: vornik_low's precompiled header includes <gtest/gtest.h>: product code includes no test "
              "framework"]),
            ("a header of a later folder forced in by an -include option",
             {"low/CMakeLists.txt": BASE["low/CMakeLists.txt"]
                 + 'target_compile_options(vornik_low PRIVATE -include "${CMAKE_SOURCE_DIR}/top/T.h")\n'},
             ["layering: vornik_low's -include option includes \"%s/top/T.h\" of vornik_top, which vornik_low "
              "does not link" % SOURCE]),
            ("an include past the links that the preprocessor drops (#if 0), beside one it keeps (#else)",
             {"mid/a/A.cpp": BASE["mid/a/A.cpp"] + '#if 0 // kept for reference\n#include "top/T.h"\n'
                                                   '#if 1\n#include "top/T.h"\n#endif\n#else\n#include "mid/b/B.h"\n'
                                                   "#endif\n"},
             ['layering: mid/a/A.cpp includes "mid/b/B.h" of vornik_mid_b, which vornik_mid_a does not link']),
            ("includes past the links where the preprocessor drops them",
             dead_code.planted(dead_code.DROPPED, "mid/b/Dropped{}.cpp", '#include "top/T.h"'), []),
            ("includes past the links where the preprocessor keeps them, each in one line",
             dead_code.planted(dead_code.KEPT, "mid/b/Kept{}.cpp", '#include "top/T.h"'),
             ['layering: mid/b/Kept%d.cpp includes "top/T.h" of vornik_top, which vornik_mid_b does not link' % i
              for i in range(len(dead_code.KEPT))]),
            ("a test program that does not link what it includes",
             {"tests/CMakeLists.txt": "vornik_test(mid_tests SOURCES mid/Test.cpp mid/Helper.h DEPS vornik_mid_a)\n"},
             ['layering: tests/mid/Test.cpp includes "mid/b/B.h" of vornik_mid_b, which mid_tests does not link']),
            ("a tool that does not link what it includes",
             {"tools/lister.cpp": '#include "api/Api.h"\n#include "top/T.h"\n'},
             ['layering: tools/lister.cpp includes "top/T.h" of vornik_top, which lister does not link']),
            ("a header that no target lists",
             {"top/Unlisted.h": "#pragma once\n", "tests/mid/Unlisted.h": "#pragma once\n"},
             ["layering: tests/mid/Unlisted.h is listed by no target",
              "layering: top/Unlisted.h is listed by no target"]),
            ("a library of files the build makes alone, which takes another's precompiled header",
             {"mid/CMakeLists.txt": BASE["mid/CMakeLists.txt"]
                 + 'file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/Made.cpp" "\\n")\n'
                   'add_library(vornik_mid_made STATIC "${CMAKE_CURRENT_BINARY_DIR}/Made.cpp")\n'
                   "add_library(vornik_mid_pch OBJECT Holder.cpp)\n"
                   "target_precompile_headers(vornik_mid_pch PRIVATE <string>)\n"
                   "target_precompile_headers(vornik_mid_made REUSE_FROM vornik_mid_pch)\n",
              "mid/Holder.cpp": "\n"},
             ["layering: vornik_mid_made (mid/CMakeLists.txt) lists no sources"]),
            ("a library with include folders of the tree and no sources",
             {"mid/CMakeLists.txt": BASE["mid/CMakeLists.txt"] + "add_library(vornik_mid_face INTERFACE)\n"
                 "target_include_directories(vornik_mid_face INTERFACE \"${CMAKE_SOURCE_DIR}\")\n"},
             ["layering: vornik_mid_face (mid/CMakeLists.txt) lists no sources"]),
            ("no area list",
             {"CMakeLists.txt": TOP + "include(VornikLayers)\n"},
             ["layering: CMakeLists.txt does not set VORNIK_AREAS"]),
        ]
        for name, changes, expected in cases:
            expected = [line.replace(BUILD, os.path.realpath(self.build)).replace(SOURCE, os.path.realpath(self.source))
                        for line in expected]
            with self.subTest(name):
                code, lines = self.configure(changes)
                self.assertEqual(lines, expected)
                self.assertEqual(code, 1 if expected else 0)


if __name__ == "__main__":
    unittest.main()
