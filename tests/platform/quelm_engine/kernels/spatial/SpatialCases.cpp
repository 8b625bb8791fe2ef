/*
 * Builds the shared table of settings that the kernel tests loop over, and supplies what those
 * tests derive from a case: its frame, a gray input format, an output image and a label for
 * failures. The table is made on first use and then handed out by reference, so its users see the
 * same cases in the same order.
 */
#include "tests/platform/quelm_engine/kernels/spatial/SpatialCases.h"

#include <cmath>
#include <sstream>

namespace QuelmEngineTest {

using namespace Vornik::QuelmCpu;

SpatialFrame SpatialCase::frame() const
{
    return {SampleAddressing::fromTilingMode(tiling), pixelSizeX, pixelSizeY};
}

// RGBA8 maps to Gray16 rather than to an 8-bit gray; the float formats map to GrayF32.
StorageFormat SpatialCase::grayFormat() const
{
    return format == StorageFormat::RGBA8 || format == StorageFormat::Gray16 ? StorageFormat::Gray16
                                                                             : StorageFormat::GrayF32;
}

std::string SpatialCase::describe() const
{
    std::ostringstream text;
    text << storageFormatName(format) << " " << size.width << "x" << size.height << " tiling " << tiling
         << " pixel size (" << pixelSizeX << ", " << pixelSizeY << ")";
    return text.str();
}

NodeImage outputLike(const SpatialCase& c)
{
    return *NodeImage::create(c.size.width, c.size.height, c.format);
}

const std::vector<SpatialCase>& spatialCases()
{
    static const std::vector<SpatialCase> cases = [] {
        const double pairs[][2] = {{1.0, 1.0}, {0.25, 1.0}, {1.0, 0.5}};
        std::vector<SpatialCase> all;
        // The pixel-size pair changes fastest, so each format and size gives 4 x 3 = 12
        // consecutive cases.
        for (StorageFormat format : allStorageFormats())
            for (const TestSize& size : comparisonSizes())
                for (uint32_t tiling = 0; tiling < 4; ++tiling)
                    for (const auto& pair : pairs)
                        all.push_back({format, size, tiling, pair[0], pair[1]});
        return all;
    }();
    return cases;
}

::testing::AssertionResult isUniform(const NodeImage& image, float value, double tolerance)
{
    // One code of an integer store is allowed on top of the tolerance: an RGBA8 value may be off
    // by 1/255, about 0.0039, even when the tolerance is 1e-6. Float stores get no such allowance.
    const double step = image.format() == StorageFormat::RGBA8    ? 1.0 / 255.0
                        : image.format() == StorageFormat::Gray16 ? 1.0 / 65535.0
                                                                  : 0.0;
    for (uint32_t y = 0; y < image.height(); ++y)
        for (uint32_t x = 0; x < image.width(); ++x)
            for (uint32_t c = 0; c < image.channels(); ++c) {
                const double got = image.channel(x, y, c);
                if (std::abs(got - value) > tolerance + step)
                    return ::testing::AssertionFailure()
                           << "(" << x << ", " << y << ") channel " << c << " is " << got << ", not " << value;
            }
    return ::testing::AssertionSuccess();
}

} // namespace QuelmEngineTest
