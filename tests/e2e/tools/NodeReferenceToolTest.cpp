// The developer tool node-reference writes the reference of the built-in nodes that
// examples/NODES.md holds: when a description changes, this test fails until the file is
// written again.
#include "tests/e2e/support/ImageFiles.h"
#include "tests/e2e/support/VornikRun.h"

#include "tests/support/TestPaths.h"

#include "image/surfaces/Surface.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace VornikTest;

TEST(NodeReferenceTool, theWrittenReferenceIsWhatTheProgramDescribes)
{
    const VornikSandbox sandbox;
    const RunResult written = sandbox.run({}, toolPath(QStringLiteral("node-reference")));
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    const QString reference = QDir(QString::fromStdString(dataDir())).filePath(QStringLiteral("../../examples/NODES.md"));
    EXPECT_TRUE(written.out.toUtf8() == fileBytes(reference))
        << "examples/NODES.md differs from what the program describes: write it again with "
           "build/bin/tools/node-reference > examples/NODES.md";
    // Every filter and function of the README's guide and examples is there, with its values.
    for (const char* entry : {"### `uniform`: Uniform Color", "### `blur`: Blur", "### `levels`: Levels",
                              "| `intensity` | value | FLOAT1 | 10 |", "| `sin` |", "## Base parameters"})
        EXPECT_TRUE(written.out.contains(QLatin1String(entry))) << entry;
}

namespace {

// The first example of the reference that holds the text (its examples stand on lines of their
// own, indented).
QString exampleWith(const QString& reference, const QString& text)
{
    for (const QString& line : reference.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("    <")) && line.contains(text))
            return line.trimmed();
    return QString();
}

// The code, element and example value of a type's row of the reference's value table (its
// written form between the element and the example).
struct TypeForm
{
    QString code;
    QString element;
    QString example;
};
TypeForm typeForm(const QString& reference, const char* type)
{
    static const QRegularExpression row(
        QStringLiteral("^\\| (\\w+) \\| (\\d+) \\| `(\\w+)` \\| [^|]+ \\| `<\\w+ v=\"([^\"]*)\"/>` \\| `\\w+` \\|$"),
        QRegularExpression::MultilineOption);
    for (auto match = row.globalMatch(reference); match.hasNext();) {
        const auto found = match.next();
        if (found.captured(1) == QLatin1String(type))
            return {found.captured(2), found.captured(3), found.captured(4)};
    }
    return {};
}

// A package of one graph whose output "basecolor" (16 x 16) is node 3, of the filter given with
// the parameters and content given, reading the colour (0.5, 0.5, 0.5) of node 1 through
// "input1" if it is connected.
QByteArray packageOf(const QString& filter, const QString& content, bool connected)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><identifier v=\"values\"/><formatVersion "
               "v=\"1.1.0.202501\"/><updaterVersion v=\"1.1.0.202501\"/><fileUID v=\"{values}\"/><versionUID v=\"1\"/>"
               "<dependencies/><content><graph><identifier v=\"g\"/><uid v=\"100\"/><graphOutputs><graphoutput>"
               "<identifier v=\"basecolor\"/><uid v=\"600\"/><usages/></graphoutput></graphOutputs><compNodes>"
               "<compNode><uid v=\"1\"/><compOutputs><compOutput><uid v=\"11\"/><comptype v=\"1\"/></compOutput>"
               "</compOutputs><compImplementation><compFilter><filter v=\"uniform\"/><parameters><parameter><name "
               "v=\"colorswitch\"/><paramValue><constantValueBool v=\"1\"/></paramValue></parameter><parameter><name "
               "v=\"outputcolor\"/><paramValue><constantValueFloat4 v=\"0.5 0.5 0.5 1\"/></paramValue></parameter>"
               "</parameters></compFilter></compImplementation></compNode>"
               "<compNode><uid v=\"3\"/>%3<compOutputs><compOutput><uid v=\"31\"/>"
               "<comptype v=\"1\"/></compOutput></compOutputs><compImplementation><compFilter><filter v=\"%1\"/>%2"
               "</compFilter></compImplementation></compNode>"
               "<compNode><uid v=\"2\"/><connections><connection><identifier v=\"inputNodeOutput\"/><connRef v=\"3\"/>"
               "<connRefOutput v=\"31\"/></connection></connections><compImplementation><compOutputBridge><output "
               "v=\"600\"/></compOutputBridge></compImplementation></compNode></compNodes><baseParameters><parameter>"
               "<name v=\"outputsize\"/><relativeTo v=\"0\"/><paramValue><constantValueInt2 v=\"4 4\"/></paramValue>"
               "</parameter></baseParameters><root><rootOutputs><rootOutput><output v=\"600\"/><format v=\"0\"/>"
               "<usertag v=\"\"/></rootOutput></rootOutputs></root></graph></content></package>\n")
        .arg(filter, content,
             connected ? QStringLiteral("<connections><connection><identifier v=\"input1\"/><connRef v=\"1\"/>"
                                        "<connRefOutput v=\"11\"/></connection></connections>")
                       : QString())
        .toUtf8();
}

} // namespace

// Each way of writing a value that the reference shows, put into a package as it stands there,
// is read as it says: the cells of a gradient and of a curve, an FX-map's graph, and a type's
// code and element in a function graph.
TEST(NodeReferenceTool, everyValueFormItShowsIsReadAsItSays)
{
    const VornikSandbox sandbox;
    const RunResult written = sandbox.run({}, toolPath(QStringLiteral("node-reference")));
    ASSERT_EQ(written.exitCode, 0);
    const QString& reference = written.out;
    const TypeForm float4 = typeForm(reference, "FLOAT4");
    const TypeForm boolean = typeForm(reference, "BOOLEAN");
    ASSERT_EQ(float4.code, QStringLiteral("2048"));
    ASSERT_EQ(boolean.element, QStringLiteral("constantValueBool"));
    // The function graph: one constant of the FLOAT4 row's code and element, as the pixel
    // processor's result; its colour mode set through the BOOLEAN row's element.
    const QString perPixel =
        QStringLiteral("<parameters><parameter><name v=\"colorswitch\"/><paramValue><%1 v=\"1\"/></paramValue></parameter>"
                       "<parameter><name v=\"perpixel\"/><paramValue><dynamicValue><rootnode v=\"1\"/><paramNodes><paramNode>"
                       "<uid v=\"1\"/><function v=\"const_float4\"/><type v=\"%2\"/><funcDatas><funcData><name "
                       "v=\"__constant__\"/><constantValue><%3 v=\"%4\"/></constantValue></funcData></funcDatas>"
                       "</paramNode></paramNodes></dynamicValue></paramValue></parameter></parameters>")
            .arg(boolean.element, float4.code, float4.element, float4.example);
    const QString colour = QStringLiteral("<parameters><parameter><name v=\"colorswitch\"/><paramValue><constantValueBool "
                                          "v=\"1\"/></paramValue></parameter></parameters>");
    const struct
    {
        const char* name;
        QString filter;
        QString content;
        bool connected;
        // The red, green and blue expected at the centre and at a corner.
        float centre[3];
        float corner[3];
    } rows[] = {
        // Half way from red to blue.
        {"gradient keys", "gradient", colour + exampleWith(reference, "gradientrgba"), true, {0.5f, 0.0f, 0.5f}, {0.5f, 0.0f, 0.5f}},
        {"curve points", "curve", "<parameters/>" + exampleWith(reference, "curveluminance"), true, {0.25f, 0.25f, 0.25f}, {0.25f, 0.25f, 0.25f}},
        {"an FX-map's graph", "fxmaps", colour + exampleWith(reference, "paramsGraphs"), false, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}},
        {"a type's code and element", "pixelprocessor", perPixel, false, {0.7f, 0.2f, 0.1f}, {0.7f, 0.2f, 0.1f}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.content.contains(QLatin1Char('<')));
        QFile package(sandbox.path(QStringLiteral("values.qlm")));
        const QByteArray text = packageOf(row.filter, row.content, row.connected);
        ASSERT_TRUE(package.open(QIODevice::WriteOnly | QIODevice::Truncate) && package.write(text) == text.size());
        package.close();
        const QString out = sandbox.path(QStringLiteral("out-") + row.filter);
        const RunResult render = sandbox.run({QStringLiteral("render"), package.fileName(), QStringLiteral("--graph"), QStringLiteral("g"),
                                              QStringLiteral("--od"), out},
                                             toolPath(QStringLiteral("vornik-graph")));
        ASSERT_EQ(render.exitCode, 0) << render.out.toStdString() << render.err.toStdString();
        EXPECT_FALSE(render.out.contains(QStringLiteral("WARNING"))) << render.out.toStdString();
        const auto pixels = readImageAsRgbaFloats(out + QStringLiteral("/basecolor.png"));
        ASSERT_TRUE(pixels) << render.out.toStdString();
        const auto* centre = reinterpret_cast<const float*>(pixels->row(pixels->desc.height / 2)) + pixels->desc.width / 2 * 4;
        const auto* corner = reinterpret_cast<const float*>(pixels->row(0));
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(centre[c], row.centre[c], 0.02) << "centre, channel " << c;
            EXPECT_NEAR(corner[c], row.corner[c], 0.02) << "corner, channel " << c;
        }
    }
}
