#!/usr/bin/env bash
# Installs dependencies, builds everything and runs every test. Extra arguments go to ctest
# (for example: scripts/test.sh -L core).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
start=$(date +%s)
vornik_configure_and_build
echo "build finished in $(( $(date +%s) - start )) s"
(cd "$VORNIK_BUILD_DIR" && ctest --output-on-failure -j "$(nproc)" "$@")

# The whole run (no ctest arguments) also runs the engine back end's tests, the replay of its
# corpus of damaged linked buffers included, under AddressSanitizer and
# UndefinedBehaviorSanitizer: the engine parses buffers it cannot trust. Only that test
# program is built in the sanitizer folder.
if [ $# -eq 0 ]; then
  sanitize_dir="${VORNIK_SANITIZE_BUILD_DIR:-$VORNIK_ROOT/build-asan}"
  if [ ! -f "$sanitize_dir/build.ninja" ]; then
    cmake -S "$VORNIK_ROOT" -B "$sanitize_dir" -G Ninja -DVORNIK_SANITIZE=ON
  fi
  cmake --build "$sanitize_dir" --target quelm_engine_tests
  "$sanitize_dir/tests/quelm_engine_tests"
fi
