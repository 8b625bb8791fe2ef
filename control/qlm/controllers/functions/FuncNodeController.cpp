/*
 * Drives one node of a function graph: from the node's data it derives a function description,
 * builds the connectors that description asks for, and settles the type of generic connectors as
 * links come and go. The description comes first, since the constant modifier, the connectors and
 * the declared types are all read from it. Type changes go through applyNodeType, which writes the
 * node's type attribute; the type listener answers that write by propagating to linked nodes
 * downstream, and a per-modification id stops this in loops. For an "instance" node, two further
 * listeners watch the called function and rebuild description and connectors when it changes or
 * can no longer be found.
 */
#include "control/qlm/controllers/functions/FuncNodeController.h"

#include "data/listener/DataMessage.h"
#include "data/modification/ModificationContext.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/values/ConstantValueTypes.h"
#include "package/content/descriptions/DescType.h"
#include "package/content/Package.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/behaviors/RetrieveDependencies.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/nodes/ConnectorLink.h"
#include "control/qlm/controllers/functions/FuncDataModifier.h"
#include "control/qlm/controllers/functions/FuncGraphController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/qlm/controllers/nodes/NodeErrorProviders.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;
namespace Type = QLMData::Desc::Type;

namespace {

// Type queries compare an identifier with this one to tell the output from an input, so an input
// of the same name would be answered as the output.
const std::string& funcOutputIdentifier()
{
    static const std::string identifier = "unique_filter_output";
    return identifier;
}

// The text itself is the lookup key. Qt returns the source text when it has no translation, so
// labels taken from a user's function pass through readable.
QString translateFunctions(const std::string& text)
{
    return QCoreApplication::translate("Zelk::QLMData::Desc::Functions", text.c_str());
}

constexpr int templateFlags = static_cast<int>(Type::TEMPLATE1);
constexpr int voidFlags = static_cast<int>(Type::VOID);
constexpr int instanceFunctionKind = QLMData::Desc::FUNCTION_INSTANCE;
// Besides being shown, this label marks a ghost description: isGhost and
// onReferencedFunctionChanged compare against it, so both must keep using the same constant as
// makeInstanceFunctionDesc.
const char* const ghostFunctionLabel = "Ghost Function";
const char* const ghostFunctionDescription = "Represents a function which cannot be located in any of the loaded Packages";

// Function-graph types are plain bit flags of kind 0. Descriptors built here are compared as a
// whole with ==, and flags 0 stand for "no type".
ConnectorType funcConnectorType(int flags)
{
    return {0, flags, {}};
}

bool isTemplateConnector(const ConnectorType& type)
{
    return type == funcConnectorType(templateFlags);
}

// A range test: it relies on the getter kinds lying next to each other in the enumeration, from
// the bool getter to the string getter.
bool isVariableGetter(int kind)
{
    return kind >= QLMData::Desc::FUNCTION_GET_BOOL && kind <= QLMData::Desc::FUNCTION_GET_STRING;
}

// Runs visitor with the value type of a function's data type (the dispatch of the typed
// modifiers); nothing for a type without one.
template <class Visitor>
bool visitDataType(unsigned int dataType, Visitor&& visitor)
{
    // The argument handed to the visitor only carries a type: callers use decltype(zero) to pick
    // the template instance and ignore the value.
    return QLMData::visitConstantType<bool>(dataType, [&visitor](auto zero) {
        visitor(zero);
        return true;
    });
}

} // namespace

// The order matters: updateFunctionDesc must run before initFuncDataModifier, which reads the
// value type, and before updateConnectors, which reads the inputs. Without a description,
// updateConnectors would leave the node with no inputs.
FuncNodeController::FuncNodeController(const FuncNodeBox& node, FuncGraphController* graph)
    : BaseNodeController(graph, Data::DataPointerBox<Node>(node.get())), funcNode(node)
{
    if (const FunctionBox function = getReferencedFunction()) {
        referenceStructureListener.connect(this, &FuncNodeController::onReferencedInputsChanged);
        function->paraminputs.addListener(&referenceStructureListener);
        referenceValueListener.connect(this, &FuncNodeController::onReferencedFunctionChanged);
        function->addListener(&referenceValueListener);
        // Remembers the very object the listeners were added to. By destruction the URL may
        // resolve to another function or to none, so the destructor can't look it up again.
        watchedFunction = Data::DataPointerBox<Data::BaseObject>(function.get());
    }
    updateFunctionDesc();
    initFuncDataModifier();
    typeListener.connect(this, &FuncNodeController::onNodeTypeChanged);
    node->type.addListener(&typeListener);
    updateConnectors();
    outputTypeErrorProvider = Errors::createOutputNodeTypeProvider(*this);
}

// Undoes the constructor's registrations, as the listeners are members and die with this object.
// The error provider goes first because it was created from this controller.
FuncNodeController::~FuncNodeController()
{
    outputTypeErrorProvider.reset();
    if (watchedFunction) {
        // The cast holds because the constructor stores nothing but a Function in watchedFunction.
        static_cast<Function*>(watchedFunction.get())->paraminputs.removeListener(&referenceStructureListener);
        watchedFunction->removeListener(&referenceValueListener);
    }
    if (funcNode) {
        funcNode->funcDatas.removeListener(&funcDatasListener);
        funcNode->type.removeListener(&typeListener);
    }
}

// Guards the handlers and lookups that would otherwise work on a node already detached from the
// document.
bool FuncNodeController::isInTree() const
{
    return funcNode && funcNode->isInDataTree();
}

FuncGraphController* FuncNodeController::getFuncGraphController() const
{
    // The unchecked cast relies on the constructor, which accepts no other kind of graph
    // controller.
    return static_cast<FuncGraphController*>(getGraphController());
}

// Description --------------------------------------------------------------------------------

std::shared_ptr<QLMData::Desc::Function> getFunctionDescOfNode(const FuncNode& node)
{
    // An instance takes its inputs and type from the function it calls, so no table entry fits it;
    // updateFunctionDesc builds that description instead.
    if (node.function.value() == "instance")
        return {};
    return DataDescAccessor::instance()->getFunctions().getFunctionByIdentifier(node.function.value());
}

// Replaces the description only. A caller that changes it later must run updateConnectors
// afterwards, or the connectors keep showing the old inputs.
void FuncNodeController::updateFunctionDesc()
{
    if (!funcNode) {
        functionDesc.reset();
        return;
    }
    functionDesc = funcNode->function.value() == "instance" ? makeInstanceFunctionDesc() : getFunctionDescOfNode(*funcNode);
}

// Has three outcomes: a copy of the called function's signature, a ghost description when that
// function isn't found in the tree, or null when the node itself is detached. The result is a
// snapshot, so later edits of the function need a rebuild.
std::shared_ptr<QLMData::Desc::Function> FuncNodeController::makeInstanceFunctionDesc() const
{
    const std::shared_ptr<QLMData::Desc::Function> builtIn =
        DataDescAccessor::instance()->getFunctions().getFunction(QLMData::Desc::FUNCTION_INSTANCE);
    auto description = std::make_shared<QLMData::Desc::Function>();
    // The fallback keeps the identifier at "instance" when the table has no such entry, because
    // isInstance recognises the node by this text.
    description->identifier = builtIn ? builtIn->identifier : std::string("instance");
    description->typeId = builtIn ? builtIn->typeId : instanceFunctionKind;
    if (const FunctionBox function = getReferencedFunction(); function && function->isInDataTree()) {
        description->type = function->type.value();
        for (Data::BaseObject* child : function->paraminputs) {
            const auto* input = static_cast<const ParamInput*>(child);
            const std::string& label = input->attributes.label.value();
            // An unlabelled input shows its identifier: identifier "uv" with an empty label gives
            // the label "uv", while a label "Coordinates" is used as it is.
            description->inputs.push_back({input->identifier.value(),
                                           input->type.value(),
                                           0,
                                           label.empty() ? input->identifier.value() : label,
                                           input->attributes.description.value(),
                                           {}});
        }
        description->label = function->identifier.value();
        description->helpText = function->attributes.description.value();
        return description;
    }
    // getReferencedFunction is also empty for a detached node, so this check separates "node not
    // in the document" from "function missing". Only the latter makes a ghost.
    if (!isInTree())
        return {};
    description->type = voidFlags;
    // With no signature to read, the inputs are taken from the node's own connections. Connections
    // "a" and "b" give two Void inputs "a" and "b", so updateConnectors finds their connectors by
    // identifier and keeps them instead of deleting them.
    for (Data::BaseObject* child : funcNode->connections) {
        const std::string& identifier = static_cast<const Connection*>(child)->identifier.value();
        description->inputs.push_back({identifier, static_cast<unsigned int>(voidFlags), 0, identifier, {}, {}});
    }
    description->label = ghostFunctionLabel;
    description->helpText = ghostFunctionDescription;
    return description;
}

// Listens to the data list even if no modifier can be made. The modifier's template argument comes
// from the description's value type, and getFuncDataValue and setFuncDataValue repeat the same
// dispatch to cast back to it.
void FuncNodeController::initFuncDataModifier()
{
    funcDatasListener.connect(this, &FuncNodeController::onFuncDatasChanged);
    funcNode->funcDatas.addListener(&funcDatasListener);
    if (!functionDesc)
        return;
    const Data::DataPointerBox<Data::ContainerList<FuncData>> list(&funcNode->funcDatas);
    visitDataType(functionDesc->valueType, [this, &list](auto zero) {
        funcDataModifier = std::make_unique<FuncDataModifier<decltype(zero)>>(list, functionDesc);
    });
}

// Reconciles the connectors with the description instead of rebuilding them, so it can be run
// again after each description change. Connectors whose identifier is still described survive as
// the same objects, along with what is attached to them.
void FuncNodeController::updateConnectors()
{
    // The output doesn't depend on the description, so it is made on the first run and left alone
    // on later ones.
    if (getOutputConnectors().isEmpty()) {
        auto* output = new OutputConnectorController(this, 0);
        output->setIdentifier(funcOutputIdentifier());
        output->setLabel(QCoreApplication::translate("Zelk::QLMData::Desc::Filters", "Output"));
        output->setDescription(QCoreApplication::translate("Zelk::QLMData::Desc::Filters", "Output Connector"));
        addOutputConnector(output, static_cast<unsigned long long>(-1));
    }
    // Starts as all current inputs and loses each one the description still names; what remains is
    // obsolete. With inputs a, b, c and a description listing c, a, connector c moves to position
    // 0, a to position 1, and b is deleted.
    QList<InputConnectorController*> left = getInputConnectors();
    if (functionDesc) {
        unsigned long long position = 0;
        for (const QLMData::Desc::InputInfo& info : functionDesc->inputs) {
            InputConnectorController* connector = getInputConnectorByIdentifier(info.identifier);
            if (connector) {
                moveInputConnector(connector, position);
            } else {
                connector = new InputConnectorController(this, info.identifier);
                addInputConnector(connector, position);
            }
            // Set for reused connectors too, since a label or description can change while the
            // identifier stays the same.
            connector->setLabel(translateFunctions(info.label));
            connector->setDescription(translateFunctions(info.description));
            left.removeOne(connector);
            ++position;
        }
    }
    for (InputConnectorController* connector : left) {
        // Taken out of the node before deletion, so the node's list doesn't hold a dangling
        // pointer.
        removeInputConnector(connector);
        delete connector;
    }
}

std::string FuncNodeController::getFunctionIdentifier() const
{
    return functionDesc ? functionDesc->identifier : std::string();
}

unsigned int FuncNodeController::getFunctionKind() const
{
    return functionDesc ? static_cast<unsigned int>(functionDesc->typeId) : 0;
}

bool FuncNodeController::isInstance() const
{
    return functionDesc && functionDesc->identifier == "instance";
}

// The label alone would not do: a real function could carry the same name, and a missing function
// could be back before the description is rebuilt. Hence the fresh lookup at the end.
bool FuncNodeController::isGhost() const
{
    return isInstance() && functionDesc->label == ghostFunctionLabel && !getReferencedFunction();
}

// Node-controller answers ----------------------------------------------------------------------

ConnectorType FuncNodeController::getInputTypeDescriptor(const std::string& identifier) const
{
    // Gives the declared type, which may still be Template1. An unknown identifier or a missing
    // description gives flags 0, which overlap with no mask.
    const QLMData::Desc::InputInfo* input = functionDesc ? functionDesc->inputs.find(identifier) : nullptr;
    return funcConnectorType(input ? static_cast<int>(input->type) : 0);
}

ConnectorType FuncNodeController::getOutputTypeDescriptor(const std::string&) const
{
    return funcConnectorType(functionDesc ? static_cast<int>(functionDesc->type) : 0);
}

// Looks at the declaration and not at the settled type, so a generic connector still counts as
// generic after the node has fixed its type.
bool FuncNodeController::isDeclaredTemplate(const std::string& identifier) const
{
    return isTemplateConnector(identifier == funcOutputIdentifier() ? getOutputTypeDescriptor(identifier)
                                                           : getInputTypeDescriptor(identifier));
}

// The first matching rule wins: an instance follows its function's signature, a generic input
// follows the node's type, and another input prefers the type stored on its connector. A stored
// descriptor of kind 2 is passed over for the declared type.
ConnectorType FuncNodeController::getInputConnectorType(const std::string& identifier) const
{
    if (getFunctionKind() == instanceFunctionKind)
        return getInputTypeDescriptor(identifier);
    if (isInputTypeDynamic(identifier))
        return resolveInputTypeDescriptor(identifier);
    if (const InputConnectorController* input = getInputConnectorByIdentifier(identifier))
        if (input->getStoredTypeDescriptor().kind != 2)
            return input->getStoredTypeDescriptor();
    return getInputTypeDescriptor(identifier);
}

bool FuncNodeController::isPassThrough() const
{
    return functionDesc && functionDesc->typeId == QLMData::Desc::FUNCTION_PASSTHROUGH;
}

// An instance answers from the called function's signature. Other nodes answer from the type
// attribute stored on the node, so the result changes with applyNodeType.
ConnectorType FuncNodeController::getOutputConnectorType(const std::string& identifier) const
{
    if (getFunctionKind() == instanceFunctionKind)
        return getOutputTypeDescriptor(identifier);
    return getNodeTypeDescriptor();
}

bool FuncNodeController::isInputTypeDynamic(const std::string& identifier) const
{
    return isDeclaredTemplate(identifier);
}

std::string FuncNodeController::getOutputIdentifier(unsigned int) const
{
    return funcOutputIdentifier();
}

bool FuncNodeController::areTypesCompatible(const std::string& outputIdentifier, const std::string& inputIdentifier,
                                            NodeController* target) const
{
    const auto* other = dynamic_cast<const FuncNodeController*>(target);
    // Types are bit masks and one shared bit is enough. An output of 4 fits an input accepting 12,
    // as 4 & 12 is 4; an output of 2 doesn't, as 2 & 12 is 0. A null target or one of another
    // class is incompatible.
    return other && (getConnectorType(outputIdentifier) & other->getConnectorType(inputIdentifier)) != 0;
}

// An instance is named from the live function instead of the description snapshot, so a new name
// shows even before the description is rebuilt.
QString FuncNodeController::getIdentifier() const
{
    if (!isInstance())
        return functionDesc ? translateFunctions(functionDesc->label) : QString();
    const FunctionBox function = getReferencedFunction();
    if (!function || !function->isInDataTree())
        return QCoreApplication::translate("Zelk::QLMData::Desc::Functions", "Ghost Instance");
    return QString::fromStdString(function->identifier.value());
}

QString FuncNodeController::getLabel() const
{
    if (!isInstance())
        return {};
    const FunctionBox function = getReferencedFunction();
    return function ? QString::fromStdString(function->attributes.label.value()) : QString();
}

QString FuncNodeController::getDescription() const
{
    if (!isInstance())
        return functionDesc ? translateFunctions(functionDesc->helpText) : QString();
    const FunctionBox function = getReferencedFunction();
    if (!function || !function->isInDataTree())
        return QCoreApplication::translate("Zelk::QLMData::Desc::Functions", ghostFunctionDescription);
    return QString::fromStdString(function->attributes.description.value());
}

ConnectorType FuncNodeController::getNodeTypeDescriptor() const
{
    return funcConnectorType(funcNode ? static_cast<int>(funcNode->type.value()) : 0);
}

// Null also when the function exists but its value holds no function graph.
GraphController* FuncNodeController::getReferencedGraphController() const
{
    const FunctionBox function = getReferencedFunction();
    if (!function || !function->isInDataTree())
        return nullptr;
    auto* graph = function->paramValue.valueAs<FuncGraph>();
    return graph ? GraphControllerListener::sGetFuncGraphController(Data::DataPointerBox<Data::BaseObject>(graph)) : nullptr;
}

bool FuncNodeController::isOutputNode() const
{
    const FuncGraphController* graph = getFuncGraphController();
    return graph && graph->getOutputNodeController() == this;
}

// With useOutputConnector the node's present type is tested; without it, the declared one, which
// tells whether the node could serve as output at all.
bool FuncNodeController::isOutputTypeAccepted(bool useOutputConnector) const
{
    if (!isInTree())
        return false;
    const ConnectorType type = useOutputConnector ? getOutputConnectorType(funcOutputIdentifier()) : getOutputTypeDescriptor({});
    unsigned int flags = type.kind == 0 ? static_cast<unsigned int>(type.typeFlags) : 0;
    // A generic output is judged by the types its template may take. If that mask is 12 and the
    // graph accepts 8, then 12 & 8 is 8 and the node qualifies. Without template types, Template1
    // itself is tested.
    if (!useOutputConnector && flags == Type::TEMPLATE1 && functionDesc && !functionDesc->templateTypes.empty())
        flags = static_cast<unsigned int>(functionDesc->templateTypes.front());
    const FuncGraphController* graph = getFuncGraphController();
    return graph && (flags & graph->getAcceptedOutputTypes()) != 0;
}

bool FuncNodeController::readsVariable(const std::string& name) const
{
    if (!functionDesc || !isVariableGetter(functionDesc->typeId))
        return false;
    // The pointer form of any_cast yields null for an empty value or one that isn't a string, so
    // such a node reads no variable and nothing is thrown.
    const boost::any value = getFuncDataValue();
    const auto* text = boost::any_cast<std::string>(&value);
    return text && *text == name;
}

// Function data --------------------------------------------------------------------------------

boost::any FuncNodeController::getFuncDataValue() const
{
    boost::any result;
    if (funcDataModifier && functionDesc)
        visitDataType(functionDesc->valueType, [this, &result](auto zero) {
            // The static cast is valid only because the visitor is dispatched on the same value
            // type that initFuncDataModifier used to create the modifier.
            result = static_cast<const FuncDataModifier<decltype(zero)>*>(funcDataModifier.get())->getFuncDataValue();
        });
    return result;
}

// The match is on the exact class, as boost::any doesn't convert: an int offered to a float
// constant leaves it as it is and returns false.
bool FuncNodeController::setFuncDataValue(const boost::any& value)
{
    bool changed = false;
    if (funcDataModifier && functionDesc)
        visitDataType(functionDesc->valueType, [this, &value, &changed](auto zero) {
            using T = decltype(zero);
            // A value of another class changes nothing.
            if (const T* typed = boost::any_cast<T>(&value))
                changed = static_cast<FuncDataModifier<T>*>(funcDataModifier.get())->setFuncDataValue(*typed);
        });
    return changed;
}

void FuncNodeController::onFuncDatasChanged(const Data::DataMessage&)
{
    if (!isInTree())
        return;
    // Constant listeners are told before the general content listeners. Both are skipped for a
    // detached node.
    funcDatasChanged();
    nodeContentChanged();
}

// Type resolution ------------------------------------------------------------------------------

unsigned int FuncNodeController::allowedTemplateTypes() const
{
    // Only the first template entry is used, as a mask of every type Template1 may become. Without
    // one, Template1 stands for itself.
    return functionDesc && !functionDesc->templateTypes.empty() ? static_cast<unsigned int>(functionDesc->templateTypes.front())
                                                                 : Type::TEMPLATE1;
}

// For a generic input, resolve chooses between what it could take and what it has taken. With a
// template mask of 12 and a generic output fixed to 4, an existing input gives 12 unresolved and 4
// resolved; while nothing is fixed, both give 12. Unknown inputs give 0.
unsigned int FuncNodeController::getInputType(const std::string& identifier, bool resolve) const
{
    const QLMData::Desc::InputInfo* input = functionDesc ? functionDesc->inputs.find(identifier) : nullptr;
    if (!input)
        return 0;
    if (input->type != Type::TEMPLATE1)
        return input->type;
    if (!resolve)
        return allowedTemplateTypes();
    const unsigned int resolved = static_cast<unsigned int>(resolveInputTypeDescriptor(identifier).typeFlags);
    return resolved == Type::TEMPLATE1 ? allowedTemplateTypes() : resolved;
}

unsigned int FuncNodeController::getOutputType(bool resolve) const
{
    const unsigned int declared = functionDesc ? functionDesc->type : 0;
    if (declared != Type::TEMPLATE1)
        return declared;
    if (!resolve)
        return allowedTemplateTypes();
    // A stored Template1 means nothing is fixed yet, so the whole mask is returned and overlap
    // tests against this output still succeed for each allowed type.
    const unsigned int stored = funcNode ? funcNode->type.value() : 0;
    return stored == Type::TEMPLATE1 ? allowedTemplateTypes() : stored;
}

unsigned int FuncNodeController::getConnectorType(const std::string& identifier) const
{
    return identifier == funcOutputIdentifier() ? getOutputType(true) : getInputType(identifier, true);
}

unsigned int FuncNodeController::getResolvedOutputType() const
{
    // Shares the rule with the controller-free function, so both agree. Unlike
    // getOutputType(true), an unfixed generic node answers Template1 here and not its mask.
    return funcNode ? resolvedOutputTypeOf(*funcNode) : 0;
}

// Decides what a generic input carries now: the node's type where it applies to this input, else
// the declared Template1.
ConnectorType FuncNodeController::resolveInputTypeDescriptor(const std::string& identifier) const
{
    const ConnectorType declared = getInputTypeDescriptor(identifier);
    if (!isTemplateConnector(declared))
        return declared;
    // Without a connector there are no links to weigh, so the node's type is the answer.
    if (!getInputConnectorByIdentifier(identifier))
        return getNodeTypeDescriptor();
    const bool outputGeneric = isDeclaredTemplate(funcOutputIdentifier());
    // A generic output shares its template with the inputs, so a type fixed on the node holds for
    // them as well.
    if (outputGeneric && !(declared == getNodeTypeDescriptor()))
        return getNodeTypeDescriptor();
    // With a fixed output, the node's type applies to the input only if the template could take
    // it: output 1 against mask 12 gives 0, and the input stays generic. The first call must pass
    // false, because with true getInputType would call back here without end.
    if ((getInputType(identifier, false) & getOutputType(true)) != 0)
        return getNodeTypeDescriptor();
    return declared;
}

// Counts only generic inputs that have a link. propagateOutputType uses the answer to decide
// whether a mismatched downstream node is reset to Template1.
bool FuncNodeController::hasCompatibleTemplateInput() const
{
    for (const InputConnectorController* input : getInputConnectors()) {
        const std::string& identifier = input->getIdentifier();
        if (!isTemplateConnector(getInputTypeDescriptor(identifier)) || input->getLinkedConnectorCount() == 0)
            continue;
        if ((getOutputType(true) & getInputType(identifier, true)) != 0)
            return true;
    }
    return false;
}

// Gives a generic input the type arriving over its link. Types outside what the input currently
// accepts are dropped, so a node already fixed to 4 ignores an incoming 8.
void FuncNodeController::updateInputType(const ConnectorType& type, InputConnectorController* input,
                                         Data::ModificationContext* context)
{
    if (!input || !isInputTypeDynamic(input->getIdentifier()) ||
        (static_cast<unsigned int>(type.typeFlags) & getInputType(input->getIdentifier(), true)) == 0)
        return;
    input->setTypeDescriptor(type);
    // Reads the type back from the connector, so what is spread is what the connector really
    // stored. The node has one template, hence all generic inputs receive it; flags 0 are not
    // spread.
    const ConnectorType given = input->getStoredTypeDescriptor();
    if (!(given == funcConnectorType(0)))
        for (InputConnectorController* other : getInputConnectors())
            if (isInputTypeDynamic(other->getIdentifier()))
                other->setTypeDescriptor(given);
    // A node with a fixed output type keeps its type attribute, whatever its generic inputs carry.
    if (isDeclaredTemplate(funcOutputIdentifier()))
        applyNodeType(given, context);
}

// The one place here that writes the node's type. The write reaches onNodeTypeChanged through the
// type listener and so travels on to downstream nodes.
void FuncNodeController::applyNodeType(const ConnectorType& type, Data::ModificationContext* context)
{
    // Undo and redo replay the recorded types themselves: a write of ours would be a second
    // record of the same change.
    if (!funcNode || !context || context->isReverting())
        return;
    const unsigned int current = funcNode->type.value();
    ConnectorType chosen = type;
    // A request to go back to Template1 is overruled while a generic input still stores the node's
    // concrete output type. If the node and such an input are at 4, chosen becomes 4 again and
    // nothing is written. During an unlink this is off, since onInputUnlinked has already weighed
    // the remaining inputs and the cut one may still store the old type.
    if (isTemplateConnector(chosen) && !unlinkingInput) {
        const ConnectorType output = getOutputConnectorType(funcOutputIdentifier());
        for (const InputConnectorController* input : getInputConnectors())
            if (!isTemplateConnector(output) && input->getStoredTypeDescriptor() == output &&
                isTemplateConnector(getInputTypeDescriptor(input->getIdentifier()))) {
                chosen = output;
                break;
            }
    }
    // Skipping an equal value avoids a needless record in the modification and another round of
    // notifications.
    if (chosen.kind != 0 || static_cast<unsigned int>(chosen.typeFlags) != current)
        funcNode->type.setValue(*context, static_cast<unsigned int>(chosen.typeFlags));
}

// Visits the nodes linked to the output and adjusts those that are generic at both the linked
// input and the output. Others end the propagation, since their output type doesn't depend on that
// input.
void FuncNodeController::propagateOutputType(Data::ModificationContext* context)
{
    if (!context)
        return;
    const ConnectorType declared = getOutputTypeDescriptor(funcOutputIdentifier());
    const QList<OutputConnectorController*> outputs = getOutputConnectors();
    for (const OutputConnectorController* output : outputs) {
        const QList<ConnectorController*> inputs = output->getLinkedConnectors();
        for (const ConnectorController* input : inputs) {
            auto* downstream = dynamic_cast<FuncNodeController*>(input->getOwner());
            const std::string& identifier = input->getIdentifier();
            if (!downstream || !downstream->isInputTypeDynamic(identifier) ||
                !downstream->isInputTypeDynamic(funcOutputIdentifier()))
                continue;
            // A loop of generic nodes: each node is reached once per modification.
            if (downstream->propagationId == context->id())
                continue;
            // Marked before applyNodeType, whose write can lead back here through downstream's own
            // type listener. In a loop A to B to A, A is marked by onNodeTypeChanged and B here,
            // so the step back to A is skipped.
            downstream->propagationId = context->id();
            // The two types share no bit. If a linked generic input still agrees with this node's
            // output, the downstream node is the one out of step and is reset to Template1;
            // otherwise only an instance goes on to impose its type.
            if ((downstream->getInputType(identifier, true) & getOutputType(true)) == 0) {
                if (hasCompatibleTemplateInput()) {
                    downstream->applyNodeType(funcConnectorType(templateFlags), context);
                    continue;
                }
                if (!isInstance())
                    continue;
            }
            downstream->applyNodeType(declared, context);
        }
    }
}

// Marks this node before propagating so that a loop can't come back to it. The signal comes last,
// after downstream nodes have been visited, and is sent even without a context, when propagation
// does nothing.
void FuncNodeController::onNodeTypeChanged(const Data::DataMessage& message)
{
    if (message.context)
        propagationId = message.context->id();
    propagateOutputType(message.context);
    nodeTypeChanged();
}

// Pulls the upstream type into this node first. If this node is generic and the upstream type is
// concrete, the upstream node then propagates over all its links, this one included.
void FuncNodeController::onInputLinked(Data::ModificationContext* context, ConnectorLink* link)
{
    OutputConnectorController* output = link->getOutputConnector();
    InputConnectorController* input = link->getInputConnector();
    if (!output || !input)
        return;
    BaseNodeController* upstream = output->getOwner();
    updateInputType(upstream->getOutputConnectorType(output->getIdentifier()), input, context);
    if (isDeclaredTemplate(funcOutputIdentifier()) && !isTemplateConnector(upstream->getOutputConnectorType(funcOutputIdentifier())))
        if (auto* source = dynamic_cast<FuncNodeController*>(upstream))
            source->propagateOutputType(context);
}

// Searches the inputs that stay linked for one whose source can still fix the template, and
// returns the node to Template1 if there is none. There is no early exit, so of several matching
// inputs the last decides.
void FuncNodeController::onInputUnlinked(Data::ModificationContext* context, ConnectorLink* link)
{
    if (!isInTree())
        return;
    ConnectorType chosen = funcConnectorType(0);
    InputConnectorController* unlinked = link->getInputConnector();
    for (const InputConnectorController* input : getInputConnectors()) {
        if (input == unlinked || input->getLinkedConnectorCount() == 0)
            continue;
        if (!isInputTypeDynamic(input->getIdentifier()) || input->getStoredTypeDescriptor() == funcConnectorType(0))
            continue;
        // front() is valid here because inputs without links were skipped above.
        const auto* source = dynamic_cast<const OutputConnectorController*>(input->getLinkedConnectors().front());
        const auto* upstream = source ? dynamic_cast<const FuncNodeController*>(source->getOwner()) : nullptr;
        if (upstream && (getInputType(input->getIdentifier(), false) & upstream->getOutputType(true)) != 0)
            chosen = upstream->getOutputConnectorType(funcOutputIdentifier());
    }
    if (!isDeclaredTemplate(funcOutputIdentifier()))
        return;
    if (chosen == funcConnectorType(0))
        chosen = funcConnectorType(templateFlags);
    // Set only around this call: it tells applyNodeType not to bring the old type back from an
    // input's stored value.
    unlinkingInput = unlinked;
    applyNodeType(chosen, context);
    unlinkingInput = nullptr;
}

// Instance nodes ---------------------------------------------------------------------------------

std::string FuncNodeController::getInstanceUrl() const
{
    if (!isInTree() || funcNode->function.value() != "instance")
        return {};
    const Data::Attribute<std::string>* url = Behavior::functionInstanceUrl(*funcNode);
    return url ? url->value() : std::string();
}

// A detached node gives an empty box, so callers need to test only the result.
FuncNodeController::FunctionBox FuncNodeController::getReferencedFunction() const
{
    return funcNode && isInTree() ? referencedFunctionOf(*funcNode) : FunctionBox();
}

// Works on the data alone, so it also serves nodes that have no controller. The URL is resolved
// from the enclosing package; without one there is no starting point and the result is empty.
Data::DataPointerBox<Function> referencedFunctionOf(const FuncNode& node)
{
    if (node.function.value() != "instance")
        return {};
    const Data::Attribute<std::string>* url = Behavior::functionInstanceUrl(const_cast<FuncNode&>(node));
    // A URL without a dependency names a function of the node's own package.
    const Package* root = Data::findAncestor<Package>(&node);
    if (!url || url->value().empty() || !root)
        return {};
    const Data::DataPointerBox<Data::BaseObject> found = PkgUrl::resolve(root, QString::fromStdString(url->value()));
    // A URL can lead to an object of another class; the dynamic cast turns that into an empty box.
    return Data::DataPointerBox<Function>(dynamic_cast<Function*>(found.get()));
}

// Only notes the change. The rebuild is left to onReferencedFunctionChanged, which tests this flag
// together with its own findings.
void FuncNodeController::onReferencedInputsChanged(const Data::DataMessage&)
{
    referenceOutdated = true;
}

void FuncNodeController::onReferencedFunctionChanged(const Data::DataMessage& message)
{
    if (const FunctionBox function = getReferencedFunction(); function && function->isInDataTree()) {
        // For a resolved instance the description's label is the function's identifier, so a
        // difference means the function was renamed.
        if (functionDesc && functionDesc->label != function->identifier.value())
            referenceOutdated = true;
        if (function->type.value() != funcNode->type.value()) {
            applyNodeType(funcConnectorType(static_cast<int>(function->type.value())), message.context);
            // Set even if applyNodeType wrote nothing, as during undo, because the description has
            // to follow the function's type in that case too.
            referenceOutdated = true;
        }
    } else if (isInTree() && !(functionDesc && functionDesc->label == ghostFunctionLabel)) {
        // The function the node called is out of reach (renamed, moved, deleted): the node
        // becomes a ghost that keeps its links.
        referenceOutdated = true;
    }
    // Gathers all reasons into one rebuild, description before connectors. A node that is already
    // a ghost doesn't set the flag through the branch above, so it isn't rebuilt on each message.
    if (referenceOutdated) {
        referenceOutdated = false;
        updateFunctionDesc();
        updateConnectors();
    }
    if (isInTree())
        referencedFunctionUpdated();
}

unsigned int resolvedOutputTypeOf(const FuncNode& node)
{
    if (node.function.value() == "instance") {
        const Data::DataPointerBox<Function> function = referencedFunctionOf(node);
        return function && function->isInDataTree() ? function->type.value() : static_cast<unsigned int>(voidFlags);
    }
    const std::shared_ptr<QLMData::Desc::Function> description = getFunctionDescOfNode(node);
    if (!description)
        return 0;
    // If the description says Template1, a node type of 4 gives 4; if it says 8, the result is 8
    // whatever the node stores.
    return description->type == Type::TEMPLATE1 ? node.type.value() : description->type;
}

// Climbs from child to its node, the node list and the graph, then asks the graph's controller.
// The node must be the direct parent: passing the node itself, or something nested deeper, gives
// null.
FuncNodeController* getFuncNodeController(const Data::BaseObject* child)
{
    auto* node = dynamic_cast<FuncNode*>(child ? child->parent() : nullptr);
    Data::BaseObject* list = node ? node->parent() : nullptr;
    Data::BaseObject* graph = list ? list->parent() : nullptr;
    auto* controller = graph ? GraphControllerListener::sGetFuncGraphController(Data::DataPointerBox<Data::BaseObject>(graph))
                             : nullptr;
    return controller ? dynamic_cast<FuncNodeController*>(
                            controller->getNodeControllerForData(Data::DataPointerBox<FuncNode>(node)))
                      : nullptr;
}

} // namespace Zelk::QLMDataControl
