// The image description textures and format limits share: mip chains, cube and volume
// images, and usage bits with and without transient attachments.
#include <gtest/gtest.h>

#include "krx/vulkan/devices/DeviceOperations.h"

namespace {

using namespace Zelk::KRX::Vulkan;

constexpr VkImageUsageFlags transfers = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;

TEST(DeviceImageInfoTest, MipLevelsStopAtTheFullChain)
{
    struct Case {
        uint32_t width, height, depth, requested, levels;
    };
    const Case cases[] = {{1024, 512, 1, 20, 11}, {1024, 512, 1, 4, 4}, {1, 1, 1, 8, 1}, {3, 1, 1, 8, 2},
                          {16, 16, 64, 99, 7}};
    for (const Case& c : cases) {
        VkImageCreateInfo info;
        fillImageCreateInfo(&info, 1, 0, 0, c.width, c.height, c.depth, c.requested, 1, 1, 0);
        EXPECT_EQ(info.mipLevels, c.levels) << c.width << "x" << c.height << "x" << c.depth;
    }
}

TEST(DeviceImageInfoTest, TypesSetImageTypeLayersAndFlags)
{
    struct Case {
        uint32_t type;
        VkImageType imageType;
        uint32_t layers;
        VkImageCreateFlags flags;
    };
    const Case cases[] = {
        {0, VK_IMAGE_TYPE_1D, 2, 0},
        {1, VK_IMAGE_TYPE_2D, 2, 0},
        {2, VK_IMAGE_TYPE_3D, 2, VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT},
        {3, VK_IMAGE_TYPE_2D, 12, VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT},
        {9, VK_IMAGE_TYPE_2D, 2, 0},
    };
    for (const Case& c : cases) {
        VkImageCreateInfo info;
        fillImageCreateInfo(&info, c.type, 0, 0, 64, 64, 1, 1, 2, 4, 0);
        EXPECT_EQ(info.imageType, c.imageType) << c.type;
        EXPECT_EQ(info.arrayLayers, c.layers) << c.type;
        EXPECT_EQ(info.flags, c.flags) << c.type;
        EXPECT_EQ(info.samples, VK_SAMPLE_COUNT_4_BIT);
        EXPECT_EQ(info.tiling, VK_IMAGE_TILING_OPTIMAL);
        EXPECT_EQ(info.sharingMode, VK_SHARING_MODE_EXCLUSIVE);
    }
}

TEST(DeviceImageInfoTest, UsageBitsAndTransientAttachments)
{
    struct Case {
        uint32_t usage;
        uint32_t transientAllowed;
        VkImageUsageFlags imageUsage;
        VkImageCreateFlags flags;
    };
    const Case cases[] = {
        {0x21, 1, VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT, 0},
        {0x21, 0, VK_IMAGE_USAGE_SAMPLED_BIT | transfers, 0},
        {0x24, 1, VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 0},
        {0x0A, 0, VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | transfers, 0},
        {0x50, 0, transfers,
         VK_IMAGE_CREATE_SPARSE_BINDING_BIT | VK_IMAGE_CREATE_SPARSE_RESIDENCY_BIT | VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT},
    };
    for (const Case& c : cases) {
        VkImageCreateInfo info;
        fillImageCreateInfo(&info, 1, 0, c.usage, 8, 8, 1, 1, 1, 1, c.transientAllowed);
        EXPECT_EQ(info.usage, c.imageUsage) << std::hex << c.usage << " transient " << c.transientAllowed;
        EXPECT_EQ(info.flags, c.flags) << std::hex << c.usage;
    }
}

} // namespace
