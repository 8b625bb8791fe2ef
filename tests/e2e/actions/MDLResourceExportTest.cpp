// MDL graphs with package resources through the MDLE export: graphs whose textures, light
// profiles and measured BSDFs resolve are written; a reference that does not resolve stops
// the export with one line naming the graph, the node and the URL.

#include "tests/e2e/support/VornikRun.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

const QString mdleResourceFixtures = QStringLiteral("mdl_resources");

struct Export
{
    const char* package;
    const char* graph;
    const char* brokenUrl; // null: the export succeeds
    const char* errorLine;
    // A file refused by the image codecs' own checks: the one warning that says why.
    const char* refusal = nullptr;
};

void PrintTo(const Export& run, std::ostream* out)
{
    *out << run.package << " " << run.graph;
}

class MDLResourceExport : public ::testing::TestWithParam<Export>
{
protected:
    void SetUp() override { sandbox.copyData(mdleResourceFixtures); }
    VornikSandbox sandbox;
};

TEST_P(MDLResourceExport, WritesTheGraphOrNamesTheBrokenReference)
{
    const Export& e = GetParam();
    const RunResult result = sandbox.run({QStringLiteral("qlm-graph-export-mdle"), mdleResourceFixtures + QLatin1Char('/') + QLatin1String(e.package),
                                          QStringLiteral("--mdl-root-dir"), sandbox.path(mdleResourceFixtures + QStringLiteral("/mdl")),
                                          QStringLiteral("--od"), sandbox.path("out"), QStringLiteral("--qlm-graph-url"),
                                          QLatin1String(e.graph)});
    const QString written = sandbox.path(QStringLiteral("out/%1_%2.mdle").arg(QFileInfo(QLatin1String(e.package)).baseName(),
                                                                              QLatin1String(e.graph)));
    if (!e.brokenUrl) {
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
        EXPECT_TRUE(QFileInfo(written).isFile()) << written.toStdString();
        EXPECT_TRUE(VornikTest::errorLines(result).isEmpty()) << result.out.toStdString();
        return;
    }
    EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(written));
    // One line names the reference; the action's closing "Export failed" follows it.
    const QStringList naming = result.lines().filter(QLatin1String(e.brokenUrl));
    ASSERT_EQ(naming.size(), 1) << result.out.toStdString();
    EXPECT_EQ(naming.first(), QLatin1String(e.errorLine));
    if (e.refusal) {
        EXPECT_EQ(result.lines().filter(QLatin1String(e.refusal)).size(), 1) << result.out.toStdString();
    }
}

const Export exports[] = {
    {"textured.qlm", "texture_constant", nullptr, nullptr},
    {"textured.qlm", "texture_call", nullptr, nullptr},
    {"textured.qlm", "resourced", nullptr, nullptr},
    {"textured.qlm", "empty_reference", nullptr, nullptr},
    // A graph's relative file path is the package folder's: the program runs in the folder above.
    {"textured.qlm", "file_texture", nullptr, nullptr},
    // Sound files that FreeImage's Targa and Radiance loaders overran their buffers on, and a
    // palette of greys (read as 8-bit grey).
    {"textured.qlm", "targa_rows", nullptr, nullptr},
    {"textured.qlm", "radiance_comment", nullptr, nullptr},
    {"textured.qlm", "grey_palette_map", nullptr, nullptr},
    // A BMP of the V5 header, ImageMagick's default, which the system's FreeImage refuses.
    {"textured.qlm", "bmp_v5_map", nullptr, nullptr},
    {"broken.qlm", "wrong_kind", "pkg:///lamp",
     "[ERROR][MDLE Exporter]MDL Graph 'wrong_kind': node 1 refers to the texture 'pkg:///lamp' (the file "
     "'maps/spot.ies'), which does not resolve"},
    {"broken.qlm", "missing_resource_file", "pkg:///lost",
     "[ERROR][MDLE Exporter]MDL Graph 'missing_resource_file': node 1 refers to the texture 'pkg:///lost' (the file "
     "'maps/lost.png'), which does not "
     "resolve"},
    {"broken.qlm", "lying_png", "pkg:///liar",
     "[ERROR][MDLE Exporter]MDL Graph 'lying_png': node 99 refers to the texture 'pkg:///liar' (the file "
     "'hostile/liar.png'), which does not resolve: the image size 100000x100000 is over the bound of 65536 pixels a "
     "side"},
    {"broken.qlm", "packed_psd", "pkg:///packed",
     "[ERROR][MDLE Exporter]MDL Graph 'packed_psd': node 99 refers to the texture 'pkg:///packed' (the file "
     "'hostile/packed.psd'), which does not resolve: damaged PSD row 0 of channel 0",
     "packed.psd' refused: damaged PSD row 0 of channel 0"},
    {"broken.qlm", "exr_bomb", "pkg:///bomb",
     "[ERROR][MDLE Exporter]MDL Graph 'exr_bomb': node 99 refers to the texture 'pkg:///bomb' (the file "
     "'hostile/bomb.exr'), which does not resolve: EXR declares 8192 chunks, more than its 377 bytes can hold",
     "bomb.exr' refused: EXR declares 8192 chunks, more than its 377 bytes can hold"},
    {"broken.qlm", "invalid_deflate", "pkg:///bad_deflate",
     "[ERROR][MDLE Exporter]MDL Graph 'invalid_deflate': node 99 refers to the texture 'pkg:///bad_deflate' (the file "
     "'hostile/invalid-deflate-code.png'), which does "
     "not resolve: FreeImage could not read the PNG file: IDAT: invalid literal/length code"},
    {"broken.qlm", "cut_jpeg_map", "pkg:///cut_jpeg",
     "[ERROR][MDLE Exporter]MDL Graph 'cut_jpeg_map': node 99 refers to the texture 'pkg:///cut_jpeg' (the file "
     "'hostile/cut-scan-declares-16384.jpg'), which does not resolve: JPEG data ends before its end-of-image marker",
     "cut-scan-declares-16384.jpg' refused: JPEG data ends before its end-of-image marker"},
    {"broken.qlm", "cut_dds_map", "pkg:///cut_dds",
     "[ERROR][MDLE Exporter]MDL Graph 'cut_dds_map': node 99 refers to the texture 'pkg:///cut_dds' (the file "
     "'hostile/cut.dds'), which does not resolve: the DDS header declares 4096x4096 pixels, more than the file holds",
     "cut.dds' refused: the DDS header declares 4096x4096 pixels"},
    {"broken.qlm", "damaged_ies", "pkg:///damaged_profile",
     "[ERROR][MDLE Exporter]MDL Graph 'damaged_ies': node 1 refers to the light profile 'pkg:///damaged_profile' (the "
     "file 'hostile/damaged.ies'), which "
     "does not resolve"},
    {"broken.qlm", "damaged_mbsdf", "pkg:///damaged_measurement",
     "[ERROR][MDLE Exporter]MDL Graph 'damaged_mbsdf': node 1 refers to the measured BSDF 'pkg:///damaged_measurement' "
     "(the file 'hostile/damaged.mbsdf'), "
     "which does not resolve"},
    {"broken.qlm", "udim", "pkg:///grid",
     "[ERROR][MDLE Exporter]MDL Graph 'udim': node 1 refers to the texture 'pkg:///grid', a UDIM set of 2 tiles: "
     "writing "
     "its first tile alone would lose the others"},
    {"broken.qlm", "computed_name", "'name'",
     "[ERROR][MDLE Exporter]MDL Graph 'computed_name': node 3 cannot take the value linked to its input 'name': the "
     "name "
     "of a texture must be a string known when the material is written"},
    // The name reaches the texture call only when the instance pushes it into the referenced
    // graph: no stored reference shows it, the evaluated call is what names it.
    {"broken.qlm", "pushed_lost_name", "pkg:///lost",
     "[ERROR][MDLE Exporter]MDL Graph 'named_map': node 3 refers to the texture 'pkg:///lost' (the file "
     "'maps/lost.png'), which does not resolve"},
};

// An exposed string that names the texture of a texture_2d call reaches no argument of the
// material (a texture's name is a literal in MDL): the parameter is left out with one warning.
TEST_F(MDLResourceExport, AnExposedNameOfATextureIsLeftOutWithOneWarning)
{
    const RunResult result = sandbox.run({QStringLiteral("qlm-graph-export-mdle"), mdleResourceFixtures + QStringLiteral("/broken.qlm"),
                                          QStringLiteral("--mdl-root-dir"), sandbox.path(mdleResourceFixtures + QStringLiteral("/mdl")),
                                          QStringLiteral("--od"), sandbox.path("out"), QStringLiteral("--qlm-graph-url"),
                                          QStringLiteral("named_map")});
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_EQ(result.lines().filter(QStringLiteral("[WARNING][MDLE Exporter]")),
              QStringList{"[WARNING][MDLE Exporter]MDL Graph 'named_map': node 3 leaves out the exposed parameter 'file' "
                          "linked to its input 'name': the node makes no call that could take it"})
        << result.out.toStdString();
    EXPECT_TRUE(QFileInfo(sandbox.path("out/broken_named_map.mdle")).isFile());
}

INSTANTIATE_TEST_SUITE_P(MDLResourceExport, MDLResourceExport, ::testing::ValuesIn(exports),
                         [](const ::testing::TestParamInfo<Export>& info) {
                             return std::to_string(info.index) + "_" + info.param.graph;
                         });

} // namespace
