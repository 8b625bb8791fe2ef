/*
 * Gives out the controller of an MDL graph, and null for any other object.
 */
#include "control/mdl/MDLDataComponent.h"

#include "control/mdl/graphs/MDLGraphController.h"

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

MDLDataComponent::MDLDataComponent()
    : ModuleDataComponent(nullptr)
{
}

MDLDataComponent::~MDLDataComponent() = default;

Zelk::QLMDataControl::GraphController* MDLDataComponent::getGraphController(const Zelk::QLMDataControl::ObjectBox& box) const
{
    auto* graph = dynamic_cast<MDLGraph*>(box.get());
    // A graph with a MaterialX implementation is an MDLGraph too, so the cast alone would let it
    // through.
    if (!graph || graph->implementation.valueAs<MtlxGraphImplementation>())
        return nullptr;
    return MDLGraphController::sGetController(MDLGraphController::GraphBox(graph));
}

} // namespace Dyx::MDLDataControl
