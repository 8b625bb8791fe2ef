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

namespace {

uint32_t nonFiniteTexels(const Zelk::Surfaces::Surface& image)
{
    uint32_t count = 0;
    for (uint32_t y = 0; y < image.desc.height; ++y)
        for (uint32_t x = 0; x < image.desc.width; ++x)
            count += std::isfinite(pixelAt(image, x, y)[0]) ? 0 : 1;
    return count;
}

// e2e/special_values.qlm: a 64 x 64 float image of 0.5 holding +inf at texel (16, 16), -inf at
// (48, 16) and NaN at (32, 48), into every spatial filter. Each keeps them within its reach
// (in texels) of where they are, or where it moves them: no more non-finite texels than three
// windows of that reach hold (one inf in a box blur's prefix sums made every texel after it
// NaN).
TEST_P(FormulaRenders, NonFiniteTexelsStayWithinTheFiltersReach)
{
    GraphRenders renders(GetParam());
    const Image input = renders.output("e2e/special_values.qlm", "special_values", "input");
    ASSERT_TRUE(input);
    EXPECT_EQ(nonFiniteTexels(*input), 3u);
    EXPECT_EQ(pixelAt(*input, 16, 16)[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(pixelAt(*input, 48, 16)[0], -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(pixelAt(*input, 32, 48)[0]));
    struct Row
    {
        const char* output;
        uint32_t reach;
    };
    const Row rows[] = {{"blur", 2},           {"sharpen", 1},         {"dirmotionblur", 4}, {"motionblur", 4},
                        {"warp", 1},           {"directionalwarp", 3}, {"emboss", 1},        {"normal", 1},
                        {"transformation", 1}, {"distance", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.output);
        const Image image = renders.output("e2e/special_values.qlm", "special_values", row.output);
        ASSERT_TRUE(image);
        const uint32_t window = 2 * row.reach + 1;
        EXPECT_LE(nonFiniteTexels(*image), 3 * window * window);
    }

    // The blur's window of radius 2 texels: one that reaches a non-finite texel gives it, every
    // other the mean of its values.
    const Image blur = renders.output("e2e/special_values.qlm", "special_values", "blur");
    ASSERT_TRUE(blur);
    for (const uint32_t y : {16u, 18u})
        EXPECT_EQ(pixelAt(*blur, 16, y)[0], std::numeric_limits<float>::infinity()) << y;
    EXPECT_EQ(pixelAt(*blur, 46, 16)[0], -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(pixelAt(*blur, 34, 50)[0]));
    for (const auto& [x, y] : {std::pair{16u, 19u}, {19u, 16u}, {45u, 16u}, {32u, 45u}, {0u, 0u}, {63u, 63u}})
        EXPECT_NEAR(pixelAt(*blur, x, y)[0], 0.5f, 1e-6) << x << ", " << y;
}

} // namespace
