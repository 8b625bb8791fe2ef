#!/usr/bin/env bash
# Runs vornik with the given arguments; installs dependencies and builds first when needed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
# Only the program, what it loads at run time and its resources: never the tests.
vornik_configure_and_build vornik_program >&2
exec "$VORNIK_BUILD_DIR/bin/vornik" "$@"
