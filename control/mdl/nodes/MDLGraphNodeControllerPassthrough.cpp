/*
 * Answers type questions for a dot node by passing them along its links: the output type comes
 * from the node feeding the input, the expected input type from the nodes behind the output. Both
 * calls are virtual and go to the neighbouring controllers, so a chain of dots is walked
 * recursively until another kind of node, or a missing link, ends it. No result is kept, so each
 * answer reflects the links of that moment.
 */
#include "control/mdl/nodes/MDLGraphNodeControllerPassthrough.h"

#include "mdl/wrapper/types/MDLType.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <QCoreApplication>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

MDLGraphNodeControllerPassthrough::MDLGraphNodeControllerPassthrough(const NodeBox& node,
                                                                     Zelk::QLMDataControl::GraphController* graphController)
    : MDLGraphNodeController(node, graphController)
{
    addSingleInputAndOutputConnectors();
}

MDLGraphNodeControllerPassthrough::~MDLGraphNodeControllerPassthrough() = default;

MDLGraphNodeControllerPassthrough* MDLGraphNodeControllerPassthrough::create(const NodeBox& node,
                                                                             Zelk::QLMDataControl::GraphController* graphController)
{
    if (!node || !node->implementation.valueAs<MDLGraphNodeImplementationPassthrough>())
        return nullptr;
    return new MDLGraphNodeControllerPassthrough(node, graphController);
}

QString MDLGraphNodeControllerPassthrough::getIdentifier() const
{
    return QCoreApplication::translate("Zelk::QLMData::Desc::Filters", "Dot");
}

QString MDLGraphNodeControllerPassthrough::getDescription() const
{
    return QCoreApplication::translate(
        "Zelk::QLMData::Desc::Filters",
        "The <b>Dot</b> node lets you <i>reroute</i> connections between nodes. Rerouted connections can be hidden by "
        "using Dot nodes as portals.<br><br>Note: this node is a layout tool only and has no impact on the result of "
        "the graph.");
}

MDLGraphNodeController::OutputType MDLGraphNodeControllerPassthrough::getOutputType(int) const
{
    // An input without links, or linked to something other than an MDL node, gives an empty output
    // type.
    if (getInputConnectors().isEmpty())
        return {};
    const QList<Zelk::QLMDataControl::ConnectorController*>& linked = getInputConnectors().front()->getLinkedConnectors();
    auto* source = linked.isEmpty() ? nullptr : dynamic_cast<MDLGraphNodeController*>(linked.front()->getOwner());
    // The source's own index of the linked output is passed on, since a source may have several
    // outputs of different types.
    return source ? source->getOutputType(source->getOutputConnectorIndex(linked.front()->getIdentifier()))
                  : OutputType{};
}

std::shared_ptr<Zelk::IRay::MDLTypeBase> MDLGraphNodeControllerPassthrough::getExpectedInputType(const std::string&) const
{
    if (getOutputConnectors().isEmpty())
        return nullptr;
    std::shared_ptr<Zelk::IRay::MDLTypeBase> candidate;
    for (Zelk::QLMDataControl::ConnectorController* linked : getOutputConnectors().front()->getConnectedConnectors()) {
        auto* target = dynamic_cast<MDLGraphNodeController*>(linked->getOwner());
        const auto expected = target ? target->getExpectedInputType(linked->getIdentifier()) : nullptr;
        // Inputs that expect no particular type have no say, so only two known types can disagree.
        if (!expected)
            continue;
        // Name and modifier must both match. Two inputs expecting the same float type leave it as
        // the candidate, while a float and a color end in null at once, whatever the remaining
        // links expect.
        if (!candidate)
            candidate = expected;
        else if (candidate->getName() != expected->getName() || candidate->getModifier() != expected->getModifier())
            return nullptr;
    }
    return candidate;
}

} // namespace Dyx::MDLDataControl
