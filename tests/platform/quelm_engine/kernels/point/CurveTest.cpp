#include "platform/quelm_engine/src/kernels/point/Curve.h"
#include "tests/platform/quelm_engine/kernels/point/PointKernelSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

namespace Vornik::QuelmCpu {
namespace {

using namespace PointTest;

std::vector<PointReference::CurvePoint> toReference(const std::vector<CurvePoint>& points)
{
    std::vector<PointReference::CurvePoint> r;
    for (const CurvePoint& p : points)
        r.push_back({p.x, p.y, p.leftX, p.leftY, p.rightX, p.rightY});
    return r;
}

PointReference::Curve toReference(const CurveSettings& s)
{
    PointReference::Curve r;
    r.luminance = toReference(s.luminance);
    for (uint32_t c = 0; c < 4; ++c)
        r.channel[c] = toReference(s.channel[c]);
    r.repeat = s.repeat;
    r.expose = s.expose;
    return r;
}

// Curves with the shapes that matter: unsorted points, handles past the neighbouring point
// (clamped), a vertical tangent (where a sampled table would be off), a channel without
// points (identity) and one with a single point (constant). The vertical tangent sits on
// alpha, which reads stored values directly: behind a float rounding (a gray, another
// curve) its infinite slope would blow up differences of 1e-8 in the argument.
CurveSettings sampleCurves()
{
    CurveSettings s;
    s.luminance = {
        {0.9f, 0.8f, 0.7f, 0.95f, 1.0f, 0.8f},
        {0.1f, 0.05f, 0.0f, 0.05f, 0.3f, 0.4f},
        {0.5f, 0.6f, 0.45f, 0.3f, 0.55f, 0.9f},
    };
    s.channel[0] = {{0.0f, 1.0f, -0.2f, 1.0f, 0.4f, 1.0f}, {1.0f, 0.0f, 0.6f, 0.0f, 1.2f, 0.0f}};
    s.channel[1] = {};
    s.channel[2] = {{0.3f, 0.7f, 0.2f, 0.7f, 0.4f, 0.7f}};
    s.channel[3] = {{0.2f, 0.0f, 0.1f, 0.0f, 0.95f, 1.3f},
                    {0.5f, 0.6f, 0.5f, 0.3f, 0.5f, 0.9f}, // handles straight below and above
                    {0.8f, 1.0f, 0.1f, -0.5f, 0.9f, 1.0f}};
    return s;
}

TEST(CurveKernel, MatchesReferenceOnEveryFormatAndSize)
{
    uint32_t seed = 500;
    for (bool repeat : {false, true})
        for (StorageFormat in : QuelmEngineTest::allStorageFormats())
            for (StorageFormat out : QuelmEngineTest::allStorageFormats())
                for (TestSize size : pointSizes()) {
                    // The reference solves every texel by bisection: the largest size only
                    // where it takes a path the others do not (the Gray16 code table).
                    if (size.width * size.height > 65535 && in != StorageFormat::Gray16)
                        continue;
                    SCOPED_TRACE(std::string(repeat ? "repeat " : "") + describe(in, out, size));
                    CurveSettings settings = sampleCurves();
                    settings.repeat = repeat;
                    const NodeImage input = randomInput(size.width, size.height, in, seed++);
                    NodeImage output = blankImage(size.width, size.height, out);
                    renderCurve(&input, settings, output);
                    const QuelmReference::RefImage in = QuelmReference::fromEngine(input);
                    EXPECT_TRUE(matchesReference(output, PointReference::curve(&in, toReference(settings), size.width,
                                                                               size.height, output.channels())));
                }
}

TEST(CurveKernel, ExposedCurveIgnoresTheInput)
{
    for (StorageFormat out : QuelmEngineTest::allStorageFormats())
        for (TestSize size : {TestSize{7, 3}, TestSize{256, 17}}) {
            SCOPED_TRACE(describe(out, out, size));
            CurveSettings settings = sampleCurves();
            settings.expose = true;
            const NodeImage input = randomInput(size.width, size.height, out, 9);
            NodeImage output = blankImage(size.width, size.height, out);
            renderCurve(&input, settings, output);
            const QuelmReference::RefImage expected =
                PointReference::curve(nullptr, toReference(settings), size.width, size.height, output.channels());
            EXPECT_TRUE(matchesReference(output, expected));
            NodeImage unconnected = blankImage(size.width, size.height, out);
            renderCurve(nullptr, settings, unconnected);
            EXPECT_TRUE(sameTexels(unconnected, output));
        }
}

// One gray curve evaluated at chosen points.
TEST(CurveKernel, HandlesAndEnds)
{
    // Handles a third of the way along the chord make the segment the straight line.
    const std::vector<CurvePoint> line{{0.2f, 0.1f, 0.0f, 0.0f, 0.4f, 0.3f}, {0.8f, 0.7f, 0.6f, 0.5f, 1.0f, 0.9f}};
    // The same S-curve with its handles given past the neighbouring points and clamped.
    const std::vector<CurvePoint> clamped{{0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f}};
    const std::vector<CurvePoint> beyond{{0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f}, {1.0f, 1.0f, -2.0f, 1.0f, 1.0f, 1.0f}};
    struct Row {
        const char* name;
        std::vector<CurvePoint> points;
        bool repeat;
        float x;
        float expected;
    };
    const Row rows[] = {
        {"straight handles follow the chord", line, false, 0.35f, 0.25f},
        {"before the first point", line, false, 0.05f, 0.1f},
        {"after the last point", line, false, 0.95f, 0.7f},
        {"repeat keeps a value of 0 to 1 its own", line, true, 0.95f, 0.7f},
        {"repeat keeps 0 its own", line, true, 0.0f, 0.1f},
        {"repeat folds from below", line, true, -0.25f, 0.65f},
        {"repeat folds from above", line, true, 1.35f, 0.25f},
        {"S-curve is symmetric at its centre", clamped, false, 0.5f, 0.5f},
        {"handles beyond the segment are clamped", beyond, false, 0.25f,
         static_cast<float>(PointReference::curveAt(toReference(clamped), false, 0.25))},
        {"no points is the identity", {}, false, 0.37f, 0.37f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CurveSettings settings;
        settings.luminance = row.points;
        settings.repeat = row.repeat;
        NodeImage input = blankImage(1, 1, StorageFormat::GrayF32);
        input.setChannel(0, 0, 0, row.x);
        NodeImage output = blankImage(1, 1, StorageFormat::GrayF32);
        renderCurve(&input, settings, output);
        EXPECT_NEAR(output.channel(0, 0, 0), row.expected, 2e-6);
    }
}

// Values that are not finite take an end point's y, on the exact and on the tabled path
// (64 x 64 takes the table), repeating or not.
TEST(CurveKernel, NonFiniteInputsTakeTheEnds)
{
    const std::vector<CurvePoint> points{{0.2f, 0.1f, 0.0f, 0.1f, 0.4f, 0.3f}, {0.8f, 0.7f, 0.6f, 0.5f, 1.0f, 0.9f}};
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::infinity()};
    const float expected[] = {0.1f, 0.1f, 0.7f};
    for (uint32_t side : {1u, 64u})
        for (bool repeat : {false, true}) {
            SCOPED_TRACE(std::to_string(side) + (repeat ? " repeat" : ""));
            CurveSettings settings;
            settings.luminance = points;
            settings.repeat = repeat;
            NodeImage input = blankImage(side, side, StorageFormat::GrayF32);
            for (uint32_t y = 0; y < side; ++y)
                for (uint32_t x = 0; x < side; ++x)
                    input.setChannel(x, y, 0, values[(x + y) % 3]);
            NodeImage output = blankImage(side, side, StorageFormat::GrayF32);
            renderCurve(&input, settings, output);
            for (uint32_t y = 0; y < side; ++y)
                for (uint32_t x = 0; x < side; ++x)
                    ASSERT_EQ(output.channel(x, y, 0), expected[(x + y) % 3]) << x << ", " << y;
        }
}

// A colour curve maps each channel as the channel's curve and then the luminance curve would
// alone: every colour texel's channels, run through the curves together, against gray images
// of one channel run through each curve in turn (the same tables, kept between the renders).
// The sets cover a second pass of one channel and of several, no luminance curve, and no
// channel curve; 64 x 80 texels take the sampled tables.
TEST(CurveKernel, ColourChannelsComposeAsTheirCurvesOneByOne)
{
    const std::vector<CurvePoint> s1{{0.0f, 0.1f, 0.0f, 0.1f, 0.3f, 0.1f}, {1.0f, 0.9f, 0.7f, 0.9f, 1.0f, 0.9f}};
    const std::vector<CurvePoint> s2{{0.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.5f}, {1.0f, 1.0f, 0.8f, 0.5f, 1.0f, 1.0f}};
    const std::vector<CurvePoint> s3{{0.2f, 0.0f, 0.1f, 0.0f, 0.5f, 0.8f}, {0.8f, 1.0f, 0.5f, 0.2f, 0.9f, 1.0f}};
    const std::vector<CurvePoint> s4{{-0.1f, 0.3f, -0.2f, 0.3f, 0.2f, 0.9f}, {0.6f, 0.2f, 0.4f, 0.1f, 0.9f, 0.6f}};
    const struct {
        const char* name;
        std::vector<CurvePoint> luminance;
        std::array<std::vector<CurvePoint>, 4> channel;
    } sets[] = {
        {"red and luminance, alpha", s1, {{s2, {}, {}, s3}}},
        {"red, green and luminance", s1, {{s2, s4, {}, {}}}},
        {"channels without luminance", {}, {{s2, {}, s4, s3}}},
        {"luminance alone", s4, {}},
    };
    const uint32_t width = 64, height = 80;
    const NodeImage input = randomInput(width, height, StorageFormat::RGBAF32, 77);
    // One curve over a gray image of `values`, as a gray render gives it.
    const auto throughCurve = [&](const std::vector<CurvePoint>& points, const NodeImage& values) {
        CurveSettings settings;
        settings.luminance = points;
        NodeImage out = blankImage(width, height, StorageFormat::GrayF32);
        renderCurve(&values, settings, out);
        return out;
    };
    for (const auto& set : sets) {
        SCOPED_TRACE(set.name);
        CurveSettings settings;
        settings.luminance = set.luminance;
        settings.channel = set.channel;
        NodeImage output = blankImage(width, height, StorageFormat::RGBAF32);
        renderCurve(&input, settings, output);
        for (uint32_t c = 0; c < 4; ++c) {
            NodeImage expected = blankImage(width, height, StorageFormat::GrayF32);
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x)
                    expected.setChannel(x, y, 0, input.channel(x, y, c));
            expected = throughCurve(set.channel[c], expected);
            if (c < 3)
                expected = throughCurve(set.luminance, expected);
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x)
                    ASSERT_EQ(std::bit_cast<uint32_t>(output.channel(x, y, c)),
                              std::bit_cast<uint32_t>(expected.channel(x, y, 0)))
                        << "channel " << c << " at " << x << ", " << y;
        }
    }
}

} // namespace
} // namespace Vornik::QuelmCpu
