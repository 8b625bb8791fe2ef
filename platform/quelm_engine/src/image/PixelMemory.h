#pragma once

#include <cstddef>
#include <cstdint>

namespace Vornik::QuelmCpu {

// Pixel memory of images and working planes: 64-byte aligned; blocks of 2 MiB and more sit
// on 2 MiB boundaries and ask for transparent huge pages, because first touches of fresh
// 4 KiB pages otherwise cost more than the kernels' arithmetic on virtual machines.
// Not zero-filled; null when the memory cannot be had. Release with freePixels.
uint8_t* allocatePixels(std::size_t bytes);
void freePixels(void* memory);

} // namespace Vornik::QuelmCpu
