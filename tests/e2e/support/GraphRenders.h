#pragma once
// Renders of the engine fixtures' graphs through vornik-graph, read back as RGBA floats, for
// the tests that compare what a node draws at two values of a parameter.

#include "tests/e2e/support/ImageFiles.h" // samePixels, which compares outputs
#include "tests/e2e/support/VornikRun.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>

namespace Zelk::Surfaces {
class Surface;
}

namespace VornikTest {

using RenderedImage = std::shared_ptr<Zelk::Surfaces::Surface>;

// The outputs of graphs of a sandbox's copy of tests/data/engine, each graph rendered once, with
// native code or with function programs.
class GraphRenders
{
public:
    explicit GraphRenders(bool programs);

    // The copy of the fixtures, where a test may write packages of its own.
    const QString& root() const { return m_root; }
    // The output's pixels; null (and a failure) when the graph does not render or lacks it.
    RenderedImage output(const char* package, const char* graph, const char* output);
    RenderedImage output(const QString& package, const QString& graph, const QString& output);
    // What the graph's render wrote to its standard output and error.
    QString log(const char* package, const char* graph);

private:
    VornikSandbox m_sandbox;
    QString m_root;
    bool m_programs;
    struct Render
    {
        QString folder;
        QString log;
    };
    const Render& render(const QString& package, const QString& graph);

    std::map<QString, Render> m_renders;
};

const float* pixelAt(const Zelk::Surfaces::Surface& image, uint32_t x, uint32_t y);
// Pixels whose colour is not black.
uint32_t litPixels(const Zelk::Surfaces::Surface& image);

} // namespace VornikTest
