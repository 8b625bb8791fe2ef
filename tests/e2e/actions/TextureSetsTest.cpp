// Textures whose file names hold a sequence marker ("<##>") or a uv-tile marker ("<UDIM>"), on
// the module of tests/data/mdl_sequences: module-info finds their files, and the distil reads
// the frame a lookup names and the tile its coordinate lies in, from a folder and from an archive.
#include "tests/e2e/support/ImageFiles.h"
#include "tests/e2e/support/VornikRun.h"
#include "tests/e2e/support/ZipFiles.h"

#include "tests/support/SharedInputs.h"

#include "image/surfaces/Surface.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using VornikTest::errorLines;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

const QString fixtures = QStringLiteral("mdl_sequences");

// The linear RGB of pixel (x, 0) of the map.
std::vector<float> rgbAt(const Zelk::Surfaces::Surface& map, std::uint32_t x)
{
    const auto* pixel = reinterpret_cast<const float*>(map.row(0)) + std::size_t(x) * 4;
    return {pixel[0], pixel[1], pixel[2]};
}

void expectNear(const std::vector<float>& actual, const std::vector<float>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t c = 0; c < expected.size(); ++c)
        EXPECT_NEAR(actual[c], expected[c], 1e-5) << what << " channel " << c;
}

struct SetDistil
{
    const char* graph;
    std::vector<float> left;  // the map's left column
    std::vector<float> right; // and its right one
};

// The diffuse colour of each material, by its left and right texels.
const SetDistil setDistils[] = {
    // The sequence has frames 3 and 12: frame 0, which a lookup without a frame reads, is missing.
    {"first_frame", {0, 0, 0}, {0, 0, 0}},
    {"named_frame", {0, 128 / 255.f, 0}, {0, 128 / 255.f, 0}},
    // first_frame / 16, last_frame / 16, the width of frame 3 / 4.
    {"frame_bounds", {3 / 16.f, 12 / 16.f, 0.5f}, {3 / 16.f, 12 / 16.f, 0.5f}},
    {"missing_frame", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
    // u from 0 to 2: tile 1001, then 1002.
    {"tiles_across", {16 / 255.f, 32 / 255.f, 48 / 255.f}, {96 / 255.f, 112 / 255.f, 128 / 255.f}},
    // Frames 0 and 1 added: frame 1 has no tile 1002.
    {"tiled_sequence", {208 / 255.f, 208 / 255.f, 208 / 255.f}, {24 / 255.f, 24 / 255.f, 24 / 255.f}},
};

// Distils `graph` of `package` over `root` and checks its diffuse colour.
void expectDistil(const VornikSandbox& sandbox, const QString& package, const QString& root, const SetDistil& c)
{
    const QString out = QStringLiteral("maps_") + QLatin1String(c.graph);
    const RunResult result = sandbox.run({QStringLiteral("qlm-graph-distill"), package,
                                          QStringLiteral("--mdl-root-dir"), root, QStringLiteral("--qlm-graph-url"),
                                          QLatin1String(c.graph), QStringLiteral("--target"), QStringLiteral("diffuse"),
                                          QStringLiteral("--size"), QStringLiteral("4"), QStringLiteral("--od"), out});
    ASSERT_EQ(result.exitCode, 0) << c.graph << "\n" << result.out.toStdString();
    EXPECT_EQ(errorLines(result), QStringList()) << c.graph;
    const auto map = readImageAsRgbaFloats(sandbox.path(out + QStringLiteral("/diffuse_color.exr")));
    ASSERT_TRUE(map) << c.graph;
    expectNear(rgbAt(*map, 0), c.left, c.graph);
    expectNear(rgbAt(*map, map->desc.width - 1), c.right, c.graph);
}

} // namespace

TEST(TextureSets, TheDistilReadsTheFrameALookupNamesAndTheTileItsCoordinateLiesIn)
{
    VornikSandbox sandbox;
    sandbox.copyData(fixtures);
    for (const SetDistil& c : setDistils)
        expectDistil(sandbox, fixtures + QStringLiteral("/sequences.qlm"),
                     sandbox.path(fixtures + QStringLiteral("/mdl")), c);
}

// The same module packed into an archive: its frames and tiles are found among its members.
TEST(TextureSets, FramesAndTilesAreFoundInAnArchive)
{
    VornikSandbox sandbox;
    sandbox.copyData(fixtures);
    // The package "frames" of the module "frames.mdl", packed into "frames.mdr".
    const QString folder = sandbox.path(QStringLiteral("frames"));
    ASSERT_TRUE(QDir().rename(sandbox.path(fixtures + QStringLiteral("/mdl/sets")), folder));
    ASSERT_EQ(sandbox.run({QStringLiteral("archive-create"), folder}).exitCode, 0);
    QDir().mkpath(sandbox.path(QStringLiteral("root")));
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/frames.mdr"), sandbox.path(QStringLiteral("root/frames.mdr"))));
    QFile package(sandbox.path(fixtures + QStringLiteral("/sequences.qlm")));
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    const QByteArray text = package.readAll().replace("mdl::sets::frames::", "mdl::frames::frames::");
    QFile archived(sandbox.path(QStringLiteral("archived.qlm")));
    ASSERT_TRUE(archived.open(QIODevice::WriteOnly) && archived.write(text) == text.size());
    archived.close();
    for (const SetDistil& c : setDistils)
        if (QLatin1String(c.graph) == QLatin1String("tiled_sequence") ||
            QLatin1String(c.graph) == QLatin1String("named_frame"))
            expectDistil(sandbox, QStringLiteral("archived.qlm"), sandbox.path(QStringLiteral("root")), c);
}

// module-info names a set by its pattern, found when one of its files is there; a set of which
// no file is there is warned of at each place the module names it, where a conforming compiler
// refuses the module (C298), and the module compiles for both while a file is there.
TEST(TextureSets, ModuleInfoDescribesASetByItsPattern)
{
    VORNIK_NEED_SHARED("mdl-reference/mdl-check", "independent MDL compiler");
    VornikSandbox sandbox;
    sandbox.copyData(fixtures);
    const QString root = sandbox.path(fixtures + QStringLiteral("/mdl"));
    const auto describe = [&] {
        return sandbox.run({QStringLiteral("module-info"), QStringLiteral("--mdl-root-dir"), root,
                            QStringLiteral("--module-path"), QStringLiteral("::sets::frames"), QStringLiteral("--od"),
                            QStringLiteral("info")});
    };
    const auto reference = [&] {
        return sandbox.run({root, QStringLiteral("::sets::frames")},
                           QString::fromStdString(VornikTest::sharedPath("mdl-reference/mdl-check")));
    };
    RunResult result = describe();
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_EQ(VornikTest::linesWith(result, QStringLiteral("[WARNING]")), QStringList());
    EXPECT_EQ(reference().out.trimmed(), QStringLiteral("ok"));
    QFile json(sandbox.path(QStringLiteral("info/mdl__sets__frames.json")));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    EXPECT_TRUE(json.readAll().contains(
        ("\"MI_default_texture_" + root + "/sets/resources/tiled_resource.<##>.<UDIM>.png_linear\"").toUtf8()));

    for (const QString& frame : QDir(root + QStringLiteral("/sets/resources")).entryList({QStringLiteral("flip.*")}))
        ASSERT_TRUE(QFile::remove(root + QStringLiteral("/sets/resources/") + frame));
    result = describe();
    EXPECT_EQ(result.exitCode, 0);
    // "(line,col)" of each line.
    const auto positions = [](const QStringList& lines) {
        QStringList at;
        for (const QString& line : lines)
            at.append(line.section(QStringLiteral("frames.mdl"), 1).section(QLatin1Char(':'), 0, 0));
        return at;
    };
    const QStringList warnings =
        VornikTest::linesWith(result, QStringLiteral(": no frame of resource './resources/flip.<##>.png' found"));
    EXPECT_EQ(warnings.size(), 7) << result.out.toStdString();
    const QStringList refusals = reference().out.split(QLatin1Char('\n')).filter(QStringLiteral("Error C298"));
    EXPECT_EQ(positions(warnings), positions(refusals));
}

// The exports carry every file of a set under the names its pattern finds, and a conforming
// compiler reads the MDLE whole.
TEST(TextureSets, TheExportsCarryEveryFileOfASet)
{
    VORNIK_NEED_SHARED("mdl-reference/mdl-check", "independent MDL compiler");
    VornikSandbox sandbox;
    sandbox.copyData(fixtures);
    const QString package = fixtures + QStringLiteral("/sequences.qlm");
    const QString root = sandbox.path(fixtures + QStringLiteral("/mdl"));
    const QStringList graph{QStringLiteral("--qlm-graph-url"), QStringLiteral("tiled_sequence"),
                            QStringLiteral("--mdl-root-dir"), root};
    const RunResult mdle = sandbox.run(
        QStringList{QStringLiteral("qlm-graph-export-mdle"), package, QStringLiteral("--od"), QStringLiteral("mdle")} +
        graph);
    ASSERT_EQ(mdle.exitCode, 0) << mdle.out.toStdString();
    const QString file = sandbox.path(QStringLiteral("mdle/sequences_tiled_sequence.mdle"));
    EXPECT_EQ(zipMembers(file),
              (QStringList{QStringLiteral("main.mdl"), QStringLiteral("resources/tiled_resource.00.1001.png"),
                           QStringLiteral("resources/tiled_resource.00.1002.png"),
                           QStringLiteral("resources/tiled_resource.01.1001.png")}));
    const RunResult checked = sandbox.run({QStringLiteral("--mdle"), file},
                                          QString::fromStdString(VornikTest::sharedPath("mdl-reference/mdl-check")));
    EXPECT_EQ(checked.out.trimmed(), QStringLiteral("ok")) << checked.out.toStdString() << checked.err.toStdString();

    const RunResult preset = sandbox.run(QStringList{QStringLiteral("qlm-graph-export-preset"), package,
                                                     QStringLiteral("--od"), QStringLiteral("preset")} +
                                         graph);
    ASSERT_EQ(preset.exitCode, 0) << preset.out.toStdString();
    QFile module(sandbox.path(QStringLiteral("preset/tiled_sequence_preset.mdl")));
    ASSERT_TRUE(module.open(QIODevice::ReadOnly));
    EXPECT_TRUE(module.readAll().contains("texture_2d(\"./tiled_resource.<##>.<UDIM>.png\""));
    EXPECT_EQ(QDir(sandbox.path(QStringLiteral("preset")))
                  .entryList({QStringLiteral("tiled_resource.*")}, QDir::Files)
                  .size(),
              3);
}
