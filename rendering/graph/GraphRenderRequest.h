#pragma once
// One request of the graph render manager: the selection to render and the nodes wanted.

#include "core/UVTileCoordinate.h"
#include "data/object/NodeInstancePath.h"
#include "control/qlm/renders/GraphSelection.h"
#include "rendering/EngineInputValue.h"

#include <QSize>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace Dyx::DataRendering {

// Equal node locators name the same node through the same instance nodes with the same
// second object; hashed like selections.
struct NodeInstancePathHash
{
    std::size_t operator()(const Zelk::Data::NodeInstancePath& path) const;
};

// One request of the graph render manager: which selection to render and the nodes whose
// outputs are wanted. Always held by QSharedPointer and compared by identity.
class GraphRenderRequest
{
public:
    // Duplicate nodes collapse. The UV tile and the output size come from the selection's
    // graph (its UV tile, else (0, 0); its default parent size, else (-1, -1)).
    GraphRenderRequest(Zelk::QLMDataControl::GraphSelection selection,
                       const std::vector<Zelk::Data::NodeInstancePath>& nodes, int mode, int exclusive,
                       EngineInputTable inputs);

    // The nodes in the set's order.
    std::vector<Zelk::Data::NodeInstancePath> nodeList() const;
    // The graph in which the instance path starts: the selection's graph for an empty path,
    // else the first instance node when it is a graph, else the nearest graph above it.
    Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph> rootGraph() const;
    // The selection as an instance path: graph, instance nodes, target.
    Zelk::Data::NodeInstancePath path() const;
    bool isExclusive() const { return (exclusive & 1) != 0; }
    // The output size as powers of two (rounded down); 0xFFFFFFFF without a size, which
    // keeps the cooker's default.
    std::uint32_t widthLog2() const;
    std::uint32_t heightLog2() const;

    Zelk::QLMDataControl::GraphSelection selection;
    std::unordered_set<Zelk::Data::NodeInstancePath, NodeInstancePathHash> nodes;
    int mode = 0;
    // Bit 0: never merged with another request.
    int exclusive = 0;
    EngineInputTable inputs;
    // The graph's default parent size in pixels.
    QSize size{-1, -1};
    Zelk::Core::UVTileCoordinate uvTile;
};

// The key under which the manager keeps a graph render for a locator (node or graph, its
// instance path, a target): empty when the object or an instance node left the data tree;
// the object itself when it is a graph (with the target), else its graph (without target).
Zelk::QLMDataControl::GraphSelection graphSelectionOf(const Zelk::Data::NodeInstancePath& locator);
// The selection of a node request: the node's graph, its instance path and target, checked
// for nothing (the caller asks isAlive).
Zelk::QLMDataControl::GraphSelection requestSelectionOf(const Zelk::Data::NodeInstancePath& locator);

} // namespace Dyx::DataRendering
