#pragma once
// The settings the spatial kernels are compared under.

#include "platform/quelm_engine/src/kernels/spatial/SpatialFrame.h"
#include "tests/platform/quelm_engine/kernels/KernelTestImages.h"

#include <string>
#include <vector>

namespace QuelmEngineTest {

// One comparison setting of the spatial kernels: output format, size, tiling mode and
// pixel-size pair.
struct SpatialCase {
    StorageFormat format;
    TestSize size;
    uint32_t tiling;
    double pixelSizeX;
    double pixelSizeY;

    Vornik::QuelmCpu::SpatialFrame frame() const;
    // The gray store of the same precision, for height and intensity inputs.
    StorageFormat grayFormat() const;
    std::string describe() const;
};

// Every storage format x comparison size x tiling mode x pixel-size pair ((1, 1) and two
// non-square ones).
const std::vector<SpatialCase>& spatialCases();

// An image of the case's output format and size, for the kernel to fill.
NodeImage outputLike(const SpatialCase& c);

// Every value of the image within `tolerance` of `value` (integer stores: within one step).
::testing::AssertionResult isUniform(const NodeImage& image, float value, double tolerance);

} // namespace QuelmEngineTest
