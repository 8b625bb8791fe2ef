// Creating, adopting and destroying Vulkan devices.
#include <algorithm>
#include <bit>
#include <cstring>

#include "krx/ComponentManager.h"
#include "krx/services/Logger.h"
#include "krx/services/SpinLock.h"
#include "krx/vulkan/utilities/BackendUtilities.h"
#include "krx/vulkan/devices/VulkanDevice.h"
#include "krx/vulkan/resources/DeviceResources.h"
#include "krx/vulkan/resources/DescriptorPools.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/devices/DeviceOperations.h"
#include "krx/vulkan/memory/DeviceMemoryPressure.h"
#include "krx/vulkan/memory/MemoryTypes.h"
#include "krx/vulkan/pipelines/PipelineCache.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// Both creation paths refuse anything below 1.1. The 1.3 value goes to the allocator of devices
// created here and into the device info.
constexpr uint32_t deviceVulkan11 = VK_MAKE_API_VERSION(0, 1, 1, 0);
constexpr uint32_t deviceVulkan13 = VK_MAKE_API_VERSION(0, 1, 3, 0);
constexpr uint32_t deviceDefaultPoolSets = 1024;
// Upper bound of the listener array that reportDeviceLost keeps on the stack.
constexpr uint32_t deviceLostListenerMax = 256;

// Resource-state bits a device cannot express without the feature behind them.
constexpr uint64_t deviceRayTracingStateBit = 1ull << 10;
constexpr uint64_t deviceTaskShaderStateBit = 1ull << 11;
constexpr uint64_t deviceMeshShaderStateBit = 1ull << 12;
constexpr uint64_t deviceAccelerationStructureStateBit = 1ull << 23;

const KRXAllocator* deviceHeap()
{
    return backendServices().memory->heap;
}

// No constructor runs: the record types must be usable from all zero bytes, with null handles and
// counts of 0. Callers test the result for null and release it through deviceFree.
template <typename T>
T* deviceAllocateZeroed()
{
    return static_cast<T*>(allocateZeroed(*backendServices().memory, sizeof(T)));
}

// The size must be that of the record's own type, since that many bytes are wiped before the
// release. Null is accepted, which createDeviceFromVulkanDesc relies on when its adapter could not
// be allocated.
void deviceFree(void* record, size_t size)
{
    if (!record)
        return;
    std::memset(record, 0, size);
    deviceHeap()->release(deviceHeap()->userData, record);
}

// The adapter is only referred to here. Who frees it is settled later by the external mark:
// destroyDevice releases the adapter of an adopted device and leaves that of a created one in the
// back end state.
KRXVulkanDevice* newDeviceRecord(KRXVulkanAdapter* adapter, VkInstance instance)
{
    auto* device = deviceAllocateZeroed<KRXVulkanDevice>();
    if (!device)
        return nullptr;
    device->adapter = adapter;
    device->instance = instance;
    device->rendererSlot = KRX_VK_NO_RENDERER_SLOT;
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    spinLock->init(&device->requestLock);
    spinLock->init(&device->evictionLock);
    spinLock->init(&device->allocationLock);
    spinLock->init(&device->deferredCreationLock);
    return device;
}

// Switches off features the adapter may well support. It works on the device's own copy, so the
// adapter's record keeps the full set for the next device.
void forceCreationFeatures(KRXVulkanFeatureBlock& features)
{
    // Vulkan allows robustBufferAccess2 only together with robustBufferAccess, so clearing this
    // one means clearing the other below as well.
    features.features2.features.robustBufferAccess = VK_FALSE;
    features.vulkan12.bufferDeviceAddressCaptureReplay = VK_FALSE;
    features.vulkan12.bufferDeviceAddressMultiDevice = VK_FALSE;
    features.robustness2.robustBufferAccess2 = VK_FALSE;
    features.robustness2.robustImageAccess2 = VK_FALSE;
    // This feature and the next depend on features in other structures, multiview and primitive
    // fragment shading rate; left off, they add no such condition to device creation.
    features.meshShader.multiviewMeshShader = VK_FALSE;
    features.meshShader.primitiveFragmentShadingRateMeshShader = VK_FALSE;
    features.meshShader.meshShaderQueries = VK_FALSE;
    // Asks the AMD extension to permit allocations beyond the size of a heap.
    features.overallocation.overallocationBehavior = VK_MEMORY_OVERALLOCATION_BEHAVIOR_ALLOWED_AMD;
}

// A set bit marks a state to be left out on this device. With mesh shaders, ray tracing and
// acceleration structures but no task shaders, the result is bit 11 alone, 0x800.
uint64_t ignoredStateBitsOf(const KRXVulkanFeatureBlock& features)
{
    uint64_t bits = 0;
    if (!features.rayTracingPipeline.rayTracingPipeline)
        bits |= deviceRayTracingStateBit;
    if (!features.meshShader.taskShader)
        bits |= deviceTaskShaderStateBit;
    if (!features.meshShader.meshShader)
        bits |= deviceMeshShaderStateBit;
    if (!features.accelerationStructure.accelerationStructure)
        bits |= deviceAccelerationStructureStateBit;
    return bits;
}

// The device-local type with the fewest other properties (host-visible types come last).
uint32_t texturePoolMemoryType(const VkPhysicalDeviceMemoryProperties& properties)
{
    // A negative answer means no match; the maximum turns it into type 0, so the caller gets an
    // index in any case.
    return uint32_t(std::max(findBestMemoryType(properties, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT), 0));
}

// A type without properties, else the host-visible type of the largest heap, else the type
// closest to host-visible.
uint32_t evictionPoolMemoryType(const VkPhysicalDeviceMemoryProperties& properties)
{
    // The answer is a bit mask, and counting its trailing zeros gives the index: 0b0100 becomes
    // type 2. A mask of 0 means there is no such type.
    if (const uint32_t bare = firstTypeWithoutFlags(properties))
        return uint32_t(std::countr_zero(bare));
    const int32_t largest = findLargestHeapMemoryType(properties, 0, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    if (largest >= 0)
        return uint32_t(largest);
    return uint32_t(std::max(findBestMemoryType(properties, 0, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT), 0));
}

// A pool is tied to one memory type, but which types an image accepts is known only from an actual
// image. So a probe image is created, asked for its requirements and destroyed without memory ever
// being bound to it. A failure is logged and device creation goes on with the pool left null.
void createExportableImagePool(KRXVulkanDevice& device)
{
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    VkImageCreateInfo probe{};
    probe.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    probe.imageType = VK_IMAGE_TYPE_2D;
    probe.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    probe.extent = {1024, 1024, 1};
    probe.mipLevels = 1;
    probe.arrayLayers = 1;
    probe.samples = VK_SAMPLE_COUNT_1_BIT;
    probe.tiling = VK_IMAGE_TILING_OPTIMAL;
    // The allowed memory types can depend on usage, format and tiling, so changing any of these
    // can change the type the pool is made with.
    probe.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    probe.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    probe.initialLayout = VK_IMAGE_LAYOUT_PREINITIALIZED;
    VkImage image = VK_NULL_HANDLE;
    uint32_t memoryType = 0;
    VkResult result = vk.vkCreateImage(device.device, &probe, nullptr, &image);
    if (result == VK_SUCCESS) {
        VkMemoryRequirements requirements{};
        vk.vkGetImageMemoryRequirements(device.device, image, &requirements);
        // The requirements are already copied out, so the probe can go before the type search,
        // whatever that search answers.
        vk.vkDestroyImage(device.device, image, nullptr);
        KRXGpuAllocationCreateInfo info{};
        info.usage = KRX_GPU_MEMORY_USAGE_AUTO_PREFER_DEVICE;
        result = findMemoryTypeIndex(device.allocator, requirements.memoryTypeBits, info, &memoryType);
    }
    // The result holds the failure of either step: the image creation, or the type search that ran
    // only if the image was made.
    if (result != VK_SUCCESS) {
        logVulkan(KRX_LOG_ERROR, "Can't find memory type for external images");
        return;
    }
    // Filled in the device record and not on the stack, so that the address handed to the pool
    // stays valid as long as the device does.
    device.exportAllocateInfo.sType = VK_STRUCTURE_TYPE_EXPORT_MEMORY_ALLOCATE_INFO;
    device.exportAllocateInfo.handleTypes = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
    device.exportablePool = createGpuPool(device.allocator, memoryType, &device.exportAllocateInfo);
    if (!device.exportablePool)
        logVulkan(KRX_LOG_ERROR, "vmaCreatePool failed");
}

// The allocator, its three pools and the object pool.
void createDeviceMemory(KRXVulkanDevice& device, uint32_t apiVersion)
{
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    KRXGpuAllocatorDesc desc{};
    // The allocator's options follow what the device was created with. Asking for device addresses
    // without the feature enabled would break Vulkan's rules for memory allocation.
    if (device.features.vulkan12.bufferDeviceAddress)
        desc.flags |= KRX_GPU_ALLOCATOR_BUFFER_DEVICE_ADDRESS;
    if (device.extensions.flags[KRX_VK_EXT_MEMORY_BUDGET])
        desc.flags |= KRX_GPU_ALLOCATOR_MEMORY_BUDGET;
    desc.apiVersion = apiVersion;
    desc.physicalDevice = device.adapter->physicalDevice;
    desc.device = device.device;
    // Filled by position, so the order has to match the members of the function table. The memory
    // properties query is the one entry taken from the instance table.
    desc.functions = {vk.vkAllocateMemory,
                      vk.vkFreeMemory,
                      vk.vkMapMemory,
                      vk.vkUnmapMemory,
                      vk.vkCreateBuffer,
                      vk.vkDestroyBuffer,
                      vk.vkGetBufferMemoryRequirements,
                      vk.vkBindBufferMemory,
                      device.instanceTable.vkGetPhysicalDeviceMemoryProperties2,
                      vk.vkCreateImage,
                      vk.vkDestroyImage,
                      vk.vkGetImageMemoryRequirements,
                      vk.vkBindImageMemory};
    desc.memoryProperties = device.adapter->memoryProperties;
    device.allocator = createGpuAllocator(desc);

    const VkPhysicalDeviceMemoryProperties& memory = device.adapter->memoryProperties;
    // The chosen type is kept beside its pool, as is the eviction type below, so both can be read
    // later without a new search.
    device.promotionMemoryType = texturePoolMemoryType(memory);
    device.texturePool = createGpuPool(device.allocator, device.promotionMemoryType, nullptr);
    device.evictionMemoryType = evictionPoolMemoryType(memory);
    device.evictionPool = createGpuPool(device.allocator, device.evictionMemoryType, nullptr);
    createExportableImagePool(device);
    // The sparse page pool is given the allocator and the texture pool, so both must exist by now.
    // Destruction goes the other way round.
    initSparsePagePool(&device.sparsePool, deviceHeap(), device.allocator, device.texturePool);

    // The adapter supplies three family indices for an array of four; the last entry stays 0.
    uint32_t families[4] = {};
    std::copy_n(device.adapter->queueFamilyIndices, 3, families);
    device.objectPool = createObjectPool(&device.deviceTable, device.instance, device.device, device.allocator, families);
}

// Each queue has two timelines, both starting at 0. destroyDevice destroys them for as many queues
// as the class counts, so the count and the semaphores must agree.
void createQueueTimelines(KRXVulkanDevice& device, KRXQueueRecord& queue)
{
    createTimelineSemaphore(device, 0, &queue.timeline);
    createTimelineSemaphore(device, 0, &queue.sparseTimeline);
}

// The two device-wide set layouts, the default descriptor pool record and the default sampler.
void createDefaultObjects(KRXVulkanDevice& device)
{
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    VkDescriptorSetLayoutBinding binding{};
    binding.binding = 0;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_ALL;
    VkDescriptorSetLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layout.bindingCount = 1;
    layout.pBindings = &binding;
    vk.vkCreateDescriptorSetLayout(device.device, &layout, nullptr, &device.constantBufferSetLayout);
    // The create info is used a second time with the binding taken out, which gives a layout with
    // no bindings.
    layout.bindingCount = 0;
    layout.pBindings = nullptr;
    vk.vkCreateDescriptorSetLayout(device.device, &layout, nullptr, &device.emptySetLayout);

    // The first pool of a device has index 1 and generation 0; its Vulkan pools come on demand.
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1};
    // The pool size of one dynamic uniform buffer per set mirrors the layout created above, so
    // that layout has to exist first and the two must change together.
    device.defaultDescriptorPoolHandle = createDescriptorPool(device, device.constantBufferSetLayout, 1, &size,
                                                              deviceDefaultPoolSets, updateAfterBindPoolFlags(device));

    // The level-of-detail limits stay 0 from the initialisation, so this sampler reads only the
    // base mip level. Comparison is off, so the compare operation has no effect.
    VkSamplerCreateInfo sampler{};
    sampler.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    sampler.magFilter = VK_FILTER_NEAREST;
    sampler.minFilter = VK_FILTER_NEAREST;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    sampler.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.maxAnisotropy = 1.0f;
    sampler.compareOp = VK_COMPARE_OP_NEVER;
    sampler.borderColor = VK_BORDER_COLOR_INT_OPAQUE_BLACK;
    vk.vkCreateSampler(device.device, &sampler, nullptr, &device.defaultSampler);
}

// Steps shared by both creation paths once the VkDevice and its tables exist.
void finishDevice(KRXVulkanDevice& device)
{
    createDefaultObjects(device);
    // Both creation paths must have settled the device's features before they come here, since the
    // bits are derived from them.
    device.ignoredStateBits = ignoredStateBitsOf(device.features);
    // Slots receive pointers into the device record and to its allocator and object pool, so
    // createDeviceMemory must have run. The record is also passed along with reportDeviceLost,
    // which gets it back as its argument.
    for (KRXSubmissionSlot& slot : device.slots)
        initSubmissionSlot(&slot, &device.instanceTable, &device.deviceTable, device.instance, device.device,
                           device.allocator, device.objectPool, reportDeviceLost, &device);
    initDeviceObject(device);
    fillRendererInterface(device);
}

// Null data with size 0 makes an empty cache. The ownership mark set at the end is what lets
// destroyDevice destroy this cache while leaving one supplied by the host alone.
void createPipelineCache(KRXVulkanDevice& device, const void* data, uint64_t size)
{
    VkPipelineCacheCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    info.initialDataSize = size_t(size);
    info.pInitialData = data;
    device.deviceTable.vkCreatePipelineCache(device.device, &info, nullptr, &device.pipelineCache);
    device.ownsPipelineCache = 1;
}

// Takes the device apart in dependency order: the GPU is drained, users of pools go before the
// pools, the pools before the allocator, and the VkDevice and the record come last. An adopted
// device loses only what the back end added to it; its VkDevice stays with the host.
void destroyDevice(KRXVulkanDevice& device)
{
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    // Vulkan forbids destroying objects that pending work still uses, and the steps below depend
    // on this wait.
    vk.vkDeviceWaitIdle(device.device);
    // Comes while the pipeline cache still exists; further down it may be destroyed.
    writePipelineCacheFile(device);
    for (KRXQueueClass& queueClass : device.queueClasses) {
        for (uint32_t i = 0; i < queueClass.count; ++i) {
            vk.vkDestroySemaphore(device.device, queueClass.queues[i].timeline, nullptr);
            vk.vkDestroySemaphore(device.device, queueClass.queues[i].sparseTimeline, nullptr);
        }
    }
    vk.vkDestroyDescriptorSetLayout(device.device, device.constantBufferSetLayout, nullptr);
    vk.vkDestroyDescriptorSetLayout(device.device, device.emptySetLayout, nullptr);
    // The device is idle: whatever a slot still holds is released before its lists go, and
    // before the descriptor pools its set returns go to.
    for (KRXSubmissionSlot& slot : device.slots) {
        // Frees what the slot still holds, and the next call frees the slot's own lists. Swapped,
        // there would be no lists left to walk.
        releaseSlotResources(&slot);
        freeSubmissionSlot(&slot);
    }
    destroyDescriptorPools(device);
    destroyObjectPool(device.objectPool);
    destroyPipelineVariants(device);
    // The handles are destroyed first, since freeing the array releases only the memory that holds
    // them.
    for (uint32_t i = 0; i < arrayCount(device.renderPasses); ++i)
        vk.vkDestroyRenderPass(device.device, device.renderPasses[i], nullptr);
    arrayFree(deviceHeap(), device.renderPasses);
    arrayFree(deviceHeap(), device.renderPassKeys);
    arrayFree(deviceHeap(), device.vertexLayoutHashes);
    arrayFree(deviceHeap(), device.pendingBackBuffers);
    arrayFree(deviceHeap(), device.vertexLayouts);
    freeEvictionState(device);
    vk.vkDestroySampler(device.device, device.defaultSampler, nullptr);
    // This pool was set up on top of the texture pool, so it goes before it.
    destroySparsePagePool(&device.sparsePool);
    arrayFree(deviceHeap(), device.sparseUsage);
    destroyGpuPool(device.allocator, device.texturePool);
    destroyGpuPool(device.allocator, device.evictionPool);
    destroyGpuPool(device.allocator, device.exportablePool);
    // The three pools were made from this allocator, so it is destroyed after them.
    destroyGpuAllocator(device.allocator);
    if (device.ownsPipelineCache)
        vk.vkDestroyPipelineCache(device.device, device.pipelineCache, nullptr);
    // An adopted device has an adapter record of its own, allocated for it alone, but borrows the
    // VkDevice. A created device is the reverse: it owns the VkDevice and points at an adapter in
    // the back end state.
    if (device.external) {
        releaseAdapter(*device.adapter);
        deviceFree(device.adapter, sizeof(KRXVulkanAdapter));
    } else {
        vk.vkDestroyDevice(device.device, nullptr);
    }
    // The function table used above lies inside this record, so the record goes last, after the
    // final call through the table.
    deviceFree(&device, sizeof(KRXVulkanDevice));
}

} // namespace

namespace Zelk::KRX::Vulkan {

// The type structure in the chain is what makes this a timeline; without it vkCreateSemaphore
// gives a binary semaphore, which has no initial value.
VkResult createTimelineSemaphore(const KRXVulkanDevice& device, uint64_t initialValue, VkSemaphore* out)
{
    VkSemaphoreTypeCreateInfo type{};
    type.sType = VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO;
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    type.initialValue = initialValue;
    VkSemaphoreCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    info.pNext = &type;
    return device.deviceTable.vkCreateSemaphore(device.device, &info, nullptr, out);
}

// Null gives null, so destroyDevices and nativeHandleRecord can pass a device on without testing
// it first.
KRXVulkanDevice* vulkanDevice(KRXDevice* device)
{
    return device ? static_cast<KRXVulkanDevice*>(device->userData) : nullptr;
}

// Creates a VkDevice on a listed adapter and builds the record around it. The steps run from the
// checks through queues, extensions and features to the VkDevice, its function table, memory,
// pipeline cache and timelines, and end in finishDevice. Each failure that is tested gives null
// and frees what was made up to that point.
KRXDevice* createDevice(const KRXDeviceDesc* desc)
{
    if (!ensureInstance())
        return nullptr;
    KRXVulkanBackendState& state = backendState();
    // With no adapters listed the count is 0 and index 0 is refused too.
    if (desc->adapterIndex >= state.adapterCount) {
        logVulkan(KRX_LOG_ERROR, "Device creation failed for adapter index %u, adapter count is %u",
                  desc->adapterIndex, state.adapterCount);
        return nullptr;
    }
    KRXVulkanAdapter& adapter = state.adapters[desc->adapterIndex];
    if (adapter.deviceProperties().apiVersion < deviceVulkan11) {
        logVulkan(KRX_LOG_ERROR, "Vulkan 1.1 is required");
        return nullptr;
    }
    KRXVulkanDevice* device = newDeviceRecord(&adapter, state.instance);
    if (!device)
        return nullptr;
    device->adapterIndex = desc->adapterIndex;

    const uint32_t wanted[3] = {desc->graphicsQueueCount, desc->computeQueueCount, desc->transferQueueCount};
    // The queue infos keep pointers into this array until vkCreateDevice has run, so it lives
    // outside the loop.
    float priorities[3][KRX_VK_QUEUES_PER_CLASS];
    VkDeviceQueueCreateInfo queueInfos[3]{};
    uint32_t queueInfoCount = 0;
    for (uint32_t c = 0; c < 3; ++c) {
        KRXQueueClass& queueClass = device->queueClasses[c];
        // The smallest of request, adapter and record capacity wins: asking for 4 queues where the
        // adapter has 2 gives at most 2, without an error.
        queueClass.count = std::min({wanted[c], adapter.queueCounts[c], KRX_VK_QUEUES_PER_CLASS});
        queueClass.family = adapter.queueFamilyIndices[c];
        // Vulkan does not accept a queue info with a count of 0. The family is recorded all the
        // same.
        if (!queueClass.count)
            continue;
        std::fill_n(priorities[c], queueClass.count, 1.0f);
        // Infos are packed while priorities stay indexed by class. With graphics and transfer
        // queues but no compute queue, transfer uses info 1 and priorities[2].
        VkDeviceQueueCreateInfo& info = queueInfos[queueInfoCount++];
        info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        info.queueFamilyIndex = queueClass.family;
        info.queueCount = queueClass.count;
        info.pQueuePriorities = priorities[c];
    }

    const char* extensionNames[KRX_VULKAN_DEVICE_EXTENSION_COUNT];
    const uint32_t extensionCount = knownAdapterExtensions(adapter, extensionNames);
    device->extensions = adapter.supported; // the flags of exactly these names
    device->features = adapter.features;
    // The chain is linked over the device's own copy, so what is requested from Vulkan is also
    // what ignoredStateBitsOf and createDeviceMemory later read.
    VkPhysicalDeviceFeatures2* chain = linkFeatureChain(device->features, device->extensions);
    forceCreationFeatures(device->features);

    VkDeviceCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    createInfo.pNext = chain;
    createInfo.queueCreateInfoCount = queueInfoCount;
    createInfo.pQueueCreateInfos = queueInfos;
    createInfo.enabledExtensionCount = extensionCount;
    createInfo.ppEnabledExtensionNames = extensionNames;
    if (adapter.instanceTable.vkCreateDevice(adapter.physicalDevice, &createInfo, nullptr, &device->device) !=
        VK_SUCCESS) {
        logVulkan(KRX_LOG_ERROR, "Device creation failed. Adapter index: %u", desc->adapterIndex);
        // Only the record exists at this point, and the adapter belongs to the back end state, so
        // nothing else is freed.
        deviceFree(device, sizeof(KRXVulkanDevice));
        return nullptr;
    }
    logVulkan(KRX_LOG_INFO, "%s device created on adapter %u", "Vulkan", desc->adapterIndex);

    device->instanceTable = adapter.instanceTable;
    backendServices().vulkanAPI->loadDeviceTable(adapter.instanceTable.vkGetDeviceProcAddr, device->device,
                                                 &device->deviceTable);
    // Timeline semaphores became core in Vulkan 1.2, while the version check above admits 1.1. The
    // loaded entry point is therefore what decides, and the queue timelines cannot be made without
    // it.
    if (!device->deviceTable.vkGetSemaphoreCounterValue) {
        logVulkan(KRX_LOG_ERROR, "Vulkan timeline semaphores are not available. Adapter index: %u",
                  desc->adapterIndex);
        // Nothing has been created from the device yet, so destroying it and freeing the record
        // undoes everything. The table is tested because the lookup may have left this entry null
        // as well.
        if (device->deviceTable.vkDestroyDevice)
            device->deviceTable.vkDestroyDevice(device->device, nullptr);
        deviceFree(device, sizeof(KRXVulkanDevice));
        return nullptr;
    }
    createDeviceMemory(*device, deviceVulkan13);

    void* cacheFile = nullptr;
    uint64_t cacheSize = 0;
    // The data may lie in a heap block, which then comes back in cacheFile. vkCreatePipelineCache
    // reads the data during the call, so the block is released right after it.
    const void* cacheData = loadInitialPipelineCacheData(desc->initialPipelineCacheSize, desc->initialPipelineCacheData,
                                                         adapter.deviceProperties(), &cacheFile, &cacheSize);
    createPipelineCache(*device, cacheData, cacheSize);
    if (cacheFile)
        deviceHeap()->release(deviceHeap()->userData, cacheFile);

    for (uint32_t c = 0; c < 3; ++c) {
        KRXQueueClass& queueClass = device->queueClasses[c];
        if (!queueClass.count)
            continue;
        // Families of classes without queues are left out, so the list has no gaps and familyCount
        // can be below 3.
        device->families[device->familyCount++] = queueClass.family;
        for (uint32_t q = 0; q < queueClass.count; ++q) {
            device->deviceTable.vkGetDeviceQueue(device->device, queueClass.family, q, &queueClass.queues[q].queue);
            createQueueTimelines(*device, queueClass.queues[q]);
        }
    }
    finishDevice(*device);
    // The caller gets the object embedded in the record; vulkanDevice leads from it back to the
    // record through the user data.
    return &device->object;
}

void createDevices(uint32_t count, const KRXDeviceDesc* descs, KRXDevice** out)
{
    // One failed creation leaves null at its own index and does not stop the others.
    std::fill_n(out, count, nullptr);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = createDevice(&descs[i]);
}

void destroyDevices(uint32_t count, KRXDevice* const* devices)
{
    for (uint32_t i = 0; i < count; ++i) {
        // Null entries are skipped, so the output of createDevices can be passed here even when
        // some creations failed.
        if (KRXVulkanDevice* device = vulkanDevice(devices[i]))
            destroyDevice(*device);
    }
}

// Adopts a VkDevice the host has made. Extensions, features and version are taken from the host's
// create infos, since Vulkan offers no way to ask a device what it was created with. The infos
// must therefore describe the device truthfully. The output stays null on the failures tested
// here.
void createDeviceFromVulkanDesc(const KRXVulkanDeviceDesc2* desc, KRXDevice** out)
{
    *out = nullptr;
    // The application info is required because the API version is read from it below.
    if (!desc->instanceCreateInfo || !desc->instanceCreateInfo->pApplicationInfo) {
        logVulkan(KRX_LOG_ERROR, "KRXVulkanDeviceDesc2 requires valid VkInstanceCreateInfo");
        return;
    }
    if (!desc->deviceCreateInfo) {
        logVulkan(KRX_LOG_ERROR, "KRXVulkanDeviceDesc2 requires valid VkDeviceCreateInfo");
        return;
    }
    const uint32_t apiVersion = desc->instanceCreateInfo->pApplicationInfo->apiVersion;
    if (apiVersion < deviceVulkan11) {
        logVulkan(KRX_LOG_ERROR, "Vulkan 1.1 is required");
        return;
    }
    auto* adapter = deviceAllocateZeroed<KRXVulkanAdapter>();
    // The record is tried only when the adapter was allocated, so a null device covers both
    // failures, and deviceFree accepts the null adapter.
    KRXVulkanDevice* device = adapter ? newDeviceRecord(adapter, desc->instance) : nullptr;
    if (!device) {
        deviceFree(adapter, sizeof(KRXVulkanAdapter));
        return;
    }
    // This adapter is filled for the one device and is not part of the back end's list;
    // destroyDevice releases it along with the device.
    gatherAdapter(*adapter, desc->instance, desc->physicalDevice, desc->getInstanceProcAddr);
    // From here on the VkDevice counts as the host's, and destroyDevice will not destroy it.
    device->external = 1;
    device->device = desc->device;
    device->instanceTable = adapter->instanceTable;
    backendServices().vulkanAPI->loadDeviceTable(adapter->instanceTable.vkGetDeviceProcAddr, device->device,
                                                 &device->deviceTable);

    const VkDeviceCreateInfo& deviceInfo = *desc->deviceCreateInfo;
    // The parsed flags must be in place before createDeviceMemory, which looks up the memory
    // budget extension in them; the same holds for the features copied next.
    parseDeviceExtensionNames(deviceInfo.ppEnabledExtensionNames, deviceInfo.enabledExtensionCount,
                              device->extensions);
    copyFeatureChain(deviceInfo.pNext, device->features);
    // The allocator gets the version the host declared, where createDevice passes 1.3.
    createDeviceMemory(*device, apiVersion);
    // The host's cache is used without setting the ownership mark, so it outlives this device.
    if (desc->pipelineCache)
        device->pipelineCache = desc->pipelineCache;
    else
        createPipelineCache(*device, nullptr, 0);

    const VkQueue queues[3] = {desc->graphicsQueue, desc->computeQueue, desc->transferQueue};
    for (uint32_t c = 0; c < 3; ++c) {
        KRXQueueClass& queueClass = device->queueClasses[c];
        queueClass.family = adapter->queueFamilyIndices[c];
        // The family is listed when the adapter has queues of the class, even if the host gave
        // none; createDevice lists only classes it takes queues from.
        if (adapter->queueCounts[c])
            device->families[device->familyCount++] = queueClass.family;
        if (!queues[c])
            continue;
        // The host passes at most one queue per class. A class without one keeps a count of 0 and
        // gets no timelines, which is what destroyDevice expects.
        queueClass.count = 1;
        queueClass.queues[0].queue = queues[c];
        createQueueTimelines(*device, queueClass.queues[0]);
    }
    finishDevice(*device);
    *out = &device->object;
}

// For a host that has only handles: it builds create infos as if the device had been made with the
// known extensions and the features the adapter supports, then goes through
// createDeviceFromVulkanDesc. A device created with less would be described wrongly, so this path
// suits hosts that enable that full set.
void createDeviceFromVulkanHandles(const KRXVulkanDeviceDesc* desc, KRXDevice** out)
{
    *out = nullptr;
    if (desc->apiVersion < deviceVulkan11) {
        logVulkan(KRX_LOG_ERROR, "Vulkan 1.1 is required");
        return;
    }
    auto* adapter = deviceAllocateZeroed<KRXVulkanAdapter>();
    if (!adapter)
        return;
    // This adapter serves only to write the description. The call below gathers another one, which
    // the device keeps.
    gatherAdapter(*adapter, desc->instance, desc->physicalDevice, desc->getInstanceProcAddr);

    // How the back end assumes the host made its objects. Nothing reads the instance's
    // extensions, so the instance description carries the application info alone.
    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "";
    application.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
    application.pEngineName = "";
    application.engineVersion = VK_MAKE_VERSION(1, 0, 0);
    application.apiVersion = desc->apiVersion;
    VkInstanceCreateInfo instanceInfo{};
    instanceInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instanceInfo.pApplicationInfo = &application;

    const char* extensionNames[KRX_VULKAN_DEVICE_EXTENSION_COUNT];
    // A local copy is linked into the chain and has to live until the call below has read it.
    KRXVulkanFeatureBlock features = adapter->features;
    VkDeviceCreateInfo deviceInfo{};
    deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    deviceInfo.enabledExtensionCount = knownAdapterExtensions(*adapter, extensionNames);
    deviceInfo.ppEnabledExtensionNames = extensionNames;
    deviceInfo.pNext = linkFeatureChain(features, adapter->supported);

    KRXVulkanDeviceDesc2 full{};
    full.getInstanceProcAddr = desc->getInstanceProcAddr;
    full.instanceCreateInfo = &instanceInfo;
    full.instance = desc->instance;
    full.deviceCreateInfo = &deviceInfo;
    full.device = desc->device;
    full.physicalDevice = desc->physicalDevice;
    full.graphicsQueue = desc->graphicsQueue;
    full.computeQueue = desc->computeQueue;
    full.transferQueue = desc->transferQueue;
    full.pipelineCache = desc->pipelineCache;
    // The description points at locals and at the temporary adapter, so the adapter is released
    // only after the call. Success and failure need the same clean-up, and a failure shows as null
    // in the output.
    createDeviceFromVulkanDesc(&full, out);
    releaseAdapter(*adapter);
    deviceFree(adapter, sizeof(KRXVulkanAdapter));
}

// The device must not be null here, as the record is used without a test.
void getVulkanDeviceInfo(KRXDevice* object, KRXVulkanDeviceInfo* out)
{
    const KRXVulkanDevice& device = *vulkanDevice(object);
    *out = {};
    out->getInstanceProcAddr = device.adapter->loaderTable.vkGetInstanceProcAddr;
    out->apiVersion = deviceVulkan13;
    out->instance = device.instance;
    out->physicalDevice = device.adapter->physicalDevice;
    out->device = device.device;
    VkQueue* queues[3] = {&out->graphicsQueue, &out->computeQueue, &out->transferQueue};
    // The count is checked first, so a class without queues reports null. Further queues of a
    // class are not reported.
    for (uint32_t c = 0; c < 3; ++c)
        *queues[c] = device.queueClasses[c].count ? device.queueClasses[c].queues[0].queue : VK_NULL_HANDLE;
    out->pipelineCache = device.pipelineCache;
}

// Takes an untyped pointer because it is registered with the submission slots as a callback; the
// pointer must be the device record that finishDevice passed.
void reportDeviceLost(void* record)
{
    auto& device = *static_cast<KRXVulkanDevice*>(record);
    if (device.lost)
        return;
    // Set before the listeners run, so a listener that triggers another report returns at the test
    // above, and each listener hears of the loss once.
    device.lost = 1;
    const IKRXComponentManager* manager = backendServices().manager;
    void* listeners[deviceLostListenerMax];
    // The answer is capped at the array size: if 300 were reported, 256 entries would be read.
    const uint32_t count = std::min(manager->getListeners("IKRXDeviceLostInterface", deviceLostListenerMax, listeners),
                                    deviceLostListenerMax);
    // The event lives on this stack frame, so a listener must copy what it wants to keep after its
    // callback returns.
    const KRXDeviceLostEvent event{&device, device.rendererSlot, 0};
    for (uint32_t i = 0; i < count; ++i) {
        const auto* listener = static_cast<const KRXDeviceLostListener*>(listeners[i]);
        if (listener->callback)
            listener->callback(listener->userData, &event);
    }
}

} // namespace Zelk::KRX::Vulkan
