/*
 * Pins the numeric results of filling, premultiplying, transfer curves, halving and resizing, down
 * to the rounding. Reference values come from hand calculation, from a whole-image run of the same
 * operation, or from FreeImage's own resize. The row-wise classes are fed row by row, or in bands,
 * and then asked for their result, which has to equal the whole-image one. The vectorised loops
 * are compared with the baseline loops in the same way. Random input uses fixed seeds, so a
 * failure repeats.
 */
#include "tests/image/CodecTestSupport.h"

#include "image/freeimage/FreeImageContext.h"
#include "image/freeimage/FreeImageLibrary.h"
#include "image/surfaces/HalfFloat.h"
#include "image/surfaces/RowHalving.h"
#include "image/surfaces/ResamplingLoops.h"
#include "image/surfaces/RowResampling.h"
#include "image/ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace Zelk::Surfaces;

namespace {

// T has to match the component type of the surface, and neither coordinate nor channel is checked.
// The index counts components, not bytes: x 2, channel 1 of a three-channel row is element 2 * 3 +
// 1 = 7.
template <typename T>
T at(const Surface& s, uint32_t x, uint32_t y, unsigned c)
{
    return reinterpret_cast<const T*>(s.row(y))[size_t(x) * getChannelCount(s.desc.pixelFormat) + c];
}

Surface onePixel(SurfaceFormat format)
{
    return Surface(SurfaceDesc(1, 1, format), 64);
}

// FreeImage_Rescale of the whole source, copied out of its bitmap; no pixels where FreeImage
// fails.
Surface freeImageResize(const Surface& source, uint32_t width, uint32_t height, RescaleFilter filter)
{
    const auto [type, bpp] = Zelk::Image::Codec::bitmapLayoutFor(source.desc.pixelFormat);
    if (type == FIT_UNKNOWN || !Zelk::Image::Codec::FreeImageLibrary::available())
        return Surface();
    const Zelk::Image::Codec::FreeImageApi& fi = Zelk::Image::Codec::freeImage();
    FIBITMAP* input = fi.AllocateT(FREE_IMAGE_TYPE(type), int(source.desc.width), int(source.desc.height), bpp, 0, 0, 0);
    SurfaceDesc inputDesc = source.desc;
    // The bitmap's rows may be padded differently from the source's, so the view over its memory
    // takes FreeImage's pitch before the pixels are copied in.
    inputDesc.stride = fi.GetPitch(input);
    Surface inputView(fi.GetBits(input), inputDesc);
    source.copyPixelsTo(inputView);
    FIBITMAP* output =
        fi.Rescale(input, int(width), int(height), filter == RESCALE_BILINEAR ? FILTER_BILINEAR : FILTER_BOX);
    fi.Unload(input);
    if (!output)
        return Surface();
    SurfaceDesc desc = source.desc;
    desc.width = fi.GetWidth(output);
    desc.height = fi.GetHeight(output);
    desc.stride = fi.GetPitch(output);
    Surface resized(SurfaceDesc(desc.width, desc.height, desc.pixelFormat), 64);
    // The view points into the output bitmap, so the copy has to be made before Unload frees that
    // memory.
    Surface(fi.GetBits(output), desc).copyPixelsTo(resized);
    fi.Unload(output);
    return resized;
}

} // namespace

TEST(ColourTest, FillConvertsOnceAndCoversEveryRow)
{
    Surface la(SurfaceDesc(3, 2, PF_LUMALPHA8), 64);
    la.fill(0.2f, 0.4f, 0.6f, 1.0f);
    // Luminance takes the first argument alone, 0.2 * 255 = 51, with no weighting of the other two
    // colours.
    EXPECT_EQ(at<uint8_t>(la, 2, 1, 0), 51);
    EXPECT_EQ(at<uint8_t>(la, 2, 1, 1), 255);
    Surface bgra = onePixel(PF_BGRA8);
    bgra.fill(1, 0, 0, 1);
    EXPECT_EQ(std::vector<uint8_t>(bgra.pixels, bgra.pixels + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    Surface half = onePixel(PF_RGB16F);
    half.fill(2.0f, 2.0f, 2.0f, 1.0f);
    EXPECT_EQ(at<uint16_t>(half, 0, 0, 0), 0x4000);
    Surface rgba = onePixel(PF_RGBA8);
    // Integer formats clamp: -1 gives 0 and 2 gives 255. 0.5 is 127.5 and rounds up to 128, and
    // NaN becomes 0. The half float above keeps its 2.0 as 0x4000.
    rgba.fill(-1.0f, 2.0f, 0.5f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(std::vector<uint8_t>(rgba.pixels, rgba.pixels + 4), (std::vector<uint8_t>{0, 255, 128, 0}));

    SurfaceDesc up(4, 3, PF_LUM16);
    up.stride = -8;
    Surface bottomUp(up, 64);
    bottomUp.fill(1, 0, 0, 0);
    for (uint32_t y = 0; y < 3; ++y)
        EXPECT_EQ(at<uint16_t>(bottomUp, 3, y, 0), 65535);
}

TEST(ColourTest, PremultiplyAndTransferRules)
{
    struct Premult
    {
        SurfaceFormat format;
        float colour, alpha, expected;
    };
    // In 8 bits, 200 * 128 / 255 is 100.4 and is stored as 100. The results are converted to
    // 32-bit float so that one comparison serves the four formats.
    for (const Premult& p : {Premult{PF_LUMALPHA8, 200 / 255.0f, 128 / 255.0f, 100 / 255.0f},
                             Premult{PF_LUMALPHA16, 1.0f, 1.0f, 1.0f},
                             Premult{PF_LUMALPHA32F, 0.5f, 0.5f, 0.25f},
                             Premult{PF_LUMALPHA16F, 0.5f, 0.5f, 0.25f}}) {
        Surface s = onePixel(p.format);
        s.fill(p.colour, 0, 0, p.alpha);
        Surface out;
        s.premultiplyAlpha(out);
        Surface f;
        out.convert(f, PF_LUMALPHA32F, DitherMask());
        EXPECT_FLOAT_EQ(at<float>(f, 0, 0, 0), p.expected) << surfaceFormatName(p.format);
    }
    // Formats without alpha come back unchanged instead of undefined.
    Surface rgb = onePixel(PF_RGB8);
    rgb.fill(0.1f, 0.2f, 0.3f, 1);
    Surface same;
    rgb.premultiplyAlpha(same);
    EXPECT_TRUE(ImageTest::samePixels(same, rgb));

    Surface lum(SurfaceDesc(4, 1, PF_LUM8), 64);
    // Encoding lifts 1 to 13 and 128 to 188, and decoding takes 188 back to 128. The 6 lies on the
    // straight part of the sRGB curve near black, where decoding divides by 12.92: 6 / 12.92 =
    // 0.46, which rounds to 0.
    const uint8_t values[4] = {1, 128, 188, 6};
    std::memcpy(lum.pixels, values, 4);
    Surface encoded, decoded;
    lum.linearToSRGB(encoded);
    lum.sRGBToLinear(decoded);
    EXPECT_EQ(encoded.pixels[0], 13);
    EXPECT_EQ(encoded.pixels[1], 188);
    EXPECT_EQ(decoded.pixels[2], 128);
    EXPECT_EQ(decoded.pixels[3], 0);
    EXPECT_EQ(encoded.desc.colorSpace, CS_SRGB);
    EXPECT_EQ(decoded.desc.colorSpace, CS_LINEAR);

    Surface premultiplied = onePixel(PF_RGBA8);
    premultiplied.desc.alphaFormat = AF_PREMULT;
    // Recovering the plain colour would divide by alpha, which is 0 here; such a pixel has to come
    // out as zeros.
    premultiplied.fill(0.5f, 0.5f, 0.5f, 0.0f);
    Surface zero;
    premultiplied.linearToSRGB(zero);
    EXPECT_EQ(std::vector<uint8_t>(zero.pixels, zero.pixels + 4), (std::vector<uint8_t>{0, 0, 0, 0}));

    Surface negative = onePixel(PF_LUM32F);
    // Float values are not clamped, and the straight part of the curve carries on below zero: -0.5
    // * 12.92 = -6.46.
    negative.fill(-0.5f, 0, 0, 1);
    Surface unclamped;
    negative.linearToSRGB(unclamped);
    EXPECT_NEAR(at<float>(unclamped, 0, 0, 0), -6.46f, 1e-4);
}

TEST(RescaleTest, PowerOfTwoHalvingAndItsRounding)
{
    auto big = ImageTest::patternSurface(PF_RGBA8, 1024, 512);
    Surface quarter;
    big->rescale(quarter, 256, 128, RESCALE_BILINEAR);
    ASSERT_TRUE(quarter.pixels);
    EXPECT_EQ(quarter.desc.width, 256u);
    EXPECT_EQ(quarter.desc.stride, 1024);
    // Two levels of (sum + 1) >> 2 averaging, checked on one pixel.
    auto avg = [&](uint32_t x, uint32_t y) {
        const uint8_t* t = big->row(y) + x * 4;
        const uint8_t* b = big->row(y + 1) + x * 4;
        return (uint32_t(t[0]) + t[4] + b[0] + b[4] + 1) >> 2;
    };
    // Pixel (5, 3) covers the 4 x 4 source block that starts at (20, 12), so it averages four 2 x
    // 2 averages. Rounding happens at each level, and a single average over all 16 values could
    // differ.
    EXPECT_EQ(quarter.row(3)[5 * 4], (avg(20, 12) + avg(22, 12) + avg(20, 14) + avg(22, 14) + 1) >> 2);

    // 16-bit: 0, 0 over 1, 0 is 0 by the plain rule and 1 on the aligned road.
    Surface s16(SurfaceDesc(2, 2, PF_LUM16), 64);
    const uint16_t v[4] = {0, 0, 1, 0};
    std::memcpy(s16.row(0), v, 4);
    std::memcpy(s16.row(1), v + 2, 4);
    Surface plain(SurfaceDesc(1, 1, PF_LUM16), 64), aligned(SurfaceDesc(1, 1, PF_LUM16), 64);
    // The plain rule gives (0 + 0 + 1 + 0 + 1) >> 2 = 0.
    halveLevel(s16, plain, 1, 1);
    ASSERT_TRUE(halveLevelAligned(s16, aligned, 1, 1));
    EXPECT_EQ(at<uint16_t>(plain, 0, 0, 0), 0);
    EXPECT_EQ(at<uint16_t>(aligned, 0, 0, 0), 1);
    // The aligned road reports false for a format it does not take, so a caller has to check the
    // result and use halveLevel instead.
    EXPECT_FALSE(halveLevelAligned(*ImageTest::patternSurface(PF_RGB8, 2, 2), plain, 1, 1));
}

// Rows halved as they come give the whole halving's target, its size, row length and values,
// on either road: 16-bit rows whose stride is a multiple of 32 on 16-byte aligned pixels take
// the aligned road, which rounds otherwise; float rows are patterned, the others random.
TEST(RescaleTest, RowsHalvedAsTheyComeAreTheWholeHalving)
{
    struct Case
    {
        SurfaceFormat format;
        uint32_t width, height;
        int64_t padding; // bytes past each row
        unsigned offset; // of the first pixel from a 64-byte boundary
        unsigned levels;
    };
    // The three PF_LUM16 cases differ only in what selects the road at the first level: a stride
    // of 32 on aligned pixels qualifies, a padded stride of 40 does not, and neither does a start
    // 8 bytes off. The PF_RGBA16 rows shrink from 64 bytes to 32 and then 16, so its levels do not
    // all qualify.
    const Case cases[] = {
        {PF_RGBA8, 16, 8, 0, 0, 1},     {PF_LUM8, 24, 16, 0, 0, 3},      {PF_BGRA8, 8, 8, 4, 0, 2},
        {PF_LUM16, 16, 8, 0, 0, 1},     {PF_LUM16, 16, 8, 8, 0, 2},      {PF_LUM16, 16, 8, 0, 8, 1},
        {PF_RGBA16, 8, 8, 0, 0, 3},     {PF_LUMALPHA16, 12, 4, 0, 0, 2}, {PF_RGB16, 8, 4, 0, 0, 2},
        {PF_RGBA32F, 8, 8, 0, 0, 2},    {PF_LUM16F, 8, 4, 0, 0, 1},      {PF_RGBA8, 4, 64, 0, 0, 2},
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(surfaceFormatName(c.format)) + " " + std::to_string(c.width) + " x " +
                     std::to_string(c.height) + " by " + std::to_string(1 << c.levels));
        const std::shared_ptr<Surface> pattern = ImageTest::patternSurface(c.format, c.width, c.height);
        const int64_t rowBytes = int64_t(c.width) * getBytesPerPixel(c.format);
        SurfaceDesc desc = pattern->desc;
        desc.stride = rowBytes + c.padding;
        // A one-row byte surface serves as raw storage, so the source view can begin at a chosen
        // distance from a 64-byte boundary. It owns the memory and has to outlive the view.
        Surface block(SurfaceDesc(uint32_t(desc.stride * c.height + c.offset), 1, PF_LUM8), 64);
        Surface source(block.pixels + c.offset, desc);
        // Random bytes read as floats could form NaNs or infinities, so float formats take the
        // pattern instead.
        const bool integer = getComponentType(c.format) == PF_LUM8 || getComponentType(c.format) == PF_LUM16;
        for (uint32_t y = 0; y < c.height; ++y)
            for (int64_t i = 0; i < rowBytes; ++i)
                source.row(y)[i] = integer ? uint8_t(random()) : pattern->row(y)[i];
        Surface whole;
        halveRepeatedly(source, whole, c.levels);
        // The alignment is passed in because rows arrive one at a time; it has to describe the
        // source's pixels, or the rounding would follow the wrong road.
        RowHalving halving(source.desc, c.offset % 16 == 0, c.levels);
        for (uint32_t y = 0; y < c.height; ++y)
            halving.add(source.row(y));
        const Surface rows = halving.take();
        ASSERT_TRUE(rows.pixels);
        EXPECT_EQ(rows.desc.stride, whole.desc.stride);
        EXPECT_TRUE(ImageTest::samePixels(rows, whole));
    }
    // The roads differ on these rows: the test above sees which one each level took.
    Surface s16(SurfaceDesc(16, 2, PF_LUM16), 64);
    // Both rows repeat 0, 0, 1, 0, so every second 2 x 2 block sums to 2. The plain road makes
    // that (2 + 1) >> 2 = 0, and the aligned one has to give something else. The flat index relies
    // on rows of 32 bytes without padding.
    for (uint32_t i = 0; i < 32; ++i)
        reinterpret_cast<uint16_t*>(s16.pixels)[i] = uint16_t(i % 4 == 2);
    RowHalving plain(s16.desc, false, 1), aligned(s16.desc, true, 1);
    for (uint32_t y = 0; y < 2; ++y) {
        plain.add(s16.row(y));
        aligned.add(s16.row(y));
    }
    EXPECT_FALSE(ImageTest::samePixels(plain.take(), aligned.take()));
}

// Rows resized as they come give FreeImage's whole resize byte for byte: every format it
// resizes directly, both filters, reductions by odd ratios (sums landing on halves, which
// round as FreeImage's do only with its centres and weights), either axis alone, one axis
// shrinking while the other grows (the other pass order) and enlargements. Integer rows are
// random with runs of the extremes, float rows reach below 0 and above 1 (neither pass clamps).
// Given a row at a time, in bands whose passes run as jobs in any order, and whole to rescale.
TEST(RescaleTest, RowsResizedAsTheyComeAreFreeImagesResize)
{
    struct Size
    {
        uint32_t fromW, fromH, toW, toH;
    };
    const Size sizes[] = {{1000, 37, 300, 11}, {37, 53, 8, 16}, {64, 64, 32, 32}, {12, 12, 8, 8},
                          {23, 17, 23, 5},     {17, 9, 4, 9},   {9, 33, 16, 4},   {20, 10, 10, 20},
                          {3, 3, 8, 8},        {50, 7, 64, 2},  {7, 5, 1, 1}};
    const SurfaceFormat formats[] = {PF_LUM8,  PF_RGB8,  PF_BGRA8,  PF_LUM16, PF_RGB16,
                                     PF_RGBA16, PF_LUM32F, PF_RGB32F, PF_RGBA32F};
    std::mt19937 random(113);
    for (const SurfaceFormat format : formats)
        for (const RescaleFilter filter : {RESCALE_BOX, RESCALE_BILINEAR})
            for (const Size& s : sizes) {
                SCOPED_TRACE(std::string(surfaceFormatName(format)) + (filter == RESCALE_BOX ? " box " : " bilinear ") +
                             std::to_string(s.fromW) + " x " + std::to_string(s.fromH) + " to " +
                             std::to_string(s.toW) + " x " + std::to_string(s.toH));
                ASSERT_TRUE(RowResampling::takes(format));
                Surface source(SurfaceDesc(s.fromW, s.fromH, format), 64);
                const size_t values = size_t(s.fromW) * getChannelCount(format);
                for (uint32_t y = 0; y < s.fromH; ++y)
                    for (size_t i = 0; i < values; ++i) {
                        // One draw decides everything: divisibility by 5 marks an extreme, bit 3
                        // picks which end, and the bits from 8 up give an ordinary integer. For
                        // floats, r % 4001 runs from 0 to 4000 and so covers -0.5 to 1.5.
                        const uint32_t r = random();
                        const bool extreme = r % 5 == 0;
                        switch (getComponentType(format)) {
                        case PF_LUM8: source.row(y)[i] = extreme ? (r & 8 ? 255 : 0) : uint8_t(r >> 8); break;
                        case PF_LUM16:
                            reinterpret_cast<uint16_t*>(source.row(y))[i] =
                                extreme ? (r & 8 ? 65535 : 0) : uint16_t(r >> 8);
                            break;
                        default: reinterpret_cast<float*>(source.row(y))[i] = float(r % 4001) / 2000.0f - 0.5f; break;
                        }
                    }
                const Surface whole = freeImageResize(source, s.toW, s.toH, filter);
                // FreeImage is the reference here, so the test fails rather than skips when the
                // library is unavailable.
                ASSERT_TRUE(whole.pixels);
                RowResampling rows(source.desc, s.toW, s.toH, filter, 1);
                for (uint32_t y = 0; y < s.fromH; ++y)
                    rows.add(source.row(y));
                const Surface resized = rows.take();
                ASSERT_TRUE(resized.pixels);
                EXPECT_TRUE(ImageTest::samePixels(resized, whole));
                // In bands of 7 rows, their jobs run last first; taken 7 at a time and 3 at a time.
                for (const uint32_t atOnce : {7u, 3u}) {
                    RowResampling bands(source.desc, s.toW, s.toH, filter, atOnce);
                    // The last band holds what is left: 37 rows make five bands of 7 and one of 2.
                    // Running the jobs from last to first exposes a job that relies on an earlier
                    // one. The runner finishes them all before it returns.
                    for (uint32_t y = 0; y < s.fromH; y += 7)
                        bands.add(source.subSurface(0, y, int(s.fromW), int(std::min(7u, s.fromH - y))),
                                  [](unsigned count, const std::function<void(unsigned)>& job) {
                                      for (unsigned i = count; i-- > 0;)
                                          job(i);
                                  });
                    EXPECT_TRUE(ImageTest::samePixels(bands.take(), whole)) << atOnce << " rows at once";
                }
                // rescale halves a bilinear reduction by two instead.
                if (filter == RESCALE_BOX || s.fromW != 2 * s.toW || s.fromH != 2 * s.toH) {
                    // Halving rounds by its own rule, so its bytes need not match FreeImage's. Of
                    // the sizes above, this leaves out only 64 x 64 to 32 x 32 with the bilinear
                    // filter.
                    Surface rescaled;
                    source.rescale(rescaled, s.toW, s.toH, filter);
                    EXPECT_TRUE(ImageTest::samePixels(rescaled, whole));
                }
            }
    // These formats are not taken here, yet rescale still has to handle them, as
    // ResizesKeepFormats checks.
    EXPECT_FALSE(RowResampling::takes(PF_LUMALPHA8));
    EXPECT_FALSE(RowResampling::takes(PF_RGBA16F));
}

// The AVX2 loops of a resize give the baseline loops' bits: rows across, weighted sums and
// their rounding, for every component and channel count, over both filters' tables.
TEST(RescaleTest, ResizeLoopsGiveTheSameBitsOnAvx2)
{
    // Without this check the AVX2 loops would stop the program with an illegal instruction on an
    // older processor.
    if (!Zelk::Image::Codec::processorHasAvx2())
        GTEST_SKIP() << "no AVX2";
    using namespace Zelk::Surfaces::ResamplingLoops;
    std::mt19937 random(7);
    for (const SurfaceFormat format : {PF_LUM8, PF_RGB8, PF_RGBA8, PF_LUM16, PF_RGB16, PF_RGBA16, PF_LUM32F,
                                       PF_RGB32F, PF_RGBA32F})
        for (const RescaleFilter filter : {RESCALE_BOX, RESCALE_BILINEAR}) {
            SCOPED_TRACE(surfaceFormatName(format));
            // 999 is odd, so even at one channel the values do not divide evenly into vectors, and
            // the loops' remainders are compared too.
            const ResamplingAxis axis = resamplingAxis(999, 301, filter);
            const size_t pixel = getBytesPerPixel(format), values = 999 * getChannelCount(format);
            const ResampledComponent component = getComponentType(format) == PF_LUM8    ? ResampledComponent::U8
                                                 : getComponentType(format) == PF_LUM16 ? ResampledComponent::U16
                                                                                        : ResampledComponent::F32;
            const unsigned channels = getChannelCount(format);
            std::vector<unsigned char> row(999 * pixel);
            for (size_t i = 0; i < values; ++i) {
                const uint32_t r = random();
                if (component == ResampledComponent::U8)
                    row[i] = uint8_t(r);
                else if (component == ResampledComponent::U16)
                    reinterpret_cast<uint16_t*>(row.data())[i] = uint16_t(r);
                else
                    reinterpret_cast<float*>(row.data())[i] = float(r % 4001) / 2000.0f - 0.5f;
            }
            std::vector<unsigned char> plain(301 * pixel), wide(301 * pixel);
            across<Baseline>(component, channels, axis, row.data(), plain.data());
            acrossAvx2(component, channels, axis, row.data(), wide.data());
            EXPECT_EQ(plain, wide);
            // The sums start at 0.25 rather than 0 so that a loop which overwrites instead of
            // adding is noticed if both do not do the same.
            std::vector<double> plainSums(values, 0.25), wideSums(values, 0.25);
            addWeighted<Baseline>(component, plainSums.data(), values, axis.weights[1], row.data());
            addWeightedAvx2(component, wideSums.data(), values, axis.weights[1], row.data());
            // Comparing memory is stricter than comparing numbers, since 0.0 and -0.0 are equal as
            // doubles but differ in their bits.
            EXPECT_EQ(0, std::memcmp(plainSums.data(), wideSums.data(), values * sizeof(double)));
            // The sums run from -1000 to 68999.5 in steps of a half. They fall below 0 and above
            // both 255 and 65535, and many lie exactly between two integers, so clamping and the
            // rounding of ties are both exercised.
            for (size_t i = 0; i < values; ++i)
                plainSums[i] = wideSums[i] = double(random() % 140000) / 2.0 - 1000.0;
            std::vector<unsigned char> plainRow(row.size()), wideRow(row.size());
            storeRounded<Baseline>(component, plainSums.data(), values, plainRow.data());
            storeRoundedAvx2(component, wideSums.data(), values, wideRow.data());
            EXPECT_EQ(plainRow, wideRow);
        }
}

TEST(RescaleTest, ResizesKeepFormats)
{
    struct Case
    {
        SurfaceFormat format;
        uint32_t fromW, fromH, toW, toH;
        RescaleFilter filter;
    };
    // The two-channel and half-float cases use formats that RowResampling does not take. The first
    // case reduces width by 4 but height by 2, and the last one enlarges.
    const Case cases[] = {
        {PF_RGBA8, 1024, 512, 256, 256, RESCALE_BILINEAR}, {PF_RGBA8, 1024, 512, 256, 128, RESCALE_BOX},
        {PF_LUMALPHA8, 8, 8, 3, 5, RESCALE_BILINEAR},      {PF_RGBA16F, 5, 5, 2, 2, RESCALE_BILINEAR},
        {PF_LUM32F, 7, 3, 14, 6, RESCALE_BOX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(surfaceFormatName(c.format));
        auto source = makeSharedSurface(Surface(SurfaceDesc(c.fromW, c.fromH, c.format), 64));
        source->fill(0.25f, 0.5f, 0.75f, 1.0f);
        std::shared_ptr<Surface> target;
        source->rescaleShared(target, c.toW, c.toH, c.filter);
        ASSERT_TRUE(target && target->pixels);
        EXPECT_EQ(target->desc.width, c.toW);
        EXPECT_EQ(target->desc.height, c.toH);
        EXPECT_EQ(target->desc.pixelFormat, c.format);
        // A constant image stays constant whatever the filter.
        auto expected = makeSharedSurface(Surface(SurfaceDesc(c.toW, c.toH, c.format), 64));
        expected->fill(0.25f, 0.5f, 0.75f, 1.0f);
        // Both surfaces are filled with the same colour, so storage rounding cancels out; the
        // tolerance leaves room for one 8-bit step from the filter's weights.
        EXPECT_LE(ImageTest::maxDifference(*target, *expected), 1.0 / 255);
    }
    Surface empty;
    // A target with no width leaves the output without pixels.
    ImageTest::patternSurface(PF_RGBA8, 4, 4)->rescale(empty, 0, 4, RESCALE_BILINEAR);
    EXPECT_FALSE(empty.pixels);
    Surface fit;
    // The tighter side decides the scale and the proportions are kept: 100 / 400 is less than 100
    // / 200, so 400 x 200 becomes 100 x 50.
    ImageTest::patternSurface(PF_LUM8, 400, 200)->rescaleToFit(fit, 100, 100, RESCALE_BOX);
    EXPECT_EQ(fit.desc.width, 100u);
    EXPECT_EQ(fit.desc.height, 50u);
}
