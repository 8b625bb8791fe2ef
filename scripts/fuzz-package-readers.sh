#!/usr/bin/env bash
# The package and cooker readers' fuzz targets under AddressSanitizer and
# UndefinedBehaviorSanitizer, run by hand (CI replays their corpora in the plain build): builds
# them with libFuzzer in the sanitizer folder scripts/test.sh uses, then fuzzes each from a copy
# of its corpus for RUNS executions (1,000,000 unless set) and prints, per target, the
# executions done and the inputs that failed (kept as crash-*, leak-*, timeout-* or oom-* in
# the target's work folder). TARGETS, when set, names the targets to fuzz (all six unless set),
# so that several can run at once, one a process. Extra arguments go to every libFuzzer run
# (for example: -max_total_time=3600).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

sanitize_dir="${VORNIK_SANITIZE_BUILD_DIR:-$VORNIK_ROOT/build-asan}"
runs="${RUNS:-1000000}"
work="$(mktemp -d "${TMPDIR:-/tmp}/vornik-fuzz-XXXXXX")"
# Each target, the corpus folder (below tests/data) it starts from, and its dictionary (below the
# source root) where it has one.
targets=(
  "qlm_qlm_package_fuzz qlm/fuzz/qlm"
  "qlm_qlmar_package_fuzz qlm/fuzz/qlmar"
  "qlm_qlmasm_package_fuzz qlm/fuzz/qlmasm tests/package/io/fuzz/qlmasm.dict"
  "qlm_url_fuzz qlm/fuzz/urls"
  "cooker_svg_reader_fuzz cooker/fuzz/svg"
  "cooker_compiled_graph_fuzz cooker/fuzz/compiled_graphs"
)

if [ ! -f "$sanitize_dir/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$VORNIK_ROOT" -B "$sanitize_dir" -G Ninja -DVORNIK_SANITIZE=ON -DVORNIK_FUZZ=ON
fi
cmake --build "$sanitize_dir" --target vornik_fuzz_whole_program_targets

# Leaks are looked for after each input, not at exit, where the libraries unloaded leave unnamed
# blocks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:leak_check_at_exit=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
status=0
for entry in "${targets[@]}"; do
  read -r target corpus dictionary <<< "$entry"
  if [ -n "${TARGETS:-}" ] && [[ " $TARGETS " != *" $target "* ]]; then
    continue
  fi
  folder="$work/$target"
  mkdir -p "$folder/corpus"
  cp -r "$VORNIK_ROOT/tests/data/$corpus/." "$folder/corpus/"
  # libFuzzer stops at the first failing input; its exit code says so.
  if (cd "$folder" && "$sanitize_dir/tests/$target" corpus -runs="$runs" -rss_limit_mb=4096 -timeout=20 \
        ${dictionary:+-dict="$VORNIK_ROOT/$dictionary"} "$@" \
        > "$folder/fuzz.log" 2>&1); then
    result="no finding"
  else
    result="FOUND: $(ls "$folder" | grep -E '^(crash|leak|timeout|oom)-' | tr '\n' ' ')"
    status=1
  fi
  executions=$(grep -oE '^#[0-9]+' "$folder/fuzz.log" | tail -1 | tr -d '#')
  echo "$target: ${executions:-0} executions, $result (log: $folder/fuzz.log)"
done
exit "$status"
