# Sourced by the build scripts: one place for the build folder and the compiler cache setup.
VORNIK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VORNIK_BUILD_DIR="${VORNIK_BUILD_DIR:-$VORNIK_ROOT/build}"
# Paths under the source root are hashed relative to it, so a fresh clone elsewhere
# hits the cache that an earlier build warmed.
export CCACHE_BASEDIR="$VORNIK_ROOT"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
# One compiler a CPU: ninja's default of two more is slower on a small machine (a cold build on
# two CPUs: 990 s against 1062 s), the compilers contending for the caches and memory.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# Configures the build folder once.
vornik_configure() {
  if [ ! -f "$VORNIK_BUILD_DIR/build.ninja" ]; then
    # CMake writes the code model the layering check reads when this query is there before
    # it configures (cmake/VornikLayers.cmake keeps it for the configures after).
    mkdir -p "$VORNIK_BUILD_DIR/.cmake/api/v1/query"
    touch "$VORNIK_BUILD_DIR/.cmake/api/v1/query/codemodel-v2"
    cmake -S "$VORNIK_ROOT" -B "$VORNIK_BUILD_DIR" -G Ninja
  fi
}

# Installs what is missing, configures once and builds the given targets (all without any).
vornik_configure_and_build() {
  bash "$VORNIK_ROOT/scripts/install-deps.sh"
  vornik_configure
  if [ $# -eq 0 ]; then
    cmake --build "$VORNIK_BUILD_DIR"
  else
    cmake --build "$VORNIK_BUILD_DIR" --target "$@"
  fi
}
