/*
 * Hands the value arriving at a dot node's input on as the node's own output, without converting
 * it. The value is pulled once from the upstream evaluator at construction and kept; evaluate and
 * the type queries read that kept pointer, and setParameterValue replaces it. getParameterValue
 * instead pulls again from upstream, so it shows the link as it stands at the call.
 */
#include "export/MDLGraphNodeEvaluatorPassthrough.h"

#include "mdl/wrapper/values/MDLData.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/nodes/NodeController.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"

namespace Dyx::MDLDataEvaluation {

using MDLDataControl::MDLGraphNodeController;

namespace {
const std::string inputName = "input";
}

MDLGraphNodeEvaluatorPassthrough::MDLGraphNodeEvaluatorPassthrough(
    const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context_,
    const Zelk::Data::NodeInstancePath& nodePath)
    : MDLGraphNodeEvaluatorBase(context_, nodePath)
    , value(pullInputValue())
{
}

// Goes from the first input connector to the output linked to it, then asks the evaluator behind
// that input for that output. A missing step (no evaluator, no connector, no link, a source that
// is not a node) answers null.
std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorPassthrough::pullInputValue() const
{
    const auto inputs = getInputEvaluators();
    if (inputs.empty() || !inputs.front())
        return {};
    MDLGraphNodeController* controller = getNodeController();
    if (!controller || controller->getInputConnectors().isEmpty())
        return {};
    const auto* output = controller->getInputConnectors().front()->getConnectedOutput();
    const auto* source = output ? dynamic_cast<const Zelk::QLMDataControl::NodeController*>(output->getOwner()) : nullptr;
    if (!source)
        return {};
    // The upstream evaluator is asked by position: a link to the second output of its node gives
    // 1.
    const int outputIndex =
        int(source->getOutputConnectors().indexOf(const_cast<Zelk::QLMDataControl::OutputConnectorController*>(output)));
    auto* upstream = dynamic_cast<MDLDataControl::MDLGraphNodeEvaluator*>(inputs.front().get());
    return upstream ? upstream->evaluate(outputIndex) : nullptr;
}

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorPassthrough::evaluate(int)
{
    return value;
}

int MDLGraphNodeEvaluatorPassthrough::getOutputTypeModifier(int) const
{
    return value && value->getType() ? value->getType()->getModifier() : 0;
}

bool MDLGraphNodeEvaluatorPassthrough::setParameterValue(const std::string&,
                                                         const std::shared_ptr<Zelk::IRay::Data>& newValue,
                                                         Zelk::IRay::ArgumentRefusal*)
{
    // The parameter name is not checked, as there is one value to replace. Null is accepted too
    // and makes evaluate answer null.
    value = newValue;
    return true;
}

std::shared_ptr<Zelk::IRay::MDLTypeBase> MDLGraphNodeEvaluatorPassthrough::getParameterType(MDLGraphNodeController*,
                                                                                            const std::string& parameterName) const
{
    if (parameterName != inputName || !value)
        return {};
    return value->getType();
}

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorPassthrough::getParameterValue(MDLGraphNodeController*,
                                                                                      const std::string& parameterName) const
{
    return parameterName == inputName ? pullInputValue() : nullptr;
}

} // namespace Dyx::MDLDataEvaluation
