#!/bin/bash
# Writes app/start-order.ld, the list of the program's functions that its shortest runs execute
# (`--version`, `--help` and `archive-info` of a small archive, the start every action shares),
# which the program's link lays side by side ahead of the rest of its code (vornik_lean_start in
# cmake/VornikBuild.cmake). Spread over the program's 11 MB of code, these few hundred functions
# cost a page fault of about 4 us for each 64 KiB window they touch, 30-odd in every run; side by
# side, two or three. Run it again when the start's code changes much: a function no longer
# named only loses its place, a name no longer defined is passed over by the link.
# Needs valgrind and a built tree. Usage: scripts/start-order.sh [build folder (default: build)]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
program="$build/bin/vornik"
[ -x "$program" ] || { echo "start-order: no $program (build the tree first)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "start-order: needs valgrind" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for folder in home config data cache; do mkdir -p "$work/$folder"; done
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"

python3 - "$work/small.mdr" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as archive:
    archive.writestr("MANIFEST", 'mdl = "1.6"\nexports.function = "f"\n')
    archive.writestr("small/m.mdl", "mdl 1.6;\n")
PY

run=0
for arguments in "--version" "--help" "archive-info $work/small.mdr"; do
  run=$((run + 1))
  # shellcheck disable=SC2086
  (cd "$work" && valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/run$run.out" \
    "$program" $arguments >/dev/null 2>&1) || true
done

# The names callgrind saw, kept where the program defines them as code; the static initialisers
# lie together already (.text.startup). A name is given once, by the first line that calls or
# runs it. The complete object's constructor or destructor (C1, D1) that callgrind names is the
# base object's (C2, D2) under a second name, in the section of that one.
grep -h -E '^c?fn=' "$work"/run*.out | sed -E -e 's/^c?fn=\([0-9]*\) *//' | grep -v '^$' >"$work/named"
{ cat "$work/named"; sed -E -e 's/([CD])1([EI])/\12\2/' "$work/named"; } | sort -u >"$work/seen"
nm --defined-only "$program" | awk '$2 ~ /^[tTwW]$/ { print $3 }' | sort -u >"$work/defined"
comm -12 "$work/seen" "$work/defined" | grep -v '^_GLOBAL__sub_I_' >"$work/start"

{
  echo "/* Written by scripts/start-order.sh: the functions of the program's start, laid side by side"
  echo "   before the rest of its code. */"
  echo "SECTIONS"
  echo "{"
  echo "  .text.start :"
  echo "  {"
  sed -e 's/^/    *(.text./' -e 's/$/)/' "$work/start"
  echo "  }"
  echo "}"
  echo "INSERT BEFORE .text;"
} >"$here/app/start-order.ld"
echo "start-order: $(wc -l <"$work/start") functions in app/start-order.ld"
