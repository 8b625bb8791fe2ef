/*
 * Keeps one record per connection of a list, with a listener on the connection itself and an id
 * for callers to refer to it. List messages add and drop records, and a connection's own message
 * refreshes its record; either way the receiver is told first and the signals fire next. Records
 * are owned in creation order, while a second list of plain pointers follows the positions in the
 * connection list, so both must be updated together.
 */
#include "control/qlm/connections/ConnectionsListener.h"

#include "data/listener/DataMessage.h"
#include "control/qlm/behaviors/MirrorIndexChanges.h"

#include <algorithm>
#include <ctime>

namespace Zelk::QLMDataControl {

using QLMData::Content::Connection;

namespace {

// The counter tells apart calls made within the same second: at time 1000 the first two calls give
// 1000 and 1001. A clock set back or the narrowing to unsigned int can still repeat a value, so
// addListening tests each candidate.
unsigned int nextIdCandidate()
{
    static std::uint64_t counter = 0;
    return static_cast<unsigned int>(static_cast<std::uint64_t>(std::time(nullptr)) + counter++);
}

} // namespace

// The listener's record of one connection, with a bridge on the connection itself.
struct ConnectionsListener::ConnectionListening
{
    ConnectionListening(Connection* connection, ConnectionsListener* owner, unsigned int id)
        : id(id)
    {
        // The callback keeps this record's address, so a record must not be copied or moved;
        // listenings therefore holds records through unique_ptr.
        bridge.connect([this, owner](const Data::DataMessage& message) { owner->onConnectionMessage(*this, message); });
        connection->addListener(&bridge);
    }

    Data::ListenerBridge<4, 1> bridge;
    ConnectionDataInfo info;
    unsigned int id;
};

ConnectionsListener::ConnectionsListener(ConnectionList& list)
    : m_list(list)
{
    // The null context keeps addListening silent. The records carry node uid 0 until setNodeUid is
    // called.
    for (Data::BaseObject* child : list)
        orderedListenings.push_back(addListening(nullptr, static_cast<Connection*>(child)));
}

// Defined here because destroying the records needs the full ConnectionListening type, which only
// this file has.
ConnectionsListener::~ConnectionsListener() = default;

ConnectionsListener* ConnectionsListener::sFindListener(const ConnectionList& list)
{
    for (const auto& entry : list.listenerEntries())
        if (auto* listener = dynamic_cast<ConnectionsListener*>(entry.listener.get()))
            return listener;
    return nullptr;
}

ConnectionsListener* ConnectionsListener::sGetListener(ConnectionList& list)
{
    if (ConnectionsListener* found = sFindListener(list))
        return found;
    auto* listener = new ConnectionsListener(list);
    list.addListener(listener);
    return listener;
}

// Rewrites the uid in the existing records as well, and tells no one.
void ConnectionsListener::setNodeUid(unsigned int uid)
{
    nodeUid = uid;
    for (const auto& record : listenings)
        record->info.nodeUid = uid;
}

// Steps through a linked list, so the cost grows with the index.
unsigned int ConnectionsListener::getConnectionId(unsigned int index) const
{
    return (*std::next(listenings.begin(), index))->id;
}

const ConnectionDataInfo& ConnectionsListener::getConnectionInfo(unsigned int id) const
{
    return (*std::find_if(listenings.begin(), listenings.end(), [id](const auto& record) { return record->id == id; }))->info;
}

ConnectionsListener::ConnectionListening* ConnectionsListener::addListening(Data::ModificationContext* context,
                                                                            Connection* connection)
{
    unsigned int id = 0;
    do
        id = nextIdCandidate();
    while (std::any_of(listenings.begin(), listenings.end(), [id](const auto& record) { return record->id == id; }));
    // The record is complete and stored before anyone is told, so a receiver or slot can already
    // call getConnectionInfo with the new id.
    auto record = std::make_unique<ConnectionListening>(connection, this, id);
    record->info = {nodeUid, connection->identifier.value(), connection->connRef.value(), connection->connRefOutput.value()};
    ConnectionListening* added = record.get();
    listenings.push_back(std::move(record));
    if (context) {
        if (m_receiver)
            m_receiver->connectionAdded(m_list, *context, id);
        connectionAddedSignal(*context, id);
    }
    return added;
}

// Tells first and destroys afterwards, so that the id can still be looked up during the calls. It
// touches only listenings; taking the pointer out of orderedListenings is up to the caller.
void ConnectionsListener::removeListening(Data::ModificationContext* context, ConnectionListening* record)
{
    if (context) {
        if (m_receiver)
            m_receiver->connectionRemoved(m_list, *context, record->id);
        connectionRemovedSignal(*context, record->id);
    }
    listenings.remove_if([record](const auto& owned) { return owned.get() == record; });
}

void ConnectionsListener::onConnectionMessage(ConnectionListening& record, const Data::DataMessage& message)
{
    // A copy, because the record is overwritten next and listeners get both states.
    const ConnectionDataInfo previous = record.info;
    if (const auto* connection = dynamic_cast<const Connection*>(message.object.get())) {
        record.info.identifier = connection->identifier.value();
        record.info.connRef = connection->connRef.value();
        record.info.connRefOutput = connection->connRefOutput.value();
    }
    // Told even when both states are equal, so a receiver that needs a real change must compare
    // them.
    if (m_receiver)
        m_receiver->connectionChanged(m_list, message, previous, record.info, record.id);
    connectionChangedSignal(message, previous, record.info, record.id);
}

void ConnectionsListener::handleMessage(const Data::DataMessage& message)
{
    // When the list itself is deleted, each record is reported as removed, from the front.
    if (message.type & Data::Deleted) {
        while (!orderedListenings.empty()) {
            ConnectionListening* record = orderedListenings.front();
            orderedListenings.pop_front();
            removeListening(message.context, record);
        }
        return;
    }
    const auto* list = dynamic_cast<const Data::ContainerListBase*>(message.object.get());
    if (!list)
        return;
    // The edits speak of list positions, so they are applied to orderedListenings; listenings is
    // in creation order and cannot answer which record stood at an index.
    Data::applyIndexChanges(
        message.edits, *list, orderedListenings,
        [this, &message](Data::BaseObject* child) { return addListening(message.context, static_cast<Connection*>(child)); },
        [this, &message](ConnectionListening* record) { removeListening(message.context, record); });
}

} // namespace Zelk::QLMDataControl
