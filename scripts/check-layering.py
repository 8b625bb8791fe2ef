#!/usr/bin/env python3
"""Checks that the top-level folders of the source tree are layers and that every target
includes only what it links.

Reads the CMake files (the top-level one, the cmake/ modules it includes and every
CMakeLists.txt below it, each folder seeing its parent's variables) with a small reader of the
commands that define targets: set, list, file(GLOB...), foreach, function and macro calls,
add_library, add_executable, target_sources, target_link_libraries and
target_include_directories. Conditions are not evaluated: every branch counts. It fails with
one line per fault:
- a link between two top-level folders that depend on each other (a folder circle);
- a link to a library of a folder that comes later in the bottom-up list VORNIK_AREAS of the
  top-level CMakeLists.txt;
- an #include in a target's own sources (libraries, and the programs of tests/, tools/ and
  bench/ alike) of a file of a library that target does not reach. A target reaches what it
  links itself, in any scope, and what those link PUBLIC or INTERFACE (or without a scope),
  level by level: the libraries whose usage requirements CMake hands it. A library built of
  another's objects ($<TARGET_OBJECTS:...>) counts as linking it.
  A file belongs to the targets that list it among their sources (a header also to those that
  list its source file beside it); a file that none lists, to the targets whose PUBLIC or
  INTERFACE include folders hold it ("mi/..." below an include/ folder); an INTERFACE library
  without sources is the header-only face of the libraries defined beside it and holds their
  headers. Only libraries that can be linked count (not programs or loaded modules). A header
  that no target lists is compiled where it is included: its includes count for the targets
  that include it.

Usage: check-layering.py [--stats] [SOURCE_ROOT]   (default: the checkout holding this script)
"""

import fnmatch
import os
import re
import sys
from collections import deque

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")
HEADER_SUFFIXES = (".h", ".hpp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
LIBRARY_KINDS = {"STATIC", "SHARED", "MODULE", "OBJECT", "INTERFACE", "EXCLUDE_FROM_ALL"}
LINK_SCOPES = {"PUBLIC": "PUBLIC", "INTERFACE": "INTERFACE", "PRIVATE": "PRIVATE",
               "LINK_PUBLIC": "PUBLIC", "LINK_PRIVATE": "PRIVATE", "LINK_INTERFACE_LIBRARIES": "INTERFACE"}
PASSED_ON = {"PUBLIC", "INTERFACE"}
BLOCKS = {"function": "endfunction", "macro": "endmacro", "foreach": "endforeach", "while": "endwhile"}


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
    """[(name, [argument])] of a CMake file, quoted arguments with their quotes."""
    text = strip_comments(text)
    found = []
    for match in re.finditer(r"\b([A-Za-z_][A-Za-z0-9_]*)\s*\(", text):
        if found and match.start() < found[-1][2]:
            continue  # a word inside the arguments of the command before
        depth, i = 1, match.end()
        while i < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        body = text[match.end():i - 1]
        found.append((match.group(1).lower(), re.findall(r'"[^"]*"|[^\s()]+', body), i))
    return [(name, args) for name, args, _ in found]


def blocks(cmds):
    """Nests the bodies of function, macro, foreach and while: [(name, args, body or None)]."""
    out, stack = [], []
    for name, args in cmds:
        if name in BLOCKS:
            stack.append((name, args, []))
            continue
        if stack and name == BLOCKS[stack[-1][0]]:
            done = stack.pop()
            (stack[-1][2] if stack else out).append(done)
            continue
        (stack[-1][2] if stack else out).append((name, args, None))
    while stack:
        done = stack.pop()
        (stack[-1][2] if stack else out).append(done)
    return out


class Target:
    def __init__(self, name, folder, kind):
        self.name = name
        self.folder = folder        # of the CMakeLists.txt that defines it, relative to the root
        self.kind = kind            # STATIC, SHARED, MODULE, OBJECT, INTERFACE or executable
        self.sources = []           # relative to the root
        self.links = []             # [(target name, scope)]
        self.include_dirs = []      # [(relative folder, scope)]


class Reader:
    """Runs the target-defining commands of the CMake files."""

    def __init__(self, root):
        self.root = root
        self.targets = {}
        self.functions = {}
        self.areas = []

    def rel(self, path):
        return os.path.relpath(os.path.normpath(path), self.root)

    def expand(self, arg, variables):
        quoted = arg.startswith('"')
        text = arg.strip('"').replace("\\\\", "\\") if quoted else arg
        for _ in range(8):  # nested references expand from the inside out
            new = re.sub(r"\$\{([A-Za-z0-9_:.+-]*)\}", lambda m: ";".join(variables.get(m.group(1), [])), text)
            if new == text:
                break
            text = new
        return [w for w in re.split(r"[;\s]+", text) if w] if not quoted or ";" in text else [text]

    def words(self, args, variables):
        return [w for a in args for w in self.expand(a, variables)]

    def glob(self, folder, pattern, recurse):
        pattern = pattern if os.path.isabs(pattern) else os.path.join(self.root, folder, pattern)
        base, name = os.path.split(pattern)
        if not os.path.isdir(base) or any(c in base for c in "*?["):
            return []
        found = []
        for here, dirs, files in os.walk(base):
            dirs.sort()
            found += [os.path.join(here, f) for f in sorted(files) if fnmatch.fnmatch(f, name)]
            if not recurse:
                break
        return found

    def read_file(self, path, variables):
        with open(path, encoding="utf-8") as f:
            self.run(blocks(commands(f.read())), variables, self.rel(os.path.dirname(path)))

    def run(self, cmds, variables, folder):
        for name, args, body in cmds:
            if body is not None:
                self.block(name, args, body, variables, folder)
            elif name in self.functions:
                self.call(name, args, variables, folder)
            elif name == "cmake_parse_arguments" and len(args) >= 4:
                self.parse_arguments(self.words(args[:1], variables),
                                     [set(self.expand(a, variables)) for a in args[1:4]],
                                     self.words(args[4:], variables), variables)
            else:
                self.command(name, self.words(args, variables), variables, folder)

    def block(self, name, args, body, variables, folder):
        if name in ("function", "macro"):
            words = self.words(args, variables)
            if words:
                self.functions[words[0].lower()] = (name, words[1:], body)
        elif name == "foreach":
            words = self.words(args, variables)
            if not words:
                return
            var, items = words[0], words[1:]
            if items[:1] == ["RANGE"]:
                return
            if items[:1] == ["IN"]:
                values, mode = [], None
                for word in items[1:]:
                    if word in ("ITEMS", "LISTS"):
                        mode = word
                    elif mode == "ITEMS":
                        values.append(word)
                    elif mode == "LISTS":
                        values += variables.get(word, [])
                items = values
            for item in items:
                variables[var] = [item]
                self.run(body, variables, folder)
        # while bodies compute over targets at configure time; they define none.

    def call(self, name, args, variables, folder):
        kind, params, body = self.functions[name]
        words = self.words(args, variables)
        scope = dict(variables) if kind == "function" else variables
        for i, param in enumerate(params):
            scope[param] = words[i:i + 1]
        scope["ARGN"] = words[len(params):]
        scope["ARGV"] = words
        self.run(body, scope, folder)

    def command(self, name, words, variables, folder):
        here = os.path.join(self.root, folder)
        if name == "set" and words:
            values = [w for w in words[1:] if w != "PARENT_SCOPE"]
            variables[words[0]] = values
            if words[0] == "VORNIK_AREAS" and folder == ".":
                self.areas = values
        elif name == "list" and len(words) >= 2:
            self.list_command(words, variables)
        elif name == "file" and len(words) >= 2 and words[0] in ("GLOB", "GLOB_RECURSE"):
            patterns, skip = [], False
            for word in words[2:]:
                if skip:
                    skip = False
                elif word in ("LIST_DIRECTORIES", "RELATIVE"):
                    skip = True
                elif word not in ("CONFIGURE_DEPENDS", "FOLLOW_SYMLINKS"):
                    patterns.append(word)
            variables[words[1]] = [p for pat in patterns for p in self.glob(folder, pat, words[0] == "GLOB_RECURSE")]
        elif name == "include" and words:
            module = os.path.join(self.root, "cmake", words[0] + ".cmake")
            if os.path.exists(module):
                self.read_file(module, variables)
        elif name in ("add_library", "add_executable") and words:
            if words[0].startswith(("$", "<")) or "IMPORTED" in words or "ALIAS" in words:
                return
            kind = "executable"
            if name == "add_library":
                kind = next((w for w in words[1:3] if w in LIBRARY_KINDS - {"EXCLUDE_FROM_ALL"}), "STATIC")
            target = self.targets.setdefault(words[0], Target(words[0], folder, kind))
            self.add_sources(target, [w for w in words[1:] if w not in LIBRARY_KINDS], here)
        elif name == "target_sources" and words and words[0] in self.targets:
            self.add_sources(self.targets[words[0]], [w for w in words[1:] if w not in LINK_SCOPES], here)
        elif name == "target_link_libraries" and words and words[0] in self.targets:
            scope = "PUBLIC"  # the plain signature passes its links on
            for word in words[1:]:
                if word in LINK_SCOPES:
                    scope = LINK_SCOPES[word]
                else:
                    self.targets[words[0]].links.append((re.sub(r"^\$<LINK_ONLY:(.*)>$", r"\1", word), scope))
        elif name == "target_include_directories" and words and words[0] in self.targets:
            scope = "PRIVATE"
            for word in words[1:]:
                if word in LINK_SCOPES:
                    scope = LINK_SCOPES[word]
                elif word not in ("SYSTEM", "BEFORE", "AFTER") and not word.startswith("$"):
                    path = os.path.normpath(word if os.path.isabs(word) else os.path.join(here, word))
                    if path == self.root or path.startswith(self.root + os.sep):
                        self.targets[words[0]].include_dirs.append((self.rel(path), scope))

    def list_command(self, words, variables):
        op, var = words[0], words[1]
        values = variables.get(var, [])
        if op == "APPEND":
            variables[var] = values + words[2:]
        elif op == "PREPEND":
            variables[var] = words[2:] + values
        elif op == "REMOVE_ITEM":
            variables[var] = [v for v in values if v not in words[2:]]
        elif op == "FILTER" and len(words) >= 5 and words[3] == "REGEX":
            keep = words[2] == "INCLUDE"
            variables[var] = [v for v in values if bool(re.search(words[4], v)) == keep]

    @staticmethod
    def parse_arguments(prefix, kinds, words, variables):
        """cmake_parse_arguments: options, one-value and many-value keywords into PREFIX_KEY."""
        prefix = prefix[0] if prefix else ""
        options, single, multi = kinds
        keywords = options | single | multi
        current = None
        for key in keywords:
            variables[prefix + "_" + key] = []
        for word in words:
            if word in options:
                variables[prefix + "_" + word] = ["TRUE"]
                current = None
            elif word in keywords:
                current = word
            elif current:
                variables[prefix + "_" + current].append(word)
                if current in single:
                    current = None

    def add_sources(self, target, words, here):
        for word in words:
            objects = re.match(r"^\$<TARGET_OBJECTS:(.*)>$", word)
            if objects:  # a library made of another's objects carries that library's code
                target.links.append((objects.group(1), "PUBLIC"))
            if word.startswith("$") or not word.endswith(SOURCE_SUFFIXES):
                continue
            target.sources.append(self.rel(word if os.path.isabs(word) else os.path.join(here, word)))


class Tree:
    def __init__(self, root):
        self.root = root
        self.errors = []
        reader = Reader(root)
        self.targets = reader.targets
        self._read(reader)
        self.areas = reader.areas
        if not self.areas:
            self.errors.append("CMakeLists.txt does not set VORNIK_AREAS")
        for target in self.targets.values():
            target.links = [(d, s) for d, s in target.links if d in self.targets and d != target.name]
        self.folder_of = {name: t.folder for name, t in self.targets.items()}

    def _read(self, reader):
        """The top-level CMake file, then each folder below it that has one, parents first."""
        scopes = {".": {"CMAKE_SOURCE_DIR": [self.root]}}
        pending = deque(["."])
        while pending:
            folder = pending.popleft()
            variables = scopes[folder]
            variables["CMAKE_CURRENT_SOURCE_DIR"] = [os.path.normpath(os.path.join(self.root, folder))]
            reader.read_file(os.path.join(self.root, folder, "CMakeLists.txt"), variables)
            path = os.path.join(self.root, folder)
            for name in sorted(os.listdir(path)):
                child = os.path.normpath(os.path.join(folder, name))
                if not name.startswith(".") and os.path.isfile(os.path.join(self.root, child, "CMakeLists.txt")):
                    scopes[child] = dict(variables)
                    pending.append(child)

    def in_areas(self, name):
        return self.top(name) in self.area_tops()

    def area_tops(self):
        return list(dict.fromkeys(area.split("/")[0] for area in self.areas))

    def top(self, name):
        return self.folder_of[name].split("/")[0]

    def area_links(self):
        """[(library, library)] of the targets of the areas, each link once."""
        pairs = []
        for name, target in sorted(self.targets.items()):
            if self.in_areas(name):
                pairs += [(name, dep) for dep, _ in target.links if self.in_areas(dep)]
        return list(dict.fromkeys(pairs))

    def folder_links(self):
        """Top-level folder -> {folder: (library, library)} of the first link found between them."""
        graph = {top: {} for top in self.area_tops()}
        for library, dep in self.area_links():
            a, b = self.top(library), self.top(dep)
            if a != b:
                graph[a].setdefault(b, (library, dep))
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
        order = self.area_tops()
        for library, dep in self.area_links():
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

    def reach(self, name):
        """The targets whose headers a target sees: its own links, then what those pass on."""
        seen = {name}
        pending = [dep for dep, _ in self.targets[name].links]
        while pending:
            dep = pending.pop()
            if dep not in seen:
                seen.add(dep)
                pending += [d for d, scope in self.targets[dep].links if scope in PASSED_ON]
        return seen

    def linkable(self, name):
        return self.targets[name].kind not in ("executable", "MODULE")

    def providers(self):
        """File -> libraries whose links reach it: those that list it or, for a header, its
        source file beside it; those whose PUBLIC or INTERFACE include folders hold it; and an
        INTERFACE library without sources, the header-only face of the libraries defined beside
        it, holds their headers."""
        listed = {}
        for name, target in self.targets.items():
            for source in target.sources:
                stem = os.path.splitext(source)[0]
                for path in [source] + [stem + s for s in HEADER_SUFFIXES]:
                    if path == source or os.path.isfile(os.path.join(self.root, path)):
                        listed.setdefault(path, set()).add(name)
        provided = {path: {n for n in names if self.linkable(n)} for path, names in listed.items()}
        for name, target in self.targets.items():
            if target.kind == "INTERFACE" and not target.sources:
                for other in self.targets.values():
                    if other.folder == target.folder and other.kind != "INTERFACE":
                        for source in other.sources:
                            if source.endswith(HEADER_SUFFIXES):
                                provided.setdefault(source, set()).add(name)
            for folder, scope in target.include_dirs:
                if folder == "." or scope not in PASSED_ON:
                    continue
                for here, _, files in os.walk(os.path.join(self.root, folder)):
                    for f in files:
                        path = os.path.relpath(os.path.join(here, f), self.root)
                        if f.endswith(SOURCE_SUFFIXES) and path not in listed:
                            provided.setdefault(path, set()).add(name)
                            listed.setdefault(path, set()).add(name)
        return listed, provided

    def resolve(self, path, include):
        """The file an include of path names (relative to the root), or None outside the tree."""
        for base in [os.path.dirname(path), "."]:
            if os.path.isfile(os.path.join(self.root, base, include)):
                return os.path.normpath(os.path.join(base, include))
        for target in self.targets.values():
            for folder, _ in target.include_dirs:
                if folder != "." and os.path.isfile(os.path.join(self.root, folder, include)):
                    return os.path.normpath(os.path.join(folder, include))
        return None

    def check_includes(self):
        listed, provided = self.providers()
        owners = {path: set(names) for path, names in listed.items()
                  if os.path.isfile(os.path.join(self.root, path))}
        includes = {}

        def read(path):
            if path not in includes:
                with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as f:
                    found = [(i, self.resolve(path, i)) for i in INCLUDE.findall(f.read())]
                includes[path] = [(i, r) for i, r in found if r]
            return includes[path]

        # A header that no target lists is compiled where it is included: its own includes
        # count for the targets of the files that include it.
        pending = sorted(owners)
        while pending:
            path = pending.pop()
            for _, header in read(path):
                if header not in listed and not owners[path] <= owners.setdefault(header, set()):
                    owners[header] |= owners[path]
                    pending.append(header)
        reach = {name: self.reach(name) for name in self.targets}
        for path in sorted(owners):
            for include, header in read(path):
                wanted = provided.get(header, set())
                if not wanted or header == os.path.normpath(os.path.join(os.path.dirname(path), include)):
                    continue  # header-only, or named from beside the including file
                for name in sorted(owners[path]):
                    if not (wanted & reach[name] or name in listed.get(header, ()) or self.own_folder(name, include)):
                        self.errors.append('%s includes "%s" of %s, which %s does not link'
                                           % (path, include, " or ".join(sorted(wanted)), name))

    def own_folder(self, name, include):
        """Whether the include resolves below an include folder of the target itself."""
        return any(folder != "." and os.path.isfile(os.path.join(self.root, folder, include))
                   for folder, _ in self.targets[name].include_dirs)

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
    root = argv[0] if argv else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    tree = Tree(os.path.abspath(root))
    if not tree.errors:
        tree.check_folders()
        tree.check_includes()
    if stats:
        cross, circle = tree.stats()
        print("%d targets; %d links between top-level folders, %d of them in folder circles"
              % (len(tree.targets), cross, circle))
    for error in tree.errors:
        print("layering: " + error)
    return 1 if tree.errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
