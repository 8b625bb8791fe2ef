// Memory type choice over an adapter's types, and the ranking of texture memory priorities.
#include <gtest/gtest.h>

#include <vector>

#include "krx/vulkan/memory/DeviceMemoryPressure.h"
#include "krx/vulkan/memory/MemoryTypes.h"

namespace {

using namespace Zelk::KRX::Vulkan;

constexpr VkMemoryPropertyFlags local = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags visible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags coherent = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags cached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

// Types as {flags, heap}; heaps by size.
VkPhysicalDeviceMemoryProperties memoryOf(std::vector<VkMemoryType> types, std::vector<VkDeviceSize> heaps)
{
    VkPhysicalDeviceMemoryProperties memory{};
    memory.memoryTypeCount = uint32_t(types.size());
    for (size_t i = 0; i < types.size(); ++i)
        memory.memoryTypes[i] = types[i];
    memory.memoryHeapCount = uint32_t(heaps.size());
    for (size_t i = 0; i < heaps.size(); ++i)
        memory.memoryHeaps[i].size = heaps[i];
    return memory;
}

TEST(DeviceMemoryTypesTest, BestTypeScoresMissingWantedFlagsAboveUnwantedOnes)
{
    struct Case {
        const char* what;
        std::vector<VkMemoryType> types;
        uint32_t typeBits;
        VkMemoryPropertyFlags wanted;
        int32_t type;
    };
    const Case cases[] = {
        {"an exact match beats an extra flag", {{local | visible, 0}, {local, 0}}, 0, local, 1},
        {"an extra flag beats a missing one", {{visible, 1}, {local | visible | coherent, 0}}, 0, local, 1},
        {"the first of equal scores", {{local | visible, 0}, {local | coherent, 0}}, 0, local, 0},
        {"the exact match ends the search", {{local, 0}, {local, 0}}, 0, local, 0},
        {"only allowed types", {{local, 0}, {local | visible, 0}}, 0x2, local, 1},
        {"no type at all", {}, 0, local, -1},
        {"nothing wanted: the type with fewest flags", {{visible | coherent, 1}, {cached, 1}}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const VkPhysicalDeviceMemoryProperties memory = memoryOf(c.types, {1 << 30, 4ull << 30});
        EXPECT_EQ(findBestMemoryType(memory, c.typeBits, c.wanted), c.type) << c.what;
    }
}

TEST(DeviceMemoryTypesTest, LargestHeapFirstAndPlainTypeQueries)
{
    // 0 device-local on 8 GiB, 1 host-visible on 16 GiB, 2 host-visible on 16 GiB, 3 no flags.
    const VkPhysicalDeviceMemoryProperties memory =
        memoryOf({{local, 0}, {visible | coherent, 1}, {visible | cached, 2}, {0, 1}},
                 {8ull << 30, 16ull << 30, 16ull << 30});
    EXPECT_EQ(findLargestHeapMemoryType(memory, 0, visible), 1); // the first among equal heaps
    EXPECT_EQ(findLargestHeapMemoryType(memory, 0x5, visible), 2);
    EXPECT_EQ(findLargestHeapMemoryType(memory, 0, local | visible), -1);
    EXPECT_EQ(findLargestHeapMemoryType(memory, 0, 0), 1);
    EXPECT_EQ(findMemoryType(memory, 0xF, visible), 1);
    EXPECT_EQ(findMemoryType(memory, 0x1, visible), -1);
    EXPECT_EQ(findMemoryType(memory, 0, 0), -1); // no type allowed
    EXPECT_EQ(firstTypeWithoutFlags(memory), 1u << 3);
    EXPECT_EQ(firstTypeWithoutFlags(memoryOf({{local, 0}}, {1 << 30})), 0u);
}

TEST(DeviceMemoryTypesTest, PrioritiesAreOneUpToTheBudgetThenFallFromAHalf)
{
    struct Case {
        const char* what;
        std::vector<uint64_t> blocks;
        uint64_t budget;
        std::vector<float> priorities;
    };
    const float s = 0.5f / 6;
    const Case cases[] = {
        {"ten entries, budget reached after four", std::vector<uint64_t>(10, 100), 400,
         {1, 1, 1, 1, 0.5f, 0.5f - s, 0.5f - 2 * s, 0.5f - 3 * s, 0.5f - 4 * s, 0.5f - 5 * s}},
        {"a budget of 0 gives no entry 1.0", std::vector<uint64_t>(3, 100), 0, {0.5f, 0.5f - 0.5f / 3, 0.5f / 3}},
        {"the entry that passes the budget still gets 1.0", {50, 300, 10}, 100, {1, 1, 0.5f}},
        {"all within the budget", {10, 10}, 1000, {1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<float> priorities(c.blocks.size(), -1.0f);
        rankMemoryPriorities(uint32_t(c.blocks.size()), c.blocks.data(), c.budget, priorities.data());
        ASSERT_EQ(priorities.size(), c.priorities.size()) << c.what;
        for (size_t i = 0; i < priorities.size(); ++i)
            EXPECT_NEAR(priorities[i], c.priorities[i], 1e-6) << c.what << ", entry " << i;
    }
}

} // namespace
