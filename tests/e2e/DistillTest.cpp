// qlm-graph-distill on the packages of tests/data/mdl_export: the maps it writes (names,
// 16 x 16 constant images holding the distilled values), its refusals and their exit codes.

#include "VornikRun.h"

#include "image/FreeimageSurfaceCodecFactory.h"
#include "image/Surface.h"
#include "image/SurfaceCodecManager.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using VornikTest::containsInOrder;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// Serves both as the name of the data set to copy and as the prefix of the package path, which is
// passed relative to the run's working folder.
const QString fixtures = QStringLiteral("mdl_export");

// A written map of size x size pixels all holding the value; a map without value is not read.
struct Map
{
    // File name alone, without a folder; the tests join it to the output folder.
    const char* file;
    // Width and height in pixels, compared only when the map is read back, so rows without a value
    // leave it 0.
    std::uint32_t size;
    // One float per channel, so its length also fixes the expected pixel format: one for
    // PF_LUM32F, four for PF_RGBA32F.
    std::vector<float> value;
};

// One run of the action and all that is expected of it. The test compares the whole output folder
// with the row, so a map missing from the row fails as surely as one that was not written.
struct Distill
{
    const char* package;
    const char* graph;
    const char* target; // null: the option is left out
    // Output lines expected in this order; empty where the maps and the exit code say enough.
    std::vector<const char*> lines;
    int exitCode;
    std::vector<Map> maps;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Distill. A null target is replaced because streaming a null char pointer is undefined.
void PrintTo(const Distill& run, std::ostream* out)
{
    *out << run.package << " " << run.graph << " " << (run.target ? run.target : "<none>");
}

// The image read back; its pixels must all hold the first pixel's channels.
std::vector<float> uniformChannels(const QString& path, std::uint32_t size, std::string& problem)
{
    // The codec manager is shared by the process while this function runs once per map read, so
    // the factory is added only on the first call.
    static std::once_flag registered;
    std::call_once(registered, [] {
        Zelk::Image::Codec::SurfaceCodecManager::instance()->addFactory(
            QSharedPointer<Zelk::Image::Codec::SurfaceCodecFactory>(new Zelk::Image::Codec::FreeimageSurfaceCodecFactory({})));
    });
    const auto surface = Zelk::Image::Codec::SurfaceCodecManager::instance()->load(path, nullptr);
    if (!surface || !surface->hasPixels()) {
        problem = "unreadable";
        return {};
    }
    // Reading goes on after a wrong size, so the caller still gets the channels to compare; a
    // later problem replaces this text.
    if (surface->desc.width != size || surface->desc.height != size)
        problem = "of another size";
    // Compared as floats: a constant map is written in a float format.
    Zelk::Surfaces::Surface floats;
    const auto format = surface->desc.pixelFormat;
    const unsigned channels = format == Zelk::Surfaces::PF_LUM32F ? 1 : format == Zelk::Surfaces::PF_RGB32F ? 3
                              : format == Zelk::Surfaces::PF_RGBA32F                                    ? 4
                                                                                                        : 0;
    // Returning here also protects the loops below, which take an index modulo the channel count
    // and read the rows as floats.
    if (channels == 0) {
        problem = "not a float format";
        return {};
    }
    const auto* first = reinterpret_cast<const float*>(surface->row(0));
    const std::vector<float> value(first, first + channels);
    // Each row is fetched by its own pointer, so nothing is assumed about padding between rows.
    // With four channels, float 5 of a row is the second pixel's green and is compared with
    // value[1].
    for (std::uint32_t y = 0; y < surface->desc.height; ++y) {
        const auto* row = reinterpret_cast<const float*>(surface->row(y));
        for (std::uint32_t i = 0; i < surface->desc.width * channels; ++i)
            if (row[i] != value[i % channels])
                problem = "not uniform";
    }
    return value;
}

class DistillAction : public ::testing::TestWithParam<Distill>
{
};

TEST_P(DistillAction, writesTheBakedMapsOfItsTarget)
{
    const Distill& run = GetParam();
    VornikSandbox sandbox;
    sandbox.copyData(fixtures);
    // A relative output folder lands under the working folder.
    QStringList arguments{QStringLiteral("qlm-graph-distill"), fixtures + QLatin1Char('/') + QLatin1String(run.package),
                          QStringLiteral("--mdl-root-dir"), sandbox.path(fixtures + QStringLiteral("/mdl")),
                          QStringLiteral("--od"), QStringLiteral("maps"), QStringLiteral("--qlm-graph-url"),
                          QString::fromUtf8(run.graph)};
    // Without the option the program picks its own target, which the row with a null target
    // expects to be ue4.
    if (run.target)
        arguments << QStringLiteral("--target") << QString::fromUtf8(run.target);
    const RunResult result = sandbox.run(arguments);

    QStringList expected;
    for (const char* line : run.lines)
        expected.append(QString::fromUtf8(line));
    // Cuts whatever follows "QLM Package loaded" on its line, so that the rows can expect the
    // fixed beginning alone.
    const QStringList lines = result.lines().replaceInStrings(
        QRegularExpression(QStringLiteral("^(\\[INFO\\]\\[App\\]QLM Package loaded).*")), QStringLiteral("\\1"));
    EXPECT_TRUE(containsInOrder(lines, expected)) << result.out.toStdString();
    EXPECT_EQ(result.exitCode, run.exitCode);

    QStringList files;
    for (const Map& map : run.maps) {
        files.append(QString::fromLatin1(map.file));
        const QString path = sandbox.path(QStringLiteral("maps/") + QLatin1String(map.file));
        EXPECT_TRUE(result.lines().contains("[INFO][App]Baked texture saved to '" + path + "'")) << map.file;
        // Such a map has still had its log line checked, and its name counts in the folder listing
        // below.
        if (map.value.empty())
            continue;
        std::string problem;
        // The comparison is exact, which works because the expected values, such as 0.375, are
        // sums of powers of two that binary floats hold without rounding. This call also fills the
        // problem checked next.
        EXPECT_EQ(uniformChannels(path, map.size, problem), map.value) << map.file;
        EXPECT_EQ(problem, "") << map.file;
    }
    // entryList returns names sorted, so the expected ones must be too. For a row without maps
    // both lists are empty, even if the folder was never created.
    files.sort();
    EXPECT_EQ(QDir(sandbox.path(QStringLiteral("maps"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              files);
}

// An unknown target or graph is logged as an error yet exits with 0, while a graph that cannot be
// evaluated exits with 1; none of the three leaves a map.
const Distill runs[] = {
    // Already in the target's form: the maps hold the graph's constants (colours read back
    // with an opaque alpha).
    {"distill.qlm", "coated", "diffuse_glossy", {}, 0,
     {{"diffuse_color.exr", 16, {0.25f, 0.5f, 0.75f, 1.0f}},
      {"glossy_color.exr", 16, {0.125f, 0.375f, 0.625f, 1.0f}},
      {"glossy_roughness.exr", 16, {0.375f}},
      {"glossy_weight.exr", 16, {0.625f}}}},
    {"distill.qlm", "coated", nullptr, {"[INFO][App]  Target: ue4"}, 0,
     {{"base_color.exr", 0, {}},
      {"clearcoat_normal.exr", 1024, {0.5f, 0.5f, 1.0f, 1.0f}},
      {"clearcoat_roughness.exr", 0, {}},
      {"clearcoat_weight.exr", 0, {}},
      {"metallic.exr", 0, {}},
      {"normal.exr", 1024, {0.5f, 0.5f, 1.0f, 1.0f}},
      {"opacity.exr", 16, {1.0f}},
      {"roughness.exr", 0, {}},
      {"specular.exr", 0, {}}}},
    {"distill.qlm", "coated", "diffuse", {}, 0, {{"diffuse_color.exr", 0, {}}, {"diffuse_roughness.exr", 0, {}}}},
    // Targets are told apart only after the evaluation, case-sensitively.
    {"distill.qlm", "coated", "UE4", {"[INFO][App]QLM Package loaded", "[ERROR][App]Unknown distillation target 'UE4'"}, 0, {}},
    {"distill.qlm", "nothing/here", "ue4", {"[INFO][App]QLM Package loaded", "[ERROR][App]Fail to find MDL Graph from relative path 'nothing/here'"}, 0, {}},
    {"failures.qlm", "qlm_instance", nullptr,
     {"[INFO][App]QLM Package loaded", "[ERROR][App]MDL Graph 'qlm_instance': node 1 instances the QLM graph 'pkg:///noise', which this build cannot evaluate yet"}, 1, {}},
};

TEST(DistillActionOutput, anUnwritableFolderFailsEachMapButNotTheRun)
{
    VornikSandbox sandbox;
    sandbox.copyData(fixtures);
    // A file stands where the output folder should be.
    sandbox.makeFile(QStringLiteral("maps"));
    const RunResult result = sandbox.run({"qlm-graph-distill", fixtures + "/distill.qlm", "--mdl-root-dir",
                                          sandbox.path(fixtures + "/mdl"), "--od", "maps", "--qlm-graph-url", "coated",
                                          "--target", "diffuse"});
    EXPECT_EQ(result.exitCode, 0);
    // Both messages are required, which shows that the first failed save does not stop the second.
    for (const char* map : {"diffuse_color.exr", "diffuse_roughness.exr"})
        EXPECT_TRUE(result.lines().contains("[ERROR][App]Fail to save baked texture to '" + sandbox.path("maps/") + map + "'"))
            << result.out.toStdString();
    // The blocking file must survive the run and not be replaced by a folder.
    EXPECT_TRUE(QFileInfo(sandbox.path("maps")).isFile());
}

INSTANTIATE_TEST_SUITE_P(Distill, DistillAction, ::testing::ValuesIn(runs),
                         [](const ::testing::TestParamInfo<Distill>& info) {
                             // The index keeps names unique when rows share a graph and target, as
                             // GoogleTest requires.
                             std::string name = std::to_string(info.index) + "_" + info.param.graph + "_"
                                                + (info.param.target ? info.param.target : "default");
                             // GoogleTest test names take only letters, digits and underscores:
                             // row 4 becomes "4_nothing_here_ue4". The cast matters because
                             // isalnum is undefined for negative values.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
