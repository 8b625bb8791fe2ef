#!/usr/bin/env bash
# The render engine's device tests with Khronos' validation layer (vulkan-validationlayers, not
# needed by CI): every report of the layer fails the test that caused it. Run by hand after
# building the tests: scripts/validate-krx.sh [build folder]
set -euo pipefail
VORNIK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$VORNIK_ROOT/build}"
if [ ! -f /usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json ]; then
  echo "validate-krx: the validation layer is not installed (apt-get install vulkan-validationlayers)" >&2
  exit 1
fi
export VUMO_ENABLE_VALIDATION_LAYERS=1
export VORNIK_TEST_DATA_DIR="$VORNIK_ROOT/tests/data"
export MESA_SHADER_CACHE_DIR="$build/mesa-shader-cache"
status=0
for test in krx_lavapipe_tests krx_present_tests; do
  "$build/tests/$test" || status=1
done
exit $status
