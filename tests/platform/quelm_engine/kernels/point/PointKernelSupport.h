#pragma once
// What the point kernels' comparisons share: their sizes and random inputs out of range.

#include "platform/quelm_engine/src/image/NodeImage.h"
#include "tests/platform/quelm_engine/kernels/KernelTestImages.h"
#include "tests/platform/quelm_engine/reference/PointReference.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Vornik::QuelmCpu::PointTest {

using QuelmEngineTest::TestSize;

// The shared comparison sizes plus the ones that take the point kernels' table paths
// (4096 texels and more for curves and RGBA8 inputs, 65536 for Gray16 inputs).
const std::vector<TestSize>& pointSizes();

// Random values in [-0.25, 1.25): out of range on float stores, both ends on integer ones.
NodeImage randomInput(uint32_t width, uint32_t height, StorageFormat format, uint32_t seed);
NodeImage blankImage(uint32_t width, uint32_t height, StorageFormat format);

// The point kernels' bound against the reference: integer stores within one step, floats
// within 1e-5 relative.
testing::AssertionResult matchesReference(const NodeImage& output, const QuelmReference::RefImage& reference);
// Every texel equal, floats within tolerance x max(1, |b|).
testing::AssertionResult sameTexels(const NodeImage& a, const NodeImage& b, double floatTolerance = 0.0);

std::string describe(StorageFormat in, StorageFormat out, TestSize size);

// Renders a 200 x 400 image of the input format into the output format, which the kernels map
// through their per-code tables (80000 texels: a table for Gray16 and RGBA8 inputs), and each of
// its rows alone, too small for a table: every row must have the bits of the whole image's.
using PointRender = std::function<void(const NodeImage& input, NodeImage& output)>;
testing::AssertionResult tablesGiveTheBitsOfRows(StorageFormat in, StorageFormat out, const PointRender& render);

} // namespace Vornik::QuelmCpu::PointTest
