/*
 * Controls a node that holds one value, its first operand, and offers it on "output". The exposed
 * flag governs most of the behaviour: an exposed constant has an entry among the graph's inputs,
 * takes a link into its value, keeps its name unique and gives its output the stored type
 * modifier, while an unexposed one is uniform. Setters write the data, and listeners on that data
 * send the signals, notify downstream nodes and rename connections. Create it through sCreate,
 * because the constructor relies on the node having a constant implementation.
 */
#include "control/mdl/nodes/MDLGraphNodeControllerConstant.h"

#include "core/components/ComponentsTable.h"
#include "core/commands/Transaction.h"
#include "data/listener/DataMessage.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "control/mdl/parameters/MDLAnnotationListController.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/parameters/MDLParameterController.h"
#include "control/mdl/parameters/OperandBuilding.h"
#include "control/mdl/parameters/OperandData.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <QCoreApplication>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

MDLGraphNodeControllerConstant::MDLGraphNodeControllerConstant(const NodeBox& node,
                                                               Zelk::QLMDataControl::GraphController* graphController)
    : MDLGraphNodeController(node, graphController)
{
    MDLGraphNodeImplementationConstant* constant = implementation();
    // Listens to the data value itself, so the signal follows a change of the flag whether or not
    // setExposed made it.
    exposedListener.connect([this](const Zelk::Data::DataMessage&) { emit isExposedChanged(); });
    constant->isExposed.addListener(&exposedListener);
    // The modifier is part of the type getOutputType answers for an exposed constant, so
    // downstream nodes have to check their types again.
    typeModifierListener.connect([this](const Zelk::Data::DataMessage& message) { notifyDownstreamNodes(message); });
    constant->typeModifier.addListener(&typeModifierListener);
    nameListener.connect(this, &MDLGraphNodeControllerConstant::onOperandRenamed);
    // A constant without operands has no name to listen to. The listener is tied to the operand
    // present at construction.
    if (MDLOperandBase* value = operand())
        value->name.addListener(&nameListener);

    appendOutputConnector("output", 0);
    addParameterInputConnectors();
    // Only an exposed constant takes a link into its value.
    const auto parameter = getConstantParameterController();
    if (parameter && parameter->getAcceptConnection() != isExposed())
        parameter->setAcceptConnection(isExposed());
    // The list works directly on the annotations stored in the implementation. The standard
    // annotations are chosen by the value's type, which is null when the constant has no
    // parameter.
    annotationList = std::make_shared<MDLAnnotationListController>(MDLAnnotationListController::ListBox(&constant->annotations));
    annotationList->addStandardParameterAnnotations(parameter ? parameter->getIRayType() : nullptr);
}

MDLGraphNodeControllerConstant::~MDLGraphNodeControllerConstant() = default;

MDLGraphNodeControllerConstant* MDLGraphNodeControllerConstant::sCreate(const NodeBox& node,
                                                                        Zelk::QLMDataControl::GraphController* graphController)
{
    if (!node || !node->implementation.valueAs<MDLGraphNodeImplementationConstant>())
        return nullptr;
    return new MDLGraphNodeControllerConstant(node, graphController);
}

// Looked up from the node at each call instead of being kept, so it gives null once the node is
// gone or has another kind of implementation. The other methods test for that.
MDLGraphNodeImplementationConstant* MDLGraphNodeControllerConstant::implementation() const
{
    const NodeBox node = getMDLGraphNode();
    return node ? node->implementation.valueAs<MDLGraphNodeImplementationConstant>() : nullptr;
}

// The data side of the value that getConstantParameterController reaches through a controller;
// both use index 0.
MDLOperandBase* MDLGraphNodeControllerConstant::operand() const
{
    MDLGraphNodeImplementationConstant* constant = implementation();
    return constant && !constant->operands.empty() ? constant->operands.itemAt(0) : nullptr;
}

bool MDLGraphNodeControllerConstant::isExposed() const
{
    MDLGraphNodeImplementationConstant* constant = implementation();
    return constant && constant->isExposed.value();
}

int MDLGraphNodeControllerConstant::getTypeModifier() const
{
    MDLGraphNodeImplementationConstant* constant = implementation();
    return constant ? typeModifierOf(constant->typeModifier.value()) : NoTypeModifier;
}

// Renaming, setting the flag and changing the graph's inputs share one transaction. Nothing
// happens without a graph or when the flag already has the wanted value, so a second call cannot
// add a second input for the node.
void MDLGraphNodeControllerConstant::setExposed(bool exposed)
{
    MDLGraphNodeImplementationConstant* constant = implementation();
    MDLGraphController* graphController = getMDLGraphController();
    if (!constant || !graphController || !graphController->getGraph() || exposed == isExposed())
        return;
    const QString text = exposed ? QObject::tr("Expose Constant MDL Node") : QObject::tr("Don't expose Constant MDL Node");
    Zelk::Core::ScopedTransaction transaction(text);
    const auto parameter = getConstantParameterController();
    // An unexposed constant may share its name with another, so the name is made unique before it
    // becomes an input of the graph. It is written only when it really changes.
    if (exposed && parameter) {
        const std::string unique =
            getUniqueConstantName(*graphController, QString::fromStdString(parameter->getName())).toStdString();
        if (unique != parameter->getName())
            parameter->setName(unique);
    }
    MDLGraph* graph = graphController->getGraph().get();
    const unsigned int uid = getMDLGraphNode()->uid.value();
    Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
        [&](Zelk::Data::ModificationContext& context) {
            constant->isExposed.setValue(context, exposed);
            if (exposed) {
                auto* input = new MDLInput();
                // The input is not in the graph yet, so its uid needs no history entry of its own;
                // adding the input to the list is the recorded step.
                input->nodeUid.setValueWithoutHistory(uid);
                graph->inputs.pushBack(context, input);
                return true;
            }
            for (Zelk::Data::BaseObject* child : graph->inputs)
                if (static_cast<MDLInput*>(child)->nodeUid.value() == uid) {
                    // Erasing changes the list being walked, so the loop has to end right after
                    // it. The node's uid identifies its input.
                    graph->inputs.erase(context, child);
                    break;
                }
            return true;
        },
        text, QString());
    if (parameter)
        parameter->setAcceptConnection(exposed);
    // Exposure switches getOutputType between the stored modifier and uniform, so the output type
    // can change although the value's type does not.
    emit outputTypeChanged();
}

// Compared in stored form, so a modifier that maps to the value already stored makes no
// modification. Downstream nodes are told by typeModifierListener, not here.
void MDLGraphNodeControllerConstant::setReturnTypeModifier(int modifier)
{
    MDLGraphNodeImplementationConstant* constant = implementation();
    const unsigned int stored = storedTypeModifier(modifier);
    if (!constant || stored == constant->typeModifier.value())
        return;
    Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
        [constant, stored](Zelk::Data::ModificationContext& context) {
            constant->typeModifier.setValue(context, stored);
            return true;
        },
        QCoreApplication::translate("Dyx::MDLDataControl::MDLGraphNodeControllerConstant",
                                    "Set Constant MDL Node type modifier"),
        QString());
}

// Only an exposed constant needs a unique name; setExposed takes care of it when an unexposed one
// is exposed later. The present name is tested first, so setting it again does not send it through
// getUniqueConstantName.
void MDLGraphNodeControllerConstant::setConstantName(const std::string& name)
{
    const auto parameter = getConstantParameterController();
    if (!parameter || parameter->getName() == name)
        return;
    std::string newName = name;
    if (isExposed())
        if (MDLGraphController* graph = getMDLGraphController())
            newName = getUniqueConstantName(*graph, QString::fromStdString(name)).toStdString();
    parameter->setName(newName);
}

std::string MDLGraphNodeControllerConstant::getConstantName() const
{
    // Read from the operand, not from the parameter controller, so onOperandRenamed sees the name
    // as it now stands in the data.
    MDLOperandBase* value = operand();
    return value ? value->name.value() : std::string();
}

std::string MDLGraphNodeControllerConstant::getConstantTypeName() const
{
    const auto parameter = getConstantParameterController();
    const auto type = parameter ? parameter->getIRayType() : nullptr;
    return type ? type->getName() : std::string();
}

std::shared_ptr<MDLParameterController> MDLGraphNodeControllerConstant::getConstantParameterController() const
{
    return getParametersController()->getParameterController(0);
}

std::string MDLGraphNodeControllerConstant::annotationText(const std::string& path) const
{
    return annotationList ? annotationList->getText(path) : std::string();
}

// Built from the type of the value, not from its name. Underscores become spaces, so a simple name
// "texture_return" reads "texture return". The full type name is used when no simple name can be
// taken from it.
QString MDLGraphNodeControllerConstant::getIdentifier() const
{
    MDLOperandBase* value = operand();
    const std::string typeName = value ? value->type.value() : std::string();
    std::string simple = Zelk::IRay::getSimpleName(typeName);
    if (simple.empty())
        simple = typeName;
    return QString::fromStdString(simple).replace(QLatin1Char('_'), QLatin1Char(' '));
}

// The first name that is not empty wins: the display name annotation, used only while exposed,
// then the operand's name, then the label of the base class.
QString MDLGraphNodeControllerConstant::getLabel() const
{
    if (isExposed())
        if (const std::string name = annotationText(MDLAnnotationListController::displayNameSignature); !name.empty())
            return QString::fromStdString(name);
    if (const std::string name = getConstantName(); !name.empty())
        return QString::fromStdString(name);
    return ModuleNodeController::getLabel();
}

QString MDLGraphNodeControllerConstant::getDescription() const
{
    return QString::fromStdString(annotationText(MDLAnnotationListController::descriptionSignature));
}

void MDLGraphNodeControllerConstant::getInputGuiInfos(const std::string&, QString& label, QString& description) const
{
    label = QObject::tr("Default value");
    description = QObject::tr("Connect a node here to use its output value <br> as the default value of this exposed parameter");
}

// The default comes from the MDL data factory for the value's type, not from a definition, so it
// needs a running context. The passed name is ignored, because there is one value to reset.
bool MDLGraphNodeControllerConstant::resetParameterToDefault(const std::string&)
{
    const auto parameter = getConstantParameterController();
    if (!parameter)
        return fail(QStringLiteral("the constant holds no value"));
    Zelk::IRay::Context* context = currentIRayContext();
    const auto factory = context ? context->getDataFactory() : nullptr;
    if (!factory)
        return fail(QStringLiteral("the MDL runtime is not started: it makes the default of the type"));
    // Opened only after the checks, so a refused reset starts no transaction.
    Zelk::Core::ScopedTransaction transaction(QStringLiteral("Reset MDL parameter value"));
    return parameter->setValue(factory->createData(parameter->getIRayType()), true) ||
           fail(QStringLiteral("the default of the constant's type does not fit its value"));
}

MDLGraphNodeController::OutputType MDLGraphNodeControllerConstant::getOutputType(int) const
{
    const auto parameter = getConstantParameterController();
    const auto type = parameter ? parameter->getIRayType() : nullptr;
    if (!type)
        return {};
    // An unexposed constant is uniform whatever modifier is stored; the stored one takes effect
    // once it is exposed. The modifier goes on a clone, which leaves the parameter's own type as
    // it is.
    const int modifier = isExposed() ? getTypeModifier() : int(UniformTypeModifier);
    return {type->cloneWithModifier(currentIRayContext(), modifier), nullptr};
}

// Only the type names have to match, so modifiers play no part. There is no test for assignable
// types: a float constant refuses an int. A null type is refused too.
bool MDLGraphNodeControllerConstant::acceptsType(int, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type) const
{
    const auto parameter = getConstantParameterController();
    const auto own = parameter ? parameter->getIRayType() : nullptr;
    return type && own && type->getName() == own->getName();
}

// The parameter's name stands for the whole value, and other identifiers are looked up as members
// of a struct or array only. For a float constant named "scale", "scale" gives float and "x" gives
// null.
std::shared_ptr<Zelk::IRay::MDLTypeBase> MDLGraphNodeControllerConstant::getInputType(const std::string& identifier) const
{
    const auto parameter = getConstantParameterController();
    const auto type = parameter ? parameter->getIRayType() : nullptr;
    const auto output = getOutputType(0).type;
    if (!output || !type)
        return nullptr;
    if (identifier == parameter->getName())
        return type;
    if (!std::dynamic_pointer_cast<Zelk::IRay::MDLTypeStruct>(output) && !std::dynamic_pointer_cast<Zelk::IRay::MDLTypeArray>(output))
        return nullptr;
    const auto member = parameter->getMemberController(identifier);
    return member ? member->getIRayType() : nullptr;
}

// The operand's name is also the identifier of the input, so stored connections and the connector
// must follow a rename; otherwise getInputType would no longer find the value by the connector's
// identifier.
void MDLGraphNodeControllerConstant::onOperandRenamed(const Zelk::Data::DataMessage& message)
{
    const std::string name = getConstantName();
    // The connections are data, so they are renamed within the modification that renamed the
    // operand and are left alone when the message has no context. All connections entering this
    // node get the new name, and those that already carry it are not written again.
    if (const NodeBox node = getMDLGraphNode(); node && message.context)
        for (Zelk::Data::BaseObject* child : node->connections) {
            auto* connection = static_cast<Zelk::QLMData::Content::Connection*>(child);
            if (connection->identifier.value() != name)
                connection->identifier.setValue(*message.context, name);
        }
    // Done even without a context, because the connector belongs to the controller and not to the
    // data.
    if (!getInputConnectors().isEmpty())
        getInputConnectors().front()->setIdentifier(name);
}

} // namespace Dyx::MDLDataControl
