/*
 * Attaches one listener bridge to each of a node's three parameter lists and turns their messages
 * into Qt signals. The message content is not passed on, so a receiver has to read the list again
 * to learn what changed.
 */
#include "export/QLMGraphInstanceNodeParameterController.h"

#include "package/mdl/MDLGraph.h"
#include "control/qlm/controllers/nodes/BaseNodeController.h"

namespace Dyx::MDLDataEvaluation {

using MDLData::Content::MDLGraphNode;
using MDLData::Content::MDLGraphNodeImplementationQLMInstance;

QLMGraphInstanceNodeParameterController::QLMGraphInstanceNodeParameterController(
    Zelk::QLMDataControl::BaseNodeController* nodeController)
{
    const auto node = nodeController ? nodeController->getData() : Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Node>();
    // A null controller gives an empty box and fails this cast. Each early return leaves the
    // bridges unattached.
    const auto* mdlNode = dynamic_cast<const MDLGraphNode*>(node.get());
    if (!mdlNode || !mdlNode->isInDataTree())
        return;
    auto* instance = mdlNode->implementation.valueAs<MDLGraphNodeImplementationQLMInstance>();
    if (!instance)
        return;
    // Each bridge gets its callback before it joins its list, so no message meets an unbound
    // bridge.
    commonParametersListener.connect(this, &QLMGraphInstanceNodeParameterController::onCommonParametersMessage);
    instance->qlmCommonParameters.addListener(&commonParametersListener);
    parametersListener.connect(this, &QLMGraphInstanceNodeParameterController::onParametersMessage);
    instance->qlmParameters.addListener(&parametersListener);
    // The names are easy to swap: the list called parameters feeds signalNodeParametersChanged,
    // while qlmParameters feeds signalParametersChanged.
    nodeParametersListener.connect(this, &QLMGraphInstanceNodeParameterController::onNodeParametersMessage);
    instance->parameters.addListener(&nodeParametersListener);
}

// The bridges detach themselves as they go: the lists drop handles to destroyed listeners.
QLMGraphInstanceNodeParameterController::~QLMGraphInstanceNodeParameterController() = default;

void QLMGraphInstanceNodeParameterController::onNodeParametersMessage(const Zelk::Data::DataMessage&)
{
    emit signalNodeParametersChanged();
}

void QLMGraphInstanceNodeParameterController::onCommonParametersMessage(const Zelk::Data::DataMessage&)
{
    emit signalCommonParametersChanged();
}

void QLMGraphInstanceNodeParameterController::onParametersMessage(const Zelk::Data::DataMessage&)
{
    emit signalParametersChanged();
}

} // namespace Dyx::MDLDataEvaluation
