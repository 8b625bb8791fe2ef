// qlm-graph-distill on the packages of tests/data/mdl_export: the maps it writes (names,
// 16 x 16 constant images holding the distilled values, 1024 x 1024 textures), its refusals
// and their exit codes.

#include "tests/e2e/support/ImageFiles.h"
#include "tests/e2e/support/VornikRun.h"

#include "image/surfaces/Surface.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using VornikTest::containsInOrder;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

const QString distillFixtures = QStringLiteral("mdl_export");

// A written map of size x size pixels all holding the value (one entry per channel); a map of
// size 0 is not read, one without value is only measured.
struct Map
{
    const char* file;
    std::uint32_t size;
    std::vector<float> value;
};

struct Distill
{
    const char* package;
    const char* graph;
    const char* target; // null: the option is left out
    std::vector<const char*> lines;
    int exitCode;
    std::vector<Map> maps;
};

void PrintTo(const Distill& run, std::ostream* out)
{
    *out << run.package << " " << run.graph << " " << (run.target ? run.target : "<none>");
}

// Channels of a float format; 0 for any other.
unsigned floatChannels(Zelk::Surfaces::SurfaceFormat format)
{
    return format == Zelk::Surfaces::PF_LUM32F    ? 1
           : format == Zelk::Surfaces::PF_RGB32F  ? 3
           : format == Zelk::Surfaces::PF_RGBA32F ? 4
                                                  : 0;
}

// The float channels of pixel (x, y), x from the left, y from the top row.
std::vector<float> pixelAt(const Zelk::Surfaces::Surface& surface, std::uint32_t x, std::uint32_t y)
{
    const unsigned channels = floatChannels(surface.desc.pixelFormat);
    const auto* pixel = reinterpret_cast<const float*>(surface.row(y)) + std::size_t(x) * channels;
    return {pixel, pixel + channels};
}

// The image read back; its pixels must all hold the first pixel's channels.
std::vector<float> uniformChannels(const QString& path, std::uint32_t size, std::string& problem)
{
    const auto surface = readImage(path);
    if (!surface) {
        problem = "unreadable";
        return {};
    }
    if (surface->desc.width != size || surface->desc.height != size)
        problem = "of another size";
    // Compared as floats: a constant map is written in a float format.
    const unsigned channels = floatChannels(surface->desc.pixelFormat);
    if (channels == 0) {
        problem = "not a float format";
        return {};
    }
    const std::vector<float> value = pixelAt(*surface, 0, 0);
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
    sandbox.copyData(distillFixtures);
    // A relative output folder lands under the working folder.
    QStringList arguments{QStringLiteral("qlm-graph-distill"), distillFixtures + QLatin1Char('/') + QLatin1String(run.package),
                          QStringLiteral("--mdl-root-dir"), sandbox.path(distillFixtures + QStringLiteral("/mdl")),
                          QStringLiteral("--od"), QStringLiteral("maps"), QStringLiteral("--qlm-graph-url"),
                          QString::fromUtf8(run.graph)};
    if (run.target)
        arguments << QStringLiteral("--target") << QString::fromUtf8(run.target);
    const RunResult result = sandbox.run(arguments);

    QStringList expected;
    for (const char* line : run.lines)
        expected.append(QString::fromUtf8(line));
    const QStringList lines = result.lines().replaceInStrings(
        QRegularExpression(QStringLiteral("^(\\[INFO\\]\\[App\\]QLM Package loaded).*")), QStringLiteral("\\1"));
    EXPECT_TRUE(containsInOrder(lines, expected)) << result.out.toStdString();
    EXPECT_EQ(result.exitCode, run.exitCode);

    QStringList files;
    for (const Map& map : run.maps) {
        files.append(QString::fromLatin1(map.file));
        const QString path = sandbox.path(QStringLiteral("maps/") + QLatin1String(map.file));
        EXPECT_TRUE(result.lines().contains("[INFO][App]Baked texture saved to '" + path + "'")) << map.file;
        if (map.size == 0)
            continue;
        if (map.value.empty()) {
            const auto surface = readImage(path);
            ASSERT_TRUE(surface) << map.file;
            EXPECT_EQ(surface->desc.width, map.size) << map.file;
            EXPECT_EQ(surface->desc.height, map.size) << map.file;
            continue;
        }
        std::string problem;
        EXPECT_EQ(uniformChannels(path, map.size, problem), map.value) << map.file;
        EXPECT_EQ(problem, "") << map.file;
    }
    // Beside the maps a run wrote, the record of what it wrote.
    if (run.exitCode == 0)
        files.append(QStringLiteral(".vornik-distill"));
    files.sort();
    EXPECT_EQ(QDir(sandbox.path(QStringLiteral("maps"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              files);
}

const Distill runs[] = {
    // Already in the target's form: the maps hold the graph's constants (colours read back
    // with an opaque alpha).
    {"distill.qlm", "coated", "diffuse_glossy", {}, 0,
     {{"diffuse_color.exr", 16, {0.25f, 0.5f, 0.75f, 1.0f}},
      {"glossy_color.exr", 16, {0.125f, 0.375f, 0.625f, 1.0f}},
      {"glossy_roughness.exr", 16, {0.375f}},
      {"glossy_weight.exr", 16, {0.625f}}}},
    // ue4 takes the paths the distilled material has: a Fresnel coat is the specular over the
    // diffuse base colour; no clear coat anywhere; the normal layer's normal is a constant.
    {"distill.qlm", "coated", nullptr, {"[INFO][App]  Target: ue4"}, 0,
     {{"base_color.exr", 16, {0.25f, 0.5f, 0.75f, 1.0f}},
      {"metallic.exr", 16, {0.0f}},
      {"normal.exr", 16, {0.5f, 0.5f, 1.0f, 1.0f}},
      {"opacity.exr", 16, {1.0f}},
      {"roughness.exr", 16, {0.375f}},
      {"specular.exr", 16, {0.625f}}}},
    // The diffuse target folds the coat in: its tint by weight x 0.04 (the values are held
    // against the reference distiller's elsewhere), its roughness.
    {"distill.qlm", "coated", "diffuse", {}, 0, {{"diffuse_color.exr", 16, {}}, {"diffuse_roughness.exr", 16, {0.375f}}}},
    // The texture lookup bakes the tint as a texture; the pattern itself is checked below. A
    // purely diffuse material has no metallic, specular or roughness path.
    {"distill.qlm", "textured", nullptr, {}, 0,
     {{"base_color.exr", 1024, {}}, {"normal.exr", 16, {0.5f, 0.5f, 1.0f, 1.0f}}, {"opacity.exr", 16, {1.0f}}}},
    {"distill.qlm", "textured", "diffuse", {}, 0, {{"diffuse_color.exr", 1024, {}}, {"diffuse_roughness.exr", 16, {0.0f}}}},
    {"distill.qlm", "cutout", "ue4", {}, 0,
     {{"base_color.exr", 16, {0.25f, 0.5f, 0.75f, 1.0f}}, {"normal.exr", 16, {}}, {"opacity.exr", 16, {0.25f}}}},
    // A lone metal: a GGX of its tint, metallic the table's constant 1.
    {"distill.qlm", "metal", "ue4", {}, 0,
     {{"base_color.exr", 16, {0.75f, 0.5f, 0.25f, 1.0f}},
      {"metallic.exr", 16, {1.0f}},
      {"normal.exr", 16, {}},
      {"opacity.exr", 16, {1.0f}},
      {"roughness.exr", 16, {0.125f}}}},
    {"distill.qlm", "metal", "diffuse", {}, 0,
     {{"diffuse_color.exr", 16, {0.75f, 0.5f, 0.25f, 1.0f}}, {"diffuse_roughness.exr", 16, {0.125f}}}},
    // Targets are told apart case-sensitively.
    {"distill.qlm", "coated", "UE4", {"[ERROR][App]Unknown distillation target 'UE4': the targets are diffuse, diffuse_glossy and ue4"}, 1, {}},
    // A graph that is not there, or not one a material can be distilled from, fails the run.
    {"distill.qlm", "nothing/here", "ue4", {"[INFO][App]QLM Package loaded", "[ERROR][App]Fail to find MDL Graph from relative path 'nothing/here': the package's MDL graphs are 'coated', "
      "'textured', 'flat_normal', 'tilted_normal', 'cutout', 'metal', 'textured_graph'"}, 1, {}},
    {"failures.qlm", "noise", nullptr,
     {"[INFO][App]QLM Package loaded", "[ERROR][App]Fail to find MDL Graph from relative path 'noise': it names a compositing graph; the package's MDL graphs are "
      "'no_root', 'constant_root', 'qlm_instance', 'texture_constant', 'texture_call', 'texture_operand', 'empty_texture_operand', 'link_cycle', 'unknown_definition', 'empty_node', 'loop/ping', 'loop/pong', 'hollow_instance', 'unconnected_extras', 'df_parameter', 'varying_uniform', 'varying_body', 'same_name', 'varying_uniform_direct'"}, 1, {}},
    // A material that does not compile is not distilled.
    {"failures.qlm", "varying_body", nullptr,
     {"[INFO][App]QLM Package loaded",
      "[ERROR][App]Fail to distill material from MDL Graph 'varying_body': it does not compile: Cannot compile "
      "'::studio::plastic': a varying value for the uniform parameter 'roughness' of '::studio::plastic'."}, 1, {}},
    {"failures.qlm", "no_root", nullptr, {"[INFO][App]QLM Package loaded", "[ERROR][App]No root node defined in MDL Graph 'no_root'"}, 1, {}},
    {"failures.qlm", "constant_root", nullptr,
     {"[INFO][App]QLM Package loaded", "[ERROR][App]Fail to get MDL definition instance from root node of MDL Graph 'constant_root': "
      "node 1 is a constant: a value, not an instance of an MDL definition"}, 1, {}},
    {"failures.qlm", "qlm_instance", nullptr,
     {"[INFO][App]QLM Package loaded", "[ERROR][App]MDL Graph 'qlm_instance': node 1 instances the QLM graph 'pkg:///noise', which has no rendered result: the cook failed: Cannot find outputs to cook"}, 1, {}},
};

// An output folder that cannot be made fails the run once, with the system's reason; with the
// folder there, every map is tried, and the run's last error line says how many were lost.
TEST(DistillActionOutput, mapsThatFailToSaveFailTheRun)
{
    VornikSandbox sandbox;
    sandbox.copyData(distillFixtures);
    // A file stands where the output folder should be.
    sandbox.makeFile(QStringLiteral("maps"));
    const QStringList arguments{"qlm-graph-distill", distillFixtures + "/distill.qlm", "--mdl-root-dir",
                                sandbox.path(distillFixtures + "/mdl"), "--qlm-graph-url", "coated", "--target", "diffuse"};
    const RunResult result = sandbox.run(arguments + QStringList{"--od", "maps"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(VornikTest::errorLines(result),
              QStringList({QStringLiteral("[ERROR][App]Fail To Create Output Directory"),
                           "[ERROR][App]'" + sandbox.path("maps") + "': Not a directory"}))
        << result.out.toStdString();
    EXPECT_TRUE(QFileInfo(sandbox.path("maps")).isFile());

    // One map cannot be put in place, a folder standing where the roughness map goes: none is,
    // and the run's last line names that one.
    ASSERT_TRUE(QDir().mkpath(sandbox.path(QStringLiteral("partial/diffuse_roughness.exr"))));
    const RunResult partial = sandbox.run(arguments + QStringList{"--od", "partial"});
    EXPECT_EQ(partial.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("partial/diffuse_color.exr")));
    const QStringList errors = VornikTest::errorLines(partial);
    ASSERT_FALSE(errors.isEmpty()) << partial.out.toStdString();
    EXPECT_EQ(errors.back(), "[ERROR][App]Cannot write '" + sandbox.path("partial/diffuse_roughness.exr") + "': Is a directory")
        << partial.out.toStdString();
}

// The maps are written into the run's stage, ".vornik-stage-<pid>_<random>": a run removes
// the stages that runs killed before it left, and leaves that of a run still going and a file
// of the user's named like a stage.
TEST(DistillActionOutput, aSaveRemovesTheLeftoversOfDeadSavesOnly)
{
    VornikSandbox sandbox;
    sandbox.copyData(distillFixtures);
    // No process has an id above the kernel's largest.
    const QString dead = QStringLiteral("maps/.vornik-stage-99999999_Ab3dEf");
    const QString live = QStringLiteral("maps/.vornik-stage-%1_Ab3dEf").arg(QCoreApplication::applicationPid());
    sandbox.makeStage(dead, {QStringLiteral("diffuse_color.exr")});
    sandbox.makeLiveStage(live);
    const QString lookalike = QStringLiteral("maps/.vornik-stage-99999999_user");
    sandbox.makeFile(lookalike);
    const RunResult result = sandbox.run({"qlm-graph-distill", distillFixtures + "/distill.qlm", "--mdl-root-dir",
                                          sandbox.path(distillFixtures + "/mdl"), "--od", "maps", "--qlm-graph-url", "coated",
                                          "--target", "diffuse"});
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    QStringList files = QDir(sandbox.path(QStringLiteral("maps"))).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    EXPECT_EQ(files, (QStringList{".vornik-distill", QFileInfo(lookalike).fileName(), "diffuse_color.exr",
                                  "diffuse_roughness.exr"}));
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(dead)));
    EXPECT_TRUE(QFileInfo::exists(sandbox.path(live)));
}

// The tint map of a textured material shows the texture's quadrants the right way up: red and
// green on the top row of the image, blue and white below (clamped, so the corners are exact).
// "textured" samples a file texture inside its module's body, "textured_graph" a package
// resource through a texture constant and a ::base::file_texture node of the graph. A size of
// 100 (`--size`) is baked in bands of which the last is short.
TEST(DistillActionOutput, aTextureIsBakedUpright)
{
    const std::vector<float> red{1, 0, 0}, green{0, 1, 0}, blue{0, 0, 1}, white{1, 1, 1};
    struct Run
    {
        const char* graph;
        const char* target;
        const char* file;
        std::uint32_t size;
    };
    const Run runs[] = {{"textured", "ue4", "base_color.exr", 1024},
                        {"textured", "diffuse", "diffuse_color.exr", 1024},
                        {"textured_graph", "ue4", "base_color.exr", 1024},
                        {"textured", "ue4", "base_color.exr", 100}};
    for (const auto& [graph, target, file, size] : runs) {
        SCOPED_TRACE(std::string(graph) + " " + target + " " + std::to_string(size));
        VornikSandbox sandbox;
        sandbox.copyData(distillFixtures);
        QStringList arguments{"qlm-graph-distill",
                              distillFixtures + "/distill.qlm",
                              "--mdl-root-dir",
                              sandbox.path(distillFixtures + "/mdl"),
                              "--od",
                              "maps",
                              "--qlm-graph-url",
                              graph,
                              "--target",
                              target};
        if (size != 1024)
            arguments << "--size" << QString::number(size);
        const RunResult result = sandbox.run(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
        const auto surface = readImage(sandbox.path(QStringLiteral("maps/") + QLatin1String(file)));
        ASSERT_TRUE(surface) << result.out.toStdString();
        ASSERT_NE(floatChannels(surface->desc.pixelFormat), 0u);
        ASSERT_EQ(surface->desc.width, size);
        ASSERT_EQ(surface->desc.height, size);
        // At positions of a 1024 x 1024 map.
        const auto colour = [&](std::uint32_t x, std::uint32_t y) {
            std::vector<float> channels = pixelAt(*surface, x * size / 1024, y * size / 1024);
            channels.resize(3);
            return channels;
        };
        EXPECT_EQ(colour(10, 5), red);
        EXPECT_EQ(colour(1000, 90), green);
        EXPECT_EQ(colour(100, 1018), blue);
        EXPECT_EQ(colour(1023, 1023), white);
    }
}

// A size that is no whole number from 1 to 16384 fails the run before the package is read.
TEST(DistillActionOutput, aSizeOutOfRangeFailsBeforeAnythingIsRead)
{
    for (const char* size : {"0", "16385", "-4", "12x", "", " 512", "+8"}) {
        SCOPED_TRACE(size);
        VornikSandbox sandbox;
        sandbox.copyData(distillFixtures);
        const RunResult result = sandbox.run({"qlm-graph-distill", distillFixtures + "/distill.qlm", "--mdl-root-dir",
                                              sandbox.path(distillFixtures + "/mdl"), "--od", "maps", "--qlm-graph-url",
                                              "textured", "--size", size});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.lines().contains(
            QStringLiteral("[ERROR][App]Invalid bake size '%1': the size is a whole number of texels from 1 to 16384")
                .arg(QString::fromUtf8(size))))
            << result.out.toStdString();
        EXPECT_FALSE(result.out.contains("QLM Package loaded")) << result.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(sandbox.path("maps/base_color.exr")));
    }
}

// A tangent-space normal map is decoded from [0, 1] to [-1, 1]: a flat map bakes the surface's
// own normal (0.5, 0.5, 1), a map tilted 30 degrees towards +u bakes that tilt, both within
// the 8-bit rounding of the maps. Each map holds one value, so it is written 16 x 16.
TEST(DistillActionOutput, aNormalMapBakesTheNormalItEncodes)
{
    const std::pair<const char*, std::vector<float>> runs[] = {
        {"flat_normal", {0.5f, 0.5f, 1.0f}},
        {"tilted_normal", {0.75f, 0.5f, 0.9330127f}},
    };
    for (const auto& [graph, expected] : runs) {
        SCOPED_TRACE(graph);
        VornikSandbox sandbox;
        sandbox.copyData(distillFixtures);
        const RunResult result = sandbox.run({"qlm-graph-distill", distillFixtures + "/distill.qlm", "--mdl-root-dir",
                                              sandbox.path(distillFixtures + "/mdl"), "--od", "maps", "--qlm-graph-url", graph,
                                              "--target", "ue4"});
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
        const auto surface = readImage(sandbox.path(QStringLiteral("maps/normal.exr")));
        ASSERT_TRUE(surface) << result.out.toStdString();
        ASSERT_GE(floatChannels(surface->desc.pixelFormat), 3u);
        EXPECT_EQ(surface->desc.width, 16u);
        EXPECT_EQ(surface->desc.height, 16u);
        for (const auto& [x, y] : {std::pair<std::uint32_t, std::uint32_t>{0, 0}, {7, 11}, {15, 15}}) {
            const std::vector<float> normal = pixelAt(*surface, x, y);
            for (std::size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(normal[c], expected[c], 2.5 / 255) << "channel " << c << " at " << x << "," << y;
        }
    }
}

// Two packages with a graph "coated" at the same path, distilled one after the other into the
// same folder: the files of the later run replace those of the earlier one.
TEST(DistillActionOutput, aLaterPackageReplacesTheMapsOfAnEarlierOne)
{
    VornikSandbox sandbox;
    sandbox.copyData(distillFixtures);
    for (const char* package : {"distill.qlm", "distill_over.qlm"}) {
        const RunResult result = sandbox.run({"qlm-graph-distill", distillFixtures + "/" + package, "--mdl-root-dir",
                                              sandbox.path(distillFixtures + "/mdl"), "--od", "maps", "--qlm-graph-url", "coated",
                                              "--target", "diffuse_glossy"});
        EXPECT_EQ(result.exitCode, 0) << package;
        EXPECT_EQ(result.lines().filter(QStringLiteral("Baked texture saved to")).size(), 4) << result.out.toStdString();
    }
    const std::pair<const char*, std::vector<float>> later[] = {
        {"diffuse_color.exr", {0.75f, 0.5f, 0.25f, 1.0f}},
        {"glossy_color.exr", {0.625f, 0.375f, 0.125f, 1.0f}},
        {"glossy_roughness.exr", {0.5f}},
        {"glossy_weight.exr", {0.25f}},
    };
    for (const auto& [file, value] : later) {
        std::string problem;
        EXPECT_EQ(uniformChannels(sandbox.path(QStringLiteral("maps/") + QLatin1String(file)), 16, problem), value) << file;
        EXPECT_EQ(problem, "") << file;
    }
    EXPECT_EQ(QDir(sandbox.path(QStringLiteral("maps"))).entryList(QDir::Files).size(), 4);
}

// A reference upstream of the root that does not resolve stops the distillation before
// anything is baked, with one line naming it.
TEST(DistillActionOutput, aBrokenResourceReferenceFailsTheRun)
{
    VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("mdl_resources"));
    const RunResult result = sandbox.run({"qlm-graph-distill", "mdl_resources/broken.qlm", "--mdl-root-dir",
                                          sandbox.path("mdl_resources/mdl"), "--od", "maps", "--qlm-graph-url", "wrong_kind"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(VornikTest::errorLines(result),
              QStringList{"[ERROR][App]MDL Graph 'wrong_kind': node 1 refers to the texture 'pkg:///lamp' (the file "
                          "'maps/spot.ies'), which does not resolve"})
        << result.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(QStringLiteral("maps"))));
}

INSTANTIATE_TEST_SUITE_P(Distill, DistillAction, ::testing::ValuesIn(runs),
                         [](const ::testing::TestParamInfo<Distill>& info) {
                             std::string name = std::to_string(info.index) + "_" + info.param.graph + "_"
                                                + (info.param.target ? info.param.target : "default");
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
