/*
 * Common base of the MDL graph node controllers: it picks the concrete controller for a node,
 * answers questions about types and decides whether two nodes may be linked. The parameter set is
 * the shared state; input connectors are made from it in its order, so one index serves for both.
 * Type lookups return null here unless a subclass supplies them, and the link decision is written
 * to cope with that. areTypesCompatible first tries a direct match through the target's
 * acceptsType and then asks the graph for a conversion.
 */
#include "control/mdl/nodes/MDLGraphNodeController.h"

#include "control/mdl/parameters/MDLDynamicParametersController.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerArrayConstructor.h"
#include "control/mdl/nodes/MDLGraphNodeControllerConstant.h"
#include "control/mdl/nodes/MDLGraphNodeControllerInstance.h"
#include "control/mdl/nodes/MDLGraphNodeControllerMDLGraphInstance.h"
#include "control/mdl/nodes/MDLGraphNodeControllerPassthrough.h"
#include "control/mdl/nodes/MDLGraphNodeControllerQLMGraphInstance.h"
#include "control/mdl/nodes/MDLGraphNodeControllerSelector.h"
#include "control/mdl/parameters/MDLAnnotationController.h"
#include "control/mdl/parameters/MDLAnnotationListController.h"
#include "control/mdl/parameters/MDLParameterController.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;
using Zelk::QLMDataControl::ConnectorType;

// The connectors are left to the subclasses, which can build them with the helpers below. The
// parameter set is created here first, because addParameterInputConnectors reads it.
MDLGraphNodeController::MDLGraphNodeController(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController)
    : ModuleNodeController(node, graphController, Connectors::BySubclass)
    , parameters(MDLParametersController::create(node))
{
}

MDLGraphNodeController::~MDLGraphNodeController()
{
    // Drops this reference to the parameters before the other members and the base class are torn
    // down.
    parameters.reset();
}

MDLGraphNodeController* MDLGraphNodeController::sGetController(const NodeBox& node)
{
    if (!node || !node->isInDataTree())
        return nullptr;
    // The graph is two levels up: the node's parent is the container that holds it, and that
    // container's parent is the graph.
    auto* graph = dynamic_cast<MDLGraph*>(node->parent() ? node->parent()->parent() : nullptr);
    MDLGraphController* controller = graph ? MDLGraphController::sGetController(MDLGraphController::GraphBox(graph)) : nullptr;
    return controller ? dynamic_cast<MDLGraphNodeController*>(controller->findNodeControllerOfObject(
                            Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(node.get())))
                      : nullptr;
}

// The factories are tried in turn, and a null result passes the node on to the next. The
// pass-through is the last resort, so its result is returned even when it is null.
MDLGraphNodeController* MDLGraphNodeController::sCreateController(const NodeBox& node,
                                                                  Zelk::QLMDataControl::GraphController* graphController)
{
    if (!node || !node->isInDataTree())
        return nullptr;
    // The array constructor is an instance with a controller of its own.
    if (MDLGraphNodeController* arrayConstructor = MDLGraphNodeControllerArrayConstructor::create(node, graphController))
        return arrayConstructor;
    if (MDLGraphNodeController* instance = MDLGraphNodeControllerInstance::sCreate(node, graphController))
        return instance;
    if (MDLGraphNodeController* constant = MDLGraphNodeControllerConstant::sCreate(node, graphController))
        return constant;
    if (MDLGraphNodeController* graphInstance = MDLGraphNodeControllerMDLGraphInstance::sCreate(node, graphController))
        return graphInstance;
    if (MDLGraphNodeController* selector = MDLGraphNodeControllerSelector::create(node, graphController))
        return selector;
    if (MDLGraphNodeController* qlmInstance = MDLGraphNodeControllerQLMGraphInstance::create(node, graphController))
        return qlmInstance;
    return MDLGraphNodeControllerPassthrough::create(node, graphController);
}

std::shared_ptr<MDLParameterController> MDLGraphNodeController::getParameterController(const std::string& name) const
{
    return parameters->getParameterController(name);
}

std::shared_ptr<MDLDynamicParametersController> MDLGraphNodeController::getDynamicParametersController() const
{
    // Null for a node whose parameter set is of another kind.
    return std::dynamic_pointer_cast<MDLDynamicParametersController>(parameters);
}

void MDLGraphNodeController::setParametersController(std::shared_ptr<MDLParametersController> controller)
{
    // The new set must not be null, since the lookups in this class use it unchecked. Connectors
    // are not rebuilt here, so a set with other parameters needs matching connectors for the
    // shared index to hold.
    parameters = std::move(controller);
}

MDLGraphController* MDLGraphNodeController::getMDLGraphController() const
{
    return dynamic_cast<MDLGraphController*>(getGraphController());
}

std::shared_ptr<Zelk::IRay::MDLTypeBase> MDLGraphNodeController::getExpectedInputType(const std::string& identifier) const
{
    // The type the node itself reports comes first; the definition's parameter is the fallback.
    // Both lookups give null in this class, so a result depends on a subclass providing one of
    // them.
    if (auto type = getInputType(identifier))
        return type;
    const auto parameter = getDefinitionParameter(identifier);
    return parameter ? parameter->getType() : nullptr;
}

int MDLGraphNodeController::getOutputTypeModifier(int outputIndex) const
{
    const OutputType output = getOutputType(outputIndex);
    // Without a type the result is 0, in which neither the varying nor the uniform bit is set.
    return output.type ? output.type->getModifier() : 0;
}

ConnectorType MDLGraphNodeController::getInputTypeDescriptor(const std::string& input) const
{
    const auto type = getInputType(input);
    // An unknown input type is described by an empty name, whereas an unknown output type gets "*"
    // below.
    return ConnectorType{1, 0, type ? type->getName() : std::string()};
}

ConnectorType MDLGraphNodeController::getOutputTypeDescriptor(const std::string& output) const
{
    // An empty identifier is not looked up; -1 stands for no particular output.
    const int index = output.empty() ? -1 : getOutputConnectorIndex(output);
    const auto type = getOutputType(index).type;
    return ConnectorType{1, 0, type ? type->getName() : std::string("*")};
}

bool MDLGraphNodeController::isPassThrough() const
{
    const NodeBox node = getMDLGraphNode();
    return node && node->implementation.valueAs<MDLGraphNodeImplementationPassthrough>() != nullptr;
}

bool MDLGraphNodeController::areTypesCompatible(const std::string& outputIdentifier, const std::string& inputIdentifier,
                                                Zelk::QLMDataControl::NodeController* targetNode) const
{
    auto* target = dynamic_cast<MDLGraphNodeController*>(targetNode);
    if (!target)
        return false;
    const int inputIndex = target->getInputConnectorIndex(inputIdentifier);
    if (inputIndex < 0)
        return false;
    // The connector index is used as a parameter index, which holds as long as connectors follow
    // parameter order. A closed parameter is refused before types are looked at, so a matching
    // type cannot override it.
    if (const auto parameter = target->parameters->getParameterController(inputIndex))
        if (!parameter->getAcceptConnection())
            return false;
    if (inputIndex >= target->getInputConnectors().size())
        return false;
    Zelk::QLMDataControl::InputConnectorController* input = target->getInputConnectors().at(inputIndex);
    const auto inputType = target->getInputType(input->getIdentifier());
    const int outputIndex = getOutputConnectorIndex(outputIdentifier);
    const auto outputType = getOutputType(outputIndex).type;
    if (outputType) {
        // A varying value cannot feed a uniform parameter of a definition instance, even when the
        // type names match, so this comes before acceptsType. No conversion is tried either. An
        // input type that is unknown skips the test.
        if ((outputType->getModifier() & Zelk::IRay::MDLTypeBase::Varying) && target->isDefinitionInstance() && inputType
            && (inputType->getModifier() & Zelk::IRay::MDLTypeBase::Uniform))
            return false;
        if (target->acceptsType(inputIndex, outputType))
            return true;
    }
    // Reached when there is no direct match. A pair that is already linked is refused here, before
    // a conversion is considered for it.
    for (Zelk::QLMDataControl::ConnectorController* linked : input->getLinkedConnectors())
        if (linked->getOwner() == this && linked->getIdentifier() == outputIdentifier)
            return false;
    // An output that does not know its type yet may be linked; there is nothing to convert from.
    if (!outputType)
        return true;
    MDLGraphController* graph = getMDLGraphController();
    // Only the existence of a generator counts: it is dropped at once, and nodes would be added by
    // its generate(). The const_cast is needed because this query is const while the generator
    // takes a node it could later link. A color into a float input, for example, fails acceptsType
    // and is allowed if a conversion is found.
    return graph && graph->createConversionGenerator(const_cast<MDLGraphNodeController*>(this), outputIndex, target,
                                                     inputIdentifier);
}

void MDLGraphNodeController::getInputGuiInfos(const std::string&, QString&, QString&) const {}

bool MDLGraphNodeController::setParameterStringValue(const std::string& name, const std::string& text)
{
    const auto parameter = parameters->getParameterController(name);
    const auto value = parameter ? parameter->createIRayData() : nullptr;
    // Only a value that is a string is written. An unknown name or a value of another kind returns
    // false and leaves the parameter alone.
    auto string = std::dynamic_pointer_cast<Zelk::IRay::MDLString>(value);
    if (!string)
        return false;
    string->setText(text);
    return parameter->setValue(string, false);
}

void MDLGraphNodeController::onOutputLinkChanged(const Zelk::Data::DataMessage&) {}

void MDLGraphNodeController::onInputLinksChanged(const Zelk::Data::DataMessage&) {}

bool MDLGraphNodeController::acceptsType(int inputIndex, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type) const
{
    // The index is checked against the parameters, not the connectors, because the parameter
    // controller at this index is dereferenced below.
    if (inputIndex < 0 || std::size_t(inputIndex) >= parameters->getParameterCount())
        return false;
    // An unknown type is accepted at each valid index, while a parameter whose own type is unknown
    // refuses each known type.
    if (!type)
        return true;
    const auto parameterType = parameters->getParameterController(inputIndex)->getIRayType();
    if (!parameterType)
        return false;
    // Names alone are compared; the uniform and varying modifiers are dealt with in
    // areTypesCompatible.
    if (parameterType->getName() == type->getName())
        return true;
    const auto first = std::dynamic_pointer_cast<Zelk::IRay::MDLTypeArray>(parameterType);
    const auto second = std::dynamic_pointer_cast<Zelk::IRay::MDLTypeArray>(type);
    // Array types of different names still match when at least one has a deferred size and the
    // element types have the same name. A float[N] parameter takes a float[3], but a float[3]
    // parameter refuses a float[4], as both sizes are fixed.
    return first && second && (first->isDeferredSize() || second->isDeferredSize()) && first->getElementType()
           && second->getElementType() && first->getElementType()->getName() == second->getElementType()->getName();
}

std::shared_ptr<Zelk::IRay::MDLTypeBase> MDLGraphNodeController::getInputType(const std::string&) const
{
    // Null means that the type is unknown: getExpectedInputType then falls back to the definition,
    // and areTypesCompatible skips the uniform test.
    return nullptr;
}

std::shared_ptr<Zelk::IRay::ElementParameter> MDLGraphNodeController::getDefinitionParameter(const std::string&) const
{
    return nullptr;
}

std::string MDLGraphNodeController::getParameterName(const std::string& identifier) const
{
    const auto parameter = getDefinitionParameter(identifier);
    return parameter ? parameter->getName() : std::string();
}

void MDLGraphNodeController::addParameterInputConnectors()
{
    // One connector per parameter, added at the end in parameter order; areTypesCompatible and
    // acceptsType rely on the two indices being equal.
    for (const auto& parameter : parameters->getParameterControllers())
        addInputConnector(new Zelk::QLMDataControl::InputConnectorController(this, parameter->getName()), -1);
}

void MDLGraphNodeController::appendOutputConnector(const std::string& identifier, unsigned int uid)
{
    auto* connector = new Zelk::QLMDataControl::OutputConnectorController(this, uid);
    connector->setIdentifier(identifier);
    addOutputConnector(connector, -1);
}

void MDLGraphNodeController::addSingleInputAndOutputConnectors()
{
    appendOutputConnector("output", 0);
    // back() is the connector just appended, so the label has to be set before another output is
    // added.
    getOutputConnectors().back()->setLabel(QStringLiteral("Output"));
    auto* input = new Zelk::QLMDataControl::InputConnectorController(this, "input");
    input->setLabel(QStringLiteral("input"));
    addInputConnector(input, -1);
}

MDLGraphNodeImplementationMDLInstance* mdlInstanceOf(const ModuleDataControl::ModuleNodeController::NodeBox& node)
{
    // Null for a null node and also for a node with another kind of implementation.
    return node ? node->implementation.valueAs<MDLGraphNodeImplementationMDLInstance>() : nullptr;
}

bool isMaterialLikeType(const Zelk::IRay::MDLTypeBase* type)
{
    // A null type fails both casts and so counts as not material-like.
    if (dynamic_cast<const Zelk::IRay::MDLTypeReference*>(type))
        return true;
    const auto* structType = dynamic_cast<const Zelk::IRay::MDLTypeStruct*>(type);
    return structType && structType->getPredefinedId() == Zelk::IRay::MDLTypeStruct::Material;
}

// The same rule as the free function of this name, with the annotations read from a constant's
// controller instead of a definition. A change to one has to be made in the other, or graph inputs
// and definition parameters would open differently.
bool MDLGraphNodeController::acceptsConnectionByDefault(bool materialLike) const
{
    if (const auto* constant = dynamic_cast<const MDLGraphNodeControllerConstant*>(this))
        if (const auto& annotations = constant->getAnnotationListController()) {
            if (annotations->getHiddenAnnotation())
                return false;
            // Without this annotation, or with a value that is not a boolean, the decision falls
            // through to the type.
            if (const auto visible = annotations->getVisibleByDefaultAnnotation())
                if (const auto flag = std::dynamic_pointer_cast<Zelk::IRay::MDLBoolean>(visible->getValue()))
                    return flag->getValue();
        }
    // A constant's first output carries the type of the value it exposes, so it stands in for the
    // parameter type. With no type the last line yields true, unless materialLike is set.
    const auto type = getOutputType(0).type;
    if (type && type->getName() == Zelk::IRay::toDBName("color"))
        return true;
    if (materialLike)
        return isMaterialLikeType(type.get());
    return !dynamic_cast<const Zelk::IRay::MDLTypeString*>(type.get());
}

} // namespace Dyx::MDLDataControl
