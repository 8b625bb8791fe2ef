// Text nodes render with the machine's fonts: vornik-graph render of system_fonts.qlm, whose
// nodes draw one text in the faces their "fontdata" names, compared pixel for pixel.
#include "tests/e2e/support/ImageFiles.h"
#include "tests/e2e/support/VornikRun.h"

#include "image/surfaces/Surface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <memory>

using namespace VornikTest;

namespace {

// Some pixel is not the black background: the text drew.
bool hasInk(const Zelk::Surfaces::Surface& image)
{
    for (uint32_t y = 0; y < image.desc.height; ++y)
        for (std::size_t x = 0; x < image.getRowSize(); ++x)
            if (image.row(y)[x] > 128)
                return true;
    return false;
}

} // namespace

TEST(TextFonts, InstalledFacesDrawAndAMissingOneDrawsTheDefaultWithOneWarning)
{
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine"));
    // A font of the user's, kept in a sub-folder of the user's font folder as Debian keeps its own.
    const QString userFonts = sandbox.path(QStringLiteral("data/fonts/truetype/vornik"));
    ASSERT_TRUE(QDir().mkpath(userFonts));
    ASSERT_TRUE(QFile::copy(QDir(root).filePath(QStringLiteral("resources/text-face.ttf")),
                            QDir(userFonts).filePath(QStringLiteral("text-face.ttf"))));
    const QString folder = sandbox.path(QStringLiteral("out"));
    const RunResult run =
        sandbox.run({QStringLiteral("render"), QDir(root).filePath(QStringLiteral("system_fonts.qlm")),
                     QStringLiteral("--graph"), QStringLiteral("system_fonts"), QStringLiteral("--od"), folder},
                    toolPath(QStringLiteral("vornik-graph")));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const auto image = [&](const char* output) {
        return readImage(QDir(folder).filePath(QLatin1String(output) + QStringLiteral(".png")));
    };

    // "unnamed" names no font, "family" a family without its style, "book" and "bold" two
    // styles of it, "heavy" a style it lacks, "missing" a face no machine has, "user" the
    // family of the user's font and "packaged" the same file as a resource of the package.
    const struct
    {
        const char* output;
        const char* reference;
        bool same;
    } pairs[] = {
        {"family", "unnamed", true}, {"book", "unnamed", true},  {"missing", "unnamed", true}, {"heavy", "book", true},
        {"bold", "book", false},     {"user", "packaged", true}, {"user", "unnamed", false},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(std::string(pair.output) + (pair.same ? " == " : " != ") + pair.reference);
        const auto drawn = image(pair.output);
        const auto reference = image(pair.reference);
        ASSERT_TRUE(drawn && reference);
        EXPECT_TRUE(hasInk(*drawn));
        EXPECT_EQ(samePixels(*drawn, *reference), pair.same);
    }

    // The face and the style the machine lacks are the run's warnings about fonts, one each,
    // naming the face used.
    const QStringList fontLines = linesWith(run, QStringLiteral("Font \""));
    const QStringList expected = {
        QStringLiteral("[WARNING][Cooker]Font \"Vornik No Such Face\" of node 5 of graph pkg:///system_fonts is not "
                       "installed: the text is drawn in DejaVu Sans Book [1]"),
        QStringLiteral("[WARNING][Cooker]Font \"DejaVu Sans|Heavy\" of node 8 of graph pkg:///system_fonts has no "
                       "style \"Heavy\": the text is drawn in DejaVu Sans Book [1]"),
    };
    EXPECT_EQ(QSet<QString>(fontLines.begin(), fontLines.end()), QSet<QString>(expected.begin(), expected.end()));
    EXPECT_EQ(fontLines.size(), expected.size()) << run.out.toStdString();

    // The scan of the machine's fonts is one line whatever the number of files.
    const QStringList scanLines = linesWith(run, QStringLiteral("[FontDatabase]"));
    ASSERT_EQ(scanLines.size(), 1) << run.out.toStdString();
    EXPECT_TRUE(scanLines[0].contains(QRegularExpression(QStringLiteral(
        "^\\[INFO\\]\\[FontDatabase\\]Read [1-9][0-9]* files of the system's font folders: [1-9][0-9]* font faces$"))))
        << scanLines[0].toStdString();
}

// On a machine without fonts a text node has nothing to draw with: the export of a material
// whose texture holds one fails naming the node, and writes nothing; with the machine's fonts
// the same material exports.
TEST(TextFonts, WithoutAnyFontTheExportFailsNamingTheTextNode)
{
    const VornikSandbox sandbox;
    const QString data = sandbox.copyData(QStringLiteral("e2e/qlm_instances"));
    const auto exportMdle = [&](const QString& out, const QStringList& environment) {
        return sandbox.run(
            environment + QStringList{programPath(), QStringLiteral("qlm-graph-export-mdle"),
                                      QDir(data).filePath(QStringLiteral("text.qlm")), QStringLiteral("--mdl-root-dir"),
                                      QDir(data).filePath(QStringLiteral("mdl")), QStringLiteral("--od"), out,
                                      QStringLiteral("--qlm-graph-url"), QStringLiteral("lettering_material")},
            QStringLiteral("/usr/bin/env"));
    };
    const QString fonts = sandbox.path(QStringLiteral("fonts"));
    const RunResult drawn = exportMdle(fonts, {});
    EXPECT_EQ(drawn.exitCode, 0) << drawn.out.toStdString();
    EXPECT_TRUE(linesWith(drawn, QStringLiteral("font")).filter(QStringLiteral("[WARNING]")).isEmpty())
        << drawn.out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(fonts + QStringLiteral("/text_lettering_material.mdle")));

    // The system's font folders are those below XDG_DATA_DIRS; the sandbox's home holds none.
    const QString none = sandbox.path(QStringLiteral("none"));
    const RunResult failed =
        exportMdle(none, {QStringLiteral("XDG_DATA_DIRS=") + sandbox.path(QStringLiteral("no-data"))});
    EXPECT_EQ(failed.exitCode, 1) << failed.out.toStdString();
    EXPECT_EQ(linesWith(failed, QStringLiteral("[ERROR]"))
                  .filter(QStringLiteral("No font is installed to draw the text of node 1 of graph pkg:///lettering"))
                  .size(),
              1)
        << failed.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(none + QStringLiteral("/text_lettering_material.mdle")));
}
