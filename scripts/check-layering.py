#!/usr/bin/env python3
"""Checks that the top-level folders of the source tree are layers.

Reads every library defined in the CMake files of the areas (vornik_library, add_library) with
the libraries it links (DEPS, target_link_libraries), and fails with one line per fault:
- a link between two top-level folders that depend on each other (a folder circle);
- a link to a library of a folder that comes later in the bottom-up list VORNIK_AREAS of the
  top-level CMakeLists.txt (only the folders it names are read);
- an #include "<folder>/..." in a library's sources of a library its links do not reach
  (includes that bypass the link graph are how circles come back).

Usage: check-layering.py [--stats] [SOURCE_ROOT]   (default: the checkout holding this script)
"""

import os
import re
import sys
from collections import deque

# Keywords of vornik_library(); the words after DEPS up to the next keyword are its links.
LIBRARY_KEYWORDS = {"SOURCES", "DEPS", "QT", "NO_PCH"}
LINK_SCOPES = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def strip_comments(text):
    """Removes CMake line comments outside quoted arguments."""
    out = []
    for line in text.splitlines():
        quoted = False
        for i, ch in enumerate(line):
            if ch == '"':
                quoted = not quoted
            elif ch == "#" and not quoted:
                line = line[:i]
                break
        out.append(line)
    return "\n".join(out)


def commands(text):
    """Yields (name, [arguments]) for each command of a CMake file."""
    text = strip_comments(text)
    for match in re.finditer(r"\b([A-Za-z_][A-Za-z0-9_]*)\s*\(", text):
        depth, i = 1, match.end()
        while i < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        body = text[match.end():i - 1]
        yield match.group(1), re.findall(r'"[^"]*"|[^\s()]+', body)


def expand(word, variables):
    return re.sub(r"\$\{([A-Za-z0-9_]+)\}", lambda m: " ".join(variables.get(m.group(1), [])), word).split()


class Tree:
    def __init__(self, root):
        self.root = root
        self.areas = []          # VORNIK_AREAS, bottom-up
        self.folder_of = {}      # library -> folder of its CMakeLists.txt (relative)
        self.links = {}          # library -> [library] (every link named in the CMake files)
        self.deps_links = {}     # library -> [library] (vornik_library DEPS only)
        self.errors = []
        self._read()

    def folders(self):
        """Every folder below the areas, each once, relative to the root."""
        seen = []
        for area in self.areas:
            for folder, dirs, _ in os.walk(os.path.join(self.root, area)):
                dirs.sort()
                seen.append(os.path.relpath(folder, self.root))
        return list(dict.fromkeys(seen))

    def top(self, library):
        return self.folder_of[library].split("/")[0]

    def _read(self):
        with open(os.path.join(self.root, "CMakeLists.txt"), encoding="utf-8") as f:
            for name, args in commands(f.read()):
                if name == "set" and args and args[0] == "VORNIK_AREAS":
                    self.areas = args[1:]
        if not self.areas:
            self.errors.append("CMakeLists.txt does not set VORNIK_AREAS")
        for folder in self.folders():
            if os.path.exists(os.path.join(self.root, folder, "CMakeLists.txt")):
                self._read_cmake(folder)
        known = set(self.folder_of)
        for table in (self.links, self.deps_links):
            for library in list(table):
                if library not in known:
                    del table[library]  # a target of a folder outside the areas
                else:
                    table[library] = [d for d in dict.fromkeys(table[library]) if d in known and d != library]

    def _read_cmake(self, folder):
        variables = {}
        with open(os.path.join(self.root, folder, "CMakeLists.txt"), encoding="utf-8") as f:
            text = f.read()
        for name, args in commands(text):
            words = [w for a in args for w in expand(a.strip('"'), variables)]
            if name == "set" and words:
                variables[args[0]] = words[1:]
            elif name == "list" and len(args) >= 2 and args[0] in ("APPEND", "PREPEND"):
                variables.setdefault(args[1], [])
                variables[args[1]] += words[2:]
            elif name == "vornik_library" and words:
                library = "vornik_" + words[0]
                self.folder_of[library] = folder
                deps, in_deps = [], False
                for word in words[1:]:
                    if word in LIBRARY_KEYWORDS:
                        in_deps = word == "DEPS"
                    elif in_deps:
                        deps.append(word)
                self.links.setdefault(library, []).extend(deps)
                self.deps_links.setdefault(library, []).extend(deps)
            elif name in ("add_library", "add_executable") and words and not words[0].startswith("$"):
                self.folder_of.setdefault(words[0], folder)
                self.links.setdefault(words[0], [])
            elif name == "target_link_libraries" and words:
                self.links.setdefault(words[0], []).extend(w for w in words[1:] if w not in LINK_SCOPES)

    def folder_links(self):
        """Top-level folder -> {folder: (library, library)} of the first link found between them."""
        graph = {area.split("/")[0]: {} for area in self.areas}
        for library, deps in sorted(self.links.items()):
            for dep in deps:
                a, b = self.top(library), self.top(dep)
                if a != b:
                    graph.setdefault(a, {}).setdefault(b, (library, dep))
                    graph.setdefault(b, {})
        return graph

    def path_back(self, graph, start, goal):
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
            for nxt in sorted(graph[folder]):
                if nxt not in before:
                    before[nxt] = folder
                    queue.append(nxt)
        return None

    def check_folders(self):
        graph = self.folder_links()
        order = [a for a in dict.fromkeys(area.split("/")[0] for area in self.areas)]
        for library, deps in sorted(self.links.items()):
            for dep in deps:
                a, b = self.top(library), self.top(dep)
                if a == b:
                    continue
                back = self.path_back(graph, b, a)
                if back:
                    self.errors.append("%s in %s links %s in %s, which links back through %s"
                                       % (library, a, dep, b, back))
                elif order.index(b) > order.index(a):
                    self.errors.append("%s in %s links %s in %s, which comes later in VORNIK_AREAS"
                                       % (library, a, dep, b))

    def reach(self):
        """Folder of libraries -> set of library folders its libraries reach through links."""
        libraries_in = {}
        for library, folder in self.folder_of.items():
            libraries_in.setdefault(folder, []).append(library)
        reached = {}
        for folder, libraries in libraries_in.items():
            seen, stack = set(libraries), list(libraries)
            while stack:
                for dep in self.links.get(stack.pop(), []):
                    if dep not in seen:
                        seen.add(dep)
                        stack.append(dep)
            reached[folder] = {self.folder_of[library] for library in seen}
        return reached

    def check_includes(self):
        reached = self.reach()
        library_folders = sorted(reached, key=len, reverse=True)

        def owner(path):
            for folder in library_folders:
                if path == folder or path.startswith(folder + "/"):
                    return folder
            return None

        for rel_folder in self.folders():
            unit = owner(rel_folder)
            if unit is None:
                continue
            folder = os.path.join(self.root, rel_folder)
            for name in sorted(os.listdir(folder)):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    includes = INCLUDE.findall(f.read())
                for include in includes:
                    if os.path.exists(os.path.join(folder, include)):
                        continue  # beside the including file
                    target = owner(os.path.dirname(include))
                    if target is None or not os.path.exists(os.path.join(self.root, include)):
                        continue
                    if target not in reached[unit]:
                        self.errors.append('%s includes "%s" of %s, which the libraries of %s do not link'
                                           % (os.path.relpath(path, self.root), include, target, unit))

    def stats(self):
        graph = self.folder_links()
        cross = circle = 0
        for library, deps in self.deps_links.items():
            for dep in deps:
                a, b = self.top(library), self.top(dep)
                if a != b:
                    cross += 1
                    circle += self.path_back(graph, b, a) is not None
        return cross, circle


def main(argv):
    stats = "--stats" in argv
    argv = [a for a in argv if a != "--stats"]
    root = argv[0] if argv else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    tree = Tree(root)
    if not tree.errors:
        tree.check_folders()
        tree.check_includes()
    if stats:
        cross, circle = tree.stats()
        print("%d libraries; %d links between top-level folders, %d of them in folder circles"
              % (len(tree.folder_of), cross, circle))
    for error in tree.errors:
        print("layering: " + error)
    return 1 if tree.errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
