// The procedural example of the README (examples/ceramic.qlm), exported as its run command
// does: the MDL material takes its base colour and roughness from the compositing graph
// "glaze" (a pattern, levels, a blend of two colours), which our engine renders into textures
// that travel inside the MDLE. They must vary over the surface: a constant texture would
// mean the graph was not rendered.

#include "tests/e2e/support/ImageFiles.h"
#include "tests/e2e/support/VornikRun.h"
#include "tests/e2e/support/ZipFiles.h"

#include "image/surfaces/Surface.h"
#include "image/surfaces/SurfaceFormat.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// What varies in a decoded texture: the range of each of its red, green and blue channels,
// and the largest difference between red and blue in one pixel (0 for a grey texture).
struct Spread
{
    std::array<double, 3> range{};
    double colourfulness = 0;
};

std::optional<Spread> spreadOf(const QString& path)
{
    const auto pixels = readImageAsRgbaFloats(path);
    if (!pixels)
        return std::nullopt;
    const Zelk::Surfaces::Surface& rgba = *pixels;
    std::array<double, 3> low;
    std::array<double, 3> high;
    low.fill(std::numeric_limits<double>::infinity());
    high.fill(-std::numeric_limits<double>::infinity());
    Spread spread;
    for (std::uint32_t y = 0; y < rgba.desc.height; ++y) {
        const auto* row = reinterpret_cast<const float*>(rgba.row(y));
        for (std::uint32_t x = 0; x < rgba.desc.width; ++x) {
            for (unsigned c = 0; c < 3; ++c) {
                low[c] = std::min(low[c], double(row[x * 4 + c]));
                high[c] = std::max(high[c], double(row[x * 4 + c]));
            }
            const double redToBlue = std::fabs(double(row[x * 4]) - double(row[x * 4 + 2]));
            spread.colourfulness = std::max(spread.colourfulness, redToBlue);
        }
    }
    for (unsigned c = 0; c < 3; ++c)
        spread.range[c] = high[c] - low[c];
    return spread;
}

// The README's commands run from the folder that holds examples/.
bool copyCeramicExample(const VornikSandbox& sandbox)
{
    const QString example =
        QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("../../examples/ceramic.qlm"));
    return QDir().mkpath(sandbox.path(QStringLiteral("examples")))
           && QFile::copy(example, sandbox.path(QStringLiteral("examples/ceramic.qlm")));
}

} // namespace

TEST(Examples, theProceduralExampleExportsAnMdleWithVaryingTextures)
{
    const VornikSandbox sandbox;
    ASSERT_TRUE(copyCeramicExample(sandbox));
    const RunResult result = sandbox.run({QStringLiteral("qlm-graph-export-mdle"), QStringLiteral("examples/ceramic.qlm"),
                                          QStringLiteral("--qlm-graph-url"), QStringLiteral("ceramic"),
                                          QStringLiteral("--od"), QStringLiteral("out/ceramic")});
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_TRUE(VornikTest::errorLines(result).isEmpty()) << result.out.toStdString();
    // simple_glossy_bsdf's roughness_v defaults to roughness_u: the reference is resolved, not refused.
    EXPECT_TRUE(result.lines().filter(QStringLiteral("[WARNING][IRay]")).isEmpty()) << result.out.toStdString();

    const QString unpacked = sandbox.path(QStringLiteral("unpacked"));
    const QString mdle = sandbox.path(QStringLiteral("out/ceramic/ceramic_ceramic.mdle"));
    const QStringList members = unzip(mdle, unpacked);
    ASSERT_TRUE(members.contains(QStringLiteral("main.mdl"))) << members.join(' ').toStdString();
    QFile mainModule(unpacked + QStringLiteral("/main.mdl"));
    ASSERT_TRUE(mainModule.open(QIODevice::ReadOnly));
    const QString mainText = QString::fromUtf8(mainModule.readAll());
    const QStringList textures =
        QDir(unpacked + QStringLiteral("/resources")).entryList({QStringLiteral("*.png")}, QDir::Files);
    ASSERT_EQ(textures.size(), 2) << members.join(' ').toStdString();

    // The base colour blends the glaze (0.08, 0.32, 0.38) and the clay (0.86, 0.8, 0.7) along
    // the pattern; the roughness runs from 0.1 on the glaze to 0.6 on the clay.
    std::optional<Spread> colour;
    std::optional<Spread> roughness;
    for (const QString& texture : textures) {
        SCOPED_TRACE(texture.toStdString());
        EXPECT_TRUE(mainText.contains(QStringLiteral("\"./resources/") + texture + QLatin1Char('"')))
            << mainText.toStdString();
        const std::optional<Spread> spread = spreadOf(unpacked + QStringLiteral("/resources/") + texture);
        ASSERT_TRUE(spread.has_value());
        (spread->colourfulness > 0.1 ? colour : roughness) = spread;
    }
    ASSERT_TRUE(colour.has_value()) << "one texture holds the base colour";
    ASSERT_TRUE(roughness.has_value()) << "one texture holds the grey roughness";
    for (unsigned c = 0; c < 3; ++c) {
        EXPECT_GT(colour->range[c], 0.25) << "base colour channel " << c;
        EXPECT_GT(roughness->range[c], 0.4) << "roughness channel " << c;
    }
}

// The README's preset example writes the module, the rendered textures in the folder beside it
// (with the folder's record) and the module it imports that ships with the program.
TEST(Examples, thePresetExampleWritesItsTexturesBesideTheModule)
{
    const VornikSandbox sandbox;
    ASSERT_TRUE(copyCeramicExample(sandbox));
    const RunResult result = sandbox.run({QStringLiteral("qlm-graph-export-preset"),
                                          QStringLiteral("examples/ceramic.qlm"), QStringLiteral("--qlm-graph-url"),
                                          QStringLiteral("ceramic"), QStringLiteral("--od"), QStringLiteral("out")});
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    QStringList files;
    for (QDirIterator found(sandbox.path(QStringLiteral("out")), QDir::Files | QDir::Hidden,
                            QDirIterator::Subdirectories);
         found.hasNext();)
        files << QDir(sandbox.path(QStringLiteral("out"))).relativeFilePath(found.next());
    files.sort();
    EXPECT_EQ(files, QStringList({QStringLiteral("ceramic_preset.mdl"), QStringLiteral("ceramic_preset/.vornik-export"),
                                  QStringLiteral("ceramic_preset/qlm_graph_output_ceramic_1_basecolor.png"),
                                  QStringLiteral("ceramic_preset/qlm_graph_output_ceramic_1_roughness.png"),
                                  QStringLiteral("zelk/base/core.mdl")}));
}

// The package the README writes out in full is examples/tint.qlm; its text exported with the
// README's command gives the MDLE of a material whose tint is the rendered colour, and as a
// preset the files the README lists.
TEST(Examples, theReadmesOwnPackageExportsWithItsCommand)
{
    const QDir source(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/../.."));
    QFile readme(source.filePath(QStringLiteral("README.md")));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
    // The package is the indented block that opens with the XML declaration, its blank lines included.
    qsizetype at = lines.indexOf(QStringLiteral("### Writing a package of your own"));
    ASSERT_GE(at, 0);
    while (at < lines.size() && !lines[at].startsWith(QStringLiteral("    <?xml")))
        ++at;
    QString package;
    for (; at < lines.size() && (lines[at].startsWith(QStringLiteral("    ")) || lines[at].isEmpty()); ++at)
        package += lines[at].mid(4) + QLatin1Char('\n');
    package = package.trimmed() + QLatin1Char('\n');
    EXPECT_EQ(package.toUtf8(), VornikTest::fileBytes(source.filePath(QStringLiteral("examples/tint.qlm"))));
    const QString command = QStringLiteral("    vornik qlm-graph-export-mdle examples/tint.qlm --qlm-graph-url painted --od out");
    ASSERT_TRUE(lines.contains(command));

    const VornikSandbox sandbox;
    ASSERT_TRUE(QDir().mkpath(sandbox.path(QStringLiteral("examples"))));
    QFile written(sandbox.path(QStringLiteral("examples/tint.qlm")));
    ASSERT_TRUE(written.open(QIODevice::WriteOnly) && written.write(package.toUtf8()) > 0);
    written.close();
    const RunResult result = sandbox.run(command.trimmed().split(QLatin1Char(' ')).mid(1));
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_TRUE(VornikTest::errorLines(result).isEmpty()) << result.out.toStdString();
    const QString unpacked = sandbox.path(QStringLiteral("unpacked"));
    EXPECT_EQ(unzip(sandbox.path(QStringLiteral("out/tint_painted.mdle")), unpacked),
              QStringList({QStringLiteral("main.mdl"), QStringLiteral("resources/qlm_graph_output_painted_1_basecolor.png")}));
    const std::optional<Spread> tint = spreadOf(unpacked + QStringLiteral("/resources/qlm_graph_output_painted_1_basecolor.png"));
    ASSERT_TRUE(tint.has_value());
    EXPECT_EQ(tint->range, (std::array<double, 3>{0, 0, 0})) << "one colour";
    EXPECT_GT(tint->colourfulness, 0.4) << "red over blue";

    // The preset export writes the module, its texture folder with the folder's record, and the
    // module it imports that ships with the program.
    const RunResult preset = sandbox.run({QStringLiteral("qlm-graph-export-preset"), QStringLiteral("examples/tint.qlm"),
                                          QStringLiteral("--qlm-graph-url"), QStringLiteral("painted"), QStringLiteral("--od"),
                                          QStringLiteral("preset")});
    ASSERT_EQ(preset.exitCode, 0) << preset.out.toStdString();
    QStringList presetFiles;
    for (QDirIterator files(sandbox.path(QStringLiteral("preset")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         files.hasNext();)
        presetFiles << QDir(sandbox.path(QStringLiteral("preset"))).relativeFilePath(files.next());
    presetFiles.sort();
    EXPECT_EQ(presetFiles, QStringList({QStringLiteral("painted_preset.mdl"), QStringLiteral("painted_preset/.vornik-export"),
                                        QStringLiteral("painted_preset/qlm_graph_output_painted_1_basecolor.png"),
                                        QStringLiteral("zelk/base/core.mdl")}));
}

// The README's distil example: the glaze pattern survives distilling, in the base colour and
// the roughness the "ue4" target bakes, where a material of constants would give flat maps.
TEST(Examples, theDistilledExampleCarriesItsPatternIntoTheBakedMaps)
{
    const VornikSandbox sandbox;
    ASSERT_TRUE(copyCeramicExample(sandbox));
    const RunResult result = sandbox.run({QStringLiteral("qlm-graph-distill"), QStringLiteral("examples/ceramic.qlm"),
                                          QStringLiteral("--qlm-graph-url"), QStringLiteral("ceramic"),
                                          QStringLiteral("--od"), QStringLiteral("maps")});
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    const std::optional<Spread> colour = spreadOf(sandbox.path(QStringLiteral("maps/base_color.exr")));
    const std::optional<Spread> roughness = spreadOf(sandbox.path(QStringLiteral("maps/roughness.exr")));
    const std::optional<Spread> metallic = spreadOf(sandbox.path(QStringLiteral("maps/metallic.exr")));
    ASSERT_TRUE(colour && roughness && metallic) << result.out.toStdString();
    EXPECT_GT(colour->colourfulness, 0.1);
    for (unsigned c = 0; c < 3; ++c) {
        EXPECT_GT(colour->range[c], 0.25) << "base colour channel " << c;
        EXPECT_GT(roughness->range[c], 0.1) << "roughness channel " << c;
        EXPECT_EQ(metallic->range[c], 0.0) << "the metallic map is flat";
    }
}

// A copy of the example with one flaw in its graph "glaze" does not export: the cook stops on
// the flaw with one line naming graph, node and what is wrong, and the export fails (exit 1)
// without writing a module, instead of writing one with textures of what the graph does not
// say (a dangling input reads a default).
TEST(Examples, aCookErrorInTheExampleFailsTheExport)
{
    struct Case
    {
        const char* what;
        const char* original;
        const char* damaged;
        const char* line; // a regular expression of the cooker's line
    };
    const Case cases[] = {
        {"a function graph connection to no node", R"(<identifier v="a"/><connRef v="2"/>)",
         R"(<identifier v="a"/><connRef v="99"/>)",
         R"(Node 1 of graph pkg:///glaze\S*, parameter "perpixel": input "a" of function node 5 is connected )"
         R"(to node 99, which does not exist \[2\])"},
    };
    const QDir data(QString::fromStdString(VornikTest::dataDir()));
    QFile example(data.filePath(QStringLiteral("../../examples/ceramic.qlm")));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    const QByteArray text = example.readAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VornikSandbox sandbox;
        ASSERT_EQ(text.count(c.original), 1);
        QByteArray damaged = text;
        damaged.replace(c.original, c.damaged);
        QFile copy(sandbox.path(QStringLiteral("ceramic.qlm")));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(damaged);
        copy.close();
        const RunResult result = sandbox.run({QStringLiteral("qlm-pkg-export"), copy.fileName(), QStringLiteral("--od"),
                                              sandbox.path(QStringLiteral("out"))});
        EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
        const QRegularExpression line(QStringLiteral("^\\[WARNING\\]\\[Cooker\\]") + QString::fromUtf8(c.line) +
                                      QLatin1Char('$'));
        EXPECT_EQ(result.lines().filter(line).size(), 1) << result.out.toStdString();
        EXPECT_TRUE(result.lines().contains(QStringLiteral("[ERROR][MDL Exporter]Export failed to '%1'")
                                                .arg(sandbox.path(QStringLiteral("out/ceramic.mdl")))))
            << result.out.toStdString();
        EXPECT_TRUE(QDir(sandbox.path(QStringLiteral("out"))).entryList(QDir::Files).isEmpty());
    }
}

// The package of the forms NODES.md shows past the three examples (graph inputs, a computed
// value, SVG and font resources, a struct field, output bridgings) exports as the reference writes it: every
// indented line of that part of NODES.md is a line of the package, and the MDLE carries the
// stamp over the paper, the text and the grain's mono field.
TEST(Examples, theFormsOfTheReferenceExportAsWritten)
{
    const QDir source(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/../../examples"));
    const QByteArray package = VornikTest::fileBytes(source.filePath(QStringLiteral("forms.qlm")));
    QFile reference(source.filePath(QStringLiteral("NODES.md")));
    ASSERT_TRUE(reference.open(QIODevice::ReadOnly | QIODevice::Text));
    const QList<QByteArray> lines = reference.readAll().split('\n');
    qsizetype at =
        lines.indexOf(QByteArray("## Graph inputs, computed values, vector and font resources, struct fields"));
    ASSERT_GE(at, 0);
    int shown = 0;
    for (++at; at < lines.size() && !lines[at].startsWith("## "); ++at)
        if (lines[at].startsWith("    <")) {
            ++shown;
            EXPECT_TRUE(package.contains(lines[at].mid(4))) << lines[at].toStdString();
        }
    EXPECT_EQ(shown, 11);

    const VornikSandbox sandbox;
    ASSERT_TRUE(QDir().mkpath(sandbox.path(QStringLiteral("examples/resources"))));
    for (const char* file : {"forms.qlm", "resources/stamp.svg", "resources/glyphs.ttf", "resources/grain.png"})
        ASSERT_TRUE(QFile::copy(source.filePath(QLatin1String(file)), sandbox.path(QStringLiteral("examples/") + file)))
            << file;
    const RunResult result = sandbox.run({QStringLiteral("qlm-graph-export-mdle"), QStringLiteral("examples/forms.qlm"),
                                          QStringLiteral("--qlm-graph-url"), QStringLiteral("stamped"),
                                          QStringLiteral("--od"), QStringLiteral("out")});
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_EQ(VornikTest::linesWith(result, QStringLiteral("[WARNING]")), QStringList()) << result.out.toStdString();
    EXPECT_TRUE(VornikTest::errorLines(result).isEmpty()) << result.out.toStdString();
    const QString unpacked = sandbox.path(QStringLiteral("unpacked"));
    EXPECT_EQ(unzip(sandbox.path(QStringLiteral("out/forms_stamped.mdle")), unpacked),
              QStringList({QStringLiteral("main.mdl"), QStringLiteral("resources/image_grain.png"),
                           QStringLiteral("resources/qlm_graph_output_stamped_1_basecolor.png"),
                           QStringLiteral("resources/qlm_graph_output_stamped_1_label.png")}));
    for (const char* output : {"basecolor", "label"}) {
        const std::optional<Spread> spread = spreadOf(
            unpacked + QStringLiteral("/resources/qlm_graph_output_stamped_1_%1.png").arg(QLatin1String(output)));
        ASSERT_TRUE(spread.has_value()) << output;
        EXPECT_GT(spread->range[0], 0.2) << output << ": drawn over its background";
    }
    const QString module = QString::fromUtf8(VornikTest::fileBytes(unpacked + QStringLiteral("/main.mdl")));
    EXPECT_TRUE(module.contains(QStringLiteral("mono_source: mono_average"))) << module.toStdString();
    EXPECT_TRUE(module.contains(QStringLiteral("animation_fps: 30.0f).mono"))) << module.toStdString();
}
