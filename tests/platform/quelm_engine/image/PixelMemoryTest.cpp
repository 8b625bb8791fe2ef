#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/image/PixelMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace {

using namespace Vornik::QuelmCpu;

constexpr std::size_t MiB = std::size_t(1) << 20;

TEST(QuelmPixelMemory, LargeBlocksComeBackOnlyForTheirSizeWhileNoneIsHandedOutTwice)
{
    releaseRecycledPixels();
    uint8_t* first = allocatePixels(8 * MiB);
    uint8_t* second = allocatePixels(8 * MiB);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    freePixels(first);
    EXPECT_EQ(recycledPixelBytes(), 8 * MiB);

    uint8_t* again = allocatePixels(8 * MiB - 100); // same 2 MiB-rounded size
    EXPECT_EQ(again, first);
    EXPECT_EQ(recycledPixelBytes(), 0u);
    freePixels(again);
    // A size no kept block fits: the kept ones go back to the system, none serves it.
    uint8_t* otherSize = allocatePixels(6 * MiB);
    EXPECT_EQ(recycledPixelBytes(), 0u);
    again = allocatePixels(8 * MiB);
    uint8_t* fresh = allocatePixels(8 * MiB); // nothing kept: never a live block
    EXPECT_NE(fresh, again);
    EXPECT_NE(fresh, second);
    EXPECT_NE(fresh, otherSize);

    // Small blocks go straight back to the allocator.
    freePixels(allocatePixels(1000));
    EXPECT_EQ(recycledPixelBytes(), 0u);

    for (uint8_t* block : {second, otherSize, again, fresh})
        freePixels(block);
    releaseRecycledPixels();
    EXPECT_EQ(recycledPixelBytes(), 0u);
}

TEST(QuelmPixelMemory, KeptBytesStayWithinTheLimit)
{
    releaseRecycledPixels();
    std::vector<uint8_t*> blocks;
    for (std::size_t kept = 0; kept <= recycledPixelLimit + 64 * MiB; kept += 32 * MiB)
        blocks.push_back(allocatePixels(32 * MiB));
    ASSERT_TRUE(std::all_of(blocks.begin(), blocks.end(), [](uint8_t* b) { return b != nullptr; }));
    for (uint8_t* block : blocks)
        freePixels(block);
    EXPECT_LE(recycledPixelBytes(), recycledPixelLimit);
    EXPECT_GT(recycledPixelBytes(), 0u);
    releaseRecycledPixels();
}

// A recycled block still holds what its last owner wrote; images must not show it.
TEST(QuelmPixelMemory, ImagesOnRecycledBlocksAreZero)
{
    releaseRecycledPixels();
    for (const StorageFormat format : {StorageFormat::RGBA8, StorageFormat::Gray16, StorageFormat::RGBAF32}) {
        SCOPED_TRACE(storageFormatName(format));
        const uint32_t side = 1031; // rows not a multiple of any block of rows
        {
            auto dirty = NodeImage::create(side, side, format);
            ASSERT_TRUE(dirty);
            std::memset(dirty->row(0), 0xA5, dirty->rowBytes() * side);
        }
        ASSERT_GT(recycledPixelBytes(), 0u);
        auto image = NodeImage::create(side, side, format);
        ASSERT_TRUE(image);
        const uint8_t* bytes = image->row(0);
        const std::size_t size = image->rowBytes() * side;
        EXPECT_EQ(std::count(bytes, bytes + size, uint8_t(0)), std::ptrdiff_t(size));
    }
    releaseRecycledPixels();
}

} // namespace
