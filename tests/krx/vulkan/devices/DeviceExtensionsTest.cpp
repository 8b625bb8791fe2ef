// The known device extensions: names to flags, the query by name, and the feature block's
// reset, copy from a caller's chain and linking into device creation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "krx/vulkan/devices/Extensions.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// Turns the flag array into the ascending list of slots that are set, with any value other than 0
// counting as set, so that expectations can be written as slot numbers.
std::vector<uint32_t> setFlags(const KRXVulkanDeviceExtensionFlags& flags)
{
    std::vector<uint32_t> set;
    for (uint32_t i = 0; i < KRX_VULKAN_DEVICE_EXTENSION_COUNT; ++i)
        if (flags.flags[i])
            set.push_back(i);
    return set;
}

TEST(DeviceExtensionsTest, NamesBecomeFlagsByExactComparison)
{
    struct Case {
        std::vector<const char*> names;
        std::vector<uint32_t> flags;
    };
    // The first name begins with the swapchain name but must set slot 1 and not slot 0. The second
    // case holds an unknown name, a lower-case one and one with a trailing space, which all set
    // nothing. In the last case a repeated name sets its flag once, and the order of the names
    // does not matter.
    const Case cases[] = {
        {{"VK_KHR_swapchain_mutable_format"}, {1}},
        {{"VK_KHR_surface", "vk_khr_swapchain", "VK_KHR_swapchain "}, {}},
        {{"VK_KHR_external_memory_fd", "VK_KHR_external_semaphore_fd"}, {19, 20}},
        {{"VK_EXT_memory_budget", "VK_KHR_swapchain", "VK_EXT_memory_budget"}, {0, 12}},
    };
    for (const Case& c : cases) {
        KRXVulkanDeviceExtensionFlags flags;
        std::fill(std::begin(flags.flags), std::end(flags.flags), 7u); // stale values are cleared
        parseDeviceExtensionNames(c.names.data(), uint32_t(c.names.size()), flags);
        EXPECT_EQ(setFlags(flags), c.flags) << c.names[0];
    }
    KRXVulkanDeviceExtensionFlags none;
    std::fill(std::begin(none.flags), std::end(none.flags), 1u);
    // A null list is accepted even with a count of 3: nothing is read, and the old flags are still
    // cleared.
    parseDeviceExtensionNames(nullptr, 3, none);
    EXPECT_TRUE(setFlags(none).empty());
}

TEST(DeviceExtensionsTest, QueryAnswersTheFlagOfAKnownNameOnly)
{
    KRXVulkanDeviceExtensionFlags flags{};
    flags.flags[KRX_VK_EXT_ROBUSTNESS2] = 1;
    EXPECT_EQ(isExtensionEnabled(flags, "VK_EXT_robustness2"), 1u);
    EXPECT_EQ(isExtensionEnabled(flags, "VK_EXT_Robustness2"), 0u);
    // The name is known but its flag is 0, so it gives the same answer as an unknown or null name;
    // callers cannot tell these cases apart.
    EXPECT_EQ(isExtensionEnabled(flags, "VK_KHR_ray_query"), 0u);
    EXPECT_EQ(isExtensionEnabled(flags, nullptr), 0u);
    EXPECT_EQ(std::string(krxVulkanDeviceExtensionNames[KRX_VK_EXT_EXTERNAL_MEMORY]), "VK_KHR_external_memory_fd");
}

TEST(DeviceExtensionsTest, CopyingAChainFillsOnlyKnownSlotsAndTheLaterCopyWins)
{
    // The block has no slot for this structure, so the copy has to step over it and follow its
    // pNext link.
    VkPhysicalDeviceTimelineSemaphoreFeatures unknown{};
    unknown.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TIMELINE_SEMAPHORE_FEATURES;
    unknown.timelineSemaphore = VK_TRUE;
    KRXVulkanFeatureBlock block;
    std::memset(&block, 0xAB, sizeof(block));
    copyFeatureChain(&unknown, block);
    KRXVulkanFeatureBlock reset;
    resetFeatureBlock(reset);
    // The copy starts by resetting the block, so a chain without known structures gives exactly
    // the reset state. The byte comparison also covers padding and links, which means the reset
    // has to overwrite the whole 0xAB fill.
    EXPECT_EQ(std::memcmp(&block, &reset, sizeof(block)), 0);
    EXPECT_EQ(block.vulkan13.sType, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    EXPECT_EQ(block.overallocation.sType, VK_STRUCTURE_TYPE_DEVICE_MEMORY_OVERALLOCATION_CREATE_INFO_AMD);

    VkPhysicalDeviceVulkan12Features later{};
    later.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
    later.timelineSemaphore = VK_TRUE;
    VkPhysicalDeviceMeshShaderFeaturesEXT mesh{};
    mesh.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MESH_SHADER_FEATURES_EXT;
    mesh.pNext = &later;
    mesh.taskShader = VK_TRUE;
    VkPhysicalDeviceVulkan12Features earlier{};
    earlier.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
    earlier.pNext = &mesh;
    earlier.bufferDeviceAddress = VK_TRUE;
    // The chain now runs unknown, earlier, mesh, later. Both Vulkan 1.2 structures go to the same
    // slot, and the later one replaces the whole contents instead of merging: timelineSemaphore
    // ends up true and bufferDeviceAddress is false again.
    unknown.pNext = &earlier;
    copyFeatureChain(&unknown, block);
    EXPECT_TRUE(block.meshShader.taskShader);
    EXPECT_TRUE(block.vulkan12.timelineSemaphore);
    EXPECT_FALSE(block.vulkan12.bufferDeviceAddress);
}

std::vector<VkStructureType> chainTypes(const VkPhysicalDeviceFeatures2* head)
{
    std::vector<VkStructureType> types;
    // Every Vulkan structure of this kind starts with sType and pNext, so the chain can be walked
    // without knowing the concrete types.
    for (auto* node = reinterpret_cast<const VkBaseInStructure*>(head); node; node = node->pNext)
        types.push_back(node->sType);
    return types;
}

TEST(DeviceExtensionsTest, LinkingChainsEnabledExtensionSlotsInSlotOrder)
{
    KRXVulkanFeatureBlock block;
    // The reset sets each structure's sType, which linking and the driver depend on, so it has to
    // come before the first link.
    resetFeatureBlock(block);
    KRXVulkanDeviceExtensionFlags flags{};
    // The atomic float flag is set first, yet ray query comes first in the expected chain: the
    // order follows the slots and not the order of enabling. The general features structure is the
    // head in both chains.
    flags.flags[KRX_VK_EXT_SHADER_ATOMIC_FLOAT] = 1;
    flags.flags[KRX_VK_EXT_RAY_QUERY] = 1;
    flags.flags[KRX_VK_EXT_MEMORY_BUDGET] = 1; // has no structure
    EXPECT_EQ(chainTypes(linkFeatureChain(block, flags)),
              (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
                                            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR,
                                            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_ATOMIC_FLOAT_FEATURES_EXT}));
    // The Vulkan 1.2 and 1.3 structures come only with the swapchain extension; a relink drops
    // what is no longer enabled.
    flags = {};
    flags.flags[KRX_VK_EXT_SWAPCHAIN] = 1;
    EXPECT_EQ(chainTypes(linkFeatureChain(block, flags)),
              (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
                                            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES,
                                            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES}));
}

} // namespace
