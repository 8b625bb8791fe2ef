// Buffers on a Vulkan device: creation with its memory (or imported memory, or a foreign
// buffer), persistent mapping, initial contents through staging memory, uploads, destruction
// after the GPU is done, and the release of staging allocations made on request.
#include <algorithm>
#include <cstring>

#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/services/SpinLock.h"
#include "krx/vulkan/utilities/BackendUtilities.h"
#include "krx/vulkan/resources/DescriptorPools.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/memory/DeviceMemoryPressure.h"
#include "krx/vulkan/resources/DeviceResources.h"
#include "krx/vulkan/submissions/DeviceUploadAllocator.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// Chain payloads (after the 16-byte header) only buffers read.
struct PersistentMapping {
    // The common header by which findElement finds the record in a description's chain;
    // createBuffer looks this one up as kind 4.
    KRXChainRecord header;
    // 0 and 1 ask for mapped memory written in sequence, 2 for mapped memory with random access.
    // createBuffer refuses other values.
    int32_t type;
    // One output pointer per renderer slot. createBuffer writes the mapped address through the
    // entry of its own device and skips a null entry.
    void** addresses[KRX_MAX_DEVICES];
};

// The interop types createBuffer accepts: a ready VkBuffer handle, or a file descriptor whose
// memory is imported. Other values end in an error line.
constexpr uint32_t interopBuffer = 0;
constexpr uint32_t interopOpaqueFd = 12;

// Records no barrier. The stages and accesses of the state are merged into the context's pending
// masks, so several copies can add up before the masks are used.
void addPendingState(KRXCommandContext& context, uint64_t state)
{
    const KRXVkBarrierState barrier =
        KRXVkEnums::translateResourceState(state, context.device->ignoredStateBits, nullptr);
    context.pendingStages |= barrier.stageMask;
    context.pendingAccess |= barrier.accessMask;
}

// The usage flags and offset alignment of a description's usage bits, in the order whose last
// alignment wins.
VkBufferUsageFlags bufferUsage(const KRXVulkanDevice& device, uint32_t usage, VkDeviceSize* alignment)
{
    const VkPhysicalDeviceLimits& limits = device.adapter->deviceProperties().limits;
    // Both transfer bits are set whatever the description asks for, because initial contents and
    // uploads reach the buffer through vkCmdCopyBuffer.
    VkBufferUsageFlags flags = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    *alignment = 1;
    // Each matching block below replaces the alignment instead of taking the larger one. A buffer
    // with usage 0x4 | 0x8, on a device with limits of 256 for uniform and 16 for storage buffers,
    // ends up with 16.
    if (usage & 0x4) {
        flags |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
        *alignment = limits.minUniformBufferOffsetAlignment;
    }
    if (usage & 0x1) {
        flags |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
        *alignment = limits.minTexelBufferOffsetAlignment;
    }
    if (usage & 0x2) {
        flags |= VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
        *alignment = limits.minTexelBufferOffsetAlignment;
    }
    if (usage & 0x8) {
        flags |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
        *alignment = limits.minStorageBufferOffsetAlignment;
    }
    if (usage & 0x20)
        flags |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (usage & 0x10)
        flags |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    // The mask 0x38 covers storage (0x8), index (0x10) and vertex (0x20) usage, the kinds that may
    // feed an acceleration structure build. A plain vertex buffer thus also gets a device address
    // and the storage flag, while its alignment stays as chosen above.
    if (device.extensions.flags[KRX_VK_EXT_ACCELERATION_STRUCTURE] && (usage & 0x38))
        flags |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT |
                 VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR |
                 VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (usage & 0x40)
        flags |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    *alignment = std::max<VkDeviceSize>(*alignment, 1);
    return flags;
}

// Concurrent sharing lets queues of different families use the buffer without ownership transfers.
// The info only points at the device's family array, so that array must stay unchanged until the
// buffer is created.
void fillSharing(const KRXVulkanDevice& device, VkBufferCreateInfo& info)
{
    if (device.familyCount > 1) {
        info.sharingMode = VK_SHARING_MODE_CONCURRENT;
        info.queueFamilyIndexCount = device.familyCount;
        info.pQueueFamilyIndices = device.families;
    } else {
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    }
}

// Imports an opaque file descriptor's memory into a new buffer; false after one error line.
bool importBufferMemory(KRXCommandContext& context, KRXVkBufferRecord& record, VkBufferCreateInfo info,
                        const KRXVkInteropElement& interop, const KRXVkImportParameters* parameters)
{
    const KRXVulkanDevice& device = *context.device;
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    VkExternalMemoryBufferCreateInfo external{};
    external.sType = VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_BUFFER_CREATE_INFO;
    external.handleTypes = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
    // The info was passed by value, so chaining a local structure to it does not leave the caller
    // with a dangling pointer.
    info.pNext = &external;
    vk.vkCreateBuffer(device.device, &info, nullptr, &record.buffer);
    // The descriptor travels in the low 32 bits of the 64-bit interop handle.
    const int fd = int(uint32_t(interop.handle));
    VkDeviceSize size = record.size;
    uint32_t memoryType = ~0u;
    // With an import parameters element, its size and memory type are used as given. Without one,
    // the size is the buffer's rounded size and the type is the first device-local one the
    // descriptor's type bits allow.
    if (parameters) {
        size = parameters->allocationSize;
        memoryType = parameters->memoryType;
    } else {
        VkMemoryFdPropertiesKHR properties{};
        properties.sType = VK_STRUCTURE_TYPE_MEMORY_FD_PROPERTIES_KHR;
        if (vk.vkGetMemoryFdPropertiesKHR)
            vk.vkGetMemoryFdPropertiesKHR(device.device, VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT, fd, &properties);
        memoryType = deviceLocalMemoryType(device, properties.memoryTypeBits);
        if (memoryType == ~0u)
            return false;
    }
    // The memory is stored in the record before binding, so if the bind fails, releaseBuffer still
    // finds both the buffer and the memory and queues them for destruction.
    record.importedMemory = importFdMemory(context, fd, size, memoryType, VK_NULL_HANDLE);
    if (!record.importedMemory)
        return false;
    if (vk.vkBindBufferMemory(device.device, record.buffer, record.importedMemory, interop.memoryOffset) !=
        VK_SUCCESS) {
        logVulkan(KRX_LOG_ERROR, "Error when binding external memory");
        return false;
    }
    return true;
}

// The initial contents of a new buffer, copied through staging memory. Data larger than the
// buffer is refused before anything is copied.
void uploadInitialContents(KRXCommandContext& context, const KRXVkBufferRecord& record, const KRXBufferDesc& desc)
{
    // If the chain holds several of these, plain data wins over strided data, and strided data
    // over an allocation the caller has already filled.
    const auto* data = findElement<KRXVkInitialData>(desc.chain, 0);
    const auto* strided = findElement<KRXVkStridedInitialData>(desc.chain, 1);
    const auto* staged = findElement<KRXVkStagedInitialData>(desc.chain, 2);
    if (!data && !strided && !staged)
        return;
    VkBuffer source = VK_NULL_HANDLE;
    uint64_t sourceOffset = 0;
    uint64_t copyBytes = desc.size;
    uint64_t stateAfter = 0;
    if (data || strided) {
        // The product is taken in 64 bits so that large row counts cannot wrap round and pass the
        // size test. Only the bytes of the rows count, not the source pitch: 3 rows of 100 bytes
        // need 300 bytes at any pitch.
        const uint64_t bytes = data ? data->size : uint64_t(strided->rowCount) * strided->rowBytes;
        if (bytes > desc.size) {
            logVulkan(KRX_LOG_ERROR, "unexpected buffer data size");
            return;
        }
        KRXVkStagingAllocation staging{};
        // The record's size is the description's size rounded up, so the staging range has room
        // for the data and the zeroed rest.
        allocateUploadStaging(context.slot, record.size, 0, &staging);
        if (!staging.mapped) {
            logVulkan(KRX_LOG_ERROR, "No staging memory for the initial contents of a buffer");
            return;
        }
        auto* destination = static_cast<uint8_t*>(staging.mapped);
        if (data) {
            std::memcpy(destination, data->data, bytes);
            stateAfter = data->stateAfter;
        } else {
            copyRows({strided->base, strided->offset, strided->rowCount, strided->rowBytes, strided->sourcePitch},
                     destination);
            stateAfter = strided->stateAfter;
        }
        // Short data is padded with zeros, because the copy covers the whole described size. For
        // 300 bytes of data in a buffer of 1000, the last 700 staging bytes are cleared.
        std::memset(destination + bytes, 0, desc.size - bytes);
        source = staging.buffer;
        sourceOffset = staging.offset;
    } else {
        // Here the bytes are already in staging memory, so nothing is written by the CPU. Only the
        // staged size is copied, and the rest of the buffer is not filled.
        if (!staged->allocation || !staged->allocation->buffer) {
            logVulkan(KRX_LOG_ERROR, "No staging memory for the initial contents of a buffer");
            return;
        }
        if (staged->size > desc.size) {
            logVulkan(KRX_LOG_ERROR, "unexpected buffer data size");
            return;
        }
        source = staged->allocation->buffer;
        sourceOffset = staged->offset;
        copyBytes = staged->size;
        stateAfter = staged->stateAfter;
    }
    // The state after the copy is added to the pending masks even when there turns out to be
    // nothing to copy.
    addPendingState(context, stateAfter);
    // Vulkan does not allow a copy region of size zero.
    if (!copyBytes)
        return;
    const VkBufferCopy region{sourceOffset, 0, copyBytes};
    context.device->deviceTable.vkCmdCopyBuffer(contextCommandBuffer(context), source, record.buffer, 1, &region);
}

} // namespace

namespace Zelk::KRX::Vulkan {

// Fills the record already reserved under the handle; without one, nothing happens. The usage bits
// give flags and alignment, then the chain decides between allocated, foreign and imported memory,
// and at the end the contents are copied. A failure is logged and can leave the record with a null
// buffer, which uploadBuffer and bufferDeviceAddress check for.
void createBuffer(KRXCommandContext& context, const KRXBufferDesc& desc, uint32_t handle)
{
    KRXVulkanDevice& device = *context.device;
    auto* record = findRecord<KRXVkBufferRecord>(device, handle, KRX_LAYERED_BUFFER);
    if (!record)
        return;
    // Counted before anything can fail. releaseBuffer counts destructions in the same way, without
    // looking at whether a buffer was made.
    ++device.statistics[KRX_VK_STAT_BUFFERS_CREATED];
    VkDeviceSize alignment = 1;
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.usage = bufferUsage(device, desc.usage, &alignment);
    fillSharing(device, info);
    // Rounds up to a multiple of the alignment, which bufferUsage keeps at 1 or more, so the
    // division is valid. A size of 100 with alignment 64 becomes (100 + 63) / 64 * 64 = 128.
    record->size = (desc.size + alignment - 1) / alignment * alignment;
    record->usage = info.usage;
    // Vulkan refuses a buffer of size 0, so an empty one is created with 1 byte while the record
    // keeps the size 0.
    info.size = std::max<VkDeviceSize>(record->size, 1);

    const auto* mapping = findElement<PersistentMapping>(desc.chain, 4);
    const auto* interop = findElement<KRXVkInteropElement>(desc.chain, 3);
    KRXGpuAllocationCreateInfo allocation{};
    allocation.usage = KRX_GPU_MEMORY_USAGE_AUTO_PREFER_DEVICE;
    if (mapping) {
        // A mapped buffer drops the preference for device memory, leaving the allocator free to
        // choose memory the host can reach.
        allocation.usage = KRX_GPU_MEMORY_USAGE_AUTO;
        if (mapping->type == 0 || mapping->type == 1) {
            allocation.flags = KRX_GPU_ALLOCATION_MAPPED | KRX_GPU_ALLOCATION_HOST_ACCESS_SEQUENTIAL_WRITE;
        } else if (mapping->type == 2) {
            allocation.flags = KRX_GPU_ALLOCATION_MAPPED | KRX_GPU_ALLOCATION_HOST_ACCESS_RANDOM;
        } else {
            logVulkan(KRX_LOG_ERROR, "Selected persistent buffer type is not supported");
            return;
        }
    }

    KRXGpuAllocationInfo allocationInfo{};
    if (!interop) {
        // The call inside is the allocator's overload, not this function. It writes straight into
        // the record, so the null test below tells whether creation worked.
        allocateUnderPressure(context, false, [&] {
            return createBuffer(device.allocator, info, allocation, alignment, &record->buffer, &record->allocation,
                                &allocationInfo);
        });
        // Only unmapped buffers are tagged with their record. The address of a mapped one is
        // handed to the caller below and would go stale if the buffer were moved.
        if (!record->buffer)
            logVulkan(KRX_LOG_ERROR, "Buffer creation failed (%llu bytes)", static_cast<unsigned long long>(info.size));
        else if (!mapping)
            setAllocationUserData(device.allocator, record->allocation, record); // movable by defragmentation
    } else if (interop->type == interopBuffer) {
        // The handle is taken over as it is. The foreign flag makes releaseBuffer leave the buffer
        // to its owner.
        record->buffer = VkBuffer(interop->handle);
        record->flags |= KRX_VK_BUFFER_FOREIGN;
    } else if (interop->type == interopOpaqueFd) {
        // When the import fails, the return also skips the mapped address, the debug name and the
        // initial contents.
        const auto* parameters = findElement<KRXVkImportParameters>(desc.chain, 11);
        if (!importBufferMemory(context, *record, info, *interop, parameters))
            return;
    } else {
        logVulkan(KRX_LOG_ERROR, "Selected interop resource type is not supported");
        return;
    }
    // The slot is tested before it indexes the array of addresses. On the interop paths
    // allocationInfo keeps its zeros, so the caller receives a null address.
    if (mapping && device.rendererSlot < KRX_MAX_DEVICES && mapping->addresses[device.rendererSlot])
        *mapping->addresses[device.rendererSlot] = allocationInfo.mappedData;
    setObjectDebugName(device, debugNameOf(desc.chain), handle, KRX_LAYERED_BUFFER, uint64_t(record->buffer),
                       VK_OBJECT_TYPE_BUFFER);
    if (record->buffer)
        uploadInitialContents(context, *record, desc);
}

// Bit i of typeBits allows memory type i, and the lowest allowed device-local index is returned.
// With bits 0b0110 and types 0 and 2 device-local, type 0 is not allowed, type 1 is not local, and
// the result is 2. ~0u means none was found, so callers must test for it before using the result
// as an index.
uint32_t deviceLocalMemoryType(const KRXVulkanDevice& device, uint32_t typeBits)
{
    const VkPhysicalDeviceMemoryProperties& memory = device.adapter->memoryProperties;
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if ((typeBits >> i & 1u) && (memory.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT))
            return i;
    }
    logVulkan(KRX_LOG_ERROR, "Unable to find a memory type with the required flags");
    return ~0u;
}

// On success Vulkan takes over the file descriptor, and the caller must not close it or import it
// again. The returned memory belongs to the caller.
VkDeviceMemory importFdMemory(KRXCommandContext& context, int fd, VkDeviceSize size, uint32_t memoryType,
                              VkImage dedicatedImage)
{
    const KRXVulkanDevice& device = *context.device;
    // Chained only when an image is given; importBufferMemory passes a null image and gets an
    // ordinary allocation.
    VkMemoryDedicatedAllocateInfo dedicated{};
    dedicated.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO;
    dedicated.image = dedicatedImage;
    VkImportMemoryFdInfoKHR import{};
    import.sType = VK_STRUCTURE_TYPE_IMPORT_MEMORY_FD_INFO_KHR;
    import.pNext = dedicatedImage ? &dedicated : nullptr;
    import.handleType = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
    import.fd = fd;
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.pNext = &import;
    allocate.allocationSize = size;
    allocate.memoryTypeIndex = memoryType;
    // A failed import leaves the descriptor with the caller, so the second attempt may use it.
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (allocateUnderPressure(context, false, [&] {
            return device.deviceTable.vkAllocateMemory(device.device, &allocate, nullptr, &memory);
        }) != VK_SUCCESS) {
        logVulkan(KRX_LOG_ERROR, "Error when creating external memory");
        return VK_NULL_HANDLE;
    }
    return memory;
}

// Vulkan requires the buffer to have been created with the shader device address usage. For
// buffers with a record, bufferUsage sets it only when acceleration structures are enabled and the
// usage has a bit of 0x38.
uint64_t bufferDeviceAddress(const KRXVulkanDevice& device, VkBuffer buffer)
{
    if (!buffer)
        return 0;
    VkBufferDeviceAddressInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO;
    info.buffer = buffer;
    return device.deviceTable.vkGetBufferDeviceAddress(device.device, &info);
}

// The result is 0 for handle 0, for a handle without a record and for a record whose buffer is
// null; the caller cannot tell these apart.
uint64_t getBufferDeviceAddress(const KRXVulkanDevice& device, uint32_t handle)
{
    if (!handle)
        return 0;
    const auto* record = findRecord<KRXVkBufferRecord>(device, handle, KRX_LAYERED_BUFFER);
    return record ? bufferDeviceAddress(device, record->buffer) : 0;
}

// Makes a buffer that has no record, so the caller owns both the buffer and its allocation and
// must destroy them. The usage is passed on unchanged: a caller that wants the address must
// include the device address bit itself.
VkResult createAddressableBuffer(KRXCommandContext& context, VkDeviceSize size, VkBufferUsageFlags usage,
                                 VkDeviceSize alignment, VkBuffer* buffer, KRXGpuAllocation** allocation)
{
    KRXVulkanDevice& device = *context.device;
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = std::max<VkDeviceSize>(size, 1);
    info.usage = usage;
    // Unlike createBuffer, this ignores the device's list of families, so use on a second queue
    // family needs an ownership transfer.
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    const KRXGpuAllocationCreateInfo wanted{0, KRX_GPU_MEMORY_USAGE_AUTO_PREFER_DEVICE, nullptr};
    // Both outputs are cleared at the start of each attempt, so no handle from an earlier one is
    // left behind.
    return allocateUnderPressure(context, false, [&] {
        *buffer = VK_NULL_HANDLE;
        *allocation = nullptr;
        KRXGpuAllocationInfo allocationInfo{};
        return createBuffer(device.allocator, info, wanted, std::max<VkDeviceSize>(alignment, 1), buffer, allocation,
                            &allocationInfo);
    });
}

// Makes host writes to mapped memory visible to the device. Coherent memory needs no flush, so the
// function returns early for it.
void flushStaging(const KRXVulkanDevice& device, VkDeviceMemory memory, uint32_t memoryType, uint64_t offset,
                  uint64_t size)
{
    const VkPhysicalDeviceMemoryProperties& properties = device.adapter->memoryProperties;
    if (properties.memoryTypes[memoryType].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)
        return;
    const VkDeviceSize atom = std::max<VkDeviceSize>(device.adapter->deviceProperties().limits.nonCoherentAtomSize, 1);
    VkMappedMemoryRange range{};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    range.memory = memory;
    // Vulkan wants the range on multiples of the atom size, so the start is rounded down and the
    // end up. With atom 64, offset 100 and size 50, the start is 64, the end is (150 + 63) / 64 *
    // 64 = 192 and the flushed size is 128.
    range.offset = offset / atom * atom;
    range.size = (offset + size + atom - 1) / atom * atom - range.offset;
    device.deviceTable.vkFlushMappedMemoryRanges(device.device, 1, &range);
}

void releaseConstantBufferSets(KRXCommandContext& context, KRXVkBufferRecord& record)
{
    const uint32_t pool = context.device->defaultDescriptorPoolHandle;
    // The count is tested first, so a buffer without sets never triggers the invalid handle
    // message. If the default pool is gone, the sets went with it and only the map has to be
    // cleared.
    if (record.constantBufferSets.count && checkDescriptorPool(*context.device, pool))
        hashMapForEach(record.constantBufferSets, [&](uint64_t, uint64_t set) {
            deferDescriptorSetReturn(context, pool, reinterpret_cast<VkDescriptorSet>(set));
        });
    hashMapClear(record.constantBufferSets);
}

// Queues everything the buffer owns on the context's slot, since submitted work may still use it,
// while the host arrays are freed at once. Views made on a foreign buffer are still destroyed,
// because they were created here.
void releaseBuffer(KRXCommandContext& context, KRXVkBufferRecord& record)
{
    KRXVulkanDevice& device = *context.device;
    ++device.statistics[KRX_VK_STAT_BUFFERS_DESTROYED];
    releaseConstantBufferSets(context, record);
    const KRXAllocator* heap = backendServices().memory->heap;
    for (uint32_t i = 0; i < arrayCount(record.views); ++i)
        deferDestroy(context.slot, KRX_DEFERRED_BUFFER_VIEW, uint64_t(record.views[i]));
    arrayFree(heap, record.views);
    arrayFree(heap, record.viewParams);
    if (!(record.flags & KRX_VK_BUFFER_FOREIGN)) {
        deferDestroy(context.slot, KRX_DEFERRED_BUFFER, uint64_t(record.buffer));
        // The tag is removed now, although the memory lives on until the slot finishes, because
        // the record it points to is about to be reset and may be reused.
        if (record.allocation)
            setAllocationUserData(device.allocator, record.allocation, nullptr);
        deferDestroy(context.slot, KRX_DEFERRED_ALLOCATION, reinterpret_cast<uint64_t>(record.allocation));
    }
    deferDestroy(context.slot, KRX_DEFERRED_DEVICE_MEMORY, uint64_t(record.importedMemory));
    // The reset comes last, after each handle has been queued and the arrays freed, as it forgets
    // them all.
    record = {};
}

// The 64-bit value is the address of a KRXUploadBuffer, and 0 is ignored. After this call the
// caller must not use the value again, because the structure is freed immediately.
void destroyStagingAllocation(KRXCommandContext& context, uint64_t allocation)
{
    auto* upload = reinterpret_cast<KRXUploadBuffer*>(allocation);
    const KRXAllocator* heap = backendServices().memory->heap;
    if (!upload)
        return;
    // The structure names the allocator it came from. Only those taken from the general heap are
    // released on request; any other is left alone, with one message per process.
    if (upload->memory != heap) {
        static bool reported = false;
        if (!reported) {
            reported = true;
            logVulkan(KRX_LOG_ERROR, "trying to delete an auto released staging allocation");
        }
        return;
    }
    // The GPU may still be reading from the buffer, so its handles wait for the slot. They are
    // queued by value, which allows the structure itself to be freed below.
    deferDestroy(context.slot, KRX_DEFERRED_BUFFER, uint64_t(upload->buffer));
    deferDestroy(context.slot, KRX_DEFERRED_ALLOCATION, reinterpret_cast<uint64_t>(upload->allocation));
    heap->release(heap->userData, upload);
}

void uploadBuffer(KRXCommandContext& context, const KRXBufferDataRecord& record, uint32_t immediate)
{
    const KRXVulkanDevice& device = *context.device;
    const auto* buffer = findRecord<KRXVkBufferRecord>(device, record.buffer, KRX_LAYERED_BUFFER);
    if (!buffer)
        return;
    const auto* upload = reinterpret_cast<const KRXUploadBuffer*>(record.allocation);
    if (!upload || !upload->buffer || !buffer->buffer) {
        logVulkan(KRX_LOG_ERROR, "Buffer upload without staging memory is skipped");
        return;
    }
    // Despite its name, this pair holds the buffer's states before and after the upload, not the
    // source of the data.
    const uint64_t before = record.source[0];
    const uint64_t after = record.source[1];
    // An immediate upload is framed by its own two transitions. Otherwise no barrier is recorded
    // here, the state before is not used, and the state after only joins the pending masks.
    if (immediate)
        transitionBuffer(context, before, KRX_STATE_COPY_DESTINATION);
    // The first member is the offset in the staging buffer, the second the offset in the
    // destination.
    const VkBufferCopy region{record.zero, record.offset, record.size};
    device.deviceTable.vkCmdCopyBuffer(contextCommandBuffer(context), upload->buffer, buffer->buffer, 1, &region);
    if (immediate)
        transitionBuffer(context, KRX_STATE_COPY_DESTINATION, after);
    else
        addPendingState(context, after);
}

// Views are cached in the buffer's record under its view lock, and the lambda makes one for
// parameters not seen before. The caller must not destroy the result: releaseBuffer queues the
// cached views for destruction.
VkBufferView getOrCreateBufferView(const KRXVulkanDevice& device, KRXVkBufferRecord& buffer,
                                   const KRXBufferView& params)
{
    auto equal = [](const KRXBufferView& a, const KRXBufferView& b) {
        // All four fields form the key. Parameters that differ only in passThrough get separate
        // views, although creation does not read that field.
        return a.offset == b.offset && a.size == b.size && a.passThrough == b.passThrough && a.format == b.format;
    };
    return cachedView(buffer.viewLock, buffer.viewParams, buffer.views, params, equal, [&] {
        VkBufferViewCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
        info.buffer = buffer.buffer;
        info.format = VkFormat(backendServices().pixelFormats->toVkFormat(params.format));
        info.offset = params.offset;
        // A size of 0 means everything from the offset to the end of the buffer.
        info.range = params.size ? params.size : VK_WHOLE_SIZE;
        VkBufferView view = VK_NULL_HANDLE;
        if (device.deviceTable.vkCreateBufferView(device.device, &info, nullptr, &view) != VK_SUCCESS) {
            logVulkan(KRX_LOG_ERROR, "Buffer view creation failed");
            return VkBufferView(VK_NULL_HANDLE);
        }
        return view;
    });
}

} // namespace Zelk::KRX::Vulkan
