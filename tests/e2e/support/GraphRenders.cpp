/*
 * Draws graphs by running vornik-graph in one sandbox and hands their outputs back as float
 * pixels. The output overloads and log go through render, which runs the tool at the first request
 * for a package and graph and later answers from a map. A package rewritten after its first render
 * is therefore not drawn again under the same name. The helpers at the end read the surfaces that
 * output returns.
 */
#include "tests/e2e/support/GraphRenders.h"

#include "tests/e2e/support/ImageFiles.h"

#include "image/surfaces/Surface.h"

#include <QDir>
#include <QFileInfo>

namespace VornikTest {

// The sandbox is declared before the root path, so it already exists when copyData runs here.
GraphRenders::GraphRenders(bool programs)
    : m_root(m_sandbox.copyData(QStringLiteral("engine"))),
      m_programs(programs)
{
}

RenderedImage GraphRenders::output(const char* package, const char* graph, const char* output)
{
    return this->output(QString::fromLatin1(package), QString::fromLatin1(graph), QString::fromLatin1(output));
}

const GraphRenders::Render& GraphRenders::render(const QString& package, const QString& graph)
{
    const QString key = package + QLatin1Char('/') + graph;
    auto done = m_renders.find(key);
    if (done != m_renders.end())
        return done->second;
    // The count of stored renders names the folder: the first goes to out/0, the next to out/1, so
    // their files do not mix.
    const QString out = m_sandbox.path(QStringLiteral("out/%1").arg(m_renders.size()));
    QStringList arguments{QStringLiteral("render"),  QDir(m_root).filePath(package),
                          QStringLiteral("--graph"), graph,
                          QStringLiteral("--od"),    out};
    if (m_programs)
        arguments << QStringLiteral("--programs");
    const RunResult run = m_sandbox.run(arguments, toolPath(QStringLiteral("vornik-graph")));
    EXPECT_EQ(run.exitCode, 0) << key.toStdString() << "\n" << run.out.toStdString() << run.err.toStdString();
    // A failed run is stored too and not repeated. Map entries do not move, so the returned
    // reference outlives later insertions.
    return m_renders.emplace(key, Render{out, run.out + run.err}).first->second;
}

RenderedImage GraphRenders::output(const QString& package, const QString& graph, const QString& output)
{
    // 8- and 16-bit outputs are written as PNG files, half and float ones as EXR files.
    const QDir written(render(package, graph).folder);
    const QString png = written.filePath(output + QStringLiteral(".png"));
    RenderedImage image =
        readImageAsRgbaFloats(QFileInfo::exists(png) ? png : written.filePath(output + QStringLiteral(".exr")));
    EXPECT_TRUE(image) << package.toStdString() << "/" << graph.toStdString() << " " << output.toStdString();
    return image;
}

QString GraphRenders::log(const char* package, const char* graph)
{
    return render(QString::fromLatin1(package), QString::fromLatin1(graph)).log;
}

const float* pixelAt(const Zelk::Surfaces::Surface& image, uint32_t x, uint32_t y)
{
    // Steps in floats, four to a pixel, so the surface must be RGBA32F: x = 3 starts at float 12
    // of its row.
    return reinterpret_cast<const float*>(image.row(y)) + std::size_t(x) * 4;
}

uint32_t litPixels(const Zelk::Surfaces::Surface& image)
{
    uint32_t lit = 0;
    for (uint32_t y = 0; y < image.desc.height; ++y)
        for (uint32_t x = 0; x < image.desc.width; ++x) {
            const float* p = pixelAt(image, x, y);
            lit += (p[0] > 0.0f || p[1] > 0.0f || p[2] > 0.0f) ? 1 : 0;
        }
    return lit;
}

} // namespace VornikTest
