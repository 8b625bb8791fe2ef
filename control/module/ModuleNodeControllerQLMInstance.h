#pragma once
// The controller of a module-graph node that instances a QLM graph, named after that graph.

#include "control/module/ModuleNodeController.h"

#include <optional>
#include <string>

namespace Zelk::QLMData::Content {
struct Graph;
}

namespace Zelk::QLMDataControl {
class CompGraphController;
}

namespace Dyx::ModuleDataControl {

// The controller of a module-graph node that instances a QLM graph: the plain node
// controller whose output connectors carry the uids of the graph's outputs of the same
// identifiers, and whose identifier and description are the graph's while it is in the data
// tree (the node's own once it is gone). The graph is resolved once, at construction.
// Such a node's implementation is a QLM-graph instance, or an MDL instance whose path is
// the graph's package URL (the form module graphs give the nodes they make from a graph's
// description).
class ModuleNodeControllerQLMInstance : public ModuleNodeController
{
public:
    using GraphBox = Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph>;

    ModuleNodeControllerQLMInstance(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController);
    ~ModuleNodeControllerQLMInstance() override;

    // Null for a node out of the data tree or one that instances no QLM graph found.
    static ModuleNodeControllerQLMInstance* create(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController);

    QString getIdentifier() const override;
    QString getDescription() const override;
    // The compositing controller of the graph while it is in the data tree; null otherwise.
    Zelk::QLMDataControl::CompGraphController* getGraphController() const;

private:
    GraphBox graph;
};

// The package URL a graph-instance node (of a QLM or an MDL graph) names, which may be empty;
// none for other nodes.
std::optional<std::string> qlmGraphInstancePath(const MDLData::Content::MDLGraphNode& node);
// The QLM graph the node's path designates among the open packages; empty otherwise.
ModuleNodeControllerQLMInstance::GraphBox resolveQLMGraph(const ModuleNodeController::NodeBox& node);
bool isQLMGraphInstanceNode(const ModuleNodeController::NodeBox& node);

} // namespace Dyx::ModuleDataControl
