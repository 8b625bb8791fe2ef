#pragma once
// Images for the CPU engine's record tests.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace QuelmEngineTest {

// Images for the record tests, which check that a node renders exactly what its kernel
// renders with the expected settings.

// Every channel uniform random in [0, 1], the same for the same seed.
inline Vornik::QuelmCpu::NodeImage noise(uint32_t width, uint32_t height, Vornik::QuelmCpu::StorageFormat format,
                                         uint32_t seed)
{
    Vornik::QuelmCpu::NodeImage image = *Vornik::QuelmCpu::NodeImage::create(width, height, format);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < image.channels(); ++c)
                image.setChannel(x, y, c, unit(random));
    return image;
}

// Same format, size and stored bytes (row padding not compared); a failure names the first
// row that differs.
inline ::testing::AssertionResult sameImage(const Vornik::QuelmCpu::NodeImage& a, const Vornik::QuelmCpu::NodeImage& b)
{
    if (a.format() != b.format() || a.width() != b.width() || a.height() != b.height())
        return ::testing::AssertionFailure() << "formats or sizes differ";
    for (uint32_t y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), a.rowBytes()) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

} // namespace QuelmEngineTest
