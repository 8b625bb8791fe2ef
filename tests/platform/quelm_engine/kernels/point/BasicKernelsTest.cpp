/*
 * Exercises three point kernels (uniform colour, channel shuffle, grayscale conversion) in two
 * ways. The broad tests sweep storage formats and sizes and compare the output with a separate
 * reference through matchesReference, within a tolerance. The narrower ones work out each expected
 * value in the test itself and compare it exactly or bit for bit. Nearly every test runs in the
 * same order: build the inputs, create an output of the wanted format, render, then read the
 * output back. The tests share no state, so each can run alone.
 */
#include "platform/quelm_engine/src/kernels/point/ChannelShuffle.h"
#include "platform/quelm_engine/src/kernels/point/GrayscaleConversion.h"
#include "platform/quelm_engine/src/kernels/point/UniformColor.h"
#include "tests/platform/quelm_engine/kernels/KernelTestImages.h"
#include "tests/platform/quelm_engine/reference/BasicKernelsReference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;
using QuelmReference::fromEngine;

// Widening a float to double is exact, so the reference starts from the very values the kernel was
// given and any difference comes from the computation.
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
                NodeImage output = *NodeImage::create(size.width, size.height, format);
                renderUniformColor(output, {color});
                // The reference is asked for as many channels as the output has, so one loop body
                // serves gray and colour formats alike.
                EXPECT_TRUE(matchesReference(
                    output, QuelmReference::uniformColor(size.width, size.height, output.channels(), toDouble(color)),
                    Tolerance::point()))
                    << storageFormatName(format) << " " << size.width << "x" << size.height;
            }
}

TEST(ChannelShuffleKernel, MatchesReferenceForSelectorsAndInputFormats)
{
    // Selectors 0 to 3 take a channel of the first input, 4 to 7 take channel s - 4 of the second,
    // and anything from 8 up gives 0. So {7, 0, 5, 2} is alpha of input 2, red of input 1, green
    // of input 2, blue of input 1, while {0, 9, 4, 255} has zeros in its second and fourth
    // channels.
    const std::vector<std::array<uint8_t, 4>> selectorSets = {
        {0, 1, 2, 3}, {3, 2, 1, 0}, {4, 5, 6, 7}, {7, 0, 5, 2}, {1, 1, 1, 1}, {0, 9, 4, 255}};
    // Inputs in the output's own format too: all three alike move stored values directly.
    for (StorageFormat outputFormat : {StorageFormat::RGBA8, StorageFormat::RGBAF32})
        for (StorageFormat inputFormat : allStorageFormats())
            for (StorageFormat secondFormat : {inputFormat, StorageFormat::RGBAF32})
                for (const TestSize& size : comparisonSizes()) {
                    const NodeImage input1 = randomImage(size.width, size.height, inputFormat, 11);
                    // The second input has either the first one's format or RGBAF32, so the kernel
                    // meets both matching and mixed pairs.
                    const NodeImage input2 = randomImage(size.width, size.height, secondFormat, 12, -0.5f, 1.5f);
                    for (const auto& selectors : selectorSets) {
                        NodeImage output = *NodeImage::create(size.width, size.height, outputFormat);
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
    const NodeImage gray = filledImage(3, 2, StorageFormat::GrayF32, 0.25f);
    const NodeImage other = filledImage(3, 2, StorageFormat::RGBAF32, 0.75f);
    NodeImage output = *NodeImage::create(3, 2, StorageFormat::RGBAF32);
    // The gray 0.25 reads as (0.25, 0.25, 0.25, 1). Selector 3 therefore gives 1, selectors 0 and
    // 1 give 0.25, and selector 4 gives the other image's first channel, 0.75.
    renderChannelShuffle(gray, other, output, {{3, 0, 4, 1}});
    // The last texel of the 3x2 image, so the whole image has to have been walked to get here.
    const Texel t = output.texel(2, 1);
    EXPECT_EQ(t[0], 1.0f);   // alpha of a gray input
    EXPECT_EQ(t[1], 0.25f);
    EXPECT_EQ(t[2], 0.75f);
    EXPECT_EQ(t[3], 0.25f);
}

// Stored shuffles move whole texel groups at once and the rest one by one: every channel must
// be the routed channel's stored value, bit for bit, at widths around the groups.
TEST(ChannelShuffleKernel, StoredShuffleMovesValuesUnchanged)
{
    const std::vector<std::array<uint8_t, 4>> selectorSets = {{0, 1, 2, 3}, {7, 0, 5, 2}, {3, 9, 4, 6}, {8, 8, 1, 1}};
    for (StorageFormat format : {StorageFormat::RGBA8, StorageFormat::RGBAF32})
        for (uint32_t width : {1u, 3u, 4u, 5u, 17u}) {
            NodeImage input1 = randomImage(width, 2, format, 21, -0.5f, 1.5f);
            const NodeImage input2 = randomImage(width, 2, format, 22, -0.5f, 1.5f);
            // Only float storage can hold these values. Arithmetic on the way could change them: a
            // denormal such as 1e-40 may be flushed to zero, and -0.0 may lose its sign. A plain
            // move keeps them.
            if (format == StorageFormat::RGBAF32)
                input1.setTexel(0, 0, {std::numeric_limits<float>::quiet_NaN(), -0.0f, 1e-40f, 1.0f});
            for (const auto& selectors : selectorSets) {
                NodeImage output = *NodeImage::create(width, 2, format);
                renderChannelShuffle(input1, input2, output, {selectors});
                for (uint32_t y = 0; y < 2; ++y)
                    for (uint32_t x = 0; x < width; ++x)
                        for (uint32_t k = 0; k < 4; ++k) {
                            const uint32_t s = selectors[k];
                            // Reads stored channels directly, which works for selectors up to 7
                            // because both inputs have four channels in this test.
                            const float expected = s < 4 ? input1.channel(x, y, s) : s < 8 ? input2.channel(x, y, s - 4) : 0.0f;
                            const float got = output.channel(x, y, k);
                            // Bytes are compared because float equality would fail on a correctly
                            // copied NaN and would accept 0.0 in place of -0.0.
                            EXPECT_EQ(std::memcmp(&got, &expected, sizeof(float)), 0)
                                << storageFormatName(format) << " width " << width << " texel " << x << "," << y
                                << " channel " << k;
                        }
            }
        }
}

// Inputs of every format into colour outputs: each channel has the bits of the routed channel
// of the input read as colour (a gray input as (v, v, v, 1)), or 0, quantised for RGBA8, at
// widths around the groups of gray texels made at once.
TEST(ChannelShuffleKernel, EveryInputFormatGivesTheBitsOfItsTexels)
{
    const std::vector<std::array<uint8_t, 4>> selectorSets = {{0, 1, 2, 3}, {7, 0, 5, 2}, {3, 9, 4, 6}, {8, 7, 1, 3}};
    for (StorageFormat outputFormat : {StorageFormat::RGBA8, StorageFormat::RGBAF32})
        for (StorageFormat first : allStorageFormats())
            for (StorageFormat second : allStorageFormats())
                for (uint32_t width : {5u, 19u}) {
                    const NodeImage input1 = randomImage(width, 2, first, 41, -0.5f, 1.5f);
                    const NodeImage input2 = randomImage(width, 2, second, 42, -0.5f, 1.5f);
                    for (const auto& selectors : selectorSets) {
                        NodeImage output = *NodeImage::create(width, 2, outputFormat);
                        renderChannelShuffle(input1, input2, output, {selectors});
                        for (uint32_t y = 0; y < 2; ++y)
                            for (uint32_t x = 0; x < width; ++x)
                                for (uint32_t k = 0; k < 4; ++k) {
                                    const uint32_t s = selectors[k];
                                    // Goes through texel() and not channel(): a gray input stores
                                    // one channel, yet selectors 1 to 3 must still find its value
                                    // or the opaque alpha.
                                    float expected =
                                        s < 4 ? input1.texel(x, y)[s] : s < 8 ? input2.texel(x, y)[s - 4] : 0.0f;
                                    // An RGBA8 output can only hold codes, so the expected value
                                    // takes the same trip to a code and back to float before its
                                    // bits are compared.
                                    if (outputFormat == StorageFormat::RGBA8)
                                        expected = float(quantiseUnorm(expected, 255)) / 255.0f;
                                    const float got = output.channel(x, y, k);
                                    EXPECT_EQ(std::memcmp(&got, &expected, sizeof(float)), 0)
                                        << storageFormatName(first) << " and " << storageFormatName(second) << " into "
                                        << storageFormatName(outputFormat) << " width " << width << " texel " << x << ","
                                        << y << " channel " << k;
                                }
                    }
                }
}

// Every 16-bit code of a gray input into an RGBA8 output is the 8-bit code of its float.
TEST(ChannelShuffleKernel, EveryGray16CodeIntoRgba8IsQuantisedFromItsFloat)
{
    // 4099 x 17 is 69683 texels, enough for all 65536 codes, with the first 4147 occurring twice.
    // The width is 4096 + 3, so a row does not divide evenly into groups of four.
    constexpr uint32_t width = 4099, height = 17;
    NodeImage gray = *NodeImage::create(width, height, StorageFormat::Gray16);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            gray.setChannel(x, y, 0, float((y * width + x) % 65536) / 65535.0f);
    NodeImage output = *NodeImage::create(width, height, StorageFormat::RGBA8);
    // The same image serves as both inputs. The selectors ask for gray, alpha, zero and gray, so
    // each output texel should be the bytes code, 255, 0, code.
    renderChannelShuffle(gray, gray, output, {{0, 3, 8, 1}});
    // Mismatches are counted and checked once, so a broken kernel gives one failure and not tens
    // of thousands.
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* texel = output.row(y) + 4 * x;
            // Starts from the value read back from the gray image, not the float passed to
            // setChannel, so the check covers the kernel's conversion alone.
            const uint32_t code = quantiseUnorm(gray.channel(x, y, 0), 255);
            wrong += texel[0] != code || texel[1] != 255 || texel[2] != 0 || texel[3] != code;
        }
    EXPECT_EQ(wrong, 0u);
}

// Four texels at a time and the rest one by one give the bits of the per-texel sum, NaN,
// infinities, signed zeros and denormals included, from colour and gray inputs alike.
TEST(GrayscaleConversionKernel, GivesTheBitsOfThePerTexelSum)
{
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.0f,
                              1e-40f, 1.0f, 0.0f, -0.25f};
    for (StorageFormat format : allStorageFormats())
        for (bool flatten : {false, true})
            for (uint32_t width : {1u, 3u, 4u, 5u, 17u}) {
                NodeImage input = randomImage(width, 1, format, 31, -0.5f, 1.5f);
                // Special values go only into the float formats. The channel moves along with x:
                // in RGBAF32, texel 0 gets NaN in red, texel 1 infinity in green, texel 2 -0.0 in
                // blue and texel 3 the denormal in alpha. The other channels keep their random
                // values.
                for (uint32_t x = 0; x < width && (format == StorageFormat::GrayF32 || format == StorageFormat::RGBAF32); ++x)
                    input.setChannel(x, 0, x % input.channels(), specials[x % 7]);
                const GrayscaleConversionSettings settings{{0.3f, 0.59f, 0.11f, 0.07f}, flatten, 0.25f};
                NodeImage output = *NodeImage::create(width, 1, StorageFormat::GrayF32);
                renderGrayscaleConversion(input, output, settings);
                for (uint32_t x = 0; x < width; ++x) {
                    const Texel t = input.texel(x, 0);
                    const Texel& w = settings.weights;
                    // Float addition is not associative, so the order of these terms is part of
                    // what is tested. Regrouping them here or in the kernel can change the last
                    // bit and fail the comparison.
                    float expected = w[0] * t[0] + w[1] * t[1] + w[2] * t[2] + w[3] * t[3];
                    if (flatten)
                        expected = settings.matte + (expected - settings.matte) * t[3];
                    const float got = output.channel(x, 0, 0);
                    EXPECT_EQ(std::memcmp(&got, &expected, sizeof(float)), 0)
                        << storageFormatName(format) << " width " << width << " texel " << x << " flatten " << flatten;
                }
            }
}

TEST(GrayscaleConversionKernel, MatchesReferenceOnEveryFormat)
{
    // One set of conversion settings; matte has an effect only when flatten is true.
    struct Case {
        Texel weights;
        bool flatten;
        float matte;
    };
    // The third case turns opaque white into 0.5 - 0.25 + 0.75 + 0.5 = 1.5, and a texel with zero
    // alpha into the matte, 0.8.
    const std::vector<Case> cases = {
        {{1.0f / 3, 1.0f / 3, 1.0f / 3, 0.0f}, false, 0.0f},
        {{0.2f, 0.7f, 0.1f, 0.0f}, true, 0.0f},
        {{0.5f, -0.25f, 0.75f, 0.5f}, true, 0.8f},   // negative weight, alpha weight, matte
        {{2.0f, 0.0f, 0.0f, 0.0f}, false, 0.3f},     // matte ignored without flatten, result above 1
    };
    for (StorageFormat inputFormat : allStorageFormats())
        for (StorageFormat outputFormat : {StorageFormat::Gray16, StorageFormat::GrayF32})
            for (const TestSize& size : comparisonSizes()) {
                // Built once per size and shared by every case, which works because the kernel
                // only reads it.
                const NodeImage input = randomImage(size.width, size.height, inputFormat, 21);
                for (const Case& c : cases) {
                    NodeImage output = *NodeImage::create(size.width, size.height, outputFormat);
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
    NodeImage input = *NodeImage::create(2, 1, StorageFormat::RGBAF32);
    input.setTexel(0, 0, {1.0f, 1.0f, 1.0f, 0.0f});
    input.setTexel(1, 0, {1.0f, 1.0f, 1.0f, 0.5f});
    NodeImage output = *NodeImage::create(2, 1, StorageFormat::GrayF32);
    renderGrayscaleConversion(input, output, {{1.0f / 3, 1.0f / 3, 1.0f / 3, 0.0f}, true, 0.25f});
    // Zero alpha cancels the colour: 0.25 + (1 - 0.25) * 0 = 0.25. At half alpha, the next texel
    // gives 0.25 + 0.75 * 0.5 = 0.625. A third has no exact float, so the check allows a few units
    // in the last place.
    EXPECT_FLOAT_EQ(output.channel(0, 0, 0), 0.25f);
    EXPECT_FLOAT_EQ(output.channel(1, 0, 0), 0.625f);
}

} // namespace
} // namespace QuelmEngineTest
