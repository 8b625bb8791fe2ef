#pragma once
// A device's upload allocator: host-visible, persistently mapped transfer-source buffers for
// one submission's uploads. The renderer sees it as a `KRXUploadAllocator`; the buffers it
// tracks are destroyed when the submission's slot is released.
#include <cstdint>

#include "krx/services/Memory.h"
#include "krx/resources/ResourceContext.h"
#include "krx/vulkan/memory/MemoryAllocator.h"

struct KRXUploadBuffer {
    const KRXAllocator* memory; // where this record came from
    uint64_t size;
    VkBuffer buffer;
    KRXGpuAllocation* allocation;
    KRXGpuAllocationInfo info;
};

struct KRXVkUploadAllocatorContext {
    const KRXAllocator* memory; // the caller's arena: tracked records live there
    KRXGpuAllocator* allocator;
    int32_t* allocationLock;
    VkBuffer* buffers; // growable arrays (krx/vulkan/devices/DeviceArrays.h), parallel
    KRXGpuAllocation** allocations;
};

// The table first, so the object is the `KRXUploadAllocator` the renderer holds.
struct KRXVkUploadAllocator {
    KRXUploadAllocator table; // allocate (tracked upload buffer), map, user data = &context
    KRXVkUploadAllocatorContext context;
};

namespace Zelk::KRX::Vulkan {

// The object comes from `IKRXMemory`; `memory` is the caller's allocator (its execution arena).
KRXVkUploadAllocator* createUploadAllocator(KRXGpuAllocator* allocator, int32_t* allocationLock,
                                            const KRXAllocator* memory);

// A buffer of `size` bytes (up to 16 attempts). Tracked (`untracked` 0): its record comes
// from the context's memory and the buffer is destroyed with the allocator's buffers;
// untracked: the record comes from `IKRXMemory` and its owner destroys it. When every attempt
// fails the record is still returned, with a null buffer and mapped pointer.
KRXUploadBuffer* createUploadBuffer(KRXVkUploadAllocatorContext* context, uint64_t size, uint32_t untracked);
void* getMappedPointer(const KRXUploadBuffer* buffer);

// Destroys every tracked buffer with its memory, frees the lists, then the object.
void releaseUploadAllocatorBuffers(KRXVkUploadAllocator* allocator);

} // namespace Zelk::KRX::Vulkan
