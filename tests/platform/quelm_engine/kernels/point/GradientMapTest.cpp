#include "platform/quelm_engine/src/kernels/point/GradientMap.h"
#include "tests/platform/quelm_engine/kernels/point/PointKernelSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Vornik::QuelmCpu {
namespace {

using namespace PointTest;

PointReference::Gradient toReference(const GradientSettings& s)
{
    PointReference::Gradient r;
    for (const GradientKey& k : s.keys)
        r.keys.push_back({k.position, {k.value[0], k.value[1], k.value[2], k.value[3]}, k.midpoint});
    r.interpolation = static_cast<uint32_t>(s.interpolation);
    r.repeat = s.repeat;
    r.smoothness = s.smoothness;
    return r;
}

// Unsorted keys with a shared position, midpoints on some segments, the range starting
// after 0 and ending before 1. Gray outputs get gray keys. Midpoints stay above 0.5 here:
// below it u^g has an infinite slope at the segment's start, where the last bit of a float
// gray would show (KeyEdges covers such a midpoint on an exact input).
std::vector<GradientKey> sampleKeys(bool color)
{
    std::vector<GradientKey> keys{
        {0.7f, {0.9f, 0.1f, 0.4f, 1.0f}, 0.0f},
        {0.15f, {0.2f, 0.8f, 0.3f, 0.5f}, 0.6f},
        {0.45f, {1.0f, 1.0f, 0.0f, 0.25f}, 0.0f},
        {0.45f, {0.0f, 0.3f, 0.9f, 0.75f}, 0.8f},
        {0.9f, {0.5f, 0.6f, 0.7f, 0.0f}, 0.5f},
    };
    if (!color)
        for (GradientKey& key : keys)
            key.value = {key.value[0], key.value[0], key.value[0], 1.0f};
    return keys;
}

TEST(GradientMapKernel, EveryInterpolationMatchesReference)
{
    uint32_t seed = 400;
    for (uint32_t interpolation = 0; interpolation < 4; ++interpolation)
        for (bool repeat : {false, true})
            for (StorageFormat in : QuelmEngineTest::allStorageFormats())
                for (StorageFormat out : QuelmEngineTest::allStorageFormats())
                    for (TestSize size : pointSizes()) {
                        SCOPED_TRACE("interpolation " + std::to_string(interpolation) + (repeat ? " repeat " : " ") +
                                     describe(in, out, size));
                        GradientSettings settings;
                        settings.keys = sampleKeys(storageIsColor(out));
                        settings.interpolation = static_cast<GradientInterpolation>(interpolation);
                        settings.repeat = repeat;
                        settings.smoothness = 0.8f;
                        const NodeImage input = randomInput(size.width, size.height, in, seed++);
                        NodeImage output = blankImage(size.width, size.height, out);
                        renderGradientMap(input, settings, output);
                        EXPECT_TRUE(matchesReference(
                            output, PointReference::gradientMap(QuelmReference::fromEngine(input), toReference(settings), output.channels())));
                    }
}

// Gray values on a 1 x n row against hand-computed results.
// The channels of a texel interpolate in one register: every interpolation must give the
// bits of the per-channel formulas (float, in the documented order) on float inputs, edge
// values and a segment with a midpoint included; gray outputs take lane 0.
TEST(GradientMapKernel, ChannelsInterpolateToThePerChannelBits)
{
    // Sorted already, so key i of the settings is key i of the kernel.
    const std::vector<GradientKey> keys{{0.1f, {1e-40f, 0.8f, -0.0f, 0.5f}, 0.0f},
                                        {0.4f, {1.0f, 0.3f, 0.9f, 0.75f}, 0.7f},
                                        {0.6f, {0.0f, 1.5f, 0.2f, 1.0f}, 0.0f},
                                        {0.9f, {0.5f, -0.5f, 0.7f, 0.0f}, 0.0f}};
    const float grays[] = {0.0f, 0.1f, 0.15f, 0.4f, 0.45f, 0.5999f, 0.6f, 0.77f, 0.9f, 1.0f, 1e-40f, -2.0f,
                           std::numeric_limits<float>::quiet_NaN()};
    constexpr uint32_t count = sizeof(grays) / sizeof(grays[0]);
    NodeImage input = blankImage(count, 1, StorageFormat::GrayF32);
    for (uint32_t x = 0; x < count; ++x)
        input.setChannel(x, 0, 0, grays[x]);
    const float smoothness = 0.8f;
    std::vector<Texel> tangents(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Texel& before = keys[i == 0 ? 0 : i - 1].value;
        const Texel& after = keys[i + 1 == keys.size() ? i : i + 1].value;
        const float scale = (i == 0 || i + 1 == keys.size()) ? smoothness : 0.5f * smoothness;
        for (uint32_t c = 0; c < 4; ++c)
            tangents[i][c] = scale * (after[c] - before[c]);
    }
    for (GradientInterpolation interpolation :
         {GradientInterpolation::Linear, GradientInterpolation::Smooth, GradientInterpolation::Hermite})
        for (StorageFormat outFormat : {StorageFormat::RGBAF32, StorageFormat::GrayF32}) {
            GradientSettings settings;
            settings.keys = keys;
            settings.interpolation = interpolation;
            settings.smoothness = smoothness;
            NodeImage output = blankImage(count, 1, outFormat);
            renderGradientMap(input, settings, output);
            for (uint32_t x = 0; x < count; ++x) {
                const float t = std::clamp(grays[x], 0.0f, 1.0f);
                std::size_t next = 0;
                while (next < keys.size() && !(t < keys[next].position))
                    ++next;
                Texel e;
                if (next == 0 || next == keys.size()) {
                    e = next == 0 ? keys.front().value : keys.back().value;
                } else {
                    const GradientKey& a = keys[next - 1];
                    const GradientKey& b = keys[next];
                    float u = (t - a.position) / (b.position - a.position);
                    if (a.midpoint > 0.0f)
                        u = std::pow(u, std::log(0.5f) / std::log(std::clamp(a.midpoint, 1e-4f, 1.0f - 1e-4f)));
                    const float u2 = u * u;
                    const float u3 = u2 * u;
                    for (uint32_t c = 0; c < 4; ++c) {
                        if (interpolation == GradientInterpolation::Linear)
                            e[c] = a.value[c] + u * (b.value[c] - a.value[c]);
                        else if (interpolation == GradientInterpolation::Smooth)
                            e[c] = a.value[c] + u * u * (3.0f - 2.0f * u) * (b.value[c] - a.value[c]);
                        else
                            e[c] = (2.0f * u3 - 3.0f * u2 + 1.0f) * a.value[c] + (u3 - 2.0f * u2 + u) * tangents[next - 1][c] +
                                   (-2.0f * u3 + 3.0f * u2) * b.value[c] + (u3 - u2) * tangents[next][c];
                    }
                }
                const uint32_t channels = outFormat == StorageFormat::RGBAF32 ? 4 : 1;
                for (uint32_t c = 0; c < channels; ++c) {
                    const float got = output.channel(x, 0, c);
                    EXPECT_EQ(std::memcmp(&got, &e[c], sizeof(float)), 0)
                        << "interpolation " << int(interpolation) << " gray " << grays[x] << " channel " << c;
                }
            }
        }
}

// Rows run four values a register, in spans of 256 values with the powers in a pass of their
// own; texel by texel (an image of one texel) the kernel takes the per-value path. Both must
// give the same bits, repeating or not, for values that reach every branch of the coordinate
// and of the segment search, in a row long enough to cross a span and leave a tail.
TEST(GradientMapKernel, RowsGiveTheBitsOfSingleTexels)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> specials = {std::nanf(""), inf, -inf, 0.0f, -0.0f, 1.0f, -1.0f, 0.15f, 0.45f, 0.7f, 0.9f,
                                         0.3f, 0.5f, 0.8f, 0.95f, 1e-40f, -0.3f, 1.6f, -2.25f, 9e6f, -9e6f, 3.0f,
                                         0.44999999f, 0.14999999f};
    std::vector<float> grays = specials;
    for (uint32_t k = 0; grays.size() < 263; ++k) // then a sweep with the specials between
        grays.push_back(k % 7 == 0 ? specials[k % specials.size()] : float(k % 97) / 80.0f - 0.1f);
    const uint32_t width = static_cast<uint32_t>(grays.size());
    NodeImage input = blankImage(width, 1, StorageFormat::GrayF32);
    for (uint32_t x = 0; x < width; ++x)
        input.setChannel(x, 0, 0, grays[x]);
    for (uint32_t interpolation = 0; interpolation < 4; ++interpolation)
        for (bool repeat : {false, true})
            for (StorageFormat format : {StorageFormat::GrayF32, StorageFormat::RGBAF32}) {
                SCOPED_TRACE("interpolation " + std::to_string(interpolation) + (repeat ? " repeat" : "") +
                             (format == StorageFormat::GrayF32 ? " gray" : " colour"));
                GradientSettings settings;
                settings.keys = sampleKeys(format == StorageFormat::RGBAF32);
                settings.interpolation = static_cast<GradientInterpolation>(interpolation);
                settings.repeat = repeat;
                NodeImage row = blankImage(width, 1, format);
                renderGradientMap(input, settings, row);
                for (uint32_t x = 0; x < width; ++x) {
                    NodeImage single = blankImage(1, 1, StorageFormat::GrayF32);
                    single.setChannel(0, 0, 0, grays[x]);
                    NodeImage texel = blankImage(1, 1, format);
                    renderGradientMap(single, settings, texel);
                    for (uint32_t c = 0; c < row.channels(); ++c) {
                        const float got = row.channel(x, 0, c);
                        const float expected = texel.channel(0, 0, c);
                        EXPECT_EQ(std::memcmp(&got, &expected, sizeof(float)), 0)
                            << "gray " << grays[x] << " channel " << c << ": " << got << ", one texel " << expected;
                    }
                }
            }
}

// Gradient maps on Gray16 inputs go through a table over the 65536 codes built, and quantised
// for integer outputs, on the workers. (The RGBA8 table's levels are the sums r + g + b over 765,
// which can round one step apart from the rows' (r + g + b) / 3, so those are not compared.)
TEST(GradientMapKernel, GrayTablesGiveTheBitsOfMappingTexelByTexel)
{
    for (StorageFormat out : QuelmEngineTest::allStorageFormats())
        EXPECT_TRUE(tablesGiveTheBitsOfRows(StorageFormat::Gray16, out, [](const NodeImage& input, NodeImage& output) {
            GradientSettings settings;
            settings.keys = sampleKeys(true);
            settings.interpolation = GradientInterpolation::Hermite;
            renderGradientMap(input, settings, output);
        }));
}

TEST(GradientMapKernel, KeyEdges)
{
    const GradientKey low{0.2f, {0.2f, 0, 0, 1}, 0.0f};
    const GradientKey high{0.6f, {0.6f, 0, 0, 1}, 0.0f};
    struct Row {
        const char* name;
        std::vector<GradientKey> keys;
        GradientInterpolation interpolation;
        bool repeat;
        float v;
        float expected;
    };
    const Row rows[] = {
        {"before the first key", {low, high}, GradientInterpolation::Linear, false, 0.1f, 0.2f},
        {"after the last key", {low, high}, GradientInterpolation::Linear, false, 0.9f, 0.6f},
        {"on the last key", {low, high}, GradientInterpolation::Linear, false, 0.6f, 0.6f},
        {"input above 1 clamps", {low, high}, GradientInterpolation::Linear, false, 1.7f, 0.6f},
        {"input above 1 repeats", {low, high}, GradientInterpolation::Linear, true, 1.3f, 0.3f},
        {"negative input repeats", {low, high}, GradientInterpolation::Linear, true, -0.6f, 0.4f},
        {"equal positions give the right key",
         {low, {0.4f, {0.9f, 0, 0, 1}, 0.0f}, {0.4f, {0.1f, 0, 0, 1}, 0.0f}, high},
         GradientInterpolation::Linear, false, 0.4f, 0.1f},
        {"smooth at a quarter", {low, high}, GradientInterpolation::Smooth, false, 0.3f, 0.2f + 0.4f * 0.15625f},
        {"constant holds the left key", {low, high}, GradientInterpolation::Constant, false, 0.59f, 0.2f},
        {"at the midpoint the segment is half way", {{0.2f, {0.2f, 0, 0, 1}, 0.25f}, high},
         GradientInterpolation::Linear, false, 0.3f, 0.4f},
        {"no keys gives 0", {}, GradientInterpolation::Linear, false, 0.5f, 0.0f},
        {"one key everywhere", {high}, GradientInterpolation::Hermite, false, 0.1f, 0.6f},
        // Ends take one-sided tangents: with keys 0, 1, 0 at 0, 0.5, 1 and smoothness 1 the
        // tangents are 1, 0, -1; at u = 0.5 of the first segment
        // h00 0 + h10 1 + h01 1 + h11 0 = 0.125 + 0.5.
        {"Hermite with one-sided end tangents",
         {{0.0f, {0, 0, 0, 1}, 0.0f}, {0.5f, {1, 0, 0, 1}, 0.0f}, {1.0f, {0, 0, 0, 1}, 0.0f}},
         GradientInterpolation::Hermite, false, 0.25f, 0.625f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GradientSettings settings;
        settings.keys = row.keys;
        settings.interpolation = row.interpolation;
        settings.repeat = row.repeat;
        settings.smoothness = 1.0f;
        NodeImage input = blankImage(1, 1, StorageFormat::GrayF32);
        input.setChannel(0, 0, 0, row.v);
        NodeImage output = blankImage(1, 1, StorageFormat::GrayF32);
        renderGradientMap(input, settings, output);
        EXPECT_NEAR(output.channel(0, 0, 0), row.expected, 2e-6);
    }
}

} // namespace
} // namespace Vornik::QuelmCpu
