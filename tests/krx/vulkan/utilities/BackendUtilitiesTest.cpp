// The back end's shared routines: debug names, growable text, mip counts and row copies.
#include <memory>
#include <string>
#include <vector>

#include "krx/services/StretchyArray.h"
#include "krx/vulkan/utilities/BackendUtilities.h"
#include "krx/vulkan/devices/VulkanDevice.h"
#include "tests/krx/vulkan/FakeVulkanFixture.h"

namespace {

// Filled in step by recordObjectName: entry i of both lists comes from the same call.
std::vector<std::string> objectNames;
std::vector<uint64_t> namedObjects;

// Copies the name into a std::string, since the caller's text may be gone once the call returns.
VKAPI_ATTR VkResult VKAPI_CALL recordObjectName(VkDevice, const VkDebugUtilsObjectNameInfoEXT* info)
{
    objectNames.push_back(info->pObjectName);
    namedObjects.push_back(info->objectHandle);
    return VK_SUCCESS;
}

using BackendUtilitiesTest = FakeVulkanTest;

TEST_F(BackendUtilitiesTest, DebugNamesCarryKindHandleAndName)
{
    objectNames.clear();
    namedObjects.clear();
    auto device = std::make_unique<KRXVulkanDevice>();
    Zelk::KRX::Vulkan::setObjectDebugName(*device, "albedo", 0x1234, 1, 77, VK_OBJECT_TYPE_IMAGE);
    EXPECT_TRUE(objectNames.empty()) << "no naming without the entry point";

    // Installing the entry point is what switches naming on; the call above, made while it was
    // null, had to return without recording anything.
    device->instanceTable.vkSetDebugUtilsObjectNameEXT = recordObjectName;
    Zelk::KRX::Vulkan::setObjectDebugName(*device, "albedo", 0x1234, 1, 77, VK_OBJECT_TYPE_IMAGE);
    Zelk::KRX::Vulkan::setObjectDebugName(*device, nullptr, 7, 0, 78, VK_OBJECT_TYPE_BUFFER);
    // Kind 42 has no name of its own and comes out as "Unknown", but the object is still named.
    Zelk::KRX::Vulkan::setObjectDebugName(*device, "lost", 9, 42, 79, VK_OBJECT_TYPE_UNKNOWN);
    // Object handle 0 is skipped entirely, which is why three names are expected from four calls.
    Zelk::KRX::Vulkan::setObjectDebugName(*device, "none", 9, 0, 0, VK_OBJECT_TYPE_BUFFER);
    EXPECT_EQ(objectNames, (std::vector<std::string>{"KRXTexture 4660 (0x1234) [albedo]", "KRXBuffer 7 (0x7) []",
                                                     "Unknown 9 (0x9) [lost]"}));
    EXPECT_EQ(namedObjects, (std::vector<uint64_t>{77, 78, 79}));
}

TEST_F(BackendUtilitiesTest, AppendedTextGrowsAndStaysTerminated)
{
    char* text = nullptr;
    // The result is the total length after appending, not the length of the added piece: 1 for
    // "a", then 3 for "abc". The null start pointer is replaced by the first call.
    EXPECT_EQ(Zelk::KRX::Vulkan::appendFormatted(*memory, &text, "%s", "a"), 1);
    EXPECT_EQ(Zelk::KRX::Vulkan::appendFormatted(*memory, &text, "%s", "bc"), 3);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc");
    // The count leaves out the terminator, so the next append starts by overwriting it.
    EXPECT_EQ(Zelk::KRX::stretchyCount(text), 3u);

    // Past the capacity: the array moves, the old text stays in front.
    const std::string long1(300, 'x');
    EXPECT_EQ(Zelk::KRX::Vulkan::appendFormatted(*memory, &text, "%s_%llu.cache", long1.c_str(), 42ull),
              int64_t(3 + 300 + 9));
    EXPECT_EQ(std::string(text), "abc" + long1 + "_42.cache");
    // Capacity has to stay strictly above the count, or there would be no room for the terminator.
    EXPECT_GT(Zelk::KRX::stretchyHeader(text)->capacity, Zelk::KRX::stretchyCount(text));
    Zelk::KRX::stretchyFree(memory->heap, text, 1);
}

TEST_F(BackendUtilitiesTest, ZeroedBlocksAreZeroAndAligned)
{
    // 333 is no multiple of 16, so the size itself does not help the alignment check to pass.
    auto* block = static_cast<uint8_t*>(Zelk::KRX::Vulkan::allocateZeroed(*memory, 333));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    for (int i = 0; i < 333; ++i)
        ASSERT_EQ(block[i], 0) << i;
    memory->heap->release(memory->heap->userData, block);
}

TEST(VulkanBackendUtilities, MipCounts)
{
    // The largest dimension decides: 5 x 9 x 2 halves as 9, 4, 2, 1 and gives 4 levels. All zeros
    // still count as one level, and 0xFFFFFFFF must reach 32 without overflowing.
    const struct {
        uint32_t width, height, depth, count;
    } cases[] = {{1024, 512, 1, 11}, {1, 1, 1, 1}, {3, 1, 1, 2}, {0, 0, 0, 1},
                 {1, 1, 4096, 13},   {5, 9, 2, 4}, {0xFFFFFFFF, 1, 1, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(Zelk::KRX::Vulkan::mipCountOf(c.width, c.height, c.depth), c.count)
            << c.width << " x " << c.height << " x " << c.depth;
}

TEST(VulkanBackendUtilities, RowsAreCopiedTightFromPitchedAndBottomUpSources)
{
    // Three rows of 4 bytes, 8 bytes apart; the padding must not reach the destination.
    const uint8_t source[24] = {1, 2, 3, 4, 99, 99, 99, 99, 5, 6, 7, 8, 99, 99, 99, 99, 9, 10, 11, 12, 99, 99, 99, 99};
    uint8_t packed[12] = {};
    // The fields are the source, start offset, row count, bytes per row and pitch, so the rows are
    // read from bytes 0, 8 and 16.
    Zelk::KRX::Vulkan::copyRows({source, 0, 3, 4, 8}, packed);
    EXPECT_EQ(std::vector<uint8_t>(packed, packed + 12), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

    // A negative pitch walks upwards from the offset: rows come out flipped.
    uint8_t flipped[12] = {};
    // Offset 16 is the start of the last row; stepping by -8 reads rows at 16, 8 and 0. Bytes
    // inside a row keep their order.
    Zelk::KRX::Vulkan::copyRows({source, 16, 3, 4, -8}, flipped);
    EXPECT_EQ(std::vector<uint8_t>(flipped, flipped + 12),
              (std::vector<uint8_t>{9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}));
}

} // namespace
