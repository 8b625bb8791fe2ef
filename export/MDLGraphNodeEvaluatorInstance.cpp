/*
 * Keeps one database instance of a node's definition and evaluates to a call that refers to that
 * instance by name. The constructor settles once whether the definition is template-like, builds
 * the instance and then connects the inputs. Ordinary definitions are created first and have
 * values written into them by parameter name, while template-like ones are created from their
 * collected arguments. A changed path or operand list runs the same rebuild and then reports
 * output 0 as changed. All queries and writes go through the shared definitionInstance and give an
 * empty, zero or false answer while it is null.
 */
#include "export/MDLGraphNodeEvaluatorInstance.h"

#include "control/mdl/nodes/MDLGraphNodeControllerInstance.h"
#include "control/mdl/parameters/MDLParameterController.h"
#include "export/DefinitionInstanceCreation.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/DefinitionDetails.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <algorithm>

namespace Dyx::MDLDataEvaluation {

using MDLDataControl::MDLGraphNodeController;
using MDLDataControl::MDLGraphNodeControllerInstance;

namespace {

// Null for a null controller as well, since dynamic_cast passes null through; callers therefore
// need only test the definition.
std::shared_ptr<Zelk::IRay::Definition> definitionOf(MDLGraphNodeController* controller)
{
    const auto* instance = dynamic_cast<MDLGraphNodeControllerInstance*>(controller);
    return instance ? MDLDataControl::findDefinition(instance->getDefinitionDBName()) : nullptr;
}

} // namespace

MDLGraphNodeEvaluatorInstance::MDLGraphNodeEvaluatorInstance(
    const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context_,
    const Zelk::Data::NodeInstancePath& nodePath)
    : MDLGraphNodeEvaluatorBase(context_, nodePath)
{
    MDLGraphNodeController* controller = getNodeController();
    if (controller)
        connect(controller, &MDLGraphNodeController::mdlPathChanged, this,
                &MDLGraphNodeEvaluatorInstance::onMDLNodeMDLPathChanged);
    const auto definition = definitionOf(controller);
    // The cast is also the null check: getDBName() is reached only for a definition that was found
    // and is a function, so materials keep the flag false.
    if (std::dynamic_pointer_cast<Zelk::IRay::FunctionDefinition>(definition))
        isTemplatedDefinition =
            MDLDataControl::isTemplateLikeFunction(context ? context->sdkContext : nullptr, definition->getDBName());
    // The flag can be true only if a definition was found, which needs a controller, so controller
    // is not tested again here.
    if (isTemplatedDefinition && controller->getParametersController())
        connect(controller->getParametersController().get(), &MDLDataControl::MDLParametersController::signalItemListChanged,
                this, &MDLGraphNodeEvaluatorInstance::onOperandListChangedForTemplatedDefinition);
    // The instance has to exist before the inputs are connected, because setParameterValue refuses
    // every write while there is none.
    rebuildInstance();
    connectInputEvaluators();
}

MDLGraphNodeEvaluatorInstance::~MDLGraphNodeEvaluatorInstance() = default;

bool MDLGraphNodeEvaluatorInstance::canEvaluate(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>&,
                                                MDLGraphNodeController* controller)
{
    return dynamic_cast<MDLGraphNodeControllerInstance*>(controller) != nullptr;
}

void MDLGraphNodeEvaluatorInstance::rebuildInstance()
{
    // Dropped first, so that each early return below leaves no instance of the former definition
    // behind.
    definitionInstance.reset();
    MDLGraphNodeController* controller = getNodeController();
    const auto definition = definitionOf(controller);
    Zelk::IRay::Context* sdkContext = context ? context->sdkContext : nullptr;
    if (!definition || !sdkContext)
        return;
    if (!isTemplatedDefinition) {
        definitionInstance = createDefinitionInstance(sdkContext, definition);
        return;
    }
    // The operator's signature follows its arguments: it is made together with them. A
    // position with neither a link nor a stored value is skipped.
    const auto parameters = controller->getParametersController();
    // The two counts may differ, so the loop runs to the larger one. With three connectors and two
    // stored parameters, position 2 can get its value from its connector only.
    const std::size_t connectorCount = std::size_t(controller->getInputConnectors().size());
    const std::size_t parameterCount = parameters ? parameters->getParameterCount() : 0;
    std::vector<std::shared_ptr<Zelk::IRay::Data>> arguments;
    for (std::size_t i = 0; i < std::max(connectorCount, parameterCount); ++i) {
        std::shared_ptr<Zelk::IRay::Data> value;
        // A value arriving through the connector wins; the stored parameter is read only when that
        // gave nothing.
        if (i < connectorCount)
            getInputValue(controller->getInputConnectors().at(qsizetype(i))->getIdentifier(), value);
        if (!value && i < parameterCount)
            if (const auto parameter = parameters->getParameterController(int(i)))
                value = parameter->createIRayData();
        if (value)
            arguments.push_back(std::move(value));
    }
    // With three positions of which the second has no value, two arguments are passed. With none
    // at all the instance stays null and evaluate() returns null.
    if (!arguments.empty())
        definitionInstance = Zelk::IRay::DefinitionInstance::createWithArguments(sdkContext, definition, arguments);
}

// Rebuilds before anything is written or announced: the writes need the new instance, and a
// listener that evaluates on the signal must find it in place. Template-like definitions skip the
// reconnection because rebuildInstance() has already read their inputs.
void MDLGraphNodeEvaluatorInstance::onMDLNodeMDLPathChanged()
{
    rebuildInstance();
    // A new instance starts from its defaults: the inputs are written into it again.
    if (!isTemplatedDefinition)
        connectInputEvaluators();
    emitOutputValueChanged(0);
}

// Adding or removing an operand changes the argument list the instance was made from, so it takes
// the same full rebuild as a new path.
void MDLGraphNodeEvaluatorInstance::onOperandListChangedForTemplatedDefinition()
{
    onMDLNodeMDLPathChanged();
}

// Maps an input to a parameter purely by position: the input at connector index 1 gets the name of
// parameter 1. An unknown input has a negative index and yields an empty name, which the setter
// and the default lookup below treat as a refusal.
std::string MDLGraphNodeEvaluatorInstance::getParameterName(const std::string& inputIdentifier) const
{
    MDLGraphNodeController* controller = getNodeController();
    if (!definitionInstance || !controller)
        return {};
    const int position = controller->getInputConnectorIndex(inputIdentifier);
    const auto parameters = definitionInstance->getParametersController();
    // Read from the call itself: its parameter table is made only for what needs more than names.
    return position >= 0 && parameters ? parameters->getParameterName(std::size_t(position)) : std::string();
}

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorInstance::evaluate(int)
{
    if (!definitionInstance)
        return {};
    // The call carries just the instance's database name, not its arguments. Each evaluation makes
    // a new object, so two results differ as pointers even when they name the same instance.
    return std::make_shared<Zelk::IRay::MDLCall>(Zelk::IRay::MDLTypeCall::create(0), definitionInstance->getDBName());
}

// The modifier comes from the definition's declared return type and is read anew on each call; 0
// stands for both no modifier and nothing to read it from.
int MDLGraphNodeEvaluatorInstance::getOutputTypeModifier(int) const
{
    if (!definitionInstance)
        return 0;
    const auto definition = definitionInstance->getDefinition();
    if (!definition || !context || !context->sdkContext)
        return 0;
    const auto details = Zelk::IRay::DefinitionDetails::read(context->sdkContext, definition->getDBName());
    return details.returnType ? details.returnType->getModifier() : 0;
}

// Shares ownership: a caller that holds on to the result across a rebuild keeps the former
// instance, not the current one.
std::shared_ptr<Zelk::IRay::DefinitionInstance> MDLGraphNodeEvaluatorInstance::getDefinitionInstance(const std::string&) const
{
    return definitionInstance;
}

bool MDLGraphNodeEvaluatorInstance::setInputValue(const std::string& inputIdentifier,
                                                  const std::shared_ptr<Zelk::IRay::Data>& value)
{
    return setParameterValue(getParameterName(inputIdentifier), value);
}

bool MDLGraphNodeEvaluatorInstance::setParameterValue(const std::string& parameterName,
                                                      const std::shared_ptr<Zelk::IRay::Data>& value)
{
    // The empty name is how getParameterName() reports an input without a parameter, so
    // setInputValue() fails here without a check of its own.
    if (parameterName.empty() || !definitionInstance)
        return false;
    return definitionInstance->setParameterValue(parameterName, value);
}

bool MDLGraphNodeEvaluatorInstance::getParameterDefaultValue(std::shared_ptr<Zelk::IRay::Data>& value,
                                                             const std::string& parameterName) const
{
    // On this path value is left untouched, so callers must look at the result before using it.
    if (parameterName.empty() || !definitionInstance)
        return false;
    return definitionInstance->getDefaultValue(parameterName, value);
}

} // namespace Dyx::MDLDataEvaluation
