#pragma once
// The bounds on what one graph of a package holds, checked over the package's bytes before it is read.

#include "core/xml/XmlCountBound.h"

namespace Zelk::QLMData {

// Nodes, connections and cells (keys of gradients and curves) of one graph: compositing, MDL,
// function and FX-map graphs and the function graph of a parameter, each counted alone.
// Far beyond what a real graph holds (the largest we know has a few hundred nodes), and past
// the cooker's own bounds (65,535 outputs, programs of 65,535 instructions), which a graph
// must be able to reach to meet them; each node of a graph an action exports costs some
// 7 KB: 200,000 nodes take about 1.5 GB.
struct PackageCounts
{
    static constexpr std::int64_t MaxNodes = 200'000;
    static constexpr std::int64_t MaxConnections = 800'000;
    static constexpr std::int64_t MaxCells = 100'000;

    static Core::XmlCountVocabulary vocabulary();
};

} // namespace Zelk::QLMData
