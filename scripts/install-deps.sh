#!/usr/bin/env bash
# Installs the Debian packages that building and testing Vornik need.
# Idempotent: only missing packages are installed, and the package lists are
# refreshed only when something must be installed.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config git mold
  # clang with libFuzzer and its sanitizer runtimes: the sanitizer folder of scripts/test.sh
  clang-14 libclang-rt-14-dev
  # git clang-format, which scripts/test.sh runs on the lines a change touches
  clang-format-14
  # Qt 6
  qt6-base-dev qt6-svg-dev libgl-dev
  # Boost (header-only parts), TBB (the CPU engine's plug-in), fmt, spdlog
  libboost-dev libtbb-dev libfmt-dev libspdlog-dev
  # the program's allocator (app/CMakeLists.txt says why)
  libjemalloc-dev
  # images (EXR files are read and written through FreeImage, which brings OpenEXR's run-time
  # libraries; our EXR header checks parse the header themselves, and files of one channel are
  # read through OpenEXR's core library: its headers here, the library opened at the first file;
  # distilled maps are written a band of rows at a time by our own PIZ coder, which the image
  # tests and image_bench hold to its C++ library's bytes)
  libfreeimage-dev libturbojpeg0-dev libpng-dev libopenexr-dev
  # the PNG writer's default compression (bands deflated by libdeflate, opened at the first save);
  # ISA-L's igzip inflates the PNG files the render engine reads
  libdeflate-dev libisal-dev
  # JPEG, WebP and GIF files are decoded through libjpeg-turbo, libwebp (its muxer reads the
  # container) and giflib, all fuzzed upstream: headers here, the libraries opened on the first
  # such file
  libjpeg62-turbo-dev libwebp-dev libgif-dev
  # archives
  libarchive-dev liblzma-dev libzip-dev zlib1g-dev
  # hashing (xxHash, MD5 of MDLE members), maths, fonts, TOML
  libxxhash-dev libmd-dev libeigen3-dev libstb-dev libtomlplusplus-dev
  # MurmurHash3, the reference of the scene content hash (tests only)
  libmurmurhash-dev
  # GLU's polygon tessellator (SVG fills; no GL context needed)
  libglu1-mesa-dev
  # the default face of text nodes (DejaVu Sans), which the text tests draw with
  fonts-dejavu-core
  # tests and benchmarks (python3 reads written MDLE files back as a second ZIP reader;
  # libvips is the peer of the whole-process render benchmark, bench/peers/, which times ISA-L
  # and zlib beside the PNG writer's libdeflate)
  libgtest-dev libgmock-dev libbenchmark-dev python3 libvips-dev
  # x86-64 decoder that checks the code compiler's instruction bytes (tests only)
  libcapstone-dev
  # runs the NEON back end's code under qemu-aarch64 against the SSE code: the emulator, and the
  # cross compiler with its C library (a recommendation only) for the runner (tests only)
  qemu-user gcc-aarch64-linux-gnu libc6-dev-arm64-cross
  # translates the D3D1x backend's DXBC containers to SPIR-V: their check (tests only)
  vkd3d-compiler
  # compiles the GLSL backend's fragment shaders and validates their SPIR-V (tests only)
  glslang-tools spirv-tools
  # runs OpenGL-form shaders on Mesa's software renderer through surfaceless EGL (tests only)
  libegl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri
  # an independent reader of the PSD files we write (tests only)
  imagemagick
  # GCC's libbacktrace: the render engine resolves captured call stacks with it
  libgcc-12-dev
  # Vulkan: headers only (the loader is opened at run time) and Mesa's lavapipe software device
  libvulkan-dev libvulkan1 mesa-vulkan-drivers
  # the render engine's shader compiler links glslang's static libraries (with SPIRV-Tools' optimiser)
  glslang-dev
  # SPIR-V reflection of the render engine: SPIRV-Cross's static libraries (spirv-cross-core)
  libspirv-cross-c-shared-dev
  # the render engine's cameras and culling: GLM's vector and matrix maths (header-only)
  libglm-dev
  # swap chains on X11 windows (Xlib's types in the engine, its calls in krx-exec present)
  libx11-dev
  # case folding and Unicode normalisation of the names a run writes or packs (core/files)
  libicu-dev
  # a virtual X display for the presentation tests (tests only)
  xvfb
)

# One query for all of them (a query per package costs seconds on every run).
declare -A installed=()
while read -r name; do
  installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null | awk '$2 == "installed" { print $1 }' || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

echo "install-deps: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
