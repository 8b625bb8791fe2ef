// SVG documents draw their linear gradients as SVG 1.1 does: vornik-graph render of
// svg_gradients.qlm, whose nodes draw one rectangle (x 16..48 of a 64 x 64 canvas) with a red
// to blue gradient written in several ways, compared pixel for pixel.
#include "tests/e2e/support/ImageFiles.h"
#include "tests/e2e/support/VornikRun.h"

#include "image/surfaces/Surface.h"

#include <QDir>

using namespace VornikTest;

TEST(SvgGradients, BoxUnitsPercentagesDefaultsAndZeroLengthDrawAsWritten)
{
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine"));
    const QString folder = sandbox.path(QStringLiteral("out"));
    const RunResult run =
        sandbox.run({QStringLiteral("render"), QDir(root).filePath(QStringLiteral("svg_gradients.qlm")),
                     QStringLiteral("--graph"), QStringLiteral("svg_gradients"), QStringLiteral("--od"), folder},
                    toolPath(QStringLiteral("vornik-graph")));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();

    // "user": the vector x 16 to 48 in user units; "percent": 0% to 100% of the shape's box (the
    // default units); "defaults": no coordinates at all; "zero": from 50% to 50%, which paints the
    // last stop; "solid": the rectangle filled blue.
    const struct
    {
        const char* output;
        const char* reference;
        bool same;
    } pairs[] = {
        {"percent", "user", true},
        {"defaults", "user", true},
        {"zero", "solid", true},
        {"percent", "solid", false},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(std::string(pair.output) + (pair.same ? " == " : " != ") + pair.reference);
        const auto drawn = readImage(QDir(folder).filePath(QLatin1String(pair.output) + QStringLiteral(".png")));
        const auto reference = readImage(QDir(folder).filePath(QLatin1String(pair.reference) + QStringLiteral(".png")));
        ASSERT_TRUE(drawn && reference);
        EXPECT_EQ(samePixels(*drawn, *reference), pair.same);
    }
}
