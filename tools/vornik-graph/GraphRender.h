#pragma once
// vornik-graph render: a graph's outputs rendered through an engine back end.

#include <QList>
#include <QString>

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <utility>

namespace Dyx::DataRendering {
class EngineComponent;
}

namespace Zelk::QLMData::Content {
struct Graph;
}

namespace VornikGraph {

struct RenderRequest
{
    // Every written file lands directly in this folder (made when missing).
    QString outputFolder;
    // log2 of width and height.
    std::optional<std::pair<int, int>> size;
    // The cook's largest log2 of a side (its default: 13).
    std::optional<int> sizeLimit;
    // Node uids to cook and render; empty renders the whole graph.
    QList<std::uint32_t> nodes;
    bool programs = false;
    // A back-end file, or an identifier looked up in the engines folder; empty: the CPU engine.
    QString engine;
    bool profile = false;
    // The cook decodes every bitmap into the assembly, as `cook` writes it, instead of
    // carrying PNG files that the engine decodes.
    bool cookDecodesBitmaps = false;
    // Every image output comes whole and is saved so, none written from its rows as they come.
    bool wholeImages = false;
};

// The back-end file of an engine: a file as given, or an identifier looked up in the
// engines folder next to the tool (then in the program's); the CPU engine for an empty text.
// Empty when none is found.
QString engineFile(const QString& engine);

// The engine's back end found and bound as the current one, and the engine component made with
// its render thread, which makes the engine context (the back end's worker threads) at once: begun
// on a thread of its own, on another CPU than the caller's where it may use one, so that the
// binding overlaps the package's read and the context, made on the render thread, the cook.
// renderGraph waits for it before it cooks. The part of the lookup
// that reads the program's settings (an identifier missing beside the tool) is left to
// renderGraph, on the thread that made them. It may begin before the application object: the
// component is made once `application` is ready (the caller's thread makes the application).
struct EngineStart
{
    QString path; // empty when the engine is missing beside the tool
    bool bound = false;
    QString failure; // why the file found is not usable, when it is not bound
    // Null unless bound with more than one usable CPU; it belongs to the caller's thread.
    std::shared_ptr<Dyx::DataRendering::EngineComponent> component;
};
std::future<EngineStart> startEngine(const QString& engine, std::shared_future<void> application);

// vornik-graph render: cooks (mode 3), links for the engine's platform, loads the linked
// graph into a graph handle of the program's engine context, pushes the graph inputs'
// defaults, computes every output and writes each image as "<identifier>.png" (8- and
// 16-bit formats) or ".exr" (float formats); value outputs print "<identifier> = <value>".
// Returns 1 after any Error line of the engine, a failed step or a refused identifier.
int renderGraph(Zelk::QLMData::Content::Graph& graph, const RenderRequest& request, std::future<EngineStart> engine);

} // namespace VornikGraph
