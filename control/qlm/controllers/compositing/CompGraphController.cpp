/*
 * Keeps a set of controllers in step with the data of one compositing graph and answers questions
 * about that graph. Bridges on the graph's lists receive change messages, and each mirror is
 * brought up to date by replaying the message's index edits; the constructor fills the mirrors
 * through the same update methods. Changes to parameters, inputs, options or physical size become
 * invalidations, either of the whole graph or of the nodes that read the variable concerned.
 * Setters hand their change to the data modifier or to a sub-controller, and the bridges then
 * report the result.
 */
#include "control/qlm/controllers/compositing/CompGraphController.h"

#include "core/settings/ApplicationSettings.h"
#include "core/components/ComponentsTable.h"
#include "data/listener/DataMessage.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/identifiers/UniqueIdentifier.h"
#include "package/content/descriptions/DescType.h"
#include "control/qlm/values/GraphInputDefaults.h"
#include "control/qlm/behaviors/IndexChangeWalk.h"
#include "control/qlm/urls/PackageBoxUrls.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/parameters/AttributesController.h"
#include "control/qlm/controllers/compositing/CompInstanceNodeController.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/functions/FuncGraphController.h"
#include "control/qlm/controllers/functions/FxMapDataController.h"
#include "control/qlm/controllers/functions/FxMapGraphController.h"
#include "control/qlm/controllers/parameters/InputsController.h"
#include "control/qlm/controllers/parameters/OptionsController.h"
#include "control/qlm/controllers/parameters/ParametersController.h"
#include "control/qlm/controllers/parameters/TweakInputController.h"
#include "control/qlm/resources/UVTileUsageRecorder.h"
#include "package/io/description/BuildingBlocks.h"

#include <QCoreApplication>
#include <QObject>

#include <boost/bind/bind.hpp>

#include <iterator>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

namespace {

const QString thumbnailModeGroup = QStringLiteral("session/graph/thumbnail_mode");
const char* const displayedThumbnails = "displayed";

// The graph's settings key: the decoded path of its file URL (the package file as a folder,
// then the graph uid); empty when the graph has no saved package.
QString thumbnailModeKey(const CompGraphController::GraphBox& graph)
{
    const auto packages = Core::ComponentsTable::get<PackagesListManager>();
    return getUrlFromBox(packages.get(), graph).path(QUrl::FullyDecoded);
}

// Holds a removed node controller until the event loop deletes it, so that the controller
// outlives the data message dispatch in which its node left the graph.
class DeleteLaterContainer : public QObject
{
public:
    explicit DeleteLaterContainer(NodeController* held)
        : held(held)
    {
    }
    ~DeleteLaterContainer() override { delete held; }

private:
    NodeController* held;
};

QString translate(const char* text)
{
    return QCoreApplication::translate("Zelk::QLMDataControl::CompGraphController", text);
}

// Shared route of the setters that edit the graph's data themselves. The change returns false when
// it found nothing to edit. Without a registered modifier the change is dropped and the caller is
// not told.
void runCommand(const QString& text, std::function<bool(Data::ModificationContext&)> change)
{
    if (const auto modifier = Core::ComponentsTable::get<Data::DataModifierAsync>())
        modifier->modify(std::move(change), text, QString());
}

// Returns the first entry that meets the predicate, or null. The item type comes from the list's
// itemAt, and the cast relies on the list holding that type alone. The null is cast too, because
// both return statements must deduce the same pointer type.
template <class List, class Predicate>
auto* findIn(const List& list, Predicate&& predicate)
{
    using Item = std::remove_pointer_t<decltype(list.itemAt(0))>;
    for (Data::BaseObject* child : list)
        if (auto* item = static_cast<Item*>(child); predicate(*item))
            return item;
    return static_cast<Item*>(nullptr);
}

} // namespace

// Order matters here. Each bridge is connected to its handler before it is added as a listener,
// and the mirrors are filled after their bridges are in place. The tile and the thumbnail mode
// come late because they read the graph's options and URL.
CompGraphController::CompGraphController(const GraphBox& graphBox)
    : graph(graphBox)
{
    attributesController = std::make_unique<AttributesController>(Data::DataPointerBox<Attributes>(&graph->attributes));
    invalidationId = Data::ModificationContext::nextId();
    parametersController = std::make_unique<ParametersController>(
        Data::DataPointerBox<ParametersController::ParameterList>(&graph->baseParameters),
        ParametersController::Sets{DataDescAccessor::instance()->getBaseParameters()}, false);
    inputsController = InputsController::sGetController(InputsController::ListBox(&graph->paraminputs));
    // Bound with boost::bind: the connection ends with this (trackable) controller.
    inputsController->tweakInputInserted.connect(
        boost::bind(&CompGraphController::onTweakInputAdded, this, boost::placeholders::_1));
    // Inputs that exist already raise no tweakInputInserted, so they are connected by calling the
    // slot directly.
    for (unsigned int position = 0; position < inputsController->getTweakInputCount(); ++position)
        onTweakInputAdded(position);

    parametersBridge.connect(this, &CompGraphController::onParametersChanged);
    graph->baseParameters.addListener(&parametersBridge);
    nodesBridge.connect(this, &CompGraphController::onNodesChanged);
    graph->compNodes.addListener(&nodesBridge);
    outputsBridge.connect(this, &CompGraphController::onOutputsChanged);
    graph->graphOutputs.addListener(&outputsBridge);
    presetsBridge.connect(this, &CompGraphController::onPresetsChanged);
    graph->qlmpresets.addListener(&presetsBridge);
    rootOutputsBridge.connect(this, &CompGraphController::onRootOutputsChanged);
    graph->root.rootOutputs.addListener(&rootOutputsBridge);
    primaryInputBridge.connect(this, &CompGraphController::onPrimaryInputChanged);
    graph->primaryInput.addListener(&primaryInputBridge);
    optionsController = std::make_unique<OptionsController>(Data::DataPointerBox<Options>(&graph->options));
    // Owned here: the connection ends with it.
    optionsController->setChangeHandler(
        [this](const QString& name, const QVariant& value) { onOptionChanged(name, value); });

    // A change list made from a size stands for that many insertions: with three presets,
    // positions 0, 1 and 2 are added. First filling and later edits thus share one code path.
    updatePresets(Data::IndexChangeList(static_cast<int>(graph->qlmpresets.size())));
    updateOutputs(Data::IndexChangeList(static_cast<int>(graph->graphOutputs.size())));
    outputsChangedSignal();
    updateRootOutputs(Data::IndexChangeList(static_cast<int>(graph->root.rootOutputs.size())));
    // The null context says that no edit is under way while the existing nodes get their
    // controllers. Clearing the recent nodes afterwards keeps loaded nodes from counting as newly
    // added ones.
    updateNodeControllers(nullptr, Data::IndexChangeList(static_cast<int>(graph->compNodes.size())));
    clearRecentNodes();

    // The attributes controller is owned here: the connection ends with it.
    attributesController->physicalSizeChanged.connect([this] { onPhysicalSizeChanged(); });
    identifierBridge.connect(this, &CompGraphController::onIdentifierChanged);
    graph->identifier.addListener(&identifierBridge);
    labelBridge.connect(this, &CompGraphController::onLabelChanged);
    graph->attributes.label.addListener(&labelBridge);

    // The recorded tile is remembered apart from the option, because onOptionChanged and the
    // destructor have to release exactly the tile that was recorded here.
    uvTile = getUVTile();
    recordTile(uvTile, true);
    initThumbnailMode();
    // Stays the last statement, so that receivers get a controller whose mirrors, tile and
    // thumbnail mode are complete.
    builtSignal()(*this);
}

// One signal serves the controllers of all graphs. It is created on first use, so connecting to it
// does not depend on the order of static initialisation.
boost::signals2::signal<void(CompGraphController&)>& CompGraphController::builtSignal()
{
    static boost::signals2::signal<void(CompGraphController&)> signal;
    return signal;
}

// Gives back the tile recorded last. The two output mirrors own their controllers through raw
// pointers, hence the deletes before clear(); the preset mirror holds boxes on data that belongs
// to the graph and is just emptied.
CompGraphController::~CompGraphController()
{
    recordTile(uvTile, false);
    parametersController.reset();
    for (RootOutputController* controller : rootOutputBoxes)
        delete controller;
    rootOutputBoxes.clear();
    for (OutputController* controller : outputControllers)
        delete controller;
    outputControllers.clear();
    presetControllers.clear();
    nodeMirror.clear();
    attributesController.reset();
    optionsController.reset();
    inputsController.reset();
}

// Records the special tiles invalid and all as tile 0,0. Use and release go through the same
// mapping, so a tile recorded as 0,0 is also released as 0,0 and the recorder's counts stay
// balanced. Without a recorder nothing happens.
void CompGraphController::recordTile(const Core::UVTileCoordinate& tile, bool use) const
{
    const auto recorder = Core::ComponentsTable::get<UVTileUsageRecorder>();
    if (!recorder)
        return;
    const Core::UVTileCoordinate recorded =
        tile == Core::UVTileCoordinate::invalid || tile == Core::UVTileCoordinate::all ? Core::UVTileCoordinate{0, 0} : tile;
    if (use)
        recorder->useTile(recorded);
    else
        recorder->unuseTile(recorded);
}

// Mirrors ------------------------------------------------------------------------------------

void CompGraphController::onNodesChanged(const Data::DataMessage& message)
{
    // A Deleted message announces the end of the list, not an edit of it, so there is nothing to
    // replay. The handlers for outputs, presets and root outputs follow the same rule.
    if (message.type & Data::Deleted)
        return;
    updateNodeControllers(message.context, message.edits);
    clearRecentNodes();
}

// Replays the edits on nodeMirror, which has one entry for each data node, null where the node has
// no implementation. Both kinds of entry are needed, because the positions in the edits count data
// nodes and not controllers. Created nodes leave a record of their connections for the second
// pass.
void CompGraphController::updateNodeControllers(Data::ModificationContext* context, const Data::IndexChangeList& script)
{
    std::vector<ConnectionRecord> records;
    Data::applyIndexChangeList(
        script, graph->compNodes, nodeMirror,
        [this, &records](Data::BaseObject* child, std::size_t position) {
            return createNodeController(*static_cast<CompNode*>(child), position, records);
        },
        nullptr,
        [this, context](NodeController* controller, std::size_t) { removeNodeControllerLater(context, controller); },
        nullptr);
    // Links only once every node of the batch has its controller: a link between two new
    // nodes finds both ends.
    for (const ConnectionRecord& record : records)
        if (record.list)
            addConnections(context, *record.list, record.uid);
}

// Chooses the controller class by the type of the implementation and, for filters, by the
// description's type id. A filter that the library does not know gets id -1, matches neither
// special case and ends up with the plain filter controller.
NodeController* CompGraphController::createNodeController(CompNode& node, std::size_t position,
                                                          std::vector<ConnectionRecord>& records)
{
    const NodeBox box(&node);
    BaseNodeController* controller = nullptr;
    Data::BaseObject* implementation = node.compImplementation.value();
    if (auto* filter = dynamic_cast<CompFilter*>(implementation)) {
        const auto description = DataDescAccessor::instance()->getFilters().getFilterByIdentifier(filter->filter.value());
        const int typeId = description ? description->typeId : -1;
        if (typeId == QLMData::Desc::VALUEPROCESSOR)
            controller = new CompFilterValueProcessorNodeController(box, this);
        else if (typeId == QLMData::Desc::PASSTHROUGH)
            controller = new CompFilterPassthroughNodeController(box, this);
        else
            controller = new CompFilterNodeController(box, this);
    } else if (dynamic_cast<CompInstance*>(implementation)) {
        controller = new CompInstanceNodeController(box, this);
    } else if (dynamic_cast<CompOutputBridge*>(implementation)) {
        auto* output = new CompOutputNodeController(box, this);
        // Of the kinds created here, output nodes alone are connected to the graph's signal, so
        // its listeners hear of a change once it has reached an output.
        output->invalidatedSignal.connect([this](const InvalidationContext& context) { onNodeInvalidated(context); });
        controller = output;
    } else if (dynamic_cast<CompInputBridge*>(implementation)) {
        controller = new CompInputNodeController(box, this);
    } else {
        // A node with no implementation has no kind: its entry stays empty and no lookup
        // finds it.
        return nullptr;
    }
    // The base list counts only controlled nodes: its position is that of the nearest
    // controlled node before this one.
    int basePosition = -1;
    // With a mirror of A, null and B and a new node at position 2, A counts 1 and the null entry
    // 0, so the base position is 1, between A and B. A position at or past the end keeps -1, which
    // stands for appending.
    if (position < nodeMirror.size()) {
        basePosition = 0;
        auto entry = nodeMirror.begin();
        for (std::size_t i = 0; i < position; ++i, ++entry)
            basePosition += *entry ? 1 : 0;
    }
    insertNodeController(controller, basePosition);
    // The record holds a box on the connection list and not a plain pointer, so that the second
    // pass can skip a list that has gone in the meantime.
    records.push_back({Data::DataPointerBox<Data::ContainerList<Connection>>(&node.connections), node.uid.value()});
    return controller;
}

// A null controller is the entry of a node without implementation and needs no work. The
// controller leaves the base list at once, so lookups stop finding it, while the object itself
// lives on until the event loop deletes its container.
void CompGraphController::removeNodeControllerLater(Data::ModificationContext* context, NodeController* controller)
{
    if (!controller)
        return;
    // Its links go first, so that an undo can bring the node back with them.
    if (const Data::DataPointerBox<Node> node = controller->getData())
        removeConnections(context, node->connections);
    removeNodeController(controller);
    auto* container = new DeleteLaterContainer(controller);
    container->deleteLater();
}

void CompGraphController::onOutputsChanged(const Data::DataMessage& message)
{
    if (message.type & Data::Deleted)
        return;
    updateOutputs(message.edits);
    // Sent once for the whole message, after the signals for single outputs, when the mirror
    // matches the data again.
    outputsChangedSignal();
}

// The mirror owns its controllers. On removal the signal goes out before the delete, so that
// receivers can let go of a controller that still exists.
void CompGraphController::updateOutputs(const Data::IndexChangeList& script)
{
    Data::applyIndexChangeList(
        script, graph->graphOutputs, outputControllers,
        [](Data::BaseObject* child, std::size_t) { return new OutputController(static_cast<GraphOutput*>(child)); },
        [this](Data::BaseObject*, OutputController*, std::size_t position) { outputAddedSignal(position); },
        [this](OutputController* controller, std::size_t position) {
            outputRemovedSignal(position);
            delete controller;
        },
        [this](Data::BaseObject*, OutputController*, std::size_t from, std::size_t to) { outputMovedSignal(from, to); });
}

void CompGraphController::onPresetsChanged(const Data::DataMessage& message)
{
    if (!(message.type & Data::Deleted))
        updatePresets(message.edits);
}

// Presets have no controller objects: the entries are boxes on the data, so a removal is signalled
// but has nothing to delete.
void CompGraphController::updatePresets(const Data::IndexChangeList& script)
{
    Data::applyIndexChangeList(
        script, graph->qlmpresets, presetControllers,
        [](Data::BaseObject* child, std::size_t) { return PresetBox(static_cast<Preset*>(child)); },
        [this](Data::BaseObject*, const PresetBox&, std::size_t position) { presetAddedSignal(position); },
        [this](const PresetBox&, std::size_t position) { presetRemovedSignal(position); },
        [this](Data::BaseObject*, const PresetBox&, std::size_t from, std::size_t to) { presetMovedSignal(from, to); });
}

void CompGraphController::onRootOutputsChanged(const Data::DataMessage& message)
{
    if (!(message.type & Data::Deleted))
        updateRootOutputs(message.edits);
}

// Additions, removals and moves are mirrored without signals here; removed controllers are deleted
// at once.
void CompGraphController::updateRootOutputs(const Data::IndexChangeList& script)
{
    Data::applyIndexChangeList(
        script, graph->root.rootOutputs, rootOutputBoxes,
        [](Data::BaseObject* child, std::size_t) { return new RootOutputController(static_cast<RootOutput*>(child)); },
        nullptr, [](RootOutputController* controller, std::size_t) { delete controller; }, nullptr);
}

// Data messages -----------------------------------------------------------------------------

void CompGraphController::onParametersChanged(const Data::DataMessage&)
{
    invalidateAllNodes();
    parametersChangedSignal();
}

// Takes the id of the running modification if there is one, so that several parameter changes
// within it share one invalidation id. Outside a modification a new id is used.
void CompGraphController::invalidateAllNodes()
{
    invalidateAllNodes(InvalidationContext(Data::ModificationContext::currentId().value_or(Data::ModificationContext::nextId()),
                                           false, InvalidationContext::ObjectBox()));
}

void CompGraphController::invalidateAllNodes(const InvalidationContext& context)
{
    // Every node carries the new id before the first one is invalidated, so that the
    // invalidations carried downstream do not run twice.
    invalidationId = context.id;
    const QList<NodeController*> nodes = getNodeControllers();
    for (NodeController* node : nodes)
        static_cast<BaseNodeController*>(node)->setLastInvalidationId(context);
    for (NodeController* node : nodes)
        static_cast<BaseNodeController*>(node)->invalidate(context);
}

// Unlike invalidateAllNodes, this leaves the graph's invalidationId alone and does not stamp the
// nodes beforehand; they keep their earlier ids until their own invalidate runs.
void CompGraphController::invalidateNodes(const InvalidationContext& context)
{
    const QList<NodeController*> nodes = getNodeControllers();
    for (NodeController* node : nodes)
        static_cast<BaseNodeController*>(node)->invalidate(context);
}

void CompGraphController::onPrimaryInputChanged(const Data::DataMessage&)
{
    primaryInputChangedSignal(getPrimaryInputEntry());
}

void CompGraphController::onTweakInputAdded(unsigned int position)
{
    TweakInputController* input = inputsController->getTweakInputAt(position);
    // Binds the uid as it is now and not the controller's address, so a later call looks the input
    // up again and does not reach a deleted object.
    input->tweakDefaultValueChanged.connect(
        boost::bind(&CompGraphController::onTweakInputValueChanged, this, input->getUid()));
}

void CompGraphController::onTweakInputValueChanged(unsigned int uid)
{
    // The uid may have changed since the connection was made: then nothing is told.
    TweakInputController* input = inputsController->getTweakInputByUid(uid);
    if (!input)
        return;
    invalidateNodesUsingVariable(input->getIdentifierStdString());
    tweakInputChangedSignal(input);
}

void CompGraphController::onIdentifierChanged(const Data::DataMessage&)
{
    graphIdentifierChangedSignal();
}

void CompGraphController::onLabelChanged(const Data::DataMessage&)
{
    graphLabelChangedSignal();
}

void CompGraphController::onNodeInvalidated(const InvalidationContext& context)
{
    invalidationSignal(context);
}

void CompGraphController::onAttributesChanged()
{
    attributesChangedSignal();
}

// Functions can read the size as a variable, so the nodes that use $physicalsize are brought up to
// date before listeners are told of the attribute change.
void CompGraphController::onPhysicalSizeChanged()
{
    invalidateNodesUsingVariable("$physicalsize");
    attributesChangedSignal();
}

void CompGraphController::onOptionChanged(const QString& name, const QVariant& value)
{
    if (name == QLatin1String("uvTile")) {
        // The tile is read again through getUVTile rather than parsed from value. Comparing it
        // with the recorded tile means that writing the same tile again invalidates nothing and
        // sends no tile signal.
        const Core::UVTileCoordinate tile = getUVTile();
        if (tile != uvTile) {
            const InvalidationContext context(graph);
            // A function on the graph's own parameters can affect any node, so one use of $uvtile
            // there invalidates the whole graph. Otherwise the loop picks the nodes that read the
            // variable or use a UDIM resource, and passes the same context to each.
            if (isVariableUsedByParameters("$uvtile")) {
                invalidateAllNodes(context);
            } else {
                // Every node of a compositing graph has a compositing node controller.
                for (NodeController* node : getNodeControllers()) {
                    auto& controller = *static_cast<CompNodeController*>(node);
                    if (nodeUsesVariable("$uvtile", controller) || nodeUsesUdimResource(controller))
                        invalidateTargeted(controller, context);
                }
            }
            // The old tile has to be released while uvTile still holds it. The member is updated
            // before the signal, so receivers see the new state.
            recordTile(uvTile, false);
            recordTile(tile, true);
            uvTile = tile;
            uvTileChangedSignal();
        }
    } else if (name == QLatin1String("defaultParentSize")) {
        // Every message, even one whose text does not read as a size.
        invalidateAllNodes(InvalidationContext(graph));
    }
    optionChangedSignal(name, value);
}

// A variable read by a function on the graph's parameters invalidates the whole graph. Otherwise
// the living nodes that use the variable are invalidated one by one under a shared context, and a
// graph that is not in the data tree is left alone.
void CompGraphController::invalidateNodesUsingVariable(const std::string& variable)
{
    if (isVariableUsedByParameters(variable)) {
        invalidateAllNodes();
        return;
    }
    if (!graph || !graph->isInDataTree())
        return;
    const InvalidationContext context;
    for (NodeController* node : getNodeControllers()) {
        auto* controller = dynamic_cast<CompNodeController*>(node);
        if (controller && controller->isAlive() && controller->isVariableUsed(variable))
            invalidateTargeted(*controller, context);
    }
}

bool CompGraphController::isVariableUsedByParameters(const std::string& variable) const
{
    // The destructor resets this controller before the other members; from then on the answer is
    // false instead of a null access.
    if (!parametersController)
        return false;
    for (const ParameterController* parameter : parametersController->getParameterControllers())
        if (functionReadsVariable(*parameter, variable))
            return true;
    return false;
}

namespace {

// Appends the getters of the variable in the function graph driving the parameter, if any.
void appendReaders(const ParameterController* parameter, const std::string& variable, QList<FuncNodeController*>& readers)
{
    if (!parameter || !parameter->isFunction())
        return;
    if (const FuncGraphController* function = parameter->getFuncGraphController())
        readers.append(function->getNodesUsingVariable(variable));
}

} // namespace

// Searches the graph's own parameters, then those of each node, then those of the nodes inside
// FX-map graphs, and returns the getters in that order. Parameters not driven by a function add
// nothing, and neither does an FX-map graph that has no controller.
QList<FuncNodeController*> CompGraphController::getFunctionNodesUsingVariable(const std::string& variable) const
{
    QList<FuncNodeController*> readers;
    for (const ParameterController* parameter : getParameterControllers())
        appendReaders(parameter, variable, readers);
    for (NodeController* node : getNodeControllers()) {
        auto* compNode = dynamic_cast<CompNodeController*>(node);
        if (!compNode)
            continue;
        if (const ParametersController* parameters = compNode->getParametersController())
            for (const ParameterController* parameter : parameters->getParameterControllers())
                appendReaders(parameter, variable, readers);
        // The nodes of an FX-map graph keep their parameters in their data records.
        const auto* filter = dynamic_cast<const CompFilterNodeController*>(compNode);
        const CompFilter* content = filter ? filter->getFilter().get() : nullptr;
        if (!content)
            continue;
        for (Data::BaseObject* fxMap : content->paramsGraphs) {
            const FxMapGraphController* fxGraph =
                GraphControllerListener::sGetFxMapGraphController(Data::DataPointerBox<Data::BaseObject>(fxMap));
            if (!fxGraph)
                continue;
            for (NodeController* fxNode : fxGraph->getNodeControllers())
                if (const auto* fxMapNode = dynamic_cast<const FxMapNodeController*>(fxNode))
                    if (const FxMapDataController* data = fxMapNode->getDataController())
                        for (const ParameterController* parameter : data->getParameterControllers())
                            appendReaders(parameter, variable, readers);
        }
    }
    return readers;
}

// Properties --------------------------------------------------------------------------------

const QList<ParameterController*>& CompGraphController::getParameterControllers() const
{
    // The empty list is static so that a reference to it can be returned when there is no
    // parameters controller.
    static const QList<ParameterController*> none;
    return parametersController ? parametersController->getParameterControllers() : none;
}

void CompGraphController::setThumbnailMode(int mode)
{
    thumbnailModeValue = mode;
    storeThumbnailMode();
}

// The default mode ("all") is not stored, and a stored default is removed: a run that changes
// no mode leaves the settings file as it was.
void CompGraphController::storeThumbnailMode() const
{
    const QSharedPointer<Core::ISettings> settings = Core::ApplicationSettings::instance().getDefaultSettings();
    if (!settings)
        return;
    const QString key = thumbnailModeKey(graph);
    settings->beginGroup(thumbnailModeGroup);
    if (thumbnailModeValue)
        settings->setValue(key, QString(displayedThumbnails));
    else if (settings->contains(key))
        settings->remove(key);
    settings->endGroup();
}

// Reads the stored mode and hands it to setThumbnailMode, which writes it back at once.
// "displayed" and "none" both become 1, so a stored "none" is rewritten as "displayed". Other text
// becomes 0, and its key is removed. Without settings the mode is 0.
void CompGraphController::initThumbnailMode()
{
    int mode = 0;
    if (const QSharedPointer<Core::ISettings> settings = Core::ApplicationSettings::instance().getDefaultSettings()) {
        settings->beginGroup(thumbnailModeGroup);
        const QString stored = settings->value(thumbnailModeKey(graph), QString()).toString();
        // The group must be closed before setThumbnailMode runs, because storeThumbnailMode opens
        // the same group itself and would otherwise nest it.
        settings->endGroup();
        mode = stored == QLatin1String(displayedThumbnails) || stored == QLatin1String("none") ? 1 : 0;
    }
    setThumbnailMode(mode);
}

QString CompGraphController::getIdentifier() const
{
    return graph ? QString::fromStdString(graph->identifier.value()) : QString();
}

QString CompGraphController::getLabel() const
{
    return graph ? QString::fromStdString(attributesController->getLabel()) : QString();
}

QString CompGraphController::getDescription() const
{
    return graph ? QString::fromStdString(attributesController->getDescription()) : QString();
}

// Makes the identifier valid first, then captures a box and a string instead of this. The change
// therefore does not need the controller to be alive, and it returns false when the graph has
// gone. The other setters built on runCommand follow the same pattern.
void CompGraphController::setIdentifier(const QString& identifier)
{
    if (!graph)
        return;
    const std::string valid =
        QLMData::makeValidIdentifierForObject(Data::DataPointerBox<Data::BaseObject>(graph.get()), identifier).toStdString();
    const GraphBox target = graph;
    runCommand(translate("Set Graph Identifier"), [target, valid](Data::ModificationContext& context) {
        if (!target)
            return false;
        target->identifier.setValue(context, valid);
        return true;
    });
}

// An unchanged label makes no edit. After a real change, labelBridge leads to
// graphLabelChangedSignal.
void CompGraphController::setLabel(const QString& label)
{
    if (graph && label != getLabel())
        attributesController->setLabel(label.toStdString());
}

void CompGraphController::setDescription(const QString& description)
{
    if (graph)
        attributesController->setDescription(description.toStdString());
}

// Pairs the label shown with the key stored; the empty key stands for the unspecified type. The
// labels are translated on the first call and kept from then on. setGraphType accepts just the
// keys in this table, so a new type has to be added here.
const QList<std::pair<QString, QString>>& CompGraphController::getGraphTypeLabels()
{
    static const QList<std::pair<QString, QString>> table = [] {
        const auto label = [](const char* text) { return QCoreApplication::translate("QLMGraphTypeLabels", text); };
        return QList<std::pair<QString, QString>>{
            {label("Unspecified"), QString()},
            {label("Standard material"), QStringLiteral("material")},
            {label("Decal material"), QStringLiteral("decal_material")},
            {label("Atlas material"), QStringLiteral("atlas_material")},
            {label("Environment light"), QStringLiteral("light")},
            {label("Light texture"), QStringLiteral("light_texture")},
            {label("Filter"), QStringLiteral("filter")},
            {label("Mesh based generator"), QStringLiteral("mesh_based_generator")},
            {label("Texture generator"), QStringLiteral("texture_generator")},
        };
    }();
    return table;
}

// Refuses a key outside the table, while the empty text passes as the key of "Unspecified". True
// means that the key was accepted and the change handed over, not that it has been carried out.
bool CompGraphController::setGraphType(const std::string& key)
{
    const QString text = QString::fromStdString(key);
    const auto& table = getGraphTypeLabels();
    if (!graph || std::none_of(table.begin(), table.end(), [&text](const auto& entry) { return entry.second == text; }))
        return false;
    const GraphBox target = graph;
    runCommand(QCoreApplication::translate("CompGraphController", "Set the graph type"),
               [target, key](Data::ModificationContext& context) {
                   if (!target)
                       return false;
                   target->graphtype.setValue(context, key);
                   return true;
               });
    return true;
}

std::string CompGraphController::getGraphType() const
{
    return graph ? graph->graphtype.value() : std::string();
}

void CompGraphController::setDisableOutputComputation(bool disabled)
{
    const GraphBox target = graph;
    runCommand(QCoreApplication::translate("CompGraphController", "Change Disable Output Computation"),
               [target, disabled](Data::ModificationContext& context) {
                   if (!target)
                       return false;
                   target->root.disabled.setValue(context, disabled);
                   return true;
               });
}

bool CompGraphController::getDisableOutputComputation() const
{
    return graph && graph->root.disabled.value();
}

unsigned int CompGraphController::primaryInputUidOf(const Graph& graph)
{
    return getGraphPrimaryInputUid(graph);
}

unsigned int CompGraphController::getPrimaryInputUid() const
{
    return graph ? primaryInputUidOf(*graph) : 0;
}

EntryInputController* CompGraphController::getPrimaryInputEntry() const
{
    const unsigned int uid = getPrimaryInputUid();
    return uid ? inputsController->getEntryInputByUid(uid) : nullptr;
}

// A null entry is written as uid 0, which getPrimaryInputEntry reads back as no primary input.
// Choosing the current entry again makes no command.
void CompGraphController::setPrimaryInputEntry(EntryInputController* entry)
{
    if (!graph || entry == getPrimaryInputEntry())
        return;
    const GraphBox target = graph;
    const unsigned int uid = entry ? entry->getUid() : 0;
    runCommand(QStringLiteral("Debug: Setting input entry as primary"), [target, uid](Data::ModificationContext& context) {
        if (!target)
            return false;
        target->primaryInput.setValue(context, uid);
        return true;
    });
}

// An absent option and one with an empty text look the same to the caller.
std::string CompGraphController::getOption(const std::string& name) const
{
    if (!graph)
        return {};
    const Option* option = findIn(graph->options, [&name](const Option& candidate) { return candidate.name.value() == name; });
    return option ? option->value.value() : std::string();
}

// A graph without this option counts as editable. If the option is there, its text must be exactly
// "true", so "True" or "1" makes the graph read-only. Compiled data does so whatever the option
// says.
bool CompGraphController::isEditable() const
{
    const Option* option = graph ? findIn(graph->options, [](const Option& o) { return o.name.value() == "isEditable"; }) : nullptr;
    if (option && option->value.value() != "true")
        return false;
    return !hasCompiledData();
}

bool CompGraphController::hasCompiledData() const
{
    const CompiledGraphListener* listener = graph ? findCompiledGraphListener(graph.get()) : nullptr;
    return listener && listener->document();
}

// Lookups -----------------------------------------------------------------------------------

BaseNodeController* CompGraphController::getNodeController(const NodeBox& node) const
{
    if (!node)
        return nullptr;
    // Compares data addresses among this graph's controllers, so a node of another graph gives
    // null. findNodeController takes no account of the graph.
    for (NodeController* controller : getNodeControllers())
        if (controller->getData().get() == node.get())
            return static_cast<BaseNodeController*>(controller);
    return nullptr;
}

BaseNodeController* CompGraphController::findNodeController(const NodeBox& node)
{
    return CompNodeController::sGetController(node);
}

QList<CompInputNodeController*> CompGraphController::getInputNodeControllers() const
{
    QList<CompInputNodeController*> inputs;
    for (NodeController* controller : getNodeControllers())
        if (auto* input = dynamic_cast<CompInputNodeController*>(controller))
            inputs.append(input);
    return inputs;
}

unsigned int CompGraphController::getInputNodeControllerCount() const
{
    return static_cast<unsigned int>(getInputNodeControllers().size());
}

// The index counts input nodes alone: in a graph of filter, input, output and input, index 1 is
// the fourth node. The list is gathered anew on each call, so an index holds until the nodes
// change.
CompInputNodeController* CompGraphController::getInputNodeControllerAt(int index) const
{
    const QList<CompInputNodeController*> inputs = getInputNodeControllers();
    return index >= 0 && index < inputs.size() ? inputs.at(index) : nullptr;
}

CompInputNodeController* CompGraphController::getInputNodeControllerByIdentifier(const QString& identifier) const
{
    for (CompInputNodeController* input : getInputNodeControllers())
        if (input->getIdentifier() == identifier)
            return input;
    return nullptr;
}

CompInputNodeController* CompGraphController::getInputNodeControllerByIdentifier(const std::string& identifier) const
{
    return getInputNodeControllerByIdentifier(QString::fromStdString(identifier));
}

OutputController* CompGraphController::getOutputAt(std::size_t index) const
{
    return index < outputControllers.size() ? *std::next(outputControllers.begin(), static_cast<long>(index)) : nullptr;
}

OutputController* CompGraphController::getOutputByUid(unsigned int uid) const
{
    for (OutputController* output : outputControllers)
        if (output->getUid() == uid)
            return output;
    return nullptr;
}

// The position is signed, so that a negative one can be told from a large one. Both are answered
// with an empty box before std::next could leave the list.
CompGraphController::PresetBox CompGraphController::getPresetAt(std::int64_t position) const
{
    if (position < 0 || position >= static_cast<std::int64_t>(presetControllers.size()))
        return {};
    return *std::next(presetControllers.begin(), static_cast<long>(position));
}

// The loop has no early exit: among presets with the same label the last one is returned, whereas
// the lookups by uid or identifier stop at the first match.
CompGraphController::PresetBox CompGraphController::getPresetByLabel(const std::string& label) const
{
    PresetBox found;
    for (const PresetBox& preset : presetControllers)
        if (preset && preset->label.value() == label)
            found = preset;
    return found;
}

RootOutputController* CompGraphController::getRootOutputAt(std::size_t index) const
{
    return index < rootOutputBoxes.size() ? *std::next(rootOutputBoxes.begin(), static_cast<long>(index)) : nullptr;
}

RootOutputController* CompGraphController::getRootOutputController(unsigned int outputUid) const
{
    for (RootOutputController* controller : rootOutputBoxes)
        if (controller->getUid() == outputUid)
            return controller;
    return nullptr;
}

QList<RootOutputController*> CompGraphController::getRootOutputControllers() const
{
    return QList<RootOutputController*>(rootOutputBoxes.begin(), rootOutputBoxes.end());
}

CompGraphController::InputBox CompGraphController::getInputData(unsigned int uid) const
{
    return InputBox(graph ? findIn(graph->paraminputs, [uid](const ParamInput& input) { return input.uid.value() == uid; })
                          : nullptr);
}

CompGraphController::OutputBox CompGraphController::getOutputData(unsigned int uid) const
{
    return OutputBox(graph ? findIn(graph->graphOutputs, [uid](const GraphOutput& output) { return output.uid.value() == uid; })
                           : nullptr);
}

OutputController* CompGraphController::getOutputByIdentifier(const std::string& identifier) const
{
    const QString text = QString::fromStdString(identifier);
    for (OutputController* output : outputControllers)
        if (output->getIdentifier() == text)
            return output;
    return nullptr;
}

Data::DataPointerBox<CompOutputBridge> CompGraphController::getOutputBridgeData(unsigned int outputUid) const
{
    const Data::DataPointerBox<CompNode> node = getOutputNodeData(outputUid);
    return Data::DataPointerBox<CompOutputBridge>(node ? node->compImplementation.valueAs<CompOutputBridge>() : nullptr);
}

// Finds the node that stands for an output by the uid its bridge refers to. For other kinds of
// node valueAs gives null, and they fail the test.
Data::DataPointerBox<CompNode> CompGraphController::getOutputNodeData(unsigned int outputUid) const
{
    return NodeBox(graph ? findIn(graph->compNodes,
                                  [outputUid](const CompNode& node) {
                                      const auto* bridge = node.compImplementation.valueAs<CompOutputBridge>();
                                      return bridge && bridge->output.value() == outputUid;
                                  })
                         : nullptr);
}

// An unknown uid also gives 0, so 0 alone does not tell whether the output exists.
unsigned int CompGraphController::getOutputChannels(unsigned int uid) const
{
    const OutputBox output = getOutputData(uid);
    return output ? output->channels.value() : 0;
}

QString CompGraphController::getUrl() const
{
    return graph ? PkgUrl::fromObject(graph.get()) : QString();
}

Core::UVTileCoordinate CompGraphController::getUVTile() const
{
    return Core::UVTileCoordinate::fromString(getOption("uvTile"));
}

// Compares parsed tiles and not texts, so an option that already reads as this tile is not
// rewritten.
void CompGraphController::setUVTile(const Core::UVTileCoordinate& tile)
{
    if (tile == getUVTile())
        return;
    // The options controller removes an option set to the empty text: none is no option.
    optionsController->setOption(QStringLiteral("uvTile"), QString::fromStdString(tile.toString()));
}

// Ignores sizes with a negative side, and 0 by 0, which isValid() alone would admit. A size of 512
// by 256 is stored as "512x256", the form that getDefaultParentSize splits at the "x".
void CompGraphController::setDefaultParentSize(const QSize& size)
{
    if (!size.isValid() || size.isNull())
        return;
    optionsController->setOption(QStringLiteral("defaultParentSize"),
                                 QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
}

// Returns a default QSize, which is not valid, unless the text is two unsigned decimal numbers
// joined by one "x". "512x" has two parts but fails in toUInt, and "1x2x3" splits into three.
QSize CompGraphController::getDefaultParentSize() const
{
    const QString text = QString::fromStdString(getOption("defaultParentSize"));
    const QStringList parts = text.split(QLatin1Char('x'));
    if (text.isEmpty() || parts.size() != 2)
        return {};
    bool widthOk = false;
    bool heightOk = false;
    const unsigned int width = parts[0].toUInt(&widthOk, 10);
    const unsigned int height = parts[1].toUInt(&heightOk, 10);
    if (!widthOk || !heightOk)
        return {};
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

} // namespace Zelk::QLMDataControl
