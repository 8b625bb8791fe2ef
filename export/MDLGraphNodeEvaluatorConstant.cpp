/*
 * Supplies a constant node's value from two sources: one pushed in through setParameterValue wins
 * over the one behind the node's first parameter. The type and value getters pass the base class's
 * answer through one shared helper, which changes the modifier only for an exposed constant. A
 * pushed value leaves evaluate as it is, without going through that helper.
 */
#include "export/MDLGraphNodeEvaluatorConstant.h"

#include "control/mdl/nodes/MDLGraphNodeControllerConstant.h"
#include "control/mdl/parameters/MDLParameterController.h"
#include "mdl/wrapper/values/MDLData.h"

namespace Dyx::MDLDataEvaluation {

using MDLDataControl::MDLGraphNodeController;
using MDLDataControl::MDLGraphNodeControllerConstant;

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorConstant::evaluate(int)
{
    if (value)
        return value;
    MDLGraphNodeController* controller = getNodeController();
    const auto parameters = controller ? controller->getParametersController() : nullptr;
    if (!parameters || parameters->getParameterCount() == 0)
        return {};
    return getInputOrParameterValue(parameters->getParameterController(0)->getName());
}

bool MDLGraphNodeEvaluatorConstant::setParameterValue(const std::string&,
                                                      const std::shared_ptr<Zelk::IRay::Data>& newValue,
                                                      Zelk::IRay::ArgumentRefusal*)
{
    // A value that prints like the current one changes nothing downstream.
    if (value && newValue && value->toString() == newValue->toString())
        return true;
    // The clone keeps later changes to the caller's object out of the constant. An empty value
    // clears the pushed one, so evaluate goes back to the first parameter; this signals even if
    // nothing was held.
    value = newValue ? newValue->clone() : nullptr;
    emitOutputValueChanged(0);
    return true;
}

namespace {

// The exposed constant's modifier applied to a type or a value of the node.
template <class T>
std::shared_ptr<T> withExposedModifier(const std::shared_ptr<T>& object, const MDLGraphNodeControllerConstant& constant,
                                       Zelk::IRay::Context* sdkContext, int currentModifier)
{
    if (!object || !constant.isExposed())
        return object;
    const int modifier = constant.getTypeModifier();
    // An object that already has the modifier is handed back itself, so the result may be shared
    // with its source.
    if (currentModifier == modifier)
        return object;
    return object->cloneWithModifier(sdkContext, modifier);
}

} // namespace

std::shared_ptr<Zelk::IRay::MDLTypeBase> MDLGraphNodeEvaluatorConstant::getParameterType(MDLGraphNodeController* controller,
                                                                                         const std::string& parameterName) const
{
    const auto* constant = dynamic_cast<MDLGraphNodeControllerConstant*>(controller);
    if (!constant)
        return {};
    const auto type = MDLGraphNodeEvaluatorBase::getParameterType(controller, parameterName);
    return withExposedModifier(type, *constant, context ? context->sdkContext : nullptr, type ? type->getModifier() : 0);
}

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorConstant::getParameterValue(MDLGraphNodeController* controller,
                                                                                   const std::string& parameterName) const
{
    const auto* constant = dynamic_cast<MDLGraphNodeControllerConstant*>(controller);
    if (!constant)
        return {};
    const auto stored = MDLGraphNodeEvaluatorBase::getParameterValue(controller, parameterName);
    // A value without a type counts as modifier 0: an exposed constant with modifier 0 returns it
    // uncloned, any other modifier clones it.
    const int modifier = stored && stored->getType() ? stored->getType()->getModifier() : 0;
    return withExposedModifier(stored, *constant, context ? context->sdkContext : nullptr, modifier);
}

} // namespace Dyx::MDLDataEvaluation
