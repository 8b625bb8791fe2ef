// Textures on a Vulkan device: images in the device's texture pool (or foreign images), their
// initial contents, generated mip chains, uploads of regions, cached image views and
// destruction after the GPU is done.
#include <algorithm>
#include <cstring>

#include <unistd.h>

#include "krx/services/Logger.h"
#include "krx/formats/PixelFormat.h"
#include "krx/formats/PixelFormatSizes.h"
#include "krx/services/SpinLock.h"
#include "krx/vulkan/utilities/BackendUtilities.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/memory/DeviceMemoryPressure.h"
#include "krx/vulkan/devices/DeviceOperations.h"
#include "krx/vulkan/resources/DeviceResources.h"
#include "krx/vulkan/submissions/DeviceUploadAllocator.h"
#include "krx/vulkan/residency/SparseResidency.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// Upper bound on the copy regions gathered on the stack for one command. A cube of 6 layers with
// 10 levels has 60 regions, sent as three batches of 16 and a last one of 12.
constexpr uint32_t regionBatch = 16;
// Values of the interop element's type that createTexture accepts: an existing image to adopt, or
// a file descriptor whose memory is imported.
constexpr uint32_t textureInteropImage = 1;
constexpr uint32_t textureInteropFd = 12;


// The result is kept in the record and used for buffer copies and image views. Without the format
// helpers each format counts as color.
uint32_t aspectOf(uint32_t pixelFormat)
{
    const IKRXPixelFormatHelpers* helpers = backendServices().pixelFormats;
    if (!helpers)
        return VK_IMAGE_ASPECT_COLOR_BIT;
    if (helpers->isDepthFormat(pixelFormat))
        return VK_IMAGE_ASPECT_DEPTH_BIT;
    if (helpers->isStencilFormat(pixelFormat))
        return VK_IMAGE_ASPECT_STENCIL_BIT;
    if (helpers->isDepthStencilFormat(pixelFormat))
        return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    return VK_IMAGE_ASPECT_COLOR_BIT;
}

// Rounds up to a whole number of steps: value 5 with step 4 gives (5 + 3) / 4 * 4 = 8. A step of 0
// returns the value unchanged and avoids a division by zero.
uint32_t roundUp(uint32_t value, uint32_t step)
{
    return step ? (value + step - 1) / step * step : value;
}

// Bytes of one layer's uploaded levels, tightly packed in blocks.
uint64_t layerBytes(const KRXVkTextureRecord& texture, uint32_t levels, const KRXPixelFormatBlockInfo& block)
{
    return krxTextureSize(0, texture.width, texture.height, texture.depth, 1, levels, block);
}

// generateMips blits each level from the one before it with a linear filter, so the format must
// support all three features with optimal tiling; one missing bit is enough to refuse.
bool supportsMipGeneration(const KRXVulkanDevice& device, VkFormat format)
{
    VkFormatProperties properties{};
    device.adapter->instanceTable.vkGetPhysicalDeviceFormatProperties(device.adapter->physicalDevice, format,
                                                                      &properties);
    const VkFormatFeatureFlags wanted = VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT |
                                        VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    return (properties.optimalTilingFeatures & wanted) == wanted;
}

// Creates the image in the texture pool with its memory; when device memory runs short, after a
// flush and defragmentation, then after a swap-out of textures. False after one error line.
bool allocateImage(KRXCommandContext& context, KRXVkTextureRecord& record, const VkImageCreateInfo& info)
{
    KRXVulkanDevice& device = *context.device;
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    if (vk.vkCreateImage(device.device, &info, nullptr, &record.image) != VK_SUCCESS) {
        record.image = VK_NULL_HANDLE;
        logVulkan(KRX_LOG_ERROR, "Texture image creation failed");
        return false;
    }
    VkMemoryRequirements requirements{};
    vk.vkGetImageMemoryRequirements(device.device, record.image, &requirements);
    KRXGpuAllocationCreateInfo allocation{};
    allocation.usage = KRX_GPU_MEMORY_USAGE_AUTO_PREFER_DEVICE;
    // The pool serves a single memory type, so it is used only if the image accepts that type. The
    // shift binds before the mask: with memoryTypeBits 0b1010, type 3 gives 1 and uses the pool,
    // while type 2 gives 0 and leaves the choice to the allocator.
    if (device.texturePool && (requirements.memoryTypeBits >> device.promotionMemoryType & 1u))
        allocation.pool = device.texturePool;
    KRXGpuAllocationInfo allocationInfo{};
    // Only the memory allocation sits in the callback, so a repeated attempt reuses the image
    // created above.
    const VkResult result = allocateUnderPressure(context, true, [&] {
        return allocateMemory(device.allocator, requirements, allocation, &record.allocation, &allocationInfo);
    });
    if (result != VK_SUCCESS || bindImageMemory(device.allocator, record.allocation, record.image) != VK_SUCCESS) {
        logVulkan(KRX_LOG_ERROR, "Texture memory allocation failed");
        // The image goes before the memory, and both fields are nulled so that a later
        // releaseTexture finds no stale handles.
        vk.vkDestroyImage(device.device, record.image, nullptr);
        record.image = VK_NULL_HANDLE;
        freeMemory(device.allocator, record.allocation);
        record.allocation = nullptr;
        return false;
    }
    // The tag is made from the record's address, so it must not outlast the record's use for this
    // texture; releaseTexture clears it.
    setAllocationUserData(device.allocator, record.allocation, textureAllocationTag(&record));
    return true;
}

// Creates the image over imported memory of an opaque file descriptor; false after one error
// line (the image, once made, stays in the record for its destruction).
bool importImageMemory(KRXCommandContext& context, KRXVkTextureRecord& record, VkImageCreateInfo info,
                       const KRXVkInteropElement& interop, const KRXVkImportParameters* parameters)
{
    KRXVulkanDevice& device = *context.device;
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    constexpr VkExternalMemoryHandleTypeFlagBits handleType = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
    VkExternalMemoryImageCreateInfo external{};
    external.sType = VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_IMAGE_CREATE_INFO;
    external.handleTypes = handleType;
    // info is a copy of the caller's, so the pointer to this local structure does not escape the
    // function.
    info.pNext = &external;
    if (vk.vkCreateImage(device.device, &info, nullptr, &record.image) != VK_SUCCESS) {
        record.image = VK_NULL_HANDLE;
        logVulkan(KRX_LOG_ERROR, "Texture image creation failed");
        return false;
    }
    VkDeviceSize size = 0;
    uint32_t memoryType = ~0u;
    // Importer and exporter must agree on size and memory type. Values given by the caller are
    // taken as they are; otherwise both are derived from the new image's own requirements, with
    // ~0u standing for no suitable type.
    if (parameters) {
        size = parameters->allocationSize;
        memoryType = parameters->memoryType;
    } else {
        VkMemoryRequirements requirements{};
        vk.vkGetImageMemoryRequirements(device.device, record.image, &requirements);
        memoryType = deviceLocalMemoryType(device, requirements.memoryTypeBits);
        if (memoryType == ~0u)
            return false;
        size = requirements.size;
    }
    // Asks the driver whether an image of this format and usage may be backed by an opaque file
    // descriptor. The handle type goes in through one pNext chain and the external features come
    // back through another.
    VkPhysicalDeviceExternalImageFormatInfo externalFormat{};
    externalFormat.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTERNAL_IMAGE_FORMAT_INFO;
    externalFormat.handleType = handleType;
    VkPhysicalDeviceImageFormatInfo2 format{};
    format.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_IMAGE_FORMAT_INFO_2;
    format.pNext = &externalFormat;
    format.format = info.format;
    format.type = VK_IMAGE_TYPE_2D;
    format.tiling = VK_IMAGE_TILING_OPTIMAL;
    format.usage = info.usage;
    VkExternalImageFormatProperties externalProperties{};
    externalProperties.sType = VK_STRUCTURE_TYPE_EXTERNAL_IMAGE_FORMAT_PROPERTIES;
    VkImageFormatProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_IMAGE_FORMAT_PROPERTIES_2;
    properties.pNext = &externalProperties;
    const VkResult supported = device.adapter->instanceTable.vkGetPhysicalDeviceImageFormatProperties2(
        device.adapter->physicalDevice, &format, &properties);
    // The output structure was zeroed beforehand, so features the driver does not report count as
    // absent and the import is refused.
    const VkExternalMemoryFeatureFlags features = externalProperties.externalMemoryProperties.externalMemoryFeatures;
    if (supported == VK_ERROR_FORMAT_NOT_SUPPORTED || !(features & VK_EXTERNAL_MEMORY_FEATURE_IMPORTABLE_BIT)) {
        logVulkan(KRX_LOG_ERROR, "Can't import interop resource");
        return false;
    }
    // Some drivers import such memory only as a dedicated allocation. In that case the image is
    // named at import, tying the memory to it; otherwise a null image leaves the memory general.
    const bool dedicated = features & VK_EXTERNAL_MEMORY_FEATURE_DEDICATED_ONLY_BIT;
    record.importedMemory = importFdMemory(context, int(uint32_t(interop.handle)), size, memoryType,
                                           dedicated ? record.image : VK_NULL_HANDLE);
    if (!record.importedMemory)
        return false;
    // The element's memoryOffset places the image inside the imported memory, which may hold more
    // than this one image.
    if (vk.vkBindImageMemory(device.device, record.image, record.importedMemory, interop.memoryOffset) != VK_SUCCESS) {
        logVulkan(KRX_LOG_ERROR, "Error when binding external memory");
        return false;
    }
    return true;
}

// Creates the image with memory of its own from the exportable pool and hands the element's
// callback a file descriptor of that memory (the callee owns it); false after one error line.
bool allocateExportedImage(KRXCommandContext& context, KRXVkTextureRecord& record, VkImageCreateInfo info,
                           const KRXVkMemoryExportElement& element)
{
    KRXVulkanDevice& device = *context.device;
    // Refused before any object is made, so the record stays without an image.
    if (!device.exportablePool) {
        logVulkan(KRX_LOG_ERROR, "Texture memory cannot be exported: the device has no exportable memory");
        return false;
    }
    VkExternalMemoryImageCreateInfo external{};
    external.sType = VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_IMAGE_CREATE_INFO;
    external.handleTypes = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
    info.pNext = &external;
    // The allocation is dedicated because an exported descriptor exposes a whole memory object,
    // not a range; with shared memory the receiver would also get its neighbours.
    const KRXGpuAllocationCreateInfo allocation{KRX_GPU_ALLOCATION_DEDICATED, KRX_GPU_MEMORY_USAGE_AUTO_PREFER_DEVICE,
                                                device.exportablePool};
    KRXGpuAllocationInfo allocationInfo{};
    const VkResult result = allocateUnderPressure(context, true, [&] {
        return createImage(device.allocator, info, allocation, &record.image, &record.allocation, &allocationInfo);
    });
    if (result != VK_SUCCESS) {
        // Both fields are reset so that no half-written handle from a failed attempt reaches
        // releaseTexture.
        record.image = VK_NULL_HANDLE;
        record.allocation = nullptr;
        logVulkan(KRX_LOG_ERROR, "Texture memory allocation failed");
        return false;
    }
    setAllocationUserData(device.allocator, record.allocation, textureAllocationTag(&record));
    VkMemoryGetFdInfoKHR query{};
    query.sType = VK_STRUCTURE_TYPE_MEMORY_GET_FD_INFO_KHR;
    query.memory = allocationInfo.deviceMemory;
    query.handleType = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
    int fd = -1;
    // The export entry point is null when its extension is not loaded, so it is tested first. A
    // failure here only costs the export: the image and its memory stay in the record.
    if (!device.deviceTable.vkGetMemoryFdKHR ||
        device.deviceTable.vkGetMemoryFdKHR(device.device, &query, &fd) != VK_SUCCESS) {
        logVulkan(KRX_LOG_ERROR, "Texture memory export failed");
        return true; // the texture itself is usable
    }
    // The descriptor is widened through uint32_t to avoid sign extension. Offset, size and memory
    // type travel with it because an importer has to repeat them, as importImageMemory does with
    // its parameters.
    const KRXMemoryExportInfo exported{uint64_t(uint32_t(fd)), allocationInfo.offset, allocationInfo.size,
                                       allocationInfo.memoryType};
    // The descriptor has exactly one owner after this: the callback if there is one, otherwise it
    // is closed here so that it does not leak.
    if (element.exported)
        element.exported(element.userData, device.rendererSlot, 0, &exported);
    else
        close(fd);
    return true;
}

// Where a texture's initial contents come from: a buffer and offset holding the packed data.
struct TextureSource {
    // The buffer and its offset serve the copy command, while the memory handle, its offset and
    // its type serve the flush of the same bytes. The two offsets differ when the buffer does not
    // start at the beginning of its memory.
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint64_t memoryOffset = 0;
    uint32_t memoryType = 0;
    // The state the texture should end in after the upload; KRX_STATE_INITIAL asks for no final
    // transition.
    uint64_t stateAfter = 0;
};

// Finds and stages the initial contents (staged before strided before plain); false when there
// are none or they were refused.
bool stageInitialContents(KRXCommandContext& context, const KRXTextureDesc& desc, uint64_t dataSize,
                          TextureSource* out)
{
    const auto* staged = findElement<KRXVkStagedInitialData>(desc.chain, 2);
    const auto* strided = findElement<KRXVkStridedInitialData>(desc.chain, 1);
    const auto* data = findElement<KRXVkInitialData>(desc.chain, 0);
    // These bytes already lie in an upload buffer, so nothing is copied and only the location is
    // passed on. With the buffer at 4096 in its memory and a staged offset of 256, the copy reads
    // buffer offset 256 and the flush starts at 4352.
    if (staged) {
        if (staged->size != dataSize) {
            logVulkan(KRX_LOG_ERROR, "unexpected texture data size");
            return false;
        }
        if (!staged->allocation || !staged->allocation->buffer) {
            logVulkan(KRX_LOG_ERROR, "No staging memory for the initial contents of a texture");
            return false;
        }
        const KRXUploadBuffer& upload = *staged->allocation;
        *out = {upload.buffer, staged->offset, upload.info.deviceMemory, upload.info.offset + staged->offset,
                upload.info.memoryType, staged->stateAfter};
        return true;
    }
    // Having no contents is normal and logs nothing; the caller treats it like a refusal and
    // leaves the image unfilled.
    if (!strided && !data)
        return false;
    // If both elements are present, the plain one supplies the size, the bytes and the final
    // state. The strided product is computed in 64 bits so that large row counts do not wrap.
    const uint64_t given = data ? data->size : uint64_t(strided->rowCount) * strided->rowBytes;
    // Plain data must match exactly, whereas strided rows may fall short: 60 rows of 256 bytes
    // give 15360 and are accepted for a texture of 16384.
    if (data ? given != dataSize : given > dataSize) {
        logVulkan(KRX_LOG_ERROR, "unexpected texture data size");
        return false;
    }
    KRXVkStagingAllocation staging{};
    allocateUploadStaging(context.slot, dataSize, 0, &staging);
    if (!staging.mapped) {
        logVulkan(KRX_LOG_ERROR, "No staging memory for the initial contents of a texture");
        return false;
    }
    auto* destination = static_cast<uint8_t*>(staging.mapped);
    if (data) {
        std::memcpy(destination, data->data, dataSize);
    } else {
        copyRows({strided->base, strided->offset, strided->rowCount, strided->rowBytes, strided->sourcePitch},
                 destination);
        // Clears the part the rows did not cover, 1024 bytes in the example above, so that
        // leftovers of earlier staging data never reach the image.
        std::memset(destination + given, 0, dataSize - given);
    }
    *out = {staging.buffer,       staging.offset, staging.memory, staging.memoryOffset, staging.memoryType,
            data ? data->stateAfter : strided->stateAfter};
    return true;
}

void copyInitialContents(KRXCommandContext& context, KRXVkTextureRecord& texture, uint32_t levels,
                         const TextureSource& source, const KRXPixelFormatBlockInfo& block)
{
    const KRXVulkanDevice& device = *context.device;
    VkCommandBuffer commands = contextCommandBuffer(context);
    // Moves the levels about to be written, in all layers, out of the initial state. Levels that
    // generateMips fills later are left alone, since it makes their transitions itself.
    transitionTextureRecord(context, texture, 0, levels, 0, ~0u, KRX_STATE_INITIAL, KRX_STATE_COPY_DESTINATION);
    VkBufferImageCopy regions[regionBatch];
    uint32_t count = 0;
    uint64_t offset = 0;
    uint64_t batchStart = 0;
    // Flushes just the bytes gathered since the last batch, then records their copy. The flush
    // makes the CPU's writes visible to the device where the memory is not coherent. Moving
    // batchStart up to offset makes the next range begin where this one ended.
    auto send = [&] {
        flushStaging(device, source.memory, source.memoryType, source.memoryOffset + batchStart, offset - batchStart);
        device.deviceTable.vkCmdCopyBufferToImage(commands, source.buffer, texture.image,
                                                  VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, count, regions);
        count = 0;
        batchStart = offset;
    };
    // The walk must follow the packing of the source: all levels of layer 0, then all levels of
    // layer 1, with no gaps between them.
    for (uint32_t layer = 0; layer < texture.layerCount; ++layer) {
        for (uint32_t level = 0; level < levels; ++level) {
            const uint32_t width = krxMipExtent(texture.width, level);
            const uint32_t height = krxMipExtent(texture.height, level);
            const uint32_t depth = krxMipExtent(texture.depth, level);
            VkBufferImageCopy& region = regions[count++];
            region = {};
            // offset counts from the start of the texture's data, so the source's own offset is
            // added. Row length and image height stay 0, which tells Vulkan that the rows are
            // tightly packed.
            region.bufferOffset = source.offset + offset;
            region.imageSubresource = {texture.aspect, level, layer, 1};
            region.imageExtent = {roundUp(width, block.blockWidth), roundUp(height, block.blockHeight), depth};
            // Advances past all depth slices of the level. With 4-byte texels, a 16x16 level takes
            // 1024 bytes and the 8x8 level after it 256, so a third level would start at 1280.
            offset += krxLevelSize(width, height, block) * depth;
            if (count == regionBatch)
                send();
        }
    }
    // Sends the last partial batch. The test is needed when the total is a multiple of 16, because
    // Vulkan does not allow a copy with zero regions.
    if (count)
        send();
}

void generateMips(KRXCommandContext& context, KRXVkTextureRecord& texture)
{
    const KRXVulkanDevice& device = *context.device;
    VkCommandBuffer commands = contextCommandBuffer(context);
    // On entry to each step the previous level holds finished texels in the copy destination
    // state, level 0 from the upload and later ones from the preceding blit. That is why it must
    // become a source before the next blit reads it.
    for (uint32_t level = 1; level < texture.mipLevels; ++level) {
        transitionTextureRecord(context, texture, level - 1, 1, 0, ~0u, KRX_STATE_COPY_DESTINATION, KRX_STATE_COPY_SOURCE);
        transitionTextureRecord(context, texture, level, 1, 0, ~0u, KRX_STATE_INITIAL, KRX_STATE_COPY_DESTINATION);
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level - 1, 0, texture.layerCount};
        // One blit covers all layers of the level, so the loop runs over levels only.
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, texture.layerCount};
        blit.srcOffsets[1] = {int32_t(krxMipExtent(texture.width, level - 1)),
                              int32_t(krxMipExtent(texture.height, level - 1)),
                              int32_t(krxMipExtent(texture.depth, level - 1))};
        blit.dstOffsets[1] = {int32_t(krxMipExtent(texture.width, level)), int32_t(krxMipExtent(texture.height, level)),
                              int32_t(krxMipExtent(texture.depth, level))};
        device.deviceTable.vkCmdBlitImage(commands, texture.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, texture.image,
                                          VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
    }
    // The last level was written but never read, so it alone is still a copy destination. After
    // this all levels share the copy source state, which createTexture relies on for its final
    // transition.
    transitionTextureRecord(context, texture, texture.mipLevels - 1, 1, 0, ~0u, KRX_STATE_COPY_DESTINATION,
                            KRX_STATE_COPY_SOURCE);
}

VkImageViewType viewTypeOf(uint32_t viewType)
{
    return KRXVkEnums::translateTextureViewType(viewType, backendServices().logger);
}

// views and viewParams run in parallel, one key for each view, so they are freed together. The
// views wait for the GPU, but the arrays are used by the CPU alone and can go at once.
void releaseViews(KRXCommandContext& context, KRXVkTextureRecord& record)
{
    const KRXAllocator* heap = backendServices().memory->heap;
    for (uint32_t i = 0; i < arrayCount(record.views); ++i)
        deferDestroy(context.slot, KRX_DEFERRED_IMAGE_VIEW, uint64_t(record.views[i]));
    arrayFree(heap, record.views);
    arrayFree(heap, record.viewParams);
}

} // namespace

namespace Zelk::KRX::Vulkan {

// Checks the format, picks one source of memory, fills in the record and then uploads any
// contents. An early return keeps whatever the record already holds, so a partly built texture is
// still cleaned up by releaseTexture.
void createTexture(KRXCommandContext& context, const KRXTextureDesc& desc, uint32_t handle)
{
    KRXVulkanDevice& device = *context.device;
    auto* record = findRecord<KRXVkTextureRecord>(device, handle, KRX_LAYERED_TEXTURE);
    if (!record)
        return;
    ++device.statistics[KRX_VK_STAT_TEXTURES_CREATED];
    const KRXVulkanAdapter& adapter = *device.adapter;
    VkImageCreateInfo info{};
    fillImageCreateInfo(&info, desc.dimension, desc.pixelFormat, desc.usage, desc.width, desc.height, desc.depth,
                        desc.mipCount, desc.layers, desc.samples, adapter.transientAttachmentsAllowed);
    VkImageFormatProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_IMAGE_FORMAT_PROPERTIES_2;
    // Asks the driver about the exact combination of format, usage and flags before any object
    // exists.
    if (queryImageFormat(adapter, info, &properties) != 0) {
        logVulkan(KRX_LOG_ERROR, "Tried creating a texture of unsupported format");
        return;
    }
    // A nonzero singleLevel means that the contents hold level 0 only and the remaining levels are
    // to be generated.
    bool mipsGenerated = desc.singleLevel != 0;
    if (mipsGenerated && !supportsMipGeneration(device, info.format)) {
        logVulkan(KRX_LOG_WARNING, "Unable to generate mipmaps: unsupported format");
        mipsGenerated = false;
        // An unsupported format costs the mip chain, not the texture. The count must drop before
        // the layouts are sized and the image is created, so that all of them agree on one level.
        info.mipLevels = 1;
    }
    const KRXAllocator* heap = backendServices().memory->heap;
    // One tracked layout for each level of each layer: 6 layers with 10 levels give 60 entries.
    // They start undefined, as does a newly created image.
    const uint32_t subresources = info.arrayLayers * info.mipLevels;
    arrayClear(record->layouts);
    for (uint32_t i = 0; i < subresources; ++i)
        arrayPush(heap, record->layouts, uint32_t(VK_IMAGE_LAYOUT_UNDEFINED));
    record->perSubresource = 0;
    record->aspect = aspectOf(desc.pixelFormat);

    // The sparse path is tested first, so interop and export elements in the chain are not looked
    // at for such textures.
    if (info.flags & VK_IMAGE_CREATE_SPARSE_RESIDENCY_BIT) {
        // Sparse images get their memory tile by tile from the device's page pool, on devices
        // that enabled sparse residency for the image's type.
        const VkPhysicalDeviceFeatures& enabled = device.features.features2.features;
        // Each image type has its own residency feature. One-dimensional images have none here and
        // are refused.
        if (!enabled.sparseBinding || !(info.imageType == VK_IMAGE_TYPE_3D   ? enabled.sparseResidencyImage3D
                                        : info.imageType == VK_IMAGE_TYPE_2D ? enabled.sparseResidencyImage2D
                                                                             : VK_FALSE)) {
            logVulkan(KRX_LOG_ERROR, "Tried creating a texture of unsupported format");
            return;
        }
        if (device.deviceTable.vkCreateImage(device.device, &info, nullptr, &record->image) != VK_SUCCESS) {
            record->image = VK_NULL_HANDLE;
            logVulkan(KRX_LOG_ERROR, "Error while creating sparse image");
            return;
        }
        record->sparse = createSparseResidency(device, record->image, info.mipLevels, info.arrayLayers, desc.width,
                                               desc.height, desc.depth);
        // The image stays in the record and is destroyed with it.
        if (!record->sparse)
            return;
    } else if (const auto* interop = findElement<KRXVkInteropElement>(desc.chain, 3)) {
        if (interop->type == textureInteropImage) {
            record->image = VkImage(interop->handle);
            // Tells releaseTexture to leave the image to its owner.
            record->flags |= KRX_VK_TEXTURE_FOREIGN;
        } else if (interop->type != textureInteropFd) {
            logVulkan(KRX_LOG_ERROR, "Selected interop resource type is not supported");
            return;
        } else if (!importImageMemory(context, *record, info, *interop,
                                      findElement<KRXVkImportParameters>(desc.chain, 11))) {
            return;
        }
    } else if (const auto* exported = findElement<KRXVkMemoryExportElement>(desc.chain, 10)) {
        if (!allocateExportedImage(context, *record, info, *exported))
            return;
    } else if (!allocateImage(context, *record, info)) {
        return;
    }
    // The upload code below reads these fields, so they must be set before it runs. Level and
    // layer counts come from info, which describes the real image: mipLevels may have been cut to
    // 1 above, and arraySize keeps the described count beside layerCount.
    record->pixelFormat = desc.pixelFormat;
    record->width = desc.width;
    record->height = desc.height;
    record->depth = desc.depth;
    record->mipLevels = info.mipLevels;
    record->arraySize = desc.layers;
    record->layerCount = info.arrayLayers;
    record->samples = desc.samples;
    record->type = desc.dimension;
    record->usage = desc.usage;
    setObjectDebugName(device, debugNameOf(desc.chain), handle, KRX_LAYERED_TEXTURE, uint64_t(record->image),
                       VK_OBJECT_TYPE_IMAGE);

    const KRXPixelFormatBlockInfo block = pixelFormatBlock(desc.pixelFormat);
    // With generated mips the caller supplies level 0 alone. A 1024x1024 texture with 4-byte
    // texels then needs 4194304 bytes for each layer, and data for the whole chain would be
    // refused as the wrong size.
    const uint32_t uploadedLevels = mipsGenerated ? 1 : record->mipLevels;
    const uint64_t dataSize = layerBytes(*record, uploadedLevels, block) * record->layerCount;
    TextureSource source;
    // False also covers a texture without contents, so this is a normal end and the image remains
    // usable.
    if (!stageInitialContents(context, desc, dataSize, &source))
        return;
    copyInitialContents(context, *record, uploadedLevels, source, block);
    // Follows the state shared by all levels, because the final transition has to name the state
    // it starts from: copy destination after a plain upload, copy source once generateMips has
    // run.
    uint64_t reached = KRX_STATE_COPY_DESTINATION;
    if (mipsGenerated && record->mipLevels > 1) {
        generateMips(context, *record);
        reached = KRX_STATE_COPY_SOURCE;
    }
    // Without a requested state the texture simply stays in the one reached above.
    if (source.stateAfter != KRX_STATE_INITIAL)
        transitionTextureRecord(context, *record, 0, ~0u, 0, ~0u, reached, source.stateAfter);
}

void destroyTexture(KRXCommandContext& context, uint32_t handle)
{
    // The handle is dropped from the device's eviction bookkeeping first, while it still names
    // this texture.
    forgetEvictedTexture(*context.device, handle);
    destroyOperation<KRXVkTextureRecord, KRX_LAYERED_TEXTURE, releaseTexture>(context, handle);
}

void releaseTexture(KRXCommandContext& context, KRXVkTextureRecord& record)
{
    ++context.device->statistics[KRX_VK_STAT_TEXTURES_DESTROYED];
    // Views are queued ahead of the image they were created from.
    releaseViews(context, record);
    arrayFree(backendServices().memory->heap, record.layouts);
    // A foreign image belongs to the caller, and the path that adopts it never makes an
    // allocation, so both steps are skipped.
    if (!(record.flags & KRX_VK_TEXTURE_FOREIGN)) {
        deferDestroy(context.slot, KRX_DEFERRED_IMAGE, uint64_t(record.image));
        // The memory outlives this call until the GPU is done, but the record is cleared below.
        // The tag made from its address must therefore go now.
        if (record.allocation)
            setAllocationUserData(context.device->allocator, record.allocation, nullptr);
        deferDestroy(context.slot, KRX_DEFERRED_ALLOCATION, reinterpret_cast<uint64_t>(record.allocation));
    }
    // Memory imported from a descriptor is held apart from the allocator's and is queued after the
    // image bound to it.
    deferDestroy(context.slot, KRX_DEFERRED_DEVICE_MEMORY, uint64_t(record.importedMemory));
    destroySparseResidency(*context.device, record.sparse);
    // Comes last because the steps above read their handles from the record.
    record = {};
}

// Records the copy of one region into a single level and layer. The data must already be in the
// upload buffer; nothing is copied or flushed by the CPU here.
void uploadTexture(KRXCommandContext& context, const KRXTextureDataRecord& upload)
{
    const KRXVulkanDevice& device = *context.device;
    auto* texture = findRecord<KRXVkTextureRecord>(device, upload.texture, KRX_LAYERED_TEXTURE);
    if (!texture)
        return;
    const auto* staging = reinterpret_cast<const KRXUploadBuffer*>(upload.allocation);
    // The image can be null when its creation failed, since the record remains findable by its
    // handle.
    if (!staging || !staging->buffer || !texture->image) {
        logVulkan(KRX_LOG_ERROR, "Texture upload without staging memory is skipped");
        return;
    }
    const KRXPixelFormatBlockInfo block = pixelFormatBlock(texture->pixelFormat);
    // The reserved and zero members carry real data: the states before and after the upload, then
    // the buffer offset and the slice pitch.
    const uint64_t before = upload.reserved[0];
    const uint64_t after = upload.reserved[1];
    const uint32_t slicePitch = uint32_t(upload.zero[1]);
    transitionTextureRecord(context, *texture, upload.mipLevel, 1, upload.arrayLayer, 1, before, KRX_STATE_COPY_DESTINATION);
    VkBufferImageCopy region{};
    region.bufferOffset = upload.zero[0];
    // Row length and image height count texels: blocks per row times the block's width.
    if (upload.rowPitch && block.bytesPerBlock) {
        // For 4x4 blocks of 16 bytes, a row pitch of 1024 is 64 blocks or 256 texels, and a slice
        // pitch of 65536 is 64 block rows, again 256 texels. With a row pitch of 0 both fields
        // stay 0 and Vulkan takes the extent as tightly packed.
        region.bufferRowLength = upload.rowPitch / block.bytesPerBlock * block.blockWidth;
        region.bufferImageHeight = slicePitch / upload.rowPitch * block.blockHeight;
    }
    region.imageSubresource = {texture->aspect, upload.mipLevel, upload.arrayLayer, 1};
    // The first three values of region are the offset in texels, the last three the extent.
    region.imageOffset = {int32_t(upload.region[0]), int32_t(upload.region[1]), int32_t(upload.region[2])};
    region.imageExtent = {upload.region[3], upload.region[4], upload.region[5]};
    device.deviceTable.vkCmdCopyBufferToImage(contextCommandBuffer(context), staging->buffer, texture->image,
                                              VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    // Only the uploaded level and layer change state; the rest of the texture may be in another
    // one meanwhile.
    transitionTextureRecord(context, *texture, upload.mipLevel, 1, upload.arrayLayer, 1, KRX_STATE_COPY_DESTINATION, after);
}

VkImageView getOrCreateTextureView(const KRXVulkanDevice& device, KRXVkTextureRecord& texture,
                                   const KRXVkImageViewParams& params)
{
    auto equal = [](const KRXVkImageViewParams& a, const KRXVkImageViewParams& b) {
        // Keys are compared as raw bytes, so any padding counts too. Callers should zero the whole
        // structure before filling it, or equal requests may produce separate views.
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    // The texture's own lock and arrays are handed over, so views are shared among users of this
    // texture and live until releaseViews queues them. The callback below builds a view that is
    // not there yet.
    return cachedView(texture.viewLock, texture.viewParams, texture.views, params, equal, [&] {
        const IKRXLogger* logger = backendServices().logger;
        VkImageViewCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        info.image = texture.image;
        info.viewType = viewTypeOf(params.viewType);
        // A format of 0 means the texture's own; another value reinterprets the same image.
        info.format = VkFormat(backendServices().pixelFormats->toVkFormat(params.pixelFormat ? params.pixelFormat
                                                                                             : texture.pixelFormat));
        // The swizzle packs four 3-bit codes, red lowest. The value 1672 is 0 + (1 << 3) + (2 <<
        // 6) + (3 << 9), which gives codes 0, 1, 2 and 3 for red, green, blue and alpha.
        info.components = {KRXVkEnums::translateComponentMapping(params.swizzle & 7, logger),
                           KRXVkEnums::translateComponentMapping(params.swizzle >> 3 & 7, logger),
                           KRXVkEnums::translateComponentMapping(params.swizzle >> 6 & 7, logger),
                           KRXVkEnums::translateComponentMapping(params.swizzle >> 9 & 7, logger)};
        // A count of ~0u means everything from the base level or layer onward.
        info.subresourceRange = {texture.aspect, params.baseMip,
                                 params.mipCount == ~0u ? VK_REMAINING_MIP_LEVELS : params.mipCount,
                                 params.baseLayer, params.layerCount == ~0u ? VK_REMAINING_ARRAY_LAYERS : params.layerCount};
        VkImageView view = VK_NULL_HANDLE;
        if (device.deviceTable.vkCreateImageView(device.device, &info, nullptr, &view) != VK_SUCCESS) {
            logVulkan(KRX_LOG_ERROR, "Image view creation failed");
            return VkImageView(VK_NULL_HANDLE);
        }
        return view;
    });
}

} // namespace Zelk::KRX::Vulkan
