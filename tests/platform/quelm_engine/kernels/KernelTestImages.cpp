/*
 * Supplies the kernel tests with formats, sizes and images, and judges engine output against a
 * reference image. Tests take a format and size from the shared lists, build inputs here, run a
 * kernel and hand the result to matchesReference. That function measures integer stores in code
 * steps and float stores by the given tolerance.
 */
#include "tests/platform/quelm_engine/kernels/KernelTestImages.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

namespace QuelmEngineTest {

const std::vector<StorageFormat>& allStorageFormats()
{
    // The gradient test indexes this list modulo 4, so a shorter list would be read past its end
    // and a fifth format would not be picked there.
    static const std::vector<StorageFormat> formats = {StorageFormat::Gray16, StorageFormat::GrayF32,
                                                       StorageFormat::RGBA8, StorageFormat::RGBAF32};
    return formats;
}

const std::vector<TestSize>& comparisonSizes()
{
    static const std::vector<TestSize> sizes = {{1, 1}, {7, 5}, {16, 16}, {33, 8}, {1, 19}};
    return sizes;
}

NodeImage randomImage(uint32_t width, uint32_t height, StorageFormat format, uint32_t seed, float low, float high)
{
    NodeImage image = *NodeImage::create(width, height, format);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(low, high);
    // One number is drawn per stored channel, so the same seed spreads its sequence differently
    // over gray and colour images.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < image.channels(); ++c)
                image.setChannel(x, y, c, value(random));
    return image;
}

NodeImage filledImage(uint32_t width, uint32_t height, StorageFormat format, float value)
{
    NodeImage image = *NodeImage::create(width, height, format);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < image.channels(); ++c)
                image.setChannel(x, y, c, value);
    return image;
}

namespace {

// Highest code of an integer store; 0 marks a float store, which has no steps.
double stepsOf(StorageFormat format)
{
    switch (format) {
    case StorageFormat::RGBA8: return 255.0;
    case StorageFormat::Gray16: return 65535.0;
    default: return 0.0;
    }
}

} // namespace

::testing::AssertionResult matchesReference(const NodeImage& actual, const QuelmReference::RefImage& expected,
                                            Tolerance tolerance)
{
    // The loops below index the reference with the engine image's bounds, so the shapes have to
    // agree first.
    if (actual.width() != expected.width || actual.height() != expected.height
        || actual.channels() != expected.channels)
        return ::testing::AssertionFailure() << "size or channels differ: " << actual.width() << "x"
                                             << actual.height() << "x" << actual.channels() << " against "
                                             << expected.width << "x" << expected.height << "x" << expected.channels;
    const double steps = stepsOf(actual.format());
    std::ostringstream failures;
    uint32_t failed = 0;
    for (uint32_t y = 0; y < actual.height(); ++y)
        for (uint32_t x = 0; x < actual.width(); ++x)
            for (uint32_t c = 0; c < actual.channels(); ++c) {
                const double want = expected.at(x, y, c);
                const double got = actual.channel(x, y, c);
                bool ok = false;
                if (steps > 0.0) {
                    // The reference is not quantised, so it is brought to what an integer store
                    // can hold: NaN counts as 0 and 1.5 as 1. For RGBA8 that is 255 steps, and
                    // codes 254 and 255 pass.
                    const double wantSteps = std::isnan(want) ? 0.0 : std::clamp(want, 0.0, 1.0) * steps;
                    ok = std::abs(got * steps - wantSteps) <= 1.0 + 1e-9;
                } else if (std::isnan(want) || std::isinf(want)) {
                    // Subtracting equal infinities gives NaN, which would fail the bound, so
                    // infinities are compared directly and NaN only matches NaN.
                    ok = std::isnan(want) ? std::isnan(got) : got == want;
                } else {
                    // The relative part never shrinks below that for a magnitude of 1: with 1e-5,
                    // a reference of 0.001 allows 1e-5 and one of 200 allows 0.002.
                    const double bound = tolerance.floatAbsolute + tolerance.floatRelative * std::max(1.0, std::abs(want));
                    ok = std::abs(got - want) <= bound;
                }
                // The counter rises for each failure, but only the first eight are written out.
                if (!ok && failed++ < 8)
                    failures << "\n  (" << x << ", " << y << ") channel " << c << ": engine " << got << ", reference "
                             << want;
            }
    if (failed == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << failed << " values differ" << failures.str();
}

} // namespace QuelmEngineTest
