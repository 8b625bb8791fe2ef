// A pass works through its plan in batches as large as the temporary images that can be had:
// copy out, one sparse bind batch, copy back, then a blocking wait. The pool already describes
// the new places while the texels are in flight.
#include "krx/vulkan/residency/SparseDefragmentation.h"

#include <algorithm>
#include <vector>

#include "krx/services/Logger.h"
#include "krx/services/SpinLock.h"
#include "krx/vulkan/utilities/BackendUtilities.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/devices/DeviceOperations.h"
#include "krx/vulkan/residency/SparseBinds.h"
#include "krx/vulkan/residency/SparseResidency.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// Runs requested defragmentation passes over the device's sparse page pool. A request is stored
// under a lock and taken by the next defragmentSparsePages, which asks the pool for a plan and
// feeds it to runBatch until the moves are done or no temporary image can be had. The plan has
// already changed the pool, while the textures' page tables still hold the old pages until their
// batch has been submitted; undoMoves depends on that difference to put the remaining moves back.
// Blocks left empty lose their memory at the end of a pass, and passes repeat while the pool finds
// more to move.
constexpr uint32_t statisticsLevel = 4;

// One move on its way: the plan's span, which already names the new pages, and the temporary image
// that holds its texels while the texture is rebound.
struct MoveWork {
    KRXVkTextureRecord* texture;
    // Points into the pool's own nodes, so the pool's spans must not change while a batch uses it.
    const KRXSparsePageSpan* span;
    VkImage image; // the temporary copy
    KRXGpuAllocation* allocation;
    // Filled for the copy out; source and destination are swapped in place for the copy back.
    std::vector<VkImageCopy> regions; // texture to temporary image
};

uint32_t spanHandle(const KRXSparsePageSpan& span)
{
    return sparsePageHandle(span.block, span.firstPage);
}

bool isTailSpan(const KRXSparseResidency& sparse, const KRXSparsePageSpan& span)
{
    return isInMipTail(span.subresource.mipLevel, sparse);
}

// Mip-tail pages are recorded in the table of the first tail level, tilesPerLayer entries per
// layer: with 4 entries per layer, layer 2 starts at entry 8.
uint32_t* tailEntries(KRXSparseResidency& sparse, uint32_t layer)
{
    const uint32_t level = sparse.colour.imageMipTailFirstLod;
    return sparse.pageTables[level] + layer * sparse.tilesPerLayer[level];
}

// The first page the texture still has bound for the span's box: its place before the plan.
uint32_t boundHandle(KRXSparseResidency& sparse, const KRXSparsePageSpan& span)
{
    if (isTailSpan(sparse, span))
        return tailEntries(sparse, span.subresource.arrayLayer)[0];
    return sparseTileEntry(sparse, span.subresource.mipLevel, span.subresource.arrayLayer, span.offset.x,
                           span.offset.y, span.offset.z);
}

// Creates an image just large enough for the span and binds device memory to it. On failure it
// releases what it had made, so the caller can drop `work` without cleaning up.
bool createTemporaryImage(KRXVulkanDevice& device, const KRXVkTextureRecord& texture, const KRXSparsePageSpan& span,
                          MoveWork& work)
{
    const KRXSparseResidency& sparse = *texture.sparse;
    const VkExtent3D g = sparse.colour.formatProperties.imageGranularity;
    uint32_t width, height, depth, mips = 1, layers = 1;
    // A tail takes all its levels at their own sizes, starting from the first tail level, and all
    // layers when they share one tail. With 8 levels and a tail from level 5, the image has 3
    // levels.
    if (isTailSpan(sparse, span)) {
        const uint32_t tail = sparse.colour.imageMipTailFirstLod;
        width = mipExtentOf(texture.width, tail);
        height = mipExtentOf(texture.height, tail);
        depth = mipExtentOf(texture.depth, tail);
        mips = texture.mipLevels - tail;
        layers = isSingleMipTail(sparse) ? texture.layerCount : 1;
    } else {
        // A box is measured in whole tiles, even at the edge of the level: 2 × 1 × 1 tiles of 128
        // × 128 × 1 texels need 256 × 128 × 1.
        width = span.extent.width * g.width;
        height = span.extent.height * g.height;
        depth = span.extent.depth * g.depth;
    }
    VkImageCreateInfo info{};
    fillImageCreateInfo(&info, texture.type == 3 ? 1 : texture.type, texture.pixelFormat, 0, width, height, depth,
                        mips, layers, texture.samples, 0);
    info.flags = 0;
    info.mipLevels = mips;
    info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    if (vk.vkCreateImage(device.device, &info, nullptr, &work.image) != VK_SUCCESS)
        return false;
    VkMemoryRequirements requirements{};
    vk.vkGetImageMemoryRequirements(device.device, work.image, &requirements);
    KRXGpuAllocationInfo allocationInfo{};
    if (allocateMemory(device.allocator, requirements, {0, KRX_GPU_MEMORY_USAGE_AUTO_PREFER_DEVICE, nullptr},
                       &work.allocation, &allocationInfo) == VK_SUCCESS &&
        vk.vkBindImageMemory(device.device, work.image, allocationInfo.deviceMemory, allocationInfo.offset) ==
            VK_SUCCESS)
        return true;
    if (work.allocation)
        freeMemory(device.allocator, work.allocation);
    vk.vkDestroyImage(device.device, work.image, nullptr);
    work.image = VK_NULL_HANDLE;
    work.allocation = nullptr;
    return false;
}

// The regions between the texture and the temporary image, and the binds of the new pages.
void describeMove(KRXCommandContext& context, MoveWork& work)
{
    KRXVulkanDevice& device = *context.device;
    const KRXVkTextureRecord& texture = *work.texture;
    const KRXSparseResidency& sparse = *texture.sparse;
    const KRXSparsePageSpan& span = *work.span;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint64_t memoryOffset = 0;
    // Resolves the new pages. The caller has checked that their block has memory, so the result is
    // not tested here.
    resolveSparsePage(&device.sparsePool, spanHandle(span), &memory, &memoryOffset);
    if (isTailSpan(sparse, span)) {
        const uint32_t tail = sparse.colour.imageMipTailFirstLod;
        const bool single = isSingleMipTail(sparse);
        // One shared tail is bound once, at layer 0, and its regions cover all layers; otherwise
        // each layer has a tail of its own.
        const uint32_t layer = single ? 0 : span.subresource.arrayLayer;
        for (uint32_t level = tail; level < texture.mipLevels; ++level) {
            VkImageCopy region{};
            region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, layer, single ? texture.layerCount : 1};
            // Tail levels are renumbered from 0: with a tail from level 5, level 6 goes to level 1
            // of the temporary image.
            region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level - tail, 0, region.srcSubresource.layerCount};
            region.extent = {mipExtentOf(texture.width, level), mipExtentOf(texture.height, level),
                             mipExtentOf(texture.depth, level)};
            work.regions.push_back(region);
        }
        VkSparseMemoryBind bind{};
        bind.resourceOffset = sparse.colour.imageMipTailOffset + layer * sparse.colour.imageMipTailStride;
        bind.size = sparse.colour.imageMipTailSize;
        bind.memory = memory;
        bind.memoryOffset = memoryOffset;
        addOpaqueBind(context, texture.image, bind);
        return;
    }
    VkImageCopy region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, span.subresource.mipLevel, span.subresource.arrayLayer, 1};
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    sparseBoxTexels(sparse, texture, span.subresource.mipLevel, span.offset, span.extent, &region.srcOffset,
                    &region.extent);
    work.regions.push_back(region);
    VkSparseImageMemoryBind bind{};
    bind.subresource = {VK_IMAGE_ASPECT_COLOR_BIT, span.subresource.mipLevel, span.subresource.arrayLayer};
    bind.offset = region.srcOffset;
    bind.extent = region.extent;
    bind.memory = memory;
    bind.memoryOffset = memoryOffset;
    // The bind covers the whole box with consecutive memory from the first page on, which is why a
    // span must stay contiguous in the pool.
    addImageBind(context, texture.image, bind);
}

// Enters the new pages in the texture's table. It may run only for moves that were submitted,
// because until then the table is where boundHandle finds the old place.
void rewritePageTable(const MoveWork& work)
{
    KRXSparseResidency& sparse = *work.texture->sparse;
    const KRXSparsePageSpan& span = *work.span;
    const uint32_t first = spanHandle(span);
    if (isTailSpan(sparse, span)) {
        uint32_t* entries = tailEntries(sparse, span.subresource.arrayLayer);
        // Tail pages are numbered consecutively: a span of 3 pages from handle 0x00010004 gives
        // entries ending in 4, 5 and 6.
        for (uint32_t i = 0; i < span.length; ++i)
            entries[i] = first + i;
        return;
    }
    writePageTableBox(sparse, span.offset, span.extent, span.subresource.mipLevel, span.subresource.arrayLayer, first);
}

// The texture's image barriers from its tracked layouts to `to` (or back), one per run of
// levels in one layout per layer; the whole image when it tracks one layout.
void textureBarriers(const KRXVkTextureRecord& texture, bool back, VkImageLayout transfer, VkAccessFlags access,
                     VkAccessFlags otherAccess, std::vector<VkImageMemoryBarrier>& out)
{
    auto add = [&](uint32_t layout, uint32_t layer, uint32_t layers, uint32_t mip, uint32_t mips) {
        // Contents of an undefined layout are not kept: they stay in the copy's layout.
        const VkImageLayout tracked = layout == VK_IMAGE_LAYOUT_UNDEFINED && back ? transfer : VkImageLayout(layout);
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = back ? access : otherAccess;
        barrier.dstAccessMask = back ? otherAccess : access;
        barrier.oldLayout = back ? transfer : tracked;
        barrier.newLayout = back ? tracked : transfer;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = texture.image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, mip, mips, layer, layers};
        out.push_back(barrier);
    };
    const uint32_t* layouts = texture.layouts;
    if (!texture.perSubresource || !layouts) {
        add(layouts ? layouts[0] : uint32_t(VK_IMAGE_LAYOUT_UNDEFINED), 0, texture.layerCount, 0, texture.mipLevels);
        return;
    }
    for (uint32_t layer = 0; layer < texture.layerCount; ++layer) {
        for (uint32_t mip = 0; mip < texture.mipLevels;) {
            const uint32_t layout = layouts[layer * texture.mipLevels + mip];
            uint32_t end = mip + 1;
            // Extends the run while the layout is unchanged: layouts A, A, B over three levels
            // give one barrier for levels 0 and 1 and another for level 2.
            while (end < texture.mipLevels && layouts[layer * texture.mipLevels + end] == layout)
                ++end;
            add(layout, layer, 1, mip, end - mip);
            mip = end;
        }
    }
}

// Tracked layouts that were undefined are now the copy's.
void keepCopyLayout(KRXVkTextureRecord& texture)
{
    // Must run after the closing barriers were built, because they read the tracked layouts.
    // Without this step later barriers would still take these levels for undefined and could
    // discard the copied texels.
    for (uint32_t i = 0; i < arrayCount(texture.layouts); ++i)
        if (texture.layouts[i] == VK_IMAGE_LAYOUT_UNDEFINED)
            texture.layouts[i] = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
}

// NoImage means that not one move could be started, Lost that the device is gone; after Done, the
// caller looks at `next` to see whether moves remain.
enum class BatchResult { Done, NoImage, Lost };

// One batch from move `next` on; `next` advances over the moves carried out.
BatchResult runBatch(KRXCommandContext& context, const KRXSparseDefragmentationPlan& plan, uint32_t& next)
{
    KRXVulkanDevice& device = *context.device;
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    VkCommandBuffer commands = contextCommandBuffer(context);
    std::vector<MoveWork> works;
    std::vector<KRXVkTextureRecord*> textures;
    uint32_t index = next;
    // A batch is an unbroken stretch of the plan, in plan order. The order matters because a
    // move's new pages may be ones that an earlier move has just vacated.
    for (; index < plan.count; ++index) {
        const KRXSparseMove& move = plan.moves[index];
        auto* texture = findRecord<KRXVkTextureRecord>(device, move.owner, KRX_LAYERED_TEXTURE);
        if (!texture || !texture->sparse)
            continue; // nothing of it is bound any more
        MoveWork work{texture, move.span, VK_NULL_HANDLE, nullptr, {}};
        // The first move whose target block has no memory, or which gets no temporary image, ends
        // the batch. Its predecessors free their images when they finish, so the next batch may
        // have room.
        if (!sparseBlockHasMemory(&device.sparsePool, spanHandle(*move.span)) ||
            !createTemporaryImage(device, *texture, *move.span, work))
            break;
        works.push_back(std::move(work));
        if (std::find(textures.begin(), textures.end(), texture) == textures.end())
            textures.push_back(texture);
    }
    // `next` stays put here, so the caller undoes everything from it on.
    if (works.empty() && index < plan.count)
        return BatchResult::NoImage;
    next = index;
    if (works.empty())
        return BatchResult::Done;

    // `first` prepares the copy out, `middle` turns both sides around for the copy back, and
    // `last` returns the textures to their tracked layouts.
    std::vector<VkImageMemoryBarrier> first, middle, last;
    for (const MoveWork& work : works) {
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = work.image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        first.push_back(barrier);
        barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        middle.push_back(barrier);
    }
    for (KRXVkTextureRecord* texture : textures) {
        textureBarriers(*texture, false, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT,
                        VK_ACCESS_MEMORY_WRITE_BIT, first);
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = texture->image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
        barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        middle.push_back(barrier);
        textureBarriers(*texture, true, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                        VK_ACCESS_MEMORY_READ_BIT, last);
    }
    vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                            nullptr, 0, nullptr, uint32_t(first.size()), first.data());
    for (MoveWork& work : works) {
        describeMove(context, work);
        vk.vkCmdCopyImage(commands, work.texture->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, work.image,
                          VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, uint32_t(work.regions.size()), work.regions.data());
    }
    KRXQueueRecord& queue = contextQueue(context);
    // The copy out has to be submitted before the rebind, because bindPendingSparse waits for
    // submitted work alone; otherwise the old pages could be unbound before being read.
    bool lost = submitQueue(device, queue, VK_NULL_HANDLE, VK_NULL_HANDLE) == VK_ERROR_DEVICE_LOST;
    if (!lost) {
        bindPendingSparse(context, queue);
        commands = contextCommandBuffer(context);
        vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                                nullptr, 0, nullptr, uint32_t(middle.size()), middle.data());
        for (MoveWork& work : works) {
            for (VkImageCopy& region : work.regions) {
                std::swap(region.srcSubresource, region.dstSubresource);
                std::swap(region.srcOffset, region.dstOffset);
            }
            vk.vkCmdCopyImage(commands, work.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, work.texture->image,
                              VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, uint32_t(work.regions.size()), work.regions.data());
        }
        vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0,
                                nullptr, 0, nullptr, uint32_t(last.size()), last.data());
        for (KRXVkTextureRecord* texture : textures)
            keepCopyLayout(*texture);
        VkSemaphore done = VK_NULL_HANDLE;
        createTimelineSemaphore(device, 0, &done);
        // Handed to the slot at once, so no later path has to destroy the semaphore.
        deferDestroy(context.slot, KRX_DEFERRED_SEMAPHORE, uint64_t(done));
        lost = submitQueue(device, queue, VK_NULL_HANDLE, done) == VK_ERROR_DEVICE_LOST;
        // The binds are on the queue by now, so the tables follow even when the second submission
        // reports a lost device.
        for (const MoveWork& work : works)
            rewritePageTable(work);
        if (!lost) {
            // The semaphore starts at 0; this blocks until it reaches 1, without a practical time
            // limit.
            const uint64_t value = 1;
            VkSemaphoreWaitInfo wait{};
            wait.sType = VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO;
            wait.semaphoreCount = 1;
            wait.pSemaphores = &done;
            wait.pValues = &value;
            lost = vk.vkWaitSemaphores(device.device, &wait, ~0ull) == VK_ERROR_DEVICE_LOST;
        }
    }
    for (const MoveWork& work : works) {
        // After the wait nothing uses the temporary images and they can go at once, which makes
        // room for the next batch. On a lost device completion is unknown, so they are left to the
        // slot.
        if (lost) {
            deferDestroy(context.slot, KRX_DEFERRED_IMAGE, uint64_t(work.image));
            deferDestroy(context.slot, KRX_DEFERRED_ALLOCATION, uint64_t(work.allocation));
        } else {
            vk.vkDestroyImage(device.device, work.image, nullptr);
            freeMemory(device.allocator, work.allocation);
        }
    }
    return lost ? BatchResult::Lost : BatchResult::Done;
}

// Moves not carried out go back to the pages their textures are still bound to, last first, so
// that each finds its old pages as the plan left them.
void undoMoves(KRXVulkanDevice& device, const KRXSparseDefragmentationPlan& plan, uint32_t from)
{
    KRXSparsePagePool* pool = &device.sparsePool;
    for (uint32_t i = plan.count; i-- > from;) {
        // A copy, because freeing merges the node with free neighbours and may change its range.
        const KRXSparsePageSpan span = *plan.moves[i].span;
        auto* texture = findRecord<KRXVkTextureRecord>(device, plan.moves[i].owner, KRX_LAYERED_TEXTURE);
        // The page table was not rewritten for this move, so it still names the old page. Zero
        // means nothing is bound, and then the new pages are simply freed.
        const uint32_t old = texture && texture->sparse ? boundHandle(*texture->sparse, span) : 0;
        // Without a slot, a block that becomes empty keeps its memory; releaseEmptyBlocks deals
        // with it later.
        freeSparsePages(pool, spanHandle(span), nullptr, nullptr, span.length, nullptr);
        if (old && !reserveSparsePages(pool, old, span.length, span))
            logVulkan(KRX_LOG_ERROR, "Sparse defragmentation could not restore the pages of a texture");
    }
}

uint32_t emptyBlocksWithMemory(const KRXSparsePagePool& pool)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < arrayCount(pool.blocks); ++i)
        count += pool.blocks[i].allocation && pool.blocks[i].usedPages == 0;
    return count;
}

} // namespace

namespace Zelk::KRX::Vulkan {

// The lock pairs with the one in defragmentSparsePages. A null request counts as 0 and withdraws a
// pending one.
void requestSparseDefragmentation(void* record, const uint32_t* request)
{
    KRXVulkanDevice& device = deviceRecord(record);
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    spinLock->lock(&device.requestLock);
    device.pendingSparseDefragmentation = request ? *request : 0;
    spinLock->unlock(&device.requestLock);
}

void defragmentSparsePages(KRXCommandContext& context)
{
    KRXVulkanDevice& device = *context.device;
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    spinLock->lock(&device.requestLock);
    // Read and cleared in one locked step, so a request arriving during the run is kept for the
    // next execution.
    const uint32_t requested = device.pendingSparseDefragmentation;
    device.pendingSparseDefragmentation = 0;
    spinLock->unlock(&device.requestLock);
    if (!requested)
        return;
    KRXSparsePagePool* pool = &device.sparsePool;
    uint64_t movedPages = 0;
    uint32_t movedSpans = 0, freedBlocks = 0;
    KRXSparseDefragmentationPlan* plan = nullptr;
    while (planSparseDefragmentation(pool, &plan)) {
        freedBlocks += emptyBlocksWithMemory(*pool);
        movedSpans += plan->count;
        for (uint32_t i = 0; i < plan->count; ++i)
            movedPages += plan->moves[i].span->length;
        uint32_t next = 0;
        BatchResult result = BatchResult::Done;
        while (next < plan->count && (result = runBatch(context, *plan, next)) == BatchResult::Done) {
        }
        // A lost device ends the run here: no undo, no release of blocks and no statistics.
        if (result == BatchResult::Lost) {
            reportDeviceLost(&device);
            freeDefragmentationPlan(pool->memory, plan);
            return;
        }
        const bool stuck = next < plan->count;
        // Undoing comes before releasing, since it may put used pages back into blocks that the
        // plan had emptied, and those still need their memory.
        undoMoves(device, *plan, next);
        releaseEmptyBlocks(pool);
        freeDefragmentationPlan(pool->memory, plan);
        plan = nullptr;
        if (stuck)
            break; // the same plan would come back, with no more room for its images
    }
    uint32_t blocksUsed = 0;
    for (uint32_t i = 0; i < arrayCount(pool->blocks); ++i)
        blocksUsed += pool->blocks[i].usedPages != 0;
    // Read the values as follows: blocksMoved is the number of runs in the plans, pageUsed the
    // blocks with used pages out of all blocks, pagesFreed the emptied blocks that still held
    // memory.
    logVulkan(statisticsLevel, "Sparse defragmentation stats:");
    logVulkan(statisticsLevel, "    bytesMoved: %llu", static_cast<unsigned long long>(movedPages * pool->pageSize));
    logVulkan(statisticsLevel, "    blocksMoved: %d", int(movedSpans));
    logVulkan(statisticsLevel, "    pageUsed: %d/%d", int(blocksUsed), int(arrayCount(pool->blocks)));
    logVulkan(statisticsLevel, "    pagesFreed: %d", int(freedBlocks));
}

} // namespace Zelk::KRX::Vulkan
