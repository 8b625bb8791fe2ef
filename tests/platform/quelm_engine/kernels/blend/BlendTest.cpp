#include "platform/quelm_engine/src/kernels/blend/Blend.h"
#include "tests/platform/quelm_engine/kernels/point/PointKernelSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Vornik::QuelmCpu {
namespace {

using namespace PointTest;

// The opacity and coverage images go in as reference images the caller keeps alive.
PointReference::Blend toReference(const BlendSettings& s, const QuelmReference::RefImage* opacity,
                                  const QuelmReference::RefImage* coverage)
{
    PointReference::Blend r;
    r.mode = static_cast<uint32_t>(s.mode);
    r.alpha = static_cast<uint32_t>(s.alpha);
    r.opacity = s.opacity;
    r.opacityImage = s.opacityImage != nullptr ? opacity : nullptr;
    if (s.rectangle) {
        r.hasRectangle = true;
        r.left = s.rectangle->left;
        r.top = s.rectangle->top;
        r.right = s.rectangle->right;
        r.bottom = s.rectangle->bottom;
    }
    r.coverage = s.coverage != nullptr ? coverage : nullptr;
    return r;
}

// Alpha is a coverage: float images get theirs in [0, 1], as straight blending divides by
// the resulting alpha and a mix of negative and positive alphas can cancel to nothing.
NodeImage blendInput(uint32_t width, uint32_t height, StorageFormat format, uint32_t seed)
{
    NodeImage image = randomInput(width, height, format, seed);
    if (format == StorageFormat::RGBAF32)
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                image.setChannel(x, y, 3, std::clamp(image.channel(x, y, 3), 0.0f, 1.0f));
    return image;
}

// The coverage image, when given, is the plane behind settings.coverage.
void expectMatchesReference(const NodeImage& destination, const NodeImage& source, const BlendSettings& settings,
                            StorageFormat outFormat, const NodeImage* coverageImage = nullptr)
{
    NodeImage output = blankImage(destination.width(), destination.height(), outFormat);
    renderBlend(destination, source, settings, output);
    QuelmReference::RefImage opacity, coverage;
    if (settings.opacityImage != nullptr)
        opacity = QuelmReference::fromEngine(*settings.opacityImage);
    if (coverageImage != nullptr)
        coverage = QuelmReference::fromEngine(*coverageImage);
    EXPECT_TRUE(matchesReference(output, PointReference::blend(QuelmReference::fromEngine(destination),
                                                               QuelmReference::fromEngine(source),
                                                               toReference(settings, &opacity, &coverage),
                                                               output.channels())));
}

// Every mode under every alpha combination, on colour and gray outputs; the input formats
// rotate through the table so each pairing of stores comes up.
TEST(BlendKernel, EveryModeAndAlphaCombinationMatchesReference)
{
    uint32_t seed = 200;
    for (uint32_t mode = 0; mode < blendModeCount; ++mode)
        for (uint32_t alpha = 0; alpha < 4; ++alpha)
            for (StorageFormat out : QuelmEngineTest::allStorageFormats())
                for (TestSize size : {TestSize{7, 5}, TestSize{67, 131}}) {
                    const StorageFormat dFormat = QuelmEngineTest::allStorageFormats()[(mode + alpha) % 4];
                    const StorageFormat sFormat = QuelmEngineTest::allStorageFormats()[(mode + 2 * alpha + 1) % 4];
                    SCOPED_TRACE("mode " + std::to_string(mode) + " alpha " + std::to_string(alpha) + " " +
                                 describe(dFormat, out, size) + " source " + storageFormatName(sFormat));
                    const NodeImage destination = blendInput(size.width, size.height, dFormat, seed++);
                    const NodeImage source = blendInput(size.width, size.height, sFormat, seed++);
                    BlendSettings settings;
                    settings.mode = static_cast<BlendMode>(mode);
                    settings.alpha = static_cast<BlendAlpha>(alpha);
                    settings.opacity = 0.8f;
                    expectMatchesReference(destination, source, settings, out);
                }
}

// Opacity from the value, the opacity image and both masks together, on every store and size.
TEST(BlendKernel, OpacityImageAndMasksMatchReference)
{
    uint32_t seed = 300;
    for (StorageFormat format : QuelmEngineTest::allStorageFormats())
        for (TestSize size : pointSizes()) {
            SCOPED_TRACE(describe(format, format, size));
            const NodeImage destination = blendInput(size.width, size.height, format, seed++);
            const StorageFormat sourceFormat = QuelmEngineTest::allStorageFormats()[seed % 4];
            const NodeImage source = blendInput(size.width, size.height, sourceFormat, seed++);
            const NodeImage opacity = randomInput(size.width, size.height, StorageFormat::Gray16, seed++);
            const NodeImage coverage = QuelmEngineTest::randomImage(size.width, size.height, StorageFormat::GrayF32, seed++, 0.0f, 1.0f);
            BlendSettings settings;
            settings.mode = BlendMode::SoftLight;
            settings.alpha = BlendAlpha::Straight;
            settings.opacity = 0.9f;
            settings.opacityImage = &opacity;
            expectMatchesReference(destination, source, settings, format);
            settings.rectangle = BlendRectangle{0.1f, 0.2f, 0.9f, 0.8f};
            expectMatchesReference(destination, source, settings, format);
            settings.rectangle.reset();
            // A GrayF32 image's packed rows are the coverage plane.
            settings.coverage = reinterpret_cast<const float*>(coverage.row(0));
            expectMatchesReference(destination, source, settings, format, &coverage);
        }
}

// Where two different NaNs meet in one operation, which one comes out depends on the order in
// which the compiler puts the operands of a commutative operation: any NaN is accepted there.
bool sameBitsOrBothNan(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0 || (std::isnan(a) && std::isnan(b));
}

// The colour combinations run with the four channels of a texel in one register: each
// channel must have the bits of the per-channel formula in float, for multiply (f = d s) on
// edge values (0, 1, signed zero, denormals, NaN, infinity, zero alphas).
TEST(BlendKernel, ColourCombinationsGiveTheBitsOfThePerChannelFormulas)
{
    const float values[] = {0.0f, 1.0f, -0.0f, 0.5f, 1e-40f, 0.25f, 0.75f, 1.5f, -0.5f, 0.3f,
                            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    constexpr uint32_t count = sizeof(values) / sizeof(values[0]);
    const uint32_t width = 2 * count * count;
    NodeImage destination = blankImage(width, 1, StorageFormat::RGBAF32);
    NodeImage source = blankImage(width, 1, StorageFormat::RGBAF32);
    for (uint32_t x = 0; x < width; ++x) {
        destination.setTexel(x, 0, {values[x % count], values[(x / 3) % count], 0.6f, values[(x / count) % count]});
        source.setTexel(x, 0, {values[(x * 5) % count], 0.2f, values[(x + 4) % count], values[(x * 7 / count) % count]});
    }
    const auto lerp = [](float a, float b, float t) { return a + t * (b - a); };
    for (BlendAlpha alpha : {BlendAlpha::SourceAlpha, BlendAlpha::IgnoreAlpha, BlendAlpha::Straight, BlendAlpha::Premultiplied}) {
        BlendSettings settings;
        settings.mode = BlendMode::Multiply;
        settings.alpha = alpha;
        settings.opacity = 0.7f;
        NodeImage output = blankImage(width, 1, StorageFormat::RGBAF32);
        renderBlend(destination, source, settings, output);
        for (uint32_t x = 0; x < width; ++x) {
            const Texel d = destination.texel(x, 0);
            const Texel s = source.texel(x, 0);
            const float op = settings.opacity;
            Texel e{};
            const float k = op * s[3];
            if (alpha == BlendAlpha::SourceAlpha) {
                for (uint32_t c = 0; c < 3; ++c)
                    e[c] = lerp(d[c], d[c] * s[c], k);
                e[3] = d[3] + k * (1.0f - d[3]);
            } else if (alpha == BlendAlpha::IgnoreAlpha) {
                for (uint32_t c = 0; c < 4; ++c)
                    e[c] = lerp(d[c], d[c] * s[c], op);
            } else if (alpha == BlendAlpha::Straight) {
                const float a = k + d[3] * (1.0f - k);
                for (uint32_t c = 0; c < 3; ++c)
                    e[c] = a != 0.0f ? (k * ((1.0f - d[3]) * s[c] + d[3] * (d[c] * s[c])) + (1.0f - k) * d[3] * d[c]) / a : 0.0f;
                e[3] = a;
            } else {
                for (uint32_t c = 0; c < 4; ++c)
                    e[c] = op * s[c] + (1.0f - k) * d[c];
            }
            const Texel got = output.texel(x, 0);
            for (uint32_t c = 0; c < 4; ++c)
                EXPECT_TRUE(sameBitsOrBothNan(got[c], e[c])) << "alpha mode " << int(alpha) << " texel " << x
                                                             << " channel " << c << ": " << got[c] << " for " << e[c];
        }
    }
}

// Integer stores go through whole-row conversions around the float rows: their output must be
// the float stores' output on the same values, quantised as Image stores it. Edge codes (0, max,
// the middle and their neighbours) meet each other under opacity 0, 1 and between, with the
// rectangle and a coverage mask of 0, 1 and partial values; odd widths leave tails everywhere.
TEST(BlendKernel, IntegerStoresGiveTheQuantisedFloatRows)
{
    const uint32_t width = 29, height = 9;
    const float opacities[] = {0.0f, 1.0f, 0.7f};
    for (StorageFormat format : {StorageFormat::RGBA8, StorageFormat::Gray16}) {
        const bool color = format == StorageFormat::RGBA8;
        const StorageFormat floats = color ? StorageFormat::RGBAF32 : StorageFormat::GrayF32;
        const float max = color ? 255.0f : 65535.0f;
        const float codes[] = {0.0f, max, std::floor(max / 2), std::ceil(max / 2), 1.0f, max - 1.0f};
        NodeImage destination = blankImage(width, height, format), source = blankImage(width, height, format);
        NodeImage coverage = blankImage(width, height, StorageFormat::GrayF32);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                for (uint32_t c = 0; c < destination.channels(); ++c) {
                    destination.setChannel(x, y, c, codes[(x + 2 * c) % 6] / max);
                    source.setChannel(x, y, c, codes[(y + x / 6 + c) % 6] / max);
                }
                coverage.setChannel(x, y, 0, opacities[(x + y) % 3]);
            }
        NodeImage destinationFloats = blankImage(width, height, floats), sourceFloats = blankImage(width, height, floats);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                destinationFloats.setTexel(x, y, destination.texel(x, y));
                sourceFloats.setTexel(x, y, source.texel(x, y));
            }
        for (uint32_t mode = 0; mode < blendModeCount; ++mode)
            for (uint32_t alpha = 0; alpha < (color ? 4u : 1u); ++alpha)
                for (uint32_t mask = 0; mask < 3; ++mask)
                    for (float opacity : opacities) {
                        SCOPED_TRACE(std::string(storageFormatName(format)) + " mode " + std::to_string(mode) + " alpha " +
                                     std::to_string(alpha) + " mask " + std::to_string(mask) + " opacity " +
                                     std::to_string(opacity));
                        BlendSettings settings;
                        settings.mode = static_cast<BlendMode>(mode);
                        settings.alpha = static_cast<BlendAlpha>(alpha);
                        settings.opacity = opacity;
                        if (mask == 1)
                            settings.rectangle = BlendRectangle{0.2f, 0.1f, 0.7f, 0.8f};
                        if (mask == 2)
                            settings.coverage = reinterpret_cast<const float*>(coverage.row(0));
                        NodeImage output = blankImage(width, height, format), floatOutput = blankImage(width, height, floats);
                        renderBlend(destination, source, settings, output);
                        renderBlend(destinationFloats, sourceFloats, settings, floatOutput);
                        NodeImage expected = blankImage(width, height, format);
                        for (uint32_t y = 0; y < height; ++y)
                            for (uint32_t x = 0; x < width; ++x)
                                expected.setTexel(x, y, floatOutput.texel(x, y));
                        EXPECT_EQ(0, std::memcmp(output.row(0), expected.row(0), output.rowBytes() * height));
                    }
    }
}

TEST(BlendKernel, ZeroOpacityReturnsTheDestination)
{
    for (uint32_t mode = 0; mode < blendModeCount; ++mode)
        for (uint32_t alpha = 0; alpha < 4; ++alpha)
            for (StorageFormat format : QuelmEngineTest::allStorageFormats()) {
                SCOPED_TRACE("mode " + std::to_string(mode) + " alpha " + std::to_string(alpha) + " " +
                             storageFormatName(format));
                // Straight blending divides by the destination's alpha: keep it above 0.
                const NodeImage destination = QuelmEngineTest::randomImage(67, 13, format, mode * 4 + alpha, 0.05f, 1.0f);
                const NodeImage source = randomInput(67, 13, format, 999 - mode);
                BlendSettings settings;
                settings.mode = static_cast<BlendMode>(mode);
                settings.alpha = static_cast<BlendAlpha>(alpha);
                settings.opacity = 0.0f;
                NodeImage output = blankImage(67, 13, format);
                renderBlend(destination, source, settings, output);
                const bool straightOnBytes = alpha == 2 && format == StorageFormat::RGBA8;
                if (straightOnBytes) {
                    // A zero destination alpha byte makes the colour 0 by definition.
                    for (uint32_t y = 0; y < 13; ++y)
                        for (uint32_t x = 0; x < 67; ++x)
                            if (destination.channel(x, y, 3) == 0.0f)
                                output.setTexel(x, y, destination.texel(x, y));
                }
                EXPECT_TRUE(sameTexels(output, destination, 1e-6));
            }
}

// The rectangle holds pixels whose centre lies in [left, right) x [top, bottom): a centre
// on the left or top edge is inside, one on the right or bottom edge outside.
TEST(BlendKernel, RectangleMaskEdges)
{
    NodeImage destination = blankImage(4, 4, StorageFormat::GrayF32);
    NodeImage source = blankImage(4, 4, StorageFormat::GrayF32);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            source.setChannel(x, y, 0, 1.0f);
    BlendSettings settings;
    settings.rectangle = BlendRectangle{0.125f, 0.375f, 0.625f, 0.875f}; // centres are 0.125 + 0.25 k
    NodeImage output = blankImage(4, 4, StorageFormat::GrayF32);
    renderBlend(destination, source, settings, output);
    const char* expected[] = {"....", "##..", "##..", "...."};
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(output.channel(x, y, 0), expected[y][x] == '#' ? 1.0f : 0.0f) << x << ", " << y;
}

// Cases where the formulas branch: division by zero, the overlay and soft-light switches,
// straight blending onto a transparent destination, premultiplied ignoring the mode.
TEST(BlendKernel, BranchPoints)
{
    struct Row {
        const char* name;
        BlendMode mode;
        BlendAlpha alpha;
        Texel d;
        Texel s;
        Texel expected;
    };
    const Row rows[] = {
        {"divide by zero", BlendMode::Divide, BlendAlpha::IgnoreAlpha, {0, 0.5f, 1, 1}, {0, 0, 0, 1}, {0, 1, 1, 1}},
        {"overlay at d = 0.5 takes the screen side", BlendMode::Overlay, BlendAlpha::IgnoreAlpha,
         {0.5f, 0.25f, 0.5f, 1}, {0.5f, 0.5f, 0, 1}, {0.5f, 0.25f, 0, 1}},
        {"soft light at s = 0.5 is the identity", BlendMode::SoftLight, BlendAlpha::IgnoreAlpha,
         {0.3f, 0.25f, 0.8f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.3f, 0.25f, 0.8f, 1}},
        {"soft light on both sides of d = 0.25", BlendMode::SoftLight, BlendAlpha::IgnoreAlpha,
         {0.25f, 0.36f, 0, 1}, {1, 1, 1, 1}, {0.5f, 0.6f, 0, 1}},
        {"straight onto transparent keeps the source", BlendMode::Multiply, BlendAlpha::Straight,
         {0.2f, 0.4f, 0.6f, 0}, {0.9f, 0.5f, 0.1f, 0.5f}, {0.9f, 0.5f, 0.1f, 0.5f}},
        {"straight with both transparent gives 0", BlendMode::Add, BlendAlpha::Straight, {0.2f, 0.4f, 0.6f, 0},
         {0.9f, 0.5f, 0.1f, 0}, {0, 0, 0, 0}},
        {"premultiplied ignores the mode", BlendMode::Subtract, BlendAlpha::Premultiplied, {0.2f, 0.4f, 0.6f, 1},
         {0.3f, 0.1f, 0.0f, 0.5f}, {0.4f, 0.3f, 0.3f, 1}},
        {"source alpha 0 leaves the destination", BlendMode::Copy, BlendAlpha::SourceAlpha, {0.2f, 0.4f, 0.6f, 0.5f},
         {0.9f, 0.9f, 0.9f, 0}, {0.2f, 0.4f, 0.6f, 0.5f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NodeImage destination = blankImage(1, 1, StorageFormat::RGBAF32);
        NodeImage source = blankImage(1, 1, StorageFormat::RGBAF32);
        destination.setTexel(0, 0, row.d);
        source.setTexel(0, 0, row.s);
        BlendSettings settings;
        settings.mode = row.mode;
        settings.alpha = row.alpha;
        NodeImage output = blankImage(1, 1, StorageFormat::RGBAF32);
        renderBlend(destination, source, settings, output);
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_NEAR(output.channel(0, 0, c), row.expected[c], 1e-6) << "channel " << c;
    }
}

} // namespace
} // namespace Vornik::QuelmCpu
