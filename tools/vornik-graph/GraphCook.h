#pragma once
// vornik-graph cook: a graph cooked into a compiled assembly.

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace Zelk::QLMData::Content {
struct Graph;
}

namespace VornikGraph {

struct CookRequest
{
    QString outputFile;
    bool deterministic = false;
    // Bitmaps whose PNG file the engine decodes to the pixels the cook would store carry the
    // file (assembly version 10) instead of the pixels.
    bool carryPngFiles = false;
    // log2 of width and height.
    std::optional<std::pair<int, int>> size;
    std::optional<int> sizeLimit;
    // Node uids to cook; empty cooks the whole graph.
    QList<std::uint32_t> nodes;
    // When set, the assembly description is written there, and its external files (icons,
    // metadata resources, "metadata.json") at their relative paths beside it.
    QString describeFile;
};

// Cooks the graph (or the given nodes of it) into a compiled assembly and writes it, only on
// success. The cooker's diagnostics are logged as the cook goes; any failure is one line on
// standard error. Returns the exit code.
int cookGraph(Zelk::QLMData::Content::Graph& graph, const CookRequest& request);

} // namespace VornikGraph
