/*
 * Runs the uniform colour, channel shuffle and grayscale kernels and compares their output with
 * reference results. The broad tests loop over storage formats, sizes and settings, convert engine
 * images with fromEngine and leave the verdict to matchesReference. Two small tests state expected
 * texels directly, so they hold independently of the reference code.
 */
#include "platform/quelm_engine/src/kernels/ChannelShuffle.h"
#include "platform/quelm_engine/src/kernels/GrayscaleConversion.h"
#include "platform/quelm_engine/src/kernels/UniformColor.h"
#include "tests/platform/quelm_engine/kernels/KernelTestImages.h"
#include "tests/platform/quelm_engine/reference/BasicKernelsReference.h"

#include <gtest/gtest.h>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;
using QuelmReference::fromEngine;

// Widening float to double is exact, so the reference works with the same rounded numbers as the
// kernel. A weight of 1.0f / 3 stays the float nearest to a third instead of becoming the double
// one.
std::array<double, 4> toDouble(const Texel& t)
{
    return {t[0], t[1], t[2], t[3]};
}

TEST(UniformColorKernel, MatchesReferenceOnEveryFormat)
{
    // Out-of-range and half-step values show clamping and rounding of integer stores.
    const std::vector<Texel> colors = {{0.25f, 0.5f, 0.75f, 1.0f}, {-0.5f, 1.5f, 0.5f / 255.0f, 0.0f}};
    for (StorageFormat format : allStorageFormats())
        for (const TestSize& size : comparisonSizes())
            for (const Texel& color : colors) {
                Image output = *Image::create(size.width, size.height, format);
                renderUniformColor(output, {color});
                // The reference image is made with the output's channel count, because
                // matchesReference fails on differing channels before it looks at a value.
                EXPECT_TRUE(matchesReference(
                    output, QuelmReference::uniformColor(size.width, size.height, output.channels(), toDouble(color)),
                    Tolerance::point()))
                    << storageFormatName(format) << " " << size.width << "x" << size.height;
            }
}

TEST(ChannelShuffleKernel, MatchesReferenceForSelectorsAndInputFormats)
{
    // Selectors 0 to 3 name channels of the first input and 4 to 7 those of the second. The last
    // set adds 9 and 255, which name neither, so kernel and reference must also agree on values
    // out of range.
    const std::vector<std::array<uint8_t, 4>> selectorSets = {
        {0, 1, 2, 3}, {3, 2, 1, 0}, {4, 5, 6, 7}, {7, 0, 5, 2}, {1, 1, 1, 1}, {0, 9, 4, 255}};
    // Inputs in the output's own format too: all three alike move stored values directly.
    for (StorageFormat outputFormat : {StorageFormat::RGBA8, StorageFormat::RGBAF32})
        for (StorageFormat inputFormat : allStorageFormats())
            for (StorageFormat secondFormat : {inputFormat, StorageFormat::RGBAF32})
                for (const TestSize& size : comparisonSizes()) {
                    const Image input1 = randomImage(size.width, size.height, inputFormat, 11);
                    // Another seed gives the second input different content, so mixing up the
                    // inputs shows. Its range of -0.5 to 1.5 also brings in values that integer
                    // stores cannot hold.
                    const Image input2 = randomImage(size.width, size.height, secondFormat, 12, -0.5f, 1.5f);
                    for (const auto& selectors : selectorSets) {
                        Image output = *Image::create(size.width, size.height, outputFormat);
                        renderChannelShuffle(input1, input2, output, {selectors});
                        EXPECT_TRUE(matchesReference(
                            output, QuelmReference::channelShuffle(fromEngine(input1), fromEngine(input2), selectors),
                            Tolerance::point()))
                            << storageFormatName(inputFormat) << " into " << storageFormatName(outputFormat) << " "
                            << size.width << "x" << size.height << " selectors " << int(selectors[0]) << ","
                            << int(selectors[1]) << "," << int(selectors[2]) << "," << int(selectors[3]);
                    }
                }
}

TEST(ChannelShuffleKernel, GrayInputReadsAsOpaqueColour)
{
    const Image gray = filledImage(3, 2, StorageFormat::GrayF32, 0.25f);
    const Image other = filledImage(3, 2, StorageFormat::RGBAF32, 0.75f);
    Image output = *Image::create(3, 2, StorageFormat::RGBAF32);
    // Selector 3 takes the first input's alpha, 0 and 1 its red and green, and 4 the second
    // input's red. Both fill values are exact in binary, which is why the checks can ask for
    // equality.
    renderChannelShuffle(gray, other, output, {{3, 0, 4, 1}});
    const Texel t = output.texel(2, 1);
    EXPECT_EQ(t[0], 1.0f);   // alpha of a gray input
    EXPECT_EQ(t[1], 0.25f);
    EXPECT_EQ(t[2], 0.75f);
    EXPECT_EQ(t[3], 0.25f);
}

TEST(GrayscaleConversionKernel, MatchesReferenceOnEveryFormat)
{
    struct Case {
        Texel weights;
        bool flatten;
        float matte;
    };
    const std::vector<Case> cases = {
        {{1.0f / 3, 1.0f / 3, 1.0f / 3, 0.0f}, false, 0.0f},
        {{0.2f, 0.7f, 0.1f, 0.0f}, true, 0.0f},
        {{0.5f, -0.25f, 0.75f, 0.5f}, true, 0.8f},   // negative weight, alpha weight, matte
        {{2.0f, 0.0f, 0.0f, 0.0f}, false, 0.3f},     // matte ignored without flatten, result above 1
    };
    // One input serves all cases of a format and size, while each case renders into a new output.
    // In the last case a red of 0.9 gives 1.8, which a float output is compared with as it is, and
    // which counts as 1 for Gray16.
    for (StorageFormat inputFormat : allStorageFormats())
        for (StorageFormat outputFormat : {StorageFormat::Gray16, StorageFormat::GrayF32})
            for (const TestSize& size : comparisonSizes()) {
                const Image input = randomImage(size.width, size.height, inputFormat, 21);
                for (const Case& c : cases) {
                    Image output = *Image::create(size.width, size.height, outputFormat);
                    renderGrayscaleConversion(input, output, {c.weights, c.flatten, c.matte});
                    EXPECT_TRUE(matchesReference(output,
                                                 QuelmReference::grayscaleConversion(fromEngine(input), toDouble(c.weights),
                                                                                     c.flatten, c.matte),
                                                 Tolerance::point()))
                        << storageFormatName(inputFormat) << " into " << storageFormatName(outputFormat) << " "
                        << size.width << "x" << size.height;
                }
            }
}

TEST(GrayscaleConversionKernel, FlattenAlphaGivesTheMatteWhereTransparent)
{
    Image input = *Image::create(2, 1, StorageFormat::RGBAF32);
    input.setTexel(0, 0, {1.0f, 1.0f, 1.0f, 0.0f});
    input.setTexel(1, 0, {1.0f, 1.0f, 1.0f, 0.5f});
    Image output = *Image::create(2, 1, StorageFormat::GrayF32);
    // The weights turn white into 1, which is blended with the matte by alpha. Alpha 0 leaves the
    // matte, 0.25, and alpha 0.5 gives 0.5 * 1 + 0.5 * 0.25 = 0.625. Three rounded thirds need not
    // add up to exactly 1, so the checks allow a few units in the last place.
    renderGrayscaleConversion(input, output, {{1.0f / 3, 1.0f / 3, 1.0f / 3, 0.0f}, true, 0.25f});
    EXPECT_FLOAT_EQ(output.channel(0, 0, 0), 0.25f);
    EXPECT_FLOAT_EQ(output.channel(1, 0, 0), 0.625f);
}

} // namespace
} // namespace QuelmEngineTest
