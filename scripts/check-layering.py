#!/usr/bin/env python3
"""Checks that the top-level folders of the source tree are layers and that every target
includes only what it links, as the build itself states it.

Reads a configured build folder: the file API's code model (.cmake/api/v1/reply: each
target's sources, include folders and dependencies), which CMake writes when the query
cmake/VornikLayers.cmake keeps in place is there, and vornik-layers.json beside it (the
top-level folders VORNIK_AREAS in their order, each target's own links and those it passes on,
the INTERFACE libraries). A build folder without a reply is configured once more. It fails
with one line per fault:
- a target of ours (library or program) that lists no file of the tree, except an INTERFACE
  library without include folders of the tree (compile definitions and outside libraries);
- a header of the folders the build reads (product, tests, tools, and the benchmarks when
  they are configured) that no target lists;
- a link of a library of the areas that breaks their order: to a library of a folder that
  VORNIK_AREAS does not list (tests/, tools/, a new folder), of a folder that comes later in
  it, or of another stand-in of platform/ (each folder below platform/ stands in for an
  outside library of its own); the circle of folders the link closes, if any, indented below;
- a circle of links between targets that no such link explains (two libraries of one folder
  linking each other);
- an #include, "..." or <...>, in a file a target lists of a file of the tree, found beside
  the including file or on the target's include path, when neither the target itself nor a
  library it reaches lists that file. A target reaches what it links itself, in any scope,
  and what those pass on (PUBLIC or INTERFACE), level by level: the libraries whose usage
  requirements CMake hands it. A library built of another's objects ($<TARGET_OBJECTS:...>)
  counts as linking it. Only libraries that can be linked count (not programs or modules):
  a header that programs alone list (their test helpers) is judged only where product code
  (a target of the areas) includes it, which it never may. A file that only INTERFACE
  libraries list is compiled where it is included: its includes count for the targets that
  include it.

Usage: check-layering.py [--stats] [BUILD_FOLDER]   (default: build/ of the checkout holding
this script). --stats also prints what was judged and the links between folders. A failure
of the check itself (a build folder it cannot read) ends with one line and exit code 2.
"""

import glob
import json
import os
import re
import subprocess
import sys
from collections import deque

HEADER_SUFFIXES = (".h", ".hpp", ".inl", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.MULTILINE)
NOT_LINKED = {"EXECUTABLE", "MODULE_LIBRARY"}
QUERY = os.path.join(".cmake", "api", "v1", "query", "codemodel-v2")
REPLY = os.path.join(".cmake", "api", "v1", "reply")
LAYERS = "vornik-layers.json"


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
        self.sources = []           # files of the tree, relative to the root
        self.include_path = []      # folders of the tree, relative to the root, in order
        self.links = []             # own links: target names
        self.passes = []            # links passed on to its users: target names
        self.objects = False        # whether it is built of another target's objects


class Build:
    """The targets of a configured build folder, as CMake describes them."""

    def __init__(self, build):
        self.build = os.path.realpath(build)
        self.errors = []
        self.targets = {}
        self.areas = []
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
    # symbolic link, and CMake writes some paths as given and others resolved.
    def in_tree(self, path):
        path = os.path.realpath(os.path.join(self.root, path)) + os.sep
        return path.startswith(self.root + os.sep) and not path.startswith(self.build + os.sep)

    def rel(self, path):
        return os.path.relpath(os.path.realpath(os.path.join(self.root, path)), self.root)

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
        self.areas = layers["areas"]
        if not self.areas:
            self.errors.append("CMakeLists.txt does not set VORNIK_AREAS")
        for name, facts in layers["targets"].items():
            target = Target(name, facts["type"], self.rel(facts["folder"]))
            target.include_path = [self.rel(p) for p in facts.get("includes", []) if self.in_tree(p)]
            self.targets[name] = target
        described = []
        for entry in model["configurations"][0]["targets"]:
            with open(os.path.join(reply, entry["jsonFile"]), encoding="utf-8") as f:
                described.append(json.load(f))
        names = {facts["id"]: facts["name"] for facts in described}
        for facts in described:
            target = self.targets.get(facts["name"])
            if target is None:
                continue
            self.describe(target, facts)
            for dep in facts.get("dependencies", []):
                other = self.targets.get(names.get(dep["id"]))
                if other and other.kind == "OBJECT_LIBRARY" and other.name not in target.links:
                    target.links.append(other.name)
                    target.passes.append(other.name)
                    target.objects = True
        for name, facts in layers["targets"].items():
            target = self.targets[name]
            target.links += [self.link_name(d) for d in facts["links"]]
            target.passes += [self.link_name(d) for d in facts["passes"]]
            target.links = list(dict.fromkeys(d for d in target.links if d in self.targets and d != name))
            target.passes = [d for d in target.passes if d in self.targets and d != name]

    @staticmethod
    def link_name(link):
        return re.sub(r"^\$<LINK_ONLY:(.*)>$", r"\1", link)

    def describe(self, target, facts):
        """Sources and include path of a target of the code model."""
        target.sources = [self.rel(s["path"]) for s in facts.get("sources", []) if self.in_tree(s["path"])]
        path = target.include_path
        for group in facts.get("compileGroups", []):
            path += [self.rel(i["path"]) for i in group.get("includes", []) if self.in_tree(i["path"])]
        target.include_path = list(dict.fromkeys(path))


class Check:
    def __init__(self, build):
        self.build = build
        self.root = build.root
        self.targets = build.targets
        self.errors = build.errors
        self.judged_files = set()
        self.judged_targets = set()

    # Targets and files -------------------------------------------------------------------

    def check_sources(self):
        for name, target in sorted(self.targets.items()):
            if target.sources or target.objects:
                continue
            if target.kind == "INTERFACE_LIBRARY" and not target.include_path:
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

    def links(self):
        """[(target, library)] of every link between two targets of ours, each once; the
        libraries of the root folder (build settings, outside libraries) left out."""
        return [(name, dep) for name, target in sorted(self.targets.items())
                for dep in target.links if self.top(dep) != "."]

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
        if a not in order:
            return None  # tests, tools and benchmarks link what they use
        if b not in order:
            return "%s is not a folder of VORNIK_AREAS" % b
        if order.index(b) > order.index(a):
            return "%s comes later in VORNIK_AREAS" % b
        ours, theirs = self.stand_in(library), self.stand_in(dep)
        if ours and theirs and ours != theirs:
            return "the stand-ins of platform/ link none of each other"
        return None

    def check_folders(self):
        """One fault per link that breaks a rule, the folder circle it closes below it; then
        the circles of libraries that no such link explains."""
        graph = self.folder_links()
        faulty = set()
        for library, dep in self.links():
            rule = self.broken_rule(library, dep)
            if rule is None:
                continue
            faulty.add((library, dep))
            fault = "%s in %s links %s in %s: %s" % (library, self.targets[library].folder, dep,
                                                     self.targets[dep].folder, rule)
            a, b = self.top(library), self.top(dep)
            back = a != b and self.path_back(graph, b, a)
            if back:
                fault += "\nwhich closes a circle of folders: it links back through " + back
            self.errors.append(fault)
        links = {name: target.links for name, target in self.targets.items()}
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

    # Includes ----------------------------------------------------------------------------

    def reach(self, name):
        """The targets whose headers a target sees: its own links, then what those pass on."""
        seen = {name}
        pending = list(self.targets[name].links)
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
            found = os.path.normpath(os.path.join(base, include))
            if os.path.isfile(os.path.join(self.root, found)) and self.build.in_tree(found):
                return found
        return None

    def check_includes(self, listed):
        provided = {path: {n for n in names if self.targets[n].kind not in NOT_LINKED}
                    for path, names in listed.items()}
        compiled = {path for path, names in listed.items()
                    if any(self.targets[n].kind != "INTERFACE_LIBRARY" for n in names)}
        texts = {}
        for name, target in sorted(self.targets.items()):
            if target.kind == "INTERFACE_LIBRARY":
                continue  # its files count where they are included
            reach = self.reach(name)
            pending = sorted(target.sources, reverse=True)
            seen = set(pending)
            while pending:
                path = pending.pop()
                if path not in texts:
                    with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as f:
                        texts[path] = INCLUDE.findall(f.read())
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
                    if name in listed.get(header, ()):
                        continue
                    wanted = provided.get(header, set())
                    spelled = '"%s"' % include if quoted else "<%s>" % include
                    if not wanted and header in listed and self.in_areas(name):
                        self.errors.append("%s includes %s, which only programs list (%s): product code "
                                           "includes no file of a program"
                                           % (path, spelled, ", ".join(sorted(listed[header]))))
                        continue
                    if not wanted or wanted & reach:
                        continue  # a header of programs alone (their test helpers), or linked
                    self.errors.append("%s includes %s of %s, which %s does not link"
                                       % (path, spelled, " or ".join(sorted(wanted)), name))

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
    if stats and not check.errors:
        cross, circle = check.stats()
        others = check.judged_through_others()
        print("%d of %d targets (%d of them through the targets that include their headers or compile their "
              "objects) and %d files judged; %d links between top-level folders, %d of them in folder circles"
              % (len(check.judged_targets) + len(others), len(check.targets), len(others),
                 len(check.judged_files), cross, circle))
    for error in check.errors:
        first, *consequences = error.split("\n")
        print("layering: " + first)
        for line in consequences:
            print("  " + line)
    return 1 if check.errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
