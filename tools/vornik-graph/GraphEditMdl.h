#pragma once

// The MDL-graph side of vornik-graph edit: node additions, links, constants from inputs,
// new MDL graphs and the --print lines of an MDL graph.

#include "data/object/SecuredObject.h"

#include <QString>

#include <optional>
#include <vector>

namespace Zelk::Data {
class BaseObject;
}
namespace Zelk::QLMData::Content {
struct Package;
}
namespace Dyx::MDLData::Content {
struct MDLGraph;
}

namespace VornikGraph {

// The reason when refused. createdUids: the uids created so far in the run (for "@N");
// made receives the uids of the nodes this edit created, in creation order.
std::optional<QString> applyMdlEdit(Zelk::Data::BaseObject& graph, Zelk::QLMData::Content::Package& package,
                                    const QString& option, const QString& argument,
                                    const std::vector<unsigned int>& createdUids, std::vector<unsigned int>& made);
// A new MDL graph with its material root (its uid in made), at the package's top level.
std::optional<QString> newMdlGraph(Zelk::QLMData::Content::Package& package, const QString& identifier,
                                   Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>& graph, std::vector<unsigned int>& made);
// Registers the MDL graphs' conversion generators for this run.
void registerMdlConversions();
void printMdlGraph(const Dyx::MDLData::Content::MDLGraph& graph);

} // namespace VornikGraph
