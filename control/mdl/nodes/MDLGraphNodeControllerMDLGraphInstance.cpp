/*
 * Presents a node that instances another MDL graph through that graph's own constants: stored
 * operands become input connectors, and texts, types and defaults are looked up by name in the
 * referenced graph when asked for. The constructor refreshes operands still at their default,
 * builds the connectors and then starts listening to the operand list, so later edits are mirrored
 * from a matching start. An operand and a constant node belong together when the operand's name
 * equals the constant's name. The output type and the annotation list are taken once at
 * construction, whereas the referenced graph itself is resolved anew at each call.
 */
#include "control/mdl/nodes/MDLGraphNodeControllerMDLGraphInstance.h"

#include "core/log/Log.h"
#include "core/commands/Transaction.h"
#include "data/listener/DataMessage.h"
#include "control/mdl/checks/DownstreamInputs.h"
#include "control/mdl/parameters/MDLAnnotationListController.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerConstant.h"
#include "control/mdl/parameters/MDLParameterController.h"
#include "control/mdl/parameters/OperandData.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/types/TypeMgr.h"
#include "control/module/ModuleGraphPluginDesc.h"
#include "control/qlm/behaviors/MirrorIndexChanges.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <QCoreApplication>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;
using Zelk::QLMDataControl::InputConnectorController;

namespace {

const Zelk::Core::Log::ChannelLogger s_graphInstanceLog("MDL");

// Doubles as the test of the node's kind: a null node and a node with another implementation both
// give null, and sCreate relies on that to refuse them.
MDLGraphNodeImplementationMDLGraphInstance* graphInstanceOf(const ModuleDataControl::ModuleNodeController::NodeBox& node)
{
    return node ? node->implementation.valueAs<MDLGraphNodeImplementationMDLGraphInstance>() : nullptr;
}

} // namespace

// The node must already hold an MDL graph instance, as sCreate checks, because the operand list is
// used below without a null test.
MDLGraphNodeControllerMDLGraphInstance::MDLGraphNodeControllerMDLGraphInstance(
    const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController)
    : MDLGraphNodeController(node, graphController)
{
    Zelk::IRay::Context* context = currentIRayContext();
    const auto types = context ? context->getTypeMgr() : nullptr;
    // The output is a material whatever graph is referenced. Without a context or a type manager
    // the type stays null, and it is not looked up again later.
    outputType.type = types ? types->getType("mdl::material") : nullptr;

    appendOutputConnector("output", 0);
    getOutputConnectors().back()->setDescription(QString());

    MDLGraphController* referenced = getReferencedMDLGraphController();
    // This runs before the operand listener is attached, so the values written here do not come
    // back through onOperandsChanged.
    if (referenced)
        synchronizeDefaultValues();

    MDLGraphNodeImplementationMDLGraphInstance* instance = graphInstanceOf(node);
    // A null from makeConnector is stored as well. The mirror must have one entry per operand, in
    // the same order, because later edits address it by operand index.
    for (Zelk::Data::BaseObject* child : instance->operands)
        connectorMirror.push_back(makeConnector(static_cast<MDLOperandBase*>(child)->name.value()));
    operandsListener.connect(this, &MDLGraphNodeControllerMDLGraphInstance::onOperandsChanged);
    // Attached only once the mirror is filled, so the first edit that arrives finds a mirror equal
    // to the list it was made on.
    instance->operands.addListener(&operandsListener);

    if (referenced)
        annotationList = referenced->getAnnotationListController();
}

MDLGraphNodeControllerMDLGraphInstance::~MDLGraphNodeControllerMDLGraphInstance()
{
    // The implementation is looked up again and tested, since the listener can only be taken off a
    // list the node still holds.
    if (MDLGraphNodeImplementationMDLGraphInstance* instance = implementation())
        instance->operands.removeListener(&operandsListener);
    // The mirror holds plain pointers, so clearing it deletes no connector.
    connectorMirror.clear();
    annotationList.reset();
}

MDLGraphNodeController* MDLGraphNodeControllerMDLGraphInstance::sCreate(const NodeBox& node,
                                                                        Zelk::QLMDataControl::GraphController* graphController)
{
    if (!graphInstanceOf(node))
        return nullptr;
    return new MDLGraphNodeControllerMDLGraphInstance(node, graphController);
}

MDLGraphNodeImplementationMDLGraphInstance* MDLGraphNodeControllerMDLGraphInstance::implementation() const
{
    return graphInstanceOf(getMDLGraphNode());
}

MDLGraphController* MDLGraphNodeControllerMDLGraphInstance::getReferencedMDLGraphController() const
{
    const MDLGraphNodeImplementationMDLGraphInstance* instance = implementation();
    if (!instance)
        return nullptr;
    // The path is resolved on each call and the result is not stored, so a changed path takes
    // effect at the next question. A path that leads nowhere never reaches sGetController.
    const MDLGraphController::GraphBox graph = ModuleDataControl::findMDLGraph(instance->path.value());
    return graph ? MDLGraphController::sGetController(graph) : nullptr;
}

Zelk::QLMDataControl::GraphController* MDLGraphNodeControllerMDLGraphInstance::getReferencedGraphController() const
{
    return getReferencedMDLGraphController();
}

MDLGraphNodeControllerConstant* MDLGraphNodeControllerMDLGraphInstance::getReferencedInputNodeController(
    const std::string& identifier) const
{
    MDLGraphController* referenced = getReferencedMDLGraphController();
    if (!referenced)
        return nullptr;
    // Names are compared in the order of the node controllers, so of two constants with the same
    // name the later one is never found.
    for (Zelk::QLMDataControl::NodeController* node : referenced->getNodeControllers())
        if (auto* constant = dynamic_cast<MDLGraphNodeControllerConstant*>(node); constant && constant->getConstantName() == identifier)
            return constant;
    return nullptr;
}

// Copies the current values of the referenced constants into the operands marked as default. An
// operand whose default mark is off keeps its own value, even when a constant of its name exists.
void MDLGraphNodeControllerMDLGraphInstance::synchronizeDefaultValues()
{
    // Only operands still holding the default and having a referenced input change; without
    // one no (empty) command group is recorded.
    std::vector<std::pair<std::shared_ptr<MDLParameterController>, MDLGraphNodeControllerConstant*>> stale;
    for (const auto& parameter : getParametersController()->getParameterControllers())
        if (parameter->getIsDefaultValue())
            if (MDLGraphNodeControllerConstant* constant = getReferencedInputNodeController(parameter->getName()))
                stale.emplace_back(parameter, constant);
    if (stale.empty())
        return;
    Zelk::Core::ScopedTransaction transaction(QCoreApplication::translate(
        "Dyx::MDLDataControl::MDLGraphNodeControllerMDLGraphInstance", "Synchronize MDL Graph instance input's default values"));
    for (const auto& [parameter, constant] : stale) {
        const auto source = constant->getConstantParameterController();
        // A constant without a parameter controller, or one whose value cannot be created, is
        // passed over: its operand keeps the old value while the others are still updated.
        if (const auto value = source ? source->createIRayData() : nullptr)
            parameter->setValue(value, true, constant);
    }
}

InputConnectorController* MDLGraphNodeControllerMDLGraphInstance::makeConnector(const std::string& name)
{
    if (MDLGraphController* referenced = getReferencedMDLGraphController()) {
        // One constant of any name is enough. The operand's name is not compared here, so an
        // operand whose constant was renamed still gets a connector, only without a type from
        // getInputType.
        bool hasConstant = false;
        for (Zelk::QLMDataControl::NodeController* node : referenced->getNodeControllers())
            hasConstant = hasConstant || dynamic_cast<MDLGraphNodeControllerConstant*>(node);
        if (!hasConstant)
            return nullptr;
    } else if (const MDLGraphNodeImplementationMDLGraphInstance* instance = implementation();
               !instance || !ModuleDataControl::findMDLGraph(instance->path.value())) {
        // A graph that is there but has no controller was refused, with its own line.
        s_graphInstanceLog.warning(QStringLiteral("Referenced MDL Graph not found"));
    }
    // Also reached when the referenced graph is missing, so a broken reference still shows an
    // input for each operand.
    auto* connector = new InputConnectorController(this, name);
    addInputConnector(connector, -1);
    return connector;
}

void MDLGraphNodeControllerMDLGraphInstance::onOperandsChanged(const Zelk::Data::DataMessage& message)
{
    MDLGraphNodeImplementationMDLGraphInstance* instance = implementation();
    // The edits are indices into the operand list, so a message about another object must not be
    // applied to this mirror.
    if (!instance || message.object.get() != &instance->operands)
        return;
    // Replays the edits on the mirror through three callbacks, for a new, a removed and a moved
    // entry, so connectors of untouched operands stay the same objects.
    Zelk::Data::mirrorIndexChanges(
        instance->operands, message.edits, connectorMirror,
        [this](Zelk::Data::BaseObject* child) { return makeConnector(static_cast<MDLOperandBase*>(child)->name.value()); },
        [this](InputConnectorController* connector) {
            // Null entries stand for operands that got no connector, and there is nothing to take
            // off the node for them.
            if (!connector)
                return;
            removeInputConnector(connector);
            // Deleted only after the node has let go of it, so the node's connector list never
            // holds a dead pointer.
            delete connector;
        },
        [this](InputConnectorController* connector, int, int to) {
            if (connector)
                moveInputConnector(connector, static_cast<unsigned long long>(to));
        });
}

QString MDLGraphNodeControllerMDLGraphInstance::getIdentifier() const
{
    MDLGraphController* referenced = getReferencedMDLGraphController();
    return referenced ? referenced->getIdentifier() : QStringLiteral("MDL Graph instance");
}

QString MDLGraphNodeControllerMDLGraphInstance::getLabel() const
{
    MDLGraphController* referenced = getReferencedMDLGraphController();
    return referenced ? referenced->getLabel() : QString();
}

QString MDLGraphNodeControllerMDLGraphInstance::getDescription() const
{
    MDLGraphController* referenced = getReferencedMDLGraphController();
    return referenced ? referenced->getDescription() : QString();
}

void MDLGraphNodeControllerMDLGraphInstance::getInputGuiInfos(const std::string& name, QString& label, QString& description) const
{
    // Without a matching constant both texts stay as the caller passed them in.
    if (MDLGraphNodeControllerConstant* constant = getReferencedInputNodeController(name)) {
        label = constant->getLabel();
        description = constant->getDescription();
    }
}

// Looks up the parameter and its source value before opening the transaction, so a missing
// parameter or input is refused without starting a command group.
bool MDLGraphNodeControllerMDLGraphInstance::resetParameterToDefault(const std::string& name)
{
    const QString parameterName = QString::fromStdString(name);
    const auto parameter = getParameterController(name);
    if (!parameter)
        return fail(QStringLiteral("the instance has no parameter '%1'").arg(parameterName));
    // The default is the value of the referenced graph's input.
    MDLGraphNodeControllerConstant* constant = getReferencedInputNodeController(name);
    const auto source = constant ? constant->getConstantParameterController() : nullptr;
    const auto value = source ? source->createIRayData() : nullptr;
    if (!value)
        return fail(QStringLiteral("the referenced graph has no input '%1' to copy").arg(parameterName));
    Zelk::Core::ScopedTransaction transaction(QStringLiteral("Reset MDL parameter value"));
    if (!parameter->setValue(value, false, nullptr))
        return fail(QStringLiteral("the value of the referenced graph's input '%1' does not fit the parameter")
                        .arg(parameterName));
    // The default mark is set only after the value was accepted, so a refused value is never
    // marked as the default here.
    parameter->setIsDefaultValue(true);
    return true;
}

MDLGraphNodeController::OutputType MDLGraphNodeControllerMDLGraphInstance::getOutputType(int) const
{
    return outputType;
}

std::shared_ptr<Zelk::IRay::MDLTypeBase> MDLGraphNodeControllerMDLGraphInstance::getInputType(const std::string& identifier) const
{
    // The type of an input is the output type of the constant with its name. An operand without
    // such a constant has no known type.
    MDLGraphNodeControllerConstant* constant = getReferencedInputNodeController(identifier);
    return constant ? constant->getOutputType(0).type : nullptr;
}

// A constant has no definition parameter to offer, so the question goes to the first input it
// feeds inside the referenced graph. If the constant "tint" feeds the input "color" of a function
// node, asking for "tint" returns that node's parameter "color". When that node is itself a graph
// instance, the search goes one graph deeper.
std::shared_ptr<Zelk::IRay::ElementParameter> MDLGraphNodeControllerMDLGraphInstance::getDefinitionParameter(
    const std::string& identifier) const
{
    MDLGraphNodeControllerConstant* constant = getReferencedInputNodeController(identifier);
    if (!constant || constant->getOutputConnectors().isEmpty() || askingDefinitionParameter)
        return nullptr;
    // There must be no return between setting and clearing this flag: if it stayed set, every
    // later call would answer null.
    askingDefinitionParameter = true;
    const std::vector<DownstreamInput> inputs = getDownstreamInputs(constant);
    // Only the first downstream input counts. A constant that feeds several inputs is not checked
    // for differing parameters.
    auto parameter = inputs.empty() || !inputs.front().node ? nullptr
                                                            : inputs.front().node->getDefinitionParameter(inputs.front().inputIdentifier);
    askingDefinitionParameter = false;
    return parameter;
}

} // namespace Dyx::MDLDataControl
