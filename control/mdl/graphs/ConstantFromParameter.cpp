// "Create constant node from parameter": a node of its own that feeds one parameter of an
// MDL graph node, made from the parameter's value and annotations.

#include "control/mdl/graphs/MDLGraphController.h"

#include "core/commands/Transaction.h"
#include "package/mdl/MDLGraph.h"
#include "control/mdl/parameters/MDLAnnotationListController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerArrayConstructor.h"
#include "control/mdl/nodes/MDLGraphNodeControllerConstant.h"
#include "control/mdl/nodes/MDLGraphNodeControllerInstance.h"
#include "control/mdl/nodes/MDLGraphNodeControllerMDLGraphInstance.h"
#include "control/mdl/parameters/MDLParameterController.h"
#include "control/mdl/parameters/OperandData.h"
#include "mdl/wrapper/annotations/AnnotationsController.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <QCoreApplication>

#include <optional>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

// The full signature, argument type included, under which readDefinitionAnnotations looks up the
// gamma mode. readListAnnotations goes by the list controller's own constant instead.
const std::string gammaTypeSignature = "::zelk::base::annotations::gamma_type(::tex::gamma_mode)";

// The annotations a constant takes over from the parameter it stands for.
struct ParameterAnnotations
{
    // In this struct an empty optional or a null pointer means "not taken over": writeAnnotations
    // then leaves that annotation of the constant alone. A text that is present but empty is still
    // written.
    std::optional<QString> description;
    std::optional<QString> displayName;
    // Both readers bring this to exactly three names.
    std::optional<QList<std::string>> inGroup;
    // A range is written only when both of its ends are set, so one end alone has no effect.
    std::shared_ptr<Zelk::IRay::Data> softMin, softMax, hardMin, hardMax;
    std::optional<std::string> usage;
    std::optional<int> gammaType;
};

// Used when the parameter belongs to a function instance: the annotations come from the
// definition, not from a list that can be edited in the graph.
ParameterAnnotations readDefinitionAnnotations(const Zelk::IRay::AnnotationsController& annotations)
{
    ParameterAnnotations read;
    if (const std::optional<std::string> text = annotations.getDescription())
        read.description = QString::fromStdString(*text);
    if (const std::optional<std::string> text = annotations.getDisplayName())
        read.displayName = QString::fromStdString(*text);
    if (std::optional<std::vector<std::string>> groups = annotations.getInGroup()) {
        // Fills up with empty strings or cuts off: one group "A" becomes "A", "", "", and a fourth
        // name is dropped.
        groups->resize(3);
        read.inGroup = QList<std::string>(groups->begin(), groups->end());
    }
    if (const auto range = annotations.getSoftRange()) {
        read.softMin = range->minimum;
        read.softMax = range->maximum;
    }
    if (const auto range = annotations.getHardRange()) {
        read.hardMin = range->minimum;
        read.hardMax = range->maximum;
    }
    read.usage = annotations.getUsage();
    // An argument that is missing or is no enum leaves the cast null, and gammaType stays unset.
    if (const auto gamma = std::dynamic_pointer_cast<Zelk::IRay::MDLEnum>(annotations.getAnnotationArgument(gammaTypeSignature, 0)))
        read.gammaType = gamma->getValue();
    return read;
}

// The counterpart for a parameter that stands for an input node of another graph. Presence is
// tested before a text is read, so that an annotation the input lacks stays unset instead of
// reaching the constant as whatever its getter returns then.
ParameterAnnotations readListAnnotations(const MDLAnnotationListController& list)
{
    ParameterAnnotations read;
    if (list.getAnnotation(MDLAnnotationListController::descriptionSignature))
        read.description = list.getDescription();
    if (list.getAnnotation(MDLAnnotationListController::displayNameSignature))
        read.displayName = list.getDisplayName();
    if (list.getAnnotation(MDLAnnotationListController::inGroupSignature)) {
        QList<std::string> groups = list.getInGroup();
        groups.resize(3);
        read.inGroup = groups;
    }
    // The flag picks the range, false for soft and true for hard, as in setRange. Ends that are
    // not filled in stay null.
    list.getRange(false, read.softMin, read.softMax);
    list.getRange(true, read.hardMin, read.hardMax);
    if (list.getUsageAnnotation())
        read.usage = list.getUsage();
    if (list.getAnnotation(MDLAnnotationListController::gammaTypeSignature))
        read.gammaType = list.getGammaType();
    return read;
}

// Each present annotation is its own undoable edit.
void writeAnnotations(MDLAnnotationListController& list, const ParameterAnnotations& annotations)
{
    if (annotations.description)
        list.setDescription(*annotations.description);
    if (annotations.displayName)
        list.setDisplayName(*annotations.displayName);
    if (annotations.inGroup)
        list.setInGroup(*annotations.inGroup);
    if (annotations.softMin && annotations.softMax)
        list.setRange(false, annotations.softMin, annotations.softMax);
    if (annotations.hardMin && annotations.hardMax)
        list.setRange(true, annotations.hardMin, annotations.hardMax);
    if (annotations.usage)
        list.setText(MDLAnnotationListController::usageSignature, "name", *annotations.usage);
    if (annotations.gammaType)
        list.setGammaType(*annotations.gammaType);
}

// Gives an empty string when the node has no data object or is not implemented by an MDL instance,
// so callers compare or look up a path without testing for null.
std::string instancePath(const MDLGraphNodeController& node)
{
    const auto box = node.getMDLGraphNode();
    const auto* instance = box ? box->implementation.valueAs<MDLGraphNodeImplementationMDLInstance>() : nullptr;
    return instance ? instance->path.value() : std::string();
}

// The first output stands for the node's value. The result is null for a node without outputs and
// has to be tested before connecting.
Zelk::QLMDataControl::OutputConnectorController* constantOutput(MDLGraphNodeController& node)
{
    return node.getOutputConnectors().isEmpty() ? nullptr : node.getOutputConnectors().front();
}

} // namespace

// Settles on a definition, adds a node for it, places it, fills it from the parameter and links it
// to the owner's input. Null means that no node was made. A returned node does not tell whether
// the value was taken over or the link was made, since neither result is passed on.
MDLGraphNodeController* MDLGraphController::createConstantNodeFromParameter(const std::shared_ptr<MDLParameterController>& parameter,
                                                                          std::string definitionName)
{
    MDLGraphNodeController* owner = parameter ? parameter->getOwningNodeController() : nullptr;
    Zelk::IRay::Context* context = currentIRayContext();
    if (!owner || !context)
        return nullptr;
    const std::string id = parameter->getName();
    std::shared_ptr<Zelk::IRay::Data> value = parameter->createIRayData();
    // A parameter that holds a call names the definition itself if the caller gave none. With a
    // call of f and a requested g, the value is dropped, because it belongs to f, and g is added
    // without one. With a call of f and no request, f is used and the value kept.
    if (const auto call = std::dynamic_pointer_cast<Zelk::IRay::MDLCall>(value)) {
        const auto definition = call->getFunctionDefinition(context);
        const std::string callName = definition ? definition->getDBName() : std::string();
        if (!callName.empty() && callName != definitionName) {
            if (!definitionName.empty())
                value.reset();
            else
                definitionName = callName;
        }
    }
    if (definitionName.empty()) {
        // A deferred-size array parameter of a function has no deduced input type until
        // something feeds it: its operand's type stands for it.
        std::shared_ptr<Zelk::IRay::MDLTypeBase> type = owner->getInputType(id);
        if (!type)
            type = parameter->getIRayType();
        if (!type)
            return nullptr;
        const auto functions = context->getFunctionDefinitionMgr();
        const auto* array = dynamic_cast<const Zelk::IRay::MDLTypeArray*>(type.get());
        // A deferred-size array goes to the general array constructor, and a struct to the
        // function that bears its type's name without signature. A call type gives no name, hence
        // no node. Any other type, a fixed-size array included, is its own definition name.
        if (array && array->isDeferredSize()) {
            const auto constructor = functions ? functions->getArrayConstructor() : nullptr;
            definitionName = constructor ? constructor->getDBName() : std::string();
        } else if (dynamic_cast<const Zelk::IRay::MDLTypeStruct*>(type.get())) {
            const auto constructor = functions ? functions->getFunctionDefinition(Zelk::IRay::removeSignature(type->getName())) : nullptr;
            definitionName = constructor ? constructor->getDBName() : std::string();
        } else if (!dynamic_cast<const Zelk::IRay::MDLTypeCall*>(type.get())) {
            definitionName = type->getName();
        }
    }
    // Opened only when the definition is settled, so the returns above leave no transaction
    // behind. The edits from here to the end share this one.
    const Zelk::Core::ScopedTransaction transaction(
        QCoreApplication::translate("Dyx::MDLDataControl::MDLGraphController", "Create constant node from parameter"));
    MDLGraphNodeController* node = definitionName.empty() ? nullptr : addMDLNode(definitionName, value);
    if (!node)
        return nullptr;
    // Places the node 200 to the left of the owner at the same height: an owner at x = 500 gets it
    // at x = 300. Position and depth must be set before initializeNodeFromParameter, which lays
    // out array elements relative to them.
    node->setPosition(QPointF(owner->getPosition().x() - 200.0, owner->getPosition().y()));
    node->setDepth(owner->getDepth());
    // Runs before the link is made, so the parameter is still read with its input as it was.
    parameter->initializeNodeFromParameter(node);
    Zelk::QLMDataControl::InputConnectorController* input = owner->getInputConnectorByIdentifier(id);
    if (input && constantOutput(*node))
        input->connect(constantOutput(*node));
    return node;
}

// Fills a node by its kind: a constant gets value, name and annotations, an array constructor gets
// one new constant per element, and a struct constructor gets its members. On false, elements
// already added or members already set stay, so a caller that wants all or nothing has to undo
// them.
bool MDLParameterController::initializeNodeFromParameter(MDLGraphNodeController* node)
{
    Zelk::IRay::Context* context = currentIRayContext();
    const std::shared_ptr<Zelk::IRay::MDLTypeBase> type = getIRayType();
    MDLGraphNodeController* owner = getOwningNodeController();
    MDLGraphController* graph = node ? node->getMDLGraphController() : nullptr;
    if (!node || !context || !owner || !graph || dynamic_cast<const Zelk::IRay::MDLTypeCall*>(type.get()))
        return false;
    const std::shared_ptr<Zelk::IRay::Data> value = createIRayData();
    if (auto* constant = dynamic_cast<MDLGraphNodeControllerConstant*>(node)) {
        // Two missing types count as equal. One missing type, or two different names, refuses the
        // node before anything is changed.
        const auto outputType = constant->getOutputType(0).type;
        if (bool(outputType) != bool(type) || (type && outputType->getName() != type->getName()))
            return false;
        // Without a value the constant keeps its own, but name and annotations are still taken
        // over.
        if (const auto first = constant->getParametersController()->getParameterController(0); first && value)
            first->setValue(value, false);
        constant->setConstantName(getName());
        const auto& list = constant->getAnnotationListController();
        if (!list)
            return true;
        // The owner's kind decides where the annotations come from: the definition of a function
        // instance, or the input node inside the graph that is instanced. Other owners provide
        // none, and the call still succeeds.
        if (dynamic_cast<MDLGraphNodeControllerInstance*>(owner)) {
            if (const auto annotations = Zelk::IRay::AnnotationsController::createParameterAnnotations(context, instancePath(*owner), getName()))
                writeAnnotations(*list, readDefinitionAnnotations(*annotations));
        } else if (auto* instance = dynamic_cast<MDLGraphNodeControllerMDLGraphInstance*>(owner)) {
            if (const auto* input = instance->getReferencedInputNodeController(getName()); input && input->getAnnotationListController())
                writeAnnotations(*list, readListAnnotations(*input->getAnnotationListController()));
        }
        return true;
    }
    if (auto* constructor = dynamic_cast<MDLGraphNodeControllerArrayConstructor*>(node)) {
        const auto array = std::dynamic_pointer_cast<Zelk::IRay::MDLArray>(value);
        const auto* arrayType = dynamic_cast<const Zelk::IRay::MDLTypeArray*>(type.get());
        if (!array || !arrayType || !arrayType->getElementType())
            return false;
        const std::size_t count = array->getCount();
        // Elements go to the connector that is last on entry and to those after it. With one
        // connector, element 0 takes position 0 and element 1 takes position 1, provided the
        // constructor has that connector by then; the size is therefore read anew for each
        // element.
        const qsizetype firstInput = constructor->getInputConnectors().size() - 1;
        const double x = constructor->getPosition().x() - 200.0;
        // Centres the column on the constructor, using the whole part of half the count. Three
        // elements start 200 above it and lie at -200, 0 and 200; four start 400 above and end at
        // 200.
        double y = constructor->getPosition().y() - double(std::int64_t(double(count) * 0.5)) * 200.0;
        for (std::size_t index = 0; index < count; ++index) {
            auto* element = dynamic_cast<MDLGraphNodeControllerConstant*>(
                graph->addMDLNode(arrayType->getElementType()->getName(), array->getComponent(index)));
            // Also taken when the element type's node is of another kind than a constant.
            if (!element)
                return false;
            const qsizetype position = firstInput + qsizetype(index);
            if (position >= 0 && position < constructor->getInputConnectors().size() && constantOutput(*element))
                constructor->getInputConnectors().at(position)->connect(constantOutput(*element));
            element->setPosition(QPointF(x, y));
            element->setDepth(constructor->getDepth());
            y += 200.0;
        }
        return true;
    }
    if (dynamic_cast<MDLGraphNodeControllerInstance*>(node)) {
        const auto structValue = std::dynamic_pointer_cast<Zelk::IRay::MDLStruct>(value);
        const auto parameters = node->getParametersController();
        // The node must instance the constructor of this very struct: the names are compared
        // without signatures, and the number of members must equal the number of parameters.
        if (!structValue || !type || !parameters
            || Zelk::IRay::removeSignature(instancePath(*node)) != Zelk::IRay::removeSignature(type->getName())
            || structValue->getCount() != parameters->getParameterCount())
            return false;
        // Members and parameters are paired by position, not by name. The type names are compared
        // for each pair before its value is set.
        for (std::size_t member = 0; member < structValue->getCount(); ++member) {
            const auto memberValue = structValue->getComponent(member);
            const auto target = parameters->getParameterController(int(member));
            const auto targetType = target ? target->getIRayType() : nullptr;
            if (!memberValue || !targetType || !memberValue->getType() || memberValue->getType()->getName() != targetType->getName())
                return false;
            target->setValue(memberValue, false);
        }
        return true;
    }
    return false;
}

} // namespace Dyx::MDLDataControl
