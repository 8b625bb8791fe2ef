/*
 * Checks the conversion between surfaces and the engine's image records in both directions. Going
 * in, SurfaceImage lends a surface's pixels to a record or makes a packed, top-down copy first.
 * Going out, surfaceFromImage takes over the engine's memory or reorders it into a new surface,
 * while a view only looks at it. Equal pixel pointers show sharing, different ones a copy, and a
 * counter in the release function shows when the engine's memory is given back.
 */
#include "rendering/engine/EngineImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace Dyx::Engine;
using namespace Zelk::Surfaces;

namespace {

// Byte x of row y holds y * 16 + x, so row 1 starts with 16, 17, 18. The same position differs
// between rows, which lets a memcmp notice rows that were swapped or read at a wrong offset.
std::shared_ptr<Surface> filledSurface(uint32_t width, uint32_t height, SurfaceFormat format, int64_t stride)
{
    SurfaceDesc desc(width, height, format);
    desc.stride = stride;
    Surface surface(desc, 64);
    const uint32_t rowSize = surface.getRowSize();
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < rowSize; ++x)
            surface.row(y)[x] = static_cast<unsigned char>(y * 16 + x);
    return makeSharedSurface(std::move(surface));
}

TEST(EngineImage, inputImagesCarryTheCodeOfTheirFormat)
{
    struct Case
    {
        SurfaceFormat format;
        uint8_t code, order;
    };
    for (const Case& c : std::vector<Case>{{PF_LUM8, 0x0C, 0},     {PF_RGBA8, 0x00, 0xE4},   {PF_BGRA8, 0x00, 0xC6},
                                           {PF_LUM16, 0x1C, 0},    {PF_RGBA16, 0x10, 0xE4},  {PF_LUM16F, 0x5C, 0},
                                           {PF_RGBA16F, 0x50, 0xE4}, {PF_LUM32F, 0x4C, 0}, {PF_RGBA32F, 0x40, 0xE4}}) {
        const auto surface = filledSurface(4, 2, c.format, 4 * getBytesPerPixel(c.format));
        const SurfaceImage input(surface);
        EXPECT_EQ(input.image.pixels, surface->pixels) << c.format;
        EXPECT_EQ(input.image.pixelFormat, c.code) << c.format;
        EXPECT_EQ(input.image.channelOrder, c.order) << c.format;
        EXPECT_EQ(input.image.mipmapCount, 1);
        // And back again.
        EXPECT_EQ(imageSurfaceDesc(input.image).pixelFormat, c.format);
    }
    // A format without a code gives an empty record instead of an exception, so null pixels are
    // the sign of refusal.
    const SurfaceImage rgb(filledSurface(4, 2, PF_RGB8, 12));
    EXPECT_EQ(rgb.image.pixels, nullptr);
    EXPECT_EQ(rgb.image.width, 0);
}

TEST(EngineImage, paddedAndBottomUpSurfacesAreCopiedPackedAndTopDown)
{
    // Three RGBA pixels take 12 bytes, so a stride of 16 leaves 4 bytes of padding per row. In the
    // packed copy row 1 therefore starts at byte 12.
    const auto padded = filledSurface(3, 2, PF_RGBA8, 16);
    const SurfaceImage fromPadded(padded);
    EXPECT_NE(fromPadded.image.pixels, padded->pixels);
    EXPECT_EQ(fromPadded.surface->desc.stride, 12);
    EXPECT_EQ(std::memcmp(fromPadded.image.pixels, padded->row(0), 12), 0);
    EXPECT_EQ(std::memcmp(static_cast<unsigned char*>(fromPadded.image.pixels) + 12, padded->row(1), 12), 0);

    // Two 16-bit pixels fill the 4-byte stride exactly, so only the negative stride after the flip
    // calls for a copy here.
    auto bottomUp = filledSurface(2, 3, PF_LUM16, 4);
    bottomUp->flipVertically();
    ASSERT_LT(bottomUp->desc.stride, 0);
    const SurfaceImage fromBottomUp(bottomUp);
    EXPECT_EQ(fromBottomUp.surface->desc.stride, 4);
    for (uint32_t y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(static_cast<unsigned char*>(fromBottomUp.image.pixels) + 4 * y, bottomUp->row(y), 4), 0);
}

TEST(EngineImage, sizesBeyondTheRecordAreRefusedRatherThanTruncated)
{
    // 70000 lies above 65535; cut to 16 bits it would pass for a width of 4464.
    SurfaceDesc desc(70000, 1, PF_LUM8);
    desc.stride = 70000;
    const auto wide = makeSharedSurface(Surface(desc, 64));
    const SurfaceImage input(wide);
    EXPECT_EQ(input.image.pixels, nullptr);
    EXPECT_EQ(input.image.width, 0);
}

TEST(EngineImage, outputImagesAreTakenOverOrReordered)
{
    // Native orders: the surface owns the engine's memory, no copy.
    std::vector<unsigned char> bgra = {1, 2, 3, 4, 5, 6, 7, 8};
    int released = 0;
    QuelmImage_ image{bgra.data(), 2, 1, 0x00, 0xC6, 1, 0};
    auto surface = surfaceFromImage(image, [&] { ++released; });
    EXPECT_EQ(surface->pixels, bgra.data());
    EXPECT_EQ(surface->desc.pixelFormat, PF_BGRA8);
    // The record is emptied on takeover, so the pixels have one owner left: the surface, whose end
    // calls the release function.
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(released, 0);
    surface.reset();
    EXPECT_EQ(released, 1);

    // Alpha, blue, green, red in memory: reordered into a new RGBA8 surface, released at once.
    std::vector<unsigned char> abgr = {40, 30, 20, 10, 41, 31, 21, 11};
    QuelmImage_ reordered{abgr.data(), 2, 1, 0x00, 0x1B, 1, 0};
    auto copy = surfaceFromImage(reordered, [&] { ++released; });
    EXPECT_EQ(released, 2);
    EXPECT_EQ(copy->desc.pixelFormat, PF_RGBA8);
    EXPECT_EQ(std::vector<unsigned char>(copy->pixels, copy->pixels + 8),
              (std::vector<unsigned char>{10, 20, 30, 40, 11, 21, 31, 41}));

    // Code 0x04 is not reordered.
    QuelmImage_ flagged{abgr.data(), 2, 1, 0x04, 0x1B, 1, 0};
    // Nothing is copied here, so the empty release function is accepted.
    EXPECT_EQ(surfaceFromImage(flagged, {})->pixels, abgr.data());

    QuelmImage_ missingRelease{abgr.data(), 2, 1, 0x00, 0x1B, 1, 0};
    // Reordering has to give the engine's memory back within the call, and calling an empty
    // std::function throws.
    EXPECT_THROW(surfaceFromImage(missingRelease, {}), std::bad_function_call);

    // Half floats of 256 x 128: packed rows of 2048 bytes.
    std::vector<unsigned char> half(256 * 128 * 8);
    QuelmImage_ halfImage{half.data(), 256, 128, 0x50, 0xE4, 1, 0};
    auto halfSurface = surfaceFromImage(halfImage, [] {});
    EXPECT_EQ(halfSurface->desc.pixelFormat, PF_RGBA16F);
    EXPECT_EQ(halfSurface->desc.stride, 2048);

    // Wider channels move whole: a float image in alpha-first order.
    std::vector<float> argb = {4.f, 1.f, 2.f, 3.f};
    // Read two bits at a time from the low end, 0x39 is 1, 2, 3, 0: where red, green, blue and
    // alpha lie in memory. Red is thus taken from position 1 and alpha from position 0.
    QuelmImage_ floats{argb.data(), 1, 1, 0x40, 0x39, 1, 0};
    auto floatSurface = surfaceFromImage(floats, [] {});
    const auto* values = reinterpret_cast<const float*>(floatSurface->pixels);
    EXPECT_EQ(std::vector<float>(values, values + 4), (std::vector<float>{1.f, 2.f, 3.f, 4.f}));
}

TEST(EngineImage, viewsNeverTakeTheEngineMemoryOver)
{
    std::vector<unsigned char> rgba = {1, 2, 3, 4};
    const QuelmImage_ image{rgba.data(), 1, 1, 0x00, 0xE4, 1, 0};
    {
        const EngineImageView view(image);
        EXPECT_EQ(view.surface->pixels, rgba.data());
        // Without a deleter the end of the view leaves the vector's memory alone.
        EXPECT_FALSE(bool(view.surface->deleter));
        EXPECT_EQ(view.image.pixels, rgba.data());
    }
    EXPECT_EQ(rgba[0], 1);
}

} // namespace
