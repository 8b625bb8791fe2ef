#!/usr/bin/env python3
"""Fails when the namespace table of docs/namespaces.md and the namespaces the product opens differ,
and on a header that holds a using-directive outside a function or class body.

A row of the table is a namespace of one or two names (`Zelk::Core`; the namespaces inside it,
`Zelk::Core::Log`, count to its row) and the areas whose files open it, in the order of
VORNIK_AREAS (then the folders outside it, by name, and the root folder last), read from every
folder but tests/, tools/ and bench/ (which open the namespaces of what they test); the column
between them says what the namespace is for, in words the table's writer gives. A cell follows
from which areas open the namespace alone, so one more file opening it changes no row. The
areas are read from the build folder's vornik-layers.json, as the other checks read them
(source_tree.py). Prints one line per namespace the table lacks, per row that names a namespace
no file opens or other areas than the files do (each naming the command that mends it), and
per row that does not say what its namespace is for. It also prints one line (file:line) per
`using namespace` at namespace scope (global, named or anonymous; inside a function, a lambda
or a class it is not) in a header (.h, .hh, .hpp, .hxx, .inl, .inc) of the whole tree, tests/,
tools/ and bench/ among them: every file that includes the header, and every later file of its
unity batch, would lean on it. Comments, strings and code that a condition written as a literal
drops are not read (source_tree.py). A build folder it cannot read, or a docs/namespaces.md
without the table, fails with one line and exit code 2.

Usage: check-namespaces.py [--write] [--stats] [BUILD_FOLDER]   (default: build/ of the
checkout holding this script). --write writes the table's rows from the code, keeping the
words of each row's purpose (a new row's are to be written); --stats also prints how many
files and namespaces were read.
"""

import os
import re
import sys

from source_tree import NOT_PRODUCT, LayersError, arguments, area, read_layers, scopes, source_files

TABLE_FILE = os.path.join("docs", "namespaces.md")
HEADER = "| Namespace | For | Opened in |"
MEND = "python3 scripts/check-namespaces.py --write"
# The files that are included rather than compiled.
HEADERS = (".h", ".hh", ".hpp", ".hxx", ".inl", ".inc")
ROW = re.compile(r"^\| `(?P<name>[^`]+)` \| (?P<purpose>.*?) \| (?P<areas>.*) \|$")


def row_name(namespace):
    return "::".join(namespace.split("::")[:2])


def read_tree(root, product):
    """Per row name, the areas of the product that open it in the order the table gives; the
    using-directives at namespace scope of the headers of the whole tree, as (path, line,
    namespace); and the number of files read."""
    opened, directives = {}, []
    read = 0
    for path in source_files(root):
        read += 1
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            found = scopes(source.read())
        if path.endswith(HEADERS):
            directives += [(path, line, name) for line, name in found.directives]
        if path.split("/")[0] in NOT_PRODUCT:
            continue
        for name in {row_name(namespace) for namespace in found.namespaces}:
            opened.setdefault(name, set()).add(area(path, product))
    order = {top: index for index, top in enumerate(product)}

    def rank(where):
        top = where.split("/")[0]
        return order.get(top, len(order) + (top == ".")), where

    return {name: sorted(areas, key=rank) for name, areas in opened.items()}, directives, read


def folders_cell(areas):
    return ", ".join("the root folder" if where == "." else f"`{where}/`" for where in areas)


def read_table(lines):
    """The indexes of the table's header line and of the line after its last row, and its rows:
    name -> (purpose, areas cell)."""
    try:
        start = lines.index(HEADER)
    except ValueError:
        return None, None, {}
    rows = {}
    end = start + 2
    while end < len(lines) and (match := ROW.match(lines[end])):
        rows[match["name"]] = (match["purpose"].strip(), match["areas"])
        end += 1
    return start, end, rows


def faults(opened, rows):
    found = []
    for name in sorted(opened):
        if name not in rows:
            found.append(f"namespace '{name}' (opened in {folders_cell(opened[name])}) has no row in the "
                         f"namespace table of {TABLE_FILE}: {MEND} writes it")
    for name, (purpose, cell) in sorted(rows.items()):
        if name != row_name(name):
            found.append(f"the namespace table's row '{name}' names an inner namespace, which counts to "
                         f"the row '{row_name(name)}': {MEND} takes it out")
        elif name not in opened:
            found.append(f"the namespace table's row '{name}' names a namespace no file of the product opens: "
                         f"{MEND} takes it out")
        elif cell != folders_cell(opened[name]):
            found.append(f"the namespace table's row '{name}' gives {cell}; "
                         f"the product opens it in {folders_cell(opened[name])}: {MEND} writes it")
        if not purpose:
            found.append(f"the namespace table's row '{name}' does not say what the namespace is for")
    return found


def write_table(path, lines, start, end, rows, opened):
    table = [HEADER, "|---|---|---|"]
    for name in sorted(opened):
        purpose = rows.get(name, ("",))[0]
        table.append(f"| `{name}` | {purpose} | {folders_cell(opened[name])} |")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines[:start] + table + lines[end:]))


def main():
    args = arguments(__doc__, {"--write": "write the table's rows from the code",
                                "--stats": "also print the files and namespaces read"})

    try:
        root, product = read_layers(args.build, "namespaces")
    except LayersError as error:
        print(error)
        return 2
    path = os.path.join(root, TABLE_FILE)
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
    except OSError as error:
        print(f"namespaces: cannot read {path}: {error.strerror}")
        return 2
    start, end, rows = read_table(lines)
    if start is None:
        print(f"namespaces: {path} holds no namespace table (a line '{HEADER}')")
        return 2
    opened, directives, read = read_tree(root, product)
    if args.write:
        write_table(path, lines, start, end, rows, opened)
        return 0
    found = faults(opened, rows) + [
        f"{where}:{line}: 'using namespace {name};' outside a function in a header: each file that includes it, "
        f"and each later file of its unity batch, leans on it (qualify the names, or move it into a function)"
        for where, line, name in directives]
    if args.stats and not found:
        print(f"{read} files read; {len(opened)} namespaces in the table")
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
