#pragma once
// Decides which nodes of a request must be computed and splits off the sub-graph below a change.

#include "cooker/ObjectPathCache.h"
#include "data/object/NodeInstancePath.h"
#include "control/qlm/renders/GraphRenderCache.h"

#include <QByteArray>

#include <cstddef>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Zelk::Core {
struct UVTileCoordinate;
}
namespace Zelk::QLMData::Content {
struct Graph;
}
namespace Zelk::QLMDataControl {
class CompNodeController;
}

namespace Dyx::DataRendering::details {

struct SubGraph;

// One compositing node as seen through the graph-instance nodes leading to its graph.
struct NodeKey
{
    Zelk::QLMDataControl::CompNodeController* controller = nullptr;
    std::vector<Zelk::Data::NodeInstancePath::Box> instancePath;

    bool operator==(const NodeKey& other) const;
};

struct NodeKeyHash
{
    std::size_t operator()(const NodeKey& key) const;
};

using NodeKeySet = std::unordered_set<NodeKey, NodeKeyHash>;

// Whether a node must be computed, and whether its cached result is older than the node.
struct Freshness
{
    bool needsRender = false;
    bool outdated = false;

    bool isFresh() const { return !needsRender && !outdated; }
    Freshness& operator|=(const Freshness& other)
    {
        needsRender = needsRender || other.needsRender;
        outdated = outdated || other.outdated;
        return *this;
    }
};

// A node whose render cache holds a current image and whose cooker results are reusable
// is fresh; anything missing, a non-image value, a volatile cooker result or an instance of
// a compiled graph makes it needs-render and outdated.
Freshness checkFreshness(const Zelk::QLMDataControl::GraphRenderCache* entry,
                         const Zelk::Core::ObjectPathCache::Value& cookerValue,
                         const Zelk::QLMDataControl::CompNodeController* controller);
// Whether the node instances a compiled graph, itself or through the instances that feed the
// instanced graph's outputs.
bool instancesCompiledGraph(const Zelk::QLMDataControl::CompNodeController* controller);

// Decides which nodes of a node request must really be computed: nodes whose rendered image
// is still current are supplied to the cooker instead. When exactly one node changed, the
// nodes below it form a second sub-graph fed with the images around it, so that it keeps its
// key (and its cooked data) while only that node changes. One split per object.
class SubGraphSplitter
{
public:
    SubGraphSplitter(Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph> graph,
                     const std::vector<Zelk::Data::NodeInstancePath>& nodes);

    // At most two sub-graphs: the nodes to compute with the supplied ones, then the region
    // below the one changed node with its boundary supplied. Empty when nothing needs
    // computing.
    std::vector<std::shared_ptr<SubGraph>> split(const Zelk::Core::UVTileCoordinate* tile,
                                                 const Zelk::Core::ObjectPathCache* pathCache);

private:
    void visit(const NodeKey& key, NodeKeySet& visited);
    void collectDownstream(const NodeKey& key, bool excludeStart);
    // False when the region's inputs cannot be fed from outside it.
    [[nodiscard]] bool collectBoundary();
    std::shared_ptr<SubGraph> makeSubGraph(const NodeKeySet& nodes, const NodeKeySet& suppliedNodes) const;
    // The cooker's value of the node, or of the node producing that output of an instance.
    Zelk::Core::ObjectPathCache::Value cookerValue(const NodeKey& key, bool isInstance, unsigned int outputUid) const;

    Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph> graph;
    NodeKeySet requested;
    NodeKeySet outdated;
    NodeKeySet toCook;
    NodeKeySet supplied;
    NodeKeySet changedRegion;
    NodeKeySet boundary;
    const Zelk::Core::UVTileCoordinate* tile = nullptr;
    const Zelk::Core::ObjectPathCache* pathCache = nullptr;
    QByteArray keyText;
};

} // namespace Dyx::DataRendering::details
