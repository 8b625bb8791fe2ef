/*
 * Owns a graph's node controllers and the links between them, and keeps the links in step with the
 * nodes' connection lists. Each followed list has a ConnectionsListener that reports additions,
 * removals and changes, either to this controller as its receiver or through signals; both ways
 * end in the same three onConnection methods. These maintain the link records, notify the nodes at
 * both ends and raise the link and graph signals. Node insertion and removal are passed to the
 * existing links as well, so that they can follow their ends.
 */
#include "control/qlm/controllers/graphs/GraphController.h"

#include "data/listener/DataMessage.h"
#include "data/modification/ModificationContext.h"
#include "control/qlm/connections/ConnectionsListener.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/nodes/ConnectorLink.h"
#include "control/qlm/controllers/nodes/NodeController.h"

#include <algorithm>

namespace Zelk::QLMDataControl {

using QLMData::Content::Connection;

GraphController::GraphController() = default;

GraphController::~GraphController()
{
    beingDestroyed = true;
    // Lists are detached before anything is deleted, so no connection message can arrive at a
    // half-destroyed controller. A listener whose receiver is another controller is left alone.
    for (const ConnectionListBox& list : receivedLists)
        if (ConnectionsListener* listener = list.get() ? ConnectionsListener::sFindListener(*list) : nullptr)
            if (listener->receiver() == this)
                listener->setReceiver(nullptr);
    slotConnections.clear();
    for (LinkRecord& record : links) {
        if (auto* list = record.list.get(); list && list->isInDataTree()) {
            for (const auto& entry : list->listenerEntries())
                if (auto* listener = dynamic_cast<ConnectionsListener*>(entry.listener.get())) {
                    // Several records can share one list; the first one removes the listener and
                    // later ones find none. The break is needed because the removal changes the
                    // entries being walked.
                    list->removeListener(listener);
                    delete listener;
                    break;
                }
        }
        delete record.link;
        record.link = nullptr;
    }
    links.clear();
    // Links are gone by now, so none of them can refer to a node controller deleted here.
    for (NodeController* controller : nodeControllers)
        delete controller;
    nodeControllers.clear();
    recentNodes.clear();
}

NodeController* GraphController::getNodeController(unsigned int uid) const
{
    // Links look their ends up by uid: without the index, building a graph's links would
    // cost a scan of all nodes per link.
    if (uidIndexStale) {
        // Rebuilt only on the first lookup after an insertion or removal. With duplicate uids
        // emplace keeps the first controller, which is also the one a scan in list order would
        // return.
        firstByUid.clear();
        firstByUid.reserve(static_cast<std::size_t>(nodeControllers.size()));
        for (NodeController* controller : nodeControllers)
            firstByUid.emplace(controller->getUid(), controller);
        uidIndexStale = false;
    }
    // A node's uid can change without marking the index stale, so a hit is checked against the
    // live value. If a node indexed under 4 now has uid 9, looking up 4 rejects the entry and
    // looking up 9 finds none; both fall back to the scan, which compares current uids.
    if (const auto found = firstByUid.find(uid); found != firstByUid.end() && found->second->getUid() == uid)
        return found->second;
    for (NodeController* controller : nodeControllers)
        if (controller->getUid() == uid)
            return controller;
    return nullptr;
}

bool GraphController::referencesGraph(const GraphController* other) const
{
    if (other == this)
        return true;
    // Breadth-first search in which visited is both the queue and the set of graphs seen, so
    // cycles end. If this graph refers to A and A to B, a search for B stores A in the first
    // round, then takes A as current and finds B.
    std::vector<const GraphController*> visited;
    visited.reserve(128);
    const GraphController* current = this;
    for (std::size_t next = 0;; ++next) {
        for (const NodeController* node : current->nodeControllers) {
            const GraphController* referenced = node->getReferencedGraphController();
            if (!referenced)
                continue;
            if (referenced == other)
                return true;
            if (std::find(visited.begin(), visited.end(), referenced) == visited.end())
                visited.push_back(referenced);
        }
        // Each stored graph has been expanded once and no new one was added, so the other graph
        // cannot be reached.
        if (next >= visited.size())
            return false;
        current = visited[next];
    }
}

int GraphController::countLinks(const ConnectorController* connector) const
{
    // A link counts once even when both of its ends are the given connector.
    return static_cast<int>(std::count_if(links.begin(), links.end(), [connector](const LinkRecord& record) {
        return record.link
            && (record.link->getOutputConnector() == connector || record.link->getInputConnector() == connector);
    }));
}

QString GraphController::getIdentifier() const
{
    return {};
}

QString GraphController::getLabel() const
{
    return {};
}

QString GraphController::getDescription() const
{
    return {};
}

void GraphController::setIdentifier(const QString&) {}

void GraphController::setLabel(const QString&) {}

AttributesController* GraphController::getAttributesController() const
{
    return nullptr;
}

void GraphController::clearRecentNodes()
{
    recentNodes.clear();
}

void GraphController::insertNodeController(NodeController* controller, int position)
{
    // An out-of-range position means append: with 3 nodes, both -1 and 7 become 3.
    if (position < 0 || position >= nodeControllers.size())
        position = static_cast<int>(nodeControllers.size());
    nodeControllers.insert(position, controller);
    uidIndexStale = true;
    recentNodes.append(controller);
    // The node is already in the list and the index is marked stale, so a link that looks up its
    // ends by uid at this moment can find it. Outside listeners are told last, once the links know
    // the node.
    for (const LinkRecord& record : links)
        record.link->nodeAdded(controller);
    nodeAddedSignal(static_cast<unsigned int>(position));
}

void GraphController::removeNodeController(NodeController* controller)
{
    const qsizetype position = nodeControllers.indexOf(controller);
    if (position < 0)
        return;
    // The controller is only taken out, not deleted; that remains with the caller. The position in
    // the signal is the one it had before removal.
    nodeControllers.removeAt(position);
    uidIndexStale = true;
    recentNodes.removeOne(controller);
    for (const LinkRecord& record : links)
        record.link->nodeRemoved(controller);
    nodeRemovedSignal(static_cast<unsigned int>(position));
}

void GraphController::addConnections(Data::ModificationContext* context,
                                     const Data::ContainerList<Connection>& constList, unsigned int nodeUid)
{
    auto& list = const_cast<Data::ContainerList<Connection>&>(constList);
    // A list followed already (its node came back through an undo without its links being
    // dropped) starts afresh: no link twice, no slot twice.
    const bool followed = std::any_of(list.listenerEntries().begin(), list.listenerEntries().end(), [](const auto& entry) {
        return dynamic_cast<ConnectionsListener*>(entry.listener.get()) != nullptr;
    });
    if (followed)
        removeConnections(context, list);
    ConnectionsListener* listener = ConnectionsListener::sGetListener(list);
    listener->setNodeUid(nodeUid);
    const ConnectionListBox box(&list);
    // Connections already in the list get their links here; later ones arrive through the receiver
    // or the slots. Those are set up after this loop, so no existing connection is reported twice.
    for (unsigned int i = 0; i < listener->getConnectionCount(); ++i)
        onConnectionAdded(box, context, listener->getConnectionId(i));
    // Told as the listener's receiver, unless another controller is; slots otherwise.
    if (!listener->receiver()) {
        listener->setReceiver(this);
        receivedLists.push_back(box);
        return;
    }
    // The slots end with this controller (or earlier with the listener).
    auto* plainList = &list;
    slotConnections.emplace_back(listener->connectionAddedSignal.connect(
        [this, plainList](Data::ModificationContext& modification, unsigned int key) {
            onConnectionAdded(ConnectionListBox(plainList), &modification, key);
        }));
    slotConnections.emplace_back(listener->connectionRemovedSignal.connect(
        [this, box](Data::ModificationContext& modification, unsigned int key) { onConnectionRemoved(box, &modification, key); }));
    slotConnections.emplace_back(listener->connectionChangedSignal.connect(
        [this, box](const Data::DataMessage& message, const ConnectionDataInfo& previous, const ConnectionDataInfo& current,
                    unsigned int key) { onConnectionChanged(box, message, previous, current, key); }));
}

void GraphController::connectionAdded(ConnectionList& list, Data::ModificationContext& context, unsigned int id)
{
    onConnectionAdded(ConnectionListBox(&list), &context, id);
}

void GraphController::connectionRemoved(ConnectionList& list, Data::ModificationContext& context, unsigned int id)
{
    onConnectionRemoved(ConnectionListBox(&list), &context, id);
}

void GraphController::connectionChanged(ConnectionList& list, const Data::DataMessage& message,
                                        const ConnectionDataInfo& previous, const ConnectionDataInfo& current,
                                        unsigned int id)
{
    onConnectionChanged(ConnectionListBox(&list), message, previous, current, id);
}

void GraphController::removeConnections(Data::ModificationContext* context,
                                        const Data::ContainerList<Connection>& constList)
{
    auto& list = const_cast<Data::ContainerList<Connection>&>(constList);
    const ConnectionListBox box(&list);
    std::vector<unsigned int> keys;
    // The keys are copied first because onConnectionRemoved erases from links, which would
    // invalidate this loop's iterator.
    for (const LinkRecord& record : links)
        if (record.list.get() == &list)
            keys.push_back(record.key);
    for (const unsigned int key : keys)
        onConnectionRemoved(box, context, key);
    std::erase_if(receivedLists, [&list](const ConnectionListBox& received) { return received.get() == &list; });
    for (const auto& entry : list.listenerEntries())
        if (auto* listener = dynamic_cast<ConnectionsListener*>(entry.listener.get())) {
            list.removeListener(listener);
            // Deleting the listener also ends the slots connected to its signals. The method
            // returns right away because the entries have changed.
            delete listener;
            return;
        }
}

std::list<GraphController::LinkRecord>::iterator GraphController::findRecord(const ConnectionListBox& list, unsigned int key)
{
    // List and key together identify a record; a key is not compared across lists.
    return std::find_if(links.begin(), links.end(), [&list, key](const LinkRecord& record) {
        return record.key == key && record.list.get() == list.get();
    });
}

unsigned long long GraphController::positionOf(std::list<LinkRecord>::const_iterator record) const
{
    return static_cast<unsigned long long>(std::distance(links.cbegin(), record));
}

void GraphController::onConnectionAdded(const ConnectionListBox& list, Data::ModificationContext* context, unsigned int key)
{
    ConnectionsListener* listener = list ? ConnectionsListener::sGetListener(*list) : nullptr;
    if (!listener)
        return;
    auto* link = new ConnectorLink(this, listener->getConnectionInfo(key));
    links.push_back({list, link, key});
    const auto record = std::prev(links.end());
    // The display type is set before linkCreatedSignal, so whoever reacts to the signal already
    // reads the final value.
    if (context)
        setDisplayType(*context, *record);
    linkCreatedSignal(static_cast<unsigned long long>(links.size() - 1));
    // A null context means the links are built outside a modification, as for content that already
    // exists. The nodes are not notified then, but the signals are still raised. Either end may be
    // null if its node has no controller yet.
    if (context) {
        if (NodeController* output = link->getOutputNodeController())
            output->notifyOutputLinked(context, link);
        if (NodeController* input = link->getInputNodeController())
            input->notifyInputLinked(context, link);
    }
    graphChangedSignal();
}

void GraphController::setDisplayType(Data::ModificationContext& context, const LinkRecord& record)
{
    const NodeController* output = record.link->getOutputNodeController();
    const NodeController* input = record.link->getInputNodeController();
    for (const Data::ModificationItem& item : context.items()) {
        // Only a connection inserted into this list by the current modification is considered, so
        // loading or following existing content leaves stored display types as they are.
        if (item.object != record.list.get() || item.kind != Data::ModificationItem::ChildInserted)
            continue;
        auto* connection = dynamic_cast<Connection*>(item.child);
        if (!connection || connection->identifier.value() != record.link->getIdentifier())
            continue;
        // A link between pass-through nodes shows the name of the node it comes from.
        const bool named = output && input && output->getData() && !output->getData()->userId.value().empty()
            && output->isPassThrough() && input->isPassThrough();
        const unsigned int type = named ? 1u : 0u;
        // Writing only on a difference keeps needless entries out of the modification.
        if (connection->displayType.value() != type)
            connection->displayType.setValue(context, type);
        return;
    }
}

void GraphController::onConnectionRemoved(const ConnectionListBox& list, Data::ModificationContext* context, unsigned int key)
{
    const auto record = findRecord(list, key);
    if (record == links.end())
        return;
    // Sent while the record is still in the list, so the position is valid for receivers. The
    // nodes are notified next, before the delete, because they are handed the link itself.
    linkDeletedSignal(positionOf(record));
    ConnectorLink* link = record->link;
    if (NodeController* output = link->getOutputNodeController())
        output->notifyOutputUnlinked(context, link);
    if (NodeController* input = link->getInputNodeController())
        input->notifyInputUnlinked(context, link);
    delete link;
    graphChangedSignal();
    links.erase(record);
}

void GraphController::onConnectionChanged(const ConnectionListBox& list, const Data::DataMessage& message,
                                          const ConnectionDataInfo&, const ConnectionDataInfo& current, unsigned int key)
{
    const auto record = findRecord(list, key);
    if (record == links.end())
        return;
    for (const Data::ModificationItem* item : message.items) {
        // The changed objects are fields, so the connection is their parent. A change to another
        // field, such as the display type, matches neither test below and leaves the link alone.
        auto* connection = dynamic_cast<Connection*>(item->object ? item->object->parent() : nullptr);
        if (!connection)
            continue;
        if (item->object == &connection->identifier) {
            // A rename keeps the same link object; the loop goes on because the same message may
            // also carry a new output reference.
            record->link->setIdentifier(current.identifier);
            continue;
        }
        if (item->object != &connection->connRefOutput)
            continue;
        ConnectorLink* old = record->link;
        // A new source means a new link, put in the old one's record so that the order of links
        // holds. If the third link changes its source, receivers see a deletion at 2 and then a
        // creation at 2. The old link lives on until both of its nodes have been told.
        record->link = new ConnectorLink(this, current);
        const unsigned long long position = positionOf(record);
        Data::ModificationContext* context = message.context;
        linkDeletedSignal(position);
        if (NodeController* output = old->getOutputNodeController())
            output->notifyOutputUnlinked(context, old);
        if (NodeController* input = old->getInputNodeController())
            input->notifyInputUnlinked(context, old);
        delete old;
        linkCreatedSignal(position);
        if (context) {
            if (NodeController* output = record->link->getOutputNodeController())
                output->notifyOutputLinked(context, record->link);
            if (NodeController* input = record->link->getInputNodeController())
                input->notifyInputLinked(context, record->link);
        }
        graphChangedSignal();
        // The new link was built from the full current state, so remaining items of this message
        // have nothing to add.
        return;
    }
}

} // namespace Zelk::QLMDataControl
