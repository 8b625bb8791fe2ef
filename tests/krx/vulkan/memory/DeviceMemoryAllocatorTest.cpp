// The device's GPU memory allocator over scripted memory entry points: block reuse, alignment,
// merging, dedicated blocks, memory type choice, pools, budgets, statistics and defragmentation
// (the scripted memory keeps bytes, so a move's copy can be checked).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "krx/vulkan/memory/MemoryAllocator.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// State behind the scripted entry points. Handles count up from 1 and are not reused, so no block
// gets VK_NULL_HANDLE and a freed block's number cannot turn up again as a new one.
struct FakeMemory {
    uint64_t next = 1;
    // An entry is added by fakeAllocate and erased by fakeFree, so the map's size is the number of
    // blocks the allocator holds at that moment. The tests read it to see blocks shared, kept and
    // freed.
    std::map<uint64_t, VkDeviceSize> live; // memory -> size
    std::map<uint64_t, std::vector<uint8_t>> bytes; // memory -> contents, made on first use
    // Structure types on the pNext chain of the last successful allocation, in chain order. An
    // allocation without a chain leaves it empty.
    std::vector<VkStructureType> lastChain;
    uint32_t lastType = 0;
    int maps = 0;
    bool failAllocations = false;
};
// The entry points have plain Vulkan signatures with no room for a test pointer, so they reach the
// running test's memory through this global. It is valid from SetUp until the end of TearDown.
FakeMemory* fakeMemory = nullptr;

VkResult VKAPI_CALL fakeAllocate(VkDevice, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks*,
                                 VkDeviceMemory* out)
{
    // The refusal comes before anything is recorded, so a failed call uses up no handle and leaves
    // `live`, `lastType` and `lastChain` as they were.
    if (fakeMemory->failAllocations)
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    fakeMemory->lastChain.clear();
    // Vulkan's extension structures all begin with sType and pNext, so VkBaseInStructure can walk
    // the chain without knowing the concrete types.
    for (auto* node = static_cast<const VkBaseInStructure*>(info->pNext); node; node = node->pNext)
        fakeMemory->lastChain.push_back(node->sType);
    fakeMemory->lastType = info->memoryTypeIndex;
    const uint64_t handle = fakeMemory->next++;
    fakeMemory->live[handle] = info->allocationSize;
    *out = reinterpret_cast<VkDeviceMemory>(handle);
    return VK_SUCCESS;
}
void VKAPI_CALL fakeFree(VkDevice, VkDeviceMemory memory, const VkAllocationCallbacks*)
{
    // The contents go together with the block. Otherwise `bytes` would keep growing over the cases
    // of a test that builds several allocators.
    fakeMemory->live.erase(reinterpret_cast<uint64_t>(memory));
    fakeMemory->bytes.erase(reinterpret_cast<uint64_t>(memory));
}
// A mapped block reads at address memory handle << 32, so offsets show in the pointer.
VkResult VKAPI_CALL fakeMap(VkDevice, VkDeviceMemory memory, VkDeviceSize, VkDeviceSize, VkMemoryMapFlags, void** out)
{
    // Block 1 maps to 0x100000000, so offset 256 in it reads as 0x100000100. No real memory lies
    // behind the address: tests may compare such a pointer but must not read or write through it.
    // Contents go through `bytesOf` instead.
    ++fakeMemory->maps;
    *out = reinterpret_cast<void*>(reinterpret_cast<uint64_t>(memory) << 32);
    return VK_SUCCESS;
}
void VKAPI_CALL fakeUnmap(VkDevice, VkDeviceMemory) {}

constexpr VkMemoryPropertyFlags deviceLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags hostVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
// Adds the cached bit to the coherent flags, so type 2 satisfies whatever type 1 does and the
// choice between them is purely one of preference.
constexpr VkMemoryPropertyFlags hostCached = hostVisible | VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

// A test calls `make` first, then allocates through the helpers, and frees its allocations before
// it ends. `allocate` leaves the freeing to the test, while `filled` also enters the allocation in
// `contents`, from where `release` and `releaseAll` free it.
class DeviceMemoryAllocatorTest : public ::testing::Test {
protected:
    void SetUp() override { fakeMemory = &memory; }
    void TearDown() override
    {
        // Destruction has to come before the check, because the allocator keeps an empty block for
        // reuse until then. The global is cleared last, as fakeFree still needs it here.
        destroyGpuAllocator(allocator);
        EXPECT_TRUE(memory.live.empty()) << "device memory left after the allocator was destroyed";
        fakeMemory = nullptr;
    }

    // Types: 0 device-local, 1 host-visible coherent, 2 host-visible cached, on heaps of 1 GiB
    // (device, or `deviceHeap`) and 4 GiB (host).
    void make(uint32_t flags = 0, VkDeviceSize deviceHeap = 1ull << 30)
    {
        KRXGpuAllocatorDesc desc{};
        desc.flags = flags;
        // These four entry points are the ones the tests script. Everything in the description
        // that is not set here stays zero from the initialiser.
        desc.functions.vkAllocateMemory = fakeAllocate;
        desc.functions.vkFreeMemory = fakeFree;
        desc.functions.vkMapMemory = fakeMap;
        desc.functions.vkUnmapMemory = fakeUnmap;
        auto& properties = desc.memoryProperties;
        properties.memoryTypeCount = 3;
        // The second number is the heap index: type 0 lies on heap 0, types 1 and 2 share heap 1.
        // The statistics and budget tests depend on this split.
        properties.memoryTypes[0] = {deviceLocal, 0};
        properties.memoryTypes[1] = {hostVisible, 1};
        properties.memoryTypes[2] = {hostCached, 1};
        properties.memoryHeapCount = 2;
        properties.memoryHeaps[0] = {deviceHeap, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
        properties.memoryHeaps[1] = {4ull << 30, 0};
        allocator = createGpuAllocator(desc);
    }

    // The default type mask 0x7 allows all three types, and the default create info asks for no
    // host access, which leads to type 0. A failure is reported without stopping the test, so the
    // returned pointer may be null after one.
    KRXGpuAllocation* allocate(VkDeviceSize size, VkDeviceSize alignment = 1, uint32_t typeBits = 0x7,
                               KRXGpuAllocationCreateInfo info = {}, KRXGpuAllocationInfo* out = nullptr)
    {
        KRXGpuAllocation* allocation = nullptr;
        KRXGpuAllocationInfo ignored{};
        EXPECT_EQ(allocateMemory(allocator, {size, alignment, typeBits}, info, &allocation, out ? out : &ignored),
                  VK_SUCCESS);
        return allocation;
    }
    KRXGpuAllocationInfo infoOf(KRXGpuAllocation* allocation)
    {
        // Asked anew at each use, because defragmentation can change the block and offset behind
        // an unchanged allocation handle. An info kept from before a pass may describe the old
        // place.
        KRXGpuAllocationInfo info{};
        getAllocationInfo(allocator, allocation, &info);
        return info;
    }

    // The bytes of an allocation in the scripted memory.
    uint8_t* bytesOf(KRXGpuAllocation* allocation)
    {
        const KRXGpuAllocationInfo info = infoOf(allocation);
        // The vector gets the full block size on first use, and later calls resize it to the same
        // size, which moves nothing. That is why two pointers from `bytesOf`, even into one block,
        // can be used together in a single memcpy.
        std::vector<uint8_t>& bytes = memory.bytes[uint64_t(info.deviceMemory)];
        bytes.resize(memory.live[uint64_t(info.deviceMemory)]);
        return bytes.data() + info.offset;
    }
    // Allocations filled with their index + 1, remembered for `expectContents`.
    KRXGpuAllocation* filled(VkDeviceSize size, KRXGpuAllocationCreateInfo info = {})
    {
        // The mask 0x1 pins the allocation to the device-local type, so all filled allocations
        // compete for the same blocks.
        KRXGpuAllocation* allocation = allocate(size, 256, 0x1, info);
        // The first allocation is filled with 1, not 0, so its bytes differ from the zeros of a
        // block nobody has written. `expectContents` works out the same value from the index.
        std::memset(bytesOf(allocation), int(contents.size() + 1), size);
        contents.emplace_back(allocation, size);
        return allocation;
    }
    void expectContents()
    {
        for (size_t i = 0; i < contents.size(); ++i) {
            const auto [allocation, size] = contents[i];
            // Released entries stay in the list as null, so the later ones keep their index and
            // with it their expected fill value.
            if (!allocation)
                continue;
            const std::vector<uint8_t> expected(size, uint8_t(i + 1));
            EXPECT_EQ(std::memcmp(bytesOf(allocation), expected.data(), size), 0) << "allocation " << i;
        }
    }
    void release(size_t index)
    {
        freeMemory(allocator, contents[index].first);
        // Nulling the pointer keeps `releaseAll` from freeing it a second time and takes the entry
        // out of `usedEnd` and `expectContents`.
        contents[index].first = nullptr;
    }
    void releaseAll()
    {
        for (size_t i = 0; i < contents.size(); ++i)
            if (contents[i].first)
                release(i);
    }
    // Runs passes to the end, copying each move's bytes as a device would (`ignore` marks moves
    // of allocations that stay); answers the statistics and counts the passes that moved.
    KRXGpuDefragmentationStats defragment(const KRXGpuDefragmentationInfo& info, uint32_t* passes = nullptr,
                                          KRXGpuAllocation* ignore = nullptr)
    {
        KRXGpuDefragmentation* defrag = nullptr;
        EXPECT_EQ(beginDefragmentation(allocator, info, &defrag), VK_SUCCESS);
        uint32_t moving = 0;
        // Normally one of the two breaks ends the loop. The bound of 100 stops a test from hanging
        // if the allocator kept proposing moves for ever.
        for (int guard = 0; guard < 100; ++guard) {
            KRXGpuDefragmentationPass pass{};
            // Success from the begin call means there is nothing left to move. Any other result
            // means the pass holds moves to carry out, and it is then closed by
            // endDefragmentationPass below.
            if (beginDefragmentationPass(defrag, &pass) == VK_SUCCESS)
                break;
            ++moving;
            for (uint32_t i = 0; i < pass.moveCount; ++i) {
                KRXGpuDefragmentationMove& move = pass.moves[i];
                // The move is marked rather than skipped silently: without the mark the allocator
                // would take it as carried out and point the allocation at bytes that were never
                // copied.
                if (move.source == ignore) {
                    move.operation = KRX_GPU_DEFRAGMENTATION_MOVE_IGNORE;
                    continue;
                }
                // Between begin and end of the pass the source still reports its old place and the
                // destination its new one, so the copy has to happen here. After the end the
                // source handle reports the new place.
                const KRXGpuAllocationInfo source = infoOf(move.source);
                std::memcpy(bytesOf(move.destination), bytesOf(move.source), source.size);
            }
            if (endDefragmentationPass(defrag, &pass) == VK_SUCCESS)
                break;
        }
        KRXGpuDefragmentationStats stats{};
        endDefragmentation(defrag, &stats);
        if (passes)
            *passes = moving;
        return stats;
    }
    // The end of the highest allocation in the block of `allocation`.
    VkDeviceSize usedEnd(KRXGpuAllocation* probe)
    {
        // Looks at the entries of `contents` alone, so allocations made directly with `allocate`
        // do not count. Allocations in other blocks are left out as well.
        const VkDeviceMemory block = infoOf(probe).deviceMemory;
        VkDeviceSize end = 0;
        for (const auto& [allocation, size] : contents) {
            if (allocation && infoOf(allocation).deviceMemory == block)
                end = std::max(end, infoOf(allocation).offset + size);
        }
        return end;
    }

    FakeMemory memory;
    KRXGpuAllocator* allocator = nullptr;
    // Allocation and requested size, in order of creation. Entry i holds the byte i + 1
    // throughout.
    std::vector<std::pair<KRXGpuAllocation*, VkDeviceSize>> contents;
};

// With a at offset 0 and 100 bytes long, b has to start at 256, which leaves 100 to 256 free. c
// needs 8 bytes at a multiple of 64 and fits there at 128, so it ends up below b although it came
// later.
TEST_F(DeviceMemoryAllocatorTest, SmallAllocationsShareABlockAtAlignedDisjointOffsets)
{
    make();
    KRXGpuAllocation* a = allocate(100);
    KRXGpuAllocation* b = allocate(1000, 256);
    KRXGpuAllocation* c = allocate(8, 64);
    const KRXGpuAllocationInfo ia = infoOf(a), ib = infoOf(b), ic = infoOf(c);
    EXPECT_EQ(memory.live.size(), 1u);
    EXPECT_EQ(ia.deviceMemory, ib.deviceMemory);
    EXPECT_EQ(ib.offset % 256, 0u);
    EXPECT_EQ(ic.offset % 64, 0u);
    auto disjoint = [](const KRXGpuAllocationInfo& x, const KRXGpuAllocationInfo& y) {
        return x.offset + x.size <= y.offset || y.offset + y.size <= x.offset;
    };
    EXPECT_TRUE(disjoint(ia, ib));
    EXPECT_TRUE(disjoint(ia, ic));
    EXPECT_TRUE(disjoint(ib, ic));
    EXPECT_EQ(ib.size, 1000u);
    // The gap that alignment left in front of b is used by a later small request.
    EXPECT_LT(ic.offset, ib.offset);
    freeMemory(allocator, a);
    freeMemory(allocator, b);
    freeMemory(allocator, c);
}

TEST_F(DeviceMemoryAllocatorTest, FreedNeighboursMergeSoALargerRequestFitsInTheirPlace)
{
    make();
    KRXGpuAllocation* a = allocate(4096);
    KRXGpuAllocation* b = allocate(4096);
    KRXGpuAllocation* c = allocate(4096);
    const VkDeviceSize start = infoOf(a).offset;
    // b is freed first and a second, so a has to join the free range behind it. c stays allocated
    // and keeps the two apart from the block's free tail: without the merge, 8192 bytes would fit
    // only behind c.
    freeMemory(allocator, b);
    freeMemory(allocator, a);
    KRXGpuAllocation* ab = allocate(8192);
    EXPECT_EQ(infoOf(ab).offset, start);
    KRXGpuTotalStatistics statistics{};
    calculateStatistics(allocator, &statistics);
    EXPECT_EQ(statistics.total.statistics.allocationCount, 2u);
    // 8192 for the joined range plus 4096 for c.
    EXPECT_EQ(statistics.total.statistics.allocationBytes, 12288u);
    EXPECT_EQ(statistics.total.statistics.blockCount, 1u);
    freeMemory(allocator, ab);
    freeMemory(allocator, c);
    // The pool's last empty block stays for the next allocation.
    EXPECT_EQ(memory.live.size(), 1u);
}

TEST_F(DeviceMemoryAllocatorTest, LargeRequestsGetABlockOfTheirOwnThatGoesWithThem)
{
    make();
    KRXGpuAllocation* small = allocate(64);
    // Half of 128 MiB is 64 MiB, so 100 MiB goes past it. The block is made exactly as large as
    // the request, with the allocation at offset 0.
    KRXGpuAllocation* large = allocate(100ull << 20); // above half the 128 MiB preferred block
    EXPECT_EQ(memory.live.size(), 2u);
    EXPECT_EQ(infoOf(large).offset, 0u);
    EXPECT_EQ(memory.live[uint64_t(infoOf(large).deviceMemory)], 100ull << 20);
    freeMemory(allocator, large);
    // Unlike a shared block, which is kept when it runs empty, the block of its own is given back
    // to the device at once.
    EXPECT_EQ(memory.live.size(), 1u);
    freeMemory(allocator, small);
}

TEST_F(DeviceMemoryAllocatorTest, MemoryTypeFollowsUsageAndHostAccess)
{
    make();
    struct Case {
        const char* what;
        uint32_t typeBits;
        KRXGpuAllocationCreateInfo info;
        VkResult result;
        uint32_t type;
    };
    // The mask 0x6 rules out type 0, so the wish for device memory has to settle for type 1. The
    // mask 0x1 leaves nothing but type 0, which the host cannot reach, so the search fails instead
    // of ignoring the host access flag.
    const Case cases[] = {
        {"no host access prefers device-local", 0x7, {0, KRX_GPU_MEMORY_USAGE_AUTO, nullptr}, VK_SUCCESS, 0},
        {"mapped needs host-visible", 0x7, {KRX_GPU_ALLOCATION_MAPPED, KRX_GPU_MEMORY_USAGE_AUTO, nullptr}, VK_SUCCESS, 1},
        {"random access prefers cached", 0x7,
         {KRX_GPU_ALLOCATION_MAPPED | KRX_GPU_ALLOCATION_HOST_ACCESS_RANDOM, KRX_GPU_MEMORY_USAGE_AUTO, nullptr},
         VK_SUCCESS, 2},
        {"allowed types only", 0x6, {0, KRX_GPU_MEMORY_USAGE_AUTO_PREFER_DEVICE, nullptr}, VK_SUCCESS, 1},
        {"no host-visible type allowed", 0x1,
         {KRX_GPU_ALLOCATION_HOST_ACCESS_SEQUENTIAL_WRITE, KRX_GPU_MEMORY_USAGE_AUTO, nullptr},
         VK_ERROR_FEATURE_NOT_PRESENT, 0},
    };
    for (const Case& c : cases) {
        uint32_t type = 0;
        EXPECT_EQ(findMemoryTypeIndex(allocator, c.typeBits, c.info, &type), c.result) << c.what;
        // For a failing case the expected type is a mere filler, so it is not compared.
        if (c.result == VK_SUCCESS) {
            EXPECT_EQ(type, c.type) << c.what;
        }
    }
}

TEST_F(DeviceMemoryAllocatorTest, MappedAllocationsPointIntoTheirOnceMappedBlock)
{
    make();
    KRXGpuAllocationCreateInfo mapped{KRX_GPU_ALLOCATION_MAPPED, KRX_GPU_MEMORY_USAGE_AUTO, nullptr};
    KRXGpuAllocationInfo first{}, second{};
    KRXGpuAllocation* a = allocate(256, 16, 0x7, mapped, &first);
    KRXGpuAllocation* b = allocate(256, 16, 0x7, mapped, &second);
    // Two mapped allocations, one vkMapMemory call: Vulkan does not allow mapping memory that is
    // already mapped, so the allocations of a block have to share one mapping.
    EXPECT_EQ(memory.maps, 1);
    // Rebuilds the address that fakeMap gives. The second pointer is checked against the first
    // allocation's block, which also shows that both lie in the same one.
    const auto base = reinterpret_cast<uint64_t>(first.deviceMemory) << 32;
    EXPECT_EQ(reinterpret_cast<uint64_t>(first.mappedData), base + first.offset);
    EXPECT_EQ(reinterpret_cast<uint64_t>(second.mappedData), base + second.offset);
    freeMemory(allocator, a);
    freeMemory(allocator, b);
}

TEST_F(DeviceMemoryAllocatorTest, PoolsAllocateOnTheirTypeWithTheirChainAndAnswerTheirOwnBlocks)
{
    make(KRX_GPU_ALLOCATOR_BUFFER_DEVICE_ADDRESS);
    VkExportMemoryAllocateInfo exportInfo{};
    exportInfo.sType = VK_STRUCTURE_TYPE_EXPORT_MEMORY_ALLOCATE_INFO;
    exportInfo.handleTypes = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
    // The scripted device has types 0 to 2, so 3 is the first index out of range.
    EXPECT_EQ(createGpuPool(allocator, 3, nullptr), nullptr);
    KRXGpuPool* pool = createGpuPool(allocator, 1, &exportInfo);
    ASSERT_NE(pool, nullptr);
    // By mask and usage alone this request would go to type 0. The pool's type 1 wins, as the next
    // check shows.
    KRXGpuAllocation* pooled = allocate(64, 1, 0x7, {0, KRX_GPU_MEMORY_USAGE_AUTO, pool});
    EXPECT_EQ(memory.lastType, 1u);
    // The flags structure comes from the allocator's device address flag, the export structure
    // from the pool. Both have to be on the chain, in this order.
    EXPECT_EQ(memory.lastChain, (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO,
                                                              VK_STRUCTURE_TYPE_EXPORT_MEMORY_ALLOCATE_INFO}));
    KRXGpuAllocation* plain = allocate(64);
    EXPECT_NE(infoOf(plain).deviceMemory, infoOf(pooled).deviceMemory);
    KRXGpuAllocation* refused = nullptr;
    // The mask 0x1 lacks the bit of type 1, so the pool must refuse rather than fall back to the
    // allocator's own blocks.
    EXPECT_EQ(allocateMemory(allocator, {64, 1, 0x1}, {0, 0, pool}, &refused, nullptr), VK_ERROR_FEATURE_NOT_PRESENT);
    freeMemory(allocator, plain);
    freeMemory(allocator, pooled);
    destroyGpuPool(allocator, pool);
    EXPECT_EQ(memory.live.size(), 1u); // the default block of type 0 stays until the allocator goes
}

TEST_F(DeviceMemoryAllocatorTest, BudgetsWithoutTheExtensionAreFourFifthsOfEachHeap)
{
    make();
    KRXGpuAllocation* device = allocate(1000);
    KRXGpuHeapBudget budgets[2]{};
    getHeapBudgets(allocator, budgets);
    // The division comes first, and the order shows in the result: 2^30 / 10 * 8 is 858993456,
    // while 2^30 * 8 / 10 would be 858993459.
    EXPECT_EQ(budgets[0].budget, (1ull << 30) / 10 * 8);
    EXPECT_EQ(budgets[1].budget, (4ull << 30) / 10 * 8);
    EXPECT_EQ(budgets[0].statistics.blockCount, 1u);
    EXPECT_EQ(budgets[0].statistics.allocationCount, 1u);
    EXPECT_EQ(budgets[0].statistics.allocationBytes, 1000u);
    // Usage counts whole blocks, not the 1000 bytes handed out of them.
    EXPECT_EQ(budgets[0].usage, budgets[0].statistics.blockBytes);
    EXPECT_EQ(budgets[1].usage, 0u);
    freeMemory(allocator, device);
}

TEST_F(DeviceMemoryAllocatorTest, FailedDeviceAllocationLeavesNothingBehind)
{
    make();
    memory.failAllocations = true;
    // Starts as a non-null junk value, so the check for null proves that the failing call wrote
    // the result.
    KRXGpuAllocation* allocation = reinterpret_cast<KRXGpuAllocation*>(1);
    EXPECT_EQ(allocateMemory(allocator, {64, 1, 0x7}, {}, &allocation, nullptr), VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(allocation, nullptr);
    KRXGpuTotalStatistics statistics{};
    calculateStatistics(allocator, &statistics);
    EXPECT_EQ(statistics.total.statistics.blockCount, 0u);
    // The minimum over no allocations keeps its starting value, the largest 64-bit number. Readers
    // of the statistics must look at the count first.
    EXPECT_EQ(statistics.total.allocationSizeMin, ~0ull);
}

TEST_F(DeviceMemoryAllocatorTest, StatisticsSplitByTypeAndHeap)
{
    make();
    KRXGpuAllocation* a = allocate(128);
    KRXGpuAllocation* b = allocate(512, 1, 0x7, {KRX_GPU_ALLOCATION_MAPPED, KRX_GPU_MEMORY_USAGE_AUTO, nullptr});
    KRXGpuTotalStatistics statistics{};
    calculateStatistics(allocator, &statistics);
    EXPECT_EQ(statistics.memoryType[0].statistics.allocationBytes, 128u);
    EXPECT_EQ(statistics.memoryType[1].statistics.allocationBytes, 512u);
    EXPECT_EQ(statistics.memoryHeap[1].statistics.allocationBytes, 512u);
    EXPECT_EQ(statistics.total.statistics.allocationCount, 2u);
    EXPECT_EQ(statistics.total.allocationSizeMin, 128u);
    EXPECT_EQ(statistics.total.allocationSizeMax, 512u);
    // The two allocations lie in different blocks, and each block has one free range behind its
    // allocation.
    EXPECT_EQ(statistics.total.unusedRangeCount, 2u);
    freeMemory(allocator, a);
    freeMemory(allocator, b);
}

TEST_F(DeviceMemoryAllocatorTest, DefragmentationAlgorithmsCompactABlockAsFarAsTheyGoAndKeepContents)
{
    // One block: a b c d of 4 KiB; a and c freed. Fast moves only between blocks; balanced moves a
    // block's last allocation down; full moves any allocation to a lower free range.
    struct Case {
        const char* what;
        KRXGpuDefragmentationInfo info;
        uint32_t moved;
        uint32_t passes;
        VkDeviceSize end;
    };
    // b lies at 4096 and d at 12288, with holes at 0 and 8192. Balanced moves d to 0 and ends at
    // 8192. Full can move b to 0 and d to 8192 in one pass; b's old place is free only in the
    // next, where d goes on to 4096: three moves in two passes. With one move a pass, d goes there
    // directly.
    const Case cases[] = {
        {"fast", {KRX_GPU_DEFRAGMENTATION_FAST, nullptr, 0, 0}, 0, 0, 4 * 4096},
        {"balanced", {KRX_GPU_DEFRAGMENTATION_BALANCED, nullptr, 0, 0}, 1, 1, 2 * 4096},
        {"no algorithm is balanced", {0, nullptr, 0, 0}, 1, 1, 2 * 4096},
        {"full", {KRX_GPU_DEFRAGMENTATION_FULL, nullptr, 0, 0}, 3, 2, 2 * 4096},
        {"full, one allocation a pass", {KRX_GPU_DEFRAGMENTATION_FULL, nullptr, 0, 1}, 2, 2, 2 * 4096},
        {"full, fewer bytes a pass than an allocation", {KRX_GPU_DEFRAGMENTATION_FULL, nullptr, 4095, 0}, 0, 0,
         4 * 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        for (int i = 0; i < 4; ++i)
            filled(4096);
        release(0);
        release(2);
        uint32_t passes = 0;
        const KRXGpuDefragmentationStats stats = defragment(c.info, &passes);
        EXPECT_EQ(stats.allocationsMoved, c.moved);
        EXPECT_EQ(stats.bytesMoved, c.moved * 4096ull);
        EXPECT_EQ(passes, c.passes);
        // b is the probe because it survives in all cases, wherever it was moved to.
        EXPECT_EQ(usedEnd(contents[1].first), c.end);
        expectContents();
        releaseAll();
        // Clearing the list restarts the fill values at 1 for the next case. The null allocator
        // keeps TearDown from destroying the last one twice.
        contents.clear();
        destroyGpuAllocator(allocator);
        allocator = nullptr;
    }
}

TEST_F(DeviceMemoryAllocatorTest, DefragmentationEmptiesLaterBlocksIntoEarlierOnesAndFreesThem)
{
    make(0, 64ull << 20); // blocks of 1 MiB, then 2 MiB
    for (int i = 0; i < 4; ++i)
        filled(256 << 10);
    // The four allocations of 256 KiB fill the first block of 1 MiB, so this one opens the second
    // block.
    KRXGpuAllocation* later = filled(64 << 10);
    KRXGpuAllocation* pinned = filled(64 << 10);
    KRXGpuAllocation* dedicated = filled(64 << 10, {KRX_GPU_ALLOCATION_DEDICATED, 0, nullptr});
    const VkDeviceMemory secondBlock = infoOf(later).deviceMemory;
    const VkDeviceMemory ownBlock = infoOf(dedicated).deviceMemory;
    ASSERT_NE(secondBlock, infoOf(contents[0].first).deviceMemory);
    // Frees 512 KiB in the first block, enough for both 64 KiB allocations of the second.
    release(1);
    release(2);

    // A move the device does not carry out leaves its allocation where it was.
    KRXGpuDefragmentationStats stats = defragment({KRX_GPU_DEFRAGMENTATION_FAST, nullptr, 0, 0}, nullptr, pinned);
    // Two moves are possible, but the one of `pinned` is ignored and does not count. The second
    // block therefore still holds something and cannot be freed yet.
    EXPECT_EQ(stats.allocationsMoved, 1u);
    EXPECT_EQ(infoOf(pinned).deviceMemory, secondBlock);
    EXPECT_NE(infoOf(later).deviceMemory, secondBlock);
    EXPECT_EQ(infoOf(dedicated).deviceMemory, ownBlock);
    expectContents();

    // Nothing is ignored this time, so `pinned` moves too. That empties the second block, and its
    // whole 2 MiB are given back.
    stats = defragment({KRX_GPU_DEFRAGMENTATION_FAST, nullptr, 0, 0});
    EXPECT_EQ(stats.allocationsMoved, 1u);
    EXPECT_EQ(stats.deviceMemoryBlocksFreed, 1u);
    EXPECT_EQ(stats.bytesFreed, 2ull << 20);
    EXPECT_EQ(memory.live.count(uint64_t(secondBlock)), 0u);
    EXPECT_EQ(infoOf(dedicated).deviceMemory, ownBlock);
    expectContents();
    releaseAll();
}

TEST_F(DeviceMemoryAllocatorTest, PoolLimitForTestingRefusesAllocationsBeyondItUntilMemoryIsFreed)
{
    make();
    KRXGpuPool* pool = createGpuPool(allocator, 0, nullptr);
    setGpuPoolLimitForTesting(allocator, pool, 10000);
    const KRXGpuAllocationCreateInfo pooled{0, KRX_GPU_MEMORY_USAGE_AUTO, pool};
    KRXGpuAllocation* first = allocate(6000, 1, 0x1, pooled);
    KRXGpuAllocation* refused = nullptr;
    // 6000 + 6000 is 12000, above the limit of 10000. The refusal looks to the caller like a
    // device out of memory.
    EXPECT_EQ(allocateMemory(allocator, {6000, 1, 0x1}, pooled, &refused, nullptr), VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(refused, nullptr);
    // The allocator's own blocks of the type are not limited.
    KRXGpuAllocation* plain = allocate(6000, 1, 0x1);
    freeMemory(allocator, first);
    KRXGpuAllocation* second = allocate(6000, 1, 0x1, pooled);
    // A limit of 0 means none: with the third allocation the pool holds 12000 bytes, which was
    // refused before.
    setGpuPoolLimitForTesting(allocator, pool, 0);
    KRXGpuAllocation* third = allocate(6000, 1, 0x1, pooled);
    freeMemory(allocator, second);
    freeMemory(allocator, third);
    freeMemory(allocator, plain);
    destroyGpuPool(allocator, pool);
}

} // namespace
