// MDL graphs with package resources through the MDLE export: graphs whose textures, light
// profiles and measured BSDFs resolve are written; a reference that does not resolve stops
// the export with one line naming the graph, the node and the URL.

#include "VornikRun.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// Each row of the table becomes one test: the fixture copies the packages into a sandbox, the
// program exports one graph as an MDLE file, and the exit code, the output folder and the printed
// lines are compared with the row. A null brokenUrl selects the success checks, any other value
// the failure checks. The rows share no files, since the sandbox is a member of the fixture, which
// googletest builds anew for each test.
const QString fixtures = QStringLiteral("mdl_resources");

// One export and its expected outcome. errorLine is read only when brokenUrl is set, and must then
// equal the whole printed line; refusal is matched as a part of a line, and its default lets the
// other rows leave it out.
struct Export
{
    const char* package;
    const char* graph;
    const char* brokenUrl; // null: the export succeeds
    const char* errorLine;
    // A file refused by the image codecs' own checks: the one warning that says why.
    const char* refusal = nullptr;
};

class MDLResourceExport : public ::testing::TestWithParam<Export>
{
protected:
    void SetUp() override { sandbox.copyData(fixtures); }
    VornikSandbox sandbox;
};

TEST_P(MDLResourceExport, WritesTheGraphOrNamesTheBrokenReference)
{
    const Export& e = GetParam();
    // The package path can be relative because the sandbox is also the working folder of the run.
    const RunResult result = sandbox.run({QStringLiteral("qlm-graph-export-mdle"), fixtures + QLatin1Char('/') + QLatin1String(e.package),
                                          QStringLiteral("--mdl-root-dir"), sandbox.path(fixtures + QStringLiteral("/mdl")),
                                          QStringLiteral("--od"), sandbox.path("out"), QStringLiteral("--qlm-graph-url"),
                                          QLatin1String(e.graph)});
    // For example, textured.qlm with the graph resourced gives out/textured_resourced.mdle.
    const QString written = sandbox.path(QStringLiteral("out/%1_%2.mdle").arg(QFileInfo(QLatin1String(e.package)).baseName(),
                                                                              QLatin1String(e.graph)));
    if (!e.brokenUrl) {
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
        EXPECT_TRUE(QFileInfo(written).isFile()) << written.toStdString();
        EXPECT_TRUE(VornikTest::errorLines(result).isEmpty()) << result.out.toStdString();
        return;
    }
    EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
    // A failed export must leave nothing under the output name, not even a partial file.
    EXPECT_FALSE(QFileInfo::exists(written));
    // One line names the reference; the action's closing "Export failed" follows it.
    const QStringList naming = result.lines().filter(QLatin1String(e.brokenUrl));
    // The filter matches substrings, so a second line that mentions the URL fails the case too.
    // This has to be an ASSERT: first() below needs a list that is not empty.
    ASSERT_EQ(naming.size(), 1) << result.out.toStdString();
    EXPECT_EQ(naming.first(), QLatin1String(e.errorLine));
    if (e.refusal)
        EXPECT_EQ(result.lines().filter(QLatin1String(e.refusal)).size(), 1) << result.out.toStdString();
}

const Export exports[] = {
    {"textured.qlm", "texture_constant", nullptr, nullptr},
    {"textured.qlm", "texture_call", nullptr, nullptr},
    {"textured.qlm", "resourced", nullptr, nullptr},
    {"textured.qlm", "empty_reference", nullptr, nullptr},
    {"broken.qlm", "wrong_kind", "pkg:///lamp",
     "[ERROR][MDLE Exporter]MDL Graph 'wrong_kind': node 1 refers to the texture 'pkg:///lamp', which does not resolve"},
    {"broken.qlm", "missing_resource_file", "pkg:///lost",
     "[ERROR][MDLE Exporter]MDL Graph 'missing_resource_file': node 1 refers to the texture 'pkg:///lost', which does not "
     "resolve"},
    {"broken.qlm", "lying_png", "pkg:///liar",
     "[ERROR][MDLE Exporter]MDL Graph 'lying_png': node 99 refers to the texture 'pkg:///liar', which does not resolve"},
    {"broken.qlm", "packed_psd", "pkg:///packed",
     "[ERROR][MDLE Exporter]MDL Graph 'packed_psd': node 99 refers to the texture 'pkg:///packed', which does not resolve",
     "packed.psd' refused: damaged PSD row 0 of channel 0"},
    {"broken.qlm", "exr_bomb", "pkg:///bomb",
     "[ERROR][MDLE Exporter]MDL Graph 'exr_bomb': node 99 refers to the texture 'pkg:///bomb', which does not resolve",
     "bomb.exr' refused: EXR declares 8192 chunks, more than its 377 bytes can hold"},
    {"broken.qlm", "damaged_ies", "pkg:///damaged_profile",
     "[ERROR][MDLE Exporter]MDL Graph 'damaged_ies': node 1 refers to the light profile 'pkg:///damaged_profile', which "
     "does not resolve"},
    {"broken.qlm", "damaged_mbsdf", "pkg:///damaged_measurement",
     "[ERROR][MDLE Exporter]MDL Graph 'damaged_mbsdf': node 1 refers to the measured BSDF 'pkg:///damaged_measurement', "
     "which does not resolve"},
};

INSTANTIATE_TEST_SUITE_P(MDLResourceExport, MDLResourceExport, ::testing::ValuesIn(exports),
                         [](const ::testing::TestParamInfo<Export>& info) {
                             // googletest wants unique names made of letters, digits and
                             // underscores. The index makes them unique, as in 4_wrong_kind for
                             // the fifth row, and the graph names in the table must keep to those
                             // characters.
                             return std::to_string(info.index) + "_" + info.param.graph;
                         });

} // namespace
