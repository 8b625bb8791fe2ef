#!/usr/bin/env bash
# Runs vornik with the given arguments; installs dependencies and builds first when needed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
vornik_configure_and_build >&2
exec "$VORNIK_BUILD_DIR/bin/vornik" "$@"
