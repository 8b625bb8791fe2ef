/*
 * Compares a TiledView with the NodeImage it was created from, by sampling both at the same
 * coordinates. Random images in four formats and several power-of-two sizes are turned into views,
 * once clamped and once tiled. The view's texture goes through sampleTexture, and the results are
 * held against the image's own texels and against sampleImage. A last test covers creation failing
 * with an error text.
 */
#include "platform/quelm_engine/src/image/ImageSampler.h"
#include "platform/quelm_engine/src/image/TiledView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace Vornik::QuelmCpu;

// The braces evaluate their draws from left to right, so a seed fixes which channel receives which
// number.
NodeImage randomTiledImage(uint32_t width, uint32_t height, StorageFormat format, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto image = NodeImage::create(width, height, format);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            image->setTexel(x, y, {unit(random), unit(random), unit(random), unit(random)});
    return std::move(*image);
}

// The view must put every texel where the samplers of native code and function programs
// look for it, and read back as the engine's own sampler reads the image: nearest at
// every texel centre, bilinear across edges, in both addressing modes.
TEST(QuelmTiledView, SamplersOfTheViewAgreeWithTheImage)
{
    const StorageFormat formats[] = {StorageFormat::Gray16, StorageFormat::GrayF32, StorageFormat::RGBA8,
                                     StorageFormat::RGBAF32};
    const struct {
        uint32_t width, height;
    } sizes[] = {{1, 1}, {2, 8}, {4, 16}, {8, 32}, {64, 4}, {16, 64}};
    // Coordinates below 0 and from 1 upwards make the two addressing modes differ, and those close
    // to 0 or 1 make bilinear blending reach across the edge.
    const float probes[] = {-0.3f, -0.01f, 0.0f, 0.013f, 0.5f, 0.77f, 0.999f, 1.0f, 1.25f};
    uint32_t seed = 1;
    for (StorageFormat format : formats) {
        for (const auto& size : sizes) {
            const NodeImage image = randomTiledImage(size.width, size.height, format, seed++);
            // Gray16 is rescaled to 0..32767 inside views.
            const float step = format == StorageFormat::Gray16 ? 0.5f / 32767.0f + 1e-6f : 1e-6f;
            // For Gray16 the tolerance is half a step of the 0..32767 range, about 1.5e-5, since
            // rescaling may move a value that far.
            for (bool clamp : {false, true}) {
                SCOPED_TRACE(testing::Message() << storageFormatName(format) << " " << size.width << "x"
                                                << size.height << (clamp ? " clamp" : " tile"));
                std::string error;
                const auto view = TiledView::create(image, clamp, error);
                ASSERT_TRUE(view) << error;
                const SampledTexture texture = view->texture();
                const uint32_t lanes = image.channels();
                for (uint32_t y = 0; y < size.height; ++y) {
                    for (uint32_t x = 0; x < size.width; ++x) {
                        // Adding 0.5 aims at the texel centre: x = 1 in a width of 4 samples at
                        // 0.375. The nearest texel is then unambiguous.
                        const auto got = sampleTexture(texture, (x + 0.5f) / size.width, (y + 0.5f) / size.height, false);
                        const Texel want = image.texel(x, y);
                        for (uint32_t c = 0; c < lanes; ++c)
                            ASSERT_NEAR(got[c], want[c], step) << "texel " << x << "," << y << " channel " << c;
                    }
                }
                // These flags have the opposite sense of the view's clamp argument, so a tiled
                // view is compared with both of them true.
                const SampleAddressing addressing{!clamp, !clamp};
                for (float u : probes) {
                    for (float v : probes) {
                        const auto got = sampleTexture(texture, u, v, true);
                        const Texel want = sampleImage(image, u, v, SampleFilter::Bilinear, addressing);
                        for (uint32_t c = 0; c < lanes; ++c)
                            ASSERT_NEAR(got[c], want[c], step + 1e-5f) << "at " << u << "," << v << " channel " << c;
                    }
                }
            }
        }
    }
}

TEST(QuelmTiledView, RefusesSizesThatAreNotPowersOfTwo)
{
    // The pairs break the rule in the width alone, the height alone and both. The side 12 shows
    // that being a multiple of four is not enough.
    for (auto [w, h] : {std::pair{3u, 4u}, std::pair{4u, 6u}, std::pair{12u, 12u}}) {
        const auto image = NodeImage::create(w, h, StorageFormat::RGBA8);
        std::string error;
        EXPECT_FALSE(TiledView::create(*image, false, error));
        EXPECT_NE(error.find("power-of-two"), std::string::npos) << error;
    }
}

} // namespace
