/*
 * Keeps node and data controllers in step with an FX-map graph's two content lists and turns
 * content changes into graphChangedSignal. Bridges on the lists and on the root field call the
 * update methods, which replay the received edits on the mirrors; the constructor runs the same
 * methods with a script covering the whole content. User commands do not touch the controllers
 * directly: they change the content through the modifier, and the controllers follow from the
 * messages.
 */
#include "control/qlm/controllers/functions/FxMapGraphController.h"

#include "core/components/ComponentsTable.h"
#include "data/listener/DataMessage.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "control/qlm/behaviors/IndexChangeWalk.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/functions/FxMapDataController.h"
#include "control/qlm/controllers/nodes/NodeControllerMirror.h"
#include "control/qlm/controllers/nodes/NodeRemoval.h"

#include <QCoreApplication>

#include <boost/bind/bind.hpp>

#include <algorithm>
#include <vector>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

namespace {

// Without a registered modifier the change is dropped silently, so callers cannot assume that it
// ran.
void runFxMapCommand(const char* text, std::function<bool(Data::ModificationContext&)> change)
{
    if (const auto modifier = Core::ComponentsTable::get<Data::DataModifierAsync>())
        modifier->modify(std::move(change), QCoreApplication::translate("Zelk::QLMDataControl::FxMapGraphController", text),
                         QString());
}

} // namespace

FxMapGraphController::FxMapGraphController(const GraphBox& graphBox)
    : graph(graphBox)
{
    nodesBridge.connect(this, &FxMapGraphController::onNodesChanged);
    graph->paramsGraphNodes.addListener(&nodesBridge);
    datasBridge.connect(this, &FxMapGraphController::onDatasChanged);
    graph->paramsGraphDatas.addListener(&datasBridge);
    rootBridge.connect(this, &FxMapGraphController::onRootNodeChanged);
    graph->rootnode.addListener(&rootBridge);
    // The records first: a node controller finds its data controller from the start.
    updateDataControllers(Data::IndexChangeList(static_cast<int>(graph->paramsGraphDatas.size())));
    updateNodeControllers(nullptr, Data::IndexChangeList(static_cast<int>(graph->paramsGraphNodes.size())));
    clearRecentNodes();
}

FxMapGraphController::~FxMapGraphController()
{
    // dataMirror holds the same pointers as dataControllers, so the controllers are deleted
    // through one list and only cleared from the other.
    for (FxMapDataController* controller : dataControllers)
        delete controller;
    dataControllers.clear();
    dataMirror.clear();
    nodeSignals.clear();
    nodeMirror.clear();
}

void FxMapGraphController::graphChanged()
{
    graphChangedSignal();
}

void FxMapGraphController::onNodesChanged(const Data::DataMessage& message)
{
    // When the list itself is being deleted there are no edits to replay; the controllers then
    // stay until the destructor.
    if (message.type & Data::Deleted)
        return;
    updateNodeControllers(message.context, message.edits);
    clearRecentNodes();
    // A node more or less changes what the graph computes (a removed one takes its links).
    graphChanged();
}

void FxMapGraphController::onDatasChanged(const Data::DataMessage& message)
{
    if (!(message.type & Data::Deleted))
        updateDataControllers(message.edits);
}

void FxMapGraphController::onRootNodeChanged(const Data::DataMessage&)
{
    graphChangedSignal();
}

void FxMapGraphController::updateDataControllers(const Data::IndexChangeList& script)
{
    // Two containers follow the records: dataMirror is the one the script is applied to,
    // dataControllers is the indexed list that callers and signals use. The insert and remove
    // callbacks keep the second in step.
    Data::applyIndexChangeList(
        script, graph->paramsGraphDatas, dataMirror,
        [this](Data::BaseObject* child, std::size_t) {
            auto* record = static_cast<FxMapData*>(child);
            auto* controller = new FxMapDataController(FxMapDataController::DataBox(record));
            controller->parameterChangedSignal.connect(boost::bind(&FxMapGraphController::graphChanged, this));
            const auto index = graph->paramsGraphDatas.indexOf(record);
            // The content may already hold records whose controllers are not built yet, so the
            // index is capped at the current size. With 2 controllers and a record at index 3, the
            // new one goes to position 2; a record not found goes to the end.
            const qsizetype position =
                std::min<qsizetype>(index < 0 ? dataControllers.size() : static_cast<qsizetype>(index), dataControllers.size());
            dataControllers.insert(position, controller);
            fxMapDataAddedSignal(static_cast<unsigned int>(position));
            return controller;
        },
        nullptr,
        [this](FxMapDataController* controller, std::size_t) {
            const qsizetype position = dataControllers.indexOf(controller);
            if (position >= 0) {
                dataControllers.removeAt(position);
                // Sent when the controller has left the list but is not deleted yet; the number is
                // the position it had before.
                fxMapDataRemovedSignal(static_cast<unsigned int>(position));
            }
            delete controller;
        },
        nullptr);
}

void FxMapGraphController::updateNodeControllers(Data::ModificationContext* context, const Data::IndexChangeList& script)
{
    mirrorNodeControllers(
        context, script, graph->paramsGraphNodes, nodeMirror, nodeSignals,
        [this](FxMapNode* node) { return new FxMapNodeController(Data::DataPointerBox<FxMapNode>(node), this); },
        [this](FxMapNodeController& controller) {
            return controller.invalidatedSignal.connect([this](const InvalidationContext&) { graphChanged(); });
        });
}

void FxMapGraphController::removeNode(NodeController* controller, bool bridge)
{
    auto* node = dynamic_cast<BaseNodeController*>(controller);
    const Data::DataPointerBox<Node> data = node ? node->getData() : Data::DataPointerBox<Node>();
    if (!data || !data->isInDataTree())
        return;
    const GraphBox target = graph;
    // The state is checked again inside the command, because the node or graph may have left the
    // data tree between the request and the run. In that case the command ends without a change.
    runFxMapCommand("Remove Node", [this, target, data, bridge](Data::ModificationContext& context) {
        auto* fxNode = dynamic_cast<FxMapNode*>(data.get());
        if (!target || !fxNode || !fxNode->isInDataTree())
            return true;
        const unsigned int uid = fxNode->uid.value();
        const unsigned int dataUid = fxNode->data.value();
        // Bridging comes before the links are removed, since it needs the node's links to join its
        // neighbours.
        if (bridge)
            if (auto* removed = dynamic_cast<BaseNodeController*>(getNodeController(uid)))
                bridgeLinksAround(context, {removed});
        if (uid == target->rootnode.value())
            target->rootnode.setValue(context, 0);
        // Several nodes may use one record. If nodes 5 and 7 both hold data uid 12, removing 5
        // keeps record 12; removing 7 afterwards finds no other user and erases it.
        const bool shared = std::any_of(target->paramsGraphNodes.begin(), target->paramsGraphNodes.end(), [&](Data::BaseObject* other) {
            const auto* otherNode = static_cast<const FxMapNode*>(other);
            return otherNode->uid.value() != uid && otherNode->data.value() == dataUid;
        });
        if (!shared)
            for (Data::BaseObject* child : target->paramsGraphDatas)
                if (static_cast<FxMapData*>(child)->uid.value() == dataUid) {
                    target->paramsGraphDatas.erase(context, child);
                    // Leaving at once matters: the erase has changed the list this loop walks.
                    break;
                }
        removeLinksReading(context, target->paramsGraphNodes, uid);
        eraseGuiObjectOf(context, target->GUIObjects, uid);
        target->paramsGraphNodes.erase(context, fxNode);
        return true;
    });
}

void FxMapGraphController::setRootNode(const FxMapNodeController* node)
{
    if (node == getRootNodeController())
        return;
    // Uid 0 stands for no root, so a null node clears the root.
    const unsigned int uid = node ? node->getUid() : 0;
    const GraphBox target = graph;
    runFxMapCommand("Set Node as Root", [target, uid](Data::ModificationContext& context) {
        if (target)
            target->rootnode.setValue(context, uid);
        return true;
    });
}

FxMapNodeController* FxMapGraphController::getRootNodeController() const
{
    if (!graph || !graph->isInDataTree())
        return nullptr;
    const unsigned int uid = graph->rootnode.value();
    return uid ? dynamic_cast<FxMapNodeController*>(getNodeController(uid)) : nullptr;
}

FxMapDataController* FxMapGraphController::getFxMapDataController(unsigned int dataUid) const
{
    for (FxMapDataController* controller : dataControllers)
        if (controller->getUid() == dataUid)
            return controller;
    return nullptr;
}

FxMapDataController* FxMapGraphController::getFxMapDataController(const FxMapNodeController* node) const
{
    return node ? getFxMapDataController(node->getDataUid()) : nullptr;
}

} // namespace Zelk::QLMDataControl
