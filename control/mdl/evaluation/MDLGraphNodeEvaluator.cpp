/*
 * Supplies the defaults of a node evaluator and finds the controller of the evaluated node,
 * remembering it between calls.
 */
#include "control/mdl/evaluation/MDLGraphNodeEvaluator.h"

#include "control/mdl/nodes/MDLGraphNodeController.h"

namespace Dyx::MDLDataControl {

MDLGraphNodeEvaluator::MDLGraphNodeEvaluator(const std::shared_ptr<MDLGraphNodeEvaluationContext>& context_,
                                             const Zelk::Data::NodeInstancePath& nodePath)
    : ModuleNodeEvaluator(context_, nodePath)
    , context(context_)
{
}

MDLGraphNodeEvaluator::~MDLGraphNodeEvaluator() = default;

std::shared_ptr<void> MDLGraphNodeEvaluator::getExtraData() const
{
    return {};
}

// An evaluator that does not override this hands nothing over and so has to be kept.
bool MDLGraphNodeEvaluator::collectHeldObjects(HeldRuntimeObjects&) const
{
    return false;
}

MDLGraphNodeController* MDLGraphNodeEvaluator::getNodeController() const
{
    const auto& node = getNode();
    if (!node)
        return nullptr;
    // The remembered controller counts only while the node is in the data tree; otherwise, or
    // after a null result, it is looked up again.
    if (nodeController && node->isInDataTree())
        return nodeController.data();
    MDLGraphNodeController* controller = MDLGraphNodeController::sGetController(node);
    nodeController = controller;
    return controller;
}

} // namespace Dyx::MDLDataControl
