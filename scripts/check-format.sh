#!/usr/bin/env bash
# Fails when lines a change touched are not formatted by .clang-format, printing clang-format's
# diff of them and one line naming the command that formats them; the rest of each file is left
# as it is. The change is what differs from the merge base of HEAD and main (origin/main first),
# uncommitted edits included. Without a main branch (a tarball, a clone without it) it says so
# in one line and passes. The shader library's headers are GLSL, not C++. Only the C and C++
# suffixes the tree uses are given to clang-format: its own default list misses `.inl` and
# takes `.json`, which the tree's C++-only style cannot format. A new file is seen once it is
# tracked (git add), as git clang-format sees only what git knows.
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"
base=""
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  for ref in origin/main main; do
    if git rev-parse -q --verify "$ref^{commit}" > /dev/null; then
      base=$(git merge-base HEAD "$ref") && break
    fi
  done
fi
if [ -z "$base" ]; then
  echo "format: no main branch to compare with (not a git checkout, or none fetched): not checked"
  exit 0
fi
short=$(git rev-parse --short "$base")
extensions=c,cc,cpp,cxx,h,hh,hpp,hxx,inc,inl
diff=$(git-clang-format-14 --binary clang-format-14 --extensions "$extensions" --diff "$base" -- \
  ':!krx/nimbrel/shader_library')
if grep -q '^diff ' <<< "$diff"; then
  echo "$diff"
  echo "format: lines changed since $short are not formatted by .clang-format: git clang-format-14 --binary clang-format-14 $short formats them"
  exit 1
fi
