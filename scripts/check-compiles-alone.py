#!/usr/bin/env python3
"""Fails when a product file does not compile on its own.

The build compiles each target in unity batches, so a file that uses what its own includes do
not bring compiles as long as an earlier file of its batch brings it, and breaks when the
batches move or are turned off. This check compiles (syntax only) every C++ source of the
product's targets alone, with its target's own command as the build folder's
compile_commands.json gives it (a unity batch's command for each file the batch includes),
and every product header alone with the command of its target, except a header that a source
compiled here includes first, which that compile already proves. The product is the folders
of VORNIK_AREAS (vornik-layers.json); the shader library's GLSL headers and the fragments
(.inc, .inl) that are included into a file in the middle are no files of their own.

Prints one line per file that does not compile, with the compiler's first error, and fails;
a build folder it cannot read fails with one line and exit code 2 (the build must have made
its generated files and precompiled headers: build it, or run scripts/generate-sources.sh and
build the precompiled header targets).

Usage: check-compiles-alone.py [--stats] [-j N] [BUILD_FOLDER]   (default: build/ of the
checkout holding this script, N the CPUs this process may use).
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

SOURCES = (".cpp", ".cc", ".cxx", ".c")
HEADERS = (".h", ".hh", ".hpp", ".hxx")
SKIPPED = ("krx/nimbrel/shader_library/",)
UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"', re.MULTILINE)
FIRST_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
TARGET_DIR = re.compile(r"CMakeFiles/([^/]+)\.dir/")


class Unreadable(Exception):
    pass


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--stats", action="store_true", help="also print how many files were compiled")
    parser.add_argument("-j", type=int, default=len(os.sched_getaffinity(0)), help="compilers at once")
    parser.add_argument("build", nargs="?",
                        default=os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "build"))
    return parser.parse_args()


def product_root(build):
    try:
        with open(os.path.join(build, "vornik-layers.json"), encoding="utf-8") as f:
            layers = json.load(f)
        with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
            commands = json.load(f)
        return os.path.realpath(layers["source"]), list(layers["areas"]), commands
    except (OSError, ValueError, KeyError, TypeError) as error:
        raise Unreadable("%s: %s" % (type(error).__name__, error)) from error


def in_product(root, areas, path):
    rel = os.path.relpath(os.path.realpath(path), root)
    if rel.startswith("..") or rel.split(os.sep)[0] not in areas or rel.startswith(SKIPPED):
        return None
    return rel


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


def jobs(root, areas, commands, targets):
    """(file, directory, command) for every product source, and the headers left to prove."""
    target_command = {}
    compiled, first_included = {}, set()
    for entry in commands:
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        file = os.path.join(entry["directory"], entry["file"])
        target = TARGET_DIR.search(entry.get("output", "") or " ".join(arguments))
        files = [file]
        if "/Unity/unity_" in file:
            with open(file, encoding="utf-8") as f:
                files = UNITY_INCLUDE.findall(f.read())
        for source in files:
            rel = in_product(root, areas, source)
            if rel is None or not rel.endswith(SOURCES):
                continue
            compiled[rel] = (entry["directory"], syntax_only(arguments, entry["file"], os.path.join(root, rel)))
            if target:
                target_command.setdefault(target.group(1), (entry["directory"], arguments, entry["file"]))
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                first = FIRST_INCLUDE.search(f.read())
            if first:
                first_included.add(os.path.normpath(first.group(1)))
                first_included.add(os.path.normpath(os.path.join(os.path.dirname(rel), first.group(1))))
    headers = {}
    for target, (directory, arguments, file) in target_command.items():
        for header in target_headers(root, targets, target):
            rel = in_product(root, areas, header)
            if rel and rel.endswith(HEADERS) and rel not in first_included and rel not in headers:
                headers[rel] = (directory, syntax_only(arguments, file, os.path.join(root, rel), "c++"))
    return compiled, headers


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


def target_headers(root, targets, target):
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


def main():
    args = arguments()
    try:
        root, areas, commands = product_root(args.build)
        sources, headers = jobs(root, areas, commands, code_model(os.path.realpath(args.build)))
    except (Unreadable, OSError) as error:
        print("compiles alone: the check could not read %s: %s" % (args.build, error))
        return 2
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max(1, args.j)) as pool:
        work = [(rel, (directory, command, root)) for rel, (directory, command) in {**sources, **headers}.items()]
        for rel, error in pool.map(compile_one, sorted(work)):
            if error is not None:
                failures.append("compiles alone: %s does not compile on its own: %s" % (rel, error))
    if args.stats and not failures:
        print("%d sources and %d headers of %d areas compile on their own" % (len(sources), len(headers), len(areas)))
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
