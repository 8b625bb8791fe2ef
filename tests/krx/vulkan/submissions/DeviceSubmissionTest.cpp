// Queue submission over a scripted queue: what one submission waits for and signals, and when
// a queue is left alone.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "krx/vulkan/devices/DeviceOperations.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// Copied out of the VkSubmitInfo during the call, because the arrays it points to need not outlive
// the submit. Handles are kept as plain integers so that whole lists compare with ==.
struct Submitted {
    uint32_t commandBuffers = 0;
    std::vector<std::pair<uint64_t, uint64_t>> waits; // semaphore, value
    std::vector<VkPipelineStageFlags> stages;
    std::vector<std::pair<uint64_t, uint64_t>> signals;
};
std::vector<Submitted> submissions;
int ended = 0;

// Stands in for vkQueueSubmit and always succeeds. Each call must carry exactly one submit info
// and no fence, so progress can be followed only through the semaphores.
VkResult VKAPI_CALL fakeQueueSubmit(VkQueue, uint32_t count, const VkSubmitInfo* infos, VkFence fence)
{
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(fence, VK_NULL_HANDLE);
    const VkSubmitInfo& info = infos[0];
    // The head of the pNext chain is read as the timeline structure, so submitQueue has to chain
    // that one first. Its value counts must match the semaphore counts, as the loops below index
    // both arrays together.
    const auto* timeline = static_cast<const VkTimelineSemaphoreSubmitInfo*>(info.pNext);
    Submitted submitted;
    submitted.commandBuffers = info.commandBufferCount;
    EXPECT_EQ(timeline->waitSemaphoreValueCount, info.waitSemaphoreCount);
    EXPECT_EQ(timeline->signalSemaphoreValueCount, info.signalSemaphoreCount);
    for (uint32_t i = 0; i < info.waitSemaphoreCount; ++i) {
        submitted.waits.emplace_back(uint64_t(info.pWaitSemaphores[i]), timeline->pWaitSemaphoreValues[i]);
        submitted.stages.push_back(info.pWaitDstStageMask[i]);
    }
    if (!info.waitSemaphoreCount) {
        EXPECT_EQ(info.pWaitSemaphores, nullptr);
    }
    for (uint32_t i = 0; i < info.signalSemaphoreCount; ++i)
        submitted.signals.emplace_back(uint64_t(info.pSignalSemaphores[i]), timeline->pSignalSemaphoreValues[i]);
    submissions.push_back(submitted);
    return VK_SUCCESS;
}

VkResult VKAPI_CALL fakeEndCommandBuffer(VkCommandBuffer)
{
    ++ended;
    return VK_SUCCESS;
}

// Turns a small number into a recognisable fake handle. Nothing here dereferences it; the fake
// queue casts it back to the same number.
template <typename T>
T handle(uint64_t value)
{
    return reinterpret_cast<T>(value);
}

class DeviceSubmissionTest : public ::testing::Test {
protected:
    // The two globals outlive a test, so they are reset here. The timeline starts at 4, which
    // makes 5 the value the first submission has to signal.
    void SetUp() override
    {
        submissions.clear();
        ended = 0;
        device->deviceTable.vkQueueSubmit = fakeQueueSubmit;
        device->deviceTable.vkEndCommandBuffer = fakeEndCommandBuffer;
        queue.queue = handle<VkQueue>(0x9);
        queue.timeline = handle<VkSemaphore>(0x10);
        queue.timelineValue = 4;
    }
    std::unique_ptr<KRXVulkanDevice> device = std::make_unique<KRXVulkanDevice>();
    KRXQueueRecord queue{};
};

TEST_F(DeviceSubmissionTest, IdleQueueIsLeftAlone)
{
    EXPECT_EQ(submitQueue(*device, queue, VK_NULL_HANDLE, VK_NULL_HANDLE), VK_SUCCESS);
    EXPECT_TRUE(submissions.empty());
    EXPECT_EQ(queue.timelineValue, 4u);
    EXPECT_EQ(queue.submitted, 0u);
}

// One pending extra signal is reason enough to submit, even with no command buffer to end.
TEST_F(DeviceSubmissionTest, PendingExtraSignalAloneSubmitsWithoutCommandBuffers)
{
    queue.extraSignal = handle<VkSemaphore>(0x20);
    queue.extraSignalValue = 42;
    ASSERT_EQ(submitQueue(*device, queue, VK_NULL_HANDLE, VK_NULL_HANDLE), VK_SUCCESS);
    ASSERT_EQ(submissions.size(), 1u);
    EXPECT_EQ(submissions[0].commandBuffers, 0u);
    // The queue's own timeline comes first with 4 + 1 = 5, then the extra semaphore with its value
    // unchanged.
    EXPECT_EQ(submissions[0].signals, (std::vector<std::pair<uint64_t, uint64_t>>{{0x10, 5}, {0x20, 42}}));
    EXPECT_EQ(queue.extraSignal, VK_NULL_HANDLE);
    EXPECT_EQ(queue.submitted, 1u);
    // Submitted once in this execution, the queue submits again even with nothing new.
    ASSERT_EQ(submitQueue(*device, queue, VK_NULL_HANDLE, VK_NULL_HANDLE), VK_SUCCESS);
    // The extra signal was consumed by the first call, so only the timeline is signalled now, one
    // step further at 6.
    ASSERT_EQ(submissions.size(), 2u);
    EXPECT_EQ(submissions[1].signals, (std::vector<std::pair<uint64_t, uint64_t>>{{0x10, 6}}));
}

TEST_F(DeviceSubmissionTest, SubmissionCarriesPendingWaitsThenTheGivenSemaphores)
{
    queue.commandBuffer = handle<VkCommandBuffer>(0x30);
    queue.waitCount = 2;
    queue.waits[0] = handle<VkSemaphore>(0x41);
    queue.waitValues[0] = 3;
    queue.waits[1] = handle<VkSemaphore>(0x42);
    queue.waitValues[1] = 8;
    ASSERT_EQ(submitQueue(*device, queue, handle<VkSemaphore>(0x50), handle<VkSemaphore>(0x60)), VK_SUCCESS);
    ASSERT_EQ(submissions.size(), 1u);
    const Submitted& s = submissions[0];
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(s.commandBuffers, 1u);
    // Pending waits keep their order and values; the semaphore passed as an argument follows them
    // with value 1.
    EXPECT_EQ(s.waits, (std::vector<std::pair<uint64_t, uint64_t>>{{0x41, 3}, {0x42, 8}, {0x50, 1}}));
    EXPECT_EQ(s.stages, std::vector<VkPipelineStageFlags>(3, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT));
    EXPECT_EQ(s.signals, (std::vector<std::pair<uint64_t, uint64_t>>{{0x10, 5}, {0x60, 1}}));
    EXPECT_EQ(queue.timelineValue, 5u);
    // Submitting empties the record: a command buffer or wait left behind would be submitted again
    // by the next call.
    EXPECT_EQ(queue.commandBuffer, VK_NULL_HANDLE);
    EXPECT_EQ(queue.waitCount, 0u);
}

} // namespace
