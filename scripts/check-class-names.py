#!/usr/bin/env python3
"""Fails when one class name is defined at namespace scope in more than one area.

An area is a top-level folder of the product (VORNIK_AREAS, as the build states it in the
vornik-layers.json of a configured build folder, which the layering check reads too), each
stand-in of platform/ and each tool of tools/ on its own; the tests of a folder
(tests/<folder>/, tests/data_model/ for data/) belong to it, the other test folders (e2e,
support, fuzz, ...) and bench/ are areas of their own, as are the root folder and every other
folder. The tree is the build's source folder, every C and C++ file of it (.h, .hh, .hpp,
.hxx, .inl, .inc, .c, .cc, .cpp, .cxx) but those of hidden and build folders. A class defined
by a qualified name (`class Zelk::Core::X {`) counts when its qualifier names a namespace the
tree opens. Nested classes (those defined out of line, `class Outer::Inner {`, too), classes
of anonymous namespaces, template specialisations and forward declarations do not count, nor
text in comments and strings (raw strings too: the MDL modules the tests hold), nor code
that a condition written as a literal drops (`#if 0`, the `#else` of `#if 1`, `#elif 0`; both
branches of any other condition count). Not seen: a
class that a macro defines (its name an argument of the macro), one inside a scope whose
opening brace a macro writes, and one in a file of another suffix. Prints one line per name
that is defined in two areas; a build folder it cannot read, or whose tree sets no
VORNIK_AREAS, fails with one line and exit code 2.

Usage: check-class-names.py [--stats] [BUILD_FOLDER]   (default: build/ of the checkout holding
this script). --stats also prints how many files, areas and class names were read.
"""

import os
import sys

from source_tree import LayersError, arguments, area, read_layers, scopes, source_files


def main():
    args = arguments(__doc__, {"--stats": "also print the files, areas and names read"})

    try:
        root, product = read_layers(args.build, "class names")
    except LayersError as error:
        print(error)
        return 2
    product = set(product)
    read = {}
    classes = []
    opened = {""}
    for path in source_files(root):
        read.setdefault(area(path, product), []).append(path)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            found = scopes(source.read())
        classes += [(name, where, path) for name, where in found.classes]
        opened.update(found.namespaces)
    areas = {}
    for name, where, path in classes:
        # A qualified name whose qualifier is no namespace defines a nested class.
        if any(scope in opened for scope in where):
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
