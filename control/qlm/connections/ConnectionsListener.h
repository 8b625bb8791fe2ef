#pragma once
// A listener on one connection list that reports each connection added, removed or changed.

#include "data/container/ContainerList.h"
#include "data/listener/Listener.h"
#include "package/content/graphs/Node.h"
#include "control/qlm/LazySignal.h"

#include <boost/signals2/signal.hpp>
#include <boost/signals2/trackable.hpp>

#include <list>
#include <memory>
#include <string>

namespace Zelk::QLMDataControl {

// What a connection says: the input (nodeUid, identifier) and its source.
struct ConnectionDataInfo
{
    unsigned int nodeUid = 0;
    std::string identifier;
    unsigned int connRef = 0;
    unsigned int connRefOutput = 0;

    bool operator==(const ConnectionDataInfo&) const = default;
};

// Watches one connection list and reports each connection added, removed or changed under
// a small id of its own. At most one per list; the list owns it. It also takes the
// messages of pure moves: its records must follow every reordering of the list, or a
// later removal would drop the record of another connection.
class ConnectionsListener : public Data::ListenerSimple<4, 156>, public boost::signals2::trackable
{
public:
    using ConnectionList = Data::ContainerList<QLMData::Content::Connection>;

    // The one party told of every change before the signals' slots, with no slot of its
    // own: the graph controller of the list's node. Three slots cost a node some 2 KB.
    class Receiver
    {
    public:
        virtual void connectionAdded(ConnectionList& list, Data::ModificationContext& context, unsigned int id) = 0;
        virtual void connectionRemoved(ConnectionList& list, Data::ModificationContext& context, unsigned int id) = 0;
        virtual void connectionChanged(ConnectionList& list, const Data::DataMessage& message,
                                       const ConnectionDataInfo& previous, const ConnectionDataInfo& current,
                                       unsigned int id) = 0;

    protected:
        ~Receiver() = default;
    };

    // Records the list's connections without signals; the caller attaches the listener.
    explicit ConnectionsListener(ConnectionList& list);
    ~ConnectionsListener() override;

    // The listener attached to the list, attached now when there is none.
    static ConnectionsListener* sGetListener(ConnectionList& list);
    // The listener attached to the list; null when there is none.
    static ConnectionsListener* sFindListener(const ConnectionList& list);

    bool isOwnedByObject() const override { return true; }

    void setNodeUid(unsigned int uid);
    Receiver* receiver() const { return m_receiver; }
    // Null to tell no one; a receiver must be taken away before it dies.
    void setReceiver(Receiver* receiver) { m_receiver = receiver; }
    unsigned int getConnectionCount() const { return static_cast<unsigned int>(listenings.size()); }
    // In creation order; index below the count.
    unsigned int getConnectionId(unsigned int index) const;
    // The id must be one of a live record.
    const ConnectionDataInfo& getConnectionInfo(unsigned int id) const;

    LazySignal<void(Data::ModificationContext&, unsigned int)> connectionAddedSignal;
    LazySignal<void(Data::ModificationContext&, unsigned int)> connectionRemovedSignal;
    LazySignal<void(const Data::DataMessage&, const ConnectionDataInfo&, const ConnectionDataInfo&, unsigned int)>
        connectionChangedSignal;

protected:
    void handleMessage(const Data::DataMessage& message) override;

private:
    struct ConnectionListening;

    ConnectionListening* addListening(Data::ModificationContext* context, QLMData::Content::Connection* connection);
    void removeListening(Data::ModificationContext* context, ConnectionListening* record);
    void onConnectionMessage(ConnectionListening& record, const Data::DataMessage& message);

    std::list<std::unique_ptr<ConnectionListening>> listenings;
    std::list<ConnectionListening*> orderedListenings;
    unsigned int nodeUid = 0;
    ConnectionList& m_list; // the list owns this listener
    Receiver* m_receiver = nullptr;
};

} // namespace Zelk::QLMDataControl
