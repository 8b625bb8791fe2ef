// The QLM actions on MDL graphs that instance a QLM graph (tests/data/e2e/qlm_instances): the
// graph's outputs are rendered by our CPU engine and reach the material as textures (colour
// and grey through file textures, normals through the tangent-space normal call) or as values;
// what is written loads again and its textures hold what `vornik-graph render` computes for
// the same graph with the same inputs. An instance whose graph cannot be rendered fails the
// action with one error line and exit code 1, never with a default texture.

#include "tests/e2e/support/ImageFiles.h"
#include "tests/e2e/support/ExportFixture.h"
#include "tests/e2e/support/VornikRun.h"
#include "tests/e2e/support/ZipFiles.h"

#include "image/surfaces/Surface.h"
#include "image/surfaces/SurfaceFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>


#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

using VornikTest::containsInOrder;
using VornikTest::readJson;
using VornikTest::fileBytes;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

const QString instanceFixtures = QStringLiteral("e2e/qlm_instances");
// The image outputs of the instanced graph "surface", as the MDL graph "surface_material" links them.
const QStringList imageOutputs{QStringLiteral("basecolor"), QStringLiteral("normal"), QStringLiteral("roughness")};
// One step of an 8-bit channel, and what float rounding adds to it.
constexpr double eightBitStep = 1.0 / 255.0 + 1e-6;

// A decoded image as RGBA floats, with whether its file had an alpha channel.
struct Pixels
{
    std::shared_ptr<Zelk::Surfaces::Surface> rgba;
    bool alpha = false;
};

Pixels readPixels(const QString& path)
{
    const auto file = readImage(path);
    if (!file)
        return {};
    auto rgba = std::make_shared<Zelk::Surfaces::Surface>();
    file->convert(*rgba, Zelk::Surfaces::PF_RGBA32F, Zelk::Surfaces::DitherMask());
    return {rgba->hasPixels() ? rgba : nullptr, Zelk::Surfaces::hasAlpha(file->desc.pixelFormat)};
}

// The largest difference of a channel between the two images (alpha only when both files
// carry one); infinity when either is unreadable or their sizes differ.
double largestDifference(const Pixels& a, const Pixels& b)
{
    constexpr double unequal = std::numeric_limits<double>::infinity();
    if (!a.rgba || !b.rgba || a.rgba->desc.width != b.rgba->desc.width || a.rgba->desc.height != b.rgba->desc.height)
        return unequal;
    const unsigned channels = a.alpha && b.alpha ? 4 : 3;
    double largest = 0;
    for (std::uint32_t y = 0; y < a.rgba->desc.height; ++y) {
        const auto* rowA = reinterpret_cast<const float*>(a.rgba->row(y));
        const auto* rowB = reinterpret_cast<const float*>(b.rgba->row(y));
        for (std::uint32_t x = 0; x < a.rgba->desc.width; ++x)
            for (unsigned c = 0; c < channels; ++c)
                largest = std::max(largest, std::fabs(double(rowA[x * 4 + c]) - double(rowB[x * 4 + c])));
    }
    return largest;
}

// The lines that show an instance left unevaluated, which no run may log any more.
void expectNoUnevaluatedInstanceLines(const RunResult& result)
{
    for (const char* text : {"not available in this build", "cannot evaluate"})
        EXPECT_FALSE(result.out.contains(QLatin1String(text))) << result.out.toStdString();
}

class QlmInstanceActions : public VornikTest::ExportFixture
{
protected:
    QlmInstanceActions() : ExportFixture(instanceFixtures) {}

    RunResult runAction(const char* action, const QString& package, const QString& graph, const QString& out) const
    {
        const RunResult result = runExport(action, package, graph, out);
        expectNoUnevaluatedInstanceLines(result);
        return result;
    }

    // What the MDL graph "surface_material" should receive: the graph "reference" renders
    // "surface" through an instance with the inputs the MDL graph gives it (the bitmap the
    // bridged texture node reads and the node's "amount"), at the graph's size.
    void renderExpected()
    {
        const QString tool = VornikTest::toolPath(QStringLiteral("vornik-graph"));
        const RunResult rendered =
            sandbox.run({QStringLiteral("render"), instanceFixtures + QStringLiteral("/instances.qlm"), QStringLiteral("--graph"),
                         QStringLiteral("reference"), QStringLiteral("--od"), sandbox.path(QStringLiteral("expected")),
                         QStringLiteral("--size"), QStringLiteral("7"), QStringLiteral("7")},
                        tool);
        ASSERT_EQ(rendered.exitCode, 0) << rendered.out.toStdString() << rendered.err.toStdString();
        for (const QString& output : imageOutputs) {
            expected[output] = readPixels(sandbox.path(QStringLiteral("expected/%1.png").arg(output)));
            ASSERT_TRUE(expected[output].rgba) << output.toStdString();
        }
        const QRegularExpressionMatch value = QRegularExpression(QStringLiteral("^sheen = (\\S+)$"),
                                                                 QRegularExpression::MultilineOption)
                                                  .match(rendered.out);
        ASSERT_TRUE(value.hasMatch()) << rendered.out.toStdString();
        sheen = value.captured(1);
    }

    // Which output each written texture holds: every image output matches exactly one of the
    // files within one 8-bit step, each file a different one.
    std::map<QString, QString> identifyTextures(const QString& folder, const QStringList& files) const
    {
        std::map<QString, QString> found;
        for (const QString& output : imageOutputs) {
            QStringList matching;
            for (const QString& file : files)
                if (largestDifference(readPixels(QDir(folder).filePath(file)), expected.at(output)) <= eightBitStep)
                    matching.append(file);
            EXPECT_EQ(matching.size(), 1) << output.toStdString() << ": " << matching.join(' ').toStdString() << " of "
                                          << files.join(' ').toStdString();
            if (matching.size() == 1)
                found[output] = matching.front();
        }
        EXPECT_EQ(found.size(), std::size_t(imageOutputs.size()));
        return found;
    }

    // module-info over the roots: it runs without an error line, and the module holds the material.
    void expectModuleLoads(const QStringList& roots, const QString& module, const QString& material) const
    {
        QStringList arguments{QStringLiteral("module-info")};
        for (const QString& root : roots)
            arguments << QStringLiteral("--mdl-root-dir") << root;
        const QString info = sandbox.path(QStringLiteral("info/") + QString(module).replace(QStringLiteral("::"), QStringLiteral("_")));
        arguments << QStringLiteral("--module-path") << module << QStringLiteral("--od") << info;
        const RunResult result = sandbox.run(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
        EXPECT_TRUE(VornikTest::errorLines(result).isEmpty()) << result.out.toStdString();
        const QJsonObject description =
            readJson(info + QStringLiteral("/mdl") + QString(module).replace(QStringLiteral("::"), QStringLiteral("__")) + QStringLiteral(".json"));
        QStringList materials;
        for (const QJsonValue& entry : description.value(QStringLiteral("materials")).toArray())
            materials.append(entry.toObject().value(QStringLiteral("mdl_path")).toString());
        EXPECT_TRUE(materials.contains(material)) << materials.join(' ').toStdString();
    }

    std::map<QString, Pixels> expected;
    QString sheen;
};

// The gamma each texture literal of a module gives its file: "./<folder>/<file>" -> "srgb", "linear", ...
std::map<QString, QString> textureGammas(const QByteArray& module, const QString& folder)
{
    std::map<QString, QString> gammas;
    const QRegularExpression literal(QStringLiteral("texture_2d\\(\"\\./%1/([^\"]+)\",\\s*::tex::gamma_(\\w+)\\)")
                                         .arg(QRegularExpression::escape(folder)));
    for (const QRegularExpressionMatch& match : literal.globalMatch(QString::fromUtf8(module)))
        gammas[match.captured(1)] = match.captured(2);
    return gammas;
}

// The file of the texture that a tangent-space normal call reads (in an MDLE, of the copy of
// ::base's function).
QString normalTextureFile(const QByteArray& module, const QString& folder)
{
    const QRegularExpression call(
        QStringLiteral("(::base::|base_0_)tangent_space_normal_texture\\(\\s*texture:\\s*texture_2d\\(\"\\./%1/([^\"]+)\"")
            .arg(QRegularExpression::escape(folder)));
    return call.match(QString::fromUtf8(module)).captured(2);
}

// The textures of a written module: each holds its output's pixels, the colour output with
// the sRGB gamma and the others linear, the normal read through the tangent-space normal
// call; the value output appears as its value.
void expectRenderedTextures(const std::map<QString, QString>& textures, const QByteArray& module, const QString& folder,
                            const QString& sheen)
{
    const std::map<QString, QString> gammas = textureGammas(module, folder);
    const std::pair<const char*, const char*> expectedGammas[] = {
        {"basecolor", "srgb"}, {"normal", "linear"}, {"roughness", "linear"}};
    for (const auto& [output, gamma] : expectedGammas) {
        const auto texture = textures.find(QLatin1String(output));
        if (texture == textures.end())
            continue;
        const auto literal = gammas.find(texture->second);
        ASSERT_NE(literal, gammas.end()) << output << " " << texture->second.toStdString() << "\n" << module.toStdString();
        EXPECT_EQ(literal->second, QLatin1String(gamma)) << output;
    }
    if (textures.count(QStringLiteral("normal"))) {
        EXPECT_EQ(normalTextureFile(module, folder), textures.at(QStringLiteral("normal"))) << module.toStdString();
    }
    EXPECT_TRUE(module.contains((sheen + QLatin1Char('f')).toUtf8())) << sheen.toStdString() << "\n" << module.toStdString();
}

TEST_F(QlmInstanceActions, mdleCarriesTheRenderedOutputsAndLoadsAgain)
{
    ASSERT_NO_FATAL_FAILURE(renderExpected());
    const QString out = sandbox.path(QStringLiteral("out"));
    const RunResult result = runAction("qlm-graph-export-mdle", QStringLiteral("instances.qlm"), QStringLiteral("surface_material"), out);
    const QString file = out + QStringLiteral("/instances_surface_material.mdle");
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_TRUE(result.lines().contains("[INFO][MDLE Exporter]Successfully exported 'surface_material' to " + file))
        << result.out.toStdString();
    EXPECT_TRUE(VornikTest::errorLines(result).isEmpty()) << result.out.toStdString();
    EXPECT_EQ(result.lines().constLast(), "[INFO][App]Output written into '" + out + "'") << result.out.toStdString();

    const QString unpacked = sandbox.path(QStringLiteral("unpacked"));
    const QStringList members = unzip(file, unpacked);
    ASSERT_TRUE(members.contains(QStringLiteral("main.mdl"))) << members.join(' ').toStdString();
    EXPECT_EQ(mdleProblem(file), QString());
    const QStringList resources = QDir(unpacked + QStringLiteral("/resources")).entryList(QDir::Files);
    EXPECT_EQ(resources.size(), imageOutputs.size()) << members.join(' ').toStdString();
    const std::map<QString, QString> textures = identifyTextures(unpacked + QStringLiteral("/resources"), resources);
    expectRenderedTextures(textures, fileBytes(unpacked + QStringLiteral("/main.mdl")), QStringLiteral("resources"), sheen);
    expectModuleLoads({unpacked}, QStringLiteral("::main"), QStringLiteral("mdl::main::main"));
}

// The preset and the package module have their textures in a folder named after the module.
TEST_F(QlmInstanceActions, presetAndPackageModuleCarryTheRenderedOutputsBesideThem)
{
    ASSERT_NO_FATAL_FAILURE(renderExpected());
    struct Written
    {
        const char* action;
        const char* graph; // empty: the whole package
        const char* module;
        const char* material;
    };
    const Written written[] = {
        {"qlm-graph-export-preset", "surface_material", "surface_material_preset", "mdl::surface_material_preset::surface_material_preset"},
        {"qlm-pkg-export", "", "instances", "mdl::instances::surface_material"},
    };
    for (const auto& [action, graph, module, material] : written) {
        SCOPED_TRACE(action);
        const QString out = sandbox.path(QStringLiteral("out/") + QLatin1String(action));
        ASSERT_TRUE(QDir().mkpath(out));
        const RunResult result = runAction(action, QStringLiteral("instances.qlm"), QLatin1String(graph), out);
        ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
        EXPECT_TRUE(VornikTest::errorLines(result).isEmpty()) << result.out.toStdString();

        const QString name = QLatin1String(module);
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{name, name + QStringLiteral(".mdl")}));
        const QByteArray text = fileBytes(out + QLatin1Char('/') + name + QStringLiteral(".mdl"));
        EXPECT_FALSE(text.contains("zelk")) << text.toStdString();
        const QStringList files = QDir(out + QLatin1Char('/') + name).entryList(QDir::Files);
        EXPECT_EQ(files.size(), imageOutputs.size()) << files.join(' ').toStdString();
        expectRenderedTextures(identifyTextures(out + QLatin1Char('/') + name, files), text, name, sheen);
        expectModuleLoads({out, mdlRoot}, QStringLiteral("::") + name, QLatin1String(material));
    }
}

// The output size of the instance node ("$outputsize" of its common parameters) is the size
// its graph is rendered at: a graph whose size follows its parent gives 64 x 64 and 512 x 512
// textures for (6, 6) and (9, 9), the pixels `vornik-graph render` computes at those sizes.
TEST_F(QlmInstanceActions, theNodesOutputSizeIsTheSizeOfItsTextures)
{
    const QString tool = VornikTest::toolPath(QStringLiteral("vornik-graph"));
    const QString out = sandbox.path(QStringLiteral("out"));
    const RunResult result = runAction("qlm-pkg-export", QStringLiteral("sizes.qlm"), QString(), out);
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    const struct
    {
        const char* graph;
        const char* size;
        std::uint32_t width;
    } cases[] = {{"small", "6", 64}, {"large", "9", 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.graph);
        const QString expectedFolder = sandbox.path(QStringLiteral("expected/") + QLatin1String(c.graph));
        const RunResult rendered =
            sandbox.run({QStringLiteral("render"), instanceFixtures + QStringLiteral("/sizes.qlm"), QStringLiteral("--graph"),
                         QStringLiteral("stretched"), QStringLiteral("--od"), expectedFolder, QStringLiteral("--size"),
                         QLatin1String(c.size), QLatin1String(c.size)},
                        tool);
        ASSERT_EQ(rendered.exitCode, 0) << rendered.out.toStdString() << rendered.err.toStdString();
        const Pixels expectedPixels = readPixels(expectedFolder + QStringLiteral("/color.png"));
        const Pixels texture = readPixels(
            out + QStringLiteral("/sizes/qlm_graph_output_%1_1_color.png").arg(QLatin1String(c.graph)));
        ASSERT_TRUE(texture.rgba) << QDir(out + QStringLiteral("/sizes")).entryList(QDir::Files).join(' ').toStdString();
        EXPECT_EQ(texture.rgba->desc.width, c.width);
        EXPECT_EQ(texture.rgba->desc.height, c.width);
        EXPECT_LE(largestDifference(texture, expectedPixels), eightBitStep);
    }
}

// Rendered textures keep their names from one export to the next (graph, node and output),
// so re-exports replace them: three exports into one folder leave exactly the textures the
// module refers to, and a file the user put in the texture folder stays.
TEST_F(QlmInstanceActions, reExportsReplaceTheirTexturesAndKeepTheUsersFiles)
{
    const QString out = sandbox.path(QStringLiteral("out"));
    const QString folder = out + QStringLiteral("/instances");
    QStringList first;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const RunResult result = runAction("qlm-pkg-export", QStringLiteral("instances.qlm"), QString(), out);
        ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
        QStringList referenced;
        for (const auto& [file, gamma] : textureGammas(fileBytes(out + QStringLiteral("/instances.mdl")), QStringLiteral("instances")))
            referenced.append(file);
        EXPECT_EQ(referenced.size(), imageOutputs.size());
        for (const QString& file : referenced)
            EXPECT_TRUE(file.startsWith(QStringLiteral("qlm_graph_output_surface_material_2_"))) << file.toStdString();
        if (run == 0)
            first = referenced;
        EXPECT_EQ(referenced, first);
        QStringList expectedFiles = referenced;
        if (run > 0)
            expectedFiles.append(QStringLiteral("qlm_graph_output_mine.png"));
        expectedFiles.sort();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expectedFiles);
        if (run == 0) {
            QFile user(folder + QStringLiteral("/qlm_graph_output_mine.png"));
            ASSERT_TRUE(user.open(QIODevice::WriteOnly));
            user.write("kept");
        }
    }
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/qlm_graph_output_mine.png")), QByteArray("kept"));
}

// A material whose base colour comes from a uniform QLM graph (0.2, 0.4, 0.6, linear) bakes
// that colour into every pixel of its base colour map.
TEST_F(QlmInstanceActions, distillingBakesTheColourOfAUniformGraph)
{
    const RunResult result = runAction("qlm-graph-distill", QStringLiteral("uniform.qlm"), QStringLiteral("flat_material"),
                                       QStringLiteral("maps"));
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    const QString map = sandbox.path(QStringLiteral("maps/base_color.exr"));
    EXPECT_TRUE(result.lines().contains("[INFO][App]Baked texture saved to '" + map + "'")) << result.out.toStdString();
    const Pixels baked = readPixels(map);
    ASSERT_TRUE(baked.rgba);
    const float colour[] = {0.2f, 0.4f, 0.6f};
    double largest = 0;
    for (std::uint32_t y = 0; y < baked.rgba->desc.height; ++y) {
        const auto* row = reinterpret_cast<const float*>(baked.rgba->row(y));
        for (std::uint32_t x = 0; x < baked.rgba->desc.width; ++x)
            for (unsigned c = 0; c < 3; ++c)
                largest = std::max(largest, std::fabs(double(row[x * 4 + c]) - colour[c]));
    }
    EXPECT_LE(largest, eightBitStep);
}

struct InstanceRefusal
{
    const char* action;
    const char* graph; // empty: the whole package
    const char* channel;
    const char* failing; // the MDL graph the error line names
    int node;            // and its node
    QString what;        // what the line says of the node
};

void PrintTo(const InstanceRefusal& refusal, std::ostream* out)
{
    *out << refusal.action << " " << (*refusal.graph ? refusal.graph : "<package>");
}

class QlmInstanceRefusal : public QlmInstanceActions, public ::testing::WithParamInterface<InstanceRefusal>
{
};

// Every instance that cannot be rendered, and every node that cannot take what such an
// instance delivers, fails the action with one error line naming the MDL graph, its node (and
// the QLM graph's URL), exit code 1 and nothing written; the program then ends as usual.
// An SVG resource of the instanced graph that cannot be drawn (missing, not XML or not
// well-formed after a shape, an image, a translucent shape, path data the tokenizer refuses)
// fails the export with the cooker's reason naming the file and the element, and nothing is
// written (vornik-graph's render of the graph fails on that reason too); the same graph over a
// sound document (among them a gradient in SVG's default units, a radial gradient, a line,
// rounded corners, a gradient defined after its use) exports.
TEST_F(QlmInstanceActions, anUnusableSvgResourceFailsTheExport)
{
    struct Case
    {
        const char* name;
        const char* document;        // null: no file
        const char* cause;           // null: the export succeeds
        const char* place = nullptr; // what the failure also says, after the cause
    };
    const Case cases[] = {
        {"sound", "<svg width=\"10\" height=\"10\"><rect x=\"1\" y=\"1\" width=\"5\" height=\"5\" fill=\"red\"/></svg>",
         nullptr},
        {"missing", nullptr, "the cook failed: Can't load resource: Url: pkg:///vector"},
        {"not XML", "not xml", "the cook failed: SVG : the document is not well-formed XML"},
        {"not well-formed after a shape",
         "<svg width=\"10\" height=\"10\">\n<rect x=\"1\" y=\"1\" width=\"5\" height=\"5\" fill=\"red\"/>\n"
         "<rect title=\"a & b\" width=\"5\" height=\"5\"/>\n</svg>",
         "the cook failed: SVG : the document is not well-formed XML: \"", "/maps/vector.svg\" at line 3, column 17: "},
        {"a gradient in percentages of the shape's box",
         "<svg width=\"10\" height=\"10\"><linearGradient id=\"g\" x2=\"100%\"><stop offset=\"0\"/>"
         "<stop offset=\"1\" stop-color=\"red\"/></linearGradient><rect x=\"1\" y=\"1\" width=\"5\" height=\"5\" "
         "fill=\"url(#g)\"/></svg>",
         nullptr},
        {"a line, rounded corners and a gradient defined after its use",
         "<svg width=\"10\" height=\"10\"><line x1=\"0\" y1=\"0\" x2=\"10\" y2=\"10\" stroke=\"red\"/>"
         "<rect x=\"1\" y=\"1\" width=\"5\" height=\"5\" rx=\"1\" fill=\"url(#later)\"/>"
         "<linearGradient id=\"later\"><stop offset=\"0\"/><stop offset=\"1\" stop-color=\"red\"/></linearGradient>"
         "</svg>",
         nullptr},
        {"an image",
         "<svg width=\"10\" height=\"10\">\n<rect x=\"1\" y=\"1\" width=\"5\" height=\"5\"/>\n"
         "<image width=\"5\" height=\"5\"/></svg>",
         "the cook failed: SVG : \"", "/maps/vector.svg\", line 3: the image element cannot be drawn"},
        {"a translucent shape",
         "<svg width=\"10\" height=\"10\"><rect x=\"1\" y=\"1\" width=\"5\" height=\"5\" opacity=\"0.5\"/></svg>",
         "the cook failed: SVG : \"", "/maps/vector.svg\", line 1: 'opacity' 0.5 cannot be drawn: paint is opaque"},
        {"a radial gradient",
         "<svg width=\"10\" height=\"10\"><radialGradient id=\"round\" fx=\"20%\"><stop offset=\"0\"/>"
         "<stop offset=\"1\" stop-color=\"red\"/></radialGradient><rect x=\"1\" y=\"1\" width=\"5\" height=\"5\" "
         "fill=\"url(#round)\"/></svg>",
         nullptr},
        {"refused by the tokenizer", "<svg width=\"10\" height=\"10\"><path d=\"M 0 0 L 1\"/></svg>",
         "the cook failed: SVG Path ('path') : errors in tokenizer"},
    };
    const QString svg = sandbox.path(instanceFixtures + QStringLiteral("/maps/vector.svg"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(svg);
        if (c.document) {
            QFile file(svg);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.document);
        }
        const QString out = sandbox.path(QStringLiteral("out-") + QString::number(&c - cases));
        const RunResult result = runAction("qlm-graph-export-mdle", QStringLiteral("svg.qlm"), QStringLiteral("surface_material"), out);
        // vornik-graph renders the instanced graph as the export does, and fails on the same cause.
        const RunResult rendered = sandbox.run({QStringLiteral("render"), instanceFixtures + QStringLiteral("/svg.qlm"),
                                                QStringLiteral("--graph"), QStringLiteral("surface"),
                                                QStringLiteral("--od"), out + QStringLiteral("-render")},
                                               VornikTest::toolPath(QStringLiteral("vornik-graph")));
        if (!c.cause) {
            EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
            EXPECT_EQ(rendered.exitCode, 0) << rendered.err.toStdString();
            continue;
        }
        EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
        EXPECT_EQ(rendered.exitCode, 1) << rendered.out.toStdString();
        EXPECT_TRUE(rendered.err.startsWith(QStringLiteral("vornik-graph: ") + QLatin1String(c.cause)))
            << rendered.err.toStdString();
        if (c.place) {
            EXPECT_TRUE(rendered.err.contains(QLatin1String(c.place))) << rendered.err.toStdString();
        }
        const QString failure = QStringLiteral("[ERROR][MDLE Exporter]MDL Graph 'surface_material': node 2 instances the QLM "
                                               "graph 'pkg:///surface', which has no rendered result: ") + QLatin1String(c.cause);
        const QStringList lines = result.lines();
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(failure); });
        ASSERT_NE(line, lines.end()) << result.out.toStdString();
        if (c.place) {
            EXPECT_TRUE(line->contains(QLatin1String(c.place))) << line->toStdString();
        }
        EXPECT_TRUE(containsInOrder(lines, {*line, QStringLiteral("[ERROR][App]Export failed")}));
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/svg_surface_material.mdle")));
    }
}

TEST_P(QlmInstanceRefusal, failsWithOneLineAndWritesNothing)
{
    const InstanceRefusal& refusal = GetParam();
    const QString out = sandbox.path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const RunResult result = runAction(refusal.action, QStringLiteral("failures.qlm"), QLatin1String(refusal.graph), out);
    EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
    const QString line = QStringLiteral("[ERROR][%1]MDL Graph '%2': node %3 %4")
                             .arg(QLatin1String(refusal.channel), QLatin1String(refusal.failing))
                             .arg(refusal.node)
                             .arg(refusal.what);
    EXPECT_EQ(result.lines().count(line), 1) << line.toStdString() << "\n" << result.out.toStdString();
    if (std::string(refusal.action) == "qlm-graph-export-mdle") {
        EXPECT_TRUE(containsInOrder(result.lines(), {line, QStringLiteral("[ERROR][App]Export failed")})) << result.out.toStdString();
    }
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

QString notRendered(const char* url, const char* cause)
{
    return QStringLiteral("instances the QLM graph '%1', which has no rendered result: %2").arg(QLatin1String(url), QLatin1String(cause));
}

const char* const notFound = "the graph is not found";
// A path of the package that names none of its graphs: a slip, among the graphs it has.
const char* const notFoundHere = "the graph is not found: the package's compositing graphs are 'pkg:///flat', "
                                 "'pkg:///cycle', 'pkg:///passthrough', 'pkg:///switch'";
// The cook's line that says why, carried.
const char* const notCooked = "the cook failed: Connection cycle through node 3 of graph pkg:///cycle";

const InstanceRefusal instanceRefusals[] = {
    {"qlm-graph-export-mdle", "missing_graph", "MDLE Exporter", "missing_graph", 1,
     notRendered("pkg:///nothing", notFoundHere)},
    {"qlm-graph-export-mdle", "unloaded_package", "MDLE Exporter", "unloaded_package", 1,
     notRendered("pkg:///flat?dependency=77", notFound)},
    // The URL names the MDL graph itself: there is a graph, but not one to render.
    {"qlm-graph-export-mdle", "self_instance", "MDLE Exporter", "self_instance", 1,
     notRendered("pkg:///self_instance", "the URL names an MDL graph, not a QLM graph")},
    {"qlm-graph-export-mdle", "failing_cook", "MDLE Exporter", "failing_cook", 1,
     notRendered("pkg:///cycle", notCooked)},
    {"qlm-graph-export-preset", "failing_cook", "App", "failing_cook", 1, notRendered("pkg:///cycle", notCooked)},
    {"qlm-graph-distill", "missing_graph", "App", "missing_graph", 1, notRendered("pkg:///nothing", notFoundHere)},
    // One instance that cannot be rendered stops the whole package before anything is written.
    {"qlm-pkg-export", "", "MDL Exporter", "missing_graph", 1, notRendered("pkg:///nothing", notFoundHere)},
    // A colour output linked into a float parameter: the material would silently keep the
    // parameter's default.
    {"qlm-graph-export-mdle", "mismatched_link", "MDLE Exporter", "mismatched_link", 99,
     QStringLiteral(
         "cannot take the value linked to its input 'roughness': the argument's type 'mdl::color' does not match the "
         "parameter's type 'mdl::float'")},
    // An image input of a QLM graph fed by another instance's output: the graph would render
    // its own default in place of the linked image.
    {"qlm-graph-export-mdle", "image_from_instance", "MDLE Exporter", "image_from_instance", 2,
     QStringLiteral("cannot take the value linked to its input '$1': a QLM graph's image input takes only a texture_2d "
                    "of a readable package image")},
    // A coordinate of another type linked into "$uvw": every lookup would read the default one.
    {"qlm-graph-export-mdle", "wrong_coordinate", "MDLE Exporter", "wrong_coordinate", 1,
     QStringLiteral(
         "cannot take the value linked to its input '$uvw': it takes only a ::base::texture_coordinate_info")},
};

INSTANTIATE_TEST_SUITE_P(QlmInstance, QlmInstanceRefusal, ::testing::ValuesIn(instanceRefusals),
                         [](const ::testing::TestParamInfo<InstanceRefusal>& info) {
                             std::string name = std::to_string(info.index) + "_" + info.param.action;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

} // namespace
