"""The forms of conditional code the checks read alike (scripts/source_tree.py): each a text in
which {item} stands where the preprocessor drops it (DROPPED), or keeps it though a reading line
by line would drop it or could not tell (KEPT). A check's test plants its fault as the item of
each form: under DROPPED the tree passes, under KEPT each form fails in its own line."""

DROPPED = {
    "#if 0 with a comment after it": "#if 0 /* kept for the port */\n{item}\n#endif\n",
    "#if false": "#if false // the old reader\n{item}\n#endif\n",
    "the #else of #if 1": "#if 1\n#else\n{item}\n#endif\n",
    "the #else of #if true, spaced": "#  if (true)\nint kept;\n#  else\n{item}\n#  endif\n",
    "#elif 0": "#ifdef VORNIK_X\n#elif 0\n{item}\n#endif\n",
    "what follows a literal true #elif": "#ifdef VORNIK_X\n#elif 1\n#elif defined(VORNIK_Y)\n{item}\n#else\n{item}\n#endif\n",
    "conditionals nested in #if 0": "#if 0\n#ifdef VORNIK_X\n#else\n{item}\n#endif\n{item}\n#endif\n",
    "#if 0 with an #endif in a comment": "#if 0\n/*\n#endif\n*/\n{item}\n#endif\n",
    "#if 0 continued on the next line": "#if \\\n  0\n{item}\n#endif\n",
    "#if 0 whose comment runs over two lines": "#if 0 /* kept\n   for the port */\n{item}\n#endif\n",
}

KEPT = {
    "the #else of a condition that is no literal": "#ifdef VORNIK_X\n#else\n{item}\n#endif\n",
    "#if 0 || a condition": "#if 0 || defined(VORNIK_X)\n{item}\n#endif\n",
    "the #else of #if 0": "#if 0\nint dropped;\n#else\n{item}\n#endif\n",
    "the #elif of #if 0": "#if 0\n#elif defined(VORNIK_X)\n{item}\n#endif\n",
    "after a closed #if 0": "#if 0\n#endif\n{item}\n",
    "#if 0 in a comment": "/*\n#if 0\n*/\n{item}\n",
    "#if 0 in a raw string": 'const char* text = R"(\n#if 0\n)";\n{item}\n',
}


def planted(rows, path, item):
    """A file per form, the "{}" of its path and its item standing for the form's index: path -> text."""
    return {path.replace("{}", str(i)): text.replace("{item}", item.replace("{}", str(i)))
            for i, text in enumerate(rows.values())}


def line_of(rows, i):
    """The line on which the item of the i-th form stands."""
    return list(rows.values())[i].split("{item}")[0].count("\n") + 1
