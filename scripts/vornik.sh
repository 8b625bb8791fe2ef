#!/usr/bin/env bash
# Runs vornik with the given arguments; installs dependencies and builds first when needed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
if [ ! -x "$VORNIK_BUILD_DIR/bin/vornik" ]; then
  echo "vornik.sh: first run: building the program into $VORNIK_BUILD_DIR (under 15 minutes on 2 cores without a compiler cache; later runs rebuild only what changed)" >&2
fi
# Only the program, what it loads at run time and its resources: never the tests.
vornik_configure_and_build vornik_program >&2
exec "$VORNIK_BUILD_DIR/bin/vornik" "$@"
