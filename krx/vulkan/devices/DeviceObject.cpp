// The device object's operations and the sub-interfaces it hands out by id.

#include <algorithm>
#include <cstring>

#include "krx/resources/LayeredResourceTable.h"
#include "krx/services/Logger.h"
#include "krx/formats/PixelFormat.h"
#include "krx/vulkan/utilities/BackendUtilities.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/devices/VulkanDevice.h"
#include "krx/vulkan/devices/DeviceOperations.h"
#include "krx/vulkan/memory/DeviceMemoryPressure.h"
#include "krx/vulkan/swapchains/DeviceSwapchains.h"
#include "krx/vulkan/pipelines/PipelineCache.h"
#include "krx/vulkan/residency/SparseResidency.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX::Vulkan;

uint32_t deviceIsExtensionEnabled(void* record, const char* name)
{
    return isExtensionEnabled(deviceRecord(record).extensions, name);
}

void deviceGetHeapBudgets(void* record, KRXGpuHeapBudget* budgets)
{
    getHeapBudgets(deviceRecord(record).allocator, budgets);
}

void deviceCalculateStatistics(void* record, KRXGpuTotalStatistics* statistics)
{
    calculateStatistics(deviceRecord(record).allocator, statistics);
}

// One {block bytes, used bytes} record per block of the page pool, recomputed on every query.
void fillSparsePoolUsage(KRXVulkanDevice& device)
{
    const KRXSparsePagePool& pool = device.sparsePool;
    const uint32_t blocks = arrayCount(pool.blocks);
    arrayClear(device.sparseUsage);
    for (uint32_t i = 0; i < blocks; ++i) {
        const KRXSparseBlockUsage usage{pool.blocks[i].pageCount * pool.pageSize, pool.blocks[i].usedPages * pool.pageSize};
        if (!arrayPush(backendServices().memory->heap, device.sparseUsage, usage))
            break;
    }
    device.sparseUsageRecord = {device.sparseUsage, arrayCount(device.sparseUsage)};
}

void* deviceQueryInterface(void* record, uint64_t id)
{
    KRXVulkanDevice& device = deviceRecord(record);
    switch (id) {
    case KRX_DEVICE_RENDERER_ID:
        fillRendererInterface(device);
        return &device.rendererInterface;
    case KRX_DEVICE_MEMORY_STATS_ID:
        device.memoryStatsInterface = {&device, deviceGetHeapBudgets, deviceCalculateStatistics};
        return &device.memoryStatsInterface;
    case KRX_DEVICE_EXTENSION_QUERY_ID:
        device.extensionQueryInterface = {&device, deviceIsExtensionEnabled};
        return &device.extensionQueryInterface;
    case KRX_DEVICE_CAPABILITIES_ID:
        fillDeviceCapabilities(*device.adapter, &device.capabilities);
        return &device.capabilities;
    case KRX_TEXTURE_EVICTION_ID:
        fillTextureEvictionInterface(device);
        return &device.textureEvictionInterface;
    case KRX_DEFRAGMENTATION_ID:
        fillDefragmentationInterface(device);
        return &device.defragmentationInterface;
    case KRX_SPARSE_POOL_USAGE_ID:
        fillSparsePoolUsage(device);
        return &device.sparseUsageRecord;
    default:
        // Like any id the device does not know, others answer null (callers probe optional
        // tables).
        return nullptr;
    }
}

const void* deviceGetRenderBackend(void*)
{
    return &renderBackendTable();
}

VkImageType deviceImageType(uint32_t textureType)
{
    switch (textureType) {
    case 0: return VK_IMAGE_TYPE_1D;
    case 2: return VK_IMAGE_TYPE_3D;
    case 1:
    case 3: return VK_IMAGE_TYPE_2D;
    default:
        if (const IKRXLogger* logger = backendServices().logger; logger && logger->log)
            logger->log(KRX_LOG_ERROR, "EnumTranslatorVK", "invalid texture type (%u)", textureType);
        return VK_IMAGE_TYPE_2D;
    }
}

VkFormat deviceVkFormat(uint32_t pixelFormat)
{
    const IKRXPixelFormatHelpers* formats = backendServices().pixelFormats;
    return formats && formats->toVkFormat ? VkFormat(formats->toVkFormat(pixelFormat)) : VK_FORMAT_UNDEFINED;
}

void deviceGetSparseTileSize(void* record, uint32_t textureType, uint32_t pixelFormat, uint32_t samples,
                             KRXTileExtent* out)
{
    KRXVulkanDevice& device = deviceRecord(record);
    queryColorTileExtent(*device.adapter, deviceImageType(textureType), deviceVkFormat(pixelFormat),
                         translateSampleCount(samples), out);
}

// The device's record of a `KRXSemaphore` handle, or null after the invalid-handle line.
VkSemaphore deviceSemaphore(KRXVulkanDevice& device, uint32_t handle)
{
    const IKRXLayeredResourceTable* table = backendServices().resourceTable;
    const auto* record = table && table->getLayerData && device.rendererSlot != KRX_VK_NO_RENDERER_SLOT
                             ? static_cast<const VkSemaphore*>(
                                   table->getLayerData(handle, KRX_LAYERED_SEMAPHORE, device.rendererSlot))
                             : nullptr;
    if (!record || !*record) {
        logVulkan(KRX_LOG_ERROR, "Access to an invalid %s handle", "Semaphore");
        return VK_NULL_HANDLE;
    }
    return *record;
}

void deviceWaitSemaphore(void* record, uint32_t handle, uint64_t value)
{
    KRXVulkanDevice& device = deviceRecord(record);
    VkSemaphore semaphore = deviceSemaphore(device, handle);
    if (!semaphore)
        return;
    VkSemaphoreWaitInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO;
    info.semaphoreCount = 1;
    info.pSemaphores = &semaphore;
    info.pValues = &value;
    if (device.deviceTable.vkWaitSemaphores(device.device, &info, ~0ull) == VK_ERROR_DEVICE_LOST)
        reportDeviceLost(&device);
}

void deviceSignalSemaphore(void* record, uint32_t handle, uint64_t value)
{
    KRXVulkanDevice& device = deviceRecord(record);
    VkSemaphore semaphore = deviceSemaphore(device, handle);
    if (!semaphore)
        return;
    VkSemaphoreSignalInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO;
    info.semaphore = semaphore;
    info.value = value;
    if (device.deviceTable.vkSignalSemaphore(device.device, &info) == VK_ERROR_DEVICE_LOST)
        reportDeviceLost(&device);
}

int32_t deviceGetImageFormatLimits(void* record, uint32_t textureType, uint32_t pixelFormat, uint32_t usage,
                                   KRXImageFormatLimits* out)
{
    const KRXVulkanAdapter& adapter = *deviceRecord(record).adapter;
    VkImageCreateInfo info{};
    fillImageCreateInfo(&info, textureType, pixelFormat, usage, 1, 1, 1, 1, 1, 1, adapter.transientAttachmentsAllowed);
    VkImageFormatProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_IMAGE_FORMAT_PROPERTIES_2;
    if (queryImageFormat(adapter, info, &properties) != 0)
        return -1;
    if (out) {
        const VkImageFormatProperties& limits = properties.imageFormatProperties;
        *out = {limits.maxExtent.width,  limits.maxExtent.height,  limits.maxExtent.depth,
                limits.maxMipLevels,     limits.maxArrayLayers,    uint32_t(limits.sampleCounts) & 0x1F,
                limits.maxResourceSize};
    }
    return 0;
}

int32_t deviceGetFormatFeatures(void* record, uint32_t pixelFormat, KRXFormatFeatures* out)
{
    const KRXVulkanAdapter& adapter = *deviceRecord(record).adapter;
    VkFormatProperties properties{};
    adapter.instanceTable.vkGetPhysicalDeviceFormatProperties(adapter.physicalDevice, deviceVkFormat(pixelFormat),
                                                              &properties);
    *out = {properties.linearTilingFeatures, properties.optimalTilingFeatures, properties.bufferFeatures};
    return 0;
}

uint32_t deviceGetAdapterIndex(void* record)
{
    KRXVulkanDevice& device = deviceRecord(record);
    if (!device.external)
        return device.adapterIndex;
    KRXVulkanBackendState& state = backendState();
    if (state.adapterCount == 0) {
        uint32_t count = 0;
        KRXAdapterDesc descs[KRX_MAX_ADAPTERS];
        renderBackendTable().enumerateAdapters(&count, descs);
    }
    for (uint32_t i = 0; i < state.adapterCount; ++i) {
        if (std::memcmp(state.adapters[i].deviceIdentity(), device.adapter->deviceIdentity(), VK_UUID_SIZE) == 0)
            return i;
    }
    static bool reported = false;
    if (!reported) {
        reported = true;
        logVulkan(KRX_LOG_ERROR, "No matching adapter");
    }
    return 0;
}

} // namespace

namespace Zelk::KRX::Vulkan {

void initDeviceObject(KRXVulkanDevice& device)
{
    device.object = {deviceQueryInterface,
                     createSwapchain,
                     destroySwapchain,
                     deviceGetRenderBackend,
                     getPipelineCacheData,
                     deviceGetSparseTileSize,
                     deviceWaitSemaphore,
                     deviceSignalSemaphore,
                     &device,
                     deviceGetImageFormatLimits,
                     deviceGetFormatFeatures,
                     deviceGetAdapterIndex};
}

void fillDeviceCapabilities(const KRXVulkanAdapter& adapter, KRXDeviceCapabilities* out)
{
    const KRXVulkanFeatureBlock& features = adapter.features;
    const VkPhysicalDeviceFeatures& core = features.features2.features;
    *out = {features.rayTracingPipeline.rayTracingPipeline,
            features.rayQuery.rayQuery,
            0,
            core.geometryShader,
            core.tessellationShader,
            features.meshShader.meshShader,
            features.meshShader.taskShader,
            core.sparseResidencyImage2D,
            core.sparseResidencyImage3D,
            0,
            adapter.transientAttachmentsAllowed};
}

VkSampleCountFlagBits translateSampleCount(uint32_t samples)
{
    switch (samples) {
    case 2: return VK_SAMPLE_COUNT_2_BIT;
    case 4: return VK_SAMPLE_COUNT_4_BIT;
    case 8: return VK_SAMPLE_COUNT_8_BIT;
    case 16: return VK_SAMPLE_COUNT_16_BIT;
    case 32: return VK_SAMPLE_COUNT_32_BIT;
    case 64: return VK_SAMPLE_COUNT_64_BIT;
    default: return VK_SAMPLE_COUNT_1_BIT;
    }
}

void fillImageCreateInfo(VkImageCreateInfo* out, uint32_t textureType, uint32_t pixelFormat, uint32_t usage,
                         uint32_t width, uint32_t height, uint32_t depth, uint32_t mipLevels, uint32_t arrayLayers,
                         uint32_t samples, uint32_t transientAllowed)
{
    *out = {};
    out->sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    out->tiling = VK_IMAGE_TILING_OPTIMAL;
    out->initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    out->sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    out->mipLevels = std::min(mipCountOf(width, height, depth), mipLevels);
    out->imageType = deviceImageType(textureType); // logs an invalid type
    if (textureType == 2) {
        out->flags |= VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT;
    } else if (textureType == 3) {
        out->flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
        arrayLayers *= 6;
    }
    out->format = deviceVkFormat(pixelFormat);
    out->extent = {width, height, depth};
    out->arrayLayers = arrayLayers;
    out->samples = translateSampleCount(samples);

    VkImageUsageFlags imageUsage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (usage & 0x1)
        imageUsage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (usage & 0x2)
        imageUsage |= VK_IMAGE_USAGE_STORAGE_BIT;
    if (usage & 0x4)
        imageUsage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (usage & 0x8)
        imageUsage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    if (usage & 0x10)
        out->flags |= VK_IMAGE_CREATE_SPARSE_BINDING_BIT | VK_IMAGE_CREATE_SPARSE_RESIDENCY_BIT;
    if ((usage & 0x20) && transientAllowed) {
        imageUsage |= VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT;
        imageUsage &= ~VkImageUsageFlags(VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                         VK_IMAGE_USAGE_SAMPLED_BIT);
    }
    if (usage & 0x40)
        out->flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
    out->usage = imageUsage;
}

} // namespace Zelk::KRX::Vulkan
