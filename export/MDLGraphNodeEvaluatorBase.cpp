/*
 * Connects a node evaluator to its upstream evaluators and passes their values on to the
 * subclass's MDL object. The link and refresh state lives in d, which resetData replaces as a
 * whole when the node's MDL path changes; lookups such as getInputValue, isBusy and getFailure
 * read it. A subclass first builds its MDL object and then calls connectInputEvaluators, which
 * refreshes the inputs one by one. evaluate, getDefinitionInstance and the parameter default
 * return empty results here for subclasses to override.
 */
#include "export/MDLGraphNodeEvaluatorBase.h"

#include "control/mdl/checks/MDLEvaluationFailure.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"
#include "control/mdl/parameters/MDLParameterController.h"
#include "export/MDLGraphNodeEvaluatorData.h"
#include "mdl/wrapper/values/MDLData.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

namespace Dyx::MDLDataEvaluation {

using MDLDataControl::MDLGraphNodeController;

MDLGraphNodeEvaluatorBase::MDLGraphNodeEvaluatorBase(
    const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context_,
    const Zelk::Data::NodeInstancePath& nodePath)
    : MDLGraphNodeEvaluator(context_, nodePath)
{
    resetData();
    // The evaluator is the connection's context object, so Qt drops the lambda when it is
    // destroyed.
    if (MDLGraphNodeController* controller = getNodeController())
        connect(controller, &MDLGraphNodeController::mdlPathChanged, this, [this] { resetData(); });
}

// Defined here because the unique_ptr d needs the complete MDLGraphNodeEvaluatorData to delete it,
// and the header only declares that class.
MDLGraphNodeEvaluatorBase::~MDLGraphNodeEvaluatorBase() = default;

void MDLGraphNodeEvaluatorBase::resetData()
{
    // The new state first: its construction may ask for the evaluators upstream.
    auto fresh = std::make_unique<MDLGraphNodeEvaluatorData>(this);
    // Assigning destroys the old state and its signal connections with it, so the relay below has
    // to be connected again for each new state.
    d = std::move(fresh);
    connect(d.get(), &MDLGraphNodeEvaluatorData::signalOutputValueChanged, this,
            &MDLGraphNodeEvaluatorBase::signalOutputValueChanged);
}

std::string MDLGraphNodeEvaluatorBase::getParameterName(const std::string& inputIdentifier) const
{
    return inputIdentifier;
}

std::vector<ModuleDataControl::ModuleNodeEvaluator::SPtr> MDLGraphNodeEvaluatorBase::getInputEvaluators() const
{
    std::vector<ModuleDataControl::ModuleNodeEvaluator::SPtr> result;
    // d is null while the constructor is still building the first state, and a lookup that reaches
    // this evaluator then finds no inputs.
    if (!d)
        return result;
    result.reserve(d->inputEvaluators.size());
    for (const auto& [identifier, evaluator] : d->inputEvaluators)
        result.push_back(evaluator);
    return result;
}

bool MDLGraphNodeEvaluatorBase::isBusy() const
{
    return d && d->isRefreshPending();
}

std::optional<QString> MDLGraphNodeEvaluatorBase::getFailure() const
{
    const MDLData::Content::MDLGraphNode* node = getNode().get();
    if (!d || d->refusedLinkedInputs.empty() || !node)
        return std::nullopt;
    // One failure is reported per node: the first entry, even when several inputs were refused.
    const auto& [input, reason] = *d->refusedLinkedInputs.begin();
    // Both texts go into one arg call, which replaces the markers in a single pass; an input name
    // containing '%2' stays as it is.
    return MDLDataControl::describeNodeFailure(*node,
                                               QObject::tr("cannot take the value linked to its input '%1': %2")
                                                   .arg(QString::fromStdString(input), QString::fromStdString(reason)));
}

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorBase::evaluate(int)
{
    return {};
}

int MDLGraphNodeEvaluatorBase::getOutputTypeModifier(int) const
{
    return 0;
}

std::shared_ptr<Zelk::IRay::DefinitionInstance> MDLGraphNodeEvaluatorBase::getDefinitionInstance(const std::string&) const
{
    return {};
}

bool MDLGraphNodeEvaluatorBase::collectHeldObjects(MDLDataControl::HeldRuntimeObjects& held) const
{
    // Nothing is added for an evaluator without an instance, so held.calls receives no null entry
    // from here.
    if (auto instance = getDefinitionInstance(std::string()))
        held.calls.push_back(std::move(instance));
    d->collectConvertedResources(held.resources);
    return true;
}

bool MDLGraphNodeEvaluatorBase::setInputValue(const std::string& inputIdentifier,
                                              const std::shared_ptr<Zelk::IRay::Data>& value)
{
    return d->applyInputValue(getNodeController(), inputIdentifier, value);
}

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorBase::getParameterDefaultValue(const std::string&) const
{
    return nullptr;
}

std::shared_ptr<Zelk::IRay::MDLTypeBase> MDLGraphNodeEvaluatorBase::getParameterType(MDLGraphNodeController* controller,
                                                                                     const std::string& parameterName) const
{
    if (!controller || !controller->getParametersController())
        return {};
    const auto parameter = controller->getParametersController()->getParameterController(parameterName);
    return parameter ? parameter->getIRayType() : nullptr;
}

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorBase::getParameterValue(MDLGraphNodeController* controller,
                                                                               const std::string& parameterName) const
{
    if (!controller || !controller->getParametersController())
        return {};
    const auto parameter = controller->getParametersController()->getParameterController(parameterName);
    return parameter ? parameter->createIRayData() : nullptr;
}

void MDLGraphNodeEvaluatorBase::onInputsUpdated(const QList<std::string>&)
{
}

bool MDLGraphNodeEvaluatorBase::getInputValue(const std::string& inputIdentifier,
                                              std::shared_ptr<Zelk::IRay::Data>& value) const
{
    // Cleared first so that a caller reusing its variable does not see an earlier value after a
    // false return.
    value.reset();
    const auto found = d->inputEvaluators.find(inputIdentifier);
    // An entry with a null evaluator is treated like a missing one, which lets
    // getInputOrParameterValue fall back to the stored value.
    if (found == d->inputEvaluators.end() || !found->second)
        return false;
    int outputIndex = -1;
    if (MDLGraphNodeController* controller = getNodeController()) {
        const auto* input = controller->getInputConnectorByIdentifier(inputIdentifier);
        const auto* output = input ? input->getConnectedOutput() : nullptr;
        const auto* source = output ? dynamic_cast<const Zelk::QLMDataControl::NodeController*>(output->getOwner()) : nullptr;
        // The index is the output's place in the source node's list: a link from its second output
        // gives 1. It stays -1 when the connector or its owner cannot be found, and evaluate is
        // still called with that.
        if (source)
            outputIndex = int(source->getOutputConnectors().indexOf(const_cast<Zelk::QLMDataControl::OutputConnectorController*>(output)));
    }
    value = found->second->evaluate(outputIndex);
    return true;
}

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorBase::getInputOrParameterValue(const std::string& inputIdentifier) const
{
    std::shared_ptr<Zelk::IRay::Data> value;
    // A linked input that delivers null returns null here; the stored value is used only when
    // there is no upstream evaluator.
    if (getInputValue(inputIdentifier, value))
        return value;
    if (MDLGraphNodeController* controller = getNodeController())
        return getParameterValue(controller, getParameterName(inputIdentifier));
    return {};
}

void MDLGraphNodeEvaluatorBase::connectInputEvaluators()
{
    MDLGraphNodeController* controller = getNodeController();
    if (!controller)
        return;
    // A copy: writing a value may change the node's connectors.
    const auto inputs = controller->getInputConnectors();
    for (const auto* input : inputs) {
        const std::string identifier = input->getIdentifier();
        d->refreshInput(getNodeController(), identifier);
    }
}

void MDLGraphNodeEvaluatorBase::emitOutputValueChanged(int outputIndex)
{
    // Goes out on d's signal; the relay made in resetData then repeats it as this evaluator's own
    // signal.
    emit d->signalOutputValueChanged(outputIndex);
}

} // namespace Dyx::MDLDataEvaluation
