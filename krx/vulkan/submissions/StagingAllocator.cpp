// Staging memory of a submission slot: uploads and readbacks bump an offset through pooled,
// persistently mapped 32 MiB blocks; large or dedicated requests get a buffer of their own.
// Everything stays valid until the slot is released.
#include "krx/services/SpinLock.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/submissions/SubmissionSlot.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// Offset value for no current block. SubmissionSlot.cpp writes the same value into the same
// fields, so the two constants must stay equal.
constexpr uint64_t noCurrentBlock = ~0ull;
constexpr uint64_t stagingGranularity = 16;

// Holds the slot's spin lock for a scope; copying is deleted because a copy would unlock twice.
struct StagingSlotLock {
    explicit StagingSlotLock(KRXSubmissionSlot* slot) : word(&slot->lock) { backendServices().spinLock->lock(word); }
    ~StagingSlotLock() { backendServices().spinLock->unlock(word); }
    StagingSlotLock(const StagingSlotLock&) = delete;
    StagingSlotLock& operator=(const StagingSlotLock&) = delete;
    int32_t* word;
};

void fillStagingAllocation(const KRXVkStagingBlock& block, uint64_t offset, uint64_t size, KRXVkStagingAllocation* out)
{
    out->buffer = block.buffer;
    out->offset = offset;
    out->size = size;
    // The mapped pointer and memoryOffset are both shifted by the same offset, since the block
    // itself can start inside a larger memory allocation.
    out->mapped = block.info.mappedData ? static_cast<uint8_t*>(block.info.mappedData) + offset : nullptr;
    out->memory = block.info.deviceMemory;
    out->memoryOffset = block.info.offset + offset;
    out->memoryType = block.info.memoryType;
}

} // namespace

namespace Zelk::KRX::Vulkan {

void createStagingBlock(KRXSubmissionSlot* slot, uint32_t kind, uint64_t size, uint32_t dedicated,
                        KRXVkStagingBlock* out)
{
    *out = {};
    out->kind = kind;
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = size;
    bufferInfo.usage = kind == 0 ? VK_BUFFER_USAGE_TRANSFER_SRC_BIT : VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    KRXGpuAllocationCreateInfo allocationInfo{};
    allocationInfo.usage = KRX_GPU_MEMORY_USAGE_AUTO_PREFER_HOST;
    allocationInfo.flags = KRX_GPU_ALLOCATION_MAPPED | (kind == 0 ? KRX_GPU_ALLOCATION_HOST_ACCESS_SEQUENTIAL_WRITE
                                                                  : KRX_GPU_ALLOCATION_HOST_ACCESS_RANDOM);
    if (kind == 0 && dedicated == 1)
        allocationInfo.flags |= KRX_GPU_ALLOCATION_DEDICATED;
    createBuffer(slot->allocator, bufferInfo, allocationInfo, stagingGranularity, &out->buffer, &out->allocation,
                 &out->info);
}

// Callers detect failure by a null out->buffer; the size field may be filled even then.
void allocateStaging(KRXSubmissionSlot* slot, uint32_t kind, uint64_t size, uint32_t dedicated,
                     KRXVkStagingAllocation* out)
{
    StagingSlotLock lock(slot);
    *out = {};
    // Rounding keeps each offset a multiple of 16: a request of 100 bytes advances the offset by
    // 112, while out->size stays 100.
    const uint64_t rounded = (size + stagingGranularity - 1) / stagingGranularity * stagingGranularity;
    const KRXAllocator* heap = backendServices().memory->heap;
    if (dedicated == 1 || rounded >= KRX_VK_STAGING_DEDICATED_SIZE) {
        KRXVkStagingBlock block{};
        createStagingBlock(slot, kind, size, dedicated, &block);
        // Recorded so that releaseSlotResources destroys it; such a buffer does not go back to the
        // pool.
        if (block.buffer)
            arrayPush(heap, slot->dedicatedBlocks, block);
        fillStagingAllocation(block, 0, size, out);
        return;
    }
    KRXVkStagingBlock& current = kind == 0 ? slot->uploadBlock : slot->readbackBlock;
    uint64_t& fill = kind == 0 ? slot->uploadOffset : slot->readbackOffset;
    // The sentinel is tested first because adding to it would wrap to a small number. A request
    // that ends exactly at the block's end still fits. With 64 bytes left, a request of 100
    // retires the block and the tail stays unused.
    if (fill != noCurrentBlock && fill + rounded > KRX_VK_STAGING_BLOCK_SIZE) {
        arrayPush(heap, slot->retiredBlocks, current);
        current = {};
        fill = noCurrentBlock;
    }
    if (fill == noCurrentBlock) {
        // The pool's lock is taken inside the slot's lock here, so code holding the pool's lock
        // must not take a slot's.
        if (!takeStagingBlock(slot->pool, kind, KRX_VK_STAGING_BLOCK_SIZE, &current))
            createStagingBlock(slot, kind, KRX_VK_STAGING_BLOCK_SIZE, dedicated, &current);
        // Keeping the sentinel on failure lets the next request try again.
        if (!current.buffer) {
            current = {};
            return;
        }
        fill = 0;
    }
    fillStagingAllocation(current, fill, size, out);
    fill += rounded;
}

void allocateUploadStaging(KRXSubmissionSlot* slot, uint64_t size, uint32_t dedicated, KRXVkStagingAllocation* out)
{
    allocateStaging(slot, 0, size, dedicated, out);
}

void allocateReadbackStaging(KRXSubmissionSlot* slot, uint64_t size, KRXVkStagingAllocation* out)
{
    allocateStaging(slot, 1, size, 0, out);
}

} // namespace Zelk::KRX::Vulkan
