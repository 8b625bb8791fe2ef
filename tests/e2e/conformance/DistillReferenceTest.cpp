// The maps qlm-graph-distill bakes, held against what an independent distiller and baker made
// of the same graphs (<source root>/../shared/distill-reference, its README says how): per
// graph, target and map a constant, a 32 x 32 thumbnail of a texture, or no map at all. Five
// sets: the graphs of our fixture packages, and those of the reference's own packages in
// "fresh/", "fresh3/", "fresh4/" and "asked/" (whose records lie in its "reference/"). Every record agrees, or is a row
// of `differences` saying why it may not. The reference's texture maps are 16-bit PNG files, clamped to [0, 1]: ours
// are compared clamped the same way. A map of one of our noises is judged by its distribution and its
// shape (how finely and in which direction it varies), not texel by texel.
#include "tests/e2e/support/ImageFiles.h"
#include "tests/e2e/support/VornikRun.h"

#include "image/surfaces/Surface.h"
#include "tests/support/SharedInputs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using VornikTest::RunResult;
using VornikTest::VornikSandbox;

// Named: the file shares a unity batch with other tests.
namespace ReferenceMaps {

constexpr double ConstantTolerance = 5e-3;
constexpr double TextureBias = 0.07;
constexpr double TextureRms = 0.15;
constexpr double SpreadTolerance = 0.05;
// A noise map's shape (below): judged where the reference's channel varies enough to have one.
constexpr double ShapeSpread = 0.02;
constexpr double FinenessFactor = 2.0;
constexpr double DirectionTolerance = 0.15;
constexpr int ThumbSize = 32;

QString referenceFolder()
{
    return QString::fromStdString(VornikTest::sharedPath("distill-reference"));
}

// One record of maps.json.
struct Record
{
    QString map;
    QString kind; // "constant", "texture" or "none"
    std::vector<double> value; // constant
    QString thumb;             // texture, relative to the reference folder
    int channels = 0;          // texture: of the means
};

// The records of one graph and target: one distil run.
struct GraphRun
{
    QString set; // the set's folder below the reference folder: "" (our fixtures), "fresh", ... or "asked"
    QString package;
    QString graph;
    QString mdlRoot;
    QString target;
    std::vector<Record> records;
};

void PrintTo(const GraphRun& run, std::ostream* out)
{
    *out << run.set.toStdString() << " " << run.package.toStdString() << " " << run.graph.toStdString() << " " << run.target.toStdString();
}

const QString sets[] = {QString(), QStringLiteral("fresh"), QStringLiteral("fresh3"), QStringLiteral("fresh4"),
                        QStringLiteral("asked")};

// The set's folder: (but for our fixtures) its package.
QDir setFolder(const QString& set)
{
    return QDir(QDir(referenceFolder()).filePath(set.isEmpty() ? QStringLiteral(".") : set));
}

// The folder of the set's maps.json and thumbnails: the set's own, or its "reference/".
QDir recordsFolder(const QString& set)
{
    const QDir folder = setFolder(set);
    return folder.exists(QStringLiteral("reference")) ? QDir(folder.filePath(QStringLiteral("reference"))) : folder;
}

void readSet(const QString& set, std::vector<GraphRun>& runs)
{
    QFile file(recordsFolder(set).filePath(QStringLiteral("maps.json")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const QJsonValue entry : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject o = entry.toObject();
        const QString package = o.value(QStringLiteral("package")).toString();
        const QString graph = o.value(QStringLiteral("graph")).toString();
        const QString target = o.value(QStringLiteral("target")).toString();
        auto run = std::find_if(runs.begin(), runs.end(), [&](const GraphRun& r) {
            return r.set == set && r.package == package && r.graph == graph && r.target == target;
        });
        if (run == runs.end()) {
            runs.push_back({set, package, graph, o.value(QStringLiteral("mdl_root")).toString(), target, {}});
            run = runs.end() - 1;
        }
        Record record{o.value(QStringLiteral("map")).toString(), o.value(QStringLiteral("kind")).toString(), {}, {}, 0};
        for (const QJsonValue v : o.value(QStringLiteral("value")).toArray())
            record.value.push_back(v.toDouble());
        record.thumb = o.value(QStringLiteral("thumb")).toString();
        record.channels = int(o.value(QStringLiteral("mean")).toArray().size());
        run->records.push_back(record);
    }
}

std::vector<GraphRun> readRuns()
{
    std::vector<GraphRun> runs;
    for (const QString& set : sets)
        readSet(set, runs);
    return runs;
}

const std::vector<GraphRun>& runs()
{
    static const std::vector<GraphRun> all = readRuns();
    return all;
}

// Records that may differ, and why.
struct Difference
{
    const char* set;
    const char* graph;
    const char* target;
    const char* map;
    const char* reason;
};

const char* const twoDiffuseLobes =
    "two diffuse lobes beside a metal: the SDK's ue4 target weighs the second diffuse lobe more than its weight (the "
    "base colour (0.39, 0.289, 0.3) is 0.3 x the metal + (0.08 x d1 + 0.2 x d2) / 0.7) and blends its roughness 0.5 "
    "into the glossy one (0.481); ours is the raw weighted sum, as the diffuse target of the same graph is";

const char* const checkerOutOfPlane =
    "a checker turned out of the uv plane: the SDK's checker matches ours with its third axis a quarter period on "
    "(an RMS of 0.05 against 0.34), where the file lookups under the same rotations agree; on the uv plane, and "
    "turned about z, the two checkers agree";

// The records of each of `graphs` at each target and map of `maps` that differ for one reason.
void addDifferences(std::vector<Difference>& rows, const char* set, std::initializer_list<const char*> graphs,
                    std::initializer_list<std::pair<const char*, const char*>> maps, const char* reason)
{
    for (const char* graph : graphs)
        for (const auto& [target, map] : maps)
            rows.push_back({set, graph, target, map, reason});
}

// The rows given with those of the single mixes and readings that differ for one reason each.
std::vector<Difference> withAskedDifferences(std::vector<Difference> rows)
{
    addDifferences(rows, "asked", {"rts_rotx", "rts_roty", "rts_rotxyz"},
                   {{"ue4", "roughness"}, {"diffuse", "diffuse_roughness"}}, checkerOutOfPlane);
    addDifferences(rows, "asked", {"nmix3_below", "umix3_below"},
                   {{"ue4", "base_color"}, {"ue4", "metallic"}, {"ue4", "roughness"}}, twoDiffuseLobes);
    return rows;
}

// Where our noise has the reference's distribution and not its shape.
constexpr const char* CoarseWorleyRoughness =
    "our roughness of the Worley metrics 6 to 8 has the reference's mean and spread, but steps between neighbouring "
    "thumbnail texels a third as large against that spread (0.06 against 0.19): it varies more coarsely";

const std::vector<Difference> differences = withAskedDifferences({
    {"fresh4", "worley_m678", "diffuse", "diffuse_roughness", CoarseWorleyRoughness},
    {"fresh4", "worley_m678", "ue4", "roughness", CoarseWorleyRoughness},
    // Where the SDK is at fault by the MDL text, and its other target shows it.
    {"fresh3", "directional_layered", "diffuse", "diffuse_color",
     "the SDK greys a directional factor over a layer to 0.036 on the diffuse target, where its ue4 target keeps "
     "the tinted base colour (0.81, 0.45, 0.18); ours keeps it on both"},
    {"fresh3", "color_measured_coat", "ue4", "base_color",
     "the SDK's ue4 base colour under a colour measured-curve coat is (0, 0.698, 0.698), not the base's (0.3, 0.6, "
     "0.3), "
     "which its diffuse target keeps under the coat; ours keeps it"},
    // Our documented rules where the SDK's differ.
    {"fresh3", "mix_of_mixes", "ue4", "base_color",
     "four nested mixes: the SDK's bake gives more than its lobes' weight x tint sum (red 1.038 where they give "
     "0.952); "
     "ours is that sum"},
    {"fresh3", "mix_of_mixes", "ue4", "metallic",
     "four nested mixes: the SDK's metallic 0.527 follows its base colour above; ours is the metals' share of the "
     "lobes, "
     "0.502"},
    {"fresh3", "mix_of_mixes", "ue4", "roughness",
     "two glossy lobes of roughness 0.2 and 0.4: the SDK's 0.478 lies outside both; ours is their weight-averaged "
     "roughness, 0.300"},
});

// Graphs whose maps our own noises make (their lattice is not the SDK's): a texture map of them
// agrees when its mean, spread and shape do, not texel by texel.
const std::vector<std::pair<const char*, const char*>> noiseGraphs = {
    {"fresh3", "worley_rough"},  {"fresh4", "flake_paint"},   {"fresh4", "flake_cells"},   {"fresh4", "flake_bump"},
    {"fresh4", "worley_m012"},   {"fresh4", "worley_m345"},   {"fresh4", "worley_m678"},   {"fresh4", "worley_m9ab"},
    {"fresh4", "perlin_opts_a"}, {"fresh4", "perlin_opts_b"}, {"fresh4", "tile_bump"},     {"fresh4", "flow_bump"},
    {"fresh4", "perlin_bump"},   {"fresh4", "worley_bump"},   {"fresh4", "rts_transform"}, {"fresh4", "two_level_proc"},
    {"fresh4", "proc_mix"},      {"asked", "perlin_marble"},
};

bool isNoiseGraph(const GraphRun& run)
{
    return std::any_of(noiseGraphs.begin(), noiseGraphs.end(), [&](const auto& g) {
        return run.set == QLatin1String(g.first) && run.graph == QLatin1String(g.second);
    });
}

const Difference* differenceOf(const GraphRun& run, const Record& record)
{
    for (const Difference& d : differences)
        if (run.set == QLatin1String(d.set) && run.graph == QLatin1String(d.graph) && run.target == QLatin1String(d.target)
            && record.map == QLatin1String(d.map))
            return &d;
    return nullptr;
}

float channelAt(const Zelk::Surfaces::Surface& rgba, std::uint32_t x, std::uint32_t y, int channel)
{
    return reinterpret_cast<const float*>(rgba.row(y))[std::size_t(x) * 4 + std::size_t(channel)];
}

// A thumbnail's channels, by channel, row by row from the top (a scalar map's one channel is
// its "R"); empty when it cannot be read.
std::vector<std::vector<double>> referenceThumb(const QString& path, int channels)
{
    const auto rgba = readImageAsRgbaFloats(path);
    if (!rgba || rgba->desc.width != ThumbSize || rgba->desc.height != ThumbSize)
        return {};
    std::vector<std::vector<double>> thumb(std::size_t(channels), std::vector<double>(ThumbSize * ThumbSize, 0.0));
    for (int c = 0; c < channels; ++c)
        for (std::uint32_t y = 0; y < ThumbSize; ++y)
            for (std::uint32_t x = 0; x < ThumbSize; ++x)
                thumb[std::size_t(c)][y * ThumbSize + x] = channelAt(*rgba, x, y, c);
    return thumb;
}

// The mean of each channel over each of 32 x 32 equal blocks, each texel clamped to [0, 1] as
// the reference's baked files are, channel by channel.
std::vector<std::vector<double>> thumbOf(const Zelk::Surfaces::Surface& rgba, int channels)
{
    std::vector<std::vector<double>> thumb(std::size_t(channels), std::vector<double>(ThumbSize * ThumbSize, 0.0));
    const std::uint32_t width = rgba.desc.width, height = rgba.desc.height;
    for (int c = 0; c < channels; ++c)
        for (int by = 0; by < ThumbSize; ++by)
            for (int bx = 0; bx < ThumbSize; ++bx) {
                const std::uint32_t x0 = bx * width / ThumbSize, x1 = std::max(x0 + 1, (bx + 1) * width / ThumbSize);
                const std::uint32_t y0 = by * height / ThumbSize, y1 = std::max(y0 + 1, (by + 1) * height / ThumbSize);
                double sum = 0;
                for (std::uint32_t y = y0; y < y1; ++y)
                    for (std::uint32_t x = x0; x < x1; ++x)
                        sum += std::clamp(double(channelAt(rgba, std::min(x, width - 1), std::min(y, height - 1), c)),
                                          0.0, 1.0);
                thumb[std::size_t(c)][std::size_t(by * ThumbSize + bx)] = sum / double((x1 - x0) * (y1 - y0));
            }
    return thumb;
}

// The standard deviation of a thumbnail's channel.
double spreadOf(const std::vector<double>& values)
{
    double sum = 0, square = 0;
    for (const double v : values) {
        sum += v;
        square += v * v;
    }
    const double mean = sum / double(values.size());
    return std::sqrt(std::max(square / double(values.size()) - mean * mean, 0.0));
}

// The mean step between neighbouring texels of a thumbnail's channel along x and along y: how
// finely and in which direction it varies, whatever its lattice.
std::array<double, 2> neighbourSteps(const std::vector<double>& values)
{
    std::array<double, 2> steps{};
    for (int y = 0; y < ThumbSize; ++y)
        for (int x = 0; x < ThumbSize; ++x) {
            const double v = values[std::size_t(y * ThumbSize + x)];
            if (x + 1 < ThumbSize)
                steps[0] += std::fabs(values[std::size_t(y * ThumbSize + x + 1)] - v);
            if (y + 1 < ThumbSize)
                steps[1] += std::fabs(values[std::size_t((y + 1) * ThumbSize + x)] - v);
        }
    for (double& step : steps)
        step /= double(ThumbSize) * double(ThumbSize - 1);
    return steps;
}

// Empty when a noise map's channel has the reference's shape, else what differs: a mean and a
// spread also hold for a map of another pattern (a smooth gradient, a white noise, stripes the
// other way), so the channel's steps between neighbours, against its spread (how finely it
// varies), come within a factor of FinenessFactor of the reference's, and the share of them
// along x (in which direction) within DirectionTolerance.
std::string shapeDifference(const std::vector<double>& mine, double spreadMine, const std::vector<double>& theirs,
                            double spreadTheirs, int channel)
{
    const std::array<double, 2> a = neighbourSteps(mine), b = neighbourSteps(theirs);
    const double fineMine = (a[0] + a[1]) / (2.0 * std::max(spreadMine, 1e-9));
    const double fineTheirs = (b[0] + b[1]) / (2.0 * spreadTheirs);
    const double alongXMine = a[0] / std::max(a[0] + a[1], 1e-9), alongXTheirs = b[0] / (b[0] + b[1]);
    if (fineMine * FinenessFactor >= fineTheirs && fineMine <= fineTheirs * FinenessFactor &&
        std::fabs(alongXMine - alongXTheirs) <= DirectionTolerance)
        return {};
    std::ostringstream shape;
    shape << "channel " << channel << ": steps " << fineMine << " of the spread against " << fineTheirs << ", along x "
          << alongXMine << " against " << alongXTheirs << "; ";
    return shape.str();
}

bool isNormal(const QString& map)
{
    return map == QLatin1String("normal") || map == QLatin1String("clearcoat_normal");
}

// Empty when our map agrees with the record, else what differs.
std::string compare(const GraphRun& run, const Record& record, const QDir& maps)
{
    const QStringList files = maps.entryList({record.map + QStringLiteral(".*")}, QDir::Files);
    if (record.kind == QLatin1String("none"))
        return files.isEmpty() ? std::string() : "a map where the reference has none";
    if (files.isEmpty())
        return "no map where the reference has a " + record.kind.toStdString();
    const auto ours = readImageAsRgbaFloats(maps.filePath(files.front()));
    if (!ours)
        return "our map cannot be read";
    const bool constant = ours->desc.width == 16 && ours->desc.height == 16;
    std::ostringstream problem;
    if (record.kind == QLatin1String("constant")) {
        if (!constant)
            return "a texture where the reference has a constant";
        for (std::size_t c = 0; c < record.value.size() && c < 4; ++c) {
            double v = channelAt(*ours, 0, 0, int(c));
            if (isNormal(record.map))
                v = 2.0 * v - 1.0; // the file holds it encoded, the record as a vector
            if (std::fabs(v - record.value[c]) > ConstantTolerance)
                problem << "channel " << c << ": ours " << v << ", the reference's " << record.value[c] << "; ";
        }
        return problem.str();
    }
    const int channels = std::clamp(record.channels, 1, 3);
    const auto theirs = referenceThumb(recordsFolder(run.set).filePath(record.thumb), channels);
    if (theirs.empty())
        return "the reference's thumbnail cannot be read";
    const auto mine = thumbOf(*ours, channels);
    const bool byDistribution = isNoiseGraph(run);
    for (int c = 0; c < channels; ++c) {
        const std::vector<double>& a = mine[std::size_t(c)];
        const std::vector<double>& b = theirs[std::size_t(c)];
        double bias = 0, square = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            bias += a[i] - b[i];
            square += (a[i] - b[i]) * (a[i] - b[i]);
        }
        bias /= double(a.size());
        const double rms = std::sqrt(square / double(a.size()));
        const double spreadMine = spreadOf(a), spreadTheirs = spreadOf(b);
        const bool differs =
            byDistribution ? std::fabs(bias) > TextureBias || std::fabs(spreadMine - spreadTheirs) > SpreadTolerance
                           : std::fabs(bias) > TextureBias || rms > TextureRms;
        if (differs)
            problem << "channel " << c << ": bias " << bias << ", RMS " << rms << ", spread " << spreadMine
                    << " against " << spreadTheirs << "; ";
        else if (byDistribution && spreadTheirs >= ShapeSpread)
            problem << shapeDifference(a, spreadMine, b, spreadTheirs, c);
    }
    return problem.str();
}

// Copies the package's folder into the sandbox at the same place below its root: the source
// root for our fixtures, the set's folder for the reference's own package.
void copyPackageFolder(const VornikSandbox& sandbox, const GraphRun& run)
{
    const QString& package = run.package;
    const QDir sourceRoot = run.set.isEmpty()
                                ? QDir(QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("../..")))
                                : setFolder(run.set);
    const QString folder = QFileInfo(package).path();
    const QDir source(sourceRoot.filePath(folder));
    QDirIterator files(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString copy = sandbox.path(folder + QLatin1Char('/') + source.relativeFilePath(file));
        QDir().mkpath(QFileInfo(copy).absolutePath());
        EXPECT_TRUE(QFile::copy(file, copy)) << copy.toStdString();
    }
}

class DistillReference : public ::testing::TestWithParam<GraphRun>
{
};

TEST(DistillReferenceMaps, AreThereAndMostAgree)
{
    VORNIK_NEED_SHARED("distill-reference/maps.json", "distiller reference maps");
    VORNIK_NEED_SHARED("distill-reference/fresh/maps.json", "distiller reference maps of other shapes");
    VORNIK_NEED_SHARED("distill-reference/fresh3/maps.json", "distiller reference maps of a third set of shapes");
    VORNIK_NEED_SHARED("distill-reference/fresh4/maps.json", "distiller reference maps of the ::base functions");
    VORNIK_NEED_SHARED("distill-reference/asked/reference/maps.json", "distiller reference maps of single mixes");
    // Every row names a record of the reference.
    for (const Difference& d : differences) {
        const bool named = std::any_of(runs().begin(), runs().end(), [&](const GraphRun& run) {
            return std::any_of(run.records.begin(), run.records.end(),
                               [&](const Record& record) { return differenceOf(run, record) == &d; });
        });
        EXPECT_TRUE(named) << d.set << " " << d.graph << " " << d.target << " " << d.map;
    }
    // In each set at least 95 % of the baked maps and of the records without a map are not kept
    // apart as differences (the runs check that the others agree); of the baked maps of the sets
    // whose shapes were chosen to find what the rules do not reach yet, 85 % of the third's, 97 %
    // of the fourth's and 90 % of the single mixes and readings'.
    for (const QString& set : sets) {
        const double bakedFloor = set == QLatin1String("fresh3")   ? 0.85
                                  : set == QLatin1String("fresh4") ? 0.97
                                  : set == QLatin1String("asked")  ? 0.90
                                                                   : 0.95;
        std::size_t baked = 0, bakedDiffering = 0, none = 0, noneDiffering = 0;
        for (const GraphRun& run : runs())
            for (const Record& record : run.records) {
                if (run.set != set)
                    continue;
                const bool isBaked = record.kind != QLatin1String("none");
                const bool differs = differenceOf(run, record) != nullptr;
                (isBaked ? baked : none) += 1;
                (isBaked ? bakedDiffering : noneDiffering) += differs;
            }
        ASSERT_GT(baked, 0u) << set.toStdString();
        ASSERT_GT(none, 0u) << set.toStdString();
        const double agreeingBaked = double(baked - bakedDiffering) / double(baked);
        const double agreeingNone = double(none - noneDiffering) / double(none);
        EXPECT_GE(agreeingBaked, bakedFloor) << set.toStdString();
        EXPECT_GE(agreeingNone, 0.95) << set.toStdString();
        std::cout << "[ REFERENCE ] " << (set.isEmpty() ? "fixtures" : set.toStdString()) << ": " << baked - bakedDiffering
                  << " of " << baked << " baked maps, " << none - noneDiffering << " of " << none
                  << " records without a map\n";
    }
}

TEST_P(DistillReference, MapsAgreeWithTheReference)
{
    const GraphRun& run = GetParam();
    VornikSandbox sandbox;
    copyPackageFolder(sandbox, run);
    QStringList arguments{QStringLiteral("qlm-graph-distill"), run.package, QStringLiteral("--qlm-graph-url"), run.graph,
                          QStringLiteral("--target"), run.target, QStringLiteral("--od"), QStringLiteral("maps")};
    if (!run.mdlRoot.isEmpty())
        arguments << QStringLiteral("--mdl-root-dir") << sandbox.path(run.mdlRoot);
    const RunResult result = sandbox.run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    const QDir maps(sandbox.path(QStringLiteral("maps")));
    for (const Record& record : run.records) {
        const std::string problem = compare(run, record, maps);
        if (const Difference* difference = differenceOf(run, record))
            EXPECT_NE(problem, "") << record.map.toStdString() << " agrees now; its row says: " << difference->reason;
        else
            EXPECT_EQ(problem, "") << record.map.toStdString();
    }
}

// The share of a map's texels (the top-left `size` x `size`) where it steps to the next texel
// along x, along y, and along both: flat cells step along one axis at a time, round flakes along
// both on most of their rim.
std::array<double, 3> stepShares(const Zelk::Surfaces::Surface& map, std::uint32_t size)
{
    std::array<double, 3> steps{};
    for (std::uint32_t y = 0; y + 1 < size; ++y)
        for (std::uint32_t x = 0; x + 1 < size; ++x) {
            const float v = channelAt(map, x, y, 0);
            const bool alongX = std::fabs(channelAt(map, x + 1, y, 0) - v) > 1e-3f;
            const bool alongY = std::fabs(channelAt(map, x, y + 1, 0) - v) > 1e-3f;
            steps[0] += alongX;
            steps[1] += alongY;
            steps[2] += alongX && alongY;
        }
    for (double& share : steps)
        share /= double(size - 1) * double(size - 1);
    return steps;
}

// The classic flakes are round and of irregular size, as the SDK's full-resolution crop of the
// same map shows: the texels where the map steps along x, along y and along both come within a
// quarter of the crop's (square cells step along both at their corners alone, a tenth as often).
TEST(DistillReferenceMaps, ClassicFlakesHaveTheShapeOfTheReferences)
{
    VORNIK_NEED_SHARED("distill-reference/fresh4/full/flake_paint_ue4_metallic_256.exr",
                       "a full-resolution crop of flakes");
    const auto crop = readImageAsRgbaFloats(
        setFolder(QStringLiteral("fresh4")).filePath(QStringLiteral("full/flake_paint_ue4_metallic_256.exr")));
    ASSERT_TRUE(crop);
    VornikSandbox sandbox;
    copyPackageFolder(sandbox, {QStringLiteral("fresh4"), QStringLiteral("fresh4.qlm"), {}, {}, {}, {}});
    const RunResult result = sandbox.run(
        {QStringLiteral("qlm-graph-distill"), QStringLiteral("fresh4.qlm"), QStringLiteral("--qlm-graph-url"),
         QStringLiteral("flake_paint"), QStringLiteral("--mdl-root-dir"), sandbox.path(QStringLiteral("mdl")),
         QStringLiteral("--target"), QStringLiteral("ue4"), QStringLiteral("--od"), QStringLiteral("maps")});
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    const auto ours = readImageAsRgbaFloats(sandbox.path(QStringLiteral("maps/metallic.exr")));
    ASSERT_TRUE(ours);
    ASSERT_EQ(ours->desc.width, 1024u); // the crop's texels are those of a 1024 x 1024 map
    const std::array<double, 3> theirs = stepShares(*crop, 256), mine = stepShares(*ours, 256);
    const char* const along[] = {"x", "y", "both"};
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(mine[k], theirs[k], 0.25 * theirs[k]) << "steps along " << along[k];
}

INSTANTIATE_TEST_SUITE_P(Graphs, DistillReference, ::testing::ValuesIn(runs()),
                         [](const ::testing::TestParamInfo<GraphRun>& info) {
                             const std::string set = info.param.set.isEmpty() ? "" : info.param.set.toStdString() + "_";
                             std::string name = std::to_string(info.index) + "_" + set + info.param.graph.toStdString() + "_"
                                                + info.param.target.toStdString();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
// Without the reference beside the checkout there are none (AreThereAndMostAgree says so).
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DistillReference);

} // namespace ReferenceMaps
