/*
 * Turns the inputs and stored elements of an array node into the arguments of a single held call.
 * gatherElements collects the values, rebuildInstance makes the call from them, and evaluate hands
 * out its database name. Type changes rebuild at once and announce a new output value, while
 * onInputsUpdated rebuilds only when the number of values differs. Access to single arguments goes
 * through getParameterName, which maps an input's position to the argument's name.
 */
#include "export/MDLGraphNodeEvaluatorArrayConstructor.h"

#include "control/mdl/parameters/MDLDynamicParametersController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerArrayConstructor.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <algorithm>

namespace Dyx::MDLDataEvaluation {

using MDLDataControl::MDLGraphNodeControllerArrayConstructor;

MDLGraphNodeEvaluatorArrayConstructor::MDLGraphNodeEvaluatorArrayConstructor(
    const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context, const Zelk::Data::NodeInstancePath& nodePath)
    : MDLGraphNodeEvaluatorBase(context, nodePath)
{
    if (MDLDataControl::MDLGraphNodeController* controller = getNodeController()) {
        connect(controller, &ModuleDataControl::ModuleNodeController::inputTypeChanged, this,
                &MDLGraphNodeEvaluatorArrayConstructor::onInputTypeChanged);
        connect(controller, &ModuleDataControl::ModuleNodeController::outputTypeChanged, this,
                &MDLGraphNodeEvaluatorArrayConstructor::onOutputTypeChanged);
    }
    // The call comes first, because connectInputEvaluators writes the inputs' current values into
    // it.
    rebuildInstance();
    connectInputEvaluators();
}

MDLGraphNodeEvaluatorArrayConstructor::~MDLGraphNodeEvaluatorArrayConstructor()
{
    call.reset();
}

bool MDLGraphNodeEvaluatorArrayConstructor::canEvaluate(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>&,
                                                        MDLDataControl::MDLGraphNodeController* controller)
{
    return dynamic_cast<MDLGraphNodeControllerArrayConstructor*>(controller) != nullptr;
}

std::vector<std::shared_ptr<Zelk::IRay::Data>> MDLGraphNodeEvaluatorArrayConstructor::gatherElements() const
{
    std::vector<std::shared_ptr<Zelk::IRay::Data>> values;
    auto* controller = dynamic_cast<MDLGraphNodeControllerArrayConstructor*>(getNodeController());
    if (!controller)
        return values;
    const QList<Zelk::QLMDataControl::InputConnectorController*>& inputs = controller->getInputConnectors();
    const auto elements = controller->getDynamicParametersController();
    const std::size_t inputCount = std::size_t(inputs.size());
    const std::size_t operandCount = elements ? elements->getParameterCount() : 0;
    // The loop covers the longer of the two lists. With 2 inputs and 3 stored elements it runs for
    // 0, 1 and 2, and position 2 can only come from the stored elements.
    for (std::size_t i = 0; i < std::max(inputCount, operandCount); ++i) {
        std::shared_ptr<Zelk::IRay::Data> value;
        if (i < inputCount)
            getInputValue(inputs.at(qsizetype(i))->getIdentifier(), value);
        // The test is on the value, not on whether a link exists, so a linked input that delivers
        // nothing also takes the stored element.
        if (!value && i < operandCount)
            value = elements->getParameterController(int(i))->createIRayData();
        // Skipped positions leave no gap: when position 1 of 3 has no value, elements 0 and 2
        // become arguments 0 and 1.
        if (value)
            values.push_back(std::move(value));
    }
    return values;
}

void MDLGraphNodeEvaluatorArrayConstructor::rebuildInstance()
{
    // The old call goes before anything can return early, so a node that has lost its values,
    // controller or definition ends up with no call instead of a stale one.
    call.reset();
    auto* controller = dynamic_cast<MDLGraphNodeControllerArrayConstructor*>(getNodeController());
    const std::vector<std::shared_ptr<Zelk::IRay::Data>> values = gatherElements();
    // createWithArguments is reached only with at least one value, so a node without elements has
    // no call and evaluate returns null.
    if (!controller || !context || values.empty())
        return;
    const auto definition = MDLDataControl::findDefinition(controller->getDefinitionDBName());
    if (!definition)
        return;
    Zelk::IRay::Context* sdk = context->sdkContext;
    call = Zelk::IRay::DefinitionInstance::createWithArguments(sdk, definition, values);
}

void MDLGraphNodeEvaluatorArrayConstructor::onInputsUpdated(const QList<std::string>&)
{
    // A new link reaches this evaluator only with the deferred refresh, after the type change
    // that made the call; when it changes which positions have values, the call's argument
    // list no longer fits and the call is made again (the base then reports the new value).
    const auto parameters = call ? call->getParametersController() : nullptr;
    // No call counts as 0 arguments: a node still without values is left alone, and the first
    // value to arrive, 1 against 0, leads to a rebuild.
    const std::size_t arguments = parameters ? parameters->getParameterTable().size() : 0;
    if (gatherElements().size() != arguments)
        rebuildInstance();
}

void MDLGraphNodeEvaluatorArrayConstructor::onInputTypeChanged()
{
    // The rebuild precedes the signal so that a listener that evaluates in response gets the new
    // call's name.
    rebuildInstance();
    emitOutputValueChanged(0);
}

void MDLGraphNodeEvaluatorArrayConstructor::onOutputTypeChanged()
{
    rebuildInstance();
    emitOutputValueChanged(0);
}

std::string MDLGraphNodeEvaluatorArrayConstructor::getParameterName(const std::string& inputIdentifier) const
{
    MDLDataControl::MDLGraphNodeController* controller = getNodeController();
    if (!call || !controller)
        return std::string();
    const int position = controller->getInputConnectorIndex(inputIdentifier);
    const auto parameters = call->getParametersController();
    // Inputs past the call's arguments have no name: with 2 arguments, position 2 gives an empty
    // string.
    if (position < 0 || !parameters || std::size_t(position) >= parameters->getParameterTable().size())
        return std::string();
    return parameters->getParameterTable()[std::size_t(position)]->getName();
}

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorArrayConstructor::evaluate(int)
{
    // The value refers to the call by database name only; the call itself stays held by this
    // evaluator.
    return call ? Zelk::IRay::MDLCall::create(call->getDBName()) : nullptr;
}

int MDLGraphNodeEvaluatorArrayConstructor::getOutputTypeModifier(int outputIndex) const
{
    MDLDataControl::MDLGraphNodeController* controller = getNodeController();
    const auto type = controller ? controller->getOutputType(outputIndex).type : nullptr;
    return type ? type->getModifier() : 0;
}

std::shared_ptr<Zelk::IRay::DefinitionInstance> MDLGraphNodeEvaluatorArrayConstructor::getDefinitionInstance(const std::string&) const
{
    return call;
}

bool MDLGraphNodeEvaluatorArrayConstructor::setInputValue(const std::string& inputIdentifier,
                                                          const std::shared_ptr<Zelk::IRay::Data>& value)
{
    return setParameterValue(getParameterName(inputIdentifier), value);
}

bool MDLGraphNodeEvaluatorArrayConstructor::setParameterValue(const std::string& parameterName,
                                                              const std::shared_ptr<Zelk::IRay::Data>& value)
{
    // An empty name, which getParameterName returns for an unmatched input, is refused before the
    // call is asked.
    return !parameterName.empty() && call && call->setParameterValue(parameterName, value);
}

bool MDLGraphNodeEvaluatorArrayConstructor::getParameterDefaultValue(std::shared_ptr<Zelk::IRay::Data>& value,
                                                                     const std::string& parameterName) const
{
    return !parameterName.empty() && call && call->getDefaultValue(parameterName, value);
}

} // namespace Dyx::MDLDataEvaluation
