#pragma once
// Aligned pixel memory on huge pages where large, with released blocks kept for reuse.

#include <cstddef>
#include <cstdint>

namespace Vornik::QuelmCpu {

// Pixel memory of images and working planes: 64-byte aligned; blocks of 2 MiB and more sit
// on 2 MiB boundaries and ask for transparent huge pages, because first touches of fresh
// 4 KiB pages otherwise cost more than the kernels' arithmetic on virtual machines.
// Not zero-filled; null when the memory cannot be had. Release with freePixels.
//
// Released large blocks are kept (up to recycledPixelLimit bytes in all) and handed out
// again for the same size: a fresh block is zeroed page by page by the system on first
// touch, which costs as much as a kernel pass over it, and every node of a graph asks for
// blocks of the sizes its predecessors just gave back. A request that no kept block fits
// gives the kept ones back to the system before it takes fresh memory.
//
// The kept blocks are the process's one list, under a lock, shared by every context and
// thread of the engine: a block one context frees another may take. They live until given
// back by a request that none fits, by releaseRecycledPixels (a program's large block, a
// trim of results, the end of a handle's last computation), or by the end of the process:
// the list is never destroyed, so blocks kept at exit stay reachable.
uint8_t* allocatePixels(std::size_t bytes);
void freePixels(void* memory);

// For std::unique_ptr of pixel memory.
struct FreePixels {
    void operator()(void* memory) const { freePixels(memory); }
};

inline constexpr std::size_t recycledPixelLimit = std::size_t(384) << 20;

// Blocks from this size on sit on huge pages.
inline constexpr std::size_t hugePixelBlock = std::size_t(2) << 20;

// Gives the kept blocks back to the system (when results are trimmed, and in tests).
void releaseRecycledPixels();
// Bytes kept for reuse now.
std::size_t recycledPixelBytes();

} // namespace Vornik::QuelmCpu
