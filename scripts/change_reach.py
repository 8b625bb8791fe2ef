"""What a change since main touches, for the compile-alone check: the files it changed and every
file of the tree whose include closure reaches one of them.

The change is what differs from the merge base of HEAD and main (origin/main first), uncommitted
edits and new files not yet tracked included, as scripts/check-format.sh reads it. Includes are
resolved without the compiler, as a superset of what it opens: each spelling, quoted or angle, is
looked up beside the including file and in every include folder any command of the build names,
and every tree file found so counts as included. A file with an include the reading cannot
resolve (a macro) counts as reaching every change; a deleted file counts as reached by every file
with an include of its name.
"""

import os
import re
import subprocess

CODE = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inc", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\b\s*(?:"([^"]+)"|<([^>]+)>|(\S.*))', re.MULTILINE)
SEARCH_FLAGS = ("-iquote", "-I", "-isystem", "-idirafter")
# A change to one of these can move what every file compiles with: the top folder's file lists
# and flags, the functions and precompiled headers' lists of cmake/, the packages installed, the
# check itself.
WHOLE_TREE_NAMES = ("CMakeLists.txt",)
WHOLE_TREE_SUFFIXES = (".cmake", ".in")
WHOLE_TREE_PATHS = ("cmake/", "scripts/install-deps.sh", "scripts/check-compiles-alone.py",
                    "scripts/change_reach.py")
LISTS = "CMakeLists.txt"


class Change:
    """The change since main: `base` (the merge base), `files` (paths below the root),
    `whole_tree`, the first changed file that makes every file count as touched (else None), and
    `list_folders`, the folders below the top whose CMakeLists.txt changed: those move the
    commands of the targets they and their subfolders define, and of the targets linking those."""

    def __init__(self, base, files):
        self.base = base
        self.files = sorted(files)
        self.whole_tree = next((f for f in self.files if moves_every_file(f)), None)
        self.list_folders = [os.path.dirname(f) for f in self.files if os.path.basename(f) == LISTS]


def moves_every_file(path):
    return (path in WHOLE_TREE_NAMES or path.endswith(WHOLE_TREE_SUFFIXES) or path.startswith(WHOLE_TREE_PATHS))


def moved_targets(change, target_folders, links):
    """The targets whose commands the changed folder lists can move: those defined in a changed
    folder or below it, and every target linking one of them (their usage requirements travel)."""
    moved = {name for name, folder in target_folders.items()
             if any(folder == f or folder.startswith(f + "/") for f in change.list_folders)}
    work = list(moved)
    while work:
        name = work.pop()
        for user, linked in links.items():
            if name in linked and user not in moved:
                moved.add(user)
                work.append(user)
    return moved


def git(root, *arguments):
    """The lines git prints (the names of -z, unquoted), None when it fails."""
    done = subprocess.run(["git", "-C", root, *arguments], capture_output=True, text=True)
    if done.returncode != 0:
        return None
    return [line for line in done.stdout.split("\0") if line] if "-z" in arguments else done.stdout.splitlines()


def read_change(root):
    """The change of the checkout at root; None when it holds no main branch to compare with."""
    for ref in ("origin/main", "main"):
        if git(root, "rev-parse", "-q", "--verify", ref + "^{commit}"):
            base = git(root, "merge-base", "HEAD", ref)
            if base:
                changed = git(root, "diff", "-z", "--name-only", "--no-renames", base[0], "--")
                untracked = git(root, "ls-files", "-z", "--others", "--exclude-standard")
                if changed is not None and untracked is not None:
                    return Change(base[0], set(changed) | set(untracked))
    return None


def search_path(directory, arguments, quoted):
    """The include folders a command names, absolute, in the order the compiler looks an include
    up in them (-iquote only for a quoted one; the including file's folder comes before)."""
    named = {flag: [] for flag in SEARCH_FLAGS}
    for word, following in zip(arguments, arguments[1:] + [""]):
        if word in named:
            named[word].append(following)
        elif word.startswith("-I") and len(word) > 2:
            named["-I"].append(word[2:])
    order = SEARCH_FLAGS if quoted else SEARCH_FLAGS[1:]
    return [os.path.normpath(os.path.join(directory, folder)) for flag in order for folder in named[flag]]


def search_folders(commands):
    """Every include folder the build's commands name, absolute."""
    return list(dict.fromkeys(f for directory, arguments in commands for f in search_path(directory, arguments, True)))


def tree_files(root):
    """Every file of the checkout git knows or would (ignored ones left out)."""
    listed = git(root, "ls-files", "-z", "--cached", "--others", "--exclude-standard")
    return [path for path in listed or [] if os.path.isfile(os.path.join(root, path))]


def reached_files(root, change, commands):
    """The tree files whose include closure holds a changed file (the changed files among them)."""
    known = set(tree_files(root))
    prefixes = [os.path.relpath(f, root) for f in search_folders(commands)]
    prefixes = [p for p in prefixes if not p.startswith("..")]
    changed = set(change.files)
    deleted = [f for f in changed if f not in known]
    includers = {}
    unresolved = set()
    by_spelling = {}
    for path in sorted(p for p in known if p.endswith(CODE)):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for quoted, angle, _ in INCLUDE.findall(text):
            spelling = quoted or angle
            if not spelling:
                unresolved.add(path)
                continue
            found = by_spelling.get(spelling)
            if found is None:
                found = [os.path.normpath(os.path.join(p, spelling)) for p in prefixes]
                found = by_spelling[spelling] = [f for f in found if f in known]
            beside = os.path.normpath(os.path.join(os.path.dirname(path), spelling))
            for target in found + ([beside] if beside in known else []):
                includers.setdefault(target, set()).add(path)
            if any(os.path.basename(d) == os.path.basename(spelling) for d in deleted):
                changed.add(path)
    reached = set(changed) | (unresolved if changed else set())
    work = list(reached)
    while work:
        for includer in includers.get(work.pop(), ()):
            if includer not in reached:
                reached.add(includer)
                work.append(includer)
    return reached
