#!/usr/bin/env bash
# Installs the Debian packages that building and testing Vornik need.
# Idempotent: only missing packages are installed, and the package lists are
# refreshed only when something must be installed.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config git
  # Qt 6
  qt6-base-dev qt6-svg-dev qt6-5compat-dev libgl-dev
  # Boost (header-only parts plus iostreams), TBB, fmt, spdlog
  libboost-dev libboost-iostreams-dev libtbb-dev libfmt-dev libspdlog-dev
  # images
  libfreeimage-dev libturbojpeg0-dev libpng-dev libopenexr-dev
  # archives
  libarchive-dev liblzma-dev libzip-dev zlib1g-dev
  # hashing (xxHash, MD5 of MDLE members), maths, fonts, TOML
  libxxhash-dev libmd-dev libeigen3-dev libstb-dev libtomlplusplus-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # x86-64 decoder that checks the code compiler's instruction bytes (tests only)
  libcapstone-dev
  # GCC's libbacktrace: the render engine resolves captured call stacks with it
  libgcc-12-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

echo "install-deps: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
