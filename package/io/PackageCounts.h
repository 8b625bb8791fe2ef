#pragma once
// The bounds on what one graph of a package holds, checked over the package's bytes before it is read.

#include "core/xml/XmlCountBound.h"

namespace Zelk::QLMData {

// Nodes, connections and cells (keys of gradients and curves) of one graph: compositing, MDL,
// function and FX-map graphs and the function graph of a parameter, each counted alone.
// Hundreds of times what a real graph holds (the largest we know has a few hundred nodes),
// and each node of a graph an action exports costs some 13 KB: 50,000 nodes take 0.76 GB.
struct PackageCounts
{
    static constexpr std::int64_t MaxNodes = 50'000;
    static constexpr std::int64_t MaxConnections = 200'000;
    static constexpr std::int64_t MaxCells = 100'000;

    static Core::XmlCountVocabulary vocabulary();
};

} // namespace Zelk::QLMData
