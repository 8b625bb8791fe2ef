// vornik-graph render with our CPU engine: every package of the engine fixtures renders with
// every output delivered, the written pixels agree with the kernels' reference
// implementations, and the results do not depend on the engine's worker count.
#include "tests/e2e/support/ImageFiles.h"
#include "tests/e2e/support/VornikRun.h"

#include "image/surfaces/Surface.h"
#include "image/surfaces/SurfaceFormat.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace VornikTest;

namespace {

struct GraphOutputs
{
    QString graph;
    QStringList outputs;
};

// The top-level graphs of a package with the identifiers of their graph outputs.
std::vector<GraphOutputs> packageGraphs(const QString& package)
{
    QFile file(package);
    std::vector<GraphOutputs> graphs;
    if (!file.open(QIODevice::ReadOnly))
        return graphs;
    QXmlStreamReader xml(&file);
    QStringList path;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            if (name == QStringLiteral("identifier")) {
                const QString value = xml.attributes().value(QStringLiteral("v")).toString();
                if (path == QStringList{"package", "content", "graph"})
                    graphs.push_back({value, {}});
                else if (path.size() == 5 && path.mid(0, 3) == QStringList{"package", "content", "graph"}
                         && path.at(3) == QStringLiteral("graphOutputs") && !graphs.empty())
                    graphs.back().outputs << value;
            }
            path << name;
        } else if (xml.isEndElement()) {
            path.removeLast();
        }
    }
    return graphs;
}

RunResult render(const VornikSandbox& sandbox, const QString& package, const QString& graph, const QString& folder,
                 const QStringList& extra = {})
{
    return sandbox.run(QStringList{QStringLiteral("render"), package, QStringLiteral("--graph"), graph,
                                   QStringLiteral("--od"), folder} + extra,
                       toolPath(QStringLiteral("vornik-graph")));
}

// The written file as RGBA floats (integer formats over their maximum; gray as (v, v, v, 1)).
std::shared_ptr<Zelk::Surfaces::Surface> readAsFloats(const QString& path)
{
    const std::shared_ptr<Zelk::Surfaces::Surface> file = readImage(path);
    if (!file)
        return nullptr;
    auto floats = std::make_shared<Zelk::Surfaces::Surface>();
    file->convert(*floats, Zelk::Surfaces::PF_RGBA32F, Zelk::Surfaces::DitherMask());
    return floats->hasPixels() ? floats : nullptr;
}

double channelAt(const Zelk::Surfaces::Surface& floats, uint32_t x, uint32_t y, uint32_t c)
{
    float value = 0;
    std::memcpy(&value, floats.row(y) + (std::size_t(x) * 4 + c) * sizeof(float), sizeof(float));
    return value;
}

// Every .qlm of the engine fixtures (the records corpus and the hostile packages aside).
QStringList fixturePackages(const QString& root)
{
    QStringList packages;
    QDirIterator files(root, {QStringLiteral("*.qlm")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString relative = QDir(root).relativeFilePath(file);
        if (!relative.startsWith(QStringLiteral("corpus/")) && !relative.contains(QStringLiteral("hostile/")))
            packages << file;
    }
    packages.sort();
    return packages;
}

// The files an output may be written as.
bool outputWritten(const QDir& folder, const QString& identifier, const QString& out)
{
    return folder.exists(identifier + QStringLiteral(".png")) || folder.exists(identifier + QStringLiteral(".exr"))
           || out.contains(QStringLiteral("\n%1 = ").arg(identifier)) || out.startsWith(identifier + QStringLiteral(" = "));
}

// Both folders hold the same files with the same pixels.
void expectSameImages(const QString& expected, const QString& actual)
{
    const QStringList files = QDir(expected).entryList(QDir::Files);
    EXPECT_FALSE(files.isEmpty());
    EXPECT_EQ(QDir(actual).entryList(QDir::Files), files);
    for (const QString& name : files) {
        const auto first = readImage(QDir(expected).filePath(name));
        const auto second = readImage(QDir(actual).filePath(name));
        ASSERT_TRUE(first && second) << name.toStdString();
        ASSERT_EQ(first->desc, second->desc) << name.toStdString();
        for (uint32_t y = 0; y < first->desc.height; ++y)
            ASSERT_EQ(std::memcmp(first->row(y), second->row(y), first->getRowSize()), 0) << name.toStdString() << " row " << y;
    }
}

} // namespace

TEST(EngineRender, EveryFixtureGraphRendersEveryOutputIntoItsFolder)
{
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine"));
    const QStringList packages = fixturePackages(root);
    ASSERT_TRUE(packages.contains(QDir(root).filePath(QStringLiteral("every_kind.qlm"))));
    int folderNumber = 0;
    for (const QString& package : packages) {
        const std::vector<GraphOutputs> graphs = packageGraphs(package);
        EXPECT_FALSE(graphs.empty()) << package.toStdString();
        for (const GraphOutputs& graph : graphs) {
            EXPECT_FALSE(graph.outputs.isEmpty()) << graph.graph.toStdString();
            SCOPED_TRACE((QDir(root).relativeFilePath(package) + QStringLiteral(" ") + graph.graph).toStdString());
            const QString folder = sandbox.path(QStringLiteral("out/%1").arg(folderNumber++));
            // The `_whole` twins' files hold a byte after their image data's stream, which the
            // engine's reader refuses: they are for the cook's whole decode.
            const bool whole = graph.graph.endsWith(QStringLiteral("_whole"));
            const RunResult run = render(sandbox, package, graph.graph, folder,
                                         whole ? QStringList{QStringLiteral("--cook-decodes-bitmaps")} : QStringList{});
            EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
            EXPECT_FALSE(run.out.contains(QStringLiteral("cannot compute yet"))) << run.out.toStdString();
            EXPECT_FALSE(run.out.contains(QStringLiteral("Error during rendering"))) << run.out.toStdString();
            const QDir written(folder);
            for (const QString& output : graph.outputs)
                EXPECT_TRUE(outputWritten(written, output, run.out)) << output.toStdString();
            // Only the outputs' own files, directly in the folder, each named on a line of its own.
            const QStringList lines = run.out.split(QLatin1Char('\n'));
            for (const QFileInfo& entry : written.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
                EXPECT_TRUE(entry.isFile()) << entry.fileName().toStdString();
                EXPECT_TRUE(graph.outputs.contains(entry.completeBaseName())) << entry.fileName().toStdString();
                EXPECT_TRUE(lines.contains(entry.absoluteFilePath())) << entry.fileName().toStdString() << "\n"
                                                                      << run.out.toStdString();
            }
        }
    }
    // Nothing beside the output folders appeared in the sandbox's working folder.
    const QStringList top = QDir(sandbox.path(QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString& entry : top)
        EXPECT_TRUE(QStringList({"engine", "out", "home", "config", "data", "cache", "state", "runtime", "tmp"}).contains(entry))
            << entry.toStdString();
}

TEST(EngineRender, PixelsAgreeWithTheReferenceImplementations)
{
    // Expected values: the reference implementations (tests/platform/quelm_engine/reference/)
    // run on each fixture's inputs with its settings. e2e/point.qlm: PointReference::levels
    // (mid 0.3 0.3 0.3 0.5), hsl(0.75, 0.6, 0.4), blend (multiply, source alpha, opacity 0.5)
    // and grayscaleConversion (0.33 0.33 0.33 0) of the uniform (0.5, 0.25, 0.125, 1). Within
    // one 8-bit step: the files are 8-bit.
    struct Row
    {
        const char* package;
        const char* graph;
        const char* file;
        uint32_t x, y;
        double expected[4];
        double tolerance;
    };
    const double step = 1.0 / 255.0 + 1e-9;
    // A channel the table does not check (random values).
    const double unchecked = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] = {
        {"e2e/point.qlm", "point", "levelled.png", 3, 5, {0.670953, 0.450178, 0.302048, 1.0}, step},
        {"e2e/point.qlm", "point", "levelled.png", 15, 15, {0.670953, 0.450178, 0.302048, 1.0}, step},
        {"e2e/point.qlm", "point", "hsl.png", 3, 5, {0.0525, 0.2025, 0.0225, 1.0}, step},
        {"e2e/point.qlm", "point", "blended.png", 0, 0, {0.45, 0.2, 0.0875, 1.0}, step},
        {"e2e/point.qlm", "point", "gray.png", 7, 2, {0.28875, 0.28875, 0.28875, 1.0}, step},
        // Blur (intensity 5) then sharpen of the uniform (0.8, 0.6, 0.4, 1): constant images stay
        // constant, at the clamped or wrapped edges too.
        {"e2e/point.qlm", "point", "sharpened.png", 0, 0, {0.8, 0.6, 0.4, 1.0}, step},
        {"e2e/point.qlm", "point", "sharpened.png", 15, 15, {0.8, 0.6, 0.4, 1.0}, step},
        {"e2e/point.qlm", "point", "sharpened.png", 7, 9, {0.8, 0.6, 0.4, 1.0}, step},
        // PointReference on the ramp bitmap's bytes and the colour uniform as stored in RGBA8
        // (204, 77, 26, 153) / 255.
        {"point_color.qlm", "point_color", "levels.png", 5, 3, {0.491956, 0.260000, 0.218028, 0.627451}, step},
        {"point_color.qlm", "point_color", "levels.png", 12, 9, {0.926004, 0.686667, 0.200000, 0.627451}, step},
        {"point_color.qlm", "point_color", "hsl.png", 10, 12, {0.054089, 0.710617, 0.323184, 0.627451}, step},
        {"blend.qlm", "blend", "multiply.png", 7, 9, {0.501824, 0.399716, 0.186521, 0.783922}, step},
        {"blend.qlm", "blend", "masked.png", 6, 6, {0.88, 0.581176, 0.848566, 1.0}, step},
        // Outside the mask rectangle: the destination.
        {"blend.qlm", "blend", "masked.png", 1, 1, {0.8, 0.301961, 0.101961, 0.6}, step},
        {"blend.qlm", "blend", "premultiplied.png", 9, 4, {0.996, 0.394431, 0.551765, 0.828627}, step},
        {"blend.qlm", "blend", "grayDivide.png", 12, 14, {0.590825, 0.590825, 0.590825, 1.0}, step},
        // SpatialKernelsReference on resources/spatial-pattern.png stretched bilinearly from 32x32
        // to the node size 64x32 and stored in RGBA8 (ResourceReference::referenceStretch), the
        // gradient being its grayscale conversion (0.6, 0.3, 0.1, 0) stored in Gray16. Tiling 3
        // (wrapping: (0, 0) and (63, 31) read across the edges); the square-pixel pair (0.5, 1)
        // of the records' tails, the transformation's record carrying none (1, 1).
        // Transformation: rotation by 30 degrees, offset (0.125, 0), bilinear, mip level 0.
        {"spatial_filters.qlm",
         "spatial_filters",
         "transformation.png",
         0,
         0,
         {0.710463, 0.374952, 0.048394, 1.0},
         step},
        {"spatial_filters.qlm",
         "spatial_filters",
         "transformation.png",
         63,
         31,
         {0.044731, 0.723087, 0.951606, 1.0},
         step},
        {"spatial_filters.qlm", "spatial_filters", "transformation.png", 21, 13, {0.195742, 0.563449, 1.0, 1.0}, step},
        // Blur, intensity 6.
        {"spatial_filters.qlm", "spatial_filters", "blur.png", 0, 0, {0.294118, 0.301176, 0.42, 1.0}, step},
        {"spatial_filters.qlm", "spatial_filters", "blur.png", 63, 31, {0.678431, 0.671373, 0.42, 1.0}, step},
        {"spatial_filters.qlm", "spatial_filters", "blur.png", 40, 6, {0.619608, 0.188235, 0.325098, 1.0}, step},
        // Directional blur, intensity 8 at 0.125 turns.
        {"spatial_filters.qlm",
         "spatial_filters",
         "dirmotionblur.png",
         0,
         0,
         {0.173310, 0.177470, 0.228553, 1.0},
         step},
        {"spatial_filters.qlm",
         "spatial_filters",
         "dirmotionblur.png",
         63,
         31,
         {0.799239, 0.795079, 0.228553, 1.0},
         step},
        {"spatial_filters.qlm",
         "spatial_filters",
         "dirmotionblur.png",
         40,
         6,
         {0.619608, 0.188235, 0.294655, 1.0},
         step},
        // Motion blur, intensity 60 at 0.25 turns, length scaled by the gradient.
        {"spatial_filters.qlm", "spatial_filters", "motionblur.png", 63, 31, {0.972549, 0.869574, 0.464462, 1.0}, step},
        {"spatial_filters.qlm", "spatial_filters", "motionblur.png", 21, 13, {0.321569, 0.358986, 0.485666, 1.0}, step},
        {"spatial_filters.qlm", "spatial_filters", "motionblur.png", 40, 6, {0.619608, 0.134902, 0.381714, 1.0}, step},
        // Sharpen, intensity 2 (clamped on output at the wrapped corners).
        {"spatial_filters.qlm", "spatial_filters", "sharpen.png", 0, 0, {0.0, 0.0, 0.0, 1.0}, step},
        {"spatial_filters.qlm", "spatial_filters", "sharpen.png", 63, 31, {1.0, 1.0, 0.0, 1.0}, step},
        {"spatial_filters.qlm", "spatial_filters", "sharpen.png", 40, 6, {0.619608, 0.188235, 0.127451, 1.0}, step},
        // Warp, intensity 2 by the gradient; its record carries the pair (0.25, 1).
        {"spatial_filters.qlm", "spatial_filters", "warp.png", 0, 0, {0.314588, 0.236232, 0.470100, 1.0}, step},
        {"spatial_filters.qlm", "spatial_filters", "warp.png", 63, 31, {0.499686, 0.606398, 0.384312, 1.0}, step},
        {"spatial_filters.qlm", "spatial_filters", "warp.png", 40, 6, {0.563311, 0.226042, 0.794903, 1.0}, step},
        // Directional warp, intensity 40 at 0.3 turns by the gradient.
        {"spatial_filters.qlm",
         "spatial_filters",
         "directionalwarp.png",
         63,
         31,
         {0.959178, 0.099208, 0.837758, 1.0},
         step},
        {"spatial_filters.qlm", "spatial_filters", "directionalwarp.png", 21, 13, {0.311503, 0.469798, 1.0, 1.0}, step},
        {"spatial_filters.qlm",
         "spatial_filters",
         "directionalwarp.png",
         40,
         6,
         {0.608621, 0.255866, 0.400176, 1.0},
         step},
        // Emboss, intensity 40, light at 0.6 turns; default colours (1, 1, 1, 1) and (0, 0, 0, 0),
        // so alpha moves too.
        {"spatial_filters.qlm", "spatial_filters", "emboss.png", 0, 0, {0.0, 0.0, 0.0, 0.516300}, step},
        {"spatial_filters.qlm", "spatial_filters", "emboss.png", 63, 31, {0.671929, 0.671929, 0.0, 0.690894}, step},
        {"spatial_filters.qlm", "spatial_filters", "emboss.png", 40, 6, {0.606325, 0.184200, 0.245600, 0.978563}, step},
        // Normal of the gradient, intensity 2, OpenGL, height in alpha (the default).
        {"spatial_filters.qlm", "spatial_filters", "normal.png", 0, 0, {0.648119, 0.421716, 0.971097, 0.0}, step},
        {"spatial_filters.qlm",
         "spatial_filters",
         "normal.png",
         63,
         31,
         {0.627015, 0.444192, 0.980367, 0.875288},
         step},
        {"spatial_filters.qlm", "spatial_filters", "normal.png", 40, 6, {0.514013, 0.504705, 0.999781, 0.453330}, step},
        // Gray blur of the gradient, intensity 3.
        {"spatial_filters.qlm", "spatial_filters", "grayBlur.png", 0, 0, {0.224260, 0.224260, 0.224260, 1.0}, step},
        {"spatial_filters.qlm", "spatial_filters", "grayBlur.png", 21, 13, {0.415294, 0.415294, 0.415294, 1.0}, step},
        {"spatial_filters.qlm", "spatial_filters", "grayBlur.png", 40, 6, {0.458624, 0.458624, 0.458624, 1.0}, step},
        // e2e/spatial_clamped.qlm: the same filters at 32x32 on e2e/resources/spatial-pattern.png
        // at its own size (no resampling), tiling 0: edges clamp, the transformation shows its
        // matte (1, 0, 0, 1) outside the image; square pixels, pair (1, 1).
        {"e2e/spatial_clamped.qlm", "spatial_clamped", "transformation.png", 0, 0, {1.0, 0.0, 0.0, 1.0}, step},
        {"e2e/spatial_clamped.qlm", "spatial_clamped", "transformation.png", 31, 31, {1.0, 0.0, 0.0, 1.0}, step},
        {"e2e/spatial_clamped.qlm",
         "spatial_clamped",
         "transformation.png",
         10,
         16,
         {0.236008, 0.648879, 0.522759, 1.0},
         step},
        {"e2e/spatial_clamped.qlm", "spatial_clamped", "blur.png", 0, 0, {0.009412, 0.009412, 0.0, 1.0}, step},
        {"e2e/spatial_clamped.qlm", "spatial_clamped", "blur.png", 31, 0, {0.963137, 0.009412, 1.0, 1.0}, step},
        {"e2e/spatial_clamped.qlm", "spatial_clamped", "blur.png", 0, 16, {0.009412, 0.501961, 0.3, 1.0}, step},
        {"e2e/spatial_clamped.qlm", "spatial_clamped", "dirmotionblur.png", 0, 0, {0.005546, 0.005546, 0.0, 1.0}, step},
        {"e2e/spatial_clamped.qlm",
         "spatial_clamped",
         "dirmotionblur.png",
         31,
         31,
         {0.967003, 0.967003, 0.0, 1.0},
         step},
        {"e2e/spatial_clamped.qlm", "spatial_clamped", "motionblur.png", 31, 0, {0.972549, 0.0, 1.0, 1.0}, step},
        {"e2e/spatial_clamped.qlm", "spatial_clamped", "motionblur.png", 0, 16, {0.0, 0.484244, 0.532359, 1.0}, step},
        {"e2e/spatial_clamped.qlm", "spatial_clamped", "sharpen.png", 31, 31, {0.988235, 0.988235, 0.0, 1.0}, step},
        {"e2e/spatial_clamped.qlm", "spatial_clamped", "sharpen.png", 31, 0, {0.988235, 0.0, 1.0, 1.0}, step},
        {"e2e/spatial_clamped.qlm", "spatial_clamped", "warp.png", 0, 0, {0.037807, 0.018903, 0.0, 1.0}, step},
        {"e2e/spatial_clamped.qlm", "spatial_clamped", "warp.png", 31, 0, {0.972549, 0.018903, 1.0, 1.0}, step},
        {"e2e/spatial_clamped.qlm", "spatial_clamped", "warp.png", 0, 16, {0.037776, 0.338968, 0.0, 1.0}, step},
        {"e2e/spatial_clamped.qlm",
         "spatial_clamped",
         "directionalwarp.png",
         31,
         31,
         {0.930121, 0.972549, 0.0, 1.0},
         step},
        {"e2e/spatial_clamped.qlm",
         "spatial_clamped",
         "directionalwarp.png",
         31,
         0,
         {0.939416, 0.101972, 0.749632, 1.0},
         step},
        {"e2e/spatial_clamped.qlm", "spatial_clamped", "emboss.png", 0, 0, {0.01298, 0.01298, 0.01298, 1.0}, step},
        {"e2e/spatial_clamped.qlm", "spatial_clamped", "emboss.png", 31, 31, {0.972905, 0.972905, 0.012966, 1.0}, step},
        {"e2e/spatial_clamped.qlm", "spatial_clamped", "emboss.png", 0, 16, {0.0, 0.491767, 0.0, 0.979691}, step},
        {"e2e/spatial_clamped.qlm", "spatial_clamped", "normal.png", 0, 0, {0.495294, 0.502353, 0.999972, 0.0}, step},
        {"e2e/spatial_clamped.qlm",
         "spatial_clamped",
         "normal.png",
         31,
         0,
         {0.495296, 0.502353, 0.999972, 0.683528},
         step},
        {"e2e/spatial_clamped.qlm",
         "spatial_clamped",
         "normal.png",
         0,
         16,
         {0.4953, 0.479723, 0.999567, 0.150591},
         step},
        {"e2e/spatial_clamped.qlm", "spatial_clamped", "grayBlur.png", 0, 0, {0.006052, 0.006052, 0.006052, 1.0}, step},
        {"e2e/spatial_clamped.qlm",
         "spatial_clamped",
         "grayBlur.png",
         31,
         0,
         {0.681513, 0.681513, 0.681513, 1.0},
         step},
        // BasicKernelsReference and DistanceReference on e2e/resources/checker.png stretched
        // bilinearly from 4x4 to 32x32 (RGBA8). "shuffled": selectors (7, 1, 0, 3), red the
        // alpha of the gray uniform 0.75 (Gray16), which is opaque. "gray": weights
        // (0.5, 0.25, 0.25, 0), flatten alpha over matte 0.5, stored in Gray16.
        // "distance_gray": Manhattan, distance 20, mask "gray", 0.125 pixels per unit,
        // wrapping. "distance_source": Chebyshev, distance 40, source "shuffled", only source:
        // the nearest source's colour, 0 beyond the reach.
        {"basic_distance.qlm", "basic_distance", "shuffled.png", 0, 0, {1.0, 0.0, 0.0, 1.0}, step},
        {"basic_distance.qlm", "basic_distance", "shuffled.png", 13, 18, {1.0, 0.427451, 0.278431, 0.905882}, step},
        {"basic_distance.qlm", "basic_distance", "gray.png", 0, 0, {0.117647, 0.117647, 0.117647, 1.0}, step},
        {"basic_distance.qlm", "basic_distance", "gray.png", 31, 31, {0.573816, 0.573816, 0.573816, 1.0}, step},
        {"basic_distance.qlm", "basic_distance", "gray.png", 13, 18, {0.376547, 0.376547, 0.376547, 1.0}, step},
        {"basic_distance.qlm", "basic_distance", "distance_gray.png", 0, 0, {0.2, 0.2, 0.2, 1.0}, step},
        {"basic_distance.qlm", "basic_distance", "distance_gray.png", 31, 31, {1.0, 1.0, 1.0, 1.0}, step},
        {"basic_distance.qlm", "basic_distance", "distance_gray.png", 13, 18, {0.0, 0.0, 0.0, 1.0}, step},
        {"basic_distance.qlm",
         "basic_distance",
         "distance_source.png",
         0,
         0,
         {1.0, 0.705882, 0.705882, 0.501961},
         step},
        {"basic_distance.qlm", "basic_distance", "distance_source.png", 13, 18, {0.0, 0.0, 0.0, 0.0}, step},
        {"basic_distance.qlm", "basic_distance", "uniform.png", 31, 31, {0.2, 0.4, 0.6, 1.0}, step},
        // ResourceReference::referenceStretch of resources/bitmap-checker.png (4x4, two alpha
        // levels) to 64x64: bilinear between texel centres, clamped at the edges; the gray
        // bitmap is the stretch's (r + g + b) / 3 (written as an 8-bit file).
        {"bitmap_resources.qlm", "bitmap_resources", "png.png", 0, 0, {0.0, 0.0, 0.470588, 1.0}, step},
        {"bitmap_resources.qlm", "bitmap_resources", "png.png", 63, 63, {0.705882, 0.705882, 0.470588, 0.501961}, step},
        {"bitmap_resources.qlm", "bitmap_resources", "png.png", 21, 40, {0.198529, 0.477941, 0.470588, 1.0}, step},
        {"bitmap_resources.qlm", "bitmap_resources", "png.png", 40, 3, {0.477941, 0.0, 0.470588, 0.501961}, step},
        {"bitmap_resources.qlm", "bitmap_resources", "pngGray16.png", 0, 0, {0.156863, 0.156863, 0.156863, 1.0}, step},
        {"bitmap_resources.qlm",
         "bitmap_resources",
         "pngGray16.png",
         21,
         40,
         {0.382353, 0.382353, 0.382353, 1.0},
         step},
        {"bitmap_resources.qlm", "bitmap_resources", "pngGray16.png", 40, 3, {0.316176, 0.316176, 0.316176, 1.0}, step},
        // resources/bitmap-halves.jpg (16x8, left half (200, 40, 40), right half (40, 60, 219)),
        // which the cooker re-encodes: only the flat blocks away from the middle keep their
        // colour exactly. "jpeg" stretched bilinearly to 64x64, "jpegStretched" nearest to
        // 2048x1024.
        {"bitmap_resources.qlm", "bitmap_resources", "jpeg.png", 0, 0, {0.784314, 0.156863, 0.156863, 1.0}, step},
        {"bitmap_resources.qlm", "bitmap_resources", "jpeg.png", 50, 30, {0.156863, 0.235294, 0.858824, 1.0}, step},
        {"bitmap_resources.qlm", "bitmap_resources", "jpeg.png", 63, 63, {0.156863, 0.235294, 0.858824, 1.0}, step},
        {"bitmap_resources.qlm",
         "bitmap_resources",
         "jpegStretched.png",
         100,
         500,
         {0.784314, 0.156863, 0.156863, 1.0},
         step},
        {"bitmap_resources.qlm",
         "bitmap_resources",
         "jpegStretched.png",
         2047,
         1023,
         {0.156863, 0.235294, 0.858824, 1.0},
         step},
        // Pixel processor: (pos.x, pos.y^2, rand(1), sin(2 pi pos.x)) at pos = ((x + 0.5) / 32,
        // (y + 0.5) / 32); the random blue is not checked. The node's "format" is 3: a float
        // image, written as EXR, whose negative alpha stays.
        {"processors.qlm", "processors", "colour.exr", 3, 5, {0.109375, 0.029541, unchecked, 0.634393}, step},
        {"processors.qlm", "processors", "colour.exr", 7, 0, {0.234375, 0.000244, unchecked, 0.995185}, step},
        {"processors.qlm", "processors", "colour.exr", 20, 30, {0.640625, 0.908447, unchecked, -0.773010}, step},
        // Samplers with no "pos" linked read the image at (0, 0): "ramp" is (pos.x, pos.y,
        // pos.x, pos.y) (32x32 floats, pos at the pixel's centre), sampled by nodes whose
        // samplers take no link. Nearest and as luminance: its corner pixel (0, 0); bilinear:
        // between the centres of the wrapping image's four corner pixels, their mean 0.5.
        {"unfed_samples.qlm", "unfed_samples", "ramp.exr", 31, 0, {0.984375, 0.015625, 0.984375, 0.015625}, 1e-6},
        {"unfed_samples.qlm", "unfed_samples", "nearest.exr", 0, 0, {0.015625, 0.015625, 0.015625, 0.015625}, 1e-6},
        {"unfed_samples.qlm", "unfed_samples", "nearest.exr", 31, 31, {0.015625, 0.015625, 0.015625, 0.015625}, 1e-6},
        {"unfed_samples.qlm", "unfed_samples", "nearest.exr", 17, 5, {0.015625, 0.015625, 0.015625, 0.015625}, 1e-6},
        {"unfed_samples.qlm", "unfed_samples", "bilinear.exr", 0, 0, {0.5, 0.5, 0.5, 0.5}, 1e-6},
        {"unfed_samples.qlm", "unfed_samples", "bilinear.exr", 20, 9, {0.5, 0.5, 0.5, 0.5}, 1e-6},
        {"unfed_samples.qlm", "unfed_samples", "gray.exr", 0, 0, {0.015625, 0.015625, 0.015625, 1.0}, 1e-6},
        {"unfed_samples.qlm", "unfed_samples", "gray.exr", 31, 12, {0.015625, 0.015625, 0.015625, 1.0}, 1e-6},
        // FX-map switches, 256x256: the root draws nothing; its four depth-1 cells (patterns of
        // the cell's size) hold, by the switch selectors, the green bell, the blue pyramid, the
        // blue pyramid and the green bell. Values: FxMapReference::referenceFxShape at the
        // cell's local (u, v), added over the transparent background.
        {"fxmap_switches.qlm", "switches", "switches.png", 0, 0, {0.0, 0.0, 0.0, 0.0}, step},
        {"fxmap_switches.qlm", "switches", "switches.png", 72, 56, {0.0, 0.924569, 0.0, 0.924569}, step},
        {"fxmap_switches.qlm", "switches", "switches.png", 180, 60, {0.0, 0.0, 0.820312, 0.820312}, step},
        {"fxmap_switches.qlm", "switches", "switches.png", 60, 200, {0.0, 0.0, 0.867188, 0.867188}, step},
        // FX-map shapes, 256x256: a square at depth 0, shapes 1-4 at depth 1 and every shape
        // again at depth 2 (patterns of 0.9 x 0.7 of their cell, turned, some max-blended),
        // hurst 0.8; the gray graph takes opacity 0.5 x "opacitymult" 0.9. Values:
        // FxMapReference::referenceFxMapRaster on the pattern instances of the package's tree
        // (the whole images agree; these pixels lie away from any pattern edge).
        {"fxmap_shapes.qlm", "shapes", "colour.png", 0, 0, {0.0, 0.0, 0.0, 0.0}, step},
        {"fxmap_shapes.qlm", "shapes", "colour.png", 64, 64, {0.36, 0.9, 1.0, 1.0}, step},
        {"fxmap_shapes.qlm", "shapes", "colour.png", 100, 20, {0.070358, 0.146578, 0.249183, 0.293157}, step},
        {"fxmap_shapes.qlm", "shapes", "colour.png", 160, 96, {0.220276, 0.541389, 0.969850, 1.0}, step},
        {"fxmap_shapes.qlm", "shapes", "colour.png", 96, 160, {0.548280, 0.811251, 1.0, 1.0}, step},
        {"fxmap_shapes.qlm", "shapes", "colour.png", 230, 30, {0.206871, 0.258588, 0.336165, 0.517177}, step},
        {"fxmap_shapes.qlm", "shapes_gray", "gray.png", 64, 64, {0.81, 0.81, 0.81, 1.0}, step},
        {"fxmap_shapes.qlm", "shapes_gray", "gray.png", 100, 20, {0.131920, 0.131920, 0.131920, 1.0}, step},
        {"fxmap_shapes.qlm", "shapes_gray", "gray.png", 160, 96, {0.487250, 0.487250, 0.487250, 1.0}, step},
        {"fxmap_shapes.qlm", "shapes_gray", "gray.png", 230, 30, {0.232730, 0.232730, 0.232730, 1.0}, step},
        // FX-map iteration, gray 256x256: six capsules (opacity 0.3, half size (0.25, 0.15) of the
        // image, turned by 0.07 turns each, random variation) at the centre, then the paraboloid
        // once over the whole image, opacity 0.2: 0.2 max(0, 1 - r^2) away from the capsules,
        // saturated where all overlap.
        {"fxmap_iterations.qlm", "iterations", "iterations.png", 10, 128, {0.031464, 0.031464, 0.031464, 1.0}, step},
        {"fxmap_iterations.qlm", "iterations", "iterations.png", 128, 30, {0.083954, 0.083954, 0.083954, 1.0}, step},
        {"fxmap_iterations.qlm", "iterations", "iterations.png", 60, 60, {0.088763, 0.088763, 0.088763, 1.0}, step},
        {"fxmap_iterations.qlm", "iterations", "iterations.png", 128, 128, {1.0, 1.0, 1.0, 1.0}, step},
        {"fxmap_iterations.qlm", "iterations", "iterations.png", 0, 0, {0.0, 0.0, 0.0, 1.0}, step},
        // FX-map image patterns, 256x256, added over the background (13, 13, 13, 255) / 255: the
        // uniform inputs as stored in RGBA8, (255, 51, 26, 255) straight and (26, 77, 230, 128)
        // premultiplied (divided by its alpha, then clamped), patterns of 0.8 of their cell.
        {"fxmap_images.qlm", "images", "images.png", 64, 64, {1.0, 0.250980, 0.152941, 1.0}, step},
        // Outside the top-left pattern: the background.
        {"fxmap_images.qlm", "images", "images.png", 119, 64, {0.050980, 0.050980, 0.050980, 1.0}, step},
        // Inside the top-right pattern turned by 1/8 turn, outside its unturned square.
        {"fxmap_images.qlm", "images", "images.png", 252, 64, {0.254105, 0.652543, 1.0, 1.0}, step},
        // The same pattern wrapped across the right edge.
        {"fxmap_images.qlm", "images", "images.png", 4, 64, {0.254105, 0.652543, 1.0, 1.0}, step},
        // Wrapped across the top edge over the bottom-right pattern: both added.
        {"fxmap_images.qlm", "images", "images.png", 192, 252, {0.457230, 1.0, 1.0, 1.0}, step},
        // SVG on resources/svg-shapes.svg (256x256 document at 256x256): the gradient rectangle
        // (red to blue from x = 16 to 112, t = 2.666667 u - 0.166667), the lime circle, the
        // navy path, over the background colour (0.1, 0.1, 0.1, 1); without a background
        // parameter transparent black; the gray node takes the gray of each paint over the gray
        // input 0.75.
        {"svg_shapes.qlm", "svg_shapes", "drawing.png", 40, 40, {0.744792, 0.0, 0.255208, 1.0}, step},
        {"svg_shapes.qlm", "svg_shapes", "drawing.png", 111, 79, {0.005208, 0.0, 0.994792, 1.0}, step},
        {"svg_shapes.qlm", "svg_shapes", "drawing.png", 192, 64, {0.0, 1.0, 0.0, 1.0}, step},
        {"svg_shapes.qlm", "svg_shapes", "drawing.png", 100, 220, {0.0, 0.0, 0.501961, 1.0}, step},
        {"svg_shapes.qlm", "svg_shapes", "drawing.png", 250, 100, {0.1, 0.1, 0.1, 1.0}, step},
        {"svg_shapes.qlm", "svg_shapes", "drawing16.png", 16, 16, {0.994792, 0.0, 0.005208, 1.0}, step},
        {"svg_shapes.qlm", "svg_shapes", "drawing16.png", 5, 5, {0.0, 0.0, 0.0, 0.0}, step},
        {"svg_shapes.qlm",
         "svg_shapes",
         "grayOverBackground.png",
         40,
         40,
         {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 1.0},
         step},
        {"svg_shapes.qlm", "svg_shapes", "grayOverBackground.png", 100, 220, {0.167320, 0.167320, 0.167320, 1.0}, step},
        {"svg_shapes.qlm", "svg_shapes", "grayOverBackground.png", 5, 5, {0.75, 0.75, 0.75, 1.0}, step},
        // Text on resources/text-face.ttf, whose glyphs are boxes (50..550) x (0..700) of 1000
        // units, advance 600, ascent 800, descent -200, line gap 100: scale = fontsize x 256 /
        // 1000, each line's advance box centred (alignment 1) or right-aligned (2) at the anchor,
        // the block of lines centred vertically (first baseline = anchor - lines x advance / 2 +
        // ascent); edge pixels take the covered fraction of the box.
        // "centred": "ab\nc", 0.2, (1, 0.5, 0, 1) over (0, 0, 0.25, 1): "a" over x 99.84..125.44,
        // y 76.8..112.64; "c" over x 115.2..140.8, y 133.12..168.96.
        {"text_font.qlm", "text_font", "centred.png", 110, 95, {1.0, 0.5, 0.0, 1.0}, step},
        {"text_font.qlm", "text_font", "centred.png", 126, 95, {0.0, 0.0, 0.25, 1.0}, step},
        {"text_font.qlm", "text_font", "centred.png", 99, 95, {0.16, 0.08, 0.21, 1.0}, step},
        {"text_font.qlm", "text_font", "centred.png", 110, 112, {0.64, 0.32, 0.09, 1.0}, step},
        {"text_font.qlm", "text_font", "centred.png", 140, 150, {0.8, 0.4, 0.05, 1.0}, step},
        // "overBackground": "a", 0.5, white over the uniform input (0.2, 0.3, 0.4, 1): x
        // 96..160, y 70.4..160.
        {"text_font.qlm", "text_font", "overBackground.png", 128, 128, {1.0, 1.0, 1.0, 1.0}, step},
        {"text_font.qlm", "text_font", "overBackground.png", 96, 100, {1.0, 1.0, 1.0, 1.0}, step},
        {"text_font.qlm", "text_font", "overBackground.png", 95, 100, {0.2, 0.3, 0.4, 1.0}, step},
        {"text_font.qlm", "text_font", "overBackground.png", 159, 100, {1.0, 1.0, 1.0, 1.0}, step},
        {"text_font.qlm", "text_font", "overBackground.png", 160, 100, {0.2, 0.3, 0.4, 1.0}, step},
        {"text_font.qlm", "text_font", "overBackground.png", 128, 160, {0.2, 0.3, 0.4, 1.0}, step},
        // "turned": gray "cab", 0.25, right-aligned at the anchor (153.6, 76.8), turned by the
        // matrix (0, -1, 1, 0) about it: "a" over x 137.6..182.4, y 3.2..35.2; "c" leaves the
        // image at the top (tiling 0: cut, not wrapped).
        {"text_font.qlm", "text_font", "turned.png", 160, 20, {1.0, 1.0, 1.0, 1.0}, step},
        {"text_font.qlm", "text_font", "turned.png", 137, 20, {0.4, 0.4, 0.4, 1.0}, step},
        {"text_font.qlm", "text_font", "turned.png", 160, 35, {0.2, 0.2, 0.2, 1.0}, step},
        {"text_font.qlm", "text_font", "turned.png", 160, 3, {0.8, 0.8, 0.8, 1.0}, step},
        {"text_font.qlm", "text_font", "turned.png", 160, 40, {0.0, 0.0, 0.0, 1.0}, step},
        {"text_font.qlm", "text_font", "turned.png", 160, 255, {0.0, 0.0, 0.0, 1.0}, step},
        // e2e/connections.qlm: PointReference::blend (copy, source alpha) of the uniform
        // (1, 0.8, 0, 1) over (0.2, 0.4, 0.6, 1) with the colour (1, 0.4, 0.4, 1) on the grey
        // "opacity" input, read as its grey (1 + 0.4 + 0.4) / 3 = 0.6.
        {"e2e/connections.qlm", "connections", "blended.png", 0, 0, {0.68, 0.64, 0.24, 1.0}, step},
        {"e2e/connections.qlm", "connections", "blended.png", 15, 9, {0.68, 0.64, 0.24, 1.0}, step},
        // every_kind.qlm: the pixel processor with the constant (0.25, 0.25, 0.25, 1), and the
        // SVG of e2e/resources/shapes.svg (the document of svg-shapes.svg) without a background.
        {"every_kind.qlm", "every_kind", "processed.png", 0, 0, {0.25, 0.25, 0.25, 1.0}, step},
        {"every_kind.qlm", "every_kind", "processed.png", 255, 255, {0.25, 0.25, 0.25, 1.0}, step},
        {"every_kind.qlm", "every_kind", "drawing.png", 64, 64, {0.494792, 0.0, 0.505208, 1.0}, step},
        {"every_kind.qlm", "every_kind", "drawing.png", 128, 128, {0.0, 0.0, 0.0, 0.0}, step},
    };
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine"));
    // Buffers linked with native code and with function programs give the same pixels.
    for (const bool programs : {false, true}) {
        SCOPED_TRACE(programs ? "--programs" : "native code");
        QString renderedKey;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.package) + " " + row.file + " " + std::to_string(row.x) + "," + std::to_string(row.y));
            const QString folder = sandbox.path(QStringLiteral("out/%1%2")
                                                    .arg(QString::fromLatin1(row.graph))
                                                    .arg(programs ? QStringLiteral("-programs") : QString()));
            const QString key = QString::fromLatin1(row.package) + QString::fromLatin1(row.graph);
            if (key != renderedKey) {
                const QString package = QDir(root).filePath(QString::fromLatin1(row.package));
                const RunResult run = render(sandbox, package, QString::fromLatin1(row.graph), folder,
                                             programs ? QStringList{QStringLiteral("--programs")} : QStringList{});
                ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
                renderedKey = key;
            }
            const auto image = readAsFloats(QDir(folder).filePath(QString::fromLatin1(row.file)));
            ASSERT_TRUE(image);
            ASSERT_LT(row.x, image->desc.width);
            ASSERT_LT(row.y, image->desc.height);
            for (uint32_t c = 0; c < 4; ++c) {
                if (std::isnan(row.expected[c]))
                    continue;
                EXPECT_NEAR(channelAt(*image, row.x, row.y, c), row.expected[c], row.tolerance) << "channel " << c;
            }
        }
    }
}

// A node's own "format" is the format of the output it feeds: 16-bit nodes write 16-bit files
// (their pixels are checked in the table above).
TEST(EngineRender, OutputsOfSixteenBitNodesAreWrittenWithSixteenBits)
{
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine"));
    const struct
    {
        const char* package;
        const char* graph;
        const char* file;
    } outputs[] = {
        {"bitmap_resources.qlm", "bitmap_resources", "pngGray16.png"},
        {"svg_shapes.qlm", "svg_shapes", "drawing16.png"},
    };
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.file);
        const QString folder = sandbox.path(QString::fromLatin1(output.graph));
        const RunResult run = render(sandbox, QDir(root).filePath(QString::fromLatin1(output.package)),
                                     QString::fromLatin1(output.graph), folder);
        ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        const auto image = readImage(QDir(folder).filePath(QString::fromLatin1(output.file)));
        ASSERT_TRUE(image);
        EXPECT_EQ(Zelk::Surfaces::getBitsPerChannel(image->desc.pixelFormat), 16u)
            << Zelk::Surfaces::surfaceFormatName(image->desc.pixelFormat);
    }
}

// A connection to a node that does not exist fails the cook of what needs that node with one
// line naming the node and its input; a request of the graph's other node still renders.
TEST(EngineRender, AConnectionToNoNodeFailsTheCookNamingTheNode)
{
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine"));
    const QString package = QDir(root).filePath(QStringLiteral("e2e/hostile/dangling.qlm"));
    const RunResult failed = render(sandbox, package, QStringLiteral("dangling"), sandbox.path(QStringLiteral("all")));
    EXPECT_EQ(failed.exitCode, 1) << failed.out.toStdString();
    const QRegularExpression line(QStringLiteral(
        "^\\[WARNING\\]\\[Cooker\\]Node 2 of graph pkg:///dangling\\S*: input \"input1\" is connected to node 99, "
        "which does not exist \\[2\\]$"));
    int named = 0;
    for (const QString& text : failed.lines())
        named += line.match(text).hasMatch() ? 1 : 0;
    EXPECT_EQ(named, 1) << failed.out.toStdString();
    EXPECT_TRUE(failed.err.contains(QStringLiteral("cook failed"))) << failed.err.toStdString();
    EXPECT_TRUE(QDir(sandbox.path(QStringLiteral("all"))).entryList(QDir::Files).isEmpty());

    const RunResult kept = render(sandbox, package, QStringLiteral("dangling"), sandbox.path(QStringLiteral("kept")),
                                  {QStringLiteral("--node"), QStringLiteral("1")});
    EXPECT_EQ(kept.exitCode, 0) << kept.out.toStdString() << kept.err.toStdString();
    EXPECT_FALSE(kept.out.contains(QStringLiteral("does not exist"))) << kept.out.toStdString();
}

TEST(EngineRender, ValueOutputsPrintTheValueOfTheirProcessor)
{
    // processors.qlm "wave": a value processor computing (sin($time + 0.7), rand(1)); the
    // render's time is 0. The random component is not checked.
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine"));
    const RunResult run = render(sandbox, QDir(root).filePath(QStringLiteral("processors.qlm")),
                                 QStringLiteral("processors"), sandbox.path(QStringLiteral("out")));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const QRegularExpressionMatch line =
        QRegularExpression(QStringLiteral("(?:^|\\n)wave = (\\S+) (\\S+)(?:\\n|$)")).match(run.out);
    ASSERT_TRUE(line.hasMatch()) << run.out.toStdString();
    bool ok = false;
    const double wave = line.captured(1).toDouble(&ok);
    ASSERT_TRUE(ok) << line.captured(1).toStdString();
    EXPECT_NEAR(wave, std::sin(0.7), 1e-5 * std::sin(0.7));
    EXPECT_FALSE(QDir(sandbox.path(QStringLiteral("out"))).exists(QStringLiteral("wave.png")));
}

TEST(EngineRender, OneWorkerThreadWritesTheSameImagesAsAll)
{
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine"));
    const QString package = QDir(root).filePath(QStringLiteral("every_kind.qlm"));
    const RunResult all = render(sandbox, package, QStringLiteral("every_kind"), sandbox.path(QStringLiteral("all")));
    ASSERT_EQ(all.exitCode, 0) << all.out.toStdString();
    qputenv("QUELM_ENGINE_THREADS", "1");
    const RunResult one = render(sandbox, package, QStringLiteral("every_kind"), sandbox.path(QStringLiteral("one")));
    qunsetenv("QUELM_ENGINE_THREADS");
    ASSERT_EQ(one.exitCode, 0) << one.out.toStdString();
    EXPECT_EQ(QString(one.out).replace(sandbox.path(QStringLiteral("one")), sandbox.path(QStringLiteral("all"))),
              all.out);
    expectSameImages(sandbox.path(QStringLiteral("all")), sandbox.path(QStringLiteral("one")));
}

// Outputs the engine gives as rows are written as their rows come. A gradient map of opaque
// keys over a carried grey file (2048 x 2048: four bands) and levels over a file of varying
// alpha have the bytes of the whole image's save; levels over a file whose alpha is 255
// everywhere, not known so before its rows, keeps its alpha channel where the whole save finds
// it opaque and drops it: other bytes, the same pixels.
TEST(EngineRender, AnOutputWrittenAsItsRowsComeHasThePixelsOfItsWholeSave)
{
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine"));
    const struct {
        const char* package;
        const char* graph;
        const char* file;
        int rowsColourType, wholeColourType; // PNG colour types: RGB 2, RGBA 6
        bool sameBytes;
    } cases[] = {{"e2e/rows.qlm", "rows", "out.png", 2, 2, true},
                 {"e2e/rows_alpha.qlm", "rows_alpha", "alpha.png", 6, 6, true},
                 {"e2e/rows_alpha.qlm", "rows_alpha", "opaque.png", 6, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString package = QDir(root).filePath(QString::fromLatin1(c.package));
        const QString graph = QString::fromLatin1(c.graph);
        const QString rowsFolder = sandbox.path(QStringLiteral("rows/") + graph);
        const QString wholeFolder = sandbox.path(QStringLiteral("whole/") + graph);
        const RunResult rows = render(sandbox, package, graph, rowsFolder);
        ASSERT_EQ(rows.exitCode, 0) << rows.out.toStdString();
        const RunResult whole = render(sandbox, package, graph, wholeFolder, {QStringLiteral("--whole-images")});
        ASSERT_EQ(whole.exitCode, 0) << whole.out.toStdString();
        EXPECT_EQ(QString(rows.out).replace(rowsFolder, wholeFolder), whole.out);
        const QString rowsPath = QDir(rowsFolder).filePath(QString::fromLatin1(c.file));
        const QString wholePath = QDir(wholeFolder).filePath(QString::fromLatin1(c.file));
        QFile rowsFile(rowsPath);
        QFile wholeFile(wholePath);
        ASSERT_TRUE(rowsFile.open(QIODevice::ReadOnly) && wholeFile.open(QIODevice::ReadOnly));
        const QByteArray written = rowsFile.readAll();
        const QByteArray saved = wholeFile.readAll();
        EXPECT_GT(written.size(), 1000);
        EXPECT_EQ(written == saved, c.sameBytes);
        // The colour type is byte 25 of the file (in its header chunk).
        ASSERT_GT(saved.size(), 25);
        EXPECT_EQ(int(written[25]), c.rowsColourType);
        EXPECT_EQ(int(saved[25]), c.wholeColourType);
        const auto rowsPixels = readAsFloats(rowsPath);
        const auto wholePixels = readAsFloats(wholePath);
        ASSERT_TRUE(rowsPixels && wholePixels);
        ASSERT_EQ(rowsPixels->desc, wholePixels->desc);
        for (uint32_t y = 0; y < rowsPixels->desc.height; ++y)
            ASSERT_EQ(std::memcmp(rowsPixels->row(y), wholePixels->row(y), rowsPixels->getRowSize()), 0) << "row " << y;
    }
}

namespace {

// Each graph of the package (its one output named as the graph) rendered on 1, 2, 4 and 8
// workers writes the bytes of its render from the cook's decoded bitmaps.
void expectTheBytesOfTheCooksBitmaps(const VornikSandbox& sandbox, const QString& package,
                                     std::initializer_list<const char*> graphs)
{
    for (const char* graph : graphs) {
        SCOPED_TRACE(graph);
        const QString name = QString::fromLatin1(graph);
        const QString wholeFolder = sandbox.path(QStringLiteral("whole/") + name);
        const RunResult whole = render(sandbox, package, name, wholeFolder, {QStringLiteral("--cook-decodes-bitmaps")});
        ASSERT_EQ(whole.exitCode, 0) << whole.out.toStdString();
        QFile wholeFile(QDir(wholeFolder).filePath(name + QStringLiteral(".png")));
        ASSERT_TRUE(wholeFile.open(QIODevice::ReadOnly));
        const QByteArray expected = wholeFile.readAll();
        EXPECT_GT(expected.size(), 1000);
        for (const char* threads : {"1", "2", "4", "8"}) {
            SCOPED_TRACE(threads);
            const QString folder = sandbox.path(QStringLiteral("bands/") + name + QLatin1Char('-') +
                                                QString::fromLatin1(threads));
            qputenv("QUELM_ENGINE_THREADS", threads);
            const RunResult bands = render(sandbox, package, name, folder);
            qunsetenv("QUELM_ENGINE_THREADS");
            ASSERT_EQ(bands.exitCode, 0) << bands.out.toStdString();
            QFile file(QDir(folder).filePath(name + QStringLiteral(".png")));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(file.readAll() == expected);
        }
    }
}

} // namespace

// Renders in bands write the bytes of whole renders on any number of workers: a box blur
// reading its input's rows band by band (wrapping and clamped edges; of windows wider than its
// integer sums take, 129 x 129 texels, alone and in a chain; of fractional radii, its column
// sums carried from band to band where its columns are clamped or it passes 2048 x 2048 texels,
// else whole: clamped, tiled at 4096 x 2048, and tiled in a chain and read by a tiled blur),
// chains holding blurs in
// bands from the file to the output (levels, blur and curve on wrapping and clamped edges, a
// blur read by two pointwise nodes, two blurs in a row, after levels and alone), and a file
// handed on as its rows come (the copy), a blend of two carried files decoded side by side,
// each against the render of the cook's decoded
// bitmap, where nothing is rendered in bands.
TEST(EngineRender, RendersInBandsWriteTheBytesOfWholeRenders)
{
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine"));
    expectTheBytesOfTheCooksBitmaps(sandbox, QDir(root).filePath(QStringLiteral("e2e/bands.qlm")),
                                    {"blur_tiled", "blur_clamped", "blur_fraction", "levels_blur_curve",
                                     "levels_blur_curve_clamped", "blur_levels_curve", "levels_blur_blur_curve",
                                     "blur_blur", "blur_wide", "blur_wide_clamped", "levels_blur_wide_curve",
                                     "blur_fraction_tiled", "levels_blur_fraction_curve", "blur_fraction_blur",
                                     "blur_fraction_tiled_large", "multiply_files", "copy"});
}

// A file 2, 4 or 8 times the size of its node is halved by the engine as it decodes the file's
// rows, to the bytes of the cook's halving: handed on as rows (the copy), in bands of a
// pointwise node and of a blur's windows; RGBA with varying alpha, RGB, grey and grey with
// alpha into colour nodes, grey into grey nodes.
TEST(EngineRender, FilesLargerThanTheirNodesAreHalvedAsTheCookHalvesThem)
{
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine"));
    expectTheBytesOfTheCooksBitmaps(sandbox, QDir(root).filePath(QStringLiteral("e2e/reduced.qlm")),
                                    {"copy", "levels", "blur", "eighth", "quarter_rgb", "grey_copy", "grey_levels",
                                     "grey_in_colour", "grey_alpha_copy"});
}

// A file larger than its node by another ratio than a power of two, or reduced with the box
// filter, is resized by the engine as it decodes it band by band, to the bytes of the cook's
// resize of the whole decode (our own resize, which the surfaces' tests hold to FreeImage's
// bytes): each graph
// against its twin on the same pixels in a file that the cook's PNG reader refuses, so that
// FreeImage decodes it whole and the cook resizes the whole image, and against the cook's
// resize as it reads the file on 1 to 8 workers. RGBA with varying alpha reduced by 3.9 with
// either filter, and under levels by 1.95 and 7.8 on the two axes; RGB reduced across while its
// rows grow down; grey halved with the box filter into a grey node, and reduced by 4 and 2 into
// a colour node.
TEST(EngineRender, FilesOfOtherRatiosAreResizedAsTheyAreReadToTheWholeResize)
{
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine"));
    const QString package = QDir(root).filePath(QStringLiteral("e2e/reduced.qlm"));
    expectTheBytesOfTheCooksBitmaps(sandbox, package, {"odd_box", "odd_levels_box", "grey_half_box"});
    for (const char* graph : {"odd_bilinear", "odd_box", "odd_levels_box", "odd_rgb_taller", "grey_half_box",
                              "grey_odd_in_colour"}) {
        SCOPED_TRACE(graph);
        QByteArray images[2];
        for (int whole = 0; whole < 2; ++whole) {
            const QString name = QString::fromLatin1(graph) + (whole ? QStringLiteral("_whole") : QString());
            const QString folder = sandbox.path(QStringLiteral("resized/") + name);
            const RunResult run =
                render(sandbox, package, name, folder, whole ? QStringList{QStringLiteral("--cook-decodes-bitmaps")}
                                                             : QStringList{});
            ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
            QFile file(QDir(folder).filePath(name + QStringLiteral(".png")));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            images[whole] = file.readAll();
        }
        EXPECT_GT(images[0].size(), 1000);
        EXPECT_TRUE(images[0] == images[1]);
    }
    // Carried to the engine, the twins' byte after the image data's stream fails the render,
    // read after the rows the resize needs, and leaves nothing in the folder.
    for (const char* graph : {"odd_box_whole", "grey_odd_in_colour_whole"}) {
        SCOPED_TRACE(graph);
        const QString folder = sandbox.path(QStringLiteral("refused/") + QString::fromLatin1(graph));
        const RunResult run = render(sandbox, package, QString::fromLatin1(graph), folder);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE((run.out + run.err).contains(QStringLiteral("its PNG file is damaged")))
            << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// PNG files carried to the engine (grey, grey and alpha, RGB, RGBA with and without varying
// alpha, read across two image data chunks with every row filter) give the images that the
// cook's decoding gives; files the cook decodes itself (palette, 16-bit, another size than the
// node, a grey node) are rendered as before beside them.
TEST(EngineRender, CarriedPngFilesGiveTheImagesTheCookDecodes)
{
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine"));
    const std::pair<const char*, const char*> packages[] = {
        {"e2e/png_layouts.qlm", "png_layouts"}, {"bitmap_resources.qlm", "bitmap_resources"},
        {"blend.qlm", "blend"}, {"e2e/spatial_clamped.qlm", "spatial_clamped"}};
    for (const auto& [file, graph] : packages) {
        SCOPED_TRACE(file);
        const QString package = QDir(root).filePath(QString::fromLatin1(file));
        const QString carried = sandbox.path(QStringLiteral("carried/") + QString::fromLatin1(graph));
        const QString decoded = sandbox.path(QStringLiteral("decoded/") + QString::fromLatin1(graph));
        const RunResult first = render(sandbox, package, QString::fromLatin1(graph), carried);
        ASSERT_EQ(first.exitCode, 0) << first.out.toStdString();
        const RunResult second = render(sandbox, package, QString::fromLatin1(graph), decoded,
                                        {QStringLiteral("--cook-decodes-bitmaps")});
        ASSERT_EQ(second.exitCode, 0) << second.out.toStdString();
        EXPECT_EQ(QString(first.out).replace(carried, decoded), second.out);
        expectSameImages(decoded, carried);
    }
}

// The render takes the cook's size limit: a graph of 16² is cooked at its size, or at 8² (with
// the cook's warning) under a limit of 3.
TEST(EngineRender, RendersWithinTheCooksSizeLimit)
{
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine/e2e"));
    const QString package = QDir(root).filePath(QStringLiteral("point.qlm"));
    const struct {
        QStringList limit;
        uint32_t side;
    } cases[] = {{{}, 16}, {{QStringLiteral("--size-limit"), QStringLiteral("3")}, 8}};
    for (const auto& c : cases) {
        const QString folder = sandbox.path(QStringLiteral("limit%1").arg(c.side));
        const RunResult run = render(sandbox, package, QStringLiteral("point"), folder, c.limit);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out.contains(QStringLiteral("Size out of bounds")), c.side == 8) << run.out.toStdString();
        QFile file(QDir(folder).filePath(QStringLiteral("levelled.png")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(24); // the signature, then IHDR's width and height
        ASSERT_EQ(header.size(), 24);
        const auto word = [&](int at) {
            return uint32_t(uint8_t(header[at])) << 24 | uint32_t(uint8_t(header[at + 1])) << 16 |
                   uint32_t(uint8_t(header[at + 2])) << 8 | uint8_t(header[at + 3]);
        };
        EXPECT_EQ(word(16), c.side);
        EXPECT_EQ(word(20), c.side);
    }
}

TEST(EngineRender, RefusalsExitWithOneLine)
{
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine/e2e"));
    const QString package = QDir(root).filePath(QStringLiteral("point.qlm"));
    struct Case
    {
        const char* what;
        QStringList arguments;
        QString error;
    };
    const Case cases[] = {
        {"no folder", {QStringLiteral("render"), package, QStringLiteral("--graph"), QStringLiteral("point")},
         QStringLiteral("vornik-graph: usage: vornik-graph render")},
        {"unknown engine",
         {QStringLiteral("render"), package, QStringLiteral("--graph"), QStringLiteral("point"), QStringLiteral("--od"),
          sandbox.path(QStringLiteral("x")), QStringLiteral("--engine"), QStringLiteral("no_such_engine")},
         QStringLiteral("vornik-graph: cannot start the engine no_such_engine")},
        // The engine fails before the graph cooks: the cook's warning of the size limit is not said.
        {"unknown engine after a cook that warns",
         {QStringLiteral("render"), package, QStringLiteral("--graph"), QStringLiteral("point"), QStringLiteral("--od"),
          sandbox.path(QStringLiteral("z")), QStringLiteral("--engine"), QStringLiteral("no_such_engine"),
          QStringLiteral("--size-limit"), QStringLiteral("3")},
         QStringLiteral("vornik-graph: cannot start the engine no_such_engine")},
        {"unknown node",
         {QStringLiteral("render"), package, QStringLiteral("--graph"), QStringLiteral("point"), QStringLiteral("--od"),
          sandbox.path(QStringLiteral("y")), QStringLiteral("--node"), QStringLiteral("77")},
         QStringLiteral("vornik-graph: no node 77 in the graph")},
    };
    // A refused render leaves no output folder behind.
    for (const Case& c : cases) {
        const RunResult run = sandbox.run(c.arguments, toolPath(QStringLiteral("vornik-graph")));
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_TRUE(run.err.startsWith(c.error)) << c.what << ": " << run.err.toStdString();
        EXPECT_EQ(run.out, QString()) << c.what;
        if (const qsizetype od = c.arguments.indexOf(QStringLiteral("--od")); od >= 0) {
            EXPECT_FALSE(QFileInfo::exists(c.arguments.at(od + 1))) << c.what;
        }
    }
    // The tool where no engine lies beside it, with none named: the default engine is named, and
    // the program's settings that look for it further say nothing.
    const QString alone = sandbox.path(QStringLiteral("alone/bin/tools/vornik-graph"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(alone).path()));
    ASSERT_TRUE(QFile::copy(toolPath(QStringLiteral("vornik-graph")), alone));
    const RunResult run = sandbox.run(
        {QStringLiteral("render"), package, QStringLiteral("--graph"), QStringLiteral("point"), QStringLiteral("--od"),
         sandbox.path(QStringLiteral("w"))},
        alone);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("vornik-graph: cannot start the engine quelm_sse2_blend")))
        << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(QStringLiteral("w"))));
}

// A file that cannot be written is named with the reason, whether its rows were written as they
// came or the whole image after them: a folder where the file goes, and a disk that is full (the
// write-fault library preloaded into the tool fails every write into the folder with ENOSPC).
TEST(EngineRender, AFileThatCannotBeWrittenIsNamedWithTheReason)
{
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine/e2e"));
    const QString package = QDir(root).filePath(QStringLiteral("rows.qlm"));
    const struct {
        const char* name;
        bool fullDisk;
        bool wholeImages;
        const char* reason;
    } cases[] = {
        {"a folder in the way of rows", false, false, "Is a directory"},
        {"a folder in the way of the whole image", false, true, "a folder stands there"},
        {"a full disk under rows", true, false, "PNG writer failed: the device refused the bytes: No space left on device"},
        {"a full disk under the whole image", true, true, "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = sandbox.path(QStringLiteral("out/") + QString::fromLatin1(c.name));
        const QString file = QDir(folder).filePath(QStringLiteral("out.png"));
        ASSERT_TRUE(QDir().mkpath(c.fullDisk ? folder : file));
        if (c.fullDisk) {
            qputenv("LD_PRELOAD", VORNIK_WRITE_FAULT_SHIM);
            qputenv("VORNIK_TEST_WRITE_FOLDER", QFileInfo(folder).canonicalFilePath().toUtf8());
            qputenv("VORNIK_TEST_WRITE_BUDGET", "0");
        }
        const RunResult run = render(sandbox, package, QStringLiteral("rows"), folder,
                                     c.wholeImages ? QStringList{QStringLiteral("--whole-images")} : QStringList());
        for (const char* name : {"LD_PRELOAD", "VORNIK_TEST_WRITE_FOLDER", "VORNIK_TEST_WRITE_BUDGET"})
            qunsetenv(name);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.trimmed(), QStringLiteral("vornik-graph: cannot write %1: %2").arg(file, QLatin1String(c.reason)));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

namespace {

// Spoils a PNG file's image data a few hundred bytes into its first chunk, the chunk's CRC-32
// made right again: the file is read, and its stream fails as it is inflated.
void damageImageData(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype type = bytes.indexOf("IDAT");
    ASSERT_GT(type, 4);
    const auto at = [&](qsizetype i) { return uint32_t(uint8_t(bytes[i])); };
    const uint32_t length = at(type - 4) << 24 | at(type - 3) << 16 | at(type - 2) << 8 | at(type - 1);
    ASSERT_GT(length, 300u);
    for (qsizetype i = type + 4 + 200; i < type + 4 + 260; ++i)
        bytes[i] = char(bytes[i] ^ 0x5a);
    uint32_t crc = 0xFFFFFFFFu;
    for (qsizetype i = type; i < type + 4 + qsizetype(length); ++i) {
        crc ^= uint8_t(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc = ~crc;
    for (int k = 0; k < 4; ++k)
        bytes[type + 4 + qsizetype(length) + k] = char(crc >> (24 - 8 * k));
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

// A render that fails before an output's first rows come fails with the reason and leaves
// nothing in its folder: a carried PNG whose stream is damaged (the chunk's checksum right) fails
// its first band's decode, on one worker and on several.
TEST(EngineRender, ARenderFailingBeforeItsFirstRowsLeavesNoFile)
{
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine/e2e"));
    damageImageData(QDir(root).filePath(QStringLiteral("resources/rows-rgba-alpha.png")));
    for (const char* threads : {"1", "3"}) {
        SCOPED_TRACE(threads);
        const QString folder = sandbox.path(QStringLiteral("damaged-") + QString::fromLatin1(threads));
        qputenv("QUELM_ENGINE_THREADS", threads);
        const RunResult run = render(sandbox, QDir(root).filePath(QStringLiteral("bands.qlm")), QStringLiteral("copy"),
                                     folder);
        qunsetenv("QUELM_ENGINE_THREADS");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE((run.out + run.err).contains(QStringLiteral("its PNG file is damaged")))
            << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

TEST(EngineRender, SizeAndProfileOptionsCombine)
{
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine/e2e"));
    const QString folder = sandbox.path(QStringLiteral("sized"));
    // "--size W H" followed by another option: both are read.
    const RunResult run = render(sandbox, QDir(root).filePath(QStringLiteral("point.qlm")), QStringLiteral("point"), folder,
                                 {QStringLiteral("--size"), QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("--profile")});
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("(^|\\n)node [0-9]+ [0-9.]+ s\\n")))) << run.out.toStdString();
    // The steps follow the nodes, in the order the tool runs them (the benchmark reads them).
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral(
        "\\nstep cook [0-9.]+ s\\nstep link [0-9.]+ s\\nstep start [0-9.]+ s\\nstep compute [0-9.]+ s\\n"
        "step release [0-9.]+ s\\nstep save [0-9.]+ s\\n$"))))
        << run.out.toStdString();
    const auto image = readAsFloats(QDir(folder).filePath(QStringLiteral("levelled.png")));
    ASSERT_TRUE(image);
    // The graph's absolute size wins over the cook's default size.
    EXPECT_EQ(image->desc.width, 16u);
}

TEST(EngineRender, AnIdentifierLeadingOutsideTheFolderIsRefused)
{
    const VornikSandbox sandbox;
    const QString root = sandbox.copyData(QStringLiteral("engine/e2e"));
    const QString folder = sandbox.path(QStringLiteral("out/escape"));
    // Output "../escaped" beside "levelled", "hsl", "blended" and "sharpened".
    const RunResult run = render(sandbox, QDir(root).filePath(QStringLiteral("hostile/escape.qlm")), QStringLiteral("point"), folder);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("vornik-graph: output identifier leads outside the folder: ../escaped")))
        << run.err.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{"blended.png", "hsl.png", "levelled.png", "sharpened.png"}));
    EXPECT_EQ(QDir(sandbox.path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"escape"});
}
