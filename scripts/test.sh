#!/usr/bin/env bash
# Installs dependencies, builds everything and runs every test. Extra arguments go to ctest
# (for example: scripts/test.sh -L core).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
start=$(date +%s)
vornik_configure_and_build
echo "build finished in $(( $(date +%s) - start )) s"
# The lines the change touched are formatted by .clang-format.
bash "$VORNIK_ROOT/scripts/check-format.sh"
# The top-level folders are layers: no folder circle, no link or include against the order,
# as the build folder's code model states them.
python3 "$VORNIK_ROOT/scripts/check-layering.py" --stats "$VORNIK_BUILD_DIR"
# A class name at namespace scope belongs to one area.
python3 "$VORNIK_ROOT/scripts/check-class-names.py" --stats "$VORNIK_BUILD_DIR"
# The namespace table of docs/namespaces.md names what the code opens.
python3 "$VORNIK_ROOT/scripts/check-namespaces.py" --stats "$VORNIK_BUILD_DIR"
# Every source and header the change touches (the product's, the tools', the benchmarks' and
# the tests') compiles on its own, not only inside its unity batch; the whole tree when the
# build's flags change.
start=$(date +%s)
python3 "$VORNIK_ROOT/scripts/check-compiles-alone.py" --stats "$VORNIK_BUILD_DIR"
echo "compile-alone check finished in $(( $(date +%s) - start )) s"
# One test more at once than there are CPUs: a share of the tests wait (for the programs they
# start, a lock, a clock's step), and the one more keeps the CPUs busy meanwhile (a cold run on
# two CPUs: 282 s against 353 s, the same CPU time).
(cd "$VORNIK_BUILD_DIR" && ctest --output-on-failure -j "$(( $(nproc) + 1 ))" "$@")

# The whole run (no ctest arguments) also runs three groups of tests under AddressSanitizer and
# UndefinedBehaviorSanitizer: the engine back end's tests, the replay of its corpus of damaged
# linked buffers included (the engine parses buffers it cannot trust), its kernels' tests (their
# row loops read and write through raw pointers, masked vector tails included), the image codecs' tests
# with their table of damaged files of every format (image files come from outside), and the
# render engine's core and Vulkan tests (its memory is managed by hand; Mesa's own leaks are set
# aside). Then the fuzz targets replay their corpora and regression fixtures once through their
# readers (tests/fuzz/README.md), undefined behaviour stopping the replay; the few whose readers
# run through most of the program replayed in the ctest run above. Only those programs are
# built in the sanitizer folder, with clang and libFuzzer: the fuzz targets are the libFuzzer
# programs that fuzzing runs use, and replay through libFuzzer's own entry.
if [ $# -eq 0 ]; then
  sanitize_dir="${VORNIK_SANITIZE_BUILD_DIR:-$VORNIK_ROOT/build-asan}"
  if [ ! -f "$sanitize_dir/build.ninja" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S "$VORNIK_ROOT" -B "$sanitize_dir" -G Ninja -DVORNIK_SANITIZE=ON -DVORNIK_FUZZ=ON
  fi
  # The sanitized test programs, as cmake/VornikBuild.cmake names them.
  mapfile -t sanitized_tests < "$sanitize_dir/sanitized-tests.txt"
  start=$(date +%s)
  # One build of both groups: the long last steps of one overlap the other's.
  cmake --build "$sanitize_dir" --target "${sanitized_tests[@]}" vornik_fuzz_targets
  echo "sanitizer build finished in $(( $(date +%s) - start )) s"
  start=$(date +%s)
  # Each program runs in four GoogleTest shards, as many shards at once as there are cores, each
  # into a log of its own, printed when it fails: a program that would run minutes alone keeps
  # two cores busy. Four on every machine: GoogleTest deals the tests out by position, so the
  # groups, and what one test leaves to the next in its group, are the same everywhere.
  export LSAN_OPTIONS="suppressions=$VORNIK_ROOT/tests/krx/vulkan/lsan-mesa.supp"
  logs="$sanitize_dir/sanitized-logs"
  rm -rf "$logs"
  mkdir -p "$logs"
  shards=4
  for test in "${sanitized_tests[@]}"; do
    for (( shard = 0; shard < shards; ++shard )); do echo "$test $shard"; done
  done | xargs -P "$(nproc)" -L 1 bash -c '
    log="$3/$4.$5.log"
    if ! GTEST_TOTAL_SHARDS="$2" GTEST_SHARD_INDEX="$5" "$1/tests/$4" > "$log" 2>&1; then
      cat "$log"
      echo "$4 shard $5 of $2 (sanitized) failed"
      exit 1
    fi' _ "$sanitize_dir" "$shards" "$logs"
  for test in "${sanitized_tests[@]}"; do
    passed=$(awk '/^\[  PASSED  \]/ { n += $4 } END { print n + 0 }' "$logs/$test".*.log)
    echo "$test (sanitized): $passed tests passed in $shards shards"
  done
  echo "sanitized programs finished in $(( $(date +%s) - start )) s"
  start=$(date +%s)
  # Leaks are left to the fuzzing runs, which check each input: at exit, libraries the
  # readers unloaded (plug-ins, libarchive) leave blocks LeakSanitizer cannot name.
  (cd "$sanitize_dir" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --output-on-failure -j "$(nproc)" -L fuzz)
  echo "fuzz corpus replay finished in $(( $(date +%s) - start )) s"
fi
