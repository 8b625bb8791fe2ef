#!/usr/bin/env bash
# The render engine's tests under the sanitizers, run by hand (scripts/test.sh leaves them out):
# AddressSanitizer and UndefinedBehaviorSanitizer over the engine, back end, graphics and
# render-device tests, then ThreadSanitizer over the renderer and thread tests on the fake
# device. Each sanitizer builds in a folder of its own; extra arguments go to every test
# program (for example: --gtest_repeat=20).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

asan_dir="${VORNIK_ASAN_KRX_BUILD_DIR:-$VORNIK_ROOT/build-asan-krx}"
tsan_dir="${VORNIK_TSAN_BUILD_DIR:-$VORNIK_ROOT/build-tsan}"
asan_tests=(krx_tests krx_vulkan_tests krx_lavapipe_tests graphics_tests vumo_tests vumo_lavapipe_tests)
tsan_filter='KrxRenderer*:KrxThread*:KrxReadback*:KrxResourceContext*:KrxCommandList*:KrxDeviceHelper*'

configure() { # <folder> <cmake options>...
  if [ ! -f "$1/build.ninja" ]; then
    cmake -S "$VORNIK_ROOT" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${@:2}"
  fi
}

configure "$asan_dir" -DVORNIK_SANITIZE=ON
cmake --build "$asan_dir" --target "${asan_tests[@]}"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$VORNIK_ROOT/tests/krx/vulkan/lsan-mesa.supp"
for test in "${asan_tests[@]}"; do
  "$asan_dir/tests/$test" "$@"
done

configure "$tsan_dir" -DVORNIK_SANITIZE_THREAD=ON
cmake --build "$tsan_dir" --target krx_tests
"$tsan_dir/tests/krx_tests" --gtest_filter="$tsan_filter" "$@"
