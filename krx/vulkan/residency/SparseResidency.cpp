// Commits grow boxes of non-resident tiles within the pool's largest free run, so that each box
// is one run of pages and one image bind; decommits free runs of consecutive pages box by box
// and unbind the whole region at once. Mip tails are bound whole and stay until destruction.
#include "krx/vulkan/residency/SparseResidency.h"

#include <algorithm>
#include <cstring>

#include "krx/services/Logger.h"
#include "krx/vulkan/utilities/BackendUtilities.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/residency/SparseBinds.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// Page tables, the residency record and the bind arrays all take their memory from this one heap.
// Whatever is allocated through it has to be released through it, which `destroySparseResidency`
// and the failure path of `createSparseResidency` rely on.
const KRXAllocator* residencyHeap()
{
    return backendServices().memory->heap;
}

// Rounds up, so a partly covered tile counts as a whole one: 300 texels by 128 give 3 tiles. A
// divisor of 0 gives 0 instead of a division fault, and a value of 0 gives 0.
uint32_t divideUp(uint32_t value, uint32_t by)
{
    return by ? (value + by - 1) / by : 0;
}

// A tail is measured in bytes, not tiles, so its size is rounded up to whole pages: 0x28000 bytes
// take 3 pages. Table creation and tail commits both use this count, so the table always has room
// for the handles written.
uint32_t tailPages(const KRXSparseResidency& sparse)
{
    return uint32_t((sparse.colour.imageMipTailSize + KRX_SPARSE_PAGE_BYTES - 1) / KRX_SPARSE_PAGE_BYTES);
}

// A half-open box of tiles in one level and layer. `commitSparseRegion` clips `end` to the grid,
// and the loops and width subtractions below depend on that.
struct Region {
    KRXSparseTileOffset first; // tiles
    KRXSparseTileOffset end;   // exclusive, within the level's tile grid
    // Compares with >= because clipping can leave `end` below `first` when a request starts beyond
    // the level.
    bool empty() const { return first.x >= end.x || first.y >= end.y || first.z >= end.z; }
};

// Tests tiles from `from` up to but not including `to`. A table entry of 0 means non-resident,
// since page handles start at block index + 1 and so are never 0.
bool boxIsFree(KRXSparseResidency& sparse, uint32_t level, uint32_t layer, const KRXSparseTileOffset& from,
               const KRXSparseTileOffset& to)
{
    for (uint32_t z = from.z; z < to.z; ++z)
        for (uint32_t y = from.y; y < to.y; ++y)
            for (uint32_t x = from.x; x < to.x; ++x)
                if (sparseTileEntry(sparse, level, layer, x, y, z))
                    return false;
    return true;
}

// Grows a one-tile box at `at` along x, then y, then z over non-resident tiles of the region,
// within `budget` pages.
KRXSparseTileExtent growBox(KRXSparseResidency& sparse, uint32_t level, uint32_t layer, const Region& region,
                            const KRXSparseTileOffset& at, uint32_t budget)
{
    // The caller has already seen that the tile at `at` is non-resident, and its budget is at
    // least 1, so the starting box is valid without a test.
    KRXSparseTileExtent box{1, 1, 1};
    // Each step tests only the column, row or slice about to be added, as the box so far is known
    // to be free. The page budget is checked first, which also avoids a needless scan. With a
    // budget of 6 in a free region 4 by 4, the width grows to 4, then a second row would need 8
    // pages, so the box stays 4 by 1.
    while (at.x + box.width < region.end.x && (box.width + 1) * box.height * box.depth <= budget &&
           boxIsFree(sparse, level, layer, {at.x + box.width, at.y, at.z},
                     {at.x + box.width + 1, at.y + box.height, at.z + box.depth}))
        ++box.width;
    while (at.y + box.height < region.end.y && box.width * (box.height + 1) * box.depth <= budget &&
           boxIsFree(sparse, level, layer, {at.x, at.y + box.height, at.z},
                     {at.x + box.width, at.y + box.height + 1, at.z + box.depth}))
        ++box.height;
    while (at.z + box.depth < region.end.z && box.width * box.height * (box.depth + 1) <= budget &&
           boxIsFree(sparse, level, layer, {at.x, at.y, at.z + box.depth},
                     {at.x + box.width, at.y + box.height, at.z + box.depth + 1}))
        ++box.depth;
    return box;
}

void logUnbackedPages()
{
    logVulkan(KRX_LOG_ERROR, "Sparse texture pages without device memory are left non-resident");
}

// Walks the region in scan order and, at each tile still non-resident, grows a box, allocates its
// pages as one run and queues one image bind. Tiles already resident keep their pages, so
// committing a region twice adds nothing.
void commitTiles(KRXCommandContext& context, KRXVkTextureRecord& texture, const KRXTextureRegionRequest& desc,
                 const Region& region)
{
    KRXVulkanDevice& device = *context.device;
    KRXSparseResidency& sparse = *texture.sparse;
    KRXSparsePagePool* pool = &device.sparsePool;
    const KRXSparseSubresource subresource{VK_IMAGE_ASPECT_COLOR_BIT, desc.mipLevel, desc.arrayLayer};
    VkSparseImageMemoryBind* binds = nullptr;
    bool unbacked = false;
    for (uint32_t z = region.first.z; z < region.end.z; ++z) {
        for (uint32_t y = region.first.y; y < region.end.y; ++y) {
            for (uint32_t x = region.first.x; x < region.end.x; ++x) {
                if (sparseTileEntry(sparse, desc.mipLevel, desc.arrayLayer, x, y, z))
                    continue;
                const KRXSparseTileOffset at{x, y, z};
                // Asked again for each box, because every allocation can shorten the longest free
                // run. When no page is free the budget becomes a whole block, the most that one
                // allocation can take.
                const uint32_t largest = largestFreeSpan(pool);
                const KRXSparseTileExtent box =
                    growBox(sparse, desc.mipLevel, desc.arrayLayer, region, at, largest ? largest : KRX_SPARSE_BLOCK_PAGES);
                const uint32_t count = box.width * box.height * box.depth;
                uint32_t handle = 0;
                allocateSparsePages(pool, &device.sparseMemoryRetry, KRX_SPARSE_PAGE_BYTES, sparse.memory.memoryTypeBits,
                                    count, subresource, box, at, desc.texture, &handle);
                VkSparseImageMemoryBind bind{};
                // Two failures meet here: no handle was given, or the pages exist but their block
                // has no device memory. The handle starts at 0 so that an allocation which leaves
                // it alone is recognised.
                if (!handle || !resolveSparsePage(pool, handle, &bind.memory, &bind.memoryOffset)) {
                    // Pages that no memory backs are neither bound nor counted resident.
                    freeSparsePages(pool, handle, &box, &at, count, nullptr);
                    unbacked = true;
                    // The table still holds 0 for this box, so without the skip the scan would try
                    // its next tile at once. Only this row is skipped; the box's tiles in later
                    // rows are tried again when the scan reaches them.
                    x += box.width - 1;
                    continue;
                }
                bind.subresource = {VK_IMAGE_ASPECT_COLOR_BIT, desc.mipLevel, desc.arrayLayer};
                sparseBoxTexels(sparse, texture, desc.mipLevel, at, box, &bind.offset, &bind.extent);
                arrayPush(residencyHeap(), binds, bind);
                // Has to happen before the scan goes on: the entries make later iterations skip
                // these tiles and keep `growBox` from taking them into another box, which would
                // give them pages twice.
                writePageTableBox(sparse, at, box, desc.mipLevel, desc.arrayLayer, handle);
            }
        }
    }
    // One message for the whole request, however many boxes failed.
    if (unbacked)
        logUnbackedPages();
    addImageBinds(context, texture.image, binds, arrayCount(binds));
}

// Frees a run of consecutive pages that starts at `at` in scan order, as whole slices, whole
// rows and a last partial row of the region.
void freeRun(KRXCommandContext& context, const Region& region, KRXSparseTileOffset at, uint32_t handle,
             uint32_t count)
{
    // Both sizes are nonzero because empty regions are turned away earlier; a zero width would
    // make the box empty and the loop would never end.
    const uint32_t width = region.end.x - region.first.x;
    const uint32_t rowsPerSlice = region.end.y - region.first.y;
    // Each pass takes the largest box that fits at the current tile, so the pages in the box
    // follow its tiles in x, y, z order as the spans expect. In a region 4 wide with 3 rows, a run
    // of 18 pages from the first tile is freed as 4x3x1 (12 pages), 4x1x1 (4) and 2x1x1 (2).
    while (count) {
        KRXSparseTileExtent box{};
        if (at.x == region.first.x && at.y == region.first.y && count >= width * rowsPerSlice)
            box = {width, rowsPerSlice, count / (width * rowsPerSlice)};
        else if (at.x == region.first.x && count >= width)
            box = {width, std::min(count / width, region.end.y - at.y), 1};
        else
            box = {std::min(count, region.end.x - at.x), 1, 1};
        const uint32_t pages = box.width * box.height * box.depth;
        // The box describes the tiles these pages back, so the pool can keep the rest of a span as
        // boxes. Passing the slot lets a block that becomes empty hand over its memory to the
        // submission.
        freeSparsePages(&context.device->sparsePool, handle, &box, &at, pages, context.slot);
        handle += pages;
        count -= pages;
        // The next tile in scan order after the box.
        at.x += box.width;
        // A box that reaches the right edge continues at the start of the row below it; a box that
        // ends short of the edge is the last one of the run.
        if (at.x >= region.end.x) {
            at.x = region.first.x;
            at.y += box.height;
        }
        // After the last row the position moves to the first row of the next slice, or past all
        // the slices that the box covered.
        if (box.depth > 1 || at.y >= region.end.y) {
            at.y = region.first.y;
            at.z += box.depth;
        }
    }
}

// Works in three steps: free the pages run by run, unbind the region, then clear its table
// entries. The clearing comes last because the runs are read from those entries.
void decommitTiles(KRXCommandContext& context, KRXVkTextureRecord& texture, const KRXTextureRegionRequest& desc,
                   const Region& region)
{
    KRXSparseResidency& sparse = *texture.sparse;
    KRXSparseTileOffset runStart{};
    uint32_t runFirst = 0, runLength = 0;
    for (uint32_t z = region.first.z; z < region.end.z; ++z) {
        for (uint32_t y = region.first.y; y < region.end.y; ++y) {
            for (uint32_t x = region.first.x; x < region.end.x; ++x) {
                const uint32_t entry = sparseTileEntry(sparse, desc.mipLevel, desc.arrayLayer, x, y, z);
                // A run ends at a tile whose handle does not follow on, which includes a
                // non-resident tile with its 0. It also ends when the scan wraps to a column or
                // row before its start, so a run spanning several rows begins at the region's
                // first column. If a 2-wide box lies in a 4-wide region, each of its rows becomes
                // a separate run.
                if (runLength && (entry != runFirst + runLength || x < runStart.x || y < runStart.y)) {
                    freeRun(context, region, runStart, runFirst, runLength);
                    runLength = 0;
                }
                if (!entry)
                    continue;
                if (!runLength) {
                    runStart = {x, y, z};
                    runFirst = entry;
                }
                ++runLength;
            }
        }
    }
    if (runLength)
        freeRun(context, region, runStart, runFirst, runLength);
    // The memory field stays null, which in a sparse bind means unbinding. A single bind covers
    // the whole region, including tiles that were not resident.
    VkSparseImageMemoryBind bind{};
    bind.subresource = {VK_IMAGE_ASPECT_COLOR_BIT, desc.mipLevel, desc.arrayLayer};
    const KRXSparseTileExtent extent{region.end.x - region.first.x, region.end.y - region.first.y,
                                     region.end.z - region.first.z};
    sparseBoxTexels(sparse, texture, desc.mipLevel, region.first, extent, &bind.offset, &bind.extent);
    addImageBind(context, texture.image, bind);
    writePageTableBox(sparse, region.first, extent, desc.mipLevel, desc.arrayLayer, 0);
}

// Any level of the tail leads here and commits the tail as a whole. The handles are kept in the
// table of the first tail level.
void commitMipTail(KRXCommandContext& context, KRXVkTextureRecord& texture, const KRXTextureRegionRequest& desc)
{
    KRXVulkanDevice& device = *context.device;
    KRXSparseResidency& sparse = *texture.sparse;
    const uint32_t tailLevel = sparse.colour.imageMipTailFirstLod;
    // When the image has a single tail for all layers, every layer uses the entries of layer 0, so
    // a request for another layer finds the tail already resident.
    const uint32_t layer = isSingleMipTail(sparse) ? 0 : desc.arrayLayer;
    uint32_t* entries = sparse.pageTables[tailLevel] + layer * sparse.tilesPerLayer[tailLevel];
    // The tail's entries are written all together, so the first one tells for the whole tail.
    if (entries[0])
        return;
    const uint32_t count = tailPages(sparse);
    uint32_t handle = 0;
    // The extent and offset are empty because tail pages back no box of tiles. A tail larger than
    // one block leaves the handle at 0 and takes the failure path below.
    allocateSparsePages(&device.sparsePool, &device.sparseMemoryRetry, KRX_SPARSE_PAGE_BYTES,
                        sparse.memory.memoryTypeBits, count, {VK_IMAGE_ASPECT_COLOR_BIT, tailLevel, layer}, {}, {},
                        desc.texture, &handle);
    VkSparseMemoryBind bind{};
    if (!handle || !resolveSparsePage(&device.sparsePool, handle, &bind.memory, &bind.memoryOffset)) {
        freeSparsePages(&device.sparsePool, handle, nullptr, nullptr, count, nullptr);
        logUnbackedPages();
        return;
    }
    // Tails of successive layers lie one stride apart in the image's opaque address range; for
    // layer 0 the offset is the tail offset itself.
    bind.resourceOffset = sparse.colour.imageMipTailOffset + layer * sparse.colour.imageMipTailStride;
    bind.size = sparse.colour.imageMipTailSize;
    addOpaqueBind(context, texture.image, bind);
    for (uint32_t i = 0; i < count; ++i)
        entries[i] = handle + i;
}

} // namespace

namespace Zelk::KRX::Vulkan {

void sparseBoxTexels(const KRXSparseResidency& sparse, const KRXVkTextureRecord& texture, uint32_t mipLevel,
                     const KRXSparseTileOffset& offset, const KRXSparseTileExtent& extent, VkOffset3D* texelOffset,
                     VkExtent3D* texelExtent)
{
    // Tiles at the right, bottom or back edge can reach past the level, and Vulkan wants the
    // extent to stop at the edge there. With 128-texel tiles and a level 300 wide, tile 2 starts
    // at 256 and its width becomes 44. The box must start inside the level, or the unsigned
    // subtraction wraps.
    const VkExtent3D g = sparse.colour.formatProperties.imageGranularity;
    const uint32_t width = mipExtentOf(texture.width, mipLevel);
    const uint32_t height = mipExtentOf(texture.height, mipLevel);
    const uint32_t depth = mipExtentOf(texture.depth, mipLevel);
    *texelOffset = {int32_t(offset.x * g.width), int32_t(offset.y * g.height), int32_t(offset.z * g.depth)};
    *texelExtent = {std::min(extent.width * g.width, width - offset.x * g.width),
                    std::min(extent.height * g.height, height - offset.y * g.height),
                    std::min(extent.depth * g.depth, depth - offset.z * g.depth)};
}

// Returns a reference, so it serves for reading and writing. With 4x2x1 tiles per layer, tile (3,
// 1, 0) of layer 1 is entry (0 * 2 + 1) * 4 + 3 + 8 = 15. The caller keeps the indices in range
// and the level at or below the last one with a table.
uint32_t& sparseTileEntry(KRXSparseResidency& sparse, uint32_t mipLevel, uint32_t layer, uint32_t x, uint32_t y,
                          uint32_t z)
{
    const KRXSparseTileExtent& tiles = sparse.tiles[mipLevel];
    return sparse.pageTables[mipLevel][(z * tiles.height + y) * tiles.width + x + layer * sparse.tilesPerLayer[mipLevel]];
}

// Asks for the tile size of a format before any image exists. On false, `*out` is left as it was.
bool queryColorTileExtent(const KRXVulkanAdapter& adapter, VkImageType type, VkFormat format,
                          VkSampleCountFlagBits samples, KRXTileExtent* out)
{
    const auto query = adapter.instanceTable.vkGetPhysicalDeviceSparseImageFormatProperties;
    if (!query)
        return false;
    uint32_t count = 0;
    query(adapter.physicalDevice, format, type, samples, VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_TILING_OPTIMAL, &count,
          nullptr);
    VkSparseImageFormatProperties properties[4]{};
    // The count passed in limits how many entries the driver may write, so it must not exceed the
    // local array.
    count = std::min(count, 4u);
    query(adapter.physicalDevice, format, type, samples, VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_TILING_OPTIMAL, &count,
          properties);
    // Runs from the last entry to the first, so the last one with the colour aspect is chosen.
    for (uint32_t i = count; i-- > 0;) {
        if (properties[i].aspectMask & VK_IMAGE_ASPECT_COLOR_BIT) {
            const VkExtent3D& g = properties[i].imageGranularity;
            *out = {g.width, g.height, g.depth};
            return true;
        }
    }
    return false;
}

// Entries get consecutive handles in the same x, y, z order in which a span numbers its box: a
// 2x2x1 box from 0x10000 holds 0x10000 to 0x10003. A `first` of 0 clears the box instead.
void writePageTableBox(KRXSparseResidency& sparse, const KRXSparseTileOffset& offset,
                       const KRXSparseTileExtent& extent, uint32_t mipLevel, uint32_t layer, uint32_t first)
{
    for (uint32_t z = offset.z; z < offset.z + extent.depth; ++z)
        for (uint32_t y = offset.y; y < offset.y + extent.height; ++y)
            for (uint32_t x = offset.x; x < offset.x + extent.width; ++x)
                sparseTileEntry(sparse, mipLevel, layer, x, y, z) = first ? first++ : 0;
}

// Returns the zeroed page tables and sparse requirements of an image, or null when it has no
// colour aspect or memory runs out. The caller releases the result with `destroySparseResidency`.
KRXSparseResidency* createSparseResidency(const KRXVulkanDevice& device, VkImage image, uint32_t mipLevels,
                                          uint32_t layerCount, uint32_t width, uint32_t height, uint32_t depth)
{
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    VkMemoryRequirements memory{};
    vk.vkGetImageMemoryRequirements(device.device, image, &memory);
    uint32_t count = 0;
    vk.vkGetImageSparseMemoryRequirements(device.device, image, &count, nullptr);
    VkSparseImageMemoryRequirements* requirements = nullptr;
    if (count)
        requirements = static_cast<VkSparseImageMemoryRequirements*>(
            stretchyReserve(residencyHeap(), nullptr, sizeof(VkSparseImageMemoryRequirements), count));
    if (requirements)
        vk.vkGetImageSparseMemoryRequirements(device.device, image, &count, requirements);
    const VkSparseImageMemoryRequirements* colour = nullptr;
    for (uint32_t i = 0; requirements && i < count && !colour; ++i)
        if (requirements[i].formatProperties.aspectMask & VK_IMAGE_ASPECT_COLOR_BIT)
            colour = &requirements[i];
    if (!colour) {
        arrayFree(residencyHeap(), requirements);
        logVulkan(KRX_LOG_ERROR, "sparse image aspect is not supported");
        return nullptr;
    }
    const KRXAllocator* heap = residencyHeap();
    auto* sparse = static_cast<KRXSparseResidency*>(heap->allocate(heap->userData, sizeof(KRXSparseResidency), 16));
    if (!sparse) {
        arrayFree(heap, requirements);
        return nullptr;
    }
    *sparse = {};
    sparse->memory = memory;
    // Copied by value, because `colour` points into the array freed on the next line.
    sparse->colour = *colour;
    arrayFree(heap, requirements);
    sparse->mipLevels = std::min(mipLevels, KRX_SPARSE_MAX_LEVELS);
    sparse->layerCount = layerCount;
    const VkExtent3D g = sparse->colour.formatProperties.imageGranularity;
    // Levels past the first tail level get no table, since the tail's pages are kept at that
    // level. With 10 levels and a tail from level 7, tables exist for 0 to 7; when the tail would
    // start at 10, all of 0 to 9 have one.
    const uint32_t lastTableLevel = std::min(sparse->colour.imageMipTailFirstLod, sparse->mipLevels - 1);
    for (uint32_t level = 0; level <= lastTableLevel; ++level) {
        KRXSparseTileExtent& tiles = sparse->tiles[level];
        tiles = {std::max(divideUp(mipExtentOf(width, level), g.width), 1u),
                 std::max(divideUp(mipExtentOf(height, level), g.height), 1u),
                 std::max(divideUp(mipExtentOf(depth, level), g.depth), 1u)};
        sparse->tilesPerLayer[level] = tiles.width * tiles.height * tiles.depth;
        // The tail level's table holds each layer's tail pages, however many tiles the level has.
        if (isInMipTail(level, *sparse))
            sparse->tilesPerLayer[level] = std::max(sparse->tilesPerLayer[level], tailPages(*sparse));
        // Widened before the multiplication so that many layers of a large level do not overflow
        // 32 bits.
        const uint64_t bytes = uint64_t(sparse->tilesPerLayer[level]) * layerCount * sizeof(uint32_t);
        sparse->pageTables[level] = static_cast<uint32_t*>(heap->allocate(heap->userData, bytes, 16));
        // The record was zeroed after its allocation, so tables not reached yet are null and the
        // loop releases just those made so far.
        if (!sparse->pageTables[level]) {
            for (uint32_t* table : sparse->pageTables)
                if (table)
                    heap->release(heap->userData, table);
            heap->release(heap->userData, sparse);
            return nullptr;
        }
        // Zero marks every tile as non-resident.
        std::memset(sparse->pageTables[level], 0, bytes);
    }
    return sparse;
}

// Returns all pages to the pool, mip tails included, and then releases the tables and the record.
// No boxes are passed, as whole spans go away.
void destroySparseResidency(KRXVulkanDevice& device, KRXSparseResidency* sparse)
{
    if (!sparse)
        return;
    // Runs of consecutive handles, gathered across layers and levels, go back one call each.
    uint32_t runFirst = 0, runLength = 0;
    for (uint32_t level = 0; level < KRX_SPARSE_MAX_LEVELS; ++level) {
        const uint32_t* table = sparse->pageTables[level];
        const uint32_t entries = table ? sparse->tilesPerLayer[level] * sparse->layerCount : 0;
        for (uint32_t i = 0; i < entries; ++i) {
            // Runs never join two blocks: the last page of the first block is 0x10FFF, while the
            // next block starts at 0x20000.
            if (runLength && table[i] == runFirst + runLength) {
                ++runLength;
                continue;
            }
            // Also called with handle 0 and length 0 when no run is open. For entries 0x10000,
            // 0x10001, 0, 0x10005, the first run of 2 is freed on reaching the 0, and the last run
            // only after the loops.
            freeSparsePages(&device.sparsePool, runFirst, nullptr, nullptr, runLength, nullptr);
            runFirst = table[i];
            runLength = table[i] ? 1 : 0;
        }
    }
    // The loops free a run only when a different entry follows, so the last one is still open
    // here.
    freeSparsePages(&device.sparsePool, runFirst, nullptr, nullptr, runLength, nullptr);
    const KRXAllocator* heap = residencyHeap();
    for (uint32_t* table : sparse->pageTables)
        if (table)
            heap->release(heap->userData, table);
    heap->release(heap->userData, sparse);
}

// Requests for an unknown texture, one without sparse residency, or a level or layer out of range
// are ignored. The request's flag chooses between commit and decommit.
void commitSparseRegion(KRXCommandContext& context, const KRXTextureRegionRequest& desc, uint32_t)
{
    auto* texture = findRecord<KRXVkTextureRecord>(*context.device, desc.texture, KRX_LAYERED_TEXTURE);
    if (!texture || !texture->sparse || desc.mipLevel >= texture->sparse->mipLevels ||
        desc.arrayLayer >= texture->sparse->layerCount)
        return;
    KRXSparseResidency& sparse = *texture->sparse;
    if (isInMipTail(desc.mipLevel, sparse)) {
        if (desc.flag)
            commitMipTail(context, *texture, desc);
        return; // mip tails stay resident until the texture goes
    }
    const VkExtent3D g = sparse.colour.formatProperties.imageGranularity;
    const KRXSparseTileExtent& tiles = sparse.tiles[desc.mipLevel];
    Region region{};
    // The request gives an offset and a size in texels. With 128-texel tiles and a level 512 wide,
    // offset 256 and size 300 give first tile 2 and end 2 + 3 = 5, clipped to the grid's 4.
    region.first = {divideUp(desc.region[0], g.width), divideUp(desc.region[1], g.height),
                    divideUp(desc.region[2], g.depth)};
    region.end = {std::min(region.first.x + divideUp(desc.region[3], g.width), tiles.width),
                  std::min(region.first.y + divideUp(desc.region[4], g.height), tiles.height),
                  std::min(region.first.z + divideUp(desc.region[5], g.depth), tiles.depth)};
    // Also protects `decommitTiles`, whose unsigned extent would wrap if `end` were below `first`.
    if (region.empty())
        return;
    if (desc.flag)
        commitTiles(context, *texture, desc, region);
    else
        decommitTiles(context, *texture, desc, region);
}

} // namespace Zelk::KRX::Vulkan
