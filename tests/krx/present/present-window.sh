#!/bin/sh
# Runs krx-exec present on Mesa's software device, on the display there is or on a virtual one
# from xvfb-run; without either the test is skipped (exit 77) with the reason.
# Usage: present-window.sh KRX_EXEC [present arguments...]
set -u
tool="$1"
shift
export VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
export VK_DRIVER_FILES="$VK_ICD_FILENAMES"
if [ -n "${DISPLAY:-}" ]; then
  exec "$tool" present "$@"
fi
if command -v xvfb-run > /dev/null 2>&1; then
  exec xvfb-run -a "$tool" present "$@"
fi
echo "skipped: no X display and no xvfb-run"
exit 77
