// Upload buffers of a submission, tracked until its slot is released.
#include "krx/vulkan/submissions/DeviceUploadAllocator.h"

#include <cstring>

#include "krx/services/SpinLock.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

// Hands out mapped transfer-source buffers through a table of function pointers and destroys the
// tracked ones together. A request enters through the table with the context as user data and
// becomes a record whose pointer serves as a 64-bit handle; that handle later yields the mapped
// address. The context's two parallel arrays carry tracked buffers and their allocations to the
// final release, which also frees the allocator object, so neither the table nor a tracked buffer
// may be used after it.
constexpr uint32_t uploadBufferAttempts = 16;

// The renderer asks with (size, alignment); upload buffers are always 16-byte aligned and
// always tracked, so they are released with the submission that used them.
uint64_t uploadAllocatorAllocate(void* userData, uint64_t size, uint32_t)
{
    auto* context = static_cast<KRXVkUploadAllocatorContext*>(userData);
    return reinterpret_cast<uint64_t>(Zelk::KRX::Vulkan::createUploadBuffer(context, size, 0));
}

// A zero handle, which a failed record allocation produces, turns back into a null pointer and
// maps to null.
void* uploadAllocatorMap(uint64_t allocation)
{
    return Zelk::KRX::Vulkan::getMappedPointer(reinterpret_cast<const KRXUploadBuffer*>(allocation));
}

} // namespace

namespace Zelk::KRX::Vulkan {

KRXVkUploadAllocator* createUploadAllocator(KRXGpuAllocator* allocator, int32_t* allocationLock,
                                            const KRXAllocator* memory)
{
    const KRXAllocator* heap = Zelk::KRX::Vulkan::backendHeap();
    auto* object = static_cast<KRXVkUploadAllocator*>(heap->allocate(heap->userData, sizeof(KRXVkUploadAllocator), 16));
    if (!object)
        return nullptr;
    std::memset(object, 0, sizeof(*object));
    object->table.allocate = uploadAllocatorAllocate;
    object->table.map = uploadAllocatorMap;
    // The table points into its own object, so the object must stay at this address; a copy would
    // still use the original's context.
    object->table.userData = &object->context;
    object->context.memory = memory;
    object->context.allocator = allocator;
    object->context.allocationLock = allocationLock;
    return object;
}

KRXUploadBuffer* createUploadBuffer(KRXVkUploadAllocatorContext* context, uint64_t size, uint32_t untracked)
{
    const KRXAllocator* memory = untracked ? Zelk::KRX::Vulkan::backendHeap() : context->memory;
    auto* record = static_cast<KRXUploadBuffer*>(memory->allocate(memory->userData, sizeof(KRXUploadBuffer), 16));
    if (!record)
        return nullptr;
    std::memset(record, 0, sizeof(*record));
    record->memory = memory;
    record->size = size;

    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = size;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    KRXGpuAllocationCreateInfo allocationInfo{};
    allocationInfo.usage = KRX_GPU_MEMORY_USAGE_AUTO;
    allocationInfo.flags = KRX_GPU_ALLOCATION_MAPPED | KRX_GPU_ALLOCATION_HOST_ACCESS_RANDOM;
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    // One hold of the lock spans the whole retry loop, which ends at the first non-null buffer:
    // success on the third try means attempts 0 to 2 ran.
    spinLock->lock(context->allocationLock);
    for (uint32_t attempt = 0; attempt < uploadBufferAttempts && !record->buffer; ++attempt)
        createBuffer(context->allocator, bufferInfo, allocationInfo, 16, &record->buffer, &record->allocation,
                     &record->info);
    spinLock->unlock(context->allocationLock);

    // Both arrays grow on the backend heap, whatever memory the record came from, because the
    // release frees them there. The pair is pushed even when creation failed, so index i names the
    // same buffer in both.
    if (!untracked) {
        const KRXAllocator* heap = Zelk::KRX::Vulkan::backendHeap();
        arrayPush(heap, context->buffers, record->buffer);
        arrayPush(heap, context->allocations, record->allocation);
    }
    return record;
}

void* getMappedPointer(const KRXUploadBuffer* buffer)
{
    return buffer ? buffer->info.mappedData : nullptr;
}

void releaseUploadAllocatorBuffers(KRXVkUploadAllocator* allocator)
{
    if (!allocator)
        return;
    KRXVkUploadAllocatorContext& context = allocator->context;
    // Only the buffers and allocations go here; the records stay with the context's memory.
    for (uint32_t i = 0; i < arrayCount(context.buffers); ++i)
        destroyBuffer(context.allocator, context.buffers[i], context.allocations[i]);
    const KRXAllocator* heap = Zelk::KRX::Vulkan::backendHeap();
    arrayFree(heap, context.buffers);
    arrayFree(heap, context.allocations);
    heap->release(heap->userData, allocator);
}

} // namespace Zelk::KRX::Vulkan
