/*
 * Covers the pixel memory behind images: canvases made by kind, canvases over surfaces, and the
 * conversion of stored pixels to and from floats. A wrapped surface is shared when its format and
 * row layout already suit a pixel type, and is otherwise converted into a new packed surface. The
 * surface tests feed patterned pixels through both ways and compare addresses and bytes to tell
 * sharing from copying. The byte count announced for a wrap must agree with which of the two
 * happened.
 */
#include "mdl/wrapper/images/Canvas.h"
#include "mdl/wrapper/images/TilePixels.h"

#include "image/surfaces/Surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Zelk::IRay;
using namespace Zelk::Surfaces;

namespace {

// Fills the padding as well as the pixels, with values that depend on row and byte, so that a
// wrong stride is noticed. For Rgb of width 3 with 7 extra bytes, row 0 holds 9 at byte 9 while
// row 1 starts with 16; reading padded rows as packed would give the 9.
std::shared_ptr<Surface> makeSurface(SurfaceFormat format, uint32_t width, uint32_t height, int64_t extraStride = 0)
{
    SurfaceDesc desc;
    desc.width = width;
    desc.height = height;
    desc.pixelFormat = format;
    desc.stride = int64_t(getBytesPerPixel(format)) * width + extraStride;
    auto surface = std::make_shared<Surface>(desc, 64);
    for (uint32_t y = 0; y < height; ++y)
        for (int64_t b = 0; b < desc.stride; ++b)
            surface->row(y)[b] = static_cast<unsigned char>(y * 16 + b);
    return surface;
}

} // namespace

TEST(CanvasTest, KindsNamesAndDefaultPixelTypes)
{
    struct Case { int32_t kind; const char* name; int32_t pixelType; };
    // Kind 19 has an empty name but still a default pixel type. The values 20 and -1 lie outside
    // the known kinds and behave like kind 0.
    const Case cases[] = {
        {0, "result", PT_RGBA}, {1, "result_fp", PT_COLOR}, {8, "depth", PT_FLOAT32},
        {10, "State::parametric_uv", PT_FLOAT32_4}, {13, "object_id", PT_SINT32},
        {18, "normal", PT_FLOAT32_3}, {19, "", PT_RGBA}, {20, "result", PT_RGBA}, {-1, "result", PT_RGBA},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Canvas::getDefaultPixelType(c.kind), c.pixelType) << c.kind;
        const auto canvas = Canvas::create(c.kind, 3, 2);
        EXPECT_EQ(canvas->getName(), c.name) << c.kind;
        EXPECT_EQ(canvas->pixelType, c.pixelType);
        EXPECT_TRUE(canvas->ownsData);
        EXPECT_EQ(canvas->gamma, 1.0f);
    }
    EXPECT_EQ(pixelTypeName(PT_RGBEA), "Rgbea");
    EXPECT_EQ(pixelTypeFromName("Float32<2>"), PT_FLOAT32_2);
    // Unknown input has its own answers: -1 for a name and a size of 0 for a type, so callers must
    // test for them before using the result.
    EXPECT_EQ(pixelTypeFromName("Rgb_8"), -1);
    EXPECT_EQ(pixelTypeSize(PT_RGBA_16), 8u);
    EXPECT_EQ(pixelTypeSize(14), 0u);
}

TEST(CanvasTest, WrapSurfaceMapsFormatsAndSharesPixels)
{
    struct Case { SurfaceFormat format; int32_t pixelType; bool shared; };
    // Sharing needs the same channel order and sample type. Bgr has to be reordered, while half
    // floats and 16-bit luminance are widened to 32-bit floats, so these formats are copied.
    const Case cases[] = {
        {PF_LUM8, PT_SINT8, true}, {PF_RGB8, PT_RGB, true}, {PF_BGR8, PT_RGB, false},
        {PF_RGBA8, PT_RGBA, true}, {PF_BGRA8, PT_RGBA, false}, {PF_LUM16, PT_FLOAT32, false},
        {PF_RGB16, PT_RGB_16, true}, {PF_RGBA16, PT_RGBA_16, true}, {PF_LUM16F, PT_FLOAT32, false},
        {PF_RGB16F, PT_FLOAT32_3, false}, {PF_RGBA16F, PT_FLOAT32_4, false},
        {PF_LUM32F, PT_FLOAT32, true}, {PF_RGB32F, PT_FLOAT32_3, true}, {PF_RGBA32F, PT_COLOR, true},
    };
    for (const Case& c : cases) {
        const auto surface = makeSurface(c.format, 5, 3);
        const auto canvas = Canvas::wrapSurface(surface);
        ASSERT_TRUE(canvas) << surfaceFormatName(c.format);
        EXPECT_EQ(canvas->pixelType, c.pixelType) << surfaceFormatName(c.format);
        EXPECT_EQ(canvas->kind, KIND_NONE);
        EXPECT_EQ(canvas->getName(), "");
        EXPECT_EQ(canvas->width, 5u);
        EXPECT_EQ(canvas->height, 3u);
        // False even after a conversion, since the pixels belong to the surface the canvas holds,
        // be it the given one or a new one.
        EXPECT_FALSE(canvas->ownsData);
        EXPECT_EQ(canvas->data == surface->pixels, c.shared) << surfaceFormatName(c.format);
        EXPECT_EQ(canvas->surface == surface, c.shared);
        EXPECT_EQ(canvas->data, canvas->surface->pixels);
        // The count a budget reserves is the copy the wrap made, or none.
        EXPECT_EQ(Canvas::wrapCopyBytes(*surface), c.shared ? 0 : 15 * pixelTypeSize(c.pixelType))
            << surfaceFormatName(c.format);
    }
    // Luminance with alpha has no pixel type to map to, so both ways of making a canvas answer
    // null, as wrapping a null surface does.
    for (SurfaceFormat format : {PF_LUMALPHA8, PF_LUMALPHA16, PF_LUMALPHA16F, PF_LUMALPHA32F})
        EXPECT_FALSE(Canvas::wrapSurface(makeSurface(format, 2, 2))) << surfaceFormatName(format);
    EXPECT_FALSE(Canvas::wrapSurface(nullptr));
    EXPECT_FALSE(Canvas::fromSurface(*makeSurface(PF_LUMALPHA8, 2, 2)));
}

TEST(CanvasTest, SurfaceCopiesArePackedAndIndependent)
{
    // Padded rows, then the same rows bottom-up: the canvas always holds packed rows, top first.
    const auto padded = makeSurface(PF_RGB8, 3, 4, 7);
    // This view starts at the last row and steps by -16 bytes, so its row 0 is row 3 of the padded
    // surface. It points into that surface's memory and must not outlive it.
    Surface bottomUp = padded->subSurface();
    bottomUp.pixels = padded->row(3);
    bottomUp.desc.stride = -padded->desc.stride;

    for (bool flipped : {false, true}) {
        const Surface& source = flipped ? bottomUp : *padded;
        const auto copy = Canvas::fromSurface(source);
        ASSERT_TRUE(copy);
        EXPECT_NE(copy->data, padded->pixels);
        for (uint32_t y = 0; y < 4; ++y)
            EXPECT_EQ(std::memcmp(copy->data + y * 9, source.row(y), 9), 0) << y;
        const unsigned char before = copy->data[0];
        // Flipping a source byte shows that the copy has its own memory. The second flip restores
        // the byte, because the next pass and the wrap below read the same pixels.
        source.row(0)[0] ^= 0xFF;
        EXPECT_EQ(copy->data[0], before);
        source.row(0)[0] ^= 0xFF;
    }

    // Shared but not packed: packed on the way in instead of being read as garbage.
    const auto wrapped = Canvas::wrapSurface(padded);
    ASSERT_TRUE(wrapped);
    // Byte 9 is the start of row 1 only when rows are packed; in the source it is the first
    // padding byte.
    EXPECT_EQ(std::memcmp(wrapped->data + 9, padded->row(1), 9), 0);
    // Four rows of 9 bytes; the 28 bytes of padding are not part of the copy.
    EXPECT_EQ(Canvas::wrapCopyBytes(*padded), 36u);
}

TEST(CanvasTest, TilePixelConversions)
{
    // Pixel (1, 1) of an Rgb tile of width 3 starts at byte 12.
    unsigned char rgb[27] = {};
    EXPECT_EQ((TilePixels<unsigned char, 3>::at(rgb, 3, 1, 1)), rgb + 12);

    float out[4] = {};
    unsigned char byte = 0;
    const float half[4] = {0.5f, 0, 0, 0};
    // Scaling truncates instead of rounding: 0.5 * 255 = 127.5 is stored as 127.
    TilePixels<unsigned char, 1>::set(&byte, half);
    EXPECT_EQ(byte, 127);
    const float over[4] = {1.7f, 0, 0, 0};
    // Values are clamped to 0..1 before they are scaled, since 1.7 * 255 would not fit in a byte.
    TilePixels<unsigned char, 1>::set(&byte, over);
    EXPECT_EQ(byte, 255);
    const float under[4] = {-0.3f, 0, 0, 0};
    TilePixels<unsigned char, 1>::set(&byte, under);
    EXPECT_EQ(byte, 0);
    byte = 255;
    // A single channel is read as grey, repeated in the three colours, with alpha set to 1.
    TilePixels<unsigned char, 1>::get(&byte, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[3], 1.0f);

    unsigned int word = 0;
    const float one[4] = {1.0f, 0, 0, 0};
    // The largest 32-bit value has no exact float; the nearest one, 4294967296, is already out of
    // range, so full white is the case where the scaling could overflow.
    TilePixels<unsigned int, 1>::set(&word, one);
    EXPECT_EQ(word, 4294967295u);
    word = 2147483648u;
    TilePixels<unsigned int, 1>::get(&word, out);
    EXPECT_EQ(out[0], 0.5f);

    unsigned short rgb16[3] = {65535, 0, 32768};
    // Preset to something other than 1, so the later check proves that reading a three-channel
    // pixel writes the alpha.
    out[3] = 0.25f;
    TilePixels<unsigned short, 3>::get(rgb16, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[3], 1.0f);
    TilePixels<unsigned short, 3>::set(rgb16, half);
    EXPECT_EQ(rgb16[0], 32767);

    // Set reads only the pixel's channels; the unread fourth value may be garbage.
    float fp[2] = {9, 9};
    const float rg[2] = {0.25f, -2.0f};
    TilePixels<float, 2>::set(fp, rg);
    EXPECT_EQ(fp[0], 0.25f);
    EXPECT_EQ(fp[1], -2.0f);
    float untouched[4] = {7, 7, 7, 7};
    // Reading a two-channel float pixel leaves the first output value as it was: 7 stays although
    // the pixel holds 0.25. Callers must fill the output beforehand.
    TilePixels<float, 2>::get(fp, untouched);
    EXPECT_EQ(untouched[0], 7.0f);
}
