/*
 * Checks renderLevels, which stretches each channel's input range to 0..1, bends it by a midtone
 * power and maps it to an output range. A shared list of cases feeds the reference comparison, the
 * code table test and the float row test; the other tests cover default settings and hand-worked
 * edge values. The kernel takes different paths for integer and float inputs, so a change to the
 * formula has to hold in both.
 */
#include "platform/quelm_engine/src/kernels/point/Levels.h"
#include "tests/platform/quelm_engine/kernels/point/PointKernelSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace Vornik::QuelmCpu {
namespace {

using namespace PointTest;

struct LevelsCase {
    const char* name;
    LevelsSettings settings;
};

// Copies the engine's settings into the reference's own type, field by field. A setting added to
// the engine must be added here too, or the reference will run without it.
PointReference::Levels toReference(const LevelsSettings& s)
{
    PointReference::Levels r;
    for (uint32_t c = 0; c < 4; ++c) {
        r.inLow[c] = s.inLow[c];
        r.inHigh[c] = s.inHigh[c];
        r.inMid[c] = s.inMid[c];
        r.outLow[c] = s.outLow[c];
        r.outHigh[c] = s.outHigh[c];
    }
    r.clamp = s.clamp;
    return r;
}

// Builds the settings shared by three tests. The cases cover ranges that run upwards, are empty or
// run downwards, with and without the clamp.
std::vector<LevelsCase> levelsCases()
{
    std::vector<LevelsCase> cases;
    LevelsSettings midtones;
    midtones.inLow = {0.1f, 0.2f, 0.0f, 0.3f};
    midtones.inHigh = {0.9f, 0.7f, 1.0f, 0.8f};
    // The last midtone lies below the 1e-4 limit, so the alpha channel also covers the limiting;
    // 0.5 in the third channel is the neutral midtone, with exponent 1.
    midtones.inMid = {0.25f, 0.8f, 0.5f, 0.00001f};
    midtones.outLow = {0.05f, 0.9f, 0.2f, 0.0f};
    midtones.outHigh = {0.95f, 0.1f, 0.6f, 1.0f};
    cases.push_back({"midtones and inverted output", midtones});
    LevelsSettings unclamped = midtones;
    // Without the clamp, inputs outside inLow..inHigh give t below 0 or above 1.
    unclamped.clamp = false; // negative t keeps its sign through the power
    cases.push_back({"unclamped", unclamped});
    LevelsSettings step;
    step.inLow = {0.5f, 0.5f, 0.5f, 0.5f};
    step.inHigh = {0.5f, 0.5f, 0.5f, 0.5f}; // an empty input range is a step at loIn
    step.inMid = {0.3f, 0.3f, 0.7f, 0.5f};
    cases.push_back({"empty input range", step});
    LevelsSettings inverted;
    // With the low end above the high one, t = (x - 0.8) / (0.2 - 0.8) falls as x grows: 0.2 gives
    // 1, 0.8 gives 0, and 1.0 gives -1/3, which survives because the clamp is off.
    inverted.inLow = {0.8f, 0.8f, 0.8f, 0.8f};
    inverted.inHigh = {0.2f, 0.2f, 0.2f, 0.2f};
    inverted.inMid = {0.6f, 0.6f, 0.6f, 0.6f};
    inverted.clamp = false;
    cases.push_back({"inverted input range", inverted});
    return cases;
}

TEST(LevelsKernel, MatchesReferenceOnEveryFormatAndSize)
{
    uint32_t seed = 1;
    for (const LevelsCase& levels : levelsCases())
        for (StorageFormat in : QuelmEngineTest::allStorageFormats())
            for (StorageFormat out : QuelmEngineTest::allStorageFormats())
                for (TestSize size : pointSizes()) {
                    SCOPED_TRACE(std::string(levels.name) + " " + describe(in, out, size));
                    const NodeImage input = randomInput(size.width, size.height, in, seed++);
                    NodeImage output = blankImage(size.width, size.height, out);
                    renderLevels(input, levels.settings, output);
                    EXPECT_TRUE(matchesReference(
                        output, PointReference::levels(QuelmReference::fromEngine(input), toReference(levels.settings), output.channels())));
                }
}

// Levels on 8- and 16-bit inputs go through per-channel code tables built on the workers.
TEST(LevelsKernel, CodeTablesGiveTheBitsOfMappingTexelByTexel)
{
    // Only the two integer formats are run here; the float paths have their own bit test below.
    for (const auto& levelsCase : levelsCases())
        for (StorageFormat in : {StorageFormat::Gray16, StorageFormat::RGBA8})
            for (StorageFormat out : QuelmEngineTest::allStorageFormats())
                EXPECT_TRUE(tablesGiveTheBitsOfRows(in, out, [&](const NodeImage& input, NodeImage& output) {
                    renderLevels(input, levelsCase.settings, output);
                })) << levelsCase.name;
}

TEST(LevelsKernel, DefaultSettingsReturnTheInput)
{
    for (StorageFormat format : QuelmEngineTest::allStorageFormats())
        for (TestSize size : pointSizes()) {
            SCOPED_TRACE(describe(format, format, size));
            // Inputs stay within 0 to 1, the range that default settings must hand back unchanged.
            const NodeImage input = QuelmEngineTest::randomImage(size.width, size.height, format, 7, 0.0f, 1.0f);
            NodeImage output = blankImage(size.width, size.height, format);
            renderLevels(input, LevelsSettings{}, output);
            EXPECT_TRUE(sameTexels(output, input));
        }
}

// Values the random images never hit: the step's edge, negative t through the power, the
// midtone limits.
TEST(LevelsKernel, EdgeValues)
{
    struct Row {
        const char* name;
        float inLow, inHigh, mid;
        bool clamp;
        float x;
        float expected;
    };
    // The exponent is log(0.5) / log(mid), which sends t = mid to 0.5. Midtone 0.25 gives 0.5, so
    // t = 1 / 0.5 = 2 becomes sqrt(2) without the clamp, and t = (0 - 0.5) / 0.5 = -1 stays -1.
    // Midtone 0.75 gives about 2.409, and 0.5 to that power is 0.188. The limits keep the
    // logarithm finite at 0 and nonzero at 1, where the exponent is near 6931 and the result
    // underflows to 0.
    const Row rows[] = {
        {"step at its edge", 0.5f, 0.5f, 0.5f, true, 0.5f, 1.0f},
        {"step below its edge", 0.5f, 0.5f, 0.5f, true, 0.4999f, 0.0f},
        {"negative t keeps its sign", 0.5f, 1.0f, 0.25f, false, 0.0f, -1.0f},
        {"negative t clamped", 0.5f, 1.0f, 0.25f, true, 0.0f, 0.0f},
        {"t above 1 unclamped", 0.0f, 0.5f, 0.25f, false, 1.0f, 1.41421356f},
        {"midtone 0.75", 0.0f, 1.0f, 0.75f, true, 0.5f, 0.188231392f},
        {"midtone 0 limited to 1e-4", 0.0f, 1.0f, 0.0f, true, 0.5f, 0.949172693f},
        {"midtone 1 limited to 1 - 1e-4", 0.0f, 1.0f, 1.0f, true, 0.5f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The output range keeps its default of 0 to 1, so the expected numbers are the results of
        // the power itself. Only channel 0 is set because the image is gray.
        LevelsSettings settings;
        settings.inLow[0] = row.inLow;
        settings.inHigh[0] = row.inHigh;
        settings.inMid[0] = row.mid;
        settings.clamp = row.clamp;
        NodeImage input = blankImage(1, 1, StorageFormat::GrayF32);
        input.setChannel(0, 0, 0, row.x);
        NodeImage output = blankImage(1, 1, StorageFormat::GrayF32);
        renderLevels(input, settings, output);
        EXPECT_NEAR(output.channel(0, 0, 0), row.expected, 2e-6);
    }
}

// Float rows run four values a register; every value must get the bits of the per-value
// formula, including those that reach the power's skips and NaN through the clamp.
TEST(LevelsKernel, FloatRowsGiveTheBitsOfThePerValueFormula)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> specials = {std::nanf(""), inf, -inf, 0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 0.9f, 0.5f,
                                         0.2f, 0.8f, 1e-40f, -1e-40f, 0.30000001f, 1.25f, -0.25f, 0.99999994f};
    std::vector<LevelsCase> cases = levelsCases();
    LevelsSettings mixed; // linear, powered and empty lanes side by side
    mixed.inLow = {0.5f, 0.1f, 0.2f, 0.0f};
    mixed.inHigh = {0.5f, 0.9f, 0.2f, 1.0f};
    mixed.inMid = {0.3f, 0.5f, 0.5f, 0.9f};
    cases.push_back({"mixed lanes", mixed});
    LevelsSettings nanMid = mixed; // a NaN gamma: zeros keep skipping the power
    nanMid.inMid = {std::nanf(""), 0.3f, std::nanf(""), 0.5f};
    cases.push_back({"NaN midtones", nanMid});
    for (const LevelsCase& levels : cases)
        for (StorageFormat format : {StorageFormat::GrayF32, StorageFormat::RGBAF32}) {
            SCOPED_TRACE(std::string(levels.name) + (format == StorageFormat::GrayF32 ? " gray" : " colour"));
            const uint32_t width = 23; // a gray row leaves a tail of three values
            NodeImage input = randomInput(width, 4, format, 11);
            // The first two rows are overwritten with the 18 special values, and the other two
            // keep their random ones. The shift of 7 for the second row has to be odd: in a colour
            // row a channel advances by 4 through 18 values and meets only every second one, so
            // the odd shift brings it the other nine. In a gray row the shift also moves each
            // value to another register lane.
            for (uint32_t y = 0; y < 2; ++y)
                for (uint32_t x = 0; x < width; ++x)
                    for (uint32_t c = 0; c < input.channels(); ++c)
                        input.setChannel(x, y, c, specials[(x * input.channels() + c + y * 7) % specials.size()]);
            NodeImage output = blankImage(width, 4, format);
            renderLevels(input, levels.settings, output);
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < width; ++x)
                    for (uint32_t c = 0; c < input.channels(); ++c) {
                        // The expected value comes from the per-value formula on the same
                        // settings, so this test proves that the paths agree, while accuracy is
                        // left to the reference test.
                        const float expected =
                            levelsOf(channelLevels(levels.settings, c), levels.settings.clamp, input.channel(x, y, c));
                        const float actual = output.channel(x, y, c);
                        // Bytes are compared so that matching NaN results pass. ASSERT leaves the
                        // test at the first mismatch, so later cases are not run after a failure.
                        ASSERT_EQ(0, std::memcmp(&expected, &actual, sizeof(float)))
                            << x << " " << y << " " << c << ": " << input.channel(x, y, c) << " -> " << actual
                            << ", expected " << expected;
                    }
        }
}

} // namespace
} // namespace Vornik::QuelmCpu
