#!/usr/bin/env bash
# Installs dependencies, builds everything and runs every test. Extra arguments go to ctest
# (for example: scripts/test.sh -L core).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
start=$(date +%s)
vornik_configure_and_build
echo "build finished in $(( $(date +%s) - start )) s"
cd "$VORNIK_BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" "$@"
