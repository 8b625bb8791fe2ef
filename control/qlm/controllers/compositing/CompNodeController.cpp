/*
 * Keeps a compositing node's controller in step with its data and decides which links the node can
 * take. Listeners on the node's data and on the resource it follows lead to an invalidation, which
 * drops inherited parameters and render results of this node and is then propagated through the
 * graph. The node's input values are mirrored as connectors placed after its own inputs, and the
 * index arithmetic depends on that order. Link checks compare the type flags of both ends and fall
 * back on a generator when they do not match. The queries at the end give neutral answers for a
 * node without a filter description.
 */
#include "control/qlm/controllers/compositing/CompNodeController.h"

#include "core/components/ComponentsTable.h"
#include "data/listener/DataMessage.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/SettingsComponent.h"
#include "control/qlm/controllers/compositing/CompNodeGeneratorProvider.h"
#include "control/qlm/renders/GraphRenderCache.h"
#include "control/qlm/renders/IGlobalInheritedParamsCache.h"
#include "control/qlm/behaviors/IndexChangeWalk.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/functions/FuncGraphController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "package/nodes/DataDescAccessor.h"
#include "control/qlm/controllers/parameters/InputValueListController.h"
#include "control/qlm/controllers/parameters/OptionsController.h"
#include "control/qlm/controllers/parameters/ParameterController.h"
#include "control/qlm/controllers/parameters/ParametersController.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/resources/ImageListener.h"

#include <QCoreApplication>

#include <algorithm>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;
// The content's resource, not the image surfaces' namespace of that name.
using QLMData::Content::Resource;

// The resource a node of a kind that names one follows, and the connections to its changes.
struct CompNodeController::FollowedResource
{
    // The resource the two connections belong to. updateResource compares a fresh lookup with it
    // to tell whether the connections must be renewed.
    Data::DataPointerBox<Resource> resource;
    QMetaObject::Connection contentConnection;
    QMetaObject::Connection cookingConnection;
};

// One string for the whole program, made on the first call, so the returned reference stays valid.
// addUniqueOutputConnector gives this identifier to the connector it makes.
const std::string& uniqueFilterOutput()
{
    static const std::string identifier = "unique_filter_output";
    return identifier;
}

QString CompNodeController::translateFilters(const std::string& text)
{
    return QCoreApplication::translate("Zelk::QLMData::Desc::Filters", text.c_str());
}

CompNodeController::CompNodeController(const NodeBox& node, CompGraphController* graph)
    : BaseNodeController(graph, Data::DataPointerBox<Node>(node.get()))
{
    inheritedParamsCache = Core::ComponentsTable::get<IGlobalInheritedParamsCache>();
    node->uid.addListener(&uidListener);
    node->compOutputs.addListener(&outputsListener);
    node->connections.addListener(&connectionsListener);
    node->options.addListener(&optionsListener);

    // Makes connectors for the values the node already has. The listener is added only afterwards,
    // so later edits are applied to a mirror that matches the data they start from.
    syncInputValueConnectors(Data::IndexChangeList(static_cast<int>(node->inputValues.size())));
    node->inputValues.addListener(&inputValuesListener);

    inputValueListController = std::make_unique<InputValueListController>(
        Data::DataPointerBox<InputValueListController::InputValueList>(&node->inputValues));
    // A UDIM resource reads another file for another tile. Bound with boost::bind: the
    // connection ends with this (trackable) controller, which a removed node outlives.
    // A UV tile change reaches the node through its graph controller, which invalidates the
    // readers of a UDIM resource (nodeUsesUdimResource) in the same walk as those of "$uvtile".
    if (ResourceListener::sGetResourceParameterName(*node)) {
        // Exists only for nodes whose kind names a resource parameter, and a null pointer is how
        // the other methods recognise the rest. It must be made before updateResource, because
        // getResource finds nothing without it.
        followed = std::make_unique<FollowedResource>();
        updateResource();
    }
}

// The connections are cut while the followed record still exists, since followResource returns at
// once without it. Only then are the record and the child controllers released.
CompNodeController::~CompNodeController()
{
    inheritedParamsCache.reset();
    followResource(false);
    followed.reset();
    parametersController.reset();
    inputValueListController.reset();
    optionsController.reset();
}

// Made on first use and kept. While the node is gone nothing is stored, so the result is null and
// the next call tries again.
OptionsController* CompNodeController::getOptionsController() const
{
    if (!optionsController)
        if (const NodeBox node = getNode())
            optionsController = std::make_unique<OptionsController>(Data::DataPointerBox<Options>(&node->options));
    return optionsController.get();
}

QVariant CompNodeController::getOption(const QString& name, const QVariant& defaultValue) const
{
    const OptionsController* options = getOptionsController();
    return options ? options->getOption(name, defaultValue) : defaultValue;
}

void CompNodeController::setOption(const QString& name, const QVariant& value)
{
    if (OptionsController* options = getOptionsController())
        options->setOption(name, value);
}

// Empty for a node that follows no resource, has gone or is outside the data tree. The tree test
// comes first because the lookup starts from the package list found among the node's ancestors.
Data::DataPointerBox<Resource> CompNodeController::getResource() const
{
    const NodeBox node = getNode();
    if (!followed || !node || !node->isInDataTree())
        return {};
    const auto* root = Data::findAncestor<PackagesList>(node.get());
    return ResourceListener::sGetNodeResource(ResourceListener::ObjectBox(const_cast<PackagesList*>(root)),
                                              ResourceListener::ObjectBox(node.get()));
}

ResourceListener* CompNodeController::getResourceListener() const
{
    return ResourceListener::sGetListener(getResource());
}

// True when a different resource is now followed, or when the same one is a UDIM resource; false
// when it is the same plain resource or none was found. In that last case the previous record and
// its connections are left as they are.
bool CompNodeController::updateResource()
{
    const Data::DataPointerBox<Resource> found = getResource();
    if (!found)
        return false;
    if (found == followed->resource) {
        const ResourceListener* listener = ResourceListener::sGetListener(found);
        return listener && listener->isUdim();
    }
    followResource(false);
    followed->resource = found;
    followResource(true);
    return true;
}

// Answers from the resource already stored and does not look it up again, so it reflects the last
// updateResource call. A resource that has left the data tree counts as not UDIM.
bool CompNodeController::readsUdimResource() const
{
    if (!followed || !followed->resource || !followed->resource->isInDataTree())
        return false;
    const ResourceListener* listener = ResourceListener::sFindListener(*followed->resource);
    return listener && listener->isUdim();
}

// Both old connections are cut first whatever the argument, so repeated calls do not make one
// change invalidate the node twice. A resource outside the data tree is left unconnected.
void CompNodeController::followResource(bool follow)
{
    if (!followed)
        return;
    disconnect(followed->contentConnection);
    disconnect(followed->cookingConnection);
    const Data::DataPointerBox<Resource>& resource = followed->resource;
    if (!follow || !resource || !resource->isInDataTree())
        return;
    const ResourceListener::ObjectBox object(resource.get());
    ResourceListener* listener = ResourceListener::sGetListener(resource);
    // A bitmap's content is told by its images, which follow the tiles in use.
    if (ImageListener* images = isBitmapResource(object) ? ImageListener::sGetListener(object) : nullptr)
        followed->contentConnection = connect(images, &ImageListener::imageChanged, this, [this] { invalidate(); });
    else if (listener)
        followed->contentConnection =
            connect(listener, &ResourceListener::contentChanged, this, [this] { invalidate(); });
    // Made for bitmaps too: their images report content, while cooking attributes come from the
    // resource's own listener.
    if (listener)
        followed->cookingConnection =
            connect(listener, &ResourceListener::cookingAttributeChanged, this, [this] { invalidate(); });
}

QString CompNodeController::getShortLabel() const
{
    const std::shared_ptr<const QLMData::Desc::Filter> desc = getFilterDesc();
    return desc && !desc->shortLabel.empty() ? translateFilters(desc->shortLabel) : QString();
}

// A relative mode stored on the node's parameter wins. The unsigned form of -1 stands for no
// stored mode and leads to the default below, as does a parameter that is not in the list.
unsigned int CompNodeController::getRelativeTo(const QLMData::Desc::DescParameter& description, bool hasLinkedSets) const
{
    if (parametersController) {
        const auto list = parametersController->getParameterList();
        if (list && list->isInDataTree())
            for (const Data::BaseObject* child : *list) {
                const auto* parameter = static_cast<const Parameter*>(child);
                if (parameter->name.value() == description.identifier && parameter->isInDataTree()
                    && parameter->relativeTo.value() != static_cast<unsigned int>(-1))
                    return parameter->relativeTo.value();
            }
    }
    // Without a stored mode, a parameter with flag 8 gets 2 if the filter has linked sets and 1
    // otherwise; a parameter without the flag gets 0.
    if (description.flags & 8)
        return hasLinkedSets ? 2 : 1;
    return 0;
}

// Tells whether at least one base parameter takes its value from the parent. Mode 1 always counts;
// mode 2 counts only for a filter or instance with no primary input. For example, a filter with no
// linked sets and an unset flag 8 parameter gets mode 1 and is dependent, but with linked sets it
// gets mode 2 and a primary input makes that parameter independent.
bool CompNodeController::isParentDependent() const
{
    if (!isAlive())
        return false;
    Data::BaseObject* implementation = getImplementation();
    const bool filterOrInstance = dynamic_cast<CompFilter*>(implementation) || dynamic_cast<CompInstance*>(implementation);
    const bool output = dynamic_cast<CompOutputBridge*>(implementation);
    if (!filterOrInstance && !output && !dynamic_cast<CompInputBridge*>(implementation))
        return false;
    // Bridges have no filter description here, so they are never taken as linked, and their unset
    // flag 8 parameters get mode 1.
    const std::shared_ptr<const QLMData::Desc::Filter> desc = filterOrInstance ? getFilterDesc() : nullptr;
    const bool linked = desc && desc->anyParametersSetLinked();
    bool hasPrimaryInput = false;
    for (const InputConnectorController* input : getInputConnectors())
        hasPrimaryInput = hasPrimaryInput || isPrimaryInput(input->getIdentifier());
    for (const auto& description : DataDescAccessor::instance()->getBaseParameters()->parameters()) {
        if (description->flags & 0x80000)
            continue;
        const unsigned int mode = getRelativeTo(*description, linked);
        if (mode == 1 || (mode == 2 && filterOrInstance && !hasPrimaryInput))
            return true;
    }
    // An output bridge counts as dependent even when none of its parameters says so.
    return output;
}

// Takes ownership of the controller and destroys the previous one; null just removes it. The
// handler captures this object, which is sound because the parameters controller is owned here and
// is destroyed in the destructor.
void CompNodeController::setParametersController(ParametersController* controller)
{
    parametersController.reset(controller);
    if (controller)
        controller->setChangeHandler([this](const std::string& identifier) { onParameterChanged(identifier); });
}

void CompNodeController::onParameterChanged(const std::string& identifier)
{
    if (!isAlive())
        return;
    // A node already up to date for this context is left alone, so one change is not propagated
    // twice from here. The test also comes before the resource lookup.
    const InvalidationContext context;
    if (isUpToDate(context))
        return;
    updateResource(); // the resource path may have changed
    // A parameter that left the list is taken as one of flag 8: its description is not told.
    int mode = identifier.empty() ? AdvanceId | Invalidate : Invalidate;
    // The controller can be used without a null test because this handler is installed only on a
    // controller that setParametersController has just stored. An identifier without a description
    // keeps the mode chosen above.
    if (const QLMData::Desc::DescParameter* description = parametersController->getDescription(identifier))
        if (description->flags & 8)
            mode = AdvanceId | Invalidate;
    setLastInvalidationId(context);
    invalidate(context);
    propagateInvalidation(context, mode);
}

// The node's parent is the list that holds it and the parent of that list is the graph, hence two
// steps up. Null when the node is outside the tree, its grandparent is not a graph, or the graph
// has no controller.
CompNodeController* CompNodeController::sGetController(const NodeBox& node)
{
    if (!node || !node->isInDataTree())
        return nullptr;
    auto* graph = dynamic_cast<Graph*>(node->parent() ? node->parent()->parent() : nullptr);
    CompGraphController* controller = graph ? GraphControllerListener::sGetCompGraphController(Data::DataPointerBox<Graph>(graph)) : nullptr;
    return controller ? dynamic_cast<CompNodeController*>(controller->getNodeController(node)) : nullptr;
}

// The static cast holds because the constructor accepts only a compositing node as data. The box
// is empty when the data has gone.
CompNodeController::NodeBox CompNodeController::getNode() const
{
    return NodeBox(static_cast<CompNode*>(getData().get()));
}

CompGraphController* CompNodeController::getCompGraphController() const
{
    return static_cast<CompGraphController*>(getGraphController());
}

// Holding the node is not enough: a removed node can still exist, so it must also be in the data
// tree. The change handlers test this before they invalidate.
bool CompNodeController::isAlive() const
{
    const Data::DataPointerBox<Node> node = getData();
    return node && node->isInDataTree();
}

Data::BaseObject* CompNodeController::getImplementation() const
{
    const NodeBox node = getNode();
    return node ? node->compImplementation.value() : nullptr;
}

// 0 stands for a node that has gone or has no outputs.
unsigned int CompNodeController::getFirstOutputUid() const
{
    const NodeBox node = getNode();
    return node && !node->compOutputs.empty() ? node->compOutputs.itemAt(0)->uid.value() : 0;
}

// The uid of the first output is read once, when the connector is made. Identifier and texts are
// set before the connector is added, so it is complete when the node receives it.
void CompNodeController::addUniqueOutputConnector(const QString& label, const QString& description)
{
    auto* output = new OutputConnectorController(this, getFirstOutputUid());
    output->setIdentifier(uniqueFilterOutput());
    output->setLabel(label);
    output->setDescription(description);
    addOutputConnector(output, static_cast<unsigned long long>(-1));
}

// Only the first output is listened to, so the node must already have one when this is called;
// otherwise nothing is attached.
void CompNodeController::followOutputType()
{
    const NodeBox node = getNode();
    if (!node || node->compOutputs.empty())
        return;
    node->compOutputs.itemAt(0)->comptype.addListener(&outputTypeListener);
}

// The new type is propagated before the signal goes out, so whoever receives the signal runs after
// the propagation call.
void CompNodeController::onOutputTypeChanged(const Data::DataMessage& message)
{
    propagateOutputType(message.context);
    outputTypeChangedSignal();
}

// Unlike onParameterChanged, this does not ask whether the node is up to date, so every call makes
// a full pass. The new context is recorded on the node before the invalidation and its
// propagation.
void CompNodeController::invalidateWith(int mode)
{
    if (!isAlive())
        return;
    const InvalidationContext context;
    setLastInvalidationId(context);
    invalidate(context);
    propagateInvalidation(context, mode);
}

// The graph controller hears of the new uid before the invalidation spreads from this node.
void CompNodeController::onUidChanged(const Data::DataMessage& message)
{
    getGraphController()->nodeUidChanged();
    onSelfChanged(message);
}

// Differs from onSelfChanged by AdvanceId, which is also the mode of a change to a flag 8
// parameter.
void CompNodeController::onStructureChanged(const Data::DataMessage&)
{
    invalidateWith(AdvanceId | Invalidate);
}

void CompNodeController::onSelfChanged(const Data::DataMessage&)
{
    invalidateWith(Invalidate);
}

// Inherited parameters are dropped before the render results, and the base class runs last. The
// tree test guards the parameter cache here, while invalidateRenderCaches makes its own.
void CompNodeController::onInvalidated(const InvalidationContext& context)
{
    if (inheritedParamsCache && isAlive())
        inheritedParamsCache->invalidateInheritedParams(getNode(), context);
    invalidateRenderCaches(context);
    BaseNodeController::onInvalidated(context);
}

// The render results of the node, or of each output of a graph instance, that the change
// concerns. Only existing caches are visited: an invalidation attaches nothing.
void CompNodeController::invalidateRenderCaches(const InvalidationContext& context)
{
    const NodeBox node = getNode();
    if (!node || !node->isInDataTree())
        return;
    // Render results hang on the node itself, except for a graph instance, where each output has
    // its own. Missing caches are skipped in both cases.
    if (!node->compImplementation.valueAs<QLMData::Content::CompInstance>()) {
        if (GraphRenderCacheListener* listener = GraphRenderCacheListener::find(*node))
            listener->invalidate(context);
        return;
    }
    for (std::size_t index = 0; index < node->compOutputs.size(); ++index)
        if (GraphRenderCacheListener* listener = GraphRenderCacheListener::find(*node->compOutputs.itemAt(index)))
            listener->invalidate(context);
}

// Input-value connectors ------------------------------------------------------------------

void CompNodeController::onInputValuesChanged(const Data::DataMessage& message)
{
    if (!isAlive())
        return;
    // Must come before the walk below, which pairs values and connectors by position and needs
    // both lists in the same order.
    syncInputValueConnectors(message.edits);
    // A renamed value renames its connector.
    const NodeBox node = getNode();
    auto connector = inputValueConnectors.begin();
    for (Data::BaseObject* child : node->inputValues) {
        // Ends the walk if there are fewer connectors than values, so the iterator is not read
        // past its end.
        if (connector == inputValueConnectors.end())
            break;
        const std::string& identifier = static_cast<CompInputValue*>(child)->identifier.value();
        if ((*connector)->getIdentifier() != identifier) {
            (*connector)->setIdentifier(identifier);
            (*connector)->setLabel(QString::fromStdString(identifier));
        }
        ++connector;
    }
}

// Replays the edits of the input-value list on the mirror of connectors and, through the
// callbacks, on the node's connectors. A connector's place in the mirror equals its value's place
// in the data.
void CompNodeController::syncInputValueConnectors(const Data::IndexChangeList& script)
{
    const NodeBox node = getNode();
    // The input-value connectors are the last ones: the first of them sits after the node's
    // own inputs.
    const auto ownInputs = [this] {
        // On an insertion the mirror is one ahead of the connectors, which the extra 1 below makes
        // up for. With 3 own inputs, 2 values and a new value at position 1, this gives 5 - 3 = 2,
        // and 2 + 1 + 1 = 4 is the second place after the own inputs. On a move both lists agree,
        // so nothing is added.
        return static_cast<unsigned long long>(getInputConnectors().size() - inputValueConnectors.size());
    };
    Data::applyIndexChangeList(
        script, node->inputValues, inputValueConnectors,
        [this](Data::BaseObject* child, std::size_t) {
            const std::string& identifier = static_cast<CompInputValue*>(child)->identifier.value();
            auto* connector = new InputConnectorController(this, identifier);
            connector->setLabel(QString::fromStdString(identifier));
            return connector;
        },
        [this, &ownInputs](Data::BaseObject*, InputConnectorController* connector, std::size_t position) {
            // The new connector is in the mirror already, not yet among the connectors.
            addInputConnector(connector, ownInputs() + 1 + position);
        },
        [this](InputConnectorController* connector, std::size_t) {
            // The connector is taken out of the node before it is deleted, so the node's list does
            // not keep a dangling pointer.
            removeInputConnector(connector);
            delete connector;
        },
        [this, &ownInputs](Data::BaseObject*, InputConnectorController* connector, std::size_t, std::size_t to) {
            moveInputConnector(connector, ownInputs() + to);
        });
}

// Keeps the input values last when one of the node's own inputs is added after them.
void CompNodeController::onInputConnectorAdded(unsigned long long position)
{
    const QList<InputConnectorController*>& inputs = getInputConnectors();
    if (position >= static_cast<unsigned long long>(inputs.size()))
        return;
    InputConnectorController* added = inputs.at(static_cast<qsizetype>(position));
    // A value connector is in the mirror before it is added to the node, so it is recognised here
    // and left where syncInputValueConnectors put it.
    if (std::find(inputValueConnectors.begin(), inputValueConnectors.end(), added) != inputValueConnectors.end())
        return;
    const auto values = static_cast<unsigned long long>(inputValueConnectors.size());
    const auto count = static_cast<unsigned long long>(inputs.size());
    // With 2 values and an own input added at position 5, the count is 6 and 5 >= 4, so the input
    // moves to 6 - 2 - 1 = 3, just before the first value.
    if (values > 0 && position >= count - values)
        moveInputConnector(added, count - values - 1);
}

// Type rules --------------------------------------------------------------------------------

ConnectorType CompNodeController::getInputTypeDescriptor(const std::string& identifier) const
{
    // An input value offers its own type flags as a descriptor of kind 0. An identifier that
    // matches none, or a node outside the tree, gets kind 2 without flags.
    if (const NodeBox node = getNode(); node && node->isInDataTree())
        for (Data::BaseObject* child : node->inputValues) {
            const auto* value = static_cast<CompInputValue*>(child);
            if (value->identifier.value() == identifier)
                return {0, static_cast<int>(value->type.value()), {}};
        }
    return {2, 0, {}};
}

bool CompNodeController::isPassThrough() const
{
    const std::shared_ptr<const QLMData::Desc::Filter> description = getFilterDesc();
    return description && description->typeId == QLMData::Desc::PASSTHROUGH;
}

// With this answer updateInputType does nothing, and areTypesDirectlyCompatible compares the
// input's own flags.
bool CompNodeController::isInputTypeDynamic(const std::string&) const
{
    return false;
}

// The general rules can refuse but not settle the matter: when they agree, a compositing target
// has the last word through acceptsLinkFrom. If the output is unknown or the target is of another
// class, their answer stands.
bool CompNodeController::canLinkTo(NodeController* target, const std::string& inputIdentifier, unsigned int outputUid) const
{
    if (!NodeController::canLinkTo(target, inputIdentifier, outputUid))
        return false;
    OutputConnectorController* output = getOutputConnector(outputUid);
    auto* compTarget = dynamic_cast<CompNodeController*>(target);
    if (!output || !compTarget)
        return true;
    return compTarget->acceptsLinkFrom(const_cast<CompNodeController*>(this), output, inputIdentifier);
}

bool CompNodeController::isLinked(const std::string& outputIdentifier, const std::string& inputIdentifier,
                                  NodeController* target, NodeController* source)
{
    const InputConnectorController* input = target ? target->getInputConnectorByIdentifier(inputIdentifier) : nullptr;
    if (!input)
        return false;
    // Both owner and identifier are compared, since two nodes may have outputs with the same
    // identifier.
    for (const ConnectorController* linked : input->getConnectedConnectors())
        if (linked->getOwner() == source && linked->getIdentifier() == outputIdentifier)
            return true;
    return false;
}

// Wider than the direct test: types that do not match are still accepted when a generator exists
// for this pair of connectors.
bool CompNodeController::areTypesCompatible(const std::string& outputIdentifier, const std::string& inputIdentifier,
                                            NodeController* target) const
{
    if (areTypesDirectlyCompatible(outputIdentifier, inputIdentifier, target))
        return true;
    // A pair that is already linked is not offered a generator; for it only the direct test
    // counts.
    if (!target || isLinked(outputIdentifier, inputIdentifier, target, const_cast<CompNodeController*>(this)))
        return false;
    const CompNodeGeneratorProvider::Context request(*const_cast<CompNodeController*>(this), outputIdentifier, *target,
                                                     inputIdentifier, Core::ComponentsTable::get<SettingsComponent>());
    return CompNodeGeneratorProvider().hasGenerator(request);
}

bool CompNodeController::areTypesDirectlyCompatible(const std::string& outputIdentifier, const std::string& inputIdentifier,
                                                    NodeController* target) const
{
    if (!target)
        return false;
    const int a = getOutputConnectorType(outputIdentifier).typeFlags;
    const int c = target->getInputConnectorType(inputIdentifier).typeFlags;
    // An output node takes any type, as does a pass-through filter below, so these tests precede
    // the comparison of flags.
    if (dynamic_cast<CompOutputNodeController*>(target))
        return true;
    auto* filter = dynamic_cast<CompFilterNodeController*>(target);
    if (filter && filter->getFilterType() == QLMData::Desc::PASSTHROUGH)
        return true;
    // Values are decided by a shared flag alone, before the image rules: either the input takes
    // values, or this is an input node that gives one.
    if ((c & CompTypes::Values) || ((a & CompTypes::Values) && dynamic_cast<const CompInputNodeController*>(this)))
        return (a & c) != 0;
    const bool linked = isLinked(outputIdentifier, inputIdentifier, target, const_cast<CompNodeController*>(this));
    auto* compTarget = dynamic_cast<CompNodeController*>(target);
    if ((a & CompTypes::Images) && target->isInputTypeDynamic(inputIdentifier)) {
        if (!linked) {
            // An unlinked dynamic input is limited only by the type of the linked primary input. 0
            // means there is no such limit, and the output is accepted.
            const int e = compTarget ? compTarget->getPrimaryInputTypeFor(inputIdentifier) : 0;
            return e == 0 || (a & e) != 0;
        }
        // Once this output is linked, an input that follows the node is compared with the node's
        // type instead of its own descriptor.
        if (filter && filter->isInputTypeFollowingNode(inputIdentifier))
            return (a & filter->getNodeTypeDescriptor().typeFlags) != 0;
    }
    return (a & c) != 0;
}

// Names the input whose content can stand in for the single output. There is no answer without
// inputs, with more or fewer than one output, or when the two type descriptors differ.
std::optional<std::vector<PassThrough>> CompNodeController::getPassThroughs() const
{
    if (getInputConnectors().isEmpty() || getOutputConnectors().size() != 1)
        return std::nullopt;
    const InputConnectorController* primary = nullptr;
    if (const std::shared_ptr<const QLMData::Desc::Filter> description = getFilterDesc())
        if (const auto set = description->getMainParametersSet(); set && set->distinguishedParameter())
            primary = getInputConnectorByIdentifier(set->distinguishedParameter()->identifier);
    // Without a description, a distinguished parameter or a connector for it, the first input
    // serves as primary.
    if (!primary)
        primary = getInputConnectors().front();
    const OutputConnectorController* output = getOutputConnectors().front();
    if (!(primary->getTypeDescriptor() == output->getTypeDescriptor()))
        return std::nullopt;
    return std::vector<PassThrough>{{primary->getIdentifier(), output->getOutputUid()}};
}

// The type flags that a linked primary input imposes on another input of the main set, or 0 when
// it imposes none. That covers the primary input itself, a primary whose type is not dynamic and
// one that is not linked.
int CompNodeController::getPrimaryInputTypeFor(const std::string& identifier) const
{
    const std::shared_ptr<const QLMData::Desc::Filter> description = getFilterDesc();
    const auto set = description ? description->getMainParametersSet() : nullptr;
    const QLMData::Desc::DescParameter* parameter = set ? set->find(identifier) : nullptr;
    if (!parameter || (parameter->flags & 3) == 0)
        return 0;
    const QLMData::Desc::DescParameter* primary = set->distinguishedParameter();
    if (!primary || primary == parameter || !isInputTypeDynamic(primary->identifier))
        return 0;
    const InputConnectorController* connector = getInputConnectorByIdentifier(primary->identifier);
    if (!connector || connector->getLinkedConnectorCount() == 0)
        return 0;
    return connector->getTypeDescriptor().typeFlags;
}

void CompNodeController::updateInputType(const ConnectorType& offered, InputConnectorController* input,
                                         Data::ModificationContext* context)
{
    if (!input || !isInputTypeDynamic(input->getIdentifier()))
        return;
    // A value type does not change a dynamic input, so the descriptor it had is kept.
    if (offered.kind == 0 && (offered.typeFlags & CompTypes::Values))
        return;
    ConnectorType type = offered;
    const std::shared_ptr<const QLMData::Desc::Filter> description = getFilterDesc();
    if ((!description || description->outputTypes == 3) && isInputTypeFollowingNode(input->getIdentifier())
        && offered.kind == 0 && (offered.typeFlags & CompTypes::Images)) {
        // A linked primary input overrides the offered type, so inputs that follow the node take
        // the primary's flags even when another type arrives.
        if (const int primary = getPrimaryInputTypeFor(input->getIdentifier()))
            type = {0, primary, {}};
        // Held by value, so the loop does not rely on the node's own list staying unchanged while
        // descriptors are set.
        const QList<InputConnectorController*> inputs = getInputConnectors();
        for (InputConnectorController* connector : inputs)
            if (isInputTypeFollowingNode(connector->getIdentifier()))
                connector->setTypeDescriptor(type);
        // The input is one of those that follow the node, so its descriptor already holds the new
        // type when it is read here.
        applyNodeType(input->getTypeDescriptor(), context);
    }
    // Needed for a dynamic input that skipped the block above; for the others it sets the same
    // type again.
    input->setTypeDescriptor(type);
}

// False for a parameter without a function graph.
bool functionReadsVariable(const ParameterController& parameter, const std::string& variable)
{
    const FuncGraphController* function = parameter.getFuncGraphController();
    return function && function->isVariableUsed(variable);
}

bool CompNodeController::isVariableUsed(const std::string& variable) const
{
    if (!parametersController)
        return false;
    // Most nodes hold no function value at all: their content tells it without a lookup per
    // parameter controller.
    const auto list = parametersController->getParameterList();
    // The scan of the stored values comes first and the tree test last, so a node without
    // functions is answered without it.
    if (!list || std::none_of(list->begin(), list->end(), [](const Data::BaseObject* child) {
            return static_cast<const Parameter*>(child)->paramValue.valueAs<FuncGraph>() != nullptr;
        }) || !isAlive())
        return false;
    for (const ParameterController* parameter : parametersController->getParameterControllers())
        if (functionReadsVariable(*parameter, variable))
            return true;
    return false;
}

bool CompNodeController::isPrimaryInput(const std::string&) const
{
    return false;
}

bool CompNodeController::acceptsImageOrValue(const std::string&) const
{
    return false;
}

// Callers treat null as a node without a filter: no short label, no pass-through kind, and the
// first input as primary.
std::shared_ptr<const QLMData::Desc::Filter> CompNodeController::getFilterDesc() const
{
    return nullptr;
}

const QLMData::Desc::DescParameter* CompNodeController::getParameterDesc(const std::string&) const
{
    return nullptr;
}

// Raises no objection, so canLinkTo keeps the result of the general rules for such a target.
bool CompNodeController::acceptsLinkFrom(NodeController*, OutputConnectorController*, const std::string&) const
{
    return true;
}

} // namespace Zelk::QLMDataControl
