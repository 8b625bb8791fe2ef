#pragma once
// What the kernel comparisons share: test sizes, random and filled images, matching within a
// tolerance.

#include "platform/quelm_engine/src/image/NodeImage.h"
#include "tests/platform/quelm_engine/reference/ReferenceImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QuelmEngineTest {

using Vornik::QuelmCpu::NodeImage;
using Vornik::QuelmCpu::StorageFormat;

// Every storage format, for parameterised kernel comparisons.
const std::vector<StorageFormat>& allStorageFormats();
// Sizes the comparisons run on: odd, power-of-two and thin ones.
struct TestSize {
    uint32_t width;
    uint32_t height;
};
const std::vector<TestSize>& comparisonSizes();

// Uniformly random values in [low, high) in every channel (integer stores quantise them);
// the same seed gives the same image.
NodeImage randomImage(uint32_t width, uint32_t height, StorageFormat format, uint32_t seed, float low = 0.0f,
                      float high = 1.0f);
// An image with the given value in every channel of every texel.
NodeImage filledImage(uint32_t width, uint32_t height, StorageFormat format, float value);

// How close an engine result must be to the reference: integer stores within one step of
// their last digit; float stores within a relative (point kernels) or absolute (spatial
// kernels) bound.
struct Tolerance {
    double floatRelative = 0.0;
    double floatAbsolute = 0.0;
    static Tolerance point() { return {1e-5, 0.0}; }
    static Tolerance spatial() { return {0.0, 1e-4}; }
};

// Compares every channel; the first few differences are reported with their position.
::testing::AssertionResult matchesReference(const NodeImage& actual, const QuelmReference::RefImage& expected,
                                            Tolerance tolerance);

} // namespace QuelmEngineTest
