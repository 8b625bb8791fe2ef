/*
 * Checks what the display kernels store, by calling them directly for one view at a time and, at
 * the end, through DisplayTransform. Worked cases come as tables: runKernelCases encodes a row of
 * values, runDisplayKernels picks the kernel and hooks in the optional transform, and the decoded
 * row is compared component by component. The test over all formats needs no expected numbers,
 * since it compares a row with its pixels processed singly, and one route through the kernel with
 * another. Kernels write in place, so the input has to be copied or encoded afresh where it is
 * needed again.
 */
#include "ColourTestSupport.h"

#include "colour/DisplayTransform.h"
#include "colour/kernels/Kernels.h"
#include "image/surfaces/HalfFloat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Zelk::ColorManagement;
using VornikTest::FunctionTransform;

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Runs the display kernels of one view directly, as DisplayTransform::apply does (no row
// callback without a transform), so that neutral settings run a kernel too.
void runDisplayKernels(int view, const FunctionTransform* transform, uint32_t width, uint32_t height,
                       PixelFormat format, AlphaMode in, AlphaMode out, const float* gain, const float* offset,
                       int64_t stride, unsigned char* data)
{
    // The empty deleter leaves the transform with the caller, who must keep it alive during the
    // call; owner only borrows it.
    DisplayTransform owner(transform ? std::shared_ptr<const ColorSpaceTransform>(transform, [](auto*) {}) : nullptr);
    struct Callback : RowCallback
    {
        const DisplayTransform* owner;
        uint32_t width;
        void operator()(float* row) const override
        {
            // The row is in working form, four floats or 16 bytes per pixel whatever the image
            // format, so its stride is not the image's stride.
            if (owner->getColorSpaceTransform())
                owner->getColorSpaceTransform()->apply(width, 1, int64_t(width) * 16, row);
        }
    } callback;
    callback.owner = &owner;
    callback.width = width;
    const RowCallback* applyRow = transform ? &callback : nullptr;
    switch (view) {
    case 0: applyDisplayByFormat<ViewRGBA>(applyRow, width, height, format, in, out, gain, offset, stride, data); break;
    case 1: applyDisplayByFormat<ViewRed>(applyRow, width, height, format, in, out, gain, offset, stride, data); break;
    case 2: applyDisplayByFormat<ViewGreen>(applyRow, width, height, format, in, out, gain, offset, stride, data); break;
    case 3: applyDisplayByFormat<ViewBlue>(applyRow, width, height, format, in, out, gain, offset, stride, data); break;
    // The alpha view gets no callback even when a transform was passed. Any view number other than
    // 0 to 3 ends up here.
    default: applyDisplayByFormat<ViewAlpha>(nullptr, width, height, format, in, out, gain, offset, stride, data); break;
    }
}

// Equal as stored: NaN equals NaN, and the sign of zero counts.
bool sameStored(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // -0.0 == 0.0 holds, so the sign is checked apart: a stored -0.0 must come out as +0.0 in the
    // floor case of the float formats.
    return a == b && std::signbit(a) == std::signbit(b);
}

std::string describe(const std::vector<double>& values)
{
    std::string text;
    // to_string prints six decimals, so 2^-149 shows as 0.000000, just like 0, and a mismatch
    // between the two cannot be seen in the message.
    for (double v : values)
        text += std::to_string(v) + " ";
    return text;
}

// One row of pixels with its settings and the values it must turn into. The number of values in
// pixels must be a multiple of the format's components, since the width is computed from it. An
// empty transform means that the kernel gets no callback at all, rather than one that changes
// nothing.
struct KernelCase
{
    const char* name;
    PixelFormat format;
    int view;
    AlphaMode in, out;
    // Applied to the lanes after the view has been chosen: in view 1 a gain of 0.5 on lane 1
    // halves the red value copied there, 200 to 100.
    float gain[4];
    float offset[4];
    std::vector<double> pixels;   // one row, components as stored
    std::vector<double> expected; // the same row afterwards
    FunctionTransform::PixelFunction transform = {};
};

void runKernelCases(const std::vector<KernelCase>& cases)
{
    for (const KernelCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = VornikTest::encodePixels(c.format, c.pixels);
        const uint32_t width = uint32_t(bytes.size() / bytesPerPixel(c.format));
        FunctionTransform transform(c.transform);
        runDisplayKernels(c.view, c.transform ? &transform : nullptr, width, 1, c.format, c.in, c.out, c.gain,
                          c.offset, int64_t(bytes.size()), bytes.data());
        const std::vector<double> got = VornikTest::decodePixels(c.format, bytes.data(), c.pixels.size());
        // The length is tested first, so that a case with a wrong number of expected values fails
        // instead of reading past the end.
        bool same = got.size() == c.expected.size();
        for (size_t i = 0; same && i < got.size(); ++i)
            same = sameStored(got[i], c.expected[i]);
        EXPECT_TRUE(same) << "got " << describe(got) << "expected " << describe(c.expected);
    }
}

constexpr float Unit[4] = {1, 1, 1, 1};
constexpr float Zero[4] = {0, 0, 0, 0};
const double Max = FLT_MAX;

} // namespace

TEST(DisplayKernels, WorkedValuesOfTheIntegerFormats)
{
    // Makes a transform that ignores its input and leaves these four lanes, so that a case tests
    // the store alone. The values are captured by copy because the parameters are gone when the
    // transform runs.
    const auto returning = [](float r, float g, float b, float a) {
        return [=](float* p) { p[0] = r, p[1] = g, p[2] = b, p[3] = a; };
    };
    // The store cuts fractions off: (50 / 255 + 0.25) * 255 is 113.75 and becomes 113, and 65535 *
    // 0.5 is 32767.5 and becomes 32767. Premultiplying comes before the limit on alpha: a
    // transform result of 0.4 with alpha 2 gives 0.8, stored as 52428 in 16 bits, although the
    // alpha itself is stored as full scale. In a single-channel view the channel is spread before
    // the transform runs, so halving lane 1 turns 200, 200, 200 into 200, 100, 200.
    runKernelCases({
        {"gain and offset keep colour above 1 until the store", RGBA8, 0, Straight, Straight, {1.5f, 1, 1, 1},
         {0, 0, 0.25f, 0}, {200, 100, 50, 128}, {255, 100, 113, 128}},
        {"the same pixel without alpha", RGB8, 0, Straight, Straight, {1.5f, 1, 1, 1}, {0, 0, 0.25f, 0},
         {200, 100, 50}, {255, 100, 113}},
        {"gains act on lanes after view 0", RGB8, 0, Straight, Straight, {1, 0.5f, 0.25f, 1}, {0, 0, 0, 0},
         {200, 100, 50}, {200, 50, 12}},
        {"view 1", RGB8, 1, Straight, Straight, {1, 0.5f, 0.25f, 1}, {0, 0, 0, 0}, {200, 100, 50}, {200, 100, 50}},
        {"view 2", RGB8, 2, Straight, Straight, {1, 0.5f, 0.25f, 1}, {0, 0, 0, 0}, {200, 100, 50}, {100, 50, 25}},
        {"view 3", RGB8, 3, Straight, Straight, {1, 0.5f, 0.25f, 1}, {0, 0, 0, 0}, {200, 100, 50}, {50, 25, 12}},
        {"views follow lanes, not bytes: BGR red", BGR8, 1, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0},
         {50, 100, 200}, {200, 200, 200}},
        {"BGR blue", BGR8, 3, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0}, {50, 100, 200}, {50, 50, 50}},
        {"view 2 keeps alpha", RGBA8, 2, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0}, {200, 100, 50, 128},
         {100, 100, 100, 128}},
        {"BGRA stores in its own order", BGRA8, 0, Straight, Straight, {1, 0.5f, 1, 1}, {0, 0, 0, 0},
         {50, 100, 200, 77}, {50, 50, 200, 77}},
        {"straight to premultiplied", GrayAlpha8, 0, Straight, Premultiplied, {1, 1, 1, 1}, {0, 0, 0, 0},
         {200, 128}, {100, 128}},
        {"gain 0.5 on grey", GrayAlpha8, 0, Straight, Straight, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 0}, {100, 255},
         {50, 255}},
        {"offset -0.5 on grey", GrayAlpha8, 0, Straight, Straight, {1, 1, 1, 1}, {-0.5f, -0.5f, -0.5f, 0},
         {100, 255}, {0, 255}},
        {"RGBA straight to premultiplied", RGBA8, 0, Straight, Premultiplied, {1, 1, 1, 1}, {0, 0, 0, 0},
         {200, 100, 50, 128}, {100, 50, 25, 128}},
        {"alpha 0 un-premultiplies by 1", RGBA8, 0, Premultiplied, Straight, {1, 1, 1, 1}, {0, 0, 0, 0},
         {200, 100, 50, 0}, {200, 100, 50, 0}},
        {"alpha 0 in 16 bits", GrayAlpha16, 0, Premultiplied, Straight, {1, 1, 1, 1}, {0, 0, 0, 0}, {1000, 0},
         {1000, 0}},
        {"16-bit premultiplied output", GrayAlpha16, 0, Straight, Premultiplied, {1, 1, 1, 1}, {0, 0, 0, 0},
         {65535, 32768}, {32768, 32768}},
        {"the alpha gain scales the premultiplied colour", GrayAlpha16, 0, Straight, Premultiplied, {1, 1, 1, 0.5f},
         {0, 0, 0, 0}, {65535, 65535}, {32767, 32767}},
        {"premultiplied by the transform's alpha", GrayAlpha16, 0, Straight, Premultiplied, {1, 1, 1, 1},
         {0, 0, 0, 0}, {0, 0}, {52428, 65535}, returning(0.4f, 0.4f, 0.4f, 2.0f)},
        {"straight output of the same", GrayAlpha16, 0, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0},
         {26214, 65535}, returning(0.4f, 0.4f, 0.4f, 2.0f)},
        {"infinity times alpha 0 is NaN, stored full", RGBA16, 0, Straight, Premultiplied, {1, 1, 1, 1},
         {0, 0, 0, 0}, {0, 0, 0, 0}, {65535, 0, 0, 0}, returning(INFINITY, 0.5f, 0.5f, 0.0f)},
        {"NaN and negatives from the transform", RGB8, 0, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 2, 3},
         {255, 0, 1}, returning(NAN, -1.0f, 1.0f / 255, 1)},
        {"NaN from the transform in 16 bits", Gray16, 0, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0}, {5},
         {65535}, returning(NAN, 0, 0, 1)},
        {"grey stores red only", Gray8, 0, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0}, {9}, {51},
         returning(0.2f, 0.9f, 0.9f, 1)},
        {"a transform mixing lanes in a single-channel view", RGB8, 1, Straight, Straight, {1, 1, 1, 1},
         {0, 0, 0, 0}, {200, 100, 50}, {200, 100, 200}, [](float* p) { p[1] *= 0.5f; }},
        {"infinite gain on 0 is NaN, clamped to the largest float", RGB8, 0, Straight, Straight, {INFINITY, 1, 1, 1},
         {0, 0, 0, 0}, {0, 7, 9}, {255, 7, 9}},
        {"a NaN alpha gain gives alpha 1", RGBA8, 0, Straight, Straight, {1, 1, 1, NAN}, {0, 0, 0, 0},
         {10, 20, 30, 40}, {10, 20, 30, 255}},
        {"formats without alpha ignore the modes", RGB16, 0, Premultiplied, Premultiplied, {1, 1, 1, 0.5f},
         {0, 0, 0, 0}, {65535, 32768, 0}, {65535, 32768, 0}},
    });
}

TEST(DisplayKernels, WorkedValuesOfTheFloatFormats)
{
    const auto returning = [](float r, float g, float b, float a) {
        return [=](float* p) { p[0] = r, p[1] = g, p[2] = b, p[3] = a; };
    };
    // The smallest positive float. The reciprocal instruction treats it as 0 and returns infinity:
    // 0.5 then becomes infinity and is cut to Max, 0 becomes NaN and also ends at Max, and -0.5
    // becomes -infinity and is raised to 0. The alpha itself is stored unchanged.
    const double Denormal = std::ldexp(1.0, -149);
    // Half formats list raw codes in both columns, so 0x3266 stands for 0.2. The red gain of 0
    // tells two rules apart: infinity times 0 is NaN, which the upper clamp turns into Max, while
    // a stored NaN already counts as 0 when the gain meets it. The alpha view takes alpha 1 for
    // RGB, hence 0.5, 2 and 3 - 4 = -1, raised to 0, for both pixels. Values left by a transform
    // are not limited in the float formats: with straight output -0.25 and NaN are written as they
    // are.
    runKernelCases({
        {"floor and clamp of stored floats", Gray32F, 0, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0},
         {0.25, 1000, -0.5, -0.0, NaN, -Inf, Inf}, {0.25, 1000, 0, 0, 0, 0, Max}},
        {"RGB with a NaN", RGB32F, 0, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0}, {0.5, 2.0, NaN}, {0.5, 2.0, 0}},
        {"alpha clamps to [0, 1]", RGBA32F, 0, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0},
         {0.25, 0.5, 0.75, 1.5, 1, 1, 1, NaN, 1, 1, 1, -1, 1, 1, 1, -Inf, 1, 1, 1, Inf},
         {0.25, 0.5, 0.75, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1}},
        {"each grey keeps its own alpha", GrayAlpha32F, 0, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0},
         {0.25, 0.5, 0.75, 0.875}, {0.25, 0.5, 0.75, 0.875}},
        {"a red gain of 0 on infinity and NaN", RGB32F, 0, Straight, Straight, {0, 1, 1, 1}, {0, 0, 0, 0},
         {Inf, 0.5, 0.5, NaN, 0.5, 0.5}, {Max, 0.5, 0.5, 0, 0.5, 0.5}},
        {"alpha gain 0 and offset 0.25", RGBA32F, 0, Straight, Straight, {1, 1, 1, 0}, {0, 0, 0, 0.25f},
         {0, 0, 0, NaN, 0, 0, 0, Inf}, {0, 0, 0, 0.25, 0, 0, 0, 1}},
        {"red view", RGBA32F, 1, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0}, {0.25, 0.5, 0.875, 0.375},
         {0.25, 0.25, 0.25, 0.375}},
        {"alpha view on RGB: every pixel the same", RGB32F, 4, Straight, Straight, {0.5f, 2, 3, 1}, {0, 0, -4, 0},
         {0.1, 0.2, 0.3, 7, 8, 9}, {0.5, 2, 0, 0.5, 2, 0}},
        {"alpha view on grey", Gray32F, 4, Straight, Straight, {0.25f, 1, 1, 1}, {0, 0, 0, 0}, {3, -2},
         {0.25, 0.25}},
        {"alpha view premultiplied: a times a", RGBA32F, 4, Premultiplied, Premultiplied, {1, 1, 1, 1},
         {0, 0, 0, 0}, {9, 9, 9, 0.5}, {0.25, 0.25, 0.25, 0.5}},
        {"the transform's values stored as they are", RGBA32F, 0, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0},
         {0, 0, 0, 0}, {-0.25, 7.5, NaN, 0.5}, returning(-0.25f, 7.5f, NAN, 0.5f)},
        {"RGB drops the alpha", RGB32F, 0, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0},
         {-0.25, 7.5, NaN}, returning(-0.25f, 7.5f, NAN, 0.5f)},
        {"grey keeps red", Gray32F, 0, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0}, {0}, {-0.25},
         returning(-0.25f, 7.5f, NAN, 0.5f)},
        {"grey and alpha", GrayAlpha32F, 0, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0}, {-0.25, 0.5},
         returning(-0.25f, 7.5f, NAN, 0.5f)},
        {"premultiplied output", RGBA32F, 0, Straight, Premultiplied, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0},
         {0.25, 0.25, 0.25, 0.5}, returning(0.5f, 0.5f, 0.5f, 0.5f)},
        {"infinite alpha un-premultiplies to 0", RGBA32F, 0, Premultiplied, Straight, {1, 1, 1, 1}, {0, 0, 0, 0},
         {0.5, 0.5, 0.5, Inf, Inf, 0.5, 0.5, Inf}, {0, 0, 0, 1, Max, 0, 0, 1}},
        {"views after un-premultiplication", RGBA32F, 1, Premultiplied, Straight, {1, 1, 1, 1}, {0, 0, 0, 0},
         {Inf, 0.5, 0.5, Inf}, {Max, Max, Max, 1}},
        {"a NaN alpha", RGBA32F, 0, Premultiplied, Straight, {1, 1, 1, 1}, {0, 0, 0, 0}, {0.5, 0.25, 2.0, NaN},
         {0.5, 0.25, 2.0, 0}},
        {"a NaN alpha, premultiplied output", RGBA32F, 0, Premultiplied, Premultiplied, {1, 1, 1, 1},
         {0, 0, 0, 0}, {0.5, 0.25, 2.0, NaN}, {0, 0, 0, 0}},
        {"a denormal alpha reads as zero to the reciprocal", RGBA32F, 0, Premultiplied, Straight, {1, 1, 1, 1},
         {0, 0, 0, 0}, {0.5, 0, -0.5, Denormal}, {Max, Max, 0, Denormal}},
        {"half grey stores red", Gray16F, 0, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0}, {0}, {0x3266},
         returning(0.2f, 0.9f, 0.9f, 1)},
        {"half grey and alpha", GrayAlpha16F, 0, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0},
         {0x3266, 0x3C00}, returning(0.2f, 0.9f, 0.9f, 1)},
        {"half NaN", RGBA16F, 0, Straight, Straight, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0},
         {0x7E00, 0x3C01, 0xFC00, 0x3C00}, returning(NAN, 1.0f + 1.0f / 2048, -INFINITY, 1)},
        {"alpha view on half RGB", RGB16F, 4, Straight, Straight, {70000, 1, 1, 1}, {0, 0, 0, 0},
         {0x1234, 0x4567, 0x7E00}, {0x7C00, 0x3C00, 0x3C00}},
    });
}

// The un-premultiplication uses the processor's approximate reciprocal: expectations come
// from the same instruction at run time.
TEST(DisplayKernels, UnpremultiplyUsesTheApproximateReciprocal)
{
    // Read at run time because the instruction is only approximate: with a result just under 1,
    // opaque white becomes 254 instead of 255, and a constant expectation would hold on some
    // processors only.
    const float one = VornikTest::approximateReciprocal(1.0f);
    const auto code8 = [](float v) { return double(int(std::max(std::min(v, 1.0f), 0.0f) * 255.0f)); };
    const auto code16 = [](float v) { return double(int(std::max(std::min(v, 1.0f), 0.0f) * 65535.0f)); };
    const float white = 255.0f * (1.0f / 255.0f) * one;
    runKernelCases({
        {"opaque white", RGBA8, 0, Premultiplied, Straight, {1, 1, 1, 1}, {0, 0, 0, 0}, {255, 255, 255, 255},
         {code8(white), code8(white), code8(white), 255}},
        {"opaque white, both premultiplied", RGBA8, 0, Premultiplied, Premultiplied, {1, 1, 1, 1}, {0, 0, 0, 0},
         {255, 255, 255, 255}, {code8(white), code8(white), code8(white), 255}},
        {"16-bit opaque white", GrayAlpha16, 0, Premultiplied, Straight, {1, 1, 1, 1}, {0, 0, 0, 0},
         {65535, 65535}, {code16(65535.0f * (1.0f / 65535.0f) * one), 65535}},
    });
    // An error of 1.5 / 4096 moves an 8-bit code by less than 0.1. With the fraction cut off, a
    // code that comes out slightly low drops by one and a code that comes out slightly high stays,
    // which gives the bounds used below.
    EXPECT_NEAR(one, 1.0f, 1.5f / 4096);

    // Premultiplied in and out through a transform that changes nothing: each colour code
    // comes back equal or one lower; alpha unchanged.
    std::vector<double> row;
    // All three colour lanes stay at or below alpha, as premultiplied colour does: alpha 5 with
    // colour 3 gives 3, 1, 2, 5.
    for (int alpha = 1; alpha < 256; alpha += 2)
        for (int colour = 0; colour <= alpha; colour += 3)
            row.insert(row.end(), {double(colour), double(colour / 2), double(alpha - colour), double(alpha)});
    std::vector<unsigned char> bytes = VornikTest::encodePixels(RGBA8, row);
    const FunctionTransform identity;
    // The identity is passed so that the pixels go through the row callback, which a null
    // transform would leave out.
    runDisplayKernels(0, &identity, uint32_t(row.size() / 4), 1, RGBA8, Premultiplied, Premultiplied, Unit, Zero,
                      int64_t(bytes.size()), bytes.data());
    for (size_t i = 0; i < row.size(); ++i) {
        // Component 3 is the alpha and must be exact; a colour of 0 cannot go lower, so the bound
        // stops at 0.
        const double lower = i % 4 == 3 ? row[i] : std::max(0.0, row[i] - 1);
        ASSERT_GE(bytes[i], lower) << i;
        ASSERT_LE(bytes[i], row[i]) << i;
    }
}

// Every format and alpha pair, with and without a colour-space transform: each pixel of rows
// of widths 0 to 9 gets what it gets alone, bytes between rows stay, and BGRA8Alias is BGRA8.
TEST(DisplayKernels, RowsOfEveryWidthGiveEachPixelItsOwnResult)
{
    // The four gains all differ, so that swapped lanes show, and the negative offset takes dark
    // pixels below 0.
    const float gain[4] = {0.75f, 1.25f, 0.5f, 0.875f};
    const float offset[4] = {0.0625f, 0, -0.03125f, 0.0625f};
    // Each pixel depends only on its own lanes, as the comparison with single pixels requires;
    // green takes from red, so a wrong lane order can show too.
    const FunctionTransform mixing([](float* p) { p[1] = p[1] * 0.5f + p[0] * 0.25f; });
    const FunctionTransform unchanging;
    for (uint32_t run = 0; run < 2 * PixelFormatCount; ++run) {
        const uint32_t f = run % PixelFormatCount;
        const FunctionTransform* transform = run < PixelFormatCount ? &mixing : nullptr;
        const auto format = PixelFormat(f);
        const uint32_t size = bytesPerPixel(format);
        for (int modes = 0; modes < 4; ++modes) {
            // Bit 0 of modes is the input alpha mode and bit 1 the output mode, so 0 to 3 covers
            // the four pairs.
            const AlphaMode in = AlphaMode(modes & 1), out = AlphaMode(modes >> 1);
            for (int view = 0; view < 5; ++view) {
                for (uint32_t width = 0; width <= 9; ++width) {
                    SCOPED_TRACE(testing::Message() << "format " << f << " modes " << modes << " view " << view
                                                    << " width " << width);
                    // Seven spare bytes make the stride odd for pixels of an even size, so the
                    // second row of a 16-bit or float image is not aligned to its components: 3
                    // pixels of RGBA16 give 24 + 7 = 31.
                    const int64_t stride = int64_t(width) * size + 7;
                    std::vector<unsigned char> image(size_t(stride) * 2);
                    // A fixed pattern, the same on each run. In float and half formats these bytes
                    // may form NaNs or infinities, so the results below are compared as bytes, not
                    // as numbers.
                    for (size_t i = 0; i < image.size(); ++i)
                        image[i] = static_cast<unsigned char>(i * 37 + 11);
                    const std::vector<unsigned char> before = image;
                    runDisplayKernels(view, transform, width, 2, format, in, out, gain, offset, stride,
                                      image.data());
                    if (!transform) {
                        // Through the row buffer with a transform that changes nothing: the same bytes.
                        std::vector<unsigned char> buffered = before;
                        runDisplayKernels(view, &unchanging, width, 2, format, in, out, gain, offset, stride,
                                          buffered.data());
                        ASSERT_EQ(buffered, image);
                    }
                    for (uint32_t y = 0; y < 2; ++y) {
                        // With width 0 this covers the whole stride of 7 bytes, so an empty row
                        // must leave everything in place.
                        for (int64_t b = int64_t(width) * size; b < stride; ++b)
                            ASSERT_EQ(image[y * stride + b], before[y * stride + b]) << "byte after the row";
                        for (uint32_t x = 0; x < width; ++x) {
                            // Taken from before, not from image, which already holds results.
                            std::vector<unsigned char> alone(before.begin() + y * stride + x * size,
                                                             before.begin() + y * stride + (x + 1) * size);
                            runDisplayKernels(view, transform, 1, 1, format, in, out, gain, offset, size,
                                              alone.data());
                            ASSERT_EQ(0, std::memcmp(alone.data(), &image[y * stride + x * size], size))
                                << "pixel " << x << " of row " << y;
                            if (format == BGRA8) {
                                std::vector<unsigned char> alias(before.begin() + y * stride + x * size,
                                                                 before.begin() + y * stride + (x + 1) * size);
                                runDisplayKernels(view, transform, 1, 1, BGRA8Alias, in, out, gain, offset, size,
                                                  alias.data());
                                ASSERT_EQ(alias, alone);
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(DisplayKernels, RowsCallsAndRefusals)
{
    // Height 0: nothing; width 0: one call per row with width 0 and stride 0.
    FunctionTransform transform;
    unsigned char pixel[4] = {1, 2, 3, 4};
    runDisplayKernels(0, &transform, 4, 0, RGBA8, Straight, Straight, Unit, Zero, 16, pixel);
    EXPECT_TRUE(transform.calls.empty());
    // The stride of 0 recorded below is width * 16 of the working row; the 16 given here is the
    // image stride. pixel has only 4 bytes, so rows 1 and 2 lie beyond it and must not be read.
    runDisplayKernels(0, &transform, 0, 3, RGBA8, Straight, Straight, Unit, Zero, 16, pixel);
    ASSERT_EQ(transform.calls.size(), 3u);
    for (const auto& call : transform.calls)
        EXPECT_TRUE(call.width == 0 && call.height == 1 && call.stride == 0);
    // The alpha view never calls the transform.
    transform.calls.clear();
    runDisplayKernels(4, &transform, 1, 1, RGBA8, Straight, Straight, Unit, Zero, 4, pixel);
    EXPECT_TRUE(transform.calls.empty());
    // Alpha 4 has been copied to the colour bytes, so the view did its work although the transform
    // was not called.
    EXPECT_EQ(pixel[0], 4);

    // Format 19 and widths of 2^30 - 1 and more: nothing read, written or called.
    unsigned char untouched[4] = {9, 8, 7, 6};
    runDisplayKernels(0, &transform, 1, 1, PixelFormat(19), Premultiplied, Straight, Unit, Zero, 4, untouched);
    // With null data and stride 0 a kernel that touched a pixel would most likely crash, so
    // returning at all is part of the check. MaxKernelWidth itself is already refused.
    runDisplayKernels(1, &transform, MaxKernelWidth, 1, RGBA8, Straight, Straight, Unit, Zero, 0, nullptr);
    runDisplayKernels(1, &transform, 0xFFFFFFFFu, 1, RGBA8, Straight, Straight, Unit, Zero, 0, nullptr);
    EXPECT_EQ(untouched[0], 9);
    EXPECT_TRUE(transform.calls.empty());

    // A negative stride walks upwards; the colour transform sees each row once, in order.
    unsigned char rows[3] = {10, 20, 30};
    int next = 0;
    // next is held by reference, so the stored code is the position of the row in the order of
    // calls: 1 / 255 is stored as 1, 2 / 255 as 2.
    const FunctionTransform numbering([&](float* p) { p[0] = float(++next) / 255.0f; });
    runDisplayKernels(0, &numbering, 1, 3, Gray8, Straight, Straight, Unit, Zero, -1, rows + 2);
    EXPECT_EQ(rows[2], 1);
    EXPECT_EQ(rows[1], 2);
    EXPECT_EQ(rows[0], 3);

    // A transform that throws on row 2 leaves rows 2 and later as they were.
    unsigned char image[4] = {100, 100, 100, 100};
    FunctionTransform failing([](float* p) { p[0] = 0; });
    // Calls are counted from 0 and each row makes one, so rows 0 and 1 are finished and stored
    // before row 2 throws. The throw comes before row 2 is written back, so it keeps its 100, and
    // the exception passes through the kernel to the caller.
    failing.throwOnCall = 2;
    EXPECT_THROW(runDisplayKernels(0, &failing, 1, 4, Gray8, Straight, Straight, Unit, Zero, 1, image),
                 std::runtime_error);
    EXPECT_EQ(image[0], 0);
    EXPECT_EQ(image[1], 0);
    EXPECT_EQ(image[2], 100);
    EXPECT_EQ(image[3], 100);
}

TEST(DisplayTransform, SettingsDecideWhatApplyDoes)
{
    std::vector<unsigned char> pixel = {200, 100, 50, 128};
    DisplayTransform display;
    EXPECT_TRUE(display.isNoOp());
    display.apply(1, 1, RGBA8, 4, pixel.data());
    EXPECT_EQ(pixel, (std::vector<unsigned char>{200, 100, 50, 128}));

    // Exposure 1 doubles colour, not alpha, on the CPU; getScale doubles all four.
    display.setExposure(1.0f);
    EXPECT_FALSE(display.isNoOp());
    EXPECT_EQ(display.getScale(), (std::array<float, 4>{2, 2, 2, 2}));
    pixel = {200, 255, 0, 128};
    display.apply(1, 1, RGBA8, 4, pixel.data());
    // 200 doubles to 400 and 255 to 510, both stored as 255; alpha 128 is not scaled although
    // getScale reports 2 for it.
    EXPECT_EQ(pixel, (std::vector<unsigned char>{255, 255, 0, 128}));

    // Only the input premultiplied: pixels are un-premultiplied.
    DisplayTransform unpremultiply;
    unpremultiply.setInputAlphaMode(Premultiplied);
    EXPECT_FALSE(unpremultiply.isNoOp());
    pixel = {100, 50, 0, 128};
    unpremultiply.apply(1, 1, RGBA8, 4, pixel.data());
    // The exact quotients are 100 / 128 * 255 = 199.2 and 50 / 128 * 255 = 99.6, cut to 199 and
    // 99; the tolerance of 1 leaves room for the approximate reciprocal.
    EXPECT_NEAR(pixel[0], 199, 1);
    EXPECT_NEAR(pixel[1], 99, 1);
    EXPECT_EQ(pixel[3], 128);

    // A held no-op transform keeps the no-op; a NaN gain does not.
    DisplayTransform held(makeNoOpTransform());
    EXPECT_TRUE(held.isNoOp());
    // A NaN compares unequal to the neutral gain of 1, so these settings must not count as
    // neutral.
    const float nanGains[4] = {1, NAN, 1, 1};
    held.setGains(nanGains);
    EXPECT_FALSE(held.isNoOp());

    // A channel mode above 4 changes nothing; the alpha mode never runs the transform.
    const auto transform = std::make_shared<FunctionTransform>([](float* p) { p[0] = 0; });
    DisplayTransform modes(transform);
    modes.setChannelMode(DisplayTransform::ChannelMode(5));
    pixel = {1, 2, 3, 4};
    modes.apply(1, 1, RGBA8, 4, pixel.data());
    EXPECT_EQ(pixel, (std::vector<unsigned char>{1, 2, 3, 4}));
    modes.setChannelMode(DisplayTransform::Alpha);
    modes.apply(1, 1, RGBA8, 4, pixel.data());
    EXPECT_EQ(pixel, (std::vector<unsigned char>{4, 4, 4, 4}));
    EXPECT_TRUE(transform->calls.empty());
    // pixel now holds 4, 4, 4, 4 from the alpha mode. Red is spread to the lanes first and the
    // transform then clears lane 0, so green and blue keep the 4.
    modes.setChannelMode(DisplayTransform::Red);
    modes.apply(1, 1, RGBA8, 4, pixel.data());
    EXPECT_EQ(pixel, (std::vector<unsigned char>{0, 4, 4, 4}));
    // The calls are counted from the start of the test, so the single one belongs to the Red mode.
    EXPECT_EQ(transform->calls.size(), 1u);
}
