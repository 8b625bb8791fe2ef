// Handle lookups, the current command buffer of an execution, and the barriers that move buffers
// and textures between resource states (per-subresource layouts of textures included).
#include <algorithm>
#include <iterator>

#include "krx/services/Logger.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/resources/DeviceResources.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// Access bits that memoryBarrier counts as writes. A bit missing here makes its access look like a
// read, and the barrier may then be skipped.
constexpr uint32_t writeAccessMask = 0xFA455540u;

// The queue class a side of a transition belongs to: its ownership bits, else the recording one.
uint32_t stateQueueClass(uint32_t queueBits, uint32_t recording)
{
    // The bits are tested in this order, so 0x2 wins when several are set: 0x6 gives class 0. The
    // result indexes queueClasses and is compared with currentFamily, which is a class index too,
    // not a Vulkan family index.
    if (queueBits & 0x2)
        return 0;
    if (queueBits & 0x4)
        return 1;
    if (queueBits & 0x8)
        return 2;
    return recording;
}

// A count of ~0u means everything from base onwards, which is the whole range only when base is 0.
// With a total of 4, (0, 4) and (0, ~0u) are whole, (1, ~0u) is not.
bool coversWhole(uint32_t base, uint32_t count, uint32_t total)
{
    return base == 0 && (count == ~0u || count == total);
}

// Records the layout of a subresource range in one of two forms. While perSubresource is 0,
// layouts[0] stands for the entire texture; after the first partial write each subresource has its
// own entry. The flag is not cleared here, so a later whole-texture write fills the entries one by
// one.
void writeLayouts(KRXVkTextureRecord& texture, uint32_t baseMip, uint32_t mipCount, uint32_t baseLayer,
                  uint32_t layerCount, uint32_t layout)
{
    const uint32_t mips = texture.mipLevels;
    const uint32_t layers = texture.layerCount;
    if (!texture.layouts)
        return;
    if (!texture.perSubresource && coversWhole(baseMip, mipCount, mips) && coversWhole(baseLayer, layerCount, layers)) {
        texture.layouts[0] = layout;
        return;
    }
    if (!texture.perSubresource) {
        // The shared layout has to be copied into all entries before the flag changes, or
        // subresources outside the range would be looked up with stale values.
        std::fill(texture.layouts, texture.layouts + arrayCount(texture.layouts), texture.layouts[0]);
        texture.perSubresource = 1;
    }
    // Ends are exclusive and clamped to the texture: with 5 mips, base 3 and count 4 give an end
    // of 5. Entries are grouped by layer, so mip 1 of layer 2 is entry 2 * 5 + 1 = 11.
    const uint32_t mipEnd = mipCount == ~0u ? mips : std::min(mips, baseMip + mipCount);
    const uint32_t layerEnd = layerCount == ~0u ? layers : std::min(layers, baseLayer + layerCount);
    for (uint32_t layer = baseLayer; layer < layerEnd; ++layer) {
        for (uint32_t mip = baseMip; mip < mipEnd; ++mip)
            texture.layouts[layer * mips + mip] = layout;
    }
}

} // namespace

namespace Zelk::KRX::Vulkan {

const char* handleKindName(uint32_t kind)
{
    static const char* const names[] = {"Buffer",       "Texture",       "Sampler",
                                        "Pipeline",     "ResourceListLayout", "ResourceList",
                                        "InputAssembly", "Semaphore",    "AccelerationStructure",
                                        "ShaderBindingTable"};
    return kind < std::size(names) ? names[kind] : "Unknown";
}

// Looks the handle up in this device's renderer slot. A missing table, a device without a slot and
// a handle with no data all end in null with an error in the log, so callers have to test the
// result.
void* findLayerRecord(const KRXVulkanDevice& device, uint32_t handle, uint32_t kind)
{
    const IKRXLayeredResourceTable* table = backendServices().resourceTable;
    void* record = table && table->getLayerData && device.rendererSlot != KRX_VK_NO_RENDERER_SLOT
                       ? table->getLayerData(handle, kind, device.rendererSlot)
                       : nullptr;
    if (!record)
        logVulkan(KRX_LOG_ERROR, "Access to an invalid %s handle", handleKindName(kind));
    return record;
}

const KRXChainRecord* findChainElement(const KRXChainRecord* chain, uint32_t kind)
{
    for (; chain; chain = chain->next) {
        if (chain->type == kind)
            return chain;
    }
    return nullptr;
}

const char* debugNameOf(const KRXChainRecord* chain)
{
    const auto* name = findElement<KRXVkDebugNameElement>(chain, 5);
    return name ? name->text : "";
}

KRXPixelFormatBlockInfo pixelFormatBlock(uint32_t pixelFormat)
{
    KRXPixelFormatBlockInfo block{1, 0, 1, 1};
    if (const IKRXPixelFormatHelpers* helpers = backendServices().pixelFormats; helpers && helpers->getBlockInfo)
        helpers->getBlockInfo(&block, pixelFormat);
    return block;
}

KRXQueueRecord& contextQueue(KRXCommandContext& context)
{
    return context.device->queueClasses[context.currentFamily].queues[context.currentQueue];
}

// Starts recording lazily: the first use of the current queue takes a command buffer from the slot
// and begins it, and later calls return the same one. Once the queue's field is null again, the
// next call begins a new buffer.
VkCommandBuffer contextCommandBuffer(KRXCommandContext& context)
{
    KRXQueueRecord& queue = contextQueue(context);
    if (!queue.commandBuffer) {
        queue.commandBuffer = acquireCommandBuffer(context.slot, context.currentFamily);
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        context.device->deviceTable.vkBeginCommandBuffer(queue.commandBuffer, &begin);
        context.bindings.commands = VK_NULL_HANDLE; // the pool may hand a submitted handle out again
    }
    return queue.commandBuffer;
}

// For recording that depends on the cached bindings. Vulkan state does not carry over between
// command buffers, so a change of buffer drops the cache. The null that contextCommandBuffer
// stores forces this even when the handle is the same as before.
VkCommandBuffer bindingCommandBuffer(KRXCommandContext& context)
{
    const VkCommandBuffer commands = contextCommandBuffer(context);
    if (context.bindings.commands != commands) {
        context.bindings = {};
        context.bindings.commands = commands;
    }
    return commands;
}

// Records a global memory barrier unless it would add nothing. Two reads need none if the source
// stages already include the destination stages: 0x8 to 0x8 is skipped, while 0x8 to 0x88 leaves
// 0x80 and is recorded. A write on either side is enough to record it.
void memoryBarrier(const KRXVulkanDevice& device, VkCommandBuffer buffer, uint32_t sourceStages,
                   uint32_t sourceAccess, uint32_t destinationStages, uint32_t destinationAccess)
{
    const bool writes = ((sourceAccess | destinationAccess) & writeAccessMask) != 0;
    if (!writes && (destinationStages & ~sourceStages) == 0)
        return;
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = sourceAccess;
    barrier.dstAccessMask = destinationAccess;
    device.deviceTable.vkCmdPipelineBarrier(buffer, sourceStages ? sourceStages : VkPipelineStageFlags(VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT),
                                            destinationStages ? destinationStages
                                                              : VkPipelineStageFlags(VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT),
                                            0, 1, &barrier, 0, nullptr, 0, nullptr);
}

// Buffers have no layout, so a state change becomes a global memory barrier that names no buffer.
// A zero state on either side means there is nothing to do.
void transitionBuffer(KRXCommandContext& context, uint64_t before, uint64_t after)
{
    if (!before || !after)
        return;
    const uint64_t ignored = context.device->ignoredStateBits;
    const KRXVkBarrierState from = KRXVkEnums::translateResourceState(before, ignored, nullptr);
    const KRXVkBarrierState to = KRXVkEnums::translateResourceState(after, ignored, nullptr);
    memoryBarrier(*context.device, contextCommandBuffer(context), from.stageMask, from.accessMask, to.stageMask,
                  to.accessMask);
}

// Picks one of three barriers: a plain memory barrier if neither layout nor queue changes, an
// image barrier for a layout change on one queue, or one half of an ownership transfer. The two
// halves need separate calls, one on the releasing queue and one on the acquiring queue, with the
// same before and after states.
void transitionTextureRecord(KRXCommandContext& context, KRXVkTextureRecord& texture, uint32_t baseMip,
                             uint32_t mipCount, uint32_t baseLayer, uint32_t layerCount, uint64_t before,
                             uint64_t after)
{
    if (!before || !after)
        return;
    KRXVulkanDevice& device = *context.device;
    const uint64_t ignored = device.ignoredStateBits;
    uint32_t beforeQueue = 0;
    uint32_t afterQueue = 0;
    const KRXVkBarrierState from = KRXVkEnums::translateResourceState(before, ignored, &beforeQueue);
    KRXVkBarrierState to = KRXVkEnums::translateResourceState(after, ignored, &afterQueue);
    // A destination that masks down to nothing keeps the layout it had.
    if ((after & ~ignored) == 0)
        to.layout = from.layout;
    const uint32_t beforeClass = stateQueueClass(beforeQueue, context.currentFamily);
    const uint32_t afterClass = stateQueueClass(afterQueue, context.currentFamily);
    const bool external = ((beforeQueue | afterQueue) & KRX_RESOURCE_STATE_GENERAL) != 0;
    const bool oneQueue = beforeClass == afterClass && !external;
    VkCommandBuffer commands = contextCommandBuffer(context);
    if (oneQueue && from.layout == to.layout) {
        memoryBarrier(device, commands, from.stageMask, from.accessMask, to.stageMask, to.accessMask);
        return;
    }
    writeLayouts(texture, baseMip, mipCount, baseLayer, layerCount, to.layout);

    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.image = texture.image;
    barrier.subresourceRange = {texture.aspect, baseMip, mipCount == ~0u ? VK_REMAINING_MIP_LEVELS : mipCount,
                                baseLayer, layerCount == ~0u ? VK_REMAINING_ARRAY_LAYERS : layerCount};
    barrier.oldLayout = VkImageLayout(from.layout);
    barrier.newLayout = VkImageLayout(to.layout);
    uint32_t sourceStages = from.stageMask;
    uint32_t destinationStages = to.stageMask;
    if (oneQueue) {
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.srcAccessMask = from.accessMask;
        barrier.dstAccessMask = to.accessMask;
    } else {
        const bool beforeExternal = beforeQueue & KRX_RESOURCE_STATE_GENERAL;
        const bool afterExternal = afterQueue & KRX_RESOURCE_STATE_GENERAL;
        const uint32_t beforeFamily = device.queueClasses[beforeClass].family;
        const uint32_t afterFamily = device.queueClasses[afterClass].family;
        // This queue gives the image up. The destination access stays 0 and the stage is bottom of
        // pipe, because making the data visible is the acquiring side's job. With class 0
        // recording, before bits of 0x2 and after bits of 0x4 lead here.
        if (context.currentFamily == beforeClass && !beforeExternal) {
            barrier.srcQueueFamilyIndex = beforeFamily;
            barrier.dstQueueFamilyIndex = afterExternal ? VK_QUEUE_FAMILY_EXTERNAL : afterFamily;
            barrier.srcAccessMask = from.accessMask;
            destinationStages = VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
        } else if (context.currentFamily == afterClass) {
            barrier.srcQueueFamilyIndex = beforeExternal ? VK_QUEUE_FAMILY_EXTERNAL : beforeFamily;
            barrier.dstQueueFamilyIndex = afterFamily;
            barrier.dstAccessMask = to.accessMask;
            // The acquiring half waits on no earlier stage of its own queue; ordering against the
            // release has to come from a semaphore.
            sourceStages = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
        } else {
            static bool reported = false;
            if (!reported) {
                reported = true;
                logVulkan(KRX_LOG_ERROR, "Something went wrong during queue ownership transfer");
            }
            return;
        }
        // Both sides on one family need no ownership transfer.
        if (barrier.srcQueueFamilyIndex == barrier.dstQueueFamilyIndex) {
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        }
    }
    device.deviceTable.vkCmdPipelineBarrier(commands, sourceStages ? sourceStages : VkPipelineStageFlags(VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT),
                                            destinationStages ? destinationStages
                                                              : VkPipelineStageFlags(VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT),
                                            0, 0, nullptr, 0, nullptr, 1, &barrier);
}

void transitionTexture(KRXCommandContext& context, uint32_t texture, uint32_t baseMip, uint32_t mipCount,
                       uint32_t baseLayer, uint32_t layerCount, uint64_t before, uint64_t after)
{
    if (!before || !after)
        return;
    if (auto* record = findRecord<KRXVkTextureRecord>(*context.device, texture, KRX_LAYERED_TEXTURE))
        transitionTextureRecord(context, *record, baseMip, mipCount, baseLayer, layerCount, before, after);
}

} // namespace Zelk::KRX::Vulkan
