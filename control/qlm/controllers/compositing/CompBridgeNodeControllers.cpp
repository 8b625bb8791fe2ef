/*
 * Controllers that present three kinds of graph node to the interface: compositing input nodes,
 * compositing output nodes and FX-map nodes. The two compositing kinds hold only a uid in their
 * bridge and look up the graph's input or output through the graph controller on each call, so a
 * lost target shows up as a "Ghost" name and fallback values rather than an error. An output node
 * also writes back: the type of what is linked to it becomes the channels of the graph output.
 * FX-map nodes take their connectors and texts from the parameter set that the node's type selects
 * in the filter descriptions.
 */
#include "data/listener/DataMessage.h"
#include "data/modification/ModificationContext.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/ContentLookups.h"
#include "package/content/descriptions/DescType.h"
#include "control/qlm/controllers/compositing/CompGraphAtomic.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/functions/FxMapGraphController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/qlm/controllers/parameters/ParametersController.h"

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;
namespace Desc = QLMData::Desc;

namespace {

// Every image and value type an output node takes.
constexpr int outputNodeTypes = 0xFF7;

} // namespace

// Input node --------------------------------------------------------------------------------

CompInputNodeController::CompInputNodeController(const NodeBox& node, CompGraphController* graph)
    : CompNodeController(node, graph)
{
    followOutputType();
    const DataDescAccessor* accessor = DataDescAccessor::instance();
    auto* bridge = node->compImplementation.valueAs<CompInputBridge>();
    // A node whose implementation is not an input bridge gets a null parameter list here, while
    // the two description sets are passed all the same.
    setParametersController(new ParametersController(
        Data::DataPointerBox<ParametersController::ParameterList>(bridge ? &bridge->parameters : nullptr),
        {accessor->getBaseParameters(), accessor->getInputParameters()}, true,
        ParametersController::Building::OnFirstUse));
    addUniqueOutputConnector(translateFilters("Output"), translateFilters("Output Connector"));
    // A change of the input's type or default invalidates the node; an input that does not
    // resolve now is not followed later.
    if (const Data::DataPointerBox<ParamInput> input = getInput()) {
        // The listener is tied to the input object found at construction, whereas the getters
        // below resolve the input again by uid on each call.
        inputListener.connect(this, &CompInputNodeController::onInputChanged);
        input->type.addListener(&inputListener);
        input->defaultValue.addListener(&inputListener);
    }
}

CompInputNodeController::~CompInputNodeController() = default;

// Climbs two levels from the bridge, first to the implementation that holds it and then to the
// compositing node. A null bridge, a missing parent or a parent of another type all end as an
// empty node box passed to the base lookup.
CompNodeController* CompInputNodeController::sGetController(const Data::DataPointerBox<CompInputBridge>& bridge)
{
    Data::BaseObject* implementation = bridge ? bridge->parent() : nullptr;
    return CompNodeController::sGetController(NodeBox(dynamic_cast<CompNode*>(implementation ? implementation->parent() : nullptr)));
}

// Uid of the graph input this node stands for, or 0 when the implementation is not an input
// bridge.
unsigned int CompInputNodeController::getEntryUid() const
{
    const Data::BaseObject* implementation = getImplementation();
    const auto* bridge = dynamic_cast<const CompInputBridge*>(implementation);
    return bridge ? bridge->entry.value() : 0;
}

// Central lookup of this class. An input that exists but is not connectable is treated like a
// missing one, so the name, label, type and description all take their fallback for it too.
Data::DataPointerBox<ParamInput> CompInputNodeController::getInput() const
{
    // Checked first because the lookup below goes through the graph controller.
    if (!isAlive())
        return {};
    const Data::DataPointerBox<ParamInput> input = getCompGraphController()->getInputData(getEntryUid());
    return input && input->isConnectable.value() ? input : Data::DataPointerBox<ParamInput>();
}

bool CompInputNodeController::isGraphPrimaryInput() const
{
    // Without a resolved input the answer is false, even if the stored uid equals the graph's
    // primary input uid.
    const Data::DataPointerBox<ParamInput> input = getInput();
    return input && input->uid.value() == getCompGraphController()->getPrimaryInputUid();
}

void CompInputNodeController::onInputChanged(const Data::DataMessage&)
{
    invalidate();
}

// The output carries whatever type the graph input has now. An unresolved input is reported as the
// general image types.
ConnectorType CompInputNodeController::getOutputTypeDescriptor(const std::string&) const
{
    const Data::DataPointerBox<ParamInput> input = getInput();
    return {0, input ? static_cast<int>(input->type.value()) : CompTypes::Images, {}};
}

std::string CompInputNodeController::getOutputIdentifier(unsigned int) const
{
    return uniqueFilterOutput();
}

QString CompInputNodeController::getIdentifier() const
{
    const Data::DataPointerBox<ParamInput> input = getInput();
    return input ? QString::fromStdString(input->identifier.value()) : translateFilters("Ghost Input");
}

QString CompInputNodeController::getLabel() const
{
    const Data::DataPointerBox<ParamInput> input = getInput();
    return input ? QString::fromStdString(input->attributes.label.value()) : QString();
}

// Three sources in order: a notice when the input is lost, the text written on the input itself,
// then a stock text chosen by type.
QString CompInputNodeController::getDescription() const
{
    const Data::DataPointerBox<ParamInput> input = getInput();
    if (!input)
        return translateFilters("This input node has lost its data");
    if (!input->attributes.description.value().empty())
        return QString::fromStdString(input->attributes.description.value());
    // The help text of the atomic input kind of exactly this type; none for a combination.
    switch (input->type.value()) {
    case Desc::Type::COLOR:
        return CompGraphAtomic::getKindDescription(CompGraphAtomic::InputColor);
    case Desc::Type::GRAYSCALE:
        return CompGraphAtomic::getKindDescription(CompGraphAtomic::InputGrayscale);
    case Desc::Type::BOOLEAN:
    case Desc::Type::INTEGER1:
    case Desc::Type::INTEGER2:
    case Desc::Type::INTEGER3:
    case Desc::Type::INTEGER4:
    case Desc::Type::FLOAT1:
    case Desc::Type::FLOAT2:
    case Desc::Type::FLOAT3:
    case Desc::Type::FLOAT4:
        // The nine boolean, integer and float types share one help text.
        return CompGraphAtomic::getKindDescription(CompGraphAtomic::InputNumeric);
    default:
        return {};
    }
}

// The base set is searched before the input set, so an identifier present in both yields the base
// description. A set that is null is skipped, and null comes back when neither knows the
// identifier.
const Desc::DescParameter* CompInputNodeController::getParameterDesc(const std::string& identifier) const
{
    const DataDescAccessor* accessor = DataDescAccessor::instance();
    for (const auto* set : {accessor->getBaseParameters().get(), accessor->getInputParameters().get()})
        if (const Desc::DescParameter* parameter = set ? set->find(identifier) : nullptr)
            return parameter;
    return nullptr;
}

// Output node -------------------------------------------------------------------------------

CompOutputNodeController::CompOutputNodeController(const NodeBox& node, CompGraphController* graph)
    : CompNodeController(node, graph)
{
    // An output node has no parameters of its own to edit, so its parameter controller is built on
    // an empty list with no description sets.
    setParametersController(new ParametersController({}, {}, false));
    auto* input = new InputConnectorController(this, "inputNodeOutput");
    input->setLabel(translateFilters("Input"));
    input->setDescription(translateFilters("Input connector"));
    input->setProperty(QStringLiteral("isPrimaryInput"), true);
    addInputConnector(input, static_cast<unsigned long long>(-1));
}

unsigned int CompOutputNodeController::getOutputUid() const
{
    const auto* bridge = dynamic_cast<const CompOutputBridge*>(getImplementation());
    return bridge ? bridge->output.value() : 0;
}

// Empty when the node is gone or the graph has no output for the stored uid; callers have to test
// the result.
Data::DataPointerBox<GraphOutput> CompOutputNodeController::getOutput() const
{
    if (!getNode())
        return {};
    return getCompGraphController()->getOutputData(getOutputUid());
}

// Works on any data object, including null: both the cast and the bridge test have to succeed.
bool CompOutputNodeController::sIsOutputNode(const Data::DataPointerBox<Data::BaseObject>& object)
{
    const auto* node = dynamic_cast<const CompNode*>(object.get());
    return node && node->compImplementation.valueAs<CompOutputBridge>();
}

// What the connector accepts, as opposed to getInputConnectorType, which tells the type it has at
// present. The set is constant and does not depend on the graph output.
ConnectorType CompOutputNodeController::getInputTypeDescriptor(const std::string&) const
{
    return {0, outputNodeTypes, {}};
}

// The connector shows the node's own type, which is read from the channels of the graph output, so
// a change written by applyNodeType is visible here at the next call.
ConnectorType CompOutputNodeController::getInputConnectorType(const std::string&) const
{
    return getNodeTypeDescriptor();
}

bool CompOutputNodeController::isInputTypeDynamic(const std::string&) const
{
    return true;
}

bool CompOutputNodeController::isInputTypeFollowingNode(const std::string& identifier) const
{
    return isInputTypeDynamic(identifier);
}

// The constructor adds an input connector only, so there is no output to name.
std::string CompOutputNodeController::getOutputIdentifier(unsigned int) const
{
    return {};
}

QString CompOutputNodeController::getIdentifier() const
{
    const Data::DataPointerBox<GraphOutput> output = getOutput();
    return output ? QString::fromStdString(output->identifier.value()) : translateFilters("Ghost Output");
}

QString CompOutputNodeController::getLabel() const
{
    const Data::DataPointerBox<GraphOutput> output = getOutput();
    return output ? QString::fromStdString(output->attributes.label.value()) : QString();
}

QString CompOutputNodeController::getDescription() const
{
    const Data::DataPointerBox<GraphOutput> output = getOutput();
    if (!output)
        return translateFilters("This output node has lost its data");
    return output->attributes.description.value().empty()
               ? CompGraphAtomic::getKindDescription(CompGraphAtomic::Output)
               : QString::fromStdString(output->attributes.description.value());
}

// The type lives in the channels of the graph output rather than in the node. It is 0, meaning no
// type at all, once the output is lost.
ConnectorType CompOutputNodeController::getNodeTypeDescriptor() const
{
    const Data::DataPointerBox<GraphOutput> output = getOutput();
    return {0, output ? static_cast<int>(output->channels.value()) : 0, {}};
}

// Takes over the type of a new link, first on the connector and then in the data. A type sharing
// no bit with the accepted set leaves both unchanged: 0x8 & 0xFF7 is 0 and is ignored, while 0x1 &
// 0xFF7 is 0x1 and goes through.
void CompOutputNodeController::updateInputType(const ConnectorType& type, InputConnectorController* input,
                                               Data::ModificationContext* context)
{
    if (!input || (type.typeFlags & outputNodeTypes) == 0)
        return;
    input->setTypeDescriptor(type);
    // With a null context this call writes nothing, so only the connector is updated.
    applyNodeType(type, context);
}

// The type filter is repeated here because this can be called without passing through
// updateInputType. Only kind 0 is stored, and a context is required since the channels change
// inside the caller's modification.
void CompOutputNodeController::applyNodeType(const ConnectorType& type, Data::ModificationContext* context)
{
    const Data::DataPointerBox<GraphOutput> output = getOutput();
    if (!context || !output || type.kind != 0 || (type.typeFlags & outputNodeTypes) == 0)
        return;
    // An equal value is not written again, which keeps a needless change out of the modification.
    if (output->channels.value() != static_cast<unsigned int>(type.typeFlags))
        output->channels.setValue(*context, static_cast<unsigned int>(type.typeFlags));
}

bool CompOutputNodeController::isPrimaryInput(const std::string&) const
{
    return true;
}

// FX-map node -------------------------------------------------------------------------------

FxMapNodeController::FxMapNodeController(const Data::DataPointerBox<FxMapNode>& node, GraphController* graph)
    : BaseNodeController(graph, Data::DataPointerBox<Node>(node.get()))
{
    auto* output = new OutputConnectorController(this, 0);
    output->setIdentifier(uniqueFilterOutput());
    output->setLabel(CompNodeController::translateFilters("Input"));
    output->setDescription(CompNodeController::translateFilters("Input"));
    addOutputConnector(output, static_cast<unsigned long long>(-1));
    // One input connector is made for each parameter of the FX-map type, named by the parameter's
    // identifier; other parameters get none. If the node's type has no parameter set, the node
    // ends up with its output alone.
    if (const std::shared_ptr<Desc::ParametersSet> set = getParametersSet())
        for (const std::unique_ptr<Desc::DescParameter>& parameter : set->parameters()) {
            if (parameter->type != Desc::Type::FXMAP_PARAMETER)
                continue;
            auto* input = new InputConnectorController(this, parameter->identifier);
            input->setLabel(CompNodeController::translateFilters(parameter->label));
            input->setDescription(CompNodeController::translateFilters(parameter->helpText));
            addInputConnector(input, static_cast<unsigned long long>(-1));
        }
}

// The cast is unchecked and relies on the constructor, which accepts nothing but an FxMapNode. It
// gives an empty box when the data is gone.
Data::DataPointerBox<FxMapNode> FxMapNodeController::getFxMapNode() const
{
    return Data::DataPointerBox<FxMapNode>(static_cast<FxMapNode*>(getData().get()));
}

// The FX-maps filter keeps one parameter set per node type, and the type string of the node picks
// it. Null when the node is gone or the filter is not described; the constructor and the text
// getters all handle that case.
std::shared_ptr<Desc::ParametersSet> FxMapNodeController::getParametersSet() const
{
    const Data::DataPointerBox<FxMapNode> node = getFxMapNode();
    const std::shared_ptr<Desc::Filter> filter = DataDescAccessor::instance()->getFilters().getFilter(Desc::FXMAPS);
    return node && filter ? filter->getParametersSet(node->type.value()) : nullptr;
}

// Inputs and outputs use the same single type, which is also the one the constructor filters
// parameters by.
ConnectorType FxMapNodeController::getInputTypeDescriptor(const std::string&) const
{
    return {0, static_cast<int>(Desc::Type::FXMAP_PARAMETER), {}};
}

ConnectorType FxMapNodeController::getOutputTypeDescriptor(const std::string&) const
{
    return {0, static_cast<int>(Desc::Type::FXMAP_PARAMETER), {}};
}

bool FxMapNodeController::isPassThrough() const
{
    const Data::DataPointerBox<FxMapNode> node = getFxMapNode();
    return node && node->type.value() == "passthrough";
}

std::string FxMapNodeController::getOutputIdentifier(unsigned int) const
{
    return uniqueFilterOutput();
}

QString FxMapNodeController::getIdentifier() const
{
    const std::shared_ptr<Desc::ParametersSet> set = getParametersSet();
    return set ? CompNodeController::translateFilters(set->label()) : QString();
}

QString FxMapNodeController::getDescription() const
{
    const std::shared_ptr<Desc::ParametersSet> set = getParametersSet();
    return set ? CompNodeController::translateFilters(set->description()) : QString();
}

// Uid of the data object this node refers to, or 0 when the node is gone.
unsigned int FxMapNodeController::getDataUid() const
{
    const Data::DataPointerBox<FxMapNode> node = getFxMapNode();
    return node ? node->data.value() : 0;
}

// Goes from the node up to its enclosing FX-map graph, from there to that graph's controller, and
// asks it for the data by uid. A break at any of these steps gives null, for instance when the
// node is not inside an FX-map graph.
FxMapDataController* FxMapNodeController::getDataController() const
{
    const Data::DataPointerBox<FxMapNode> node = getFxMapNode();
    auto* graph = node ? Data::findAncestor<FxMapGraph>(node.get()) : nullptr;
    FxMapGraphController* controller =
        graph ? GraphControllerListener::sGetFxMapGraphController(Data::DataPointerBox<Data::BaseObject>(graph)) : nullptr;
    return controller ? controller->getFxMapDataController(getDataUid()) : nullptr;
}

QString FxMapNodeController::getTypeName() const
{
    const std::shared_ptr<Desc::ParametersSet> set = getParametersSet();
    return set ? QString::fromStdString(set->name()) : QString();
}

// The graph names its root by uid, so uids are compared rather than pointers. The search for the
// graph starts at the node's parent, and a node outside an FX-map graph is never the root.
bool FxMapNodeController::isRootNode() const
{
    const Data::DataPointerBox<FxMapNode> node = getFxMapNode();
    const Data::BaseObject* list = node ? node->parent() : nullptr;
    const auto* graph = Data::findAncestor<FxMapGraph>(list);
    return graph && graph->rootnode.value() == node->uid.value();
}

} // namespace Zelk::QLMDataControl
