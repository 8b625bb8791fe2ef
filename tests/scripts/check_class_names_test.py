#!/usr/bin/env python3
"""Runs scripts/check-class-names.py on small trees, configured as the tree is (with
cmake/VornikLayers.cmake, whose vornik-layers.json holds the areas): a clean one, and one
planted clash each."""

import os
import subprocess
import sys
import tempfile
import unittest

import dead_code
import small_tree

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-class-names.py")
MODULES = os.path.normpath(os.path.join(HERE, "..", "..", "cmake"))
TOP = 'cmake_minimum_required(VERSION 3.25)\nproject(names NONE)\nlist(APPEND CMAKE_MODULE_PATH "%s")\n' % MODULES

# Each name below is defined once at namespace scope; every other class of one of these names
# is nested, file-local, a specialisation, a declaration, text or in the same area. The areas
# are those of the top-level CMakeLists.txt (quarry/ only there), a comment in their list
# holding a closing parenthesis before the last.
BASE = {
    "CMakeLists.txt": TOP + "include(VornikLayers)\nset(VORNIK_AREAS\n  core      # log\n  data\n  image\n"
                            "  platform\n  cooker  quarry   # cooking (what the graphs become)\n  app\n)\n",
    "quarry/Stone.h": "#pragma once\nnamespace Zelk::Quarry {\nstruct Stone { };\n}\n",
    "tests/quarry/Stone.h": "#pragma once\nstruct Stone { };\n",
    "tests/cooker/Module.cpp": 'const char* module = u8R"mdl(mdl 1.7;\nexport struct TreeRoot { string s = "a"; };\n)mdl";\n',
    "core/Log.h": "#pragma once\nnamespace Zelk::Core {\nclass alignas(16) LogMgr final : public Base\n{\n"
                  "    struct Context { int level; };\n};\ntemplate <class T> struct Traits;\n"
                  "template <> struct Traits<LogMgr> { };\n}\n",
    "cooker/Cook.cpp": "namespace Zelk::Cooker {\nnamespace {\nstruct LogMgr { };\n}\n"
                       "class QuelmHandle;\nenum class LogMgr { A };\nvoid f(struct TreeRoot* t);\n"
                       "// struct TreeRoot {};\nconst char* text = \"struct TreeRoot {\";\n}\n",
    "cooker/Context.h": "#pragma once\nnamespace Zelk::Cooker {\nstruct CookContext\n{\n};\n}\n",
    "tests/cooker/Fixture.h": "#pragma once\nstruct CookContext : Base { };\n",
    "tests/data_model/Model.h": "#pragma once\nnamespace TestModel {\nstruct TreeRoot { };\n}\n",
    "data/Root.h": "#pragma once\nnamespace Zelk::Data {\nstruct TreeRoot { };\n}\n",
    "image/Outer.cpp": "namespace Zelk::Image {\nclass Outer { class TreeRoot; };\nclass Outer::TreeRoot { };\n}\n",
    "platform/quelm_engine/Handle.h": "#pragma once\nnamespace Vornik::QuelmCpu {\nclass QuelmHandle { };\n}\n",
    "build/moc_Handle.cpp": "namespace Other {\nclass QuelmHandle { };\n}\n",
    "krx/nimbrel/shader_library/shaders/include/basis.h": "struct CookContext { float3 t; };\n",
}


def run(changes, configure=True):
    """Writes the tree, configures it into its build/ and checks that build folder."""
    with tempfile.TemporaryDirectory() as root:
        build = small_tree.configured_tree(root, {**BASE, **changes}, configure)
        result = subprocess.run([sys.executable, SCRIPT, build], capture_output=True, text=True)
        return result.returncode, result.stdout


class CheckClassNamesTest(unittest.TestCase):
    def test_a_tree_with_each_name_in_one_area_passes(self):
        self.assertEqual(run({}), (0, ""))

    def test_a_name_defined_in_two_areas_fails_naming_both(self):
        cases = {
            "a header of another folder": ("image/Log.h", "namespace Zelk::Image {\nclass LogMgr\n{\n};\n}\n", "LogMgr"),
            "a class head with an attribute of nested parentheses":
                ("image/Pixel.h", "namespace Zelk::Image {\nstruct __attribute__((aligned(sizeof(long)))) LogMgr { };\n}\n",
                 "LogMgr"),
            "a source file's named namespace": ("app/Main.cpp", "namespace Vornik {\nstruct CookContext final { };\n}\n",
                                                "CookContext"),
            "the global namespace of a tool": ("tools/vornik-graph/Graph.h", "struct QuelmHandle : Base { };\n",
                                              "QuelmHandle"),
            "a second stand-in of platform/": ("platform/mdl_runtime/Handle.h",
                                               "namespace mi::base {\ntemplate <class T>\nclass QuelmHandle { };\n}\n",
                                               "QuelmHandle"),
            "an end-to-end test": ("tests/e2e/Root.h", "struct TreeRoot { };\n", "TreeRoot"),
            "a folder that only the area list names": ("quarry/Log.h", "struct LogMgr { };\n", "LogMgr"),
            "a folder listed after a comment holding a ')'": ("app/OutOfMemory.h", "struct LogMgr { };\n", "LogMgr"),
            "a .cc file": ("image/Log.cc", "namespace Zelk::Image {\nclass LogMgr { };\n}\n", "LogMgr"),
            "an .inc file": ("image/Log.inc", "struct LogMgr { };\n", "LogMgr"),
            "the root folder": ("Log.h", "struct LogMgr { };\n", "LogMgr"),
            "a folder outside the areas": ("extras/Log.h", "struct LogMgr { };\n", "LogMgr"),
            "a class defined by a qualified name": (
                "image/Log.cpp", "namespace Zelk::Image {\nclass LogMgr;\n}\nclass Zelk::Image::LogMgr final : Base { };\n",
                "LogMgr"),
            "a class defined by a name qualified from an enclosing namespace": (
                "image/Log.cpp", "namespace Zelk {\nclass Image::LogMgr { };\n}\nnamespace Zelk::Image { }\n", "LogMgr"),
        }
        for label, (path, text, name) in cases.items():
            with self.subTest(label):
                code, out = run({path: text})
                self.assertEqual(code, 1)
                self.assertEqual(len(out.splitlines()), 1, out)
                self.assertIn(f"class name '{name}' is defined in 2 areas", out)
                self.assertIn(f"({path})", out)

    def test_a_class_is_read_where_the_preprocessor_keeps_it(self):
        # A twin of core's LogMgr where the preprocessor drops it; Twin<n> of core/ where it keeps it.
        self.assertEqual(run(dead_code.planted(dead_code.DROPPED, "image/Dropped{}.h", "struct LogMgr { };")), (0, ""))
        twins = "".join(f"struct Twin{i} {{ }};\n" for i in range(len(dead_code.KEPT)))
        code, out = run({"core/Twins.h": twins, **dead_code.planted(dead_code.KEPT, "image/Kept{}.h", "struct Twin{} { };")})
        self.assertEqual(out.splitlines(), [f"class name 'Twin{i}' is defined in 2 areas: core (core/Twins.h), "
                                            f"image (image/Kept{i}.h)" for i in range(len(dead_code.KEPT))])
        self.assertEqual(code, 1)

    def test_a_tree_without_an_area_list_or_a_build_folder_fails_in_one_line(self):
        cases = {
            "no area list": (run({"CMakeLists.txt": TOP + "include(VornikLayers)\n"}),
                             r"^class names: .*CMakeLists.txt does not set VORNIK_AREAS\n$"),
            "an unconfigured build folder": (run({}, configure=False),
                                             r"^class names: cannot read the areas from .*vornik-layers.json "
                                             r"\(configure the build folder\): FileNotFoundError: .*\n$"),
        }
        for label, ((code, out), line) in cases.items():
            with self.subTest(label):
                self.assertEqual(code, 2)
                self.assertRegex(out, line)


if __name__ == "__main__":
    unittest.main()
