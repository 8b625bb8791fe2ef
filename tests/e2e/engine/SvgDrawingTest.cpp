// SVG documents draw as SVG 1.1 does: vornik-graph render of packages whose nodes draw one
// shape written in several ways, compared pixel for pixel.
#include "tests/e2e/support/ImageFiles.h"
#include "tests/e2e/support/VornikRun.h"

#include "image/surfaces/Surface.h"

#include <QDir>

#include <vector>

using namespace VornikTest;

namespace {

// Two outputs of one render and whether their pixels are the same.
struct SamePixels
{
    const char* output;
    const char* reference;
    bool same;
};

// Renders the graph of the package of the engine fixtures that has its name and compares the
// pairs of its outputs.
void expectPixelPairs(const char* graph, const std::vector<SamePixels>& pairs)
{
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine"));
    const QString folder = sandbox.path(QStringLiteral("out"));
    const RunResult run =
        sandbox.run({QStringLiteral("render"), QDir(root).filePath(QLatin1String(graph) + QStringLiteral(".qlm")),
                     QStringLiteral("--graph"), QLatin1String(graph), QStringLiteral("--od"), folder},
                    toolPath(QStringLiteral("vornik-graph")));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    for (const SamePixels& pair : pairs) {
        SCOPED_TRACE(std::string(pair.output) + (pair.same ? " == " : " != ") + pair.reference);
        const auto drawn = readImage(QDir(folder).filePath(QLatin1String(pair.output) + QStringLiteral(".png")));
        const auto reference = readImage(QDir(folder).filePath(QLatin1String(pair.reference) + QStringLiteral(".png")));
        ASSERT_TRUE(drawn && reference);
        EXPECT_EQ(samePixels(*drawn, *reference), pair.same);
    }
}

} // namespace

// svg_gradients.qlm: a rectangle (x 16..48 of a 64 x 64 canvas) with a red to blue gradient.
// "user": the vector x 16 to 48 in user units; "percent": 0% to 100% of the shape's box (the
// default units); "defaults": no coordinates at all; "zero": from 50% to 50%, which paints the
// last stop; "solid": the rectangle filled blue. A square (x, y 16..48) with a red to blue
// radial gradient: "radialBox" in SVG's default units (the box's middle, half its side),
// "radialUser" the same circle in user units, "radialZero" of no radius, which paints the last
// stop, and "solidSquare" the square filled blue.
TEST(SvgDrawing, GradientsInBoxUnitsPercentagesDefaultsAndOfNoLengthDrawAsWritten)
{
    expectPixelPairs("svg_gradients", {
                                          {"percent", "user", true},
                                          {"defaults", "user", true},
                                          {"zero", "solid", true},
                                          {"percent", "solid", false},
                                          {"radialBox", "radialUser", true},
                                          {"radialZero", "solidSquare", true},
                                          {"radialUser", "solidSquare", false},
                                      });
}

// svg_strokes.qlm: "band" a blue rectangle x 16..48, y 28..36; "line" a line along its middle
// 8 wide; "square" a shorter line whose square caps reach the band's ends; "scaled" a line 2
// wide in a group scaled by 4; "round" the shorter line with round caps.
TEST(SvgDrawing, StrokesCoverTheirWidthInUserSpaceWithTheirCaps)
{
    expectPixelPairs("svg_strokes", {
                                        {"line", "band", true},
                                        {"square", "band", true},
                                        {"scaled", "band", true},
                                        {"round", "band", false},
                                    });
}

// svg_viewbox.qlm: "band" as in svg_strokes.qlm; the same band drawn through a viewBox a quarter
// of the viewport ("scaled"), one of another origin written with commas ("moved"), and one of
// another shape, centred ("centred").
TEST(SvgDrawing, ViewBoxesMapOntoTheViewport)
{
    expectPixelPairs("svg_viewbox", {
                                        {"scaled", "band", true},
                                        {"moved", "band", true},
                                        {"centred", "band", true},
                                    });
}
