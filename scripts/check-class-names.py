#!/usr/bin/env python3
"""Fails when one class name is defined at namespace scope in more than one area.

An area is a top-level folder of the product (VORNIK_AREAS, as the build states it in the
vornik-layers.json of a configured build folder, which the layering check reads too), each
stand-in of platform/ and each tool of tools/ on its own; the tests of a folder
(tests/<folder>/, tests/data_model/ for data/) belong to it, the other test folders (e2e,
support, fuzz, ...) and bench/ are areas of their own. The tree is the build's source folder.
Nested classes, classes of anonymous namespaces, template specialisations and forward
declarations do not count, nor text in comments and strings (raw strings too: the MDL
modules the tests hold). A class that a macro defines (its name an argument of the macro), or
one inside a scope whose opening brace a macro writes, is the one form of definition the check
does not see. Prints one line per name that is defined
in two areas; a build folder it cannot read, or whose tree sets no VORNIK_AREAS, fails with
one line and exit code 2.

Usage: check-class-names.py [--stats] [BUILD_FOLDER]   (default: build/ of the checkout holding
this script). --stats also prints how many files, areas and class names were read.
"""

import argparse
import json
import os
import re
import sys

LAYERS = "vornik-layers.json"
SOURCES = (".h", ".hpp", ".cpp", ".inl")
# Words whose parenthesised argument may stand between "class" and the name.
ATTRIBUTES = ("alignas", "__attribute__", "__declspec")
# Shader sources (HLSL and GLSL headers) are no C++ of the program.
SKIPPED = ("krx/nimbrel/shader_library/",)

TOKEN = re.compile(r"""
    (?P<skip>//[^\n]*|/\*.*?\*/
           |(?:u8|u|U|L)?R"(?P<delimiter>[^()\\\s]{0,16})\(.*?\)(?P=delimiter)"
           |"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'|^[ \t]*\#(?:\\\n|[^\n])*)
  | (?P<word>[A-Za-z_]\w*)
  | (?P<punct>\[\[|\]\]|::|[{}();:<>,\[\]=*&])
""", re.S | re.M | re.X)


def read_layers(build):
    """The source folder and the top-level folders of the product, as the build wrote them."""
    with open(os.path.join(build, LAYERS), encoding="utf-8") as f:
        layers = json.load(f)
    return layers["source"], set(layers["areas"])


def area(path, product):
    parts = path.split("/")
    if parts[0] == "tests":
        parts = parts[1:]
        if parts[0] == "data_model":
            parts = ["data"] + parts[1:]
        if parts[0] not in product:
            return "tests/" + parts[0]
    if parts[0] in ("platform", "tools"):
        return "/".join(parts[:2])
    return parts[0]


def tokens(text):
    for match in TOKEN.finditer(text):
        if match.lastgroup != "skip":
            yield match.group(match.lastgroup)


def namespace_classes(text):
    """The names of the classes defined directly in named namespaces (or none)."""
    toks = list(tokens(text))
    scopes = []  # "ns", "anon" or "other" per open brace
    found = []
    i = 0
    while i < len(toks):
        tok = toks[i]
        if tok == "namespace":
            j = i + 1
            while j < len(toks) and toks[j] not in ("{", ";", "="):
                j += 1
            if j < len(toks) and toks[j] == "{":
                scopes.append("ns" if j > i + 1 else "anon")
                i = j + 1
                continue
        elif tok == "extern" and i + 1 < len(toks) and toks[i + 1] == "{":
            scopes.append("ns")
            i += 2
            continue
        elif tok in ("class", "struct", "union") and (i == 0 or toks[i - 1] not in ("enum", "friend", "<", ",")):
            j = i + 1
            while j < len(toks) and toks[j] in ATTRIBUTES + ("[[",):
                if toks[j] == "[[":
                    while j < len(toks) and toks[j] != "]]":
                        j += 1
                    j += 1
                    continue
                j, depth = j + 1, 0  # the word, then its parentheses, nested as they come
                while j < len(toks):
                    depth += {"(": 1, ")": -1}.get(toks[j], 0)
                    j += 1
                    if depth == 0:
                        break
            # An export macro before the name: two words in a row.
            if j + 1 < len(toks) and re.match(r"\w", toks[j]) and re.match(r"\w", toks[j + 1]) and toks[j + 1] != "final":
                j += 1
            if j + 1 < len(toks) and re.match(r"\w", toks[j]):
                following = toks[j + 1]
                if following == "final":
                    following = toks[j + 2] if j + 2 < len(toks) else ""
                if following in ("{", ":") and all(scope == "ns" for scope in scopes):
                    found.append(toks[j])
        elif tok == "{":
            scopes.append("other")
        elif tok == "}" and scopes:
            scopes.pop()
        i += 1
    return found


def source_files(root, product):
    for top in sorted(product | {"tests", "tools", "bench"}):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                if name.endswith(SOURCES) and not path.startswith(SKIPPED):
                    yield path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--stats", action="store_true", help="also print the files, areas and names read")
    parser.add_argument("build", nargs="?",
                        default=os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "build"))
    args = parser.parse_args()

    try:
        root, product = read_layers(args.build)
    except (OSError, ValueError, KeyError, TypeError) as error:
        print(f"class names: cannot read the areas from {os.path.join(args.build, LAYERS)} "
              f"(configure the build folder): {type(error).__name__}: {error}")
        return 2
    if not product:
        print(f"class names: {os.path.join(root, 'CMakeLists.txt')} does not set VORNIK_AREAS")
        return 2
    areas = {}
    read = {}
    for path in source_files(root, product):
        read.setdefault(area(path, product), []).append(path)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for name in namespace_classes(source.read()):
                areas.setdefault(name, {}).setdefault(area(path, product), path)
    faults = sorted(name for name, where in areas.items() if len(where) > 1)
    if args.stats and not faults:
        tops = {name.split("/")[0] for name in read}
        print(f"{sum(len(paths) for paths in read.values())} files in {len(read)} areas read (those of "
              f"{len(product & tops)} of the {len(product)} folders of VORNIK_AREAS among them); "
              f"{len(areas)} class names at namespace scope")
    for name in faults:
        where = areas[name]
        print(f"class name '{name}' is defined in {len(where)} areas: "
              + ", ".join(f"{a} ({where[a]})" for a in sorted(where)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
