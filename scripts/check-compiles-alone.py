#!/usr/bin/env python3
"""Fails when a file of the tree does not compile on its own.

The build compiles each target in unity batches, so a file that uses what its own includes do
not bring compiles as long as an earlier file of its batch brings it, and breaks when the
batches move or are turned off. This check compiles (syntax only) every C++ source of the
targets of the product (the folders of VORNIK_AREAS, vornik-layers.json), tools/, bench/ and
tests/ alone, with its target's own command as the build folder's compile_commands.json gives
it (a unity batch's command for each file the batch includes), and every header of those
folders alone with the command of a target that lists it (for a library without sources of its
own, of a target linking it), except a header that a source of a target listing it opens with
(its first line of code is its include, quoted or angle), which that compile already proves.
A command's target is the one its output is built for, not the precompiled header's holder it
includes. The shader library's GLSL headers and the fragments (.inc, .inl) that are included
into a file in the middle are no files of their own.

It checks what the change since main touches (scripts/change_reach.py): each changed file and
every file whose includes reach one; for a folder's CMakeLists.txt, the files of the targets it
and its subfolders define and of the targets linking those; the whole tree when the top file
list, the files of cmake/ (the flags, the precompiled headers' lists) or the check itself change, with --all, or without a main branch to
compare with (said in one line).

Prints one line per file that does not compile, with the compiler's first error, and fails;
a build folder it cannot read fails with one line and exit code 2 (the build must have made
its generated files and precompiled headers: build it, or run scripts/generate-sources.sh and
build the precompiled header targets).

Usage: check-compiles-alone.py [--all] [--stats] [-j N] [BUILD_FOLDER]   (default: build/ of
the checkout holding this script, N the CPUs this process may use).
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

import change_reach

SOURCES = (".cpp", ".cc", ".cxx", ".c")
HEADERS = (".h", ".hh", ".hpp", ".hxx")
PROGRAM_FOLDERS = ("tools", "bench", "tests")
SKIPPED = ("krx/nimbrel/shader_library/",)
UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"', re.MULTILINE)
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.DOTALL)
OPENING_INCLUDE = re.compile(r'\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
TARGET_DIR = re.compile(r"CMakeFiles/([^/]+)\.dir/")


class Unreadable(Exception):
    pass


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--all", action="store_true", help="check the whole tree, not only what the change touches")
    parser.add_argument("--stats", action="store_true", help="also print what was checked and why")
    parser.add_argument("-j", type=int, default=len(os.sched_getaffinity(0)), help="compilers at once")
    parser.add_argument("build", nargs="?",
                        default=os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "build"))
    return parser.parse_args()


def read_build(build):
    try:
        with open(os.path.join(build, "vornik-layers.json"), encoding="utf-8") as f:
            layers = json.load(f)
        with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
            commands = json.load(f)
        links = {name: set(t.get("links", [])) | set(t.get("passes", [])) for name, t in layers["targets"].items()}
        return os.path.realpath(layers["source"]), list(layers["areas"]), links, commands
    except (OSError, ValueError, KeyError, TypeError) as error:
        raise Unreadable("%s: %s" % (type(error).__name__, error)) from error


class Tree:
    """Which files of the checkout the check judges, and the group each belongs to."""

    def __init__(self, root, build, areas):
        self.root, self.build, self.areas = root, os.path.realpath(build), areas

    def relative(self, path):
        """The path below the root of a file of the judged folders, else None."""
        real = os.path.realpath(path)
        rel = os.path.relpath(real, self.root)
        if rel.startswith("..") or real.startswith(self.build + os.sep) or rel.startswith(SKIPPED):
            return None
        return rel if self.group(rel) else None

    def group(self, rel):
        top = rel.split(os.sep)[0]
        return "product" if top in self.areas else top if top in PROGRAM_FOLDERS else None


def syntax_only(arguments, compiled, file, language=None):
    """The command of an entry that compiles `compiled`, as a syntax check of file."""
    out, skip = [], False
    for word in arguments:
        if skip:
            skip = False
        elif word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif word not in ("-c", "-MD", "-MMD", compiled, os.path.basename(compiled)):
            out.append(word)
    return out + ["-fsyntax-only"] + (["-x", language] if language else []) + [file]


def output_of(entry, arguments):
    """The file an entry writes: its `output`, else the word after -o."""
    if entry.get("output"):
        return entry["output"]
    return next((word for flag, word in zip(arguments, arguments[1:]) if flag == "-o"), "")


def opening_header(tree, directory, arguments, source):
    """The header of the tree a source opens with (its first line of code includes it), else None."""
    with open(source, encoding="utf-8", errors="replace") as f:
        opening = OPENING_INCLUDE.match(COMMENT.sub(" ", f.read()))
    if not opening:
        return None
    spelling = opening.group(1) or opening.group(2)
    quoted = opening.group(1) is not None
    beside = [os.path.dirname(source)] if quoted else []
    for folder in beside + change_reach.search_path(directory, arguments, quoted):
        if os.path.isfile(os.path.join(folder, spelling)):
            return tree.relative(os.path.join(folder, spelling))
    return None


def borrowed_commands(target_command, links, targets):
    """For a target with no command of its own (an INTERFACE library of headers), the command of
    the first target that links it."""
    borrowed = {}
    for name in sorted(set(targets) - set(target_command)):
        user = next((u for u in sorted(links) if name in links[u] and u in target_command), None)
        if user:
            borrowed[name] = target_command[user]
    return borrowed


def jobs(tree, commands, links, targets):
    """(directory, command) by file for every judged source, the headers left to prove, and the
    target whose command each of them takes."""
    target_command = {}
    compiled, opened, owner = {}, set(), {}
    for entry in commands:
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        file = os.path.join(entry["directory"], entry["file"])
        target = TARGET_DIR.search(output_of(entry, arguments))
        files = [file]
        if "/Unity/unity_" in file:
            with open(file, encoding="utf-8") as f:
                files = UNITY_INCLUDE.findall(f.read())
        for source in files:
            rel = tree.relative(source)
            if rel is None or not rel.endswith(SOURCES):
                continue
            path = os.path.join(tree.root, rel)
            compiled[rel] = (entry["directory"], syntax_only(arguments, entry["file"], path))
            if target:
                owner[rel] = target.group(1)
                target_command.setdefault(target.group(1), (entry["directory"], arguments, entry["file"]))
                opened.add((target.group(1), opening_header(tree, entry["directory"], arguments, path)))
    # A header is proved by a source of a target that lists it: another target's command (a
    # test program's, with more headers precompiled) could bring what the header lacks.
    listed = {target: [rel for rel in map(tree.relative, target_files(tree.root, targets, target))
                       if rel and rel.endswith(HEADERS)] for target in targets}
    proved = {rel for target, rels in listed.items() for rel in rels if (target, rel) in opened}
    headers = {}
    owners = {**target_command, **borrowed_commands(target_command, links, targets)}
    for target, (directory, arguments, file) in sorted(owners.items()):
        for rel in listed[target]:
            if rel not in proved and rel not in headers:
                headers[rel] = (directory, syntax_only(arguments, file, os.path.join(tree.root, rel), "c++"))
                owner[rel] = target
    return compiled, headers, owner


def code_model(build):
    """The code model's target files by target name; a folder configured before the file API
    query was there is configured once more, as the layering check does."""
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    if not os.path.isdir(reply) and os.path.isfile(os.path.join(build, "CMakeCache.txt")):
        query = os.path.join(build, ".cmake", "api", "v1", "query", "codemodel-v2")
        os.makedirs(os.path.dirname(query), exist_ok=True)
        open(query, "a").close()
        subprocess.run(["cmake", build], stdout=subprocess.DEVNULL, check=False)
    if not os.path.isdir(reply):
        raise Unreadable("it holds no code model: configure it")
    targets = {}
    for name in os.listdir(reply):
        if name.startswith("target-"):
            with open(os.path.join(reply, name), encoding="utf-8") as f:
                model = json.load(f)
            targets[model["name"]] = model
    return targets


def target_files(root, targets, target):
    """The files the code model lists for a target."""
    return [os.path.join(root, s["path"]) for s in targets.get(target, {}).get("sources", [])]


def compile_one(item):
    rel, (directory, command, root) = item
    done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    if done.returncode == 0:
        return rel, None
    lines = done.stderr.strip().splitlines()
    errors = [line for line in lines if " error: " in line] or lines[-1:] or ["exit code %d" % done.returncode]
    return rel, errors[0].replace(root + os.sep, "")


def selection(args, tree, work, owner, links, targets):
    """The files of work to compile, and why, in a few words."""
    if args.all:
        return work, "the whole tree (--all)"
    change = change_reach.read_change(tree.root)
    if change is None:
        print("compiles alone: no main branch to compare with (not a git checkout, or none fetched): "
              "the whole tree is checked")
        return work, "the whole tree (no main branch)"
    base = change.base[:10]
    if change.whole_tree:
        return work, "the whole tree (%s changed since %s)" % (change.whole_tree, base)
    reached = change_reach.reached_files(tree.root, change, [(d, c) for d, c in work.values()])
    folders = {name: model.get("paths", {}).get("source", ".") for name, model in targets.items()}
    moved = change_reach.moved_targets(change, folders, links)
    chosen = {rel: job for rel, job in work.items() if rel in reached or owner.get(rel) in moved}
    why = "what the %d files changed since %s reach" % (len(change.files), base)
    if moved:
        why += ", and the files of %d targets whose lists changed or that link them" % len(moved)
    return chosen, why


def summary(tree, chosen, sources, why):
    """One line: how many sources and headers of each group were compiled, and why those."""
    counts = {(group, kind): 0 for group in ("product",) + PROGRAM_FOLDERS for kind in (True, False)}
    for rel in chosen:
        counts[(tree.group(rel), rel in sources)] += 1
    compiled = sum(1 for rel in chosen if rel in sources)
    groups = ", ".join("%s %d+%d" % (g, counts[(g, True)], counts[(g, False)]) for g in ("product",) + PROGRAM_FOLDERS)
    return "%d sources and %d headers compile on their own (%s); checked: %s" % (
        compiled, len(chosen) - compiled, groups, why)


def main():
    args = arguments()
    try:
        root, areas, links, commands = read_build(args.build)
        tree = Tree(root, args.build, areas)
        targets = code_model(os.path.realpath(args.build))
        sources, headers, owner = jobs(tree, commands, links, targets)
    except (Unreadable, OSError) as error:
        print("compiles alone: the check could not read %s: %s" % (args.build, error))
        return 2
    chosen, why = selection(args, tree, {**sources, **headers}, owner, links, targets)
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max(1, args.j)) as pool:
        work = [(rel, (directory, command, root)) for rel, (directory, command) in chosen.items()]
        for rel, error in pool.map(compile_one, sorted(work)):
            if error is not None:
                failures.append("compiles alone: %s does not compile on its own: %s" % (rel, error))
    if args.stats and not failures:
        print(summary(tree, chosen, sources, why))
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
