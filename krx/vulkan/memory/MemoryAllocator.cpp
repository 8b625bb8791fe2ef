// The back end's GPU memory allocator: blocks of device memory per memory type or pool, split
// into aligned ranges (first fit, neighbours merged on free).
#include "krx/vulkan/memory/MemoryAllocator.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Serves buffers and images from larger pieces of Vulkan memory and can compact them later. A
// request picks a pool, by memory type or named by the caller, then a block in it with a fitting
// free range, or a new block; freeing returns the range and perhaps the block. The allocator's
// mutex guards pools, blocks and ranges, and the internal helpers expect it to be held where they
// touch them. Defragmentation runs in passes that reserve destinations, let the caller copy, and
// then switch the allocations over, so a KRXGpuAllocation pointer survives a move while its memory
// and offset change.
constexpr VkDeviceSize gpuLargeHeapLimit = VkDeviceSize(1) << 30;
// 256 MiB, used for heaps above the 1 GiB limit; smaller heaps get an eighth of their size.
constexpr VkDeviceSize gpuLargeHeapBlockSize = VkDeviceSize(256) << 20;
// New blocks of a pool start at an eighth of the preferred size and double up to it, so a
// device that allocates little does not hold a quarter GiB.
constexpr uint32_t gpuBlockSizeSteps = 3;

// Divides and multiplies rather than masking, so the alignment need not be a power of two: 100 at
// 64 becomes 163 / 64 * 64 = 128. Alignments 0 and 1 return the value unchanged, which also avoids
// dividing by zero.
VkDeviceSize gpuAlignUp(VkDeviceSize value, VkDeviceSize alignment)
{
    return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
}

} // namespace

// One VkDeviceMemory and its ranges.
struct KRXGpuBlock {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    uint32_t memoryType = 0;
    // Address of the whole block's mapping, made for the first allocation that asks for it and
    // kept until the block is freed.
    void* mapped = nullptr;
    // Made for a single large or explicitly separate allocation; sharing and defragmentation pass
    // it over.
    bool dedicated = false;
    // Together with usedRanges this covers the block from 0 to size without overlap. Two free
    // ranges do not touch, because give() merges them.
    std::map<VkDeviceSize, VkDeviceSize> freeRanges;              // offset -> size
    std::map<VkDeviceSize, KRXGpuAllocation*> usedRanges;         // offset -> its allocation

    // The offset of a range of `size` bytes at `alignment` ending at or below `limit`, taken
    // from the free ranges (first fit).
    bool take(VkDeviceSize wanted, VkDeviceSize alignment, VkDeviceSize* offset, VkDeviceSize limit = ~0ull)
    {
        // Ranges are sorted by offset, so the walk can stop at the first one that starts at or
        // past the limit.
        for (auto it = freeRanges.begin(); it != freeRanges.end() && it->first < limit; ++it) {
            const VkDeviceSize start = it->first;
            const VkDeviceSize end = start + it->second;
            const VkDeviceSize aligned = gpuAlignUp(start, alignment);
            // The limit applies to the end of the range, not just its start. A defragmentation
            // relies on this to keep a destination clear of its source.
            if (aligned + wanted > end || aligned + wanted > limit)
                continue;
            // The old entry must go before the leftovers are added: the front one has the same
            // key, and the map would refuse it. Taking 256 at alignment 128 from a range at 100 of
            // size 900 yields offset 128 and leaves 100 to 128 and 384 to 1000.
            freeRanges.erase(it);
            if (aligned > start)
                freeRanges.emplace(start, aligned - start);
            if (aligned + wanted < end)
                freeRanges.emplace(aligned + wanted, end - aligned - wanted);
            *offset = aligned;
            return true;
        }
        return false;
    }

    // Returns a range and joins it with free neighbours on both sides. With 0 to 64 and 128 to 192
    // free, giving back 64 to 128 leaves the single range 0 to 192. The entry in usedRanges is the
    // caller's to erase.
    void give(VkDeviceSize offset, VkDeviceSize length)
    {
        auto next = freeRanges.lower_bound(offset);
        if (next != freeRanges.end() && offset + length == next->first) {
            length += next->second;
            // erase returns the following entry, so the step back below still reaches the range
            // before the one given.
            next = freeRanges.erase(next);
        }
        if (next != freeRanges.begin()) {
            auto previous = std::prev(next);
            if (previous->first + previous->second == offset) {
                // The earlier range keeps its key and just grows, so no entry is added.
                previous->second += length;
                return;
            }
        }
        freeRanges.emplace(offset, length);
    }
};

// Blocks of one memory type. The allocator has a built-in pool for each type and adds those made
// with createGpuPool.
struct KRXGpuPool {
    uint32_t memoryType = 0;
    // Passed on to vkAllocateMemory for each new block. Only the pointer is kept, so the
    // structures behind it must live as long as the pool can grow.
    const void* allocateNext = nullptr;
    // Held by pointer so that a block keeps its address when the vector grows; allocations point
    // straight at it.
    std::vector<std::unique_ptr<KRXGpuBlock>> blocks;
    // Sum of the sizes handed out, not of the blocks; a move's reserved destination is not
    // counted.
    VkDeviceSize allocatedBytes = 0;
    VkDeviceSize limitForTesting = 0; // 0: none
};

// The handle callers keep. endDefragmentationPass rewrites block and offset in place, so memory
// and offset must be read anew after a pass.
struct KRXGpuAllocation {
    KRXGpuBlock* block;
    KRXGpuPool* pool;
    VkDeviceSize offset;
    VkDeviceSize size;
    // Kept from the request so that a later move can place the contents at an offset that suits
    // them.
    VkDeviceSize alignment;
    void* userData = nullptr;
    // Whether this allocation asked for mapping. The block may be mapped for a neighbour, and
    // getAllocationInfo then still reports no address.
    bool mapped = false;
    bool moving = false;   // the source of a move of the current defragmentation pass
    bool reserved = false; // a move's destination, not yet an allocation of its own
};

struct KRXGpuAllocator {
    KRXGpuAllocatorDesc desc{};
    mutable std::mutex mutex;
    // Indexed by memory type; createGpuAllocator writes the matching type into each.
    KRXGpuPool typePools[VK_MAX_MEMORY_TYPES];
    std::vector<std::unique_ptr<KRXGpuPool>> pools;
    // Atomic, so it is read and set without the mutex.
    std::atomic<uint32_t> frameIndex{0};
};

namespace {

// A heap of 512 MiB gives blocks of 64 MiB, one of 8 GiB gives 256 MiB. The lower bound of 1 keeps
// the size from becoming zero.
VkDeviceSize gpuPreferredBlockSize(const KRXGpuAllocator& allocator, uint32_t memoryType)
{
    const auto& properties = allocator.desc.memoryProperties;
    const VkDeviceSize heapSize = properties.memoryHeaps[properties.memoryTypes[memoryType].heapIndex].size;
    return heapSize <= gpuLargeHeapLimit ? std::max<VkDeviceSize>(heapSize / 8, 1) : gpuLargeHeapBlockSize;
}

// Adds a block to the pool with its whole size as one free range. The pool is changed only after
// Vulkan has granted the memory, so a failure leaves it as it was. The caller holds the mutex.
VkResult gpuAllocateBlock(KRXGpuAllocator& allocator, KRXGpuPool& pool, VkDeviceSize size, bool dedicated,
                       KRXGpuBlock** out)
{
    const auto& functions = allocator.desc.functions;
    VkMemoryAllocateFlagsInfo flagsInfo{};
    flagsInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO;
    flagsInfo.pNext = pool.allocateNext;
    flagsInfo.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // With device addresses on, the pool's chain hangs behind the flags structure; otherwise it is
    // passed directly and the flag is not requested, since Vulkan permits it only with that
    // feature enabled.
    info.pNext = allocator.desc.flags & KRX_GPU_ALLOCATOR_BUFFER_DEVICE_ADDRESS ? &flagsInfo : pool.allocateNext;
    info.allocationSize = size;
    info.memoryTypeIndex = pool.memoryType;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    const VkResult result = functions.vkAllocateMemory(allocator.desc.device, &info, nullptr, &memory);
    if (result != VK_SUCCESS)
        return result;
    auto block = std::make_unique<KRXGpuBlock>();
    block->memory = memory;
    block->size = size;
    block->memoryType = pool.memoryType;
    block->dedicated = dedicated;
    // One free range over the whole block; take() carves allocations out of it.
    block->freeRanges.emplace(0, size);
    *out = block.get();
    pool.blocks.push_back(std::move(block));
    return VK_SUCCESS;
}

// Gives the memory back to Vulkan but leaves the block in its pool's list; the callers remove it
// afterwards.
void gpuFreeBlock(const KRXGpuAllocator& allocator, KRXGpuBlock& block)
{
    const auto& functions = allocator.desc.functions;
    if (block.mapped && functions.vkUnmapMemory)
        functions.vkUnmapMemory(allocator.desc.device, block.memory);
    functions.vkFreeMemory(allocator.desc.device, block.memory, nullptr);
}

// Frees the blocks whatever still lies in them, so the pool's allocations must be out of use by
// now: they would point at blocks that no longer exist.
void gpuReleasePool(const KRXGpuAllocator& allocator, KRXGpuPool& pool)
{
    for (auto& block : pool.blocks)
        gpuFreeBlock(allocator, *block);
    pool.blocks.clear();
}

// Host visibility is the one hard demand on a memory type; the other wishes only add to its cost.
uint32_t gpuRequiredFlags(const KRXGpuAllocationCreateInfo& info)
{
    const uint32_t hostAccess = KRX_GPU_ALLOCATION_MAPPED | KRX_GPU_ALLOCATION_HOST_ACCESS_SEQUENTIAL_WRITE |
                                KRX_GPU_ALLOCATION_HOST_ACCESS_RANDOM;
    return info.flags & hostAccess ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT : 0;
}

// Lower is better: wanted properties missing, unwanted ones present.
uint32_t gpuMemoryTypeCost(VkMemoryPropertyFlags properties, const KRXGpuAllocationCreateInfo& info)
{
    // One point per wanted bit missing and per unwanted bit present. For a request that prefers
    // the device and needs no host access, device-local memory costs 0, device-local and
    // host-visible memory 1, and plain host-visible memory 2.
    VkMemoryPropertyFlags preferred = 0;
    VkMemoryPropertyFlags unwanted = VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT | VK_MEMORY_PROPERTY_PROTECTED_BIT;
    const bool hostAccess = gpuRequiredFlags(info) != 0;
    if (info.usage == KRX_GPU_MEMORY_USAGE_AUTO_PREFER_HOST)
        unwanted |= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    else if (info.usage == KRX_GPU_MEMORY_USAGE_AUTO_PREFER_DEVICE || !hostAccess)
        preferred |= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    // Random access includes reads, which are slow from uncached memory.
    if (info.flags & KRX_GPU_ALLOCATION_HOST_ACCESS_RANDOM)
        preferred |= VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    // Keeps types that are both device-local and host-visible for the requests that need to map
    // them.
    if (!hostAccess)
        unwanted |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    return uint32_t(std::popcount(preferred & ~properties)) + uint32_t(std::popcount(unwanted & properties));
}

// The minimum works only on statistics that gpuResetStatistics has prepared; from zero it would
// stay at zero.
void gpuAddAllocation(KRXGpuDetailedStatistics& statistics, VkDeviceSize size)
{
    ++statistics.statistics.allocationCount;
    statistics.statistics.allocationBytes += size;
    statistics.allocationSizeMin = std::min(statistics.allocationSizeMin, size);
    statistics.allocationSizeMax = std::max(statistics.allocationSizeMax, size);
}

void gpuAddUnusedRange(KRXGpuDetailedStatistics& statistics, VkDeviceSize size)
{
    ++statistics.unusedRangeCount;
    statistics.unusedRangeSizeMin = std::min(statistics.unusedRangeSizeMin, size);
    statistics.unusedRangeSizeMax = std::max(statistics.unusedRangeSizeMax, size);
}

void gpuAddBlock(KRXGpuDetailedStatistics& statistics, const KRXGpuBlock& block)
{
    ++statistics.statistics.blockCount;
    statistics.statistics.blockBytes += block.size;
    for (const auto& range : block.freeRanges)
        gpuAddUnusedRange(statistics, range.second);
    // A reserved destination of a running defragmentation pass is in usedRanges too and counts as
    // an allocation until the pass ends.
    for (const auto& range : block.usedRanges)
        gpuAddAllocation(statistics, range.second->size);
}

// The minimums start at the largest value so that the first size replaces them. Where nothing was
// counted they keep that value, so check the count before using them.
void gpuResetStatistics(KRXGpuDetailedStatistics& statistics)
{
    statistics = {};
    statistics.allocationSizeMin = ~0ull;
    statistics.unusedRangeSizeMin = ~0ull;
}

// Merging statistics that counted nothing changes nothing: the sums add zero and the starting
// minimums lose each comparison.
void gpuMergeStatistics(KRXGpuDetailedStatistics& into, const KRXGpuDetailedStatistics& from)
{
    into.statistics.blockCount += from.statistics.blockCount;
    into.statistics.allocationCount += from.statistics.allocationCount;
    into.statistics.blockBytes += from.statistics.blockBytes;
    into.statistics.allocationBytes += from.statistics.allocationBytes;
    into.unusedRangeCount += from.unusedRangeCount;
    into.allocationSizeMin = std::min(into.allocationSizeMin, from.allocationSizeMin);
    into.allocationSizeMax = std::max(into.allocationSizeMax, from.allocationSizeMax);
    into.unusedRangeSizeMin = std::min(into.unusedRangeSizeMin, from.unusedRangeSizeMin);
    into.unusedRangeSizeMax = std::max(into.unusedRangeSizeMax, from.unusedRangeSizeMax);
}

// Takes no lock; the caller holds the mutex for the whole walk, and the visitor must not call
// functions that lock it again.
template <typename Visit>
void gpuForEachBlock(const KRXGpuAllocator& allocator, Visit visit)
{
    for (const KRXGpuPool& pool : allocator.typePools)
        for (const auto& block : pool.blocks)
            visit(*block);
    for (const auto& pool : allocator.pools)
        for (const auto& block : pool->blocks)
            visit(*block);
}

// A block's allocations that a pass may still move, lowest offset first.
std::vector<KRXGpuAllocation*> gpuMovableAllocations(const KRXGpuBlock& block)
{
    // A copy of the list, because the planning adds reserved entries to usedRanges while it goes
    // through the allocations.
    std::vector<KRXGpuAllocation*> allocations;
    // Sources already planned and reserved destinations are left out, so one pass does not move
    // the same contents twice.
    for (const auto& range : block.usedRanges)
        if (!range.second->moving && !range.second->reserved)
            allocations.push_back(range.second);
    return allocations;
}

// An empty block goes back to Vulkan, except a pool's last shared block, which stays so that
// alternating allocations do not take and give back device memory each time. True when freed.
bool gpuReleaseEmptyBlock(const KRXGpuAllocator& allocator, KRXGpuPool& pool, KRXGpuBlock* block)
{
    // Dedicated blocks do not count: a pool with one shared and three dedicated blocks still keeps
    // its shared one.
    const auto shared = std::count_if(pool.blocks.begin(), pool.blocks.end(), [](const auto& b) { return !b->dedicated; });
    // The block just emptied is the only shared one, so it stays for the next allocation.
    if (!block->dedicated && shared == 1)
        return false;
    auto it = std::find_if(pool.blocks.begin(), pool.blocks.end(), [&](const auto& b) { return b.get() == block; });
    gpuFreeBlock(allocator, *block);
    // Destroys the block object, so callers must have read what they need from it before the call.
    pool.blocks.erase(it);
    return true;
}

// A buffer or image with its memory, bound; on failure neither is left.
template <typename Handle, typename CreateInfo, typename Create, typename Requirements, typename Bind,
          typename Destroy>
VkResult gpuCreateBound(KRXGpuAllocator& allocator, const KRXGpuAllocationCreateInfo& info,
                        KRXGpuAllocation** allocation, KRXGpuAllocationInfo* allocationInfo, Handle* object,
                        Create create, const CreateInfo& createInfo, Requirements requirementsOf, Bind bind,
                        Destroy destroy, VkDeviceSize minAlignment)
{
    // One path for buffers and images: the caller passes the matching Vulkan functions. It does
    // not hold the mutex itself, since allocateMemory and freeMemory lock it.
    const VkDevice device = allocator.desc.device;
    *object = VK_NULL_HANDLE;
    *allocation = nullptr;
    VkResult result = create(device, &createInfo, nullptr, object);
    if (result != VK_SUCCESS) {
        *object = VK_NULL_HANDLE;
        // Nothing was allocated yet, so there is nothing to undo.
        return result;
    }
    VkMemoryRequirements requirements{};
    // Vulkan states size, alignment and allowed memory types for an existing object, so the object
    // has to come before its memory.
    requirementsOf(device, *object, &requirements);
    // Alignments are powers of two, so the larger one satisfies both.
    requirements.alignment = std::max(requirements.alignment, minAlignment);
    result = Zelk::KRX::Vulkan::allocateMemory(&allocator, requirements, info, allocation, allocationInfo);
    if (result == VK_SUCCESS) {
        // The block's memory is shared, so the offset places the object in its own range.
        result = bind(device, *object, (*allocation)->block->memory, (*allocation)->offset);
        if (result != VK_SUCCESS) {
            // A failed bind returns the range first; the object itself is destroyed below,
            // together with the case where no memory was found.
            Zelk::KRX::Vulkan::freeMemory(&allocator, *allocation);
            *allocation = nullptr;
        }
    }
    if (result != VK_SUCCESS) {
        destroy(device, *object, nullptr);
        *object = VK_NULL_HANDLE;
        // The allocation may have succeeded before the bind failed, so the info could describe
        // memory that is already given back.
        if (allocationInfo)
            *allocationInfo = {};
    }
    return result;
}

} // namespace

namespace Zelk::KRX::Vulkan {

// Takes no device memory yet; blocks are made at the first request that needs one.
KRXGpuAllocator* createGpuAllocator(const KRXGpuAllocatorDesc& desc)
{
    auto* allocator = new KRXGpuAllocator;
    allocator->desc = desc;
    for (uint32_t i = 0; i < VK_MAX_MEMORY_TYPES; ++i)
        allocator->typePools[i].memoryType = i;
    return allocator;
}

// Does not lock: no other thread may still use the allocator, and objects bound to its memory must
// be out of use.
void destroyGpuAllocator(KRXGpuAllocator* allocator)
{
    if (!allocator)
        return;
    for (KRXGpuPool& pool : allocator->typePools)
        gpuReleasePool(*allocator, pool);
    for (auto& pool : allocator->pools)
        gpuReleasePool(*allocator, *pool);
    delete allocator;
}

KRXGpuPool* createGpuPool(KRXGpuAllocator* allocator, uint32_t memoryType, const void* allocateNext)
{
    // Refuses an index the device does not have, before it could be used to look up a heap.
    if (memoryType >= allocator->desc.memoryProperties.memoryTypeCount)
        return nullptr;
    auto pool = std::make_unique<KRXGpuPool>();
    pool->memoryType = memoryType;
    pool->allocateNext = allocateNext;
    std::lock_guard lock(allocator->mutex);
    allocator->pools.push_back(std::move(pool));
    // The pool is held by unique_ptr, so this address stays valid when further pools are added.
    return allocator->pools.back().get();
}

void destroyGpuPool(KRXGpuAllocator* allocator, KRXGpuPool* pool)
{
    if (!pool)
        return;
    std::lock_guard lock(allocator->mutex);
    auto it = std::find_if(allocator->pools.begin(), allocator->pools.end(),
                           [&](const auto& entry) { return entry.get() == pool; });
    // Pools not in the list are left alone. That covers the built-in ones per memory type, which
    // live until the allocator goes.
    if (it == allocator->pools.end())
        return;
    gpuReleasePool(*allocator, *pool);
    allocator->pools.erase(it);
}

// Goes through the types the request allows and picks the cheapest by gpuMemoryTypeCost. The
// result is written only when a type is found.
VkResult findMemoryTypeIndex(const KRXGpuAllocator* allocator, uint32_t typeBits,
                             const KRXGpuAllocationCreateInfo& info, uint32_t* memoryType)
{
    const auto& properties = allocator->desc.memoryProperties;
    const uint32_t required = gpuRequiredFlags(info);
    uint32_t bestCost = ~0u;
    for (uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
        const VkMemoryPropertyFlags flags = properties.memoryTypes[i].propertyFlags;
        if (!(typeBits & (1u << i)) || (flags & required) != required)
            continue;
        const uint32_t cost = gpuMemoryTypeCost(flags, info);
        // The strict comparison keeps the lowest index on a tie, which respects the order in which
        // Vulkan lists its types.
        if (cost < bestCost) {
            bestCost = cost;
            *memoryType = i;
        }
    }
    return bestCost == ~0u ? VK_ERROR_FEATURE_NOT_PRESENT : VK_SUCCESS;
}

VkResult allocateMemory(KRXGpuAllocator* allocator, const VkMemoryRequirements& requirements,
                        const KRXGpuAllocationCreateInfo& info, KRXGpuAllocation** allocation,
                        KRXGpuAllocationInfo* allocationInfo)
{
    *allocation = nullptr;
    // A pool named by the caller settles the memory type; otherwise the cheapest type's built-in
    // pool is used.
    KRXGpuPool* pool = info.pool;
    if (!pool) {
        uint32_t memoryType = 0;
        const VkResult found = findMemoryTypeIndex(allocator, requirements.memoryTypeBits, info, &memoryType);
        if (found != VK_SUCCESS)
            return found;
        pool = &allocator->typePools[memoryType];
    } else if (!(requirements.memoryTypeBits & (1u << pool->memoryType))) {
        // The same error as when no type fits: trying again after freeing memory would not help.
        return VK_ERROR_FEATURE_NOT_PRESENT;
    }
    // An empty range would leave its offset free for the next allocation, and the two would
    // collide as keys in usedRanges.
    if (requirements.size == 0)
        return VK_ERROR_INITIALIZATION_FAILED;

    // Taken only now because choosing the type reads nothing but the fixed description. It stays
    // held until the range is registered, so no other thread can take it.
    std::lock_guard lock(allocator->mutex);
    // Returns the same error as real exhaustion, so the callers' fallbacks can be exercised.
    if (pool->limitForTesting && pool->allocatedBytes + requirements.size > pool->limitForTesting)
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    const VkDeviceSize preferred = gpuPreferredBlockSize(*allocator, pool->memoryType);
    // Requests above half a block get their own memory, as they would leave much of a shared block
    // unusable. With a preferred size of 256 MiB, 128 MiB still shares and 129 MiB does not.
    const bool dedicated = (info.flags & KRX_GPU_ALLOCATION_DEDICATED) || requirements.size > preferred / 2;
    KRXGpuBlock* block = nullptr;
    VkDeviceSize offset = 0;
    if (!dedicated) {
        for (auto& candidate : pool->blocks) {
            // First fit in block order, which favours the older blocks and lets the newer ones run
            // empty.
            if (!candidate->dedicated && candidate->take(requirements.size, requirements.alignment, &offset)) {
                block = candidate.get();
                break;
            }
        }
    }
    if (!block) {
        VkDeviceSize size = requirements.size;
        if (!dedicated) {
            const auto shared = uint32_t(std::count_if(pool->blocks.begin(), pool->blocks.end(),
                                                       [](const auto& b) { return !b->dedicated; }));
            // Without shared blocks the step is 3, and 256 MiB shrinks to 32 MiB; the following
            // blocks are 64 and 128 MiB, and from the fourth on the full size.
            const uint32_t step = gpuBlockSizeSteps - std::min(shared, gpuBlockSizeSteps);
            // A request larger than the current step sets the size: 100 MiB in a new pool makes a
            // block of 100 MiB, not 32.
            size = std::max(std::max<VkDeviceSize>(preferred >> step, 1), requirements.size);
        }
        // The driver's error is passed on unchanged; allocateUnderPressure looks for the
        // out-of-device-memory code to decide whether to free memory and retry.
        const VkResult result = gpuAllocateBlock(*allocator, *pool, size, dedicated, &block);
        if (result != VK_SUCCESS)
            return result;
        // Cannot fail: the block is empty and at least as large as the request, and offset 0 suits
        // every alignment.
        block->take(requirements.size, requirements.alignment, &offset);
    }
    *allocation = new KRXGpuAllocation{block, pool, offset, requirements.size,
                                       std::max<VkDeviceSize>(requirements.alignment, 1)};
    // Recorded by offset so that statistics and defragmentation can find the allocation from its
    // block.
    block->usedRanges.emplace(offset, *allocation);
    pool->allocatedBytes += requirements.size;
    if (info.flags & KRX_GPU_ALLOCATION_MAPPED) {
        (*allocation)->mapped = true;
        const auto& functions = allocator->desc.functions;
        // Vulkan does not allow memory to be mapped twice, so the whole block is mapped once and
        // its allocations share the address.
        if (!block->mapped && functions.vkMapMemory)
            functions.vkMapMemory(allocator->desc.device, block->memory, 0, VK_WHOLE_SIZE, 0, &block->mapped);
    }
    // Works with the mutex held because getAllocationInfo does not lock.
    if (allocationInfo)
        getAllocationInfo(allocator, *allocation, allocationInfo);
    return VK_SUCCESS;
}

// Returns the range to its block and the block to Vulkan if that leaves it empty. Null is
// accepted, so cleanup code need not test. The GPU must be done with the memory, as the range can
// be handed out again at once.
void freeMemory(KRXGpuAllocator* allocator, KRXGpuAllocation* allocation)
{
    if (!allocation)
        return;
    std::lock_guard lock(allocator->mutex);
    KRXGpuBlock* block = allocation->block;
    // Block and pool are read first because the allocation is deleted before they are last used.
    KRXGpuPool& pool = *allocation->pool;
    block->usedRanges.erase(allocation->offset);
    block->give(allocation->offset, allocation->size);
    pool.allocatedBytes -= allocation->size;
    delete allocation;
    if (block->usedRanges.empty())
        gpuReleaseEmptyBlock(*allocator, pool, block);
}

VkResult createBuffer(KRXGpuAllocator* allocator, const VkBufferCreateInfo& bufferInfo,
                      const KRXGpuAllocationCreateInfo& info, VkDeviceSize minAlignment, VkBuffer* buffer,
                      KRXGpuAllocation** allocation, KRXGpuAllocationInfo* allocationInfo)
{
    const auto& f = allocator->desc.functions;
    // The extra alignment serves buffers whose use demands more than Vulkan reports for them.
    return gpuCreateBound(*allocator, info, allocation, allocationInfo, buffer, f.vkCreateBuffer, bufferInfo,
                          f.vkGetBufferMemoryRequirements, f.vkBindBufferMemory, f.vkDestroyBuffer, minAlignment);
}

// The buffer goes before the memory it is bound to. Either argument may be null.
void destroyBuffer(KRXGpuAllocator* allocator, VkBuffer buffer, KRXGpuAllocation* allocation)
{
    if (buffer)
        allocator->desc.functions.vkDestroyBuffer(allocator->desc.device, buffer, nullptr);
    freeMemory(allocator, allocation);
}

// Takes no lock, so allocateMemory can call it with the mutex held. The values are a snapshot: a
// defragmentation pass may change memory and offset.
void getAllocationInfo(const KRXGpuAllocator*, const KRXGpuAllocation* allocation, KRXGpuAllocationInfo* info)
{
    const KRXGpuBlock& block = *allocation->block;
    *info = {};
    info->memoryType = block.memoryType;
    info->deviceMemory = block.memory;
    info->offset = allocation->offset;
    info->size = allocation->size;
    // The address is the block's mapping plus the offset; it is null unless both the block is
    // mapped and this allocation asked for it.
    info->mappedData = block.mapped && allocation->mapped ? static_cast<char*>(block.mapped) + allocation->offset : nullptr;
    info->userData = allocation->userData;
}

void setCurrentFrameIndex(KRXGpuAllocator* allocator, uint32_t frameIndex)
{
    allocator->frameIndex.store(frameIndex);
}

uint32_t currentFrameIndex(const KRXGpuAllocator* allocator)
{
    return allocator->frameIndex.load();
}

// Fills one entry per heap of the device; entries beyond the heap count are not touched, so a
// larger array should be zeroed beforehand.
void getHeapBudgets(KRXGpuAllocator* allocator, KRXGpuHeapBudget* budgets)
{
    const auto& properties = allocator->desc.memoryProperties;
    for (uint32_t i = 0; i < properties.memoryHeapCount; ++i)
        budgets[i] = {};
    {
        // Locked for the walk over the blocks only, so the driver query below does not hold up
        // other threads.
        std::lock_guard lock(allocator->mutex);
        gpuForEachBlock(*allocator, [&](const KRXGpuBlock& block) {
            KRXGpuStatistics& statistics = budgets[properties.memoryTypes[block.memoryType].heapIndex].statistics;
            ++statistics.blockCount;
            statistics.blockBytes += block.size;
            statistics.allocationCount += uint32_t(block.usedRanges.size());
            for (const auto& range : block.usedRanges)
                statistics.allocationBytes += range.second->size;
        });
    }
    const auto& functions = allocator->desc.functions;
    VkPhysicalDeviceMemoryBudgetPropertiesEXT driverBudget{};
    driverBudget.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT;
    const bool fromDriver = (allocator->desc.flags & KRX_GPU_ALLOCATOR_MEMORY_BUDGET) &&
                            functions.vkGetPhysicalDeviceMemoryProperties2;
    if (fromDriver) {
        VkPhysicalDeviceMemoryProperties2 query{};
        query.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2;
        query.pNext = &driverBudget;
        functions.vkGetPhysicalDeviceMemoryProperties2(allocator->desc.physicalDevice, &query);
    }
    for (uint32_t i = 0; i < properties.memoryHeapCount; ++i) {
        const VkDeviceSize heapSize = properties.memoryHeaps[i].size;
        // A driver may leave a heap's budget at zero; that heap then falls back to the estimate.
        if (fromDriver && driverBudget.heapBudget[i] != 0) {
            budgets[i].usage = driverBudget.heapUsage[i];
            // Keeps the budget from exceeding what the heap can hold.
            budgets[i].budget = std::min(driverBudget.heapBudget[i], heapSize);
        } else {
            // The estimate knows only this allocator's blocks, not the memory taken by other
            // processes or by the driver.
            budgets[i].usage = budgets[i].statistics.blockBytes;
            // Eighty per cent of the heap, leaving room for others; a heap of 1000 bytes gives
            // 800.
            budgets[i].budget = heapSize / 10 * 8;
        }
    }
}

void calculateStatistics(KRXGpuAllocator* allocator, KRXGpuTotalStatistics* statistics)
{
    // Entries the device does not have are reset as well, so the whole result is defined.
    for (auto& entry : statistics->memoryType)
        gpuResetStatistics(entry);
    for (auto& entry : statistics->memoryHeap)
        gpuResetStatistics(entry);
    gpuResetStatistics(statistics->total);
    const auto& properties = allocator->desc.memoryProperties;
    std::lock_guard lock(allocator->mutex);
    // Blocks are counted by memory type once; heaps and the total are then summed from those
    // figures rather than by further walks.
    gpuForEachBlock(*allocator, [&](const KRXGpuBlock& block) { gpuAddBlock(statistics->memoryType[block.memoryType], block); });
    for (uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
        gpuMergeStatistics(statistics->memoryHeap[properties.memoryTypes[i].heapIndex], statistics->memoryType[i]);
        gpuMergeStatistics(statistics->total, statistics->memoryType[i]);
    }
}

VkResult createImage(KRXGpuAllocator* allocator, const VkImageCreateInfo& imageInfo,
                     const KRXGpuAllocationCreateInfo& info, VkImage* image, KRXGpuAllocation** allocation,
                     KRXGpuAllocationInfo* allocationInfo)
{
    const auto& f = allocator->desc.functions;
    // Images ask for no alignment beyond the one Vulkan reports, hence the 1.
    return gpuCreateBound(*allocator, info, allocation, allocationInfo, image, f.vkCreateImage, imageInfo,
                          f.vkGetImageMemoryRequirements, f.vkBindImageMemory, f.vkDestroyImage, 1);
}

// Binds to the place the allocation has right now. A move's destination is an allocation too, so a
// new object can be bound to it before the pass ends.
VkResult bindBufferMemory(KRXGpuAllocator* allocator, const KRXGpuAllocation* allocation, VkBuffer buffer)
{
    return allocator->desc.functions.vkBindBufferMemory(allocator->desc.device, buffer, allocation->block->memory,
                                                        allocation->offset);
}

VkResult bindImageMemory(KRXGpuAllocator* allocator, const KRXGpuAllocation* allocation, VkImage image)
{
    return allocator->desc.functions.vkBindImageMemory(allocator->desc.device, image, allocation->block->memory,
                                                       allocation->offset);
}

// Comes back through getAllocationInfo. The allocator stores the pointer without looking behind
// it, so what it points to belongs to the caller.
void setAllocationUserData(KRXGpuAllocator* allocator, KRXGpuAllocation* allocation, void* userData)
{
    std::lock_guard lock(allocator->mutex);
    allocation->userData = userData;
}

// The size of the whole VkDeviceMemory, which can be far above the allocation's own size.
VkDeviceSize allocationBlockSize(const KRXGpuAllocation* allocation)
{
    return allocation->block->size;
}

// Counts against the sizes handed out, not the blocks. What is already allocated stays, even above
// the limit; 0 lifts it.
void setGpuPoolLimitForTesting(KRXGpuAllocator* allocator, KRXGpuPool* pool, VkDeviceSize bytes)
{
    std::lock_guard lock(allocator->mutex);
    pool->limitForTesting = bytes;
}

} // namespace Zelk::KRX::Vulkan

// Defragmentation: each pass plans moves of allocations towards the front of their pool (into
// earlier blocks and, by the algorithm, to lower offsets of their own block), reserving the
// destinations; the caller copies the contents, and the end of the pass makes each destination
// its allocation's place. Emptied blocks are given back.
struct KRXGpuDefragmentation {
    KRXGpuAllocator* allocator;
    KRXGpuDefragmentationInfo info;
    // Borrowed from the allocator; none of them may be destroyed while the defragmentation lasts.
    std::vector<KRXGpuPool*> pools;
    // The moves of the current pass. The caller works on this array through pass->moves, so it
    // stays unchanged until the pass ends.
    std::vector<KRXGpuDefragmentationMove> moves;
    KRXGpuDefragmentationStats stats{};
};

namespace {

// Where a pass may move an allocation that lies in block `index` of the pool's shared blocks.
bool gpuPlanMove(const KRXGpuDefragmentation& defrag, const std::vector<KRXGpuBlock*>& blocks, size_t index,
                 const KRXGpuAllocation& source, bool lastInBlock, KRXGpuBlock** block, VkDeviceSize* offset)
{
    // Earlier blocks are tried first, so contents gather at the front of the pool and its last
    // blocks can run empty. On success take() has already removed the range from the free list,
    // and the caller must register it.
    for (size_t earlier = 0; earlier < index; ++earlier) {
        if (blocks[earlier]->take(source.size, source.alignment, offset)) {
            *block = blocks[earlier];
            return true;
        }
    }
    const uint32_t algorithm = defrag.info.flags;
    // Full mode moves within the block for any allocation, balanced mode just for the last one in
    // it, and fast mode moves between blocks only.
    const bool inBlock = algorithm & KRX_GPU_DEFRAGMENTATION_FULL ||
                         (algorithm & KRX_GPU_DEFRAGMENTATION_BALANCED && lastInBlock);
    // The limit makes the destination end before the source begins, so the copy does not overlap
    // itself. A source of 128 bytes at 512 fits into free space from 0 to 256 but not into 448 to
    // 512.
    if (inBlock && blocks[index]->take(source.size, source.alignment, offset, source.offset)) {
        *block = blocks[index];
        return true;
    }
    return false;
}

} // namespace

namespace Zelk::KRX::Vulkan {

// Only sets up the run; nothing is planned or moved until the first pass. endDefragmentation must
// release the result.
VkResult beginDefragmentation(KRXGpuAllocator* allocator, const KRXGpuDefragmentationInfo& info,
                              KRXGpuDefragmentation** out)
{
    auto* defrag = new KRXGpuDefragmentation{allocator, info, {}, {}, {}};
    // Balanced is the choice when neither fast nor full is asked for.
    if (!(info.flags & (KRX_GPU_DEFRAGMENTATION_FAST | KRX_GPU_DEFRAGMENTATION_FULL)))
        defrag->info.flags = KRX_GPU_DEFRAGMENTATION_BALANCED;
    if (info.pool) {
        defrag->pools.push_back(info.pool);
    } else {
        // Without a pool the run covers the built-in pools by memory type; those made with
        // createGpuPool have to be named.
        for (KRXGpuPool& pool : allocator->typePools)
            defrag->pools.push_back(&pool);
    }
    *out = defrag;
    return VK_SUCCESS;
}

// Plans and reserves but copies nothing. VK_INCOMPLETE means there are moves for the caller to
// carry out before it ends the pass; VK_SUCCESS means nothing can be improved within the limits.
VkResult beginDefragmentationPass(KRXGpuDefragmentation* defrag, KRXGpuDefragmentationPass* pass)
{
    KRXGpuAllocator& allocator = *defrag->allocator;
    std::lock_guard lock(allocator.mutex);
    defrag->moves.clear();
    VkDeviceSize bytes = 0;
    auto full = [&] {
        // A limit of zero means no limit, here and for the bytes.
        return (defrag->info.maxAllocationsPerPass && defrag->moves.size() >= defrag->info.maxAllocationsPerPass);
    };
    for (KRXGpuPool* pool : defrag->pools) {
        std::vector<KRXGpuBlock*> blocks;
        for (auto& block : pool->blocks)
            if (!block->dedicated)
                blocks.push_back(block.get());
        // From the last block down to the first, so that the blocks most likely to be given back
        // are emptied first. With three blocks the index runs 2, 1, 0.
        for (size_t index = blocks.size(); index-- > 0 && !full();) {
            const std::vector<KRXGpuAllocation*> allocations = gpuMovableAllocations(*blocks[index]);
            for (size_t i = 0; i < allocations.size() && !full(); ++i) {
                KRXGpuAllocation& source = *allocations[i];
                // Skips rather than stops, as a smaller allocation may still fit: with 80 of 100
                // bytes planned, 30 is passed over and 15 is taken.
                if (defrag->info.maxBytesPerPass && bytes + source.size > defrag->info.maxBytesPerPass)
                    continue;
                KRXGpuBlock* block = nullptr;
                VkDeviceSize offset = 0;
                if (!gpuPlanMove(*defrag, blocks, index, source, i + 1 == allocations.size(), &block, &offset))
                    continue;
                // Holds the destination so that ordinary allocations in the meantime cannot land
                // there. The pool's allocatedBytes stays as it is, because the contents are
                // counted at the source.
                auto* destination = new KRXGpuAllocation{block, pool, offset, source.size, source.alignment};
                destination->reserved = true;
                block->usedRanges.emplace(offset, destination);
                // The source keeps its place and remains usable until the pass ends; the mark
                // keeps it from being planned a second time.
                source.moving = true;
                bytes += source.size;
                defrag->moves.push_back({KRX_GPU_DEFRAGMENTATION_MOVE_COPY, &source, destination});
            }
        }
    }
    pass->moveCount = uint32_t(defrag->moves.size());
    pass->moves = defrag->moves.empty() ? nullptr : defrag->moves.data();
    // The mutex is released here, and other threads may allocate and free while the copies run;
    // the reservations protect the planned places.
    return defrag->moves.empty() ? VK_SUCCESS : VK_INCOMPLETE;
}

// Settles the pass's moves. The copies must have finished on the GPU, because the old ranges
// become available to other allocations here.
VkResult endDefragmentationPass(KRXGpuDefragmentation* defrag, KRXGpuDefragmentationPass* pass)
{
    KRXGpuAllocator& allocator = *defrag->allocator;
    std::lock_guard lock(allocator.mutex);
    bool moved = false;
    std::vector<std::pair<KRXGpuPool*, KRXGpuBlock*>> emptied;
    for (KRXGpuDefragmentationMove& move : defrag->moves) {
        KRXGpuAllocation& source = *move.source;
        KRXGpuAllocation* destination = move.destination;
        source.moving = false;
        // By default the destination is what goes back, which undoes a move that was not carried
        // out.
        KRXGpuBlock* given = destination->block;
        VkDeviceSize givenOffset = destination->offset;
        if (move.operation == KRX_GPU_DEFRAGMENTATION_MOVE_COPY) {
            // The source takes the destination's place; its old range is given back.
            given = source.block;
            givenOffset = source.offset;
            // The entry that stood for the reservation now names the source. After a move from
            // block B at 512 to block A at 0, A holds the source at 0 and B gets back the range at
            // 512.
            destination->block->usedRanges[destination->offset] = &source;
            source.block = destination->block;
            source.offset = destination->offset;
            defrag->stats.bytesMoved += source.size;
            ++defrag->stats.allocationsMoved;
            moved = true;
        }
        // One path for both outcomes: the place given up is the old one after a copy and the
        // reserved one otherwise. Source and destination have the same size.
        given->usedRanges.erase(givenOffset);
        given->give(givenOffset, destination->size);
        if (given->usedRanges.empty())
            emptied.emplace_back(source.pool, given);
        delete destination;
    }
    defrag->moves.clear();
    std::sort(emptied.begin(), emptied.end());
    // Releasing destroys the block, so it must not appear twice in the list.
    emptied.erase(std::unique(emptied.begin(), emptied.end()), emptied.end());
    for (const auto& [pool, block] : emptied) {
        // Read first, because the block no longer exists after a successful release.
        const VkDeviceSize size = block->size;
        // A pool's last shared block is kept even when empty, and then does not count as freed.
        if (block->usedRanges.empty() && gpuReleaseEmptyBlock(allocator, *pool, block)) {
            defrag->stats.bytesFreed += size;
            ++defrag->stats.deviceMemoryBlocksFreed;
        }
    }
    pass->moveCount = 0;
    pass->moves = nullptr;
    // VK_INCOMPLETE after real moves: the space they opened may allow more in another pass.
    return moved ? VK_INCOMPLETE : VK_SUCCESS;
}

// Frees only the bookkeeping, so the last pass must have been ended before; otherwise its
// reservations would stay in the blocks.
void endDefragmentation(KRXGpuDefragmentation* defrag, KRXGpuDefragmentationStats* stats)
{
    if (!defrag)
        return;
    if (stats)
        *stats = defrag->stats;
    delete defrag;
}

} // namespace Zelk::KRX::Vulkan
