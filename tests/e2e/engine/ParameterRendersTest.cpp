// What the filters draw from their parameters: each row renders a node of the engine fixtures
// at two values (two outputs of one graph) and compares their pixels, so that a parameter that
// changes nothing where examples/NODES.md says it acts is caught. Grouped by node. Every row is
// rendered with native code and with function programs.
#include "tests/e2e/support/GraphRenders.h"

#include "image/surfaces/Surface.h"

#include <string>

using namespace VornikTest;

namespace {

using Image = RenderedImage;

class ParameterRenders : public testing::TestWithParam<bool>
{};

INSTANTIATE_TEST_SUITE_P(Forms, ParameterRenders, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "programs" : "native"; });

// e2e/fxmap_seeds.qlm: an Iterate draws 12 discs, each moved by rand() in its frame offset. Graph
// "seeds" holds one FX-map per case, named by where a seed is set (the FX-map node, the
// Iterate, a Switch between them, the disc's quadrant) and "abs" where that node does not
// inherit its parent's seed; "graph_seed" is "plain" in a graph of seed 7.
TEST_P(ParameterRenders, FxMapSeedsAddToTheParentsWhereInheritedAndReplaceItElsewhere)
{
    GraphRenders renders(GetParam());
    struct Row
    {
        const char* first;
        const char* second;
        bool same;
    };
    const Row rows[] = {
        // A seed at any level moves the discs, the graph's and the FX-map node's included.
        {"plain", "node5", false},
        {"plain", "iterate5", false},
        {"plain", "quadrant5", false},
        {"switch0", "switch5", false},
        // Inherited seeds add up: 5 on one node or another is the same seed 5 below.
        {"node5", "iterate5", true},
        {"quadrant5", "switch5", true},
        // A node that does not inherit takes its own seed whatever its parents give.
        {"iterate5abs", "iterate5absnode5", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.first) + " / " + row.second);
        const Image first = renders.output("e2e/fxmap_seeds.qlm", "seeds", row.first);
        const Image second = renders.output("e2e/fxmap_seeds.qlm", "seeds", row.second);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(samePixels(*first, *second), row.same);
    }
    const Image plain = renders.output("e2e/fxmap_seeds.qlm", "seeds", "plain");
    const Image graphSeed = renders.output("e2e/fxmap_seeds.qlm", "graph_seed", "graph_seed");
    ASSERT_TRUE(plain && graphSeed);
    EXPECT_FALSE(samePixels(*plain, *graphSeed)) << "the graph's seed";

    // The 12 copies scatter where each draws its own seed, and coincide (the area of the one
    // disc of "one") below a node whose seed replaces the Iterate's per-copy seeds.
    const Image one = renders.output("e2e/fxmap_seeds.qlm", "seeds", "one");
    ASSERT_TRUE(one);
    const uint32_t disc = litPixels(*one);
    ASSERT_GT(disc, 100u);
    struct Spread
    {
        const char* output;
        bool scattered;
    };
    const Spread spreads[] = {{"plain", true},         {"node5", true},         {"iterate5", true},
                              {"iterate5abs", true},   {"quadrant5", true},     {"switch5", true},
                              {"quadrant5abs", false}, {"quadrant0abs", false}, {"switch5abs", false}};
    for (const Spread& spread : spreads) {
        SCOPED_TRACE(spread.output);
        const Image image = renders.output("e2e/fxmap_seeds.qlm", "seeds", spread.output);
        ASSERT_TRUE(image);
        if (spread.scattered)
            EXPECT_GT(litPixels(*image), 4 * disc);
        else
            EXPECT_LT(litPixels(*image), 2 * disc);
    }
}

// e2e/fxmap_blending.qlm: a gray disc of 0.4 drawn over a square of 0.9, and a red disc of
// alpha 0.5 over a blue background input, by each blending mode.
TEST_P(ParameterRenders, FxMapQuadrantsBlendByTheirMode)
{
    GraphRenders renders(GetParam());
    struct Row
    {
        const char* output;
        double inside[3]; // at the disc's centre
    };
    const Row rows[] = {
        {"square_addsub", {1.0, 1.0, 1.0}},  {"square_max", {0.9, 0.9, 0.9}},
        {"square_alpha", {0.4, 0.4, 0.4}},   {"background_addsub", {1.0, 0.0, 1.0}},
        {"background_max", {1.0, 0.0, 1.0}}, {"background_alpha", {0.5, 0.0, 0.5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.output);
        const Image image = renders.output("e2e/fxmap_blending.qlm", "blending", row.output);
        ASSERT_TRUE(image);
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(pixelAt(*image, 128, 128)[c], row.inside[c], 1.0 / 255 + 1e-6) << "channel " << c;
        // Outside the disc: what it was drawn over.
        const bool onSquare = std::string(row.output).starts_with("square");
        EXPECT_NEAR(pixelAt(*image, 10, 10)[0], onSquare ? 0.9 : 0.0, 1.0 / 255 + 1e-6);
        EXPECT_NEAR(pixelAt(*image, 10, 10)[2], onSquare ? 0.9 : 1.0, 1.0 / 255 + 1e-6);
    }
}

// e2e/blend_switch.qlm: a red source of alpha 0.5 over an opaque blue destination. Switch
// cross-fades all four channels by the opacity, up to the source itself at 1 (which the cook
// passes through); Copy lays the source over by its alpha.
TEST_P(ParameterRenders, BlendSwitchCrossFadesTheInputsByTheOpacity)
{
    GraphRenders renders(GetParam());
    struct Row
    {
        const char* output;
        double expected[4];
    };
    const Row rows[] = {
        {"switch_half", {0.5, 0.0, 0.5, 0.75}},
        {"switch_almost", {0.99, 0.0, 0.01, 0.505}},
        {"switch_full", {1.0, 0.0, 0.0, 0.5}},
        {"copy_half", {0.25, 0.0, 0.75, 1.0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.output);
        const Image image = renders.output("e2e/blend_switch.qlm", "blend_switch", row.output);
        ASSERT_TRUE(image);
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_NEAR(pixelAt(*image, 5, 5)[c], row.expected[c], 1.0 / 255 + 1e-6) << "channel " << c;
    }
}

// text_position.qlm: a white "a" on black, named by its position (in image widths and heights
// from the centre) and tiling. A tiled axis wraps the text round the image, so that every
// position draws it whole; an untiled one cuts it at the edge.
TEST_P(ParameterRenders, TextWrapsAlongItsTiledAxes)
{
    GraphRenders renders(GetParam());
    const Image centre = renders.output("text_position.qlm", "text_position", "centre");
    ASSERT_TRUE(centre);
    const uint32_t ink = litPixels(*centre);
    ASSERT_GT(ink, 500u);
    struct Row
    {
        const char* output;
        bool whole; // all of the glyph's ink, else a part of it
    };
    const Row rows[] = {{"edge", true},        {"far", true},       {"once_left", true}, {"once_right", true},
                        {"low_wrapped", true}, {"edge_cut", false}, {"low_cut", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.output);
        const Image image = renders.output("text_position.qlm", "text_position", row.output);
        ASSERT_TRUE(image);
        const uint32_t lit = litPixels(*image);
        if (row.whole) {
            EXPECT_NEAR(double(lit), double(ink), 0.05 * ink);
        } else {
            EXPECT_LT(lit, 0.9 * ink);
            EXPECT_GT(lit, 0u);
        }
    }
    // A whole image away is the same place.
    for (const char* output : {"once_left", "once_right"})
        EXPECT_TRUE(samePixels(*centre, *renders.output("text_position.qlm", "text_position", output))) << output;
}

// e2e/gradient_midpoints.qlm: black to white over a ramp of (x + 0.5) / 256, the black key's
// midpoint 0.2 or 0.8. Smooth puts half grey at the midpoint; Linear reads no midpoint.
TEST_P(ParameterRenders, GradientMidpointsBendOnlyTheSmoothInterpolation)
{
    GraphRenders renders(GetParam());
    struct Row
    {
        const char* output;
        uint32_t x;
        double expected;
    };
    const Row rows[] = {{"smooth_m2", 51, 0.5}, {"smooth_m8", 204, 0.5},         {"smooth_m8", 128, 10.0 / 255},
                        {"linear_m2", 51, 0.2}, {"linear_m8", 204, 204.5 / 256}, {"linear_m8", 128, 128.5 / 256}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.output) + " at " + std::to_string(row.x));
        const Image image = renders.output("e2e/gradient_midpoints.qlm", "gradient_midpoints", row.output);
        ASSERT_TRUE(image);
        EXPECT_NEAR(pixelAt(*image, row.x, 10)[0], row.expected, 2.0 / 255);
    }
    const Image first = renders.output("e2e/gradient_midpoints.qlm", "gradient_midpoints", "linear_m2");
    const Image second = renders.output("e2e/gradient_midpoints.qlm", "gradient_midpoints", "linear_m8");
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(samePixels(*first, *second));
}

} // namespace
