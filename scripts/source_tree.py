"""The C++ files of the tree as the checks read them: their areas, and the classes, namespaces
and using-directives they define, read from tokens that leave out comments, strings,
preprocessor lines and the code that a condition written as a literal drops (live_text, which
the layering check reads its includes through too).

An area is a top-level folder of the product (VORNIK_AREAS, as the build states it in the
vornik-layers.json of a configured build folder, which the layering check reads too), each
stand-in of platform/ and each tool of tools/ on its own; the tests of a folder
(tests/<folder>/, tests/data_model/ for data/) belong to it, the other test folders (e2e,
support, fuzz, ...) and bench/ are areas of their own, and so are the root folder (".") and
each other folder. A class or namespace that a macro opens (its name an argument of the macro,
or its opening brace written by one) is not seen.
"""

import argparse
import collections
import json
import os
import re

LAYERS = "vornik-layers.json"
SOURCES = (".h", ".hh", ".hpp", ".hxx", ".inl", ".inc", ".c", ".cc", ".cpp", ".cxx")
# Words whose parenthesised argument may stand between "class" and the name.
ATTRIBUTES = ("alignas", "__attribute__", "__declspec")
# Shader sources (HLSL and GLSL headers) are no C++ of the program.
SKIPPED = ("krx/nimbrel/shader_library/",)
NOT_PRODUCT = ("tests", "tools", "bench")

# The comments, literals and preprocessor directives of C++ text, the comments and literals
# first, so that nothing inside them is read as code; a directive runs to its line's end, over
# continued lines and the comments within it (`#if 0 /* kept\n for the port */`).
SKIPPED_TEXT = r"""
    (?P<comment>//[^\n]*|/\*.*?(?:\*/|\Z))
  | (?P<string>(?:u8|u|U|L)?R"(?P<delimiter>[^()\\\s]{0,16})\(.*?\)(?P=delimiter)"
              |"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')
  | (?P<directive>^[ \t]*\#(?:\\\n|//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|[^\n])*)"""
SCAN = re.compile(SKIPPED_TEXT, re.S | re.M | re.X)
# One token of C++ text.
TOKEN = re.compile(SKIPPED_TEXT + r"""
  | (?P<word>[A-Za-z_]\w*)
  | (?P<punct>\[\[|\]\]|::|[{}();:<>,\[\]=*&])
""", re.S | re.M | re.X)
DIRECTIVE = re.compile(r"\#\s*(?P<word>\w*)\s*(?P<rest>.*)", re.S)
INCLUDE = re.compile(r'(?:"([^"]+)"|<([^>]+)>)')
CONDITIONALS = ("if", "ifdef", "ifndef", "elif", "elifdef", "elifndef", "else", "endif")
# A text without it holds no conditional to read.
MAY_CONDITION = re.compile(r"^[ \t]*\#[ \t]*(?:if|el)", re.M)
# What a condition written as a literal decides: a number, true or false, in parentheses or not.
LITERAL = re.compile(r"^\(*\s*(?:(?P<false>0+|false)|(?P<true>[0-9]+|true))[uUlL]*\s*\)*$")


def _decided(condition):
    """True or False for a condition written as a literal, None for any other (both branches
    live, as far as these checks can tell)."""
    literal = LITERAL.match(condition)
    return None if literal is None else literal["true"] is not None


def _directive(text):
    """The word and the rest of a directive, its comments and line continuations taken out."""
    text = re.sub(r"/\*.*?\*/|//[^\n]*", " ", text.replace("\\\n", ""), flags=re.S)
    match = DIRECTIVE.match(text.strip())
    return match["word"], match["rest"].strip()


def live_text(text):
    """The text with what the preprocessor drops blanked out (its lines kept, so that every
    offset and line stays where it was), as far as a condition written as a literal decides: the
    lines under `#if 0` or `#if false` up to its `#else` or `#elif`, the `#else` and `#elif`
    branches of `#if 1` and those after a literal true `#elif`, those under `#elif 0`, and
    everything nested in them. Both branches of any other condition are kept; a directive inside
    a comment or a string literal is none."""
    # Per open conditional: whether the code around it is live, whether its current branch is,
    # and whether an earlier branch was taken for certain.
    if not MAY_CONDITION.search(text):
        return text
    stack, pieces = [], []
    live, kept = True, 0  # kept: where the live text since the last dead stretch starts
    for match in SCAN.finditer(text):
        if match.lastgroup != "directive":
            continue
        word, condition = _directive(match.group())
        if word not in CONDITIONALS or (not stack and not word.startswith("if")):
            continue
        if word.startswith("if"):
            value = _decided(condition) if word == "if" else None
            stack.append([live, live and value is not False, value is True])
        else:
            outer, _, taken = stack[-1]
            value = _decided(condition) if word == "elif" else None
            if word == "endif":
                stack.pop()
            elif word == "else":
                stack[-1][1] = outer and not taken
            else:
                stack[-1][1:] = [outer and not taken and value is not False, taken or value is True]
        now = stack[-1][1] if stack else True
        if live and not now:
            pieces.append(text[kept:match.end()])
            kept = match.end()
        elif now and not live:
            pieces.append(re.sub(r"[^\n]", " ", text[kept:match.start()]))
            kept = match.start()
        live = now
    if not live:
        return "".join(pieces) + re.sub(r"[^\n]", " ", text[kept:])
    return "".join(pieces) + text[kept:] if pieces else text


def includes(text):
    """The files the live #include lines of a text name, as ("quoted", "") or ("", "angled")."""
    found = []
    for match in SCAN.finditer(live_text(text)):
        if match.lastgroup == "directive":
            word, rest = _directive(match.group())
            named = INCLUDE.match(rest) if word == "include" else None
            if named:
                found.append(named.groups(""))
    return found


def arguments(doc, flags):
    """The command line of a check: its flags (name -> help) and the build folder, build/ of the
    checkout by default."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    for flag, text in flags.items():
        parser.add_argument(flag, action="store_true", help=text)
    parser.add_argument("build", nargs="?",
                        default=os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "build"))
    return parser.parse_args()


class LayersError(Exception):
    """The build folder's layers file cannot be read, or names no area."""


def read_layers(build, check):
    """The source folder and the top-level folders of the product, as the build wrote them;
    raises LayersError with the one line the check named by `check` prints."""
    try:
        with open(os.path.join(build, LAYERS), encoding="utf-8") as f:
            layers = json.load(f)
        root, areas = layers["source"], list(layers["areas"])
    except (OSError, ValueError, KeyError, TypeError) as error:
        raise LayersError(f"{check}: cannot read the areas from {os.path.join(build, LAYERS)} "
                          f"(configure the build folder): {type(error).__name__}: {error}") from error
    if not areas:
        raise LayersError(f"{check}: {os.path.join(root, 'CMakeLists.txt')} does not set VORNIK_AREAS")
    return root, areas


def area(path, product):
    """The area of a file of the tree: "." for a file of the root folder."""
    parts = path.split("/")
    if len(parts) == 1:
        return "."
    if parts[0] == "tests":
        parts = parts[1:]
        if parts[0] == "data_model":
            parts = ["data"] + parts[1:]
        if parts[0] not in product:
            return "tests/" + parts[0]
    if parts[0] in ("platform", "tools"):
        return "/".join(parts[:2])
    return parts[0]


def source_files(root):
    """The C++ files of the tree: every folder, the root folder and those outside VORNIK_AREAS
    too, but hidden folders and build folders (those holding a CMakeCache.txt)."""
    for folder, dirs, files in os.walk(root):
        here = os.path.relpath(folder, root)
        dirs[:] = sorted(d for d in dirs if not d.startswith(".")
                         and not os.path.isfile(os.path.join(folder, d, "CMakeCache.txt")))
        for name in sorted(files):
            path = os.path.normpath(os.path.join(here, name)).replace(os.sep, "/")
            if name.endswith(SOURCES) and not path.startswith(SKIPPED):
                yield path


def tokens(text):
    """The words and punctuation of the live code of a text, as matches."""
    return [match for match in TOKEN.finditer(live_text(text)) if match.lastgroup in ("word", "punct")]


def _skip_head_attributes(toks, j):
    """The index after the attributes (`[[...]]`, `alignas(...)`, ...) that start at j."""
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
    return j


def _class_name(toks, i):
    """The name a class head at i defines with a body and the qualifier it is defined with
    (`A::B` of `class A::B::C {`, "::" alone for `class ::C {`, "" for none), or None (a
    declaration, a specialisation)."""
    j = _skip_head_attributes(toks, i + 1)
    # An export macro before the name: two words in a row.
    if j + 1 < len(toks) and re.match(r"\w", toks[j]) and re.match(r"\w", toks[j + 1]) and toks[j + 1] != "final":
        j += 1
    rooted = j < len(toks) and toks[j] == "::"
    j += rooted
    qualifier = []
    while j + 2 < len(toks) and re.match(r"\w", toks[j]) and toks[j + 1] == "::":
        qualifier.append(toks[j])
        j += 2
    if j + 1 < len(toks) and re.match(r"\w", toks[j]):
        following = toks[j + 1]
        if following == "final":
            following = toks[j + 2] if j + 2 < len(toks) else ""
        if following in ("{", ":"):
            return toks[j], ("::" if rooted else "") + "::".join(qualifier)
    return None


def class_scopes(enclosing, qualifier):
    """The namespaces a class defined with a qualifier inside the namespace `enclosing` may be
    defined in, the innermost first (the qualifier looked up outward, as C++ does)."""
    if not qualifier:
        return [enclosing]
    if qualifier.startswith("::"):
        return [qualifier[2:]]
    parts = enclosing.split("::") if enclosing else []
    return ["::".join(parts[:n] + [qualifier]) for n in range(len(parts), -1, -1)]


Scopes = collections.namedtuple("Scopes", "classes namespaces directives")


def scopes(text):
    """What the live code of a text defines at namespace scope: the classes defined directly in
    named namespaces (or none), as (name, the namespaces it may be defined in: class_scopes); the
    full names of the named namespaces it opens (`A::B` for `namespace B` inside `namespace A`,
    inline ones and `A::inline B` named as the others), in the order they come; and its
    using-directives outside function and class bodies, as (line, the namespace as written). A
    class defined by a qualified name is at namespace scope when one of those namespaces is
    opened somewhere (else the qualifier names a class)."""
    live = tokens(text)
    toks = [match.group() for match in live]
    # Per open brace: ("ns" | "anon" | "other", the full name of the namespace it stands in).
    open_scopes = []
    classes, namespaces, directives = [], [], []
    i = 0
    while i < len(toks):
        tok = toks[i]
        enclosing = open_scopes[-1][1] if open_scopes else ""
        if tok == "using" and i + 1 < len(toks) and toks[i + 1] == "namespace":
            if all(kind != "other" for kind, _ in open_scopes):
                j = i + 2
                while j < len(toks) and toks[j] != ";":
                    j += 1
                directives.append((text.count("\n", 0, live[i].start()) + 1, "".join(toks[i + 2:j])))
            i += 2
            continue
        if tok == "namespace":
            j = i + 1
            while j < len(toks) and toks[j] not in ("{", ";", "="):
                j += 1
            if j < len(toks) and toks[j] == "{":
                head, k = [], i + 1
                while k < j:
                    if toks[k] == "[[":
                        k = _skip_head_attributes(toks, k)
                        continue
                    if toks[k] not in ("::", "inline"):
                        head.append(toks[k])
                    k += 1
                if head:
                    name = "::".join(([enclosing] if enclosing else []) + head)
                    open_scopes.append(("ns", name))
                    namespaces.append(name)
                else:
                    open_scopes.append(("anon", enclosing))
                i = j + 1
                continue
        elif tok == "extern" and i + 1 < len(toks) and toks[i + 1] == "{":
            open_scopes.append(("ns", enclosing))
            i += 2
            continue
        elif tok in ("class", "struct", "union") and (i == 0 or toks[i - 1] not in ("enum", "friend", "<", ",")):
            head = _class_name(toks, i)
            if head and all(kind == "ns" for kind, _ in open_scopes):
                classes.append((head[0], class_scopes(enclosing, head[1])))
        elif tok == "{":
            open_scopes.append(("other", enclosing))
        elif tok == "}" and open_scopes:
            open_scopes.pop()
        i += 1
    return Scopes(classes, namespaces, directives)
