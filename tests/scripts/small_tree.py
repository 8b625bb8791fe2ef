"""The small trees the tests of the checks write, and the build folders CMake configures from them."""

import os
import subprocess


def write_tree(root, files):
    """Writes each file (path -> text) below root; a text of None leaves its file out."""
    for path, text in files.items():
        if text is None:
            continue
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(text)


def configured_tree(root, files, configure=True):
    """Writes the tree and answers its build/ folder, configured unless told not to be."""
    write_tree(root, files)
    build = os.path.join(root, "build")
    if configure:
        subprocess.run(["cmake", "-S", root, "-B", build], capture_output=True, check=True)
    return build
