#!/usr/bin/env python3
"""Writes a package of the 1.1.0.20170 format whose bitmap resources carry lists of options
("export/groupK/value"), as packages of that time did: the whole chain of format updaters reads
it, each updater over the whole document, and 1.1.0.201804 turns every list into a tree.

  --resources N: N resources of 8 options each (12000 give 7.6 MB);
  --options N:   one resource with N options of distinct paths.

Usage: old_options_package.py <package.qlm> (--resources N | --options N)
Measure: /usr/bin/time -v build/bin/tools/qlm-read --format-text <package.qlm> > /dev/null
"""
import argparse

HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n<package>\n <identifier v="old_options"/>\n'
        ' <formatVersion v="1.1.0.20170"/>\n <updaterVersion v="1.1.0.20170"/>\n'
        ' <fileUID v="{5c1f0d2a-0000-4000-8000-000000000001}"/>\n <versionUID v="1"/>\n'
        ' <dependencies/>\n <content>\n')
TAIL = ' </content>\n</package>\n'


def resource(index, options):
    return (f'  <resource><identifier v="r{index}"/><uid v="{1000 + index}"/><type v="bitmap"/>'
            f'<format v="png"/><filepath v="r{index}.png"/><options>{"".join(options)}</options></resource>\n')


def option(name, value):
    return f'<option><name v="{name}"/><value v="{value}"/></option>'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("package")
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--resources", type=int)
    group.add_argument("--options", type=int)
    args = parser.parse_args()
    with open(args.package, "w", encoding="utf-8") as out:
        out.write(HEAD)
        if args.resources is not None:
            for i in range(args.resources):
                out.write(resource(i, [option(f"export/group{k}/value", k) for k in range(8)]))
        else:
            out.write(resource(0, [option(f"export/item{i}/value", i) for i in range(args.options)]))
        out.write(TAIL)


if __name__ == "__main__":
    main()
