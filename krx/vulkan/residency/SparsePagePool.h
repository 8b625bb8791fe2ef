#pragma once
// The device's pool of 64 KiB pages for sparse textures: blocks of 4096 pages, each backed by
// one allocation of the texture pool, handed out as runs (spans) by best fit over exact-length
// free lists. A used span remembers the box of tiles of the subresource it backs, so that a
// partial free can describe what is left as boxes again. No lock: the render thread owns it.
#include <cstdint>

#include "krx/vulkan/memory/MemoryAllocator.h"

struct KRXAllocator;
struct KRXSubmissionSlot;

constexpr uint64_t KRX_SPARSE_PAGE_BYTES = 0x10000;
constexpr uint32_t KRX_SPARSE_BLOCK_PAGES = 4096;

struct KRXSparseSubresource {
    uint32_t aspectMask;
    uint32_t mipLevel;
    uint32_t arrayLayer;
};
struct KRXSparseTileExtent {
    uint32_t width, height, depth;
};
struct KRXSparseTileOffset {
    uint32_t x, y, z;
};

// A run of pages of one block; its pages are its box's tiles, x fastest, then y, then z.
struct KRXSparsePageSpan {
    KRXSparsePageSpan* previous; // page order within the block
    KRXSparsePageSpan* next;
    KRXSparsePageSpan* freePrevious; // free list of its length; `freeNext` links spare nodes
    KRXSparsePageSpan* freeNext;
    uint32_t block; // all ones in a fresh node
    uint32_t firstPage;
    uint32_t length;
    uint32_t free;
    KRXSparseSubresource subresource;
    KRXSparseTileExtent extent;
    KRXSparseTileOffset offset;
    uint32_t owner; // the texture handle
};
static_assert(sizeof(KRXSparsePageSpan) == 88);

struct KRXSparsePageBlock {
    KRXGpuAllocation* allocation; // null while the block has no device memory
    KRXGpuAllocationInfo info;
    uint32_t pageCount;
    uint32_t usedPages;
    KRXSparsePageSpan** pageMap; // the span holding each page
};

// What a block that cannot get device memory tries before giving up; either step may be null.
struct KRXSparseMemoryRetry {
    void (*flushAndDefrag)(void* device);
    void (*swapOutTextures)(void* device);
    void* device;
};

struct KRXSparsePagePool {
    const KRXAllocator* memory;
    KRXGpuAllocator* allocator;
    KRXGpuPool* pool;
    uint64_t pageSize;
    KRXSparsePageBlock* blocks;     // growable array (krx/vulkan/devices/DeviceArrays.h)
    KRXSparsePageSpan* freeNodes;   // spare nodes, linked through `freeNext`
    KRXSparsePageSpan** nodeGroups; // growable array of node groups
    KRXSparsePageSpan** freeLists;  // KRX_SPARSE_BLOCK_PAGES + 1 heads, by exact length
    uint32_t largestFree;           // the longest free span, or an upper bound while not exact
    uint32_t largestExact;
};

// A move of a defragmentation plan: the texture and the span that now holds its pages.
struct KRXSparseMove {
    uint32_t owner;
    KRXSparsePageSpan* span;
};
struct KRXSparseDefragmentationPlan {
    KRXSparseMove* moves; // growable array
    uint32_t count;
};
static_assert(sizeof(KRXSparseDefragmentationPlan) == 16);

namespace Zelk::KRX::Vulkan {

// Page handles: (block index + 1) << 16 | page; 0 is none.
constexpr uint32_t sparsePageHandle(uint32_t block, uint32_t page)
{
    return (block + 1) << 16 | page;
}

bool initSparsePagePool(KRXSparsePagePool* pool, const KRXAllocator* memory, KRXGpuAllocator* allocator,
                        KRXGpuPool* gpuPool);
void destroySparsePagePool(KRXSparsePagePool* pool);

// `count` pages (at most a block) for a box of tiles; `*handle` is left alone for more. A new
// block's memory is retried after each step of `retry`; when it still has none, the pages are
// handed out all the same and `sparseBlockHasMemory` tells.
void allocateSparsePages(KRXSparsePagePool* pool, const KRXSparseMemoryRetry* retry, uint64_t pageBytes,
                         uint32_t memoryTypeBits, uint32_t count, const KRXSparseSubresource& subresource,
                         const KRXSparseTileExtent& extent, const KRXSparseTileOffset& offset, uint32_t owner,
                         uint32_t* handle);
// Frees `count` pages from the handle's page on. With a box (extent and offset) the spans keep
// describing what remains as boxes. A block left empty hands its memory to `slot` when given.
void freeSparsePages(KRXSparsePagePool* pool, uint32_t handle, const KRXSparseTileExtent* extent,
                     const KRXSparseTileOffset* offset, uint32_t count, KRXSubmissionSlot* slot);
uint32_t largestFreeSpan(KRXSparsePagePool* pool);
// The device memory and byte offset of a page; false when its block has no memory.
bool resolveSparsePage(const KRXSparsePagePool* pool, uint32_t handle, VkDeviceMemory* memory, uint64_t* offset);
bool sparseBlockHasMemory(const KRXSparsePagePool* pool, uint32_t handle);
// The span holding a page, or null.
KRXSparsePageSpan* sparsePageSpan(const KRXSparsePagePool* pool, uint32_t handle);
// Takes exactly the free pages `handle`..+`count` for the box of `like` (a move undone); false
// when they are not all free.
bool reserveSparsePages(KRXSparsePagePool* pool, uint32_t handle, uint32_t count, const KRXSparsePageSpan& like);
// Frees at once the memory of every block without used pages; the blocks stay.
void releaseEmptyBlocks(KRXSparsePagePool* pool);

// Compacts every partly used block and fills the fuller blocks from the emptier ones; true and
// a plan of the spans moved when any moved.
bool planSparseDefragmentation(KRXSparsePagePool* pool, KRXSparseDefragmentationPlan** plan);
void freeDefragmentationPlan(const KRXAllocator* memory, KRXSparseDefragmentationPlan* plan);

} // namespace Zelk::KRX::Vulkan
