// The sparse page pool over scripted device memory: handles, best fit, merging of neighbours,
// boxes re-described after partial frees, the release of empty blocks and defragmentation plans.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/residency/SparsePagePool.h"
#include "krx/vulkan/submissions/SubmissionSlot.h"
#include "tests/krx/KrxModules.h"

namespace {

using namespace Zelk::KRX::Vulkan;

std::map<uint64_t, VkDeviceSize>* sparseLiveMemory = nullptr;
uint64_t sparseNextMemory = 1;
bool sparseFailMemory = false;

VkResult VKAPI_CALL sparseFakeAllocate(VkDevice, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks*,
                                 VkDeviceMemory* out)
{
    if (sparseFailMemory)
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    (*sparseLiveMemory)[sparseNextMemory] = info->allocationSize;
    *out = reinterpret_cast<VkDeviceMemory>(sparseNextMemory++);
    return VK_SUCCESS;
}
void VKAPI_CALL sparseFakeFree(VkDevice, VkDeviceMemory memory, const VkAllocationCallbacks*)
{
    sparseLiveMemory->erase(reinterpret_cast<uint64_t>(memory));
}

constexpr KRXSparseSubresource sparseColour{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};

class SparsePagePoolTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        sparseLiveMemory = &live;
        sparseFailMemory = false;
        loadSubmissionSlotUnit(manager);
        KRXGpuAllocatorDesc desc{};
        desc.functions.vkAllocateMemory = sparseFakeAllocate;
        desc.functions.vkFreeMemory = sparseFakeFree;
        desc.memoryProperties.memoryTypeCount = 1;
        desc.memoryProperties.memoryTypes[0] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
        desc.memoryProperties.memoryHeapCount = 1;
        desc.memoryProperties.memoryHeaps[0] = {16ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
        allocator = createGpuAllocator(desc);
        ASSERT_TRUE(initSparsePagePool(&pool, memory->heap, allocator, nullptr));
    }
    void TearDown() override
    {
        destroySparsePagePool(&pool);
        destroyGpuAllocator(allocator);
        EXPECT_TRUE(live.empty()) << "device memory left after the pool was destroyed";
        sparseLiveMemory = nullptr;
        KrxServicesTest::TearDown();
    }

    uint32_t allocate(uint32_t count, uint32_t owner = 1, KRXSparseTileExtent extent = {},
                      KRXSparseTileOffset offset = {})
    {
        uint32_t handle = 0;
        allocateSparsePages(&pool, nullptr, KRX_SPARSE_PAGE_BYTES, 1, count, sparseColour, extent, offset, owner, &handle);
        return handle;
    }
    // Free runs of 4 and 7 pages at 0 and 5 between used pages, then the free tail; answers the
    // handle of the 7-page run.
    uint32_t holesOfFourAndSeven()
    {
        const uint32_t four = allocate(4);
        allocate(1);
        const uint32_t seven = allocate(7);
        allocate(1);
        freeSparsePages(&pool, four, nullptr, nullptr, 4, nullptr);
        freeSparsePages(&pool, seven, nullptr, nullptr, 7, nullptr);
        return seven;
    }
    // The free spans of a block as {first page, length}, in page order.
    std::vector<std::pair<uint32_t, uint32_t>> freeSpans(uint32_t block)
    {
        std::vector<std::pair<uint32_t, uint32_t>> spans;
        for (const KRXSparsePageSpan* span = pool.blocks[block].pageMap[0]; span; span = span->next)
            if (span->free)
                spans.emplace_back(span->firstPage, span->length);
        return spans;
    }
    // Every free span is in the list of its length, and the page map points at the spans.
    void expectConsistent()
    {
        for (uint32_t b = 0; b < arrayCount(pool.blocks); ++b) {
            uint32_t page = 0, used = 0;
            for (const KRXSparsePageSpan* span = pool.blocks[b].pageMap[0]; span; span = span->next) {
                EXPECT_EQ(span->firstPage, page);
                for (uint32_t p = span->firstPage; p < span->firstPage + span->length; ++p)
                    ASSERT_EQ(pool.blocks[b].pageMap[p], span);
                if (span->free) {
                    EXPECT_FALSE(span->next && span->next->free) << "two free neighbours";
                    bool listed = false;
                    for (const KRXSparsePageSpan* f = pool.freeLists[span->length]; f; f = f->freeNext)
                        listed |= f == span;
                    EXPECT_TRUE(listed);
                } else {
                    used += span->length;
                }
                page += span->length;
            }
            EXPECT_EQ(page, KRX_SPARSE_BLOCK_PAGES);
            EXPECT_EQ(used, pool.blocks[b].usedPages);
        }
    }

    std::map<uint64_t, VkDeviceSize> live;
    KRXGpuAllocator* allocator = nullptr;
    KRXSparsePagePool pool{};
};

TEST_F(SparsePagePoolTest, FirstAllocationOpensBlockZeroWithItsMemory)
{
    const uint32_t handle = allocate(10);
    EXPECT_EQ(handle, 0x10000u);
    ASSERT_EQ(arrayCount(pool.blocks), 1u);
    EXPECT_EQ(freeSpans(0), (std::vector<std::pair<uint32_t, uint32_t>>{{10, 4086}}));
    EXPECT_NE(pool.freeLists[4086], nullptr);
    EXPECT_EQ(largestFreeSpan(&pool), 4086u);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live.begin()->second, 256ull << 20);
    // A page resolves to its block's memory at page × 64 KiB.
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint64_t offset = 0;
    ASSERT_TRUE(resolveSparsePage(&pool, handle + 3, &memory, &offset));
    EXPECT_EQ(uint64_t(memory), live.begin()->first);
    EXPECT_EQ(offset - pool.blocks[0].info.offset, 3 * KRX_SPARSE_PAGE_BYTES);
    expectConsistent();
}

TEST_F(SparsePagePoolTest, RequestsTakeTheShortestFittingSpanOrANewBlock)
{
    const uint32_t c = holesOfFourAndSeven();
    EXPECT_EQ(allocate(5), c) << "best fit: the 7-page hole, not the tail";
    EXPECT_EQ(allocate(4096), 0x20000u) << "no span of a block's length: a new block";
    EXPECT_EQ(allocate(4097), 0u);
    EXPECT_EQ(arrayCount(pool.blocks), 2u);
    expectConsistent();
}

TEST_F(SparsePagePoolTest, FreedNeighboursMergeIntoOneListedSpan)
{
    const uint32_t a = allocate(3);
    const uint32_t b = allocate(5);
    allocate(2);
    freeSparsePages(&pool, a, nullptr, nullptr, 3, nullptr);
    freeSparsePages(&pool, b, nullptr, nullptr, 5, nullptr);
    EXPECT_EQ(freeSpans(0), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 8}, {10, 4086}}));
    EXPECT_EQ(pool.freeLists[3], nullptr);
    EXPECT_EQ(pool.freeLists[5], nullptr);
    ASSERT_NE(pool.freeLists[8], nullptr);
    EXPECT_EQ(pool.freeLists[8]->firstPage, 0u);
    // One free over two used spans frees both.
    const uint32_t x = allocate(8, 2);
    freeSparsePages(&pool, x, nullptr, nullptr, 10, nullptr);
    EXPECT_EQ(freeSpans(0), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 4096}}));
    expectConsistent();
}

TEST_F(SparsePagePoolTest, PartialFreesDescribeWhatRemainsAsBoxes)
{
    struct Case {
        const char* name;
        KRXSparseTileExtent freed;
        KRXSparseTileOffset at;
        uint32_t firstPage, count;
        // Used spans left: first page, length, offset y, extent width and height.
        std::vector<std::array<uint32_t, 5>> used;
    };
    const Case cases[] = {
        {"middle row", {4, 1, 1}, {0, 1, 0}, 4, 4, {{0, 4, 0, 4, 1}, {8, 4, 2, 4, 1}}},
        {"first row", {4, 1, 1}, {0, 0, 0}, 0, 4, {{4, 8, 1, 4, 2}}},
        {"last row", {4, 1, 1}, {0, 2, 0}, 8, 4, {{0, 8, 0, 4, 2}}},
        {"end of the middle row", {2, 1, 1}, {2, 1, 0}, 6, 2, {{0, 4, 0, 4, 1}, {4, 2, 1, 2, 1}, {8, 4, 2, 4, 1}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const uint32_t handle = allocate(12, 7, {4, 3, 1}, {0, 0, 0});
        freeSparsePages(&pool, handle + test.firstPage, &test.freed, &test.at, test.count, nullptr);
        std::vector<std::array<uint32_t, 5>> used;
        for (const KRXSparsePageSpan* span = pool.blocks[0].pageMap[0]; span; span = span->next) {
            if (span->free)
                continue;
            used.push_back({span->firstPage, span->length, span->offset.y, span->extent.width, span->extent.height});
            EXPECT_EQ(span->owner, 7u);
            EXPECT_EQ(span->extent.width * span->extent.height * span->extent.depth, span->length);
        }
        EXPECT_EQ(used, test.used);
        expectConsistent();
        for (const auto& span : used)
            freeSparsePages(&pool, handle + span[0], nullptr, nullptr, span[1], nullptr);
    }
}

TEST_F(SparsePagePoolTest, EmptyBlockMemoryGoesThroughTheSlotOrStaysUntilReleased)
{
    KRXSubmissionSlot slot{};
    const KRXVulkanDeviceTable table{};
    initSubmissionSlot(&slot, nullptr, &table, VK_NULL_HANDLE, VK_NULL_HANDLE, allocator, nullptr, nullptr, nullptr);
    const uint32_t a = allocate(6);
    freeSparsePages(&pool, a, nullptr, nullptr, 6, &slot);
    EXPECT_EQ(pool.blocks[0].allocation, nullptr);
    ASSERT_EQ(arrayCount(slot.deferred), 1u);
    EXPECT_EQ(slot.deferred[0].kind, KRX_DEFERRED_ALLOCATION);
    EXPECT_EQ(live.size(), 1u) << "released only when the slot's work is done";
    releaseSlotResources(&slot);
    EXPECT_TRUE(live.empty());

    // The block gets memory again with its next pages; without a slot it keeps it.
    const uint32_t b = allocate(6);
    EXPECT_NE(pool.blocks[0].allocation, nullptr);
    freeSparsePages(&pool, b, nullptr, nullptr, 6, nullptr);
    EXPECT_EQ(live.size(), 1u);
    releaseEmptyBlocks(&pool);
    EXPECT_TRUE(live.empty());
    EXPECT_EQ(arrayCount(pool.blocks), 1u);
    freeSubmissionSlot(&slot);
}

TEST_F(SparsePagePoolTest, BlockWithoutMemoryIsRetriedAfterEachStepAndToldToTheCaller)
{
    struct Steps {
        int flushes = 0, swaps = 0;
    } steps;
    const KRXSparseMemoryRetry retry{
        [](void* d) { ++static_cast<Steps*>(d)->flushes; },
        [](void* d) {
            ++static_cast<Steps*>(d)->swaps;
            sparseFailMemory = false; // swapping out made room
        },
        &steps};
    sparseFailMemory = true;
    uint32_t handle = 0;
    allocateSparsePages(&pool, &retry, KRX_SPARSE_PAGE_BYTES, 1, 4, sparseColour, {}, {}, 1, &handle);
    EXPECT_EQ(steps.flushes, 1);
    EXPECT_EQ(steps.swaps, 1);
    EXPECT_TRUE(sparseBlockHasMemory(&pool, handle));

    sparseFailMemory = true;
    allocateSparsePages(&pool, nullptr, KRX_SPARSE_PAGE_BYTES, 1, 4096, sparseColour, {}, {}, 1, &handle);
    EXPECT_EQ(handle, 0x20000u);
    EXPECT_FALSE(sparseBlockHasMemory(&pool, handle));
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint64_t offset = 0;
    EXPECT_FALSE(resolveSparsePage(&pool, handle, &memory, &offset));
}

TEST_F(SparsePagePoolTest, LargestFreeSpanTightensAfterTheLargestIsTaken)
{
    holesOfFourAndSeven();
    EXPECT_EQ(largestFreeSpan(&pool), 4083u);
    for (const auto& [take, next] : {std::pair{4083u, 7u}, {7u, 4u}, {4u, 0u}}) {
        allocate(take);
        EXPECT_EQ(largestFreeSpan(&pool), next) << "after taking " << take;
    }
}

TEST_F(SparsePagePoolTest, PlanCompactsABlockAndFillsTheFullerFromTheEmptier)
{
    // Block 0: four runs of 4 pages, the first and third freed again.
    uint32_t runs[4];
    for (uint32_t i = 0; i < 4; ++i)
        runs[i] = allocate(4, 10 + i);
    freeSparsePages(&pool, runs[0], nullptr, nullptr, 4, nullptr);
    freeSparsePages(&pool, runs[2], nullptr, nullptr, 4, nullptr);
    KRXSparseDefragmentationPlan* plan = nullptr;
    ASSERT_TRUE(planSparseDefragmentation(&pool, &plan));
    ASSERT_EQ(plan->count, 2u);
    EXPECT_EQ(plan->moves[0].owner, 11u);
    EXPECT_EQ(plan->moves[0].span->firstPage, 0u);
    EXPECT_EQ(plan->moves[1].owner, 13u);
    EXPECT_EQ(plan->moves[1].span->firstPage, 4u);
    EXPECT_EQ(freeSpans(0), (std::vector<std::pair<uint32_t, uint32_t>>{{8, 4088}}));
    expectConsistent();
    freeDefragmentationPlan(memory->heap, plan);
    plan = nullptr;
    EXPECT_FALSE(planSparseDefragmentation(&pool, &plan)) << "nothing left to move";

    // Block 1 (less used): a hole, then two runs; both move into block 0's tail.
    allocate(4088, 20); // fills block 0
    const uint32_t hole = allocate(2, 30);
    const uint32_t x = allocate(3, 31);
    allocate(5, 32);
    EXPECT_EQ(x >> 16, 2u);
    freeSparsePages(&pool, hole, nullptr, nullptr, 2, nullptr);
    freeSparsePages(&pool, sparsePageHandle(0, 0), nullptr, nullptr, 8, nullptr);
    ASSERT_TRUE(planSparseDefragmentation(&pool, &plan));
    std::vector<std::pair<uint32_t, uint32_t>> moved; // owner, block
    for (uint32_t i = 0; i < plan->count; ++i)
        moved.emplace_back(plan->moves[i].owner, plan->moves[i].span->block);
    EXPECT_EQ(moved, (std::vector<std::pair<uint32_t, uint32_t>>{{20, 0}, {31, 0}, {32, 0}}));
    EXPECT_EQ(pool.blocks[0].usedPages, KRX_SPARSE_BLOCK_PAGES);
    EXPECT_EQ(pool.blocks[1].usedPages, 0u);
    EXPECT_EQ(freeSpans(1), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 4096}}));
    expectConsistent();
    freeDefragmentationPlan(memory->heap, plan);
}

} // namespace
