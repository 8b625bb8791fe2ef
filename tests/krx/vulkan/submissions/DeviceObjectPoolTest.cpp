// The device object pool and the submission slots over a scripted device table: what is made,
// reused, reset and destroyed, and in which order.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/submissions/ObjectPool.h"
#include "krx/vulkan/submissions/SubmissionSlot.h"
#include "tests/krx/KrxModules.h"
#include "tests/krx/vulkan/FakeDeviceTable.h"

namespace {

using namespace Zelk::KRX::Vulkan;

void VKAPI_CALL fakeDestroyBuffer(VkDevice, VkBuffer buffer, const VkAllocationCallbacks*)
{
    krx_fake_device::destroyed(uint64_t(buffer), "destroyBuffer");
}

class DeviceObjectPoolTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        krxFakeDeviceCalls() = &calls;
        loadObjectPoolUnit(manager);
        loadSubmissionSlotUnit(manager);
        KRXGpuAllocatorDesc desc{};
        desc.functions.vkDestroyBuffer = fakeDestroyBuffer;
        allocator = createGpuAllocator(desc);
        const uint32_t families[4] = {0, 1, 2, 0};
        pool = createObjectPool(&table, VK_NULL_HANDLE, VK_NULL_HANDLE, allocator, families);
        initSubmissionSlot(&slot, nullptr, &table, VK_NULL_HANDLE, VK_NULL_HANDLE, allocator, pool, deviceLost, this);
    }
    void TearDown() override
    {
        freeSubmissionSlot(&slot);
        destroyObjectPool(pool);
        destroyGpuAllocator(allocator);
        krxFakeDeviceCalls() = nullptr;
        KrxServicesTest::TearDown();
    }
    static void deviceLost(void* self) { ++static_cast<DeviceObjectPoolTest*>(self)->lostReports; }

    KrxFakeDeviceCalls calls;
    KRXVulkanDeviceTable table = krxFakeDeviceTable();
    KRXGpuAllocator* allocator = nullptr;
    KRXVulkanObjectPool* pool = nullptr;
    KRXSubmissionSlot slot{};
    int lostReports = 0;
};

TEST_F(DeviceObjectPoolTest, ReturnedCommandPoolComesBackWithItsBuffersFree)
{
    KRXVkCommandPoolRecord record{};
    acquireCommandPool(pool, 1, &record);
    EXPECT_EQ(calls.calls, (std::vector<std::string>{"createCommandPool family 1 transient"}));
    const VkCommandBuffer a = krx_fake_device::next<VkCommandBuffer>();
    const VkCommandBuffer b = krx_fake_device::next<VkCommandBuffer>();
    arrayPush(memory->heap, record.usedBuffers, a);
    arrayPush(memory->heap, record.usedBuffers, b);
    returnCommandPool(pool, 1, record);

    KRXVkCommandPoolRecord again{};
    acquireCommandPool(pool, 1, &again);
    EXPECT_EQ(again.pool, record.pool);
    EXPECT_EQ(arrayCount(again.freeBuffers), 2u);
    EXPECT_EQ(arrayCount(again.usedBuffers), 0u);
    EXPECT_EQ(calls.count("createCommandPool"), 1);
    // Another kind never gets that pool.
    KRXVkCommandPoolRecord graphics{};
    acquireCommandPool(pool, 0, &graphics);
    EXPECT_NE(graphics.pool, record.pool);
    returnCommandPool(pool, 1, again);
    returnCommandPool(pool, 0, graphics);
}

TEST_F(DeviceObjectPoolTest, QueryPoolsAreResetForWhatTheyUsed)
{
    KRXVkQueryPoolRecord record{};
    acquireQueryPool(pool, KRX_VK_QUERY_TIMESTAMP, &record);
    const std::string handle = std::to_string(uint64_t(record.pool));
    EXPECT_EQ(record.capacity, KRX_QUERY_POOL_CAPACITY);
    EXPECT_EQ(calls.count("resetQueryPool " + handle + " 0 1024"), 1);
    uint64_t results[5];
    for (uint64_t& result : results)
        arrayPush(memory->heap, record.destinations, static_cast<void*>(&result));
    returnQueryPool(pool, KRX_VK_QUERY_TIMESTAMP, record);

    KRXVkQueryPoolRecord reused{};
    acquireQueryPool(pool, KRX_VK_QUERY_TIMESTAMP, &reused);
    EXPECT_EQ(reused.pool, record.pool);
    EXPECT_EQ(arrayCount(reused.destinations), 0u);
    EXPECT_EQ(calls.count("resetQueryPool " + handle + " 0 5"), 1);
    EXPECT_EQ(calls.count("createQueryPool"), 1);
    returnQueryPool(pool, KRX_VK_QUERY_TIMESTAMP, reused);

    KRXVkQueryPoolRecord unknown{};
    unknown.capacity = 7;
    acquireQueryPool(pool, 2, &unknown);
    EXPECT_EQ(unknown.pool, VK_NULL_HANDLE);
    EXPECT_EQ(unknown.capacity, 0u);
}

TEST_F(DeviceObjectPoolTest, StagingBlocksMatchKindAndSizeExactly)
{
    auto block = [](uint32_t kind, uint64_t size, uint64_t buffer) {
        KRXVkStagingBlock b{};
        b.kind = kind;
        b.buffer = reinterpret_cast<VkBuffer>(buffer);
        b.info.size = size;
        return b;
    };
    returnStagingBlock(pool, block(KRX_VK_STAGING_READBACK, 1024, 0x10));
    returnStagingBlock(pool, block(KRX_VK_STAGING_UPLOAD, 2048, 0x20));
    returnStagingBlock(pool, block(KRX_VK_STAGING_UPLOAD, 1024, 0x30));
    KRXVkStagingBlock taken{};
    ASSERT_TRUE(takeStagingBlock(pool, KRX_VK_STAGING_UPLOAD, 1024, &taken));
    EXPECT_EQ(uint64_t(taken.buffer), 0x30u);
    EXPECT_FALSE(takeStagingBlock(pool, KRX_VK_STAGING_UPLOAD, 1024, &taken));
    EXPECT_FALSE(takeStagingBlock(pool, KRX_VK_STAGING_UPLOAD, 4096, &taken));
    ASSERT_TRUE(takeStagingBlock(pool, KRX_VK_STAGING_READBACK, 1024, &taken));
    EXPECT_EQ(uint64_t(taken.buffer), 0x10u);
}

TEST_F(DeviceObjectPoolTest, DestroyingThePoolDestroysEveryFreeObjectOnce)
{
    KRXVkCommandPoolRecord commandPool{};
    acquireCommandPool(pool, 2, &commandPool);
    arrayPush(memory->heap, commandPool.freeBuffers, krx_fake_device::next<VkCommandBuffer>());
    returnCommandPool(pool, 2, commandPool);
    KRXVkQueryPoolRecord queryPool{};
    acquireQueryPool(pool, KRX_VK_QUERY_TRANSFORM_FEEDBACK_STREAM, &queryPool);
    returnQueryPool(pool, KRX_VK_QUERY_TRANSFORM_FEEDBACK_STREAM, queryPool);
    VkFence fence = VK_NULL_HANDLE;
    acquireFence(pool, &fence);
    returnFence(pool, fence);
    KRXVkStagingBlock staging{};
    staging.buffer = krx_fake_device::next<VkBuffer>();
    returnStagingBlock(pool, staging);

    freeSubmissionSlot(&slot);
    destroyObjectPool(pool);
    pool = nullptr;
    EXPECT_EQ(calls.destroyed.size(), 5u);
    for (const auto& [handle, times] : calls.destroyed)
        EXPECT_EQ(times, 1) << handle;
    initSubmissionSlot(&slot, nullptr, &table, VK_NULL_HANDLE, VK_NULL_HANDLE, allocator, nullptr, nullptr, nullptr);
}

TEST_F(DeviceObjectPoolTest, CommandBuffersComeFromOnePoolPerThreadAndAreReusedAfterRelease)
{
    const VkCommandBuffer first = acquireCommandBuffer(&slot, 0);
    const VkCommandBuffer second = acquireCommandBuffer(&slot, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(calls.count("createCommandPool"), 1);
    VkCommandBuffer third = VK_NULL_HANDLE;
    std::thread([&] { third = acquireCommandBuffer(&slot, 0); }).join();
    EXPECT_EQ(calls.count("createCommandPool"), 2);
    EXPECT_EQ(arrayCount(slot.commandPools[0]), 2u);

    releaseSlotResources(&slot);
    EXPECT_EQ(calls.count("resetCommandPool"), 2);
    EXPECT_EQ(arrayCount(slot.commandPools[0]), 0u);
    const int allocated = calls.count("allocateCommandBuffers");
    const VkCommandBuffer reused = acquireCommandBuffer(&slot, 0);
    EXPECT_EQ(calls.count("allocateCommandBuffers"), allocated);
    EXPECT_TRUE(reused == first || reused == second || reused == third);
}

TEST_F(DeviceObjectPoolTest, ReleaseReadsQueriesBeforeDestroyingDeferredObjectsInOrder)
{
    deferDestroy(&slot, KRX_DEFERRED_SAMPLER, 0);
    EXPECT_EQ(arrayCount(slot.deferred), 0u);
    const uint64_t sampler = 0x51;
    const uint64_t semaphore = 0x52;
    deferDestroy(&slot, KRX_DEFERRED_SEMAPHORE, semaphore);
    deferDestroy(&slot, KRX_DEFERRED_SAMPLER, sampler);
    // The 1025th query opens a second pool at index 0.
    std::vector<uint64_t> results(KRX_QUERY_POOL_CAPACITY + 1);
    VkQueryPool pools[2]{};
    uint32_t index = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        VkQueryPool queryPool = VK_NULL_HANDLE;
        allocateQuery(&slot, KRX_VK_QUERY_TIMESTAMP, &results[i], &queryPool, &index);
        pools[i / KRX_QUERY_POOL_CAPACITY] = queryPool;
    }
    EXPECT_EQ(index, 0u);
    EXPECT_NE(pools[0], pools[1]);

    releaseSlotResources(&slot);
    EXPECT_EQ(results[3], uint64_t(pools[0]) * 1000 + 3);
    EXPECT_EQ(results[KRX_QUERY_POOL_CAPACITY], uint64_t(pools[1]) * 1000);
    std::vector<std::string> tail;
    for (const std::string& call : calls.calls)
        if (call.rfind("getQueryPoolResults", 0) == 0 || call.rfind("destroy", 0) == 0)
            tail.push_back(call.substr(0, call.find(' ')));
    EXPECT_EQ(tail, (std::vector<std::string>{"getQueryPoolResults", "getQueryPoolResults", "destroySemaphore",
                                              "destroySampler"}));
    EXPECT_EQ(calls.destroyed[semaphore], 1);
    EXPECT_EQ(calls.destroyed[sampler], 1);
}

TEST_F(DeviceObjectPoolTest, PollingCountsFailedReadsAsReachedAndReportsALostDevice)
{
    EXPECT_TRUE(pollSemaphores(&slot));
    EXPECT_EQ(waitSemaphores(&slot), VK_SUCCESS);
    EXPECT_EQ(calls.waits, 0);

    const VkSemaphore lost = krx_fake_device::next<VkSemaphore>();
    const VkSemaphore pending = krx_fake_device::next<VkSemaphore>();
    calls.counterFails[uint64_t(lost)] = VK_ERROR_DEVICE_LOST;
    calls.counters[uint64_t(pending)] = 2;
    addSemaphoreWait(&slot, lost, 5);
    addSemaphoreWait(&slot, pending, 3);
    EXPECT_FALSE(pollSemaphores(&slot));
    EXPECT_EQ(lostReports, 1);
    calls.counters[uint64_t(pending)] = 3;
    EXPECT_TRUE(pollSemaphores(&slot));
    EXPECT_EQ(waitSemaphores(&slot), VK_SUCCESS);
    EXPECT_EQ(calls.waits, 1);
}

TEST_F(DeviceObjectPoolTest, RetiringKeepsACurrentBlockNothingWasTakenFrom)
{
    slot.uploadBlock.buffer = krx_fake_device::next<VkBuffer>();
    slot.uploadOffset = 0;
    const VkBuffer readback = krx_fake_device::next<VkBuffer>();
    slot.readbackBlock.kind = KRX_VK_STAGING_READBACK;
    slot.readbackBlock.buffer = readback;
    slot.readbackOffset = 64;
    retireStagingBlocks(&slot);
    EXPECT_EQ(slot.uploadOffset, 0u);
    EXPECT_NE(slot.uploadBlock.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(slot.readbackOffset, ~0ull);
    ASSERT_EQ(arrayCount(slot.retiredBlocks), 1u);
    // Released, the retired block goes back to the pool for any slot; the current one stays.
    releaseSlotResources(&slot);
    EXPECT_EQ(arrayCount(slot.retiredBlocks), 0u);
    KRXVkStagingBlock taken{};
    ASSERT_TRUE(takeStagingBlock(pool, KRX_VK_STAGING_READBACK, 0, &taken));
    EXPECT_EQ(taken.buffer, readback);
    EXPECT_NE(slot.uploadBlock.buffer, VK_NULL_HANDLE);
    returnStagingBlock(pool, taken);
}

} // namespace
