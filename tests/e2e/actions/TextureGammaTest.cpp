// The gamma of a package texture is the colour space its resource declares, whatever road the
// texture takes (a texture_2d call of gamma_default, an exposed parameter, an unlinked operand,
// a name linked into a call): "sRGB" gives gamma_srgb, "Linear" gamma_linear, none declared
// gamma_default (whose 8-bit pixels decode as sRGB). A call that states a gamma keeps it, and
// a plain file path declares nothing. The MDLE, preset and package exports write that gamma
// and the distil decodes by it (tests/data/mdl_resources/colour_spaces.qlm: one 8-bit grey 128
// under each colour space).

#include "tests/e2e/support/ExportFixture.h"
#include "tests/e2e/support/ImageFiles.h"
#include "tests/e2e/support/ZipFiles.h"

#include "image/surfaces/Surface.h"

#include <QRegularExpression>

#include <cmath>

using VornikTest::fileBytes;
using VornikTest::RunResult;

namespace {

// Grey 128 decoded: by gamma 2.2, and as it is.
const float srgbGrey = std::pow(128.0f / 255.0f, 2.2f);
const float linearGrey = 128.0f / 255.0f;

struct Road
{
    const char* graph;
    const char* gamma; // the ::tex::gamma_<gamma> of its texture
    float decoded;     // its pixels in the distilled diffuse colour
};

void PrintTo(const Road& road, std::ostream* out)
{
    *out << road.graph;
}

const Road roads[] = {
    {"call_srgb", "srgb", srgbGrey},         {"call_linear", "linear", linearGrey},     {"call_plain", "default", srgbGrey},
    {"exposed_srgb", "srgb", srgbGrey},      {"exposed_linear", "linear", linearGrey}, {"exposed_plain", "default", srgbGrey},
    {"operand_srgb", "srgb", srgbGrey},      {"operand_linear", "linear", linearGrey}, {"operand_plain", "default", srgbGrey},
    {"name_srgb", "srgb", srgbGrey},         {"name_linear", "linear", linearGrey},     {"name_plain", "default", srgbGrey},
    {"call_stated", "linear", linearGrey},   {"file_path", "default", srgbGrey},
};

// The gammas of the texture literals of MDL text, in order ("default" where none is given).
QStringList textureGammas(const QString& text)
{
    static const QRegularExpression literal(
        QStringLiteral("texture_2d\\(\\s*\"[^\"]*\"\\s*(?:,\\s*(?:::)?tex::gamma_(\\w+))?"));
    QStringList gammas;
    for (const QRegularExpressionMatch& match : literal.globalMatch(text))
        gammas << (match.captured(1).isEmpty() ? QStringLiteral("default") : match.captured(1));
    return gammas;
}

class TextureGamma : public VornikTest::ExportFixture, public ::testing::WithParamInterface<Road>
{
protected:
    TextureGamma() : ExportFixture(QStringLiteral("mdl_resources")) {}
};

TEST_P(TextureGamma, ExportsWriteTheDeclaredGammaAndTheDistilDecodesByIt)
{
    const Road& road = GetParam();
    const QString graph = QLatin1String(road.graph);
    const QStringList expected{QLatin1String(road.gamma)};

    const RunResult mdle = runExport("qlm-graph-export-mdle", QStringLiteral("colour_spaces.qlm"), graph, sandbox.path("mdle"));
    ASSERT_EQ(mdle.exitCode, 0) << mdle.out.toStdString();
    unzip(sandbox.path(QStringLiteral("mdle/colour_spaces_%1.mdle").arg(graph)), sandbox.path("unpacked"));
    EXPECT_EQ(textureGammas(QString::fromUtf8(fileBytes(sandbox.path("unpacked/main.mdl")))), expected) << "MDLE";

    const RunResult preset = runExport("qlm-graph-export-preset", QStringLiteral("colour_spaces.qlm"), graph, sandbox.path("preset"));
    ASSERT_EQ(preset.exitCode, 0) << preset.out.toStdString();
    EXPECT_EQ(textureGammas(QString::fromUtf8(fileBytes(sandbox.path(QStringLiteral("preset/%1_preset.mdl").arg(graph))))),
              expected)
        << "preset";

    const RunResult distil = runExport("qlm-graph-distill", QStringLiteral("colour_spaces.qlm"), graph, sandbox.path("maps"));
    ASSERT_EQ(distil.exitCode, 0) << distil.out.toStdString();
    const auto colour = readImageAsRgbaFloats(sandbox.path("maps/base_color.exr"));
    ASSERT_TRUE(colour) << distil.out.toStdString();
    const auto* pixel = reinterpret_cast<const float*>(colour->row(colour->desc.height / 2)) + colour->desc.width / 2 * 4;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(pixel[c], road.decoded, 1e-3) << "distil, channel " << c;
}

INSTANTIATE_TEST_SUITE_P(TextureGamma, TextureGamma, ::testing::ValuesIn(roads),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.graph); });

// The package's module holds every road's material; each has the gamma of its road.
class TextureGammaModule : public VornikTest::ExportFixture
{
protected:
    TextureGammaModule() : ExportFixture(QStringLiteral("mdl_resources")) {}
};

TEST_F(TextureGammaModule, ThePackageModuleWritesEachMaterialsDeclaredGamma)
{
    const RunResult result = runExport("qlm-pkg-export", QStringLiteral("colour_spaces.qlm"), QString(), sandbox.path("module"));
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    const QString module = QString::fromUtf8(fileBytes(sandbox.path("module/colour_spaces.mdl")));
    static const QRegularExpression declaration(QStringLiteral("export material (\\w+)\\s*\\("));
    std::vector<std::pair<QString, qsizetype>> materials;
    for (const QRegularExpressionMatch& match : declaration.globalMatch(module))
        materials.emplace_back(match.captured(1), match.capturedStart());
    ASSERT_EQ(materials.size(), std::size(roads)) << module.toStdString();
    for (std::size_t i = 0; i < materials.size(); ++i) {
        const qsizetype end = i + 1 < materials.size() ? materials[i + 1].second : module.size();
        const QString text = module.mid(materials[i].second, end - materials[i].second);
        const auto road = std::find_if(std::begin(roads), std::end(roads),
                                       [&](const Road& r) { return materials[i].first == QLatin1String(r.graph); });
        ASSERT_NE(road, std::end(roads)) << materials[i].first.toStdString();
        EXPECT_EQ(textureGammas(text), QStringList{QLatin1String(road->gamma)}) << road->graph;
    }
}

} // namespace
