// Best fit over exact-length free lists: a request takes the head of the shortest non-empty
// list that can hold it, splits off the rest, and freed spans merge with free neighbours.
#include "krx/vulkan/residency/SparsePagePool.h"

#include <algorithm>
#include <cstring>

#include "krx/services/Memory.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/submissions/SubmissionSlot.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// Hands out runs of pages from fixed-size blocks of device memory. Each block keeps its spans,
// free and used, in a list in page order and in a map from page to span; free spans are also
// linked in lists by exact length, and these views must change together. A handle holds the block
// index plus one above 16 bits of page number, so 0 means no page. allocateSparsePages splits free
// spans, freeSparsePages merges them again, and planSparseDefragmentation rearranges the
// bookkeeping without copying anything, leaving the texels to the caller.
constexpr uint32_t nodesPerGroup = 4096;

void* allocateBytes(const KRXAllocator* memory, uint64_t size)
{
    return memory->allocate(memory->userData, size, 16);
}

void releaseBytes(const KRXAllocator* memory, void* pointer)
{
    if (pointer)
        memory->release(memory->userData, pointer);
}

uint32_t spanVolume(const KRXSparseTileExtent& extent)
{
    return extent.width * extent.height * extent.depth;
}

// A recycled node keeps its other fields; takeSpanNode clears them. It must be out of its free
// list first, because this reuses freeNext.
void recycleNode(KRXSparsePagePool* pool, KRXSparsePageSpan* node)
{
    node->freeNext = pool->freeNodes;
    pool->freeNodes = node;
}

KRXSparsePageSpan* takeSpanNode(KRXSparsePagePool* pool)
{
    if (!pool->freeNodes) {
        auto* group = static_cast<KRXSparsePageSpan*>(allocateBytes(pool->memory, sizeof(KRXSparsePageSpan) * nodesPerGroup));
        // The group is recorded before its nodes are used, since destroySparsePagePool frees nodes
        // by group and never singly.
        if (!group || !arrayPush(pool->memory, pool->nodeGroups, group)) {
            releaseBytes(pool->memory, group);
            return nullptr;
        }
        for (uint32_t i = 0; i < nodesPerGroup; ++i)
            recycleNode(pool, &group[i]);
    }
    KRXSparsePageSpan* node = pool->freeNodes;
    pool->freeNodes = node->freeNext;
    *node = {};
    node->block = ~0u;
    return node;
}

void setPageMapRange(KRXSparsePageBlock& block, uint32_t first, uint32_t count, KRXSparsePageSpan* span)
{
    std::fill(block.pageMap + first, block.pageMap + first + count, span);
}

// Links the span into the list for its present length, so the length has to be final. The longest
// list is then known exactly: a span of 12 pages raises largestFree from 9 to 12.
void pushFreeList(KRXSparsePagePool* pool, KRXSparsePageSpan* span)
{
    KRXSparsePageSpan*& head = pool->freeLists[span->length];
    span->freePrevious = nullptr;
    span->freeNext = head;
    if (head)
        head->freePrevious = span;
    head = span;
    if (span->length >= pool->largestFree) {
        pool->largestFree = span->length;
        pool->largestExact = 1;
    }
}

// Finds the list by the span's length, so it must be called before the length changes. The `free`
// flag is left to the caller.
void unlinkFreeSpan(KRXSparsePagePool* pool, KRXSparsePageSpan* span)
{
    KRXSparsePageSpan*& head = pool->freeLists[span->length];
    if (span->freePrevious)
        span->freePrevious->freeNext = span->freeNext;
    else
        head = span->freeNext;
    if (span->freeNext)
        span->freeNext->freePrevious = span->freePrevious;
    span->freePrevious = span->freeNext = nullptr;
    // The largest length is now only an upper bound.
    if (!head && span->length == pool->largestFree)
        pool->largestExact = 0;
}

// Links `node` into the page order of `span`'s block, before or after it.
void insertSpanBefore(KRXSparsePageSpan* span, KRXSparsePageSpan* node)
{
    // The caller still has to set the node's range and the page map; only the links and the block
    // come from here.
    node->block = span->block;
    node->next = span;
    node->previous = span->previous;
    if (span->previous)
        span->previous->next = node;
    span->previous = node;
}

void insertSpanAfter(KRXSparsePageSpan* span, KRXSparsePageSpan* node)
{
    node->block = span->block;
    node->previous = span;
    node->next = span->next;
    if (span->next)
        span->next->previous = node;
    span->next = node;
}

// Drops `node` from its block's page order and recycles it.
void removeSpan(KRXSparsePagePool* pool, KRXSparsePageSpan* node)
{
    if (node->previous)
        node->previous->next = node->next;
    if (node->next)
        node->next->previous = node->previous;
    recycleNode(pool, node);
}

// Makes the span free and joins it with a free neighbour on either side: pages 4-5 between free
// 0-3 and 6-9 become one span of 10 pages. The node passed in survives and the neighbours are
// recycled, which callers walking the list depend on. Used-page counts are not touched.
void insertFreeSpan(KRXSparsePagePool* pool, KRXSparsePageSpan* span)
{
    KRXSparsePageBlock& block = pool->blocks[span->block];
    span->free = 1;
    if (KRXSparsePageSpan* before = span->previous; before && before->free) {
        unlinkFreeSpan(pool, before);
        span->firstPage = before->firstPage;
        span->length += before->length;
        setPageMapRange(block, before->firstPage, before->length, span);
        removeSpan(pool, before);
    }
    if (KRXSparsePageSpan* after = span->next; after && after->free) {
        unlinkFreeSpan(pool, after);
        span->length += after->length;
        setPageMapRange(block, after->firstPage, after->length, span);
        removeSpan(pool, after);
    }
    pushFreeList(pool, span);
}

// Appends a block of free pages; its index, or ~0 when no memory could be had for its record.
uint32_t addSparsePageBlock(KRXSparsePagePool* pool)
{
    // The block starts without device memory; allocateBlockMemory adds it when pages are first
    // taken from the block.
    KRXSparsePageBlock block{};
    block.pageCount = KRX_SPARSE_BLOCK_PAGES;
    block.pageMap = static_cast<KRXSparsePageSpan**>(
        allocateBytes(pool->memory, sizeof(KRXSparsePageSpan*) * KRX_SPARSE_BLOCK_PAGES));
    KRXSparsePageSpan* span = block.pageMap ? takeSpanNode(pool) : nullptr;
    if (!span || !arrayPush(pool->memory, pool->blocks, block)) {
        if (span)
            recycleNode(pool, span);
        releaseBytes(pool->memory, block.pageMap);
        return ~0u;
    }
    const uint32_t index = arrayCount(pool->blocks) - 1;
    span->block = index;
    span->length = KRX_SPARSE_BLOCK_PAGES;
    setPageMapRange(pool->blocks[index], 0, KRX_SPARSE_BLOCK_PAGES, span);
    insertFreeSpan(pool, span);
    return index;
}

// Carves the box's pages off the front of `span` (or takes the span when it is exactly that
// long) and describes them with the box.
KRXSparsePageSpan* splitSpanForRegion(KRXSparsePagePool* pool, KRXSparsePageSpan* span,
                                      const KRXSparseTileExtent& extent, const KRXSparseTileOffset& offset)
{
    // An empty box, or one that does not fit, changes nothing; splitByBoxes relies on this for
    // boxes of volume 0.
    const uint32_t n = spanVolume(extent);
    if (n == 0 || n > span->length)
        return span;
    KRXSparsePageSpan* node = span;
    if (n != span->length) {
        node = takeSpanNode(pool);
        if (!node)
            return span;
        // The new node goes in front, so `span` keeps the rest: 9 pages from page 7 minus a box of
        // 1 leave 8 pages from page 8.
        insertSpanBefore(span, node);
        node->firstPage = span->firstPage;
        span->firstPage += n;
        span->length -= n;
        setPageMapRange(pool->blocks[span->block], node->firstPage, n, node);
    }
    node->extent = extent;
    node->offset = offset;
    node->subresource = span->subresource;
    node->owner = span->owner;
    node->length = n;
    node->free = 0;
    return node;
}

// The boxes around a freed box-shaped run inside a span's box.
struct RegionBoxes {
    KRXSparseTileExtent extent[6];
    KRXSparseTileOffset offset[6]; // before 1-3, after 1-3
};

// Cuts what remains of a box, numbered along x, then y, then z, into six boxes in page order:
// whole slices, whole rows and part of a row before the freed run, then part of a row, whole rows
// and whole slices after it. Freeing tiles (1,1,0) and (2,1,0) of a 4 × 4 × 1 box leaves 4 + 1
// pages before, in boxes 1 and 2, and 1 + 8 after, in boxes 3 and 4.
RegionBoxes regionBoxes(const KRXSparsePageSpan& span, const KRXSparseTileExtent& freed,
                        const KRXSparseTileOffset& at)
{
    const KRXSparseTileOffset o = span.offset;
    const KRXSparseTileExtent e = span.extent;
    // Clamped to the span's box, because the caller's freed box may reach beyond this span.
    const uint32_t zs = std::max(o.z, at.z);
    const uint32_t ys = std::max(o.y, at.y);
    const uint32_t xe = std::min(at.x + freed.width, o.x + e.width);
    const uint32_t ye = std::min(at.y + freed.height, o.y + e.height);
    const uint32_t ze = std::min(at.z + freed.depth, o.z + e.depth);
    RegionBoxes boxes{};
    boxes.offset[0] = {o.x, o.y, o.z};
    boxes.extent[0] = {e.width, e.height, zs - o.z};
    boxes.offset[1] = {o.x, o.y, zs};
    boxes.extent[1] = {e.width, ys - o.y, 1};
    boxes.offset[2] = {o.x, ys, zs};
    boxes.extent[2] = {std::max(o.x, at.x) - o.x, 1, 1};
    boxes.offset[3] = {xe, ys, zs};
    boxes.extent[3] = {o.x + e.width - xe, 1, 1};
    boxes.offset[4] = {o.x, ye, zs};
    boxes.extent[4] = {e.width, o.y + e.height - ye, 1};
    boxes.offset[5] = {o.x, o.y, ze};
    boxes.extent[5] = {e.width, e.height, o.z + e.depth - ze};
    return boxes;
}

// Each box in turn is carved off the front of what is left of the span.
void splitByBoxes(KRXSparsePagePool* pool, KRXSparsePageSpan* span, const RegionBoxes& boxes, uint32_t first)
{
    // Because carving starts at the front, the boxes must come in page order; when their volumes
    // add up to the span, the last one that is not empty takes the node itself.
    for (uint32_t i = first; i < first + 3; ++i)
        splitSpanForRegion(pool, span, boxes.extent[i], boxes.offset[i]);
}

// Frees `count` pages inside one used span: the whole span, its front, its back or its middle. A
// freed part becomes a node of its own, and if the freed box is given, the rest is cut into spans
// whose boxes still describe their tiles. With a slot, a block that becomes empty gives up its
// device memory.
void freeSpanRegion(KRXSparsePagePool* pool, uint32_t blockIndex, uint32_t page, const KRXSparseTileExtent* freed,
                    const KRXSparseTileOffset* at, uint32_t count, KRXSubmissionSlot* slot)
{
    KRXSparsePageSpan* span = pool->blocks[blockIndex].pageMap[page];
    pool->blocks[blockIndex].usedPages -= count;
    const bool boxed = at && freed && count != span->length;
    // Worked out before any node changes, since the splits overwrite the span's box.
    const RegionBoxes boxes = boxed ? regionBoxes(*span, *freed, *at) : RegionBoxes{};
    const uint32_t end = span->firstPage + span->length;
    if (page == span->firstPage && count == span->length) {
        insertFreeSpan(pool, span);
    } else if (KRXSparsePageSpan* run = takeSpanNode(pool)) {
        if (page == span->firstPage) {
            insertSpanBefore(span, run);
            span->firstPage = page + count;
            span->length -= count;
            if (boxed)
                splitByBoxes(pool, span, boxes, 3);
        } else if (page + count == end) {
            insertSpanAfter(span, run);
            span->length -= count;
            if (boxed)
                splitByBoxes(pool, span, boxes, 0);
        } else {
            // Taking pages 5-6 out of a span 0-15 leaves three nodes: `head` with 0-4, `run` with
            // 5-6 and `span` with 7-15.
            KRXSparsePageSpan* head = takeSpanNode(pool);
            if (!head) {
                recycleNode(pool, run);
                // The pages stay used, and the count taken off above is put back to match.
                pool->blocks[blockIndex].usedPages += count;
                return;
            }
            *head = *span;
            head->previous = head->next = nullptr;
            insertSpanBefore(span, head);
            head->length = page - span->firstPage;
            insertSpanBefore(span, run);
            span->firstPage = page + count;
            span->length = end - span->firstPage;
            setPageMapRange(pool->blocks[blockIndex], head->firstPage, head->length, head);
            if (boxed) {
                splitByBoxes(pool, head, boxes, 0);
                splitByBoxes(pool, span, boxes, 3);
            }
        }
        run->firstPage = page;
        run->length = count;
        setPageMapRange(pool->blocks[blockIndex], page, count, run);
        insertFreeSpan(pool, run);
    } else {
        pool->blocks[blockIndex].usedPages += count; // no node for the run: it stays used
        return;
    }
    KRXSparsePageBlock& block = pool->blocks[blockIndex];
    if (slot && block.usedPages == 0 && block.allocation) {
        // Deferred, as submitted work may still use the memory. The block's record stays, so the
        // indices in other handles remain valid.
        deferDestroy(slot, KRX_DEFERRED_ALLOCATION, uint64_t(block.allocation));
        block.allocation = nullptr;
        block.info = {};
    }
}

bool allocateBlockMemory(KRXSparsePagePool* pool, uint32_t blockIndex, uint64_t pageBytes, uint32_t memoryTypeBits)
{
    KRXSparsePageBlock& block = pool->blocks[blockIndex];
    const VkMemoryRequirements requirements{pageBytes * block.pageCount, pageBytes, memoryTypeBits};
    const KRXGpuAllocationCreateInfo info{0, KRX_GPU_MEMORY_USAGE_AUTO_PREFER_DEVICE, pool->pool};
    if (allocateMemory(pool->allocator, requirements, info, &block.allocation, &block.info) == VK_SUCCESS)
        return true;
    block.allocation = nullptr;
    block.info = {};
    return false;
}

} // namespace

namespace Zelk::KRX::Vulkan {

bool initSparsePagePool(KRXSparsePagePool* pool, const KRXAllocator* memory, KRXGpuAllocator* allocator,
                        KRXGpuPool* gpuPool)
{
    *pool = {};
    pool->memory = memory;
    pool->allocator = allocator;
    pool->pool = gpuPool;
    pool->pageSize = KRX_SPARSE_PAGE_BYTES;
    // One list per length from 0 to KRX_SPARSE_BLOCK_PAGES, hence the extra entry: a wholly free
    // block is filed under the last index.
    const uint64_t headBytes = sizeof(KRXSparsePageSpan*) * (KRX_SPARSE_BLOCK_PAGES + 1);
    pool->freeLists = static_cast<KRXSparsePageSpan**>(allocateBytes(memory, headBytes));
    if (!pool->freeLists)
        return false;
    std::memset(pool->freeLists, 0, headBytes);
    return true;
}

// Frees device memory at once, so the GPU must be done with it. A zeroed pool is left behind, and
// calling this again does nothing.
void destroySparsePagePool(KRXSparsePagePool* pool)
{
    if (!pool->memory)
        return;
    for (uint32_t i = 0; i < arrayCount(pool->blocks); ++i) {
        if (pool->blocks[i].allocation)
            freeMemory(pool->allocator, pool->blocks[i].allocation);
        releaseBytes(pool->memory, pool->blocks[i].pageMap);
    }
    for (uint32_t i = 0; i < arrayCount(pool->nodeGroups); ++i)
        releaseBytes(pool->memory, pool->nodeGroups[i]);
    arrayFree(pool->memory, pool->blocks);
    arrayFree(pool->memory, pool->nodeGroups);
    releaseBytes(pool->memory, pool->freeLists);
    *pool = {};
}

// Writes `handle` only when pages were taken. Device memory is tried after that, so a handle may
// belong to a block without memory; sparseBlockHasMemory tells.
void allocateSparsePages(KRXSparsePagePool* pool, const KRXSparseMemoryRetry* retry, uint64_t pageBytes,
                         uint32_t memoryTypeBits, uint32_t count, const KRXSparseSubresource& subresource,
                         const KRXSparseTileExtent& extent, const KRXSparseTileOffset& offset, uint32_t owner,
                         uint32_t* handle)
{
    if (count == 0 || count > KRX_SPARSE_BLOCK_PAGES || !pool->freeLists)
        return;
    KRXSparsePageSpan* span = nullptr;
    // With free spans of 3 and 10 pages, a request for 5 passes the empty lists and takes the 10.
    // largestFree may be too high but not too low, so no fitting span is missed.
    for (uint32_t length = count; length <= std::min(pool->largestFree, KRX_SPARSE_BLOCK_PAGES) && !span; ++length)
        span = pool->freeLists[length];
    if (!span) {
        const uint32_t block = addSparsePageBlock(pool);
        if (block == ~0u)
            return;
        span = pool->blocks[block].pageMap[0];
    }
    unlinkFreeSpan(pool, span);
    span->free = 0;
    if (span->length > count) {
        KRXSparsePageSpan* rest = takeSpanNode(pool);
        if (!rest) {
            // Without a node for the rest the span goes back as it was, and `handle` stays
            // unwritten.
            pushFreeList(pool, span);
            span->free = 1;
            return;
        }
        insertSpanAfter(span, rest);
        rest->firstPage = span->firstPage + count;
        rest->length = span->length - count;
        span->length = count;
        setPageMapRange(pool->blocks[span->block], rest->firstPage, rest->length, rest);
        insertFreeSpan(pool, rest);
    }
    const uint32_t blockIndex = span->block;
    *handle = sparsePageHandle(blockIndex, span->firstPage);
    pool->blocks[blockIndex].usedPages += count;
    span->subresource = subresource;
    span->extent = extent;
    span->offset = offset;
    span->owner = owner;
    if (pool->blocks[blockIndex].allocation || allocateBlockMemory(pool, blockIndex, pageBytes, memoryTypeBits))
        return;
    // Memory held by finished work, then textures swapped out, may make room.
    for (void (*step)(void*) : {retry ? retry->flushAndDefrag : nullptr, retry ? retry->swapOutTextures : nullptr}) {
        if (!step)
            continue;
        // Tried in turn, with a new attempt after each, so textures are swapped out only if the
        // first step was not enough.
        step(retry->device);
        if (allocateBlockMemory(pool, blockIndex, pageBytes, memoryTypeBits))
            return;
    }
}

// A run may cover several spans and is freed piece by piece: 10 pages from page 5 over spans 0-7
// and 8-15 go as 5-7 and then 8-14. Pages that are already free are passed over.
void freeSparsePages(KRXSparsePagePool* pool, uint32_t handle, const KRXSparseTileExtent* extent,
                     const KRXSparseTileOffset* offset, uint32_t count, KRXSubmissionSlot* slot)
{
    const uint32_t blockIndex = (handle >> 16) - 1;
    if (!handle || blockIndex >= arrayCount(pool->blocks))
        return;
    uint32_t page = handle & 0xFFFF;
    while (count && page < pool->blocks[blockIndex].pageCount) {
        const KRXSparsePageSpan* span = pool->blocks[blockIndex].pageMap[page];
        const uint32_t inSpan = std::min(count, span->firstPage + span->length - page);
        if (!span->free)
            freeSpanRegion(pool, blockIndex, page, extent, offset, inSpan, slot);
        page += inSpan;
        count -= inSpan;
    }
}

// largestFree is only lowered when someone asks: after the last span of that length is gone, this
// walks down to the next list in use, or to 0.
uint32_t largestFreeSpan(KRXSparsePagePool* pool)
{
    if (pool->largestExact)
        return pool->largestFree;
    pool->largestExact = 1;
    uint32_t length = std::min(pool->largestFree, KRX_SPARSE_BLOCK_PAGES);
    while (length && !pool->freeLists[length])
        --length;
    pool->largestFree = length;
    return length;
}

KRXSparsePageSpan* sparsePageSpan(const KRXSparsePagePool* pool, uint32_t handle)
{
    // Handle 0x00020005 means block 1, page 5.
    const uint32_t blockIndex = (handle >> 16) - 1;
    const uint32_t page = handle & 0xFFFF;
    if (!handle || blockIndex >= arrayCount(pool->blocks) || page >= pool->blocks[blockIndex].pageCount)
        return nullptr;
    return pool->blocks[blockIndex].pageMap[page];
}

bool sparseBlockHasMemory(const KRXSparsePagePool* pool, uint32_t handle)
{
    const uint32_t blockIndex = (handle >> 16) - 1;
    return handle && blockIndex < arrayCount(pool->blocks) && pool->blocks[blockIndex].allocation;
}

bool resolveSparsePage(const KRXSparsePagePool* pool, uint32_t handle, VkDeviceMemory* memory, uint64_t* offset)
{
    if (!sparseBlockHasMemory(pool, handle))
        return false;
    const KRXSparsePageBlock& block = pool->blocks[(handle >> 16) - 1];
    *memory = block.info.deviceMemory;
    *offset = (handle & 0xFFFF) * pool->pageSize + block.info.offset;
    return true;
}

// Takes an exact range inside one free span, as undoing a move requires. Reserving 3 pages from
// page 4 of a free span 0-9 leaves free spans 0-3 and 7-9.
bool reserveSparsePages(KRXSparsePagePool* pool, uint32_t handle, uint32_t count, const KRXSparsePageSpan& like)
{
    KRXSparsePageSpan* span = sparsePageSpan(pool, handle);
    const uint32_t page = handle & 0xFFFF;
    if (!span || !span->free || !count || page + count > span->firstPage + span->length)
        return false;
    // Both nodes are taken before any span changes, so a failure leaves the spans as they were.
    KRXSparsePageSpan* head = page > span->firstPage ? takeSpanNode(pool) : nullptr;
    KRXSparsePageSpan* tail = page + count < span->firstPage + span->length ? takeSpanNode(pool) : nullptr;
    if ((page > span->firstPage && !head) || (page + count < span->firstPage + span->length && !tail)) {
        if (head)
            recycleNode(pool, head);
        if (tail)
            recycleNode(pool, tail);
        return false;
    }
    KRXSparsePageBlock& block = pool->blocks[span->block];
    unlinkFreeSpan(pool, span);
    // Must be cleared before the ends are inserted, or insertFreeSpan would merge them straight
    // back into this span.
    span->free = 0;
    if (head) {
        insertSpanBefore(span, head);
        head->firstPage = span->firstPage;
        head->length = page - span->firstPage;
        setPageMapRange(block, head->firstPage, head->length, head);
        insertFreeSpan(pool, head);
    }
    if (tail) {
        insertSpanAfter(span, tail);
        tail->firstPage = page + count;
        tail->length = span->firstPage + span->length - tail->firstPage;
        setPageMapRange(block, tail->firstPage, tail->length, tail);
        insertFreeSpan(pool, tail);
    }
    span->firstPage = page;
    span->length = count;
    span->subresource = like.subresource;
    span->extent = like.extent;
    span->offset = like.offset;
    span->owner = like.owner;
    block.usedPages += count;
    return true;
}

// Frees at once, without a slot, so no submitted work may still use these blocks. Records and page
// maps stay for reuse.
void releaseEmptyBlocks(KRXSparsePagePool* pool)
{
    for (uint32_t i = 0; i < arrayCount(pool->blocks); ++i) {
        KRXSparsePageBlock& block = pool->blocks[i];
        if (block.usedPages == 0 && block.allocation) {
            freeMemory(pool->allocator, block.allocation);
            block.allocation = nullptr;
            block.info = {};
        }
    }
}

// Rearranges the pool as if the moves had been made and lists them in the order they must be
// carried out. Blocks that are full or empty at their turn are not targets. A block is a source
// only before its own turn as target, so a run moves at most once per plan. Moves point to the
// pool's nodes, so the plan holds only as long as those nodes are left alone.
bool planSparseDefragmentation(KRXSparsePagePool* pool, KRXSparseDefragmentationPlan** plan)
{
    const uint32_t blockCount = arrayCount(pool->blocks);
    uint32_t* order = nullptr;
    for (uint32_t i = 0; i < blockCount; ++i) {
        if (!arrayPush(pool->memory, order, i)) {
            arrayFree(pool->memory, order);
            return false;
        }
    }
    // Most used first; equal counts keep their order.
    for (uint32_t pass = 0; pass + 1 < blockCount; ++pass) {
        bool swapped = false;
        for (uint32_t i = 0; i + 1 < blockCount - pass; ++i) {
            if (pool->blocks[order[i]].usedPages < pool->blocks[order[i + 1]].usedPages) {
                std::swap(order[i], order[i + 1]);
                swapped = true;
            }
        }
        if (!swapped)
            break;
    }
    KRXSparseMove* moves = nullptr;
    for (uint32_t m = 0; m < blockCount; ++m) {
        const uint32_t target = order[m];
        if (pool->blocks[target].usedPages == 0 || pool->blocks[target].usedPages == pool->blocks[target].pageCount)
            continue;
        // Compaction: used spans move to the front, the free pages gather at the end.
        KRXSparsePageBlock* block = &pool->blocks[target];
        KRXSparsePageSpan* span = block->pageMap[0];
        while (span && span->next) {
            KRXSparsePageSpan* after = span->next;
            if (!span->free) {
                span = after;
            } else if (after->free) {
                // Out of its list while its length changes, then filed again under the new one.
                unlinkFreeSpan(pool, span);
                unlinkFreeSpan(pool, after);
                span->length += after->length;
                setPageMapRange(*block, after->firstPage, after->length, span);
                removeSpan(pool, after);
                pushFreeList(pool, span);
            } else {
                // Swaps neighbours: free 0-1 and used 2-6 become used 0-4 and free 5-6. Old and
                // new pages overlap here, which is why the texels have to go through a temporary
                // image.
                after->firstPage = span->firstPage;
                span->firstPage = after->firstPage + after->length;
                if (span->previous)
                    span->previous->next = after;
                after->previous = span->previous;
                span->next = after->next;
                if (after->next)
                    after->next->previous = span;
                after->next = span;
                span->previous = after;
                setPageMapRange(*block, after->firstPage, after->length, after);
                setPageMapRange(*block, span->firstPage, span->length, span);
                arrayPush(pool->memory, moves, KRXSparseMove{after->owner, after});
            }
        }
        // Filling: used spans of the emptier blocks move into the free tail.
        KRXSparsePageSpan* tail = block->pageMap[block->pageCount - 1];
        // Sources run from the back of the order, the least used block first: of four blocks with
        // m = 0, k takes 3, 2 and 1.
        for (uint32_t k = blockCount; k-- > m + 1 && tail && tail->free;) {
            const uint32_t source = order[k];
            KRXSparsePageSpan* used = pool->blocks[source].usedPages ? pool->blocks[source].pageMap[0] : nullptr;
            while (used && tail) {
                // A run must stay whole, so those longer than the tail are skipped.
                if (used->free || used->length > tail->length) {
                    used = used->next;
                    continue;
                }
                unlinkFreeSpan(pool, tail);
                tail->free = 0;
                KRXSparsePageSpan* rest = nullptr;
                if (tail->length > used->length && (rest = takeSpanNode(pool)) != nullptr) {
                    insertSpanAfter(tail, rest);
                    rest->firstPage = tail->firstPage + used->length;
                    rest->length = tail->length - used->length;
                    tail->length = used->length;
                    setPageMapRange(pool->blocks[target], rest->firstPage, rest->length, rest);
                    insertFreeSpan(pool, rest);
                } else if (tail->length > used->length) {
                    tail->free = 1; // no node for the rest: this span stays where it is
                    pushFreeList(pool, tail);
                    break;
                }
                tail->subresource = used->subresource;
                tail->extent = used->extent;
                tail->offset = used->offset;
                tail->owner = used->owner;
                // Counted before insertFreeSpan, which may lengthen `used` by merging.
                pool->blocks[target].usedPages += used->length;
                pool->blocks[source].usedPages -= used->length;
                // The node stays in its block's list as a free span, so `used->next` still leads
                // on.
                insertFreeSpan(pool, used);
                arrayPush(pool->memory, moves, KRXSparseMove{tail->owner, tail});
                // An exact fit leaves no rest, and the null tail ends both loops.
                tail = rest;
                used = used->next;
            }
        }
    }
    arrayFree(pool->memory, order);
    if (!moves)
        return false;
    auto* made = static_cast<KRXSparseDefragmentationPlan*>(allocateBytes(pool->memory, sizeof(KRXSparseDefragmentationPlan)));
    if (!made) {
        arrayFree(pool->memory, moves);
        return false;
    }
    made->moves = moves;
    made->count = arrayCount(moves);
    *plan = made;
    return true;
}

// The spans belong to the pool and are not freed here.
void freeDefragmentationPlan(const KRXAllocator* memory, KRXSparseDefragmentationPlan* plan)
{
    if (!plan)
        return;
    arrayFree(memory, plan->moves);
    releaseBytes(memory, plan);
}

} // namespace Zelk::KRX::Vulkan
