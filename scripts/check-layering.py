#!/usr/bin/env python3
"""Checks that the top-level folders of the source tree are layers and that every target
includes only what it links, as the build itself states it.

Reads a configured build folder: the file API's code model (.cmake/api/v1/reply: each
target's sources and include folders), which CMake writes when the query
cmake/VornikLayers.cmake keeps in place is there, and vornik-layers.json beside it (the
top-level folders VORNIK_AREAS in their order, the root folder's build settings
VORNIK_BUILD_SETTINGS, each target's own links, those it passes on and the targets whose
objects it is built of, the INTERFACE libraries), written with their generator expressions
evaluated as the build evaluates them (a link inside $<$<PLATFORM_ID:Linux>:...> or
$<BUILD_INTERFACE:...>, a $<TARGET_OBJECTS:...> inside a condition). A build folder without a
reply is configured once more. It fails with one line per fault:
- a target of ours (library or program) that lists no file of the tree, except an INTERFACE
  library without include folders of the tree (compile definitions and outside libraries);
- a header of the folders the build reads (product, tests, tools, and the benchmarks when
  they are configured) that no target lists;
- a link of a library of the areas, its own or one it only passes on (INTERFACE, an INTERFACE
  library's links too), that breaks their order: to a library of a folder that VORNIK_AREAS
  does not list (tests/, tools/, a new folder, the root folder unless VORNIK_BUILD_SETTINGS
  lists the library), of a folder that comes later in it, or of another stand-in of platform/
  (each folder below platform/ stands in for an outside library of its own); for a link
  between two folders of the areas, the circle of folders it closes, if any, on its line;
- a link of a build setting to a library of ours that is no build setting, and a build
  setting that is no library of the root folder;
- a circle of links between targets that no such link explains (two libraries of one folder
  linking each other);
- a target of the areas (an OBJECT library whose objects go into a product library among them)
  that links GoogleTest or lists a file of tests/, tools/ or bench/: test code in the product;
- an #include, "..." or <...>, in a file a target lists of a file of the tree or of the build
  folder (a header the build generates), found beside the including file or on the target's
  include path and named by its real path, when neither the target itself nor a library it
  reaches lists that file. A target reaches what it links itself, in any scope, and what
  those pass on (PUBLIC or INTERFACE), level by level: the libraries whose usage requirements
  CMake hands it. A library built of another's objects ($<TARGET_OBJECTS:...>) counts as
  linking it. Only libraries that can be linked count (not programs or modules): a header that
  programs alone list (their test helpers) is judged only where product code (a target of the
  areas) includes it, which it never may. A file that only INTERFACE libraries list, or that
  the build generates and no target lists, is compiled where it is included: its includes
  count for the targets that include it; those of an INTERFACE library of the areas count for
  that library too (what it passes on is what it reaches), so that a header-only library of a
  lower folder including a later one fails even where only the later folder includes it.
  The headers a target's sources take without naming them count as includes of each of its
  sources: its precompiled headers (its own, or those of the holder it reuses them from) and
  the files of its -include options; a test framework's header among them in a target of the
  areas is test code in the product. Only what the preprocessor keeps is read, as the class-name
  and namespace checks read it (source_tree.live_text): a branch that a condition written as a
  literal drops (#if 0, #if false, the #else of #if 1, #elif 0, and what they hold) is not,
  both branches of any other condition are, and an #include in a comment or a string is none.

Usage: check-layering.py [--stats] [BUILD_FOLDER]   (default: build/ of the checkout holding
this script). --stats also prints what was judged and the links between folders. A failure
of the check itself (a build folder it cannot read, or one whose generated files are not made
yet: configured, not built, which scripts/generate-sources.sh mends) ends with one line and
exit code 2.
"""

import glob
import json
import os
import re
import shlex
import subprocess
import sys
from collections import deque

from source_tree import includes

HEADER_SUFFIXES = (".h", ".hpp", ".inl", ".inc")
# The files the build makes whose includes are read: C and C++ sources and headers.
TEXTS = HEADER_SUFFIXES + (".c", ".cc", ".cpp", ".cxx")
# The header CMake writes for a target's precompiled headers, forced into each of its sources.
PCH_HEADER = re.compile(r"[/\\]CMakeFiles[/\\]([^/\\]+)\.dir[/\\]cmake_pch\.hxx$")
# Headers of the test frameworks, which product code includes no more than it links them.
TEST_FRAMEWORK_HEADER = re.compile(r"^(gtest|gmock)/")
NOT_LINKED = {"EXECUTABLE", "MODULE_LIBRARY"}
QUERY = os.path.join(".cmake", "api", "v1", "query", "codemodel-v2")
REPLY = os.path.join(".cmake", "api", "v1", "reply")
LAYERS = "vornik-layers.json"
# How vornik-layers.json marks a target whose objects another is built of, among its sources.
OBJECTS = "vornik-objects:"
# Outside libraries that are test frameworks (GoogleTest's imported targets).
TEST_FRAMEWORK = re.compile(r"^(GTest::|gtest$|gtest_main$|gmock$|gmock_main$)")
# The folders of programs and their helpers, whose files product code does not compile.
NOT_PRODUCT = ("tests", "tools", "bench")


def strongly_connected(links):
    """The groups of names that reach each other through links (name -> [name])."""
    order, seen = [], set()
    for first in sorted(links):
        if first in seen:
            continue
        seen.add(first)
        stack = [(first, iter(sorted(links[first])))]
        while stack:
            here, pending = stack[-1]
            nxt = next((n for n in pending if n not in seen), None)
            if nxt is None:
                order.append(here)
                stack.pop()
            else:
                seen.add(nxt)
                stack.append((nxt, iter(sorted(links[nxt]))))
    back = {name: [] for name in links}
    for name, targets in links.items():
        for dep in targets:
            back[dep].append(name)
    groups, placed = [], set()
    for first in reversed(order):
        if first in placed:
            continue
        group, pending = set(), [first]
        placed.add(first)
        while pending:
            here = pending.pop()
            group.add(here)
            for prev in back[here]:
                if prev not in placed:
                    placed.add(prev)
                    pending.append(prev)
        groups.append(group)
    return groups


class Target:
    def __init__(self, name, kind, folder):
        self.name = name
        self.kind = kind            # the code model's type: STATIC_LIBRARY, EXECUTABLE, ...
        self.folder = folder        # of the CMakeLists.txt that defines it, relative to the root
        self.sources = []           # files of the tree, relative to the root, and C++ files the build makes
        self.include_path = []      # folders of the tree and of the build (Build.rel), in order
        self.links = []             # own links, and the targets whose objects it is built of
        self.passes = []            # links passed on to its users (those objects too)
        self.objects = []           # the targets whose objects it is built of
        self.outside = []           # the outside libraries it links or passes on, as named
        self.own_includes = []      # an INTERFACE library's own include folders of ours
        self.pch = []               # its precompiled headers, as the code model spells them
        self.forced = []            # (how, include, quoted): headers its sources take unnamed
        self.pch_from = []          # the targets whose precompiled headers it takes (itself too)


class Build:
    """The targets of a configured build folder, as CMake describes them."""

    def __init__(self, build):
        self.build = os.path.realpath(build)
        self.errors = []
        self.targets = {}
        self.areas = []
        self.settings = []          # the libraries of the root folder that are build settings
        self.folders = set()        # the source folders the build reads, relative to the root
        self.root = None
        index = self.reply_index()
        if index is None:
            self.errors.append("%s holds no code model: configure it (cmake -B %s)" % (self.build, self.build))
            return
        self.read(index)

    def reply_index(self):
        found = sorted(glob.glob(os.path.join(self.build, REPLY, "index-*.json")))
        if found and os.path.isfile(os.path.join(self.build, LAYERS)):
            return found[-1]
        if not os.path.isfile(os.path.join(self.build, "CMakeCache.txt")):
            return None
        # Configured before the query was in place: once more, now that it is.
        os.makedirs(os.path.dirname(os.path.join(self.build, QUERY)), exist_ok=True)
        open(os.path.join(self.build, QUERY), "a").close()
        subprocess.run(["cmake", self.build], stdout=subprocess.DEVNULL, check=False)
        found = sorted(glob.glob(os.path.join(self.build, REPLY, "index-*.json")))
        return found[-1] if found and os.path.isfile(os.path.join(self.build, LAYERS)) else None

    # Paths are compared as real paths: the checkout or the build may be reached through a
    # symbolic link, and CMake writes some paths as given and others resolved. A file of the
    # tree is named by its path from the root, a file the build makes by its real path.
    def real(self, path):
        return os.path.realpath(os.path.join(self.root, path))

    def in_build(self, real):
        return (real + os.sep).startswith(self.build + os.sep)

    def generated(self, path):
        return self.in_build(self.real(path))

    def in_tree(self, path):
        real = self.real(path)
        return (real + os.sep).startswith(self.root + os.sep) and not self.in_build(real)

    def ours(self, path):
        real = self.real(path)
        return (real + os.sep).startswith(self.root + os.sep) or self.in_build(real)

    def rel(self, path):
        real = self.real(path)
        return real if self.in_build(real) else os.path.relpath(real, self.root)

    def read(self, index):
        reply = os.path.dirname(index)
        with open(index, encoding="utf-8") as f:
            entry = next(o for o in json.load(f)["objects"] if o["kind"] == "codemodel")
        with open(os.path.join(reply, entry["jsonFile"]), encoding="utf-8") as f:
            model = json.load(f)
        self.root = os.path.realpath(model["paths"]["source"])
        self.folders = {self.rel(d["source"]) for d in model["configurations"][0]["directories"]}
        with open(os.path.join(self.build, LAYERS), encoding="utf-8") as f:
            layers = json.load(f)
        missing = [key for key in ("areas", "settings", "targets") if key not in layers]
        if missing:
            raise ValueError("%s holds no %s: an older build wrote it, configure the folder once more"
                             % (LAYERS, ", ".join(missing)))
        self.areas = layers["areas"]
        self.settings = layers["settings"]
        if not self.areas:
            self.errors.append("CMakeLists.txt does not set VORNIK_AREAS")
        for name, facts in layers["targets"].items():
            # An empty list is written as one empty string.
            facts.update((key, [item for item in facts[key] if item])
                         for key in ("links", "passes", "objects", "includes", "include_path") if key in facts)
            target = Target(name, facts["type"], self.rel(facts["folder"]))
            target.own_includes = [p for p in facts.get("includes", []) if self.ours(p)]
            target.include_path = [self.rel(p) for p in facts.get("include_path", []) if self.ours(p)]
            self.targets[name] = target
        for entry in model["configurations"][0]["targets"]:
            with open(os.path.join(reply, entry["jsonFile"]), encoding="utf-8") as f:
                facts = json.load(f)
            if facts["name"] in self.targets:
                self.describe(self.targets[facts["name"]], facts)
        for target in self.targets.values():
            for holder in target.pch_from:
                for header in self.targets[holder].pch if holder in self.targets else []:
                    quoted = not header.startswith("<")
                    target.forced.append(("precompiled header", header.strip("<>"), quoted))
        for name, facts in layers["targets"].items():
            # A target built of another's objects counts as linking it, and passes it on.
            target = self.targets[name]
            target.objects = [d[len(OBJECTS):] for d in facts["objects"]
                              if d.startswith(OBJECTS) and d[len(OBJECTS):] in self.targets]
            target.links = list(dict.fromkeys(d for d in target.objects + facts["links"]
                                              if d in self.targets and d != name))
            target.passes = [d for d in target.objects + facts["passes"] if d in self.targets and d != name]
            target.outside = list(dict.fromkeys(d for d in facts["links"] + facts["passes"] if d not in self.targets))
        for name in self.settings:
            if name not in self.targets or self.targets[name].folder != ".":
                self.errors.append("VORNIK_BUILD_SETTINGS lists %s, which is no library of the root folder" % name)

    def describe(self, target, facts):
        """Sources and include path of a target of the code model."""
        target.sources = [self.rel(s["path"]) for s in facts.get("sources", [])
                          if self.in_tree(s["path"]) or (self.generated(s["path"]) and s["path"].endswith(TEXTS))]
        path = target.include_path
        for group in facts.get("compileGroups", []):
            path += [self.rel(i["path"]) for i in group.get("includes", []) if self.ours(i["path"])]
            target.pch += [h["header"] for h in group.get("precompileHeaders", []) if h["header"] not in target.pch]
            words = [w for fragment in group.get("compileCommandFragments", [])
                     for w in shlex.split(fragment["fragment"])]
            for option, value in zip(words, words[1:] + [""]):
                if option != "-include" or not value:
                    continue
                made = PCH_HEADER.search(value)
                if made:
                    if made.group(1) not in target.pch_from:
                        target.pch_from.append(made.group(1))
                elif ("-include option", value, True) not in target.forced:
                    target.forced.append(("-include option", value, True))
        target.include_path = list(dict.fromkeys(path))


class Check:
    def __init__(self, build):
        self.build = build
        self.root = build.root
        self.targets = build.targets
        self.errors = build.errors
        self.judged_files = set()
        self.judged_targets = set()
        self.unmade = set()         # files the build makes that it has not made yet

    # Targets and files -------------------------------------------------------------------

    def check_sources(self):
        for name, target in sorted(self.targets.items()):
            if target.objects or any(self.build.in_tree(s) for s in target.sources):
                continue
            if target.kind == "INTERFACE_LIBRARY" and not target.own_includes:
                continue  # compile definitions and outside libraries only
            self.errors.append("%s (%s/CMakeLists.txt) lists no sources" % (name, target.folder))

    def tree_headers(self):
        """Every header of the folders the build reads: below the root, build folders, hidden
        folders and folders whose CMakeLists.txt the build leaves out (the benchmarks unless
        they are asked for) left out."""
        found = []
        for here, dirs, files in os.walk(self.root):
            folder = os.path.relpath(here, self.root)
            if os.path.isfile(os.path.join(here, "CMakeLists.txt")) and folder not in self.build.folders:
                dirs[:] = []
                continue
            dirs[:] = sorted(d for d in dirs if not d.startswith(".")
                             and not os.path.isfile(os.path.join(here, d, "CMakeCache.txt")))
            found += [os.path.join(folder, f) for f in files if f.endswith(HEADER_SUFFIXES)]
        return sorted(os.path.normpath(f) for f in found)

    def check_listed(self, listed):
        for header in self.tree_headers():
            if header not in listed:
                self.errors.append("%s is listed by no target" % header)

    # Folders -----------------------------------------------------------------------------

    def area_tops(self):
        return list(dict.fromkeys(area.split("/")[0] for area in self.build.areas))

    def top(self, name):
        return self.targets[name].folder.split("/")[0]

    def in_areas(self, name):
        return self.top(name) in self.area_tops()

    def stand_in(self, name):
        """The stand-in of platform/ a target belongs to (its folder below platform/), or None."""
        parts = self.targets[name].folder.split("/")
        return "/".join(parts[:2]) if parts[0] == "platform" and len(parts) > 1 else None

    def all_links(self, name):
        """The libraries a target links, its own links and those it only passes on."""
        target = self.targets[name]
        return list(dict.fromkeys(target.links + target.passes))

    def links(self):
        """[(target, library)] of every link between two targets of ours, each once, those it
        only passes on (INTERFACE) too; the build settings of the root folder left out."""
        return [(name, dep) for name in sorted(self.targets)
                for dep in self.all_links(name) if dep not in self.build.settings]

    def area_links(self):
        """[(library, library)] of the links between targets of the areas."""
        return [(name, dep) for name, dep in self.links() if self.in_areas(name) and self.in_areas(dep)]

    def folder_links(self):
        """Top-level folder -> {folder: (library, library)} of the first link found between them."""
        graph = {}
        for library, dep in self.links():
            a, b = self.top(library), self.top(dep)
            graph.setdefault(b, {})
            if a != b:
                graph.setdefault(a, {}).setdefault(b, (library, dep))
        return graph

    @staticmethod
    def path_back(graph, start, goal):
        """Shortest chain of links from folder start to folder goal, as text, or None."""
        before = {start: None}
        queue = deque([start])
        while queue:
            folder = queue.popleft()
            if folder == goal:
                steps = []
                while before[folder] is not None:
                    previous = before[folder]
                    steps.append("%s -> %s" % graph[previous][folder])
                    folder = previous
                return ", ".join(reversed(steps))
            for nxt in sorted(graph.get(folder, {})):
                if nxt not in before:
                    before[nxt] = folder
                    queue.append(nxt)
        return None

    def broken_rule(self, library, dep):
        """The rule a link breaks, or None."""
        a, b = self.top(library), self.top(dep)
        order = self.area_tops()
        if library in self.build.settings:
            return "a build setting links only build settings and outside libraries"
        if a not in order:
            return None  # tests, tools and benchmarks link what they use
        if b == ".":
            return "the root folder is not a folder of VORNIK_AREAS, and VORNIK_BUILD_SETTINGS does not list %s" % dep
        if b not in order:
            return "%s is not a folder of VORNIK_AREAS" % b
        if order.index(b) > order.index(a):
            return "%s comes later in VORNIK_AREAS" % b
        ours, theirs = self.stand_in(library), self.stand_in(dep)
        if ours and theirs and ours != theirs:
            return "the stand-ins of platform/ link none of each other"
        return None

    def where(self, name):
        folder = self.targets[name].folder
        return "the root folder" if folder == "." else folder

    def check_folders(self):
        """One fault per link that breaks a rule; below it, for a link between two folders of
        the areas, the folder circle it closes (a folder outside them is linked by none, so a
        circle through it, as every one through tests/, adds nothing). Then the circles of
        libraries that no such link explains."""
        graph = self.folder_links()
        faulty = set()
        for library, dep in self.links():
            rule = self.broken_rule(library, dep)
            if rule is None:
                continue
            faulty.add((library, dep))
            fault = "%s in %s links %s in %s: %s" % (library, self.where(library), dep, self.where(dep), rule)
            a, b = self.top(library), self.top(dep)
            back = a != b and self.in_areas(library) and self.in_areas(dep) and self.path_back(graph, b, a)
            if back:
                fault += ", and closes a circle of folders: it links back through " + back
            self.errors.append(fault)
        links = {name: self.all_links(name) for name in self.targets}
        for group in strongly_connected(links):
            if len(group) < 2 or any((a, b) in faulty for a in group for b in links[a] if b in group):
                continue
            self.errors.append("%s link each other: %s" % (", ".join(sorted(group)),
                                                            " -> ".join(self.circle(links, group))))

    @staticmethod
    def circle(links, group):
        """The shortest chain of links from the first name of a group of targets that reach
        each other back to it."""
        start = min(group)
        before = {start: None}
        queue = deque([start])
        end = None
        while queue and end is None:
            here = queue.popleft()
            for nxt in sorted(links[here]):
                if nxt == start:
                    end = here
                    break
                if nxt in group and nxt not in before:
                    before[nxt] = here
                    queue.append(nxt)
        chain = []
        while end is not None:
            chain.append(end)
            end = before[end]
        return chain[::-1] + [start]

    def check_product_code(self):
        """Product code is no test code: a target of the areas (an OBJECT library whose objects
        go into a product library too) that links a test framework or lists a file of the
        programs' folders."""
        users = {}
        for name, target in self.targets.items():
            for dep in target.objects:
                users.setdefault(dep, []).append(name)
        for name, target in sorted(self.targets.items()):
            if not self.in_areas(name):
                continue
            into = " (its objects go into %s)" % ", ".join(sorted(users[name])) if name in users else ""
            for dep in target.outside:
                if TEST_FRAMEWORK.match(dep):
                    self.errors.append("%s in %s%s links %s: product code links no test framework"
                                       % (name, self.where(name), into, dep))
            for path in target.sources:
                if self.build.in_tree(path) and path.split(os.sep)[0] in NOT_PRODUCT:
                    self.errors.append("%s in %s%s lists %s: product code compiles no file of tests/, "
                                       "tools/ or bench/" % (name, self.where(name), into, path))

    # Includes ----------------------------------------------------------------------------

    def reach(self, name):
        """The targets whose headers a target sees: its own links, then what those pass on (an
        INTERFACE library's own are those it passes on)."""
        target = self.targets[name]
        seen = {name}
        pending = target.links + (target.passes if target.kind == "INTERFACE_LIBRARY" else [])
        while pending:
            dep = pending.pop()
            if dep not in seen:
                seen.add(dep)
                pending += self.targets[dep].passes
        return seen

    def resolve(self, path, quoted, include, include_path):
        """The file of the tree an include names, beside the including file (quoted) or on the
        include path, or None."""
        bases = ([os.path.dirname(path)] if quoted else []) + include_path
        for base in bases:
            found = os.path.join(base, include)
            if os.path.isfile(os.path.join(self.root, found)) and self.build.ours(found):
                return self.build.rel(found)
        return None

    def check_includes(self, listed):
        provided = {path: {n for n in names if self.targets[n].kind not in NOT_LINKED}
                    for path, names in listed.items()}
        compiled = {path for path, names in listed.items()
                    if any(self.targets[n].kind != "INTERFACE_LIBRARY" for n in names)}
        texts = {}
        for name, target in sorted(self.targets.items()):
            # The headers of an INTERFACE library of the areas are judged on its own links, and
            # again where they are included; those of tests/ and tools/ (helpers each program
            # takes what it needs of) only where they are included.
            if target.kind == "INTERFACE_LIBRARY" and not self.in_areas(name):
                continue
            reach = self.reach(name)
            pending = sorted(target.sources, reverse=True)
            seen = set(pending)
            for how, include, quoted in target.forced:
                if TEST_FRAMEWORK_HEADER.match(include) and self.in_areas(name):
                    self.errors.append("%s's %s includes <%s>: product code includes no test framework"
                                       % (name, how, include))
                    continue
                # An absolute path, or one found on the include path as the compiler finds it.
                header = self.resolve(self.root, False, include, [""] + target.include_path)
                if header is not None:
                    self.judge_include(name, "%s's %s" % (name, how), header,
                                       '"%s"' % include if quoted else "<%s>" % include, listed, provided, reach)
                    if header not in compiled and header not in seen:
                        seen.add(header)
                        pending.append(header)
            while pending:
                path = pending.pop()
                if path not in texts:
                    if self.build.generated(path) and not os.path.isfile(path):
                        self.unmade.add(path)  # judged once the build has made it
                        continue
                    with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as f:
                        texts[path] = includes(f.read())
                self.judged_files.add(path)
                self.judged_targets.add(name)
                for quoted, angled in texts[path]:
                    include = quoted or angled
                    header = self.resolve(path, bool(quoted), include, target.include_path)
                    if header is None:
                        continue
                    if header not in compiled and header not in seen:
                        seen.add(header)  # compiled where it is included
                        pending.append(header)
                    spelled = '"%s"' % include if quoted else "<%s>" % include
                    self.judge_include(name, path, header, spelled, listed, provided, reach)

    def judge_include(self, name, where, header, spelled, listed, provided, reach):
        """One include of a file of the tree in target name, from where (a file, or the headers
        its sources take unnamed)."""
        if name in listed.get(header, ()):
            return
        wanted = provided.get(header, set())
        if not wanted and header in listed and self.in_areas(name):
            self.errors.append("%s includes %s, which only programs list (%s): product code "
                               "includes no file of a program" % (where, spelled, ", ".join(sorted(listed[header]))))
            return
        if not wanted or wanted & reach:
            return  # a header of programs alone (their test helpers), or linked
        self.errors.append("%s includes %s of %s, which %s does not link"
                           % (where, spelled, " or ".join(sorted(wanted)), name))

    def run(self):
        if self.errors:
            return
        listed = {}
        for name, target in self.targets.items():
            for source in target.sources:
                listed.setdefault(source, set()).add(name)
        self.check_sources()
        self.check_listed(listed)
        self.check_folders()
        self.check_product_code()
        self.check_includes(listed)

    def judged_through_others(self):
        """The targets judged through others: INTERFACE libraries whose files were all judged
        where they are included (those that list none hold compile definitions and outside
        libraries only), and targets built of another target's objects alone."""
        return [name for name, target in self.targets.items() if name not in self.judged_targets and (
            (target.kind == "INTERFACE_LIBRARY" and all(path in self.judged_files for path in target.sources))
            or (target.objects and not target.sources))]

    def stats(self):
        graph = self.folder_links()
        cross = circle = 0
        for library, dep in self.area_links():
            a, b = self.top(library), self.top(dep)
            if a != b:
                cross += 1
                circle += self.path_back(graph, b, a) is not None
        return cross, circle


def main(argv):
    stats = "--stats" in argv
    argv = [a for a in argv if a != "--stats"]
    build = argv[0] if argv else os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "build")
    try:
        check = Check(Build(build))
        check.run()
    except (OSError, ValueError, KeyError, StopIteration) as error:
        # A build folder the check cannot read, or a file gone under it: one line, not a trace.
        print("layering: the check could not read %s: %s: %s" % (build, type(error).__name__, error))
        return 2
    if check.unmade:
        # Passing on files it has not read would be a verdict on less than the build compiles.
        print("layering: the check could not read %s: %d files the build makes are not made yet (%s): make them "
              "with scripts/generate-sources.sh %s, or build it" % (build, len(check.unmade), min(check.unmade), build))
        return 2
    if stats and not check.errors:
        cross, circle = check.stats()
        others = check.judged_through_others()
        made = sum(1 for path in check.judged_files if check.build.generated(path))
        print("%d of %d targets (%d of them through the targets that include their headers or compile their "
              "objects) and %d files (%d of them made by the build) judged in %d areas; %d links between "
              "top-level folders, %d of them in folder circles"
              % (len(check.judged_targets) + len(others), len(check.targets), len(others),
                 len(check.judged_files), made, len(check.area_tops()), cross, circle))

    for error in check.errors:
        print("layering: " + error)
    return 1 if check.errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
