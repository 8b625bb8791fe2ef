#!/usr/bin/env bash
# Makes the C and C++ files the build generates (Qt's moc, uic and rcc output, the embedded
# shader and effect texts, the on-demand loaders) and only what they are made from, so that
# scripts/check-layering.py can judge a folder that is configured and not built. The build
# folder (build/ unless given) is configured first when it is not yet.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
VORNIK_BUILD_DIR="${1:-$VORNIK_BUILD_DIR}"
vornik_configure
# The outputs of the build's own commands whose names are C or C++ files, from ninja's graph
# (which names each output of the build folder twice, relative and absolute: the relative ones).
mapfile -t generated < <(ninja -C "$VORNIK_BUILD_DIR" -t targets all \
  | sed -n -E 's/^(.*\.(h|hh|hpp|hxx|inl|inc|c|cc|cpp|cxx)): CUSTOM_COMMAND$/\1/p' | grep -v '^/' || true)
if [ ${#generated[@]} -eq 0 ]; then
  echo "generate-sources: the build folder $VORNIK_BUILD_DIR generates no C or C++ files"
  exit 0
fi
ninja -C "$VORNIK_BUILD_DIR" "${generated[@]}"
