#!/usr/bin/env bash
# Installs dependencies, builds everything and runs every test. Extra arguments go to ctest
# (for example: scripts/test.sh -L core).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
start=$(date +%s)
vornik_configure_and_build
echo "build finished in $(( $(date +%s) - start )) s"
# The top-level folders are layers: no folder circle, no link or include against the order.
python3 "$VORNIK_ROOT/scripts/check-layering.py"
(cd "$VORNIK_BUILD_DIR" && ctest --output-on-failure -j "$(nproc)" "$@")

# The whole run (no ctest arguments) also runs three groups of tests under AddressSanitizer and
# UndefinedBehaviorSanitizer: the engine back end's tests, the replay of its corpus of damaged
# linked buffers included (the engine parses buffers it cannot trust), its kernels' tests (their
# row loops read and write through raw pointers, masked vector tails included), the image codecs' tests
# with their table of damaged files of every format (image files come from outside), and the
# render engine's core and Vulkan tests (its memory is managed by hand; Mesa's own leaks are set
# aside). Then every fuzz target replays its corpus and regression fixtures once through its
# reader (tests/fuzz/README.md), undefined behaviour stopping the replay. Only those programs
# are built in the sanitizer folder.
if [ $# -eq 0 ]; then
  sanitize_dir="${VORNIK_SANITIZE_BUILD_DIR:-$VORNIK_ROOT/build-asan}"
  sanitized_tests=(quelm_engine_tests quelm_engine_kernel_tests image_tests krx_tests krx_vulkan_tests krx_lavapipe_tests)
  if [ ! -f "$sanitize_dir/build.ninja" ]; then
    cmake -S "$VORNIK_ROOT" -B "$sanitize_dir" -G Ninja -DVORNIK_SANITIZE=ON
  fi
  cmake --build "$sanitize_dir" --target "${sanitized_tests[@]}"
  export LSAN_OPTIONS="suppressions=$VORNIK_ROOT/tests/krx/vulkan/lsan-mesa.supp"
  for test in "${sanitized_tests[@]}"; do
    "$sanitize_dir/tests/$test"
  done
  start=$(date +%s)
  cmake --build "$sanitize_dir" --target vornik_fuzz_targets
  # Leaks are left to the fuzzing runs, which check each input: at exit, libraries the
  # readers unloaded (plug-ins, libarchive) leave blocks LeakSanitizer cannot name.
  (cd "$sanitize_dir" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --output-on-failure -j "$(nproc)" -L fuzz)
  echo "fuzz corpus replay (build and run) finished in $(( $(date +%s) - start )) s"
fi
