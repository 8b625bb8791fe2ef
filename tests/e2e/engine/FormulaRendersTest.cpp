// What the filters draw against the formulas of examples/NODES.md and the kernels' headers:
// each row renders a node of the engine fixtures (written by
// tests/data/engine/e2e/make_parameter_renders.py) and compares chosen pixels with the value
// the formula gives. Every row is rendered with native code and with function programs.
#include "tests/e2e/support/GraphRenders.h"

#include "image/surfaces/Surface.h"
#include "tests/e2e/support/VornikRun.h"

#include <QDir>
#include <QFile>

#include <algorithm>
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

// e2e/documented.qlm, graph directional_warp: a ramp (x + 0.5) / 64 warped along x by
// intensity 40 (10 pixels at 64 x 64) times (h - intensityoffset): on a map of 0.5 the offset
// 0.5 leaves it, -0.5 moves it by the whole length, as a map of 1 does without an offset.
TEST_P(FormulaRenders, DirectionalWarpSubtractsTheOffsetFromTheIntensity)
{
    GraphRenders renders(GetParam());
    const Image ramp = renders.output("e2e/documented.qlm", "directional_warp", "ramp");
    ASSERT_TRUE(ramp);
    struct Row
    {
        const char* output;
        uint32_t shift;
    };
    for (const Row& row : {Row{"offset_half", 0}, Row{"offset_minus_half", 10}, Row{"full", 10}}) {
        SCOPED_TRACE(row.output);
        const Image image = renders.output("e2e/documented.qlm", "directional_warp", row.output);
        ASSERT_TRUE(image);
        for (const uint32_t x : {0u, 20u, 40u, 60u})
            EXPECT_NEAR(pixelAt(*image, x, 30)[0], pixelAt(*ramp, (x + row.shift) % 64, 30)[0], 1e-6) << x;
    }
}

// e2e/documented.qlm, graph curve_repeat: a straight curve through (0.2, 0.1) and (0.8, 0.9)
// of v = 3 (x + 0.5) / 64 - 1. Values of 0 to 1 take the curve as they are (its ends' y beyond
// its points), with repeat as without; repeat folds the others into 0 to 1 first (v - floor v).
TEST_P(FormulaRenders, CurveRepeatFoldsOnlyValuesOutsideZeroToOne)
{
    GraphRenders renders(GetParam());
    const auto curve = [](double v) { return std::clamp(0.1 + (v - 0.2) * 4.0 / 3.0, 0.1, 0.9); };
    for (const bool repeat : {false, true}) {
        SCOPED_TRACE(repeat ? "repeat" : "clamped");
        const Image image = renders.output("e2e/documented.qlm", "curve_repeat", repeat ? "repeat" : "clamped");
        ASSERT_TRUE(image);
        for (uint32_t x = 0; x < 64; ++x) {
            const double v = 3.0 * (x + 0.5) / 64.0 - 1.0;
            const bool inside = v >= 0.0 && v <= 1.0;
            const double expected = curve(repeat && !inside ? v - std::floor(v) : v);
            EXPECT_NEAR(pixelAt(*image, x, 5)[0], expected, 2e-5) << "v " << v;
        }
    }
}

// text_position.qlm: a white "a" of text-face.ttf (a box 50..550 of an advance of 600, at
// fontsize 0.3 on 256: 0.0768 pixels a unit) on the anchor x = 128: its advance box starts
// there, is centred there, or ends there, as the alignment says; the ink lies within it by
// the glyph's bearings, so its centre is at 151.04, 128 and 104.96.
TEST_P(FormulaRenders, TextAlignsItsAdvanceBoxOnTheAnchor)
{
    GraphRenders renders(GetParam());
    struct Row
    {
        const char* output;
        double centre;
    };
    const auto expectCentre = [](const Image& image, double centre) {
        ASSERT_TRUE(image);
        double ink = 0.0, moment = 0.0;
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 256; ++x) {
                ink += pixelAt(*image, x, y)[0];
                moment += pixelAt(*image, x, y)[0] * (x + 0.5);
            }
        ASSERT_GT(ink, 0.0);
        EXPECT_NEAR(moment / ink, centre, 0.05);
    };
    for (const Row& row : {Row{"left", 151.04}, Row{"centre", 128.0}, Row{"right", 104.96}}) {
        SCOPED_TRACE(row.output);
        expectCentre(renders.output("text_position.qlm", "text_position", row.output), row.centre);
    }
    // An alignment read from a graph input is known only when rendering: a value outside the
    // choices takes the nearest one (5 right, -1 left), as every choice computed then does.
    const QByteArray source = VornikTest::fileBytes(QDir(renders.root()).filePath(QStringLiteral("text_position.qlm")));
    for (const Row& row : {Row{"5", 104.96}, Row{"-1", 151.04}, Row{"1", 128.0}}) {
        SCOPED_TRACE(row.output);
        QByteArray text = source;
        text.replace("<paraminputs></paraminputs>",
                     "<paraminputs><paraminput><identifier v=\"mode\"/><uid v=\"501\"/><type v=\"16\"/><defaultValue>"
                     "<constantValueInt1 v=\"" +
                         QByteArray(row.output) +
                         "\"/></defaultValue><defaultWidget><name "
                         "v=\"\"/><options/></defaultWidget></paraminput></paraminputs>");
        text.replace("<name v=\"alignment\"/><paramValue><constantValueInt1 v=\"0\"/>",
                     "<name v=\"alignment\"/><paramValue><dynamicValue><rootnode v=\"1\"/><paramNodes><paramNode>"
                     "<uid v=\"1\"/><function v=\"get_integer1\"/><type v=\"16\"/><funcDatas><funcData><name "
                     "v=\"__constant__\"/><constantValue><constantValueString v=\"mode\"/></constantValue></funcData>"
                     "</funcDatas></paramNode></paramNodes></dynamicValue>");
        const QString package = QStringLiteral("text_computed_%1.qlm").arg(QString::fromLatin1(row.output));
        QFile written(QDir(renders.root()).filePath(package));
        ASSERT_TRUE(written.open(QIODevice::WriteOnly) && written.write(text) == text.size());
        written.close();
        expectCentre(renders.output(package, QStringLiteral("text_position"), QStringLiteral("left")), row.centre);
    }
}

// e2e/fxmap_blending.qlm, white_alpha_half: an opaque red disc by Alpha Blend over a white
// background at global opacity 0.5: out (1 - a) + a colour with a = 0.5, the opacity on the
// coverage alone.
TEST_P(FormulaRenders, FxMapAlphaBlendInColourScalesTheCoverageByTheOpacity)
{
    GraphRenders renders(GetParam());
    const Image image = renders.output("e2e/fxmap_blending.qlm", "blending", "white_alpha_half");
    ASSERT_TRUE(image);
    const double inside[4] = {1.0, 0.5, 0.5, 1.0};
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_NEAR(pixelAt(*image, 128, 128)[c], inside[c], 1.0 / 255 + 1e-6) << "channel " << c;
        EXPECT_NEAR(pixelAt(*image, 10, 10)[c], 1.0, 1e-6) << "channel " << c;
    }
}

// e2e/gradient_midpoints.qlm, colour16: a colour gradient map of the one colour
// (0.85695, 0.5, 0.25, 1) in a 16-bit node gives it to 16 bits, not to 8.
TEST_P(FormulaRenders, SixteenBitGradientKeysKeepTheirPrecision)
{
    GraphRenders renders(GetParam());
    const Image image = renders.output("e2e/gradient_midpoints.qlm", "gradient_midpoints", "colour16");
    ASSERT_TRUE(image);
    const double key[4] = {0.85695, 0.5, 0.25, 1.0};
    for (uint32_t c = 0; c < 4; ++c)
        EXPECT_NEAR(pixelAt(*image, 40, 3)[c], key[c], 1.0 / 65535) << "channel " << c;
}

// e2e/documented.qlm, iterate_limit: an Iterate of 2^20 squares of 2^-20 (Add Sub, 32F). The
// record holds at most 2^20 - 1 copies: those are drawn, and the cook says so once.
TEST_P(FormulaRenders, AnIterateBeyondTheRecordsCountDrawsTheLargestItTakes)
{
    GraphRenders renders(GetParam());
    const Image image = renders.output("e2e/documented.qlm", "iterate_limit", "squares");
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelAt(*image, 1, 2)[0], float(1.0 - std::ldexp(1.0, -20)));
    const QString log = renders.log("e2e/documented.qlm", "iterate_limit");
    EXPECT_EQ(log.count(QStringLiteral("draws 1048575 copies, the most it can, of the 1048576")), 1)
        << log.toStdString();
}

} // namespace
