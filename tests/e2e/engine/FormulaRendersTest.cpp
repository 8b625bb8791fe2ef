// What the filters draw against the formulas of examples/NODES.md and the kernels' headers:
// each row renders a node of the engine fixtures (written by
// tests/data/engine/e2e/make_parameter_renders.py) and compares chosen pixels with the value
// the formula gives. Every row is rendered with native code and with function programs.
#include "tests/e2e/support/GraphRenders.h"

#include "image/surfaces/Surface.h"

#include <cmath>
#include <limits>
#include <string>

using namespace VornikTest;

namespace {

using Image = RenderedImage;

class FormulaRenders : public testing::TestWithParam<bool>
{};

INSTANTIATE_TEST_SUITE_P(Forms, FormulaRenders, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "programs" : "native"; });

// e2e/divisions.qlm: pixel processors dividing by d = 2 floor(2 x), 0 on the left half and 2
// on the right, so that the divisor varies per pixel and no division folds when the graph is
// cooked. Division and modulo by zero give 0, modulo is a - floor(a / b) b, integer division
// truncates.
TEST_P(FormulaRenders, DivisionAndModuloByAZeroDivisorGiveZero)
{
    GraphRenders renders(GetParam());
    struct Row
    {
        const char* output;
        double left[4];  // d = 0
        double right[4]; // d = 2
    };
    const Row rows[] = {
        // 5 / d, -5 / d, 0 / d, mod(5, d)
        {"floats", {0.0, 0.0, 0.0, 0.0}, {2.5, -2.5, 0.0, 1.0}},
        // mod(-5, d), and in integers div(-5, d), mod(-5, d)
        {"integers", {0.0, 0.0, 0.0, 1.0}, {1.0, -2.0, 1.0, 1.0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.output);
        const Image image = renders.output("e2e/divisions.qlm", "divisions", row.output);
        ASSERT_TRUE(image);
        for (const uint32_t x : {0u, 100u, 127u, 128u, 200u, 255u})
            for (uint32_t c = 0; c < 4; ++c) {
                const double expected = x < 128 ? row.left[c] : row.right[c];
                // Exact: neither an infinity nor NaN.
                EXPECT_EQ(pixelAt(*image, x, 7)[c], float(expected)) << "x " << x << " channel " << c;
            }
    }
}

} // namespace
