// The helpers every family's render() goes through: inputs resampled to the node's size,
// colour-or-gray and integer parameters, and the pixel-size pair.
#include "tests/platform/quelm_engine/CoreTestContext.h"
#include "tests/platform/quelm_engine/kernels/KernelTestImages.h"

#include "platform/quelm_engine/src/nodes/NodeRendering.h"

#include <gtest/gtest.h>

namespace QuelmEngineTest::NodeRenderingHelpers {
namespace {

using namespace Vornik::QuelmCpu;

TEST(NodeRendering, InputsOfAnotherSizeAreSampledAtTheNodesPixels)
{
    // A 2 x 1 ramp (0, 1) read by a 4 x 1 node: bilinear between texel centres at u = 1/8,
    // 3/8, 5/8, 7/8, clamped at the ends or wrapping round.
    struct Case {
        uint32_t tiling;
        std::array<float, 4> expected;
    };
    const std::vector<Case> cases = {
        {0, {0.0f, 0.25f, 0.75f, 1.0f}},
        {2, {0.0f, 0.25f, 0.75f, 1.0f}},    // vertical tiling leaves the horizontal axis clamped
        {1, {0.25f, 0.25f, 0.75f, 0.75f}},
        {3, {0.25f, 0.25f, 0.75f, 0.75f}},
    };
    for (const Case& c : cases) {
        CoreTestContext context(4, 1);
        NodeImage ramp = *NodeImage::create(2, 1, StorageFormat::GrayF32);
        ramp.setChannel(1, 0, 0, 1.0f);
        context.inputs.emplace(7, std::move(ramp));
        std::optional<NodeImage> scratch;
        const NodeImage* input = inputAtNodeSize(context, 7, scratch, SampleAddressing::fromTilingMode(c.tiling));
        ASSERT_NE(input, nullptr);
        ASSERT_TRUE(scratch);
        EXPECT_EQ(input, &*scratch);
        EXPECT_EQ(input->format(), StorageFormat::GrayF32);
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_FLOAT_EQ(input->channel(x, 0, 0), c.expected[x]) << "tiling " << c.tiling << " x " << x;
    }
}

TEST(NodeRendering, InputsOfTheNodesSizeAreUsedAsTheyAre)
{
    CoreTestContext context(5, 3);
    context.inputs.emplace(2, randomImage(5, 3, StorageFormat::RGBA8, 1));
    std::optional<NodeImage> scratch;
    EXPECT_EQ(inputAtNodeSize(context, 2, scratch, {}), &context.inputs.at(2));
    EXPECT_FALSE(scratch);
    EXPECT_EQ(inputAtNodeSize(context, 9, scratch, {}), nullptr); // no image for that node
}

ParameterRecord constant(std::initializer_list<uint32_t> words)
{
    ParameterRecord parameter;
    parameter.mode = ParameterMode::Constant;
    parameter.words = static_cast<uint8_t>(words.size());
    std::copy(words.begin(), words.end(), parameter.constant.begin());
    return parameter;
}

ParameterRecord function(uint32_t offset)
{
    ParameterRecord parameter;
    parameter.mode = ParameterMode::Function;
    parameter.function.offset = offset;
    return parameter;
}

TEST(NodeRendering, ColourOrGrayParameters)
{
    CoreTestContext context(1, 1);
    NodeHeader color;
    color.color = true;
    const NodeHeader gray;
    const ParameterRecord absent;
    // Defaults: the colour as described; gray kinds its gray, (r + g + b) / 3, as opaque gray.
    EXPECT_EQ(evaluateColorOrGray(context, color, absent, "text", "background"), (Texel{0, 0, 0, 1}));
    EXPECT_EQ(evaluateColorOrGray(context, color, absent, "emboss", "highlightcolor"), (Texel{1, 1, 1, 1}));
    EXPECT_EQ(evaluateColorOrGray(context, gray, absent, "uniform", "outputcolor"), (Texel{0, 0, 0, 1}));
    EXPECT_EQ(evaluateColorOrGray(context, gray, absent, "emboss", "highlightcolor"), (Texel{1, 1, 1, 1}));
    // A gray constant is one word.
    EXPECT_EQ(evaluateColorOrGray(context, gray, constant({0x3E800000u}), "uniform", "outputcolor"),
              (Texel{0.25f, 0.25f, 0.25f, 1}));
    EXPECT_EQ(evaluateColorOrGray(context, color, constant({0x3E800000u, 0, 0x3F800000u, 0x3F000000u}), "uniform",
                                  "outputcolor"),
              (Texel{0.25f, 0, 1, 0.5f}));
}

TEST(NodeRendering, IntegerParameters)
{
    CoreTestContext context(1, 1);
    context.functionValues[16] = {1.6f, 0, 0, 0};
    context.functionValues[32] = {-2.5f, 0, 0, 0};
    struct Case {
        ParameterRecord parameter;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {constant({2u}), 2},             // the word is an integer, not float bits
        {constant({0xFFFFFFFFu}), -1},
        {function(16), 2},               // functions give floats, rounded
        {function(32), -3},
        {ParameterRecord{}, 1},                // the description's default ("alignment": center)
    };
    for (const Case& c : cases)
        EXPECT_EQ(evaluateInteger(context, c.parameter, "text", "alignment"), c.expected);
}

TEST(NodeRendering, PixelScaleFromThePixelSizePair)
{
    CoreTestContext context(512, 64);
    NodeHeader header;
    PixelScale scale = evaluatePixelScale(context, header);
    EXPECT_EQ(scale.cx, 1.0);
    EXPECT_EQ(scale.cy, 1.0);
    EXPECT_EQ(scale.px, 2.0);
    EXPECT_EQ(scale.py, 0.25);
    header.pixelSize = constant({0x40000000u, 0x3F000000u}); // (2, 0.5)
    scale = evaluatePixelScale(context, header);
    EXPECT_EQ(scale.px, 4.0);
    EXPECT_EQ(scale.py, 0.125);
}

} // namespace
} // namespace QuelmEngineTest::NodeRenderingHelpers
