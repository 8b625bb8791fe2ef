/*
 * Gathers what one physical device offers into an adapter record and answers later questions from
 * it. `gatherAdapter` resolves the entry points, then reads extensions, properties, features,
 * queues and memory through them. `describeAdapter` and `queryAdapterInfo` copy or derive their
 * answers from the record without calling the driver, while `queryImageFormat` asks the driver on
 * each call. The record's two arrays come from the back end's heap and go back to it in
 * `releaseAdapter`.
 */
#include "krx/vulkan/VulkanAdapter.h"

#include <algorithm>
#include <cstring>

#include "krx/services/Memory.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/VulkanBackend.h"

namespace Zelk::KRX::Vulkan {

namespace {

// Limits what `describeAdapter` reports, not what the record holds: a family of 32 queues is
// reported as 16 but stays 32 in `queueCounts`.
constexpr uint32_t maxReportedQueues = 16;
// 64 KiB, a fixed answer to the sparse tile query and not a value read from the driver.
constexpr uint64_t adapterSparseTileBytes = 0x10000;

// Reads through the memory service without a test, so that service must be present before an
// adapter is gathered.
const KRXAllocator* adapterHeap()
{
    return backendServices().memory->heap;
}

void gatherAdapterExtensions(KRXVulkanAdapter& adapter)
{
    const KRXVulkanInstanceTable& vk = adapter.instanceTable;
    adapter.extensions =
        arrayEnumerate(adapterHeap(), adapter.extensions, [&](uint32_t* count, VkExtensionProperties* out) {
            // The null layer name asks for the extensions of the driver itself. A missing entry
            // point is turned into an error result instead of being called.
            return vk.vkEnumerateDeviceExtensionProperties
                       ? vk.vkEnumerateDeviceExtensionProperties(adapter.physicalDevice, nullptr, count, out)
                       : VK_ERROR_INITIALIZATION_FAILED;
        });
    const char* names[KRX_VULKAN_DEVICE_EXTENSION_COUNT];
    // `knownAdapterExtensions` runs while the arguments are evaluated, so `names` is filled before
    // the parser starts. The names point into `adapter.extensions` and are good for as long as
    // that array lives.
    parseDeviceExtensionNames(names, knownAdapterExtensions(adapter, names), adapter.supported);
}

bool adapterSupports(const KRXVulkanAdapter& adapter, KRXVulkanDeviceExtension extension)
{
    return adapter.supported.flags[extension] != 0;
}

void gatherAdapterProperties(KRXVulkanAdapter& adapter)
{
    KRXVulkanAdapterProperties& p = adapter.properties;
    // Vulkan recognises a chained structure by its sType, so the types are set up front, also for
    // structures that end up outside the chain.
    p.properties2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    p.rayTracingPipeline.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR;
    p.accelerationStructure.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_PROPERTIES_KHR;
    p.meshShader.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MESH_SHADER_PROPERTIES_EXT;
    p.timelineSemaphore.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TIMELINE_SEMAPHORE_PROPERTIES;
    p.subgroup.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SUBGROUP_PROPERTIES;
    p.driver.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES;
    p.vulkan12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_PROPERTIES;
    p.id.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES;
    p.vulkan13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_PROPERTIES;

    // `next` points at the pNext slot where the following structure goes. If mesh shader is the
    // one supported extension tested below, `properties2.pNext` gets `meshShader` and the closing
    // store nulls `meshShader.pNext`. The links are addresses inside this adapter, so a byte copy
    // of the record would still point into the original.
    void** next = &p.properties2.pNext;
    auto link = [&next](auto& structure) {
        *next = &structure;
        next = &structure.pNext;
    };
    if (adapterSupports(adapter, KRX_VK_EXT_RAY_TRACING_PIPELINE))
        link(p.rayTracingPipeline);
    if (adapterSupports(adapter, KRX_VK_EXT_ACCELERATION_STRUCTURE))
        link(p.accelerationStructure);
    if (adapterSupports(adapter, KRX_VK_EXT_MESH_SHADER))
        link(p.meshShader);
    // The newer core structures ride on the swapchain extension's presence.
    if (adapterSupports(adapter, KRX_VK_EXT_SWAPCHAIN)) {
        link(p.timelineSemaphore);
        link(p.subgroup);
        link(p.driver);
        link(p.vulkan12);
        link(p.id);
        link(p.vulkan13);
    }
    *next = nullptr;
    if (adapter.instanceTable.vkGetPhysicalDeviceProperties2)
        adapter.instanceTable.vkGetPhysicalDeviceProperties2(adapter.physicalDevice, &p.properties2);
}

// Needs `adapter.supported` filled, because the chain is built from it. The driver writes through
// the returned head straight into the adapter's feature block.
void gatherAdapterFeatures(KRXVulkanAdapter& adapter)
{
    resetFeatureBlock(adapter.features);
    VkPhysicalDeviceFeatures2* head = linkFeatureChain(adapter.features, adapter.supported);
    if (adapter.instanceTable.vkGetPhysicalDeviceFeatures2)
        adapter.instanceTable.vkGetPhysicalDeviceFeatures2(adapter.physicalDevice, head);
}

void gatherAdapterQueues(KRXVulkanAdapter& adapter)
{
    const KRXVulkanInstanceTable& vk = adapter.instanceTable;
    adapter.queueFamilies =
        arrayEnumerate(adapterHeap(), adapter.queueFamilies, [&](uint32_t* count, VkQueueFamilyProperties* out) {
            if (!vk.vkGetPhysicalDeviceQueueFamilyProperties)
                return VK_ERROR_INITIALIZATION_FAILED;
            // This Vulkan query returns nothing, so the callback supplies the success code itself.
            vk.vkGetPhysicalDeviceQueueFamilyProperties(adapter.physicalDevice, count, out);
            return VK_SUCCESS;
        });
    classifyQueueFamilies(adapter.queueFamilies, arrayCount(adapter.queueFamilies), adapter.queueCounts,
                          adapter.queueFamilyIndices);
}

void gatherAdapterMemory(KRXVulkanAdapter& adapter)
{
    if (adapter.instanceTable.vkGetPhysicalDeviceMemoryProperties)
        adapter.instanceTable.vkGetPhysicalDeviceMemoryProperties(adapter.physicalDevice, &adapter.memoryProperties);
    // If the memory query above was not available, the zeroed record has a type count of 0 and
    // this flag stays 0.
    adapter.transientAttachmentsAllowed = 0;
    const uint32_t typeCount = std::min<uint32_t>(adapter.memoryProperties.memoryTypeCount, VK_MAX_MEMORY_TYPES);
    // Vulkan lets lazily allocated memory back only images created with transient attachment
    // usage, so one such type is enough to offer transient textures.
    for (uint32_t i = 0; i < typeCount; ++i)
        if (adapter.memoryProperties.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT)
            adapter.transientAttachmentsAllowed = 1;
}

// Turns any nonzero VkBool32 into exactly 1.
uint32_t adapterFlag(VkBool32 value)
{
    return value ? 1 : 0;
}

} // namespace

// Example: family 0 with graphics, compute and transfer (16 queues), family 1 with transfer (2)
// and family 2 with compute and transfer (8) give counts {16, 8, 2} and indices {0, 2, 1}.
void classifyQueueFamilies(const VkQueueFamilyProperties* families, uint32_t familyCount, uint32_t counts[3],
                           uint32_t indices[3])
{
    // Only the counts are cleared. The index of an absent class keeps its former value, so test
    // the count before using the index.
    counts[0] = counts[1] = counts[2] = 0;
    for (uint32_t i = 0; i < familyCount; ++i) {
        const VkQueueFlags flags = families[i].queueFlags;
        uint32_t queueClass;
        // Graphics without compute does not make a graphics family: such a family falls through to
        // the transfer class if it reports that bit, and is skipped otherwise.
        if ((flags & VK_QUEUE_GRAPHICS_BIT) && (flags & VK_QUEUE_COMPUTE_BIT))
            queueClass = KRX_VK_QUEUE_GRAPHICS;
        else if (flags & VK_QUEUE_COMPUTE_BIT)
            queueClass = KRX_VK_QUEUE_COMPUTE;
        else if (flags & VK_QUEUE_TRANSFER_BIT)
            queueClass = KRX_VK_QUEUE_TRANSFER;
        else
            continue;
        // Assigned, not summed: compute families of 8 and then 4 queues leave a count of 4, with
        // the index of the second.
        counts[queueClass] = families[i].queueCount;
        indices[queueClass] = i;
    }
}

uint32_t knownAdapterExtensions(const KRXVulkanAdapter& adapter, const char** names)
{
    uint32_t count = 0;
    // The second condition keeps the writes inside `names`. The pointers stored there are borrowed
    // from the adapter's extension array.
    for (uint32_t i = 0; i < arrayCount(adapter.extensions) && count < KRX_VULKAN_DEVICE_EXTENSION_COUNT; ++i) {
        if (isKnownDeviceExtension(adapter.extensions[i].extensionName))
            names[count++] = adapter.extensions[i].extensionName;
    }
    return count;
}

void gatherAdapter(KRXVulkanAdapter& adapter, VkInstance instance, VkPhysicalDevice physicalDevice,
                   PFN_vkGetInstanceProcAddr getInstanceProcAddr)
{
    const IKRXVulkanAPI& api = vulkanAPI();
    // The tables come first because the steps below call the driver through `instanceTable`.
    api.loadLoaderTable(getInstanceProcAddr, &adapter.loaderTable);
    api.loadInstanceTable(getInstanceProcAddr, instance, &adapter.instanceTable);
    adapter.physicalDevice = physicalDevice;
    // Fills `supported`, which the next two steps read to choose their chains. Run later, it would
    // leave the optional structures unchained and their values zero.
    gatherAdapterExtensions(adapter);
    gatherAdapterProperties(adapter);
    gatherAdapterFeatures(adapter);
    gatherAdapterQueues(adapter);
    gatherAdapterMemory(adapter);
}

void releaseAdapter(KRXVulkanAdapter& adapter)
{
    // The service is tested here, unlike in `adapterHeap`, so that teardown can pass over adapter
    // slots when there is no memory service.
    const KRXAllocator* heap = backendServices().memory ? backendServices().memory->heap : nullptr;
    if (!heap)
        return;
    arrayFree(heap, adapter.queueFamilies);
    arrayFree(heap, adapter.extensions);
}

KRXAdapterDesc describeAdapter(const KRXVulkanAdapter& adapter)
{
    const VkPhysicalDeviceProperties& properties = adapter.deviceProperties();
    KRXAdapterDesc desc{};
    desc.name = properties.deviceName;
    desc.vendorID = properties.vendorID;
    desc.deviceID = properties.deviceID;
    desc.driverVersion = properties.driverVersion;
    desc.graphicsQueueCount = std::min(adapter.queueCounts[KRX_VK_QUEUE_GRAPHICS], maxReportedQueues);
    desc.computeQueueCount = std::min(adapter.queueCounts[KRX_VK_QUEUE_COMPUTE], maxReportedQueues);
    desc.transferQueueCount = std::min(adapter.queueCounts[KRX_VK_QUEUE_TRANSFER], maxReportedQueues);
    return desc;
}

// `kind` decides which type `out` is taken for, so the caller must pass storage for that kind's
// whole record: one word for some, a full structure for others.
int32_t queryAdapterInfo(const KRXVulkanAdapter& adapter, uint32_t kind, void* out)
{
    const KRXVulkanFeatureBlock& f = adapter.features;
    const KRXVulkanAdapterProperties& p = adapter.properties;
    const VkPhysicalDeviceProperties& properties = adapter.deviceProperties();
    // Without the pipeline feature, the two ray limits below are answered as 0 whatever the
    // properties hold.
    const bool rayTracing = f.rayTracingPipeline.rayTracingPipeline != VK_FALSE;
    auto* words = static_cast<uint32_t*>(out);
    switch (kind) {
    case KRX_ADAPTER_INFO_FEATURES: {
        auto* features = static_cast<KRXAdapterFeatures*>(out);
        *features = {};
        features->rayTracingPipeline = adapterFlag(f.rayTracingPipeline.rayTracingPipeline);
        features->rayQuery = adapterFlag(f.rayQuery.rayQuery);
        features->geometryShader = adapterFlag(f.features2.features.geometryShader);
        features->tessellationShader = adapterFlag(f.features2.features.tessellationShader);
        features->meshShader = adapterFlag(f.meshShader.meshShader);
        features->taskShader = adapterFlag(f.meshShader.taskShader);
        features->sparseTextures2D = adapterFlag(f.features2.features.sparseResidencyImage2D);
        features->sparseTextures3D = adapterFlag(f.features2.features.sparseResidencyImage3D);
        // Derived from the memory types in `gatherAdapterMemory`, not from a Vulkan feature bit.
        features->transientTextures = adapter.transientAttachmentsAllowed ? 1 : 0;
        return 0;
    }
    // Vulkan gives this limit as nanoseconds per timestamp tick.
    case KRX_ADAPTER_INFO_TIMESTAMP_PERIOD:
        *static_cast<float*>(out) = properties.limits.timestampPeriod;
        return 0;
    case KRX_ADAPTER_INFO_MEMORY_HEAPS: {
        auto* heaps = static_cast<KRXAdapterHeaps*>(out);
        std::memset(heaps, 0, sizeof(*heaps));
        // Vulkan's own VK_MAX_MEMORY_HEAPS is also 16. Entries past the count stay zero from the
        // memset.
        heaps->count = std::min<uint32_t>(adapter.memoryProperties.memoryHeapCount, 16);
        for (uint32_t i = 0; i < heaps->count; ++i) {
            heaps->heaps[i].size = adapter.memoryProperties.memoryHeaps[i].size;
            heaps->heaps[i].deviceLocal =
                (adapter.memoryProperties.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) ? 1 : 0;
        }
        return 0;
    }
    case KRX_ADAPTER_INFO_MAX_RAY_RECURSION:
        *words = rayTracing ? p.rayTracingPipeline.maxRayRecursionDepth : 0;
        return 0;
    case KRX_ADAPTER_INFO_SPARSE_TILE_BYTES:
        *static_cast<uint64_t*>(out) = f.features2.features.sparseResidencyImage2D ? adapterSparseTileBytes : 0;
        return 0;
    case KRX_ADAPTER_INFO_SUBGROUP: {
        auto* subgroup = static_cast<KRXAdapterSubgroup*>(out);
        // These read zero when the swapchain extension is absent, since the subgroup structure is
        // chained only with it.
        subgroup->size = p.subgroup.subgroupSize;
        subgroup->supportedStages = p.subgroup.supportedStages;
        subgroup->supportedOperations = p.subgroup.supportedOperations;
        subgroup->quadOperationsInAllStages = p.subgroup.quadOperationsInAllStages;
        return 0;
    }
    case KRX_ADAPTER_INFO_TYPE: {
        // A type within the range is passed on unconverted, so the KRX values must number the
        // device types as Vulkan does. Anything outside becomes KRX_ADAPTER_OTHER.
        const uint32_t type = properties.deviceType;
        *words = (type >= KRX_ADAPTER_INTEGRATED && type <= KRX_ADAPTER_CPU) ? type : KRX_ADAPTER_OTHER;
        return 0;
    }
    case KRX_ADAPTER_INFO_DRIVER: {
        auto* driver = static_cast<KRXAdapterDriver*>(out);
        driver->driverID = p.driver.driverID;
        // The size is the destination's, so its arrays must not be longer than Vulkan's 256-byte
        // ones.
        std::memcpy(driver->name, p.driver.driverName, sizeof(driver->name));
        std::memcpy(driver->info, p.driver.driverInfo, sizeof(driver->info));
        return 0;
    }
    case KRX_ADAPTER_INFO_INT64_ATOMICS:
        // Two words are written: atomics on buffers, then atomics on shared memory.
        words[0] = adapterFlag(f.vulkan12.shaderBufferInt64Atomics);
        words[1] = adapterFlag(f.vulkan12.shaderSharedInt64Atomics);
        return 0;
    case KRX_ADAPTER_INFO_SHADER_INTERLOCK:
        // Three words are written: pixel, sample and shading rate interlock.
        words[0] = adapterFlag(f.fragmentShaderInterlock.fragmentShaderPixelInterlock);
        words[1] = adapterFlag(f.fragmentShaderInterlock.fragmentShaderSampleInterlock);
        words[2] = adapterFlag(f.fragmentShaderInterlock.fragmentShaderShadingRateInterlock);
        return 0;
    case KRX_ADAPTER_INFO_PAGEABLE_MEMORY:
        *words = adapterFlag(f.pageableDeviceLocalMemory.pageableDeviceLocalMemory);
        return 0;
    case KRX_ADAPTER_INFO_LIMITS:
        // Copies the whole VkPhysicalDeviceLimits, so the receiver must be built with the same
        // layout.
        std::memcpy(out, &properties.limits, sizeof(properties.limits));
        return 0;
    case KRX_ADAPTER_INFO_MAX_RAY_DISPATCH:
        *words = rayTracing ? p.rayTracingPipeline.maxRayDispatchInvocationCount : 0;
        return 0;
    // Judged by the limits, not the `wideLines` feature: a range of 1.0 to 8.0 answers 1, a range
    // of 1.0 to 1.0 answers 0.
    case KRX_ADAPTER_INFO_WIDE_LINES:
        *words = properties.limits.lineWidthRange[1] > properties.limits.lineWidthRange[0] ? 1 : 0;
        return 0;
    case KRX_ADAPTER_INFO_INDIRECT: {
        auto* indirect = static_cast<KRXAdapterIndirect*>(out);
        indirect->one = 1;
        indirect->drawIndirectCount = adapterFlag(f.vulkan12.drawIndirectCount);
        indirect->reserved[0] = 0;
        indirect->reserved[1] = 0;
        indirect->alsoOne = 1;
        return 0;
    }
    case KRX_ADAPTER_INFO_LUID: {
        uint64_t luid = 0;
        // The LUID bytes mean something only when the driver marks them valid; otherwise the
        // answer is 0. Vulkan's LUID is 8 bytes, which fills the uint64_t exactly.
        if (p.id.deviceLUIDValid)
            std::memcpy(&luid, p.id.deviceLUID, sizeof(luid));
        *static_cast<uint64_t*>(out) = luid;
        return 0;
    }
    case KRX_ADAPTER_INFO_UUID:
        std::memcpy(out, p.id.deviceUUID, VK_UUID_SIZE);
        return 0;
    case KRX_ADAPTER_INFO_VULKAN12_FEATURES:
        // The 47 booleans follow sType and pNext in declaration order.
        std::memcpy(out, &f.vulkan12.samplerMirrorClampToEdge, 47 * sizeof(VkBool32));
        return 0;
    case KRX_ADAPTER_INFO_VULKAN13_FEATURES:
        // Again a run of booleans in declaration order: 15 of them, 60 bytes in all.
        std::memcpy(out, &f.vulkan13.robustImageAccess, 15 * sizeof(VkBool32));
        return 0;
    case KRX_ADAPTER_INFO_UNSUPPORTED:
        std::memset(out, 0, 84);
        return -1;
    default:
        return -1;
    }
}

// Extent, mip levels, layers and sample count in `info` are not part of the query. A caller that
// cares compares them with the limits returned in `out`.
int32_t queryImageFormat(const KRXVulkanAdapter& adapter, const VkImageCreateInfo& info, VkImageFormatProperties2* out)
{
    if (!adapter.instanceTable.vkGetPhysicalDeviceImageFormatProperties2)
        return -1;
    VkPhysicalDeviceImageFormatInfo2 query{};
    query.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_IMAGE_FORMAT_INFO_2;
    query.format = info.format;
    query.type = info.imageType;
    query.tiling = info.tiling;
    query.usage = info.usage;
    query.flags = info.flags;
    VkImageFormatProperties2 local{};
    // Vulkan requires a structure to write to even when the caller wants just yes or no. A caller
    // that passes its own must have set its sType and pNext.
    if (!out) {
        local.sType = VK_STRUCTURE_TYPE_IMAGE_FORMAT_PROPERTIES_2;
        out = &local;
    }
    return adapter.instanceTable.vkGetPhysicalDeviceImageFormatProperties2(adapter.physicalDevice, &query, out) ==
                   VK_SUCCESS
               ? 0
               : -1;
}

} // namespace Zelk::KRX::Vulkan
