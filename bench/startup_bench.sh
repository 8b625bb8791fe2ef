#!/bin/bash
# Start-up cost of the render engine: wall-clock seconds of `vornik module-info` of ::base (an
# action that brings the engine up) with Mesa's lavapipe device and without any Vulkan device,
# beside `vornik --version` (which builds no services) and `vornik archive-info` on a small
# archive (the MDL runtime alone), all in the same run. Prints the median of RUNS runs
# (default 5) of each and the ratios to `--version`.
# Usage: bench/startup_bench.sh [build folder (default: build)]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
[ -d "$build" ] || { echo "startup_bench: no build folder $build" >&2; exit 1; }
# Absolute: the cases run in a folder of their own.
build="$(cd "$build" && pwd)"
program="$build/bin/vornik"
runs="${RUNS:-5}"
lavapipe=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
[ -x "$program" ] || { echo "startup_bench: no $program (build the tree first)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A sandbox of its own: the program's settings and caches never touch the user's.
for folder in home config data cache state runtime tmp; do mkdir -p "$work/$folder"; done
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp"
unset VK_ADD_DRIVER_FILES

# An MDL archive as the SDK lays it out: its marker, then a ZIP of stored members, the manifest
# first.
python3 - "$work/small.mdr" <<'PY'
import io, sys, zipfile
members = io.BytesIO()
with zipfile.ZipFile(members, "w", zipfile.ZIP_STORED) as archive:
    archive.writestr("MANIFEST", 'mdl = "1.6"\nexports.function = "f"\nversion = "1.0.0"\nmodule = "::small::m"\n')
    archive.writestr("small/m.mdl", "mdl 1.6;\n")
with open(sys.argv[1], "wb") as out:
    out.write(b"MDR\x00\x00\x01\x00\x00" + members.getvalue())
PY

# Median wall-clock seconds of `runs` runs of the command (output discarded), after one warm-up
# run that must succeed.
median() {
  "$@" >/dev/null 2>&1 || { echo "startup_bench: '$*' failed" >&2; exit 1; }
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

cd "$work"
version=$(VK_ICD_FILENAMES=/nonexistent.json VK_DRIVER_FILES=/nonexistent.json median "$program" --version)
archive=$(VK_ICD_FILENAMES=/nonexistent.json VK_DRIVER_FILES=/nonexistent.json median "$program" archive-info small.mdr)
engine=("$program" module-info --module-path ::base --od "$work/info")
nodevice=$(VK_ICD_FILENAMES=/nonexistent.json VK_DRIVER_FILES=/nonexistent.json median "${engine[@]}")
if [ -f "$lavapipe" ]; then
  withdevice=$(VK_ICD_FILENAMES="$lavapipe" VK_DRIVER_FILES="$lavapipe" median "${engine[@]}")
else
  withdevice=""
fi

printf 'runs per case: %s (median wall-clock seconds)\n' "$runs"
printf '%-32s %8.3f\n' "vornik --version" "$version"
printf '%-32s %8.3f  (x%.2f)\n' "archive-info" "$archive" "$(echo "$archive / $version" | bc -l)"
printf '%-32s %8.3f  (x%.2f)\n' "module-info, no device" "$nodevice" "$(echo "$nodevice / $version" | bc -l)"
if [ -n "$withdevice" ]; then
  printf '%-32s %8.3f  (x%.2f)\n' "module-info, lavapipe" "$withdevice" "$(echo "$withdevice / $version" | bc -l)"
else
  echo "module-info, lavapipe: skipped (no $lavapipe)"
fi
