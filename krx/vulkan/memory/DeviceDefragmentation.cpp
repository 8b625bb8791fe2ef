// Defragmentation of a device's memory: the allocator plans the moves, the device creates each
// moved buffer and image again at its new place, copies the contents there and switches the
// records to the new objects; the old ones go to the submission slot.
#include <algorithm>
#include <vector>

#include "krx/services/Logger.h"
#include "krx/services/SpinLock.h"
#include "krx/vulkan/resources/DescriptorPools.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/memory/DeviceMemoryPressure.h"
#include "krx/vulkan/devices/DeviceOperations.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// Two public paths start a run here: defragment works on one pool, and flushAndDefrag first drains
// the device's submissions and then calls defragment twice. Each pass fills vectors of record and
// replacement pairs, records the copies into the context's command buffer, and blocks on the
// queue's timeline before the allocator is told that the pass has ended. The link between an
// allocation and its record is the allocation's user data, a pointer whose low bit tells textures
// from buffers. createRelocationImage uses the same tag for images moved into a chosen pool.
constexpr uintptr_t relocationTextureTag = 1;

// Only 1 and 3 select a special mode. Any other value, such as 0 or the 4 that flushAndDefrag puts
// in its request, falls through to balanced, so an unknown algorithm is not an error.
uint32_t defragmentationFlags(uint32_t algorithm)
{
    switch (algorithm) {
    case 1: return KRX_GPU_DEFRAGMENTATION_FAST;
    case 3: return KRX_GPU_DEFRAGMENTATION_FULL;
    default: return KRX_GPU_DEFRAGMENTATION_BALANCED;
    }
}

// With a single family the info keeps its zeroed sharing mode, which is exclusive. With two or
// more distinct families it becomes concurrent, and the info then points into the device's own
// family array rather than at a copy.
void relocationBufferSharing(const KRXVulkanDevice& device, VkBufferCreateInfo& info)
{
    if (device.familyCount > 1) {
        info.sharingMode = VK_SHARING_MODE_CONCURRENT;
        info.queueFamilyIndexCount = device.familyCount;
        info.pQueueFamilyIndices = device.families;
    }
}

// Builds the description from the texture record, so the replacement gets the same format, extent,
// mips, layers and samples that the copy in relocateTextures counts on.
VkImageCreateInfo relocationImageInfo(const KRXVulkanDevice& device, const KRXVkTextureRecord& texture)
{
    VkImageCreateInfo info{};
    fillImageCreateInfo(&info, texture.type, texture.pixelFormat, texture.usage, texture.width, texture.height,
                        texture.depth, texture.mipLevels, texture.arraySize, texture.samples,
                        device.adapter->transientAttachmentsAllowed);
    return info;
}

// The objects of one pass's moves, created again at their destinations.
struct KRXVkPassObjects {
    // An entry is added only after its new object has been created and bound, so the relocate
    // functions never see a half-made pair.
    std::vector<KRXVkBufferRelocation> buffers;
    std::vector<KRXVkTextureRelocation> textures;
};

// Turns one planned move into a new object bound at the destination. The record itself is not
// touched here; it switches to the new object only when the relocate functions have recorded the
// copy.
void recreateAtMoveDestination(KRXVulkanDevice& device, KRXGpuDefragmentationMove& move, KRXVkPassObjects& objects)
{
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    KRXGpuAllocationInfo source{};
    getAllocationInfo(device.allocator, move.source, &source);
    const auto tag = reinterpret_cast<uintptr_t>(source.userData);
    // Ignore is set before the first exit, so every early return leaves the allocation where it
    // is. Only the last line, reached once the new object is bound and queued, changes it to copy.
    move.operation = KRX_GPU_DEFRAGMENTATION_MOVE_IGNORE;
    // Without user data there is no record to update. A mapped allocation also stays, since a
    // pointer already handed out for it would still lead to the old place.
    if (!tag || source.mappedData)
        return;
    // Records are aligned, so the low bit of their address is free to mark textures. A record at
    // 0x1000 is stored as 0x1001 for a texture, and the mask gives 0x1000 back; a buffer's pointer
    // is stored as it is.
    if (tag & relocationTextureTag) {
        auto* texture = reinterpret_cast<KRXVkTextureRecord*>(tag & ~relocationTextureTag);
        const VkImageCreateInfo info = relocationImageInfo(device, *texture);
        VkImage image = VK_NULL_HANDLE;
        if (vk.vkCreateImage(device.device, &info, nullptr, &image) != VK_SUCCESS)
            return;
        // A failed bind costs only this move: the fresh image is destroyed, nothing is queued, and
        // the pass goes on with the next one.
        if (bindImageMemory(device.allocator, move.destination, image) != VK_SUCCESS) {
            vk.vkDestroyImage(device.device, image, nullptr);
            return;
        }
        objects.textures.push_back({texture, image});
    } else {
        auto* buffer = reinterpret_cast<KRXVkBufferRecord*>(tag);
        VkBufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        // Vulkan does not allow a buffer of size zero, so an empty buffer gets one byte.
        // relocateBuffers uses the same minimum for its copy region.
        info.size = std::max<VkDeviceSize>(buffer->size, 1);
        info.usage = buffer->usage;
        relocationBufferSharing(device, info);
        VkBuffer created = VK_NULL_HANDLE;
        if (vk.vkCreateBuffer(device.device, &info, nullptr, &created) != VK_SUCCESS)
            return;
        if (bindBufferMemory(device.allocator, move.destination, created) != VK_SUCCESS) {
            vk.vkDestroyBuffer(device.device, created, nullptr);
            return;
        }
        objects.buffers.push_back({buffer, created});
    }
    move.operation = KRX_GPU_DEFRAGMENTATION_MOVE_COPY;
}

// Carries out one pass's moves; false when the device was lost on the way (the moves are then
// left where they were).
bool executeDefragmentationMoves(KRXCommandContext& context, KRXGpuDefragmentationPass& pass)
{
    KRXVkPassObjects objects;
    for (uint32_t i = 0; i < pass.moveCount; ++i)
        recreateAtMoveDestination(*context.device, pass.moves[i], objects);
    // Both calls return at once for a count of zero, so a pass in which every move was ignored
    // records nothing here.
    relocateTextures(context, uint32_t(objects.textures.size()), objects.textures.data());
    relocateBuffers(context, uint32_t(objects.buffers.size()), objects.buffers.data());
    if (!flushAndWait(context)) {
        for (uint32_t i = 0; i < pass.moveCount; ++i)
            pass.moves[i].operation = KRX_GPU_DEFRAGMENTATION_MOVE_IGNORE;
        return false;
    }
    // The wait above has completed the copies, so the old objects and views which the relocate
    // calls put in this slot are no longer in use by them. Releasing them here, inside the pass,
    // keeps them from piling up over a run of many passes.
    releaseSlotResources(context.slot);
    return true;
}

// Barriers of one layout range of a texture: the old image to copy source, the new one back.
void addRelocationBarriers(const KRXVkTextureRelocation& pair, VkImageLayout layout, uint32_t baseMip, uint32_t mipCount,
                       uint32_t baseLayer, uint32_t layerCount, std::vector<VkImageMemoryBarrier>& before,
                       std::vector<VkImageMemoryBarrier>& after)
{
    // One barrier structure serves both images. The range's layout is the old image's starting
    // point and the new image's end point, so the layouts stored in the record stay true after its
    // image is swapped.
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.subresourceRange = {pair.texture->aspect, baseMip, mipCount, baseLayer, layerCount};
    barrier.image = pair.texture->image;
    barrier.oldLayout = layout;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    before.push_back(barrier);
    barrier.image = pair.newImage;
    barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.newLayout = layout;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT;
    after.push_back(barrier);
}

// Layouts are stored layer by layer when tracked per subresource: with 5 mips, layer 2 and mip 3
// give index 2 * 5 + 3 = 13. Otherwise entry 0 stands for the whole image. A missing or short
// array reads as undefined, which the callers take to mean that there is nothing to preserve.
VkImageLayout relocationLayoutOf(const KRXVkTextureRecord& texture, uint32_t layer, uint32_t mip)
{
    if (!texture.layouts || !arrayCount(texture.layouts))
        return VK_IMAGE_LAYOUT_UNDEFINED;
    const uint32_t index = texture.perSubresource ? layer * texture.mipLevels + mip : 0;
    return index < arrayCount(texture.layouts) ? VkImageLayout(texture.layouts[index]) : VK_IMAGE_LAYOUT_UNDEFINED;
}

// Submits what the queue has recorded and waits until it has run; false when the device was lost.
bool submitAndWait(KRXVulkanDevice& device, KRXQueueRecord& queue)
{
    if (submitQueue(device, queue, VK_NULL_HANDLE, VK_NULL_HANDLE) == VK_ERROR_DEVICE_LOST) {
        reportDeviceLost(&device);
        return false;
    }
    // A queue that has submitted nothing during the current execution has no new timeline value to
    // wait for, so this counts as success.
    if (!queue.submitted)
        return true;
    VkSemaphoreWaitInfo wait{};
    wait.sType = VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO;
    wait.semaphoreCount = 1;
    wait.pSemaphores = &queue.timeline;
    wait.pValues = &queue.timelineValue;
    // The wait has no timeout. It ends when the timeline reaches the last value the queue signals,
    // which covers everything submitted to it up to this point.
    if (device.deviceTable.vkWaitSemaphores(device.device, &wait, ~0ull) == VK_ERROR_DEVICE_LOST) {
        reportDeviceLost(&device);
        return false;
    }
    return true;
}

} // namespace

namespace Zelk::KRX::Vulkan {

// Gives the user data a texture's allocation must carry for recreateAtMoveDestination to find its
// record. The raw address is stored, so the record has to stay put for as long as the allocation
// carries the tag.
void* textureAllocationTag(KRXVkTextureRecord* texture)
{
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(texture) | relocationTextureTag);
}

bool flushAndWait(KRXCommandContext& context)
{
    return submitAndWait(*context.device, contextQueue(context));
}

// Runs passes until the allocator has no more moves, a pass reports that the work is complete, or
// the device is lost. The caller's command buffer is submitted along the way, once for each pass.
void defragment(KRXCommandContext& context, const KRXDefragmentationRequest& request, KRXGpuPool* pool)
{
    KRXVulkanDevice& device = *context.device;
    KRXGpuDefragmentationInfo info{};
    info.flags = defragmentationFlags(request.algorithm);
    info.pool = pool;
    info.maxBytesPerPass = request.maxBytesPerPass;
    info.maxAllocationsPerPass = request.maxAllocationsPerPass;
    KRXGpuDefragmentation* defrag = nullptr;
    if (beginDefragmentation(device.allocator, info, &defrag) != VK_SUCCESS) {
        logVulkan(KRX_LOG_ERROR, "Defrag begin failed");
        return;
    }
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    // The lock is held over all passes, including their waits for the GPU, so other code that
    // takes it cannot proceed until the loop is done.
    spinLock->lock(&device.allocationLock);
    for (;;) {
        KRXGpuDefragmentationPass pass{};
        // Success from the begin call means that there is nothing left to move; any other result
        // means that the pass holds moves to carry out.
        if (beginDefragmentationPass(defrag, &pass) == VK_SUCCESS)
            break;
        const bool carried = executeDefragmentationMoves(context, pass);
        // The end call stands first in the condition so that it runs even when the device was
        // lost. A pass that was begun is thus closed before the loop is left.
        if (endDefragmentationPass(defrag, &pass) == VK_SUCCESS || !carried)
            break;
    }
    spinLock->unlock(&device.allocationLock);
    KRXGpuDefragmentationStats stats{};
    endDefragmentation(defrag, &stats);
    // Moved buffers and textures have new handles and their old views are gone, so descriptor sets
    // written earlier may refer to dead objects. When nothing moved, the sets can stay.
    if (stats.allocationsMoved)
        rebuildResourceListDescriptors(context);
    logVulkan(4, "Defragmentation stats:");
    logVulkan(4, "    bytesMoved: %llu", static_cast<unsigned long long>(stats.bytesMoved));
    logVulkan(4, "    bytesFreed: %llu", static_cast<unsigned long long>(stats.bytesFreed));
    logVulkan(4, "    allocationsMoved: %d", int(stats.allocationsMoved));
    logVulkan(4, "    deviceMemoryBlocksFreed: %d", int(stats.deviceMemoryBlocksFreed));
}

// Records one copy for each pair between two memory barriers, then points the record at its new
// buffer. The copy is only recorded, so whatever it reads must outlive the submission, which is
// why old handles go to the slot instead of being destroyed here.
void relocateBuffers(KRXCommandContext& context, uint32_t count, const KRXVkBufferRelocation* pairs)
{
    if (!count)
        return;
    KRXVulkanDevice& device = *context.device;
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    VkCommandBuffer commands = contextCommandBuffer(context);
    memoryBarrier(device, commands, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, VK_ACCESS_MEMORY_WRITE_BIT,
                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    for (uint32_t i = 0; i < count; ++i) {
        KRXVkBufferRecord& buffer = *pairs[i].buffer;
        const VkBufferCopy region{0, 0, std::max<VkDeviceSize>(buffer.size, 1)};
        vk.vkCmdCopyBuffer(commands, buffer.buffer, pairs[i].newBuffer, 1, &region);
        // Views belong to the old buffer and cannot follow the move. They are queued for
        // destruction, and both parallel arrays are emptied together so that no cached view is
        // found under old parameters.
        for (uint32_t v = 0; v < arrayCount(buffer.views); ++v)
            deferDestroy(context.slot, KRX_DEFERRED_BUFFER_VIEW, uint64_t(buffer.views[v]));
        arrayClear(buffer.views);
        arrayClear(buffer.viewParams);
        releaseConstantBufferSets(context, buffer);
        // A foreign buffer is not this device's to destroy, so its handle is merely dropped from
        // the record.
        if (!(buffer.flags & KRX_VK_BUFFER_FOREIGN))
            deferDestroy(context.slot, KRX_DEFERRED_BUFFER, uint64_t(buffer.buffer));
        buffer.buffer = pairs[i].newBuffer;
    }
    memoryBarrier(device, commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                  VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_ACCESS_MEMORY_READ_BIT);
}

// Works in three steps: one batch of barriers for all pairs, then the copies and record switches,
// then one batch that puts the new images in the layouts the old ones had. The first loop must
// finish before any record is switched, because its barriers name the old image.
void relocateTextures(KRXCommandContext& context, uint32_t count, const KRXVkTextureRelocation* pairs)
{
    if (!count)
        return;
    KRXVulkanDevice& device = *context.device;
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    std::vector<VkImageMemoryBarrier> before;
    std::vector<VkImageMemoryBarrier> after;
    for (uint32_t p = 0; p < count; ++p) {
        const KRXVkTextureRelocation& pair = pairs[p];
        const KRXVkTextureRecord& texture = *pair.texture;
        if (texture.perSubresource) {
            for (uint32_t layer = 0; layer < texture.layerCount; ++layer) {
                for (uint32_t mip = 0; mip < texture.mipLevels;) {
                    const VkImageLayout layout = relocationLayoutOf(texture, layer, mip);
                    // Neighbouring mips in the same layout share a barrier. Five mips with layouts
                    // A, A, B, B, B give two ranges: mips 0 to 1 and mips 2 to 4.
                    uint32_t end = mip + 1;
                    while (end < texture.mipLevels && relocationLayoutOf(texture, layer, end) == layout)
                        ++end;
                    if (layout != VK_IMAGE_LAYOUT_UNDEFINED)
                        addRelocationBarriers(pair, layout, mip, end - mip, layer, 1, before, after);
                    mip = end;
                }
            }
        } else if (const VkImageLayout layout = relocationLayoutOf(texture, 0, 0); layout != VK_IMAGE_LAYOUT_UNDEFINED) {
            addRelocationBarriers(pair, layout, 0, texture.mipLevels, 0, texture.layerCount, before, after);
        }
        // The whole new image becomes a copy target, starting from undefined because it holds
        // nothing yet. Parts skipped for an undefined layout get no closing barrier; their record
        // still says undefined, which stays a valid old layout for a later transition.
        VkImageMemoryBarrier target{};
        target.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        target.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        target.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        target.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        target.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        target.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        target.image = pair.newImage;
        target.subresourceRange = {texture.aspect, 0, texture.mipLevels, 0, texture.layerCount};
        before.push_back(target);
    }
    VkCommandBuffer commands = contextCommandBuffer(context);
    vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                            nullptr, 0, nullptr, uint32_t(before.size()), before.data());
    std::vector<VkImageCopy> regions;
    for (uint32_t p = 0; p < count; ++p) {
        KRXVkTextureRecord& texture = *pairs[p].texture;
        regions.clear();
        for (uint32_t layer = 0; layer < texture.layerCount; ++layer) {
            for (uint32_t mip = 0; mip < texture.mipLevels; ++mip) {
                // Must match the test used for the barriers: a subresource in undefined layout was
                // never moved to copy source, so reading it here would be invalid.
                if (relocationLayoutOf(texture, layer, mip) == VK_IMAGE_LAYOUT_UNDEFINED)
                    continue;
                VkImageCopy& region = regions.emplace_back();
                region.srcSubresource = {texture.aspect, mip, layer, 1};
                region.dstSubresource = region.srcSubresource;
                // Each mip halves the extent but never goes below 1. A 256 by 4 texture at mip 3
                // gives 32 by 1, since 4 >> 3 is 0.
                region.extent = {std::max(texture.width >> mip, 1u), std::max(texture.height >> mip, 1u),
                                 std::max(texture.depth >> mip, 1u)};
            }
        }
        if (!regions.empty())
            vk.vkCmdCopyImage(commands, texture.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, pairs[p].newImage,
                              VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, uint32_t(regions.size()), regions.data());
        for (uint32_t v = 0; v < arrayCount(texture.views); ++v)
            deferDestroy(context.slot, KRX_DEFERRED_IMAGE_VIEW, uint64_t(texture.views[v]));
        arrayClear(texture.views);
        arrayClear(texture.viewParams);
        if (!(texture.flags & KRX_VK_TEXTURE_FOREIGN))
            deferDestroy(context.slot, KRX_DEFERRED_IMAGE, uint64_t(texture.image));
        texture.image = pairs[p].newImage;
    }
    // The list is empty when no texture had a defined layout, and then there is no transition to
    // record.
    if (!after.empty())
        vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, 0,
                                nullptr, 0, nullptr, uint32_t(after.size()), after.data());
}

// Creates a second image for the texture in the given pool and leaves the record on its current
// one. The outcome is in out->result; on refusal the other members stay zero.
void createRelocationImage(KRXVulkanDevice& device, KRXVkTextureRecord& texture, KRXGpuPool* pool,
                           uint32_t memoryType, KRXVkRelocationImage* out)
{
    *out = {};
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    VkImageMemoryRequirementsInfo2 query{};
    query.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2;
    query.image = texture.image;
    VkMemoryRequirements2 requirements{};
    requirements.sType = VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2;
    vk.vkGetImageMemoryRequirements2(device.device, &query, &requirements);
    // The shift binds tighter than the mask, so this tests a single bit. With type bits 1010 in
    // binary, memory type 3 passes and type 2 is refused before any image is created.
    if (!(requirements.memoryRequirements.memoryTypeBits >> memoryType & 1u)) {
        out->result = VK_ERROR_FEATURE_NOT_PRESENT;
        return;
    }
    const VkImageCreateInfo info = relocationImageInfo(device, texture);
    KRXGpuAllocationCreateInfo allocation{};
    allocation.usage = KRX_GPU_MEMORY_USAGE_AUTO_PREFER_DEVICE;
    allocation.pool = pool;
    out->result = createImage(device.allocator, info, allocation, &out->image, &out->allocation, &out->info);
    // Tags the new allocation with its texture, so that a later defragmentation can find the
    // record through it.
    if (out->allocation)
        setAllocationUserData(device.allocator, out->allocation, textureAllocationTag(&texture));
}

// The order matters: resources of finished submissions are released first, so their memory is free
// before the allocator plans its moves. Losing the device in any of the waits ends the function
// without defragmenting.
void flushAndDefrag(KRXCommandContext& context)
{
    KRXVulkanDevice& device = *context.device;
    logVulkan(4, "Flush and defrag");
    // The device's earlier submissions, oldest first, finish and give their resources back.
    std::vector<std::pair<uint32_t, KRXSubmissionSlot*>> earlier;
    for (KRXSubmissionSlot& slot : device.slots) {
        // The context's own slot is left out because its work is still being recorded; the queue
        // loop below deals with that. Slots with frame number 0 are passed over too.
        if (&slot != context.slot && slot.frameNumber)
            earlier.emplace_back(slot.frameNumber, &slot);
    }
    std::sort(earlier.begin(), earlier.end());
    for (const auto& [frame, slot] : earlier) {
        if (waitSemaphores(slot) == VK_ERROR_DEVICE_LOST)
            return;
        releaseSlotResources(slot);
    }
    // Then what this execution recorded so far, on every queue.
    for (KRXQueueClass& queueClass : device.queueClasses) {
        for (uint32_t q = 0; q < queueClass.count; ++q) {
            if (!submitAndWait(device, queueClass.queues[q]))
                return;
        }
    }
    // Neither 1 nor 3 appears in the request, so the balanced mode is chosen. The first run has no
    // pool of its own, and the second covers the texture pool.
    const KRXDefragmentationRequest balanced{4, 0, 0};
    defragment(context, balanced, nullptr);
    defragment(context, balanced, device.texturePool);
}

// Takes the descriptor set away from each resource list in this device's layer and leaves a null
// set behind; no new set is written here. The old set's return is deferred, since recorded
// commands may still use it.
void rebuildResourceListDescriptors(KRXCommandContext& context)
{
    const IKRXLayeredResourceTable* table = backendServices().resourceTable;
    if (!table || !table->forEachLayerData)
        return;
    table->forEachLayerData(
        KRX_LAYERED_RESOURCE_LIST, context.device->rendererSlot,
        [](void* layerData, void* userData) {
            auto& list = *static_cast<KRXVkResourceListRecord*>(layerData);
            auto& context = *static_cast<KRXCommandContext*>(userData);
            // Lists without a set have nothing to give back, and the sets of foreign lists are
            // left alone.
            if (!list.set || (list.flags & KRX_VK_LIST_FOREIGN))
                return;
            deferDescriptorSetReturn(context, list.pool, list.set);
            list.set = VK_NULL_HANDLE;
        },
        &context);
}

} // namespace Zelk::KRX::Vulkan
