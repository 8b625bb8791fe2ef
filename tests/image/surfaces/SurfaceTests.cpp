/*
 * Checks the format tables, SurfaceDesc and the memory behaviour of Surface: allocation,
 * ownership, row direction, copying and the search for non-opaque alpha. A surface addresses its
 * pixels from logical row 0 with a signed stride, so flipping only moves that pointer and negates
 * the stride. Many tests therefore write or read through row(), which follows the logical order,
 * and compare raw pointers to see whether data moved. The last test covers the functions that work
 * with shared pointers.
 */
#include "image/surfaces/Surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Zelk::Surfaces;

TEST(SurfaceFormatTest, TablesAndReverseMapping)
{
    EXPECT_EQ(getBytesPerPixel(PF_RGBA32F), 16u);
    EXPECT_EQ(getBytesPerPixel(PF_BGR8), 3u);
    EXPECT_EQ(getBytesPerPixel(PF_LUMALPHA16F), 4u);
    // The flag selects the direction: 10 * 16 bytes, negated when it is false.
    EXPECT_EQ(getSignedRowSize(10, PF_RGBA32F, false), -160);
    EXPECT_EQ(getSignedRowSize(10, PF_UNKNOWN, true), 0);
    // The first argument supplies only the component type and the second the channel count. Counts
    // without a format, such as 9, give PF_UNKNOWN.
    EXPECT_EQ(makeFormat(PF_LUM16F, 3), PF_RGB16F);
    EXPECT_EQ(makeFormat(PF_LUM8, 4), PF_RGBA8);
    EXPECT_EQ(makeFormat(PF_UNKNOWN, 2), PF_UNKNOWN);
    EXPECT_EQ(makeFormat(PF_LUM8, 9), PF_UNKNOWN);
    EXPECT_FALSE(hasAlpha(PF_UNKNOWN));
    EXPECT_FALSE(isColor(PF_UNKNOWN));
    EXPECT_TRUE(isGrayscale(PF_UNKNOWN));
    // Values from file headers beyond the enumeration must not read past the tables.
    EXPECT_EQ(getBytesPerPixel(SurfaceFormat(19)), 0u);
    EXPECT_EQ(getBytesPerPixel(SurfaceFormat(0xFFFFFFFF)), 0u);
    EXPECT_STREQ(surfaceFormatName(SurfaceFormat(77)), "Unknown");

    // The step up may change the channel order as well: BGRA bytes go to RGBA words. Formats
    // already at 32-bit float stay as they are.
    EXPECT_EQ(getHigherPrecisionFormat(PF_BGRA8), PF_RGBA16);
    EXPECT_EQ(getHigherPrecisionFormat(PF_LUM16F), PF_LUM32F);
    EXPECT_EQ(getHigherPrecisionFormat(PF_RGB32F), PF_RGB32F);
    EXPECT_EQ(getHigherPrecisionFormat(PF_UNKNOWN), PF_UNKNOWN);
    // Grey with alpha comes back unchanged, so callers cannot assume that the result has no alpha.
    EXPECT_EQ(getFormatWithoutAlpha(PF_LUMALPHA16), PF_LUMALPHA16);
    EXPECT_EQ(getFormatWithoutAlpha(PF_BGRA8), PF_BGR8);
}

TEST(SurfaceDescTest, ConstructionAndEquality)
{
    const SurfaceDesc d(100, 50, PF_RGB16F);
    EXPECT_EQ(d.stride, 600);
    EXPECT_EQ(d.alphaFormat, AF_STRAIGHT);
    EXPECT_EQ(d.colorSpace, CS_SRGB);
    EXPECT_NE(SurfaceDesc(), d);
    EXPECT_EQ(SurfaceDesc(), SurfaceDesc());
    SurfaceDesc e = d;
    // Equality covers the reserved field too.
    e.reserved = 2;
    EXPECT_NE(e, d);
}

TEST(SurfaceTest, AllocationStrideAndEmptiness)
{
    SurfaceDesc d(100, 3, PF_RGBA8);
    // A stride of 0 asks for tightly packed rows: 100 * 4 = 400 bytes.
    d.stride = 0;
    Surface packed(d, 64);
    EXPECT_EQ(packed.desc.stride, 400);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(packed.pixels) % 64, 0u);

    d.stride = -400;
    Surface bottomUp(d, 64);
    EXPECT_EQ(bottomUp.desc.stride, -400);
    // With a negative stride, row 0 is the last row in memory, two rows of 400 bytes after the
    // start of the block. That start, and not pixels, is the lowest address.
    EXPECT_EQ(bottomUp.blockStart() + 800, bottomUp.pixels);

    d.stride = 512;
    Surface wide(d, 64);
    EXPECT_EQ(wide.getByteSize(), 512u * 3);

    EXPECT_EQ(Surface(SurfaceDesc(0, 10, PF_RGBA8), 64).pixels, nullptr);
    EXPECT_EQ(Surface(SurfaceDesc(10, 10, PF_UNKNOWN), 64).pixels, nullptr);
}

TEST(SurfaceTest, OwnershipRunsDeleterExactlyOnce)
{
    int freed = 0;
    std::vector<unsigned char> memory(16);
    {
        // The surface takes over caller memory, 2 * 2 * 4 = 16 bytes, together with the callback
        // that releases it.
        Surface owner(memory.data(), SurfaceDesc(2, 2, PF_RGBA8), [&] { ++freed; });
        Surface moved(std::move(owner));
        EXPECT_EQ(owner.pixels, nullptr);
        EXPECT_EQ(owner.desc, SurfaceDesc(2, 2, PF_RGBA8)); // the source keeps its description
        EXPECT_EQ(freed, 0);
        // Assigning over the surface releases the memory it held, so the callback runs here. It
        // must not run again when both surfaces go out of scope.
        moved = Surface(SurfaceDesc(1, 1, PF_LUM8), 64);
        EXPECT_EQ(freed, 1);
    }
    EXPECT_EQ(freed, 1);
}

TEST(SurfaceTest, FlipAndCopyBetweenDirections)
{
    Surface s(SurfaceDesc(4, 4, PF_RGBA8), 64);
    for (uint32_t y = 0; y < 4; ++y)
        std::memset(s.row(y), int(y + 1), 16);
    unsigned char* before = s.pixels;
    s.flipVertically();
    // Row 0 is now the former row 3, 3 * 16 = 48 bytes further on; no pixel has moved.
    EXPECT_EQ(s.pixels, before + 48);
    EXPECT_EQ(s.desc.stride, -16);
    Surface top(SurfaceDesc(4, 4, PF_RGBA8), 64);
    // The copy goes by logical rows, so the top-down target receives the flipped image: its first
    // row holds 4 and its last 1.
    s.copyPixelsTo(top);
    EXPECT_EQ(top.pixels[0], 4);
    EXPECT_EQ(top.row(3)[0], 1);
    s.flipVertically();
    EXPECT_EQ(s.pixels, before);
    EXPECT_EQ(s.desc.stride, 16);
}

// Rows stored top row first where they lie: the same image, of an odd and an even height (the
// middle row stays), a top-down surface and an empty one untouched.
TEST(SurfaceTest, BottomUpRowsAreStoredTopDownWhereTheyLie)
{
    // A height of 1 still gets a negative stride from the flip, so storing it top-down must
    // correct the stride although there are no rows to swap.
    for (const uint32_t height : {1u, 4u, 5u}) {
        Surface s(SurfaceDesc(3, height, PF_RGB8), 64);
        unsigned char* block = s.pixels;
        s.flipVertically();
        // Written after the flip, so the values describe the logical image. Row y holds 10y to 10y
        // + 8, so no value occurs in two rows.
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t i = 0; i < 9; ++i)
                s.row(y)[i] = uint8_t(10 * y + i);
        s.storeTopDown();
        EXPECT_EQ(s.pixels, block) << height;
        EXPECT_EQ(s.desc.stride, 9) << height;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t i = 0; i < 9; ++i)
                ASSERT_EQ(s.row(y)[i], uint8_t(10 * y + i)) << height << " row " << y;
        s.storeTopDown();
        EXPECT_EQ(s.pixels, block) << height;
    }
    Surface empty;
    empty.storeTopDown();
    EXPECT_FALSE(empty.pixels);
}

TEST(SurfaceTest, CopyIntoAndClippedCopy)
{
    Surface src(SurfaceDesc(10, 1, PF_LUM8), 64);
    for (int x = 0; x < 10; ++x)
        src.pixels[x] = uint8_t(x + 1);

    Surface target(SurfaceDesc(10, 1, PF_LUM8), 64);
    target.clear();
    // Ten pixels placed at x = 2 would need a width of 12. This copy is all or nothing, unlike
    // copyClippedInto below.
    src.copyInto(target, 2, 0); // does not fit: nothing copied
    EXPECT_EQ(target.pixels[2], 0);

    Surface small(SurfaceDesc(5, 1, PF_LUM8), 64);
    small.clear();
    // At x = -3 the first three source pixels fall off the left edge, so 4 to 8 fill the five
    // target pixels.
    src.copyClippedInto(small, -3, 0);
    EXPECT_EQ(std::vector<uint8_t>(small.pixels, small.pixels + 5), (std::vector<uint8_t>{4, 5, 6, 7, 8}));
    small.clear();
    src.copyClippedInto(small, 7, 0);
    EXPECT_EQ(small.pixels[4], 0);

    Surface bottomUp(SurfaceDesc(2, 2, PF_LUM8), 64);
    // Rows are 2 bytes long, so index 2 starts the second row, which the flip makes row 0. The
    // copied region keeps the bottom-up direction.
    bottomUp.pixels[0] = 1;
    bottomUp.pixels[2] = 2;
    bottomUp.flipVertically();
    Surface region = copyRegion(bottomUp, 0, 0, 2, 2);
    EXPECT_LT(region.desc.stride, 0);
    EXPECT_EQ(region.row(0)[0], 2);
    EXPECT_EQ(copyRegion(Surface(), 0, 0, 2, 2).pixels, nullptr);
}

// An alpha below opaque anywhere (the first pixel, one inside, the last of the last row), and
// a float alpha that is not a number, makes a four-channel image non-opaque in every component
// type; three channels never are.
TEST(SurfaceTest, NonOpaqueAlphaIsFoundAnywhere)
{
    const struct {
        SurfaceFormat format;
        uint32_t x, y; // the pixel changed; x = width: none
        bool nan;
        bool expected;
    } cases[] = {
        {PF_RGBA8, 37, 0, false, false}, {PF_RGBA8, 0, 0, false, true},   {PF_BGRA8, 36, 4, false, true},
        {PF_RGBA8, 17, 2, false, true},  {PF_RGBA16, 36, 4, false, true}, {PF_RGBA16, 37, 0, false, false},
        {PF_RGBA16F, 5, 3, false, true}, {PF_RGBA32F, 36, 4, true, true}, {PF_RGBA32F, 37, 0, false, false},
        {PF_RGB8, 3, 1, false, false},
    };
    // A width of 37 is not a multiple of 4, 8 or 16, so x = 36 falls into the remainder of any
    // such block, and x = 37 matches no pixel.
    const uint32_t width = 37, height = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << surfaceFormatName(c.format) << " at " << c.x << ", " << c.y);
        Surface surface(SurfaceDesc(width, height, c.format), 64);
        const unsigned pixelBytes = getBytesPerPixel(c.format), sampleBytes = pixelBytes / getChannelCount(c.format);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                // For three-channel formats this address lies beyond the pixel's own samples, so
                // it is written only after the channel count check. Colour samples are never set
                // here; the answer must rest on alpha alone.
                unsigned char* alpha = surface.row(y) + size_t(x) * pixelBytes + 3 * sampleBytes;
                if (getChannelCount(c.format) != 4)
                    continue;
                const bool changed = x == c.x && y == c.y;
                if (c.format == PF_RGBA32F) {
                    // NaN compares false with everything, so a search for alpha < 1 would miss it.
                    const float value = changed ? (c.nan ? std::nanf("") : 0.5f) : 1.0f;
                    std::memcpy(alpha, &value, 4);
                } else if (c.format == PF_RGBA16F) {
                    const uint16_t value = changed ? 0x3800 : 0x3C00; // 0.5, 1
                    std::memcpy(alpha, &value, 2);
                } else if (sampleBytes == 2) {
                    // One step below opaque: 65534 would round to 255 if it were narrowed to a
                    // byte first, and the pixel would be missed.
                    const uint16_t value = changed ? 65534 : 65535;
                    std::memcpy(alpha, &value, 2);
                } else {
                    *alpha = changed ? 254 : 255;
                }
            }
        EXPECT_EQ(surface.hasNonOpaqueAlpha(), c.expected);
    }
}

TEST(SharedSurfaceTest, MakeSharedAndAdapters)
{
    Surface s(SurfaceDesc(4, 4, PF_RGBA8), 64);
    unsigned char* p = s.pixels;
    auto shared = makeSharedSurface(std::move(s));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->pixels, p);
    // Unlike a plain move, which leaves the source its description, makeSharedSurface resets it to
    // the default.
    EXPECT_EQ(s.desc, SurfaceDesc());
    EXPECT_FALSE(makeSharedSurface(Surface()));

    std::shared_ptr<Surface> converted;
    shared->convertShared(converted, PF_RGB16F);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->desc.pixelFormat, PF_RGB16F);
    std::shared_ptr<Surface> none;
    shared->convertShared(none, PF_UNKNOWN);
    EXPECT_FALSE(none);

    // blit at (-2,-2): the lower-right quarter lands in the top-left corner.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            shared->row(y)[x * 4] = uint8_t(y * 4 + x);
    std::shared_ptr<Surface> blitted;
    // Target pixel (x, y) takes source pixel (x + 2, y + 2): (0, 0) gets 2 * 4 + 2 = 10, and (1,
    // 1), at byte 4 of row 1, gets 15. The result keeps the full width of 4.
    shared->blitInto(blitted, -2, -2);
    ASSERT_TRUE(blitted);
    EXPECT_EQ(blitted->desc.width, 4u);
    EXPECT_EQ(blitted->row(0)[0], 10);
    EXPECT_EQ(blitted->row(1)[4], 15);

    std::shared_ptr<Surface> flipped = flipShared(*shared, true);
    EXPECT_EQ(flipped->row(0)[0], 12);
    // A positive stride shows that the rows were really rewritten in reverse order, not just
    // addressed backwards.
    EXPECT_GT(flipped->desc.stride, 0);
}
