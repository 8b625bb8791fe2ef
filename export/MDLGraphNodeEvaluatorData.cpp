/*
 * Keeps one evaluator's arguments in step with its graph node. Link changes and new upstream
 * values are gathered per input and handled together on a timer tick, while parameter edits are
 * written at once. Both go through applyInputValue, which converts the value, writes it through
 * the evaluator, falls back to a default if that fails, and then repeats the write for inputs that
 * copy this one. The evaluator is held by plain pointer and used without a check, so it must
 * outlive this object.
 */
#include "export/MDLGraphNodeEvaluatorData.h"

#include "control/mdl/nodes/MDLGraphNodeController.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluatorComponent.h"
#include "control/mdl/parameters/MDLParameterController.h"
#include "export/MDLGraphNodeEvaluatorBase.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/values/MDLData.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <QTimerEvent>

#include <algorithm>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace Dyx::MDLDataEvaluation {

using MDLDataControl::MDLGraphNodeController;
using MDLDataControl::MDLGraphNodeEvaluator;

namespace {

using ParameterPtr = MDLDataControl::MDLParametersController::ParameterPtr;

// The node's parameter controllers, empty places left out; none without a node or parameters.
std::vector<ParameterPtr> presentParameters(const MDLGraphNodeController* controller)
{
    std::vector<ParameterPtr> present;
    if (const auto parameters = controller ? controller->getParametersController() : nullptr)
        std::copy_if(parameters->getParameterControllers().begin(), parameters->getParameterControllers().end(),
                     std::back_inserter(present), [](const ParameterPtr& parameter) { return bool(parameter); });
    return present;
}

} // namespace

// Only wires things up: converters, subscriptions and upstream evaluators are set, but no argument
// is written yet. Without a node controller it stops early and nothing is subscribed to.
MDLGraphNodeEvaluatorData::MDLGraphNodeEvaluatorData(MDLGraphNodeEvaluatorBase* evaluator_)
    : QObject(nullptr),
      evaluator(evaluator_)
{
    MDLGraphNodeController* controller = evaluator->getNodeController();
    if (!controller)
        return;
    connect(controller, &MDLGraphNodeController::outputTypeChanged, this,
            &MDLGraphNodeEvaluatorData::onMDLGraphNodeOutputTypeChanged);
    buildParameterConverters();
    connectInputConnectors();
    // Builds, through the evaluator component, every evaluator upstream of the node.
    const auto inputs = controller->getInputConnectors();
    for (const auto* input : inputs) {
        const std::string identifier = input->getIdentifier();
        updateInputEvaluator(identifier);
    }
    if (const auto parameters = controller->getParametersController())
        connect(parameters.get(), &MDLDataControl::MDLParametersController::signalItemListChanged, this,
                &MDLGraphNodeEvaluatorData::onMDLParametersChanged);
    connectParameterControllers();
}

MDLGraphNodeEvaluatorData::~MDLGraphNodeEvaluatorData()
{
    // Qt's timer ids are above zero, so 0 stands for no timer, here as in isRefreshPending.
    if (refreshTimerId > 0)
        killTimer(refreshTimerId);
    refreshTimerId = 0;
}

// Follows the link from the input to the node owning the connected output, and asks for that
// node's evaluator in this evaluator's own context. An unlinked input and a source that is no MDL
// node both give an empty result.
std::shared_ptr<MDLGraphNodeEvaluator>
MDLGraphNodeEvaluatorData::getInputEvaluator(const std::string& inputIdentifier) const
{
    MDLGraphNodeController* controller = evaluator->getNodeController();
    const auto* input = controller ? controller->getInputConnectorByIdentifier(inputIdentifier) : nullptr;
    const auto* output = input ? input->getConnectedOutput() : nullptr;
    auto* source = output ? dynamic_cast<MDLGraphNodeController*>(output->getOwner()) : nullptr;
    if (!source)
        return {};
    const Zelk::Data::NodeInstancePath path(source->getMDLGraphNode().get());
    return MDLDataControl::MDLGraphNodeEvaluatorComponent::sGetEvaluator(path, evaluator->context);
}

void MDLGraphNodeEvaluatorData::updateInputEvaluator(const std::string& inputIdentifier)
{
    const auto found = inputEvaluators.find(inputIdentifier);
    const std::shared_ptr<MDLGraphNodeEvaluator> old = found != inputEvaluators.end() ? found->second : nullptr;
    std::shared_ptr<MDLGraphNodeEvaluator> fresh = getInputEvaluator(inputIdentifier);
    if (old == fresh)
        return;
    if (old)
        disconnect(old.get(), &MDLGraphNodeEvaluator::signalOutputValueChanged, this,
                   &MDLGraphNodeEvaluatorData::onInputConnectionReturnValueChanged);
    // One upstream node may feed several inputs. The unique connection keeps its signal from
    // arriving once per input; the slot finds the inputs concerned by itself.
    if (fresh)
        connect(fresh.get(), &MDLGraphNodeEvaluator::signalOutputValueChanged, this,
                &MDLGraphNodeEvaluatorData::onInputConnectionReturnValueChanged, Qt::UniqueConnection);
    // The map holds a strong reference, which keeps the upstream evaluator alive until a later
    // update replaces it. An input that lost its link keeps its entry, with an empty pointer.
    inputEvaluators[inputIdentifier] = std::move(fresh);
}

std::shared_ptr<Zelk::IRay::Data>
MDLGraphNodeEvaluatorData::convertParameterValue(const std::string& parameterName,
                                                 const std::shared_ptr<Zelk::IRay::Data>& value) const
{
    if (!value)
        return {};
    const auto found = parameterConverters.find(parameterName);
    if (found == parameterConverters.end() || found->second.isEmpty())
        return value;
    // Converters work on a clone because the value may be shared with the upstream node or the
    // stored parameter. They run in list order, each on what the one before left.
    std::shared_ptr<Zelk::IRay::Data> converted = value->clone();
    if (!converted)
        return value;
    for (const auto& converter : found->second)
        converter->convert(converted);
    return converted;
}

void MDLGraphNodeEvaluatorData::collectConvertedResources(std::vector<std::shared_ptr<const void>>& held) const
{
    // The caller shares ownership of what is appended, so the elements live at least as long as
    // its list. Converters that resolved nothing add no entry.
    for (const auto& [name, converters] : parameterConverters)
        for (const auto& converter : converters)
            if (auto resolved = converter->getResolved())
                held.push_back(std::move(resolved));
}

// The result is true also when only the default could be written; for a linked input,
// refusedLinkedInputs tells the two cases apart.
bool MDLGraphNodeEvaluatorData::applyInputValue(MDLGraphNodeController* controller, const std::string& inputIdentifier,
                                                const std::shared_ptr<Zelk::IRay::Data>& value)
{
    const bool written = writeInputValue(controller, inputIdentifier, value);
    // Done whatever the result, since a refused value may have been replaced by a default, and
    // that also changes what the followers copy.
    rewriteFollowers(inputIdentifier);
    return written;
}

bool MDLGraphNodeEvaluatorData::writeInputValue(MDLGraphNodeController* controller, const std::string& inputIdentifier,
                                                const std::shared_ptr<Zelk::IRay::Data>& value)
{
    const std::string name = evaluator->getParameterName(inputIdentifier);
    // The input stops following before anything is written; it is entered again below only if it
    // ends up on a default that refers to an earlier parameter.
    followers.erase(inputIdentifier);
    const std::shared_ptr<Zelk::IRay::Data> candidate = convertParameterValue(name, value);
    Zelk::IRay::ArgumentRefusal refusal;
    if (candidate && evaluator->setParameterValue(name, candidate, &refusal)) {
        refusedLinkedInputs.erase(inputIdentifier);
        return true;
    }
    std::shared_ptr<Zelk::IRay::Data> linked;
    // Only a value that came over a link is recorded as refused. A refused stored value, or no
    // value at all, clears an older entry, so the map describes the latest write.
    if (candidate && evaluator->getInputValue(inputIdentifier, linked) && linked)
        refusedLinkedInputs[inputIdentifier] = refusal.reason;
    else
        refusedLinkedInputs.erase(inputIdentifier);
    // Refused or nothing to write: the parameter's default.
    std::shared_ptr<Zelk::IRay::Data> fallback = evaluator->getParameterDefaultValue(name);
    // A parameter without a default gets a new value of its type. If the type, the context or the
    // factory is missing, the fallback stays empty and is passed on like that.
    if (!fallback) {
        const auto type = evaluator->getParameterType(controller, name);
        const auto* sdkContext = evaluator->context ? evaluator->context->sdkContext : nullptr;
        const auto factory = sdkContext ? sdkContext->getDataFactory() : nullptr;
        if (type && factory)
            fallback = factory->createData(type);
    } else if (const auto* reference = dynamic_cast<const Zelk::IRay::MDLParameterReference*>(fallback.get())) {
        // A default that is an earlier parameter (MDL's `roughness_v = roughness_u`) copies
        // that parameter's argument as it is now: the copy is made again whenever it changes.
        const QList<Zelk::QLMDataControl::InputConnectorController*>& inputs = controller->getInputConnectors();
        const int position = controller->getInputConnectorIndex(inputIdentifier);
        // The reference's index is used as an input position, so inputs must stand in parameter
        // order. For an input at position 3, index 1 is followed, while 3 or 5 is not. A negative
        // position becomes 0, which no index is below; cast directly, it would turn into a huge
        // number and let every index through.
        if (reference->getIndex() < std::uint64_t(std::max(position, 0)))
            followers[inputIdentifier] =
                Follower{inputs.at(qsizetype(reference->getIndex()))->getIdentifier(), fallback};
    }
    // The default goes in without conversion, and its own refusal reason is not asked for.
    return evaluator->setParameterValue(name, fallback, nullptr);
}

// If b defaults to a, and c to b, a write to a rewrites b and then, one call deeper, c. The writes
// go straight to the evaluator and not through writeInputValue, which erases from the map being
// walked here.
void MDLGraphNodeEvaluatorData::rewriteFollowers(const std::string& inputIdentifier)
{
    // Followers follow earlier inputs only, so the chain ends.
    for (const auto& [follower, followed] : followers)
        if (followed.input == inputIdentifier) {
            // The copy of an argument of the parameter's own type: the first write of the
            // reference took it, as this one does.
            (void)evaluator->setParameterValue(evaluator->getParameterName(follower), followed.reference, nullptr);
            rewriteFollowers(follower);
        }
}

void MDLGraphNodeEvaluatorData::refreshInput(MDLGraphNodeController* controller, const std::string& inputIdentifier)
{
    applyInputValue(controller, inputIdentifier, evaluator->getInputOrParameterValue(inputIdentifier));
}

void MDLGraphNodeEvaluatorData::scheduleInputRefresh(const std::string& inputIdentifier)
{
    // The first request starts the timer and later ones join it, so a burst of changes costs one
    // refresh. It fires from the event loop, never inside this call.
    if (refreshTimerId <= 0)
        refreshTimerId = startTimer(1, Qt::CoarseTimer);
    // Each input is listed once, in order of first request: a, b, a leaves a, b.
    if (!pendingInputs.contains(inputIdentifier))
        pendingInputs.append(inputIdentifier);
}

// Turns the position into the identifier found there now, because pending requests are kept by
// identifier and survive a later change of positions. A position past the end is ignored.
void MDLGraphNodeEvaluatorData::scheduleInputRefreshAt(std::size_t position)
{
    MDLGraphNodeController* controller = evaluator->getNodeController();
    if (!controller || position >= std::size_t(controller->getInputConnectors().size()))
        return;
    scheduleInputRefresh(controller->getInputConnectors().at(qsizetype(position))->getIdentifier());
}

void MDLGraphNodeEvaluatorData::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != refreshTimerId)
        return;
    // Timer and list are both reset before the work starts, so a change reported during the
    // refresh starts a new timer and a new list instead of altering the one being walked.
    killTimer(refreshTimerId);
    refreshTimerId = 0;
    const QList<std::string> inputs = std::exchange(pendingInputs, {});
    if (inputs.isEmpty())
        return;
    for (const std::string& identifier : inputs) {
        // The request may come from a changed link as well as from a changed value, so the
        // upstream evaluator is looked up again before the input is read.
        updateInputEvaluator(identifier);
        if (MDLGraphNodeController* controller = evaluator->getNodeController())
            refreshInput(controller, identifier);
    }
    // Runs after the last input is written, with the whole batch: three changed inputs give one
    // call and one signal.
    evaluator->onInputsUpdated(inputs);
    emit signalOutputValueChanged(0);
}

void MDLGraphNodeEvaluatorData::onMDLGraphNodeOutputTypeChanged()
{
    emit signalOutputValueChanged(0);
}

// Must run while a parameter's signal is being delivered, as sender() is what names the edited
// parameter; without one, only the change is announced. The write happens at once, not through the
// timer.
void MDLGraphNodeEvaluatorData::applyParameterEdit()
{
    const auto* parameter = qobject_cast<const ModuleDataControl::ModuleOperandBaseController*>(sender());
    if (parameter) {
        const std::string name = parameter->getName();
        // A linked input keeps the upstream value over the edited stored one.
        if (MDLGraphNodeController* controller = evaluator->getNodeController())
            applyInputValue(controller, name, evaluator->getInputOrParameterValue(name));
    }
    emit signalOutputValueChanged(0);
}

void MDLGraphNodeEvaluatorData::onMDLParameterValueChanged()
{
    applyParameterEdit();
}

void MDLGraphNodeEvaluatorData::onMDLArrayParameterListChanged()
{
    applyParameterEdit();
}

void MDLGraphNodeEvaluatorData::onMDLParameterTypeChanged()
{
    emit signalOutputValueChanged(0);
}

void MDLGraphNodeEvaluatorData::onInputConnectionReturnValueChanged(int)
{
    const auto* source = qobject_cast<const MDLGraphNodeEvaluator*>(sender());
    if (!source)
        return;
    // All inputs fed by the sender are collected, as one connection serves them all: a node linked
    // to two inputs schedules both. Which of its outputs changed is not looked at.
    std::vector<std::string> fed;
    for (const auto& [identifier, input] : inputEvaluators)
        if (input.get() == source)
            fed.push_back(identifier);
    for (const std::string& identifier : fed)
        scheduleInputRefresh(identifier);
}

void MDLGraphNodeEvaluatorData::onMDLParametersChanged()
{
    connectParameterControllers();
    if (MDLGraphNodeController* controller = evaluator->getNodeController()) {
        const auto inputs = controller->getInputConnectors();
        // Inputs are written in list order, so an argument is in place before a later input whose
        // default refers to it. One signal follows for the whole pass.
        for (const auto* input : inputs) {
            const std::string identifier = input->getIdentifier();
            if (MDLGraphNodeController* current = evaluator->getNodeController())
                refreshInput(current, identifier);
        }
    }
    emit signalOutputValueChanged(0);
}

void MDLGraphNodeEvaluatorData::buildParameterConverters()
{
    parameterConverters.clear();
    MDLGraphNodeController* controller = evaluator->getNodeController();
    std::vector<std::tuple<std::string, std::shared_ptr<Zelk::IRay::MDLTypeBase>, ParameterPtr>> parameters;
    for (const ParameterPtr& parameter : presentParameters(controller))
        parameters.emplace_back(parameter->getName(), parameter->getIRayType(), parameter);
    // A linked parameter need not be listed among the operands: its value is the link's, and a
    // resource it links is resolved all the same.
    if (controller)
        for (const auto* input : controller->getInputConnectors())
            if (const std::string name = evaluator->getParameterName(input->getIdentifier());
                std::none_of(parameters.begin(), parameters.end(),
                             [&name](const auto& known) { return std::get<0>(known) == name; }))
                parameters.emplace_back(name, controller->getInputType(input->getIdentifier()), nullptr);
    // The parameter is empty for entries taken from a connector. A type may suit several
    // converters; they are appended in a fixed order, and convertParameterValue runs them that
    // way, so the default-value converter sees what the reference converters left.
    for (const auto& [name, type, parameter] : parameters) {
        QList<std::shared_ptr<MDLNodeParameterConverter>> list;
        if (MDLNodeParameterConverterTextureReference::canConvert(type))
            list.append(
                std::make_shared<MDLNodeParameterConverterTextureReference>(evaluator->context, controller, parameter));
        if (MDLNodeParameterConverterLightProfileReference::canConvert(type))
            list.append(std::make_shared<MDLNodeParameterConverterLightProfileReference>(evaluator->context, controller,
                                                                                         parameter));
        if (MDLNodeParameterConverterBSDFMeasurementReference::canConvert(type))
            list.append(std::make_shared<MDLNodeParameterConverterBSDFMeasurementReference>(evaluator->context,
                                                                                            controller, parameter));
        if (MDLNodeParameterConverterSetDefaultValue::canConvert(type))
            list.append(
                std::make_shared<MDLNodeParameterConverterSetDefaultValue>(evaluator->context, controller, parameter));
        // Parameters without converters get no entry, and their values are then passed on
        // uncloned.
        if (!list.isEmpty())
            parameterConverters[name] = list;
    }
}

void MDLGraphNodeEvaluatorData::connectInputConnectors()
{
    MDLGraphNodeController* controller = evaluator->getNodeController();
    if (!controller)
        return;
    bindInputLinks(std::nullopt);
    // The handlers capture this object, so the connections are scoped and end with it. They are
    // declared after the members the handlers use and are therefore cut before those are
    // destroyed.
    inputLinksConnection =
        controller->inputLinksChanged.connect([this](const Zelk::QLMDataControl::InputConnectorController* input) {
            const auto bound = std::find(boundInputs.begin(), boundInputs.end(), input);
            if (bound != boundInputs.end())
                scheduleInputRefreshAt(std::size_t(bound - boundInputs.begin()));
        });
    // Connectors are bound to positions: after a change of the list every position is bound
    // again, so each follows the connector now at its place.
    inputAddedConnection =
        controller->inputConnectorAdded.connect([this](unsigned long long) { bindInputLinks(std::nullopt); });
    // The list still contains the connector at this point, so its position is passed along to be
    // left out.
    inputRemovingConnection = controller->inputConnectorAboutToBeRemoved.connect(
        [this](unsigned long long position) { bindInputLinks(std::size_t(position)); });
    inputMovedConnection = controller->inputConnectorMoved.connect(
        [this](unsigned long long, unsigned long long) { bindInputLinks(std::nullopt); });
}

// With inputs A, B, C and position 1 leaving, the table becomes A, C. A link change on B then
// finds no place and schedules nothing, and C has position 1, its place once B is gone. Without a
// controller the table stays empty.
void MDLGraphNodeEvaluatorData::bindInputLinks(std::optional<std::size_t> leaving)
{
    boundInputs.clear();
    MDLGraphNodeController* controller = evaluator->getNodeController();
    if (!controller)
        return;
    const QList<Zelk::QLMDataControl::InputConnectorController*>& inputs = controller->getInputConnectors();
    for (std::size_t current = 0; current < std::size_t(inputs.size()); ++current)
        // The connector about to leave still sits in the list; those behind it move up.
        if (!leaving || current != *leaving)
            boundInputs.push_back(inputs.at(qsizetype(current)));
}

void MDLGraphNodeEvaluatorData::connectParameterControllers()
{
    for (const ParameterPtr& parameter : presentParameters(evaluator->getNodeController())) {
        // Runs again after each change of the parameter list. Dropping every earlier connection
        // from the parameter to this object first keeps one that stayed in the list from calling
        // the slots twice per edit.
        disconnect(parameter.get(), nullptr, this, nullptr);
        connect(parameter.get(), &ModuleDataControl::ModuleOperandBaseController::signalValueChanged, this,
                &MDLGraphNodeEvaluatorData::onMDLParameterValueChanged);
        connect(parameter.get(), &ModuleDataControl::ModuleOperandBaseController::signalTypeChanged, this,
                &MDLGraphNodeEvaluatorData::onMDLParameterTypeChanged);
        // An array also reports changes to its items through a signal of its own, which is handled
        // like a value edit.
        if (auto* array = dynamic_cast<MDLDataControl::MDLArrayParameterController*>(parameter.get()))
            connect(array, &MDLDataControl::MDLArrayParameterController::signalItemListChanged, this,
                    &MDLGraphNodeEvaluatorData::onMDLArrayParameterListChanged);
    }
}

} // namespace Dyx::MDLDataEvaluation
