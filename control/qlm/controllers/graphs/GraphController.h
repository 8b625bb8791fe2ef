#pragma once
// Base of every graph controller: the node controllers of one graph and its live links.

#include "data/container/ContainerList.h"
#include "package/content/graphs/Node.h"
#include "control/qlm/connections/ConnectionsListener.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/signals2/trackable.hpp>

#include <QList>
#include <QObject>
#include <QString>

#include <list>
#include <unordered_map>
#include <vector>

namespace Zelk::Data {
class DataMessage;
class IndexChangeList;
class ModificationContext;
} // namespace Zelk::Data

namespace Zelk::QLMDataControl {

class AttributesController;
class ConnectorController;
class ConnectorLink;
class NodeController;

// Base of every graph controller: owns the node controllers of one graph in graph order
// and the live links built from the connections stored in the nodes. Subclasses create the
// node controllers, insert them, add each node's connections, and end every batch with
// clearRecentNodes.
class GraphController : public QObject, public boost::signals2::trackable, private ConnectionsListener::Receiver
{
public:
    using ConnectionListBox = Data::DataPointerBox<Data::ContainerList<QLMData::Content::Connection>>;

    // One live link per watched connection, found by (list, key).
    struct LinkRecord
    {
        ConnectionListBox list;
        ConnectorLink* link = nullptr;
        unsigned int key = 0;
    };

    ~GraphController() override;

    // The first node controller whose node has this uid, or null.
    NodeController* getNodeController(unsigned int uid) const;
    // A node's uid changed: the uid lookups rebuild their index.
    void nodeUidChanged() { uidIndexStale = true; }
    const QList<NodeController*>& getNodeControllers() const { return nodeControllers; }
    // Whether other is this graph or is reached through the graphs its nodes reference.
    bool referencesGraph(const GraphController* other) const;
    // Links with connector at either end.
    int countLinks(const ConnectorController* connector) const;
    const std::list<LinkRecord>& getLinks() const { return links; }

    virtual QString getIdentifier() const;
    virtual QString getLabel() const;
    virtual QString getDescription() const;
    virtual void setIdentifier(const QString& identifier);
    virtual void setLabel(const QString& label);
    // Removes the node from the graph content as an undoable edit.
    virtual void removeNode(NodeController* controller, bool withLinks) = 0;
    virtual AttributesController* getAttributesController() const;
    virtual void clearRecentNodes();

    boost::signals2::signal<void(unsigned int)> nodeAddedSignal;
    boost::signals2::signal<void(unsigned int)> nodeRemovedSignal;
    boost::signals2::signal<void(unsigned long long)> linkCreatedSignal;
    boost::signals2::signal<void(unsigned long long)> linkDeletedSignal;
    boost::signals2::signal<void()> graphIdentifierChangedSignal;
    boost::signals2::signal<void()> graphLabelChangedSignal;
    boost::signals2::signal<void()> graphDescriptionChangedSignal;
    boost::signals2::signal<void()> graphChangedSignal;

    // True from the start of the destructor: the node controllers then go without telling
    // one another (nothing is left to follow an invalidation).
    bool isBeingDestroyed() const { return beingDestroyed; }

protected:
    GraphController();

    // A negative or too large position appends.
    void insertNodeController(NodeController* controller, int position);
    // Takes the controller out of the list and of the recent ones (the node manager must
    // never receive a deleted controller); the caller deletes it.
    void removeNodeController(NodeController* controller);
    const QList<NodeController*>& getRecentNodes() const { return recentNodes; }

    // Makes a link for each connection of the list and follows the list from then on.
    // Without a context (construction) the node controllers are not told of the links.
    void addConnections(Data::ModificationContext* context, const Data::ContainerList<QLMData::Content::Connection>& list,
                        unsigned int nodeUid);
    // Drops the links of a list that leaves the graph with its node, and stops following
    // it, so that the list can be added again when the node comes back (undo).
    void removeConnections(Data::ModificationContext* context, const Data::ContainerList<QLMData::Content::Connection>& list);
    // Each node controller's signal into the graph's, ended before the node controllers go.
    using NodeSignals = std::unordered_map<const NodeController*, boost::signals2::scoped_connection>;
    // Applies a node list's edit script to the mirror of its node controllers: make(node)
    // builds the controller of an inserted node, watch(controller) connects its signal; a
    // removed one leaves with its links and is deleted after the dispatch. The links of new
    // nodes are added once the whole batch has controllers (NodeControllerMirror.h).
    template <class Node, class Controller, class Make, class Watch>
    void mirrorNodeControllers(Data::ModificationContext* context, const Data::IndexChangeList& script,
                               const Data::ContainerList<Node>& nodes, std::list<Controller*>& mirror,
                               NodeSignals& watched, Make&& make, Watch&& watch);
    void onConnectionAdded(const ConnectionListBox& list, Data::ModificationContext* context, unsigned int key);
    void onConnectionRemoved(const ConnectionListBox& list, Data::ModificationContext* context, unsigned int key);
    void onConnectionChanged(const ConnectionListBox& list, const Data::DataMessage& message,
                             const ConnectionDataInfo& previous, const ConnectionDataInfo& current, unsigned int key);

private:
    using ConnectionList = ConnectionsListener::ConnectionList;
    void connectionAdded(ConnectionList& list, Data::ModificationContext& context, unsigned int id) override;
    void connectionRemoved(ConnectionList& list, Data::ModificationContext& context, unsigned int id) override;
    void connectionChanged(ConnectionList& list, const Data::DataMessage& message, const ConnectionDataInfo& previous,
                           const ConnectionDataInfo& current, unsigned int id) override;
    std::list<LinkRecord>::iterator findRecord(const ConnectionListBox& list, unsigned int key);
    unsigned long long positionOf(std::list<LinkRecord>::const_iterator record) const;
    void setDisplayType(Data::ModificationContext& context, const LinkRecord& record);

    QList<NodeController*> nodeControllers;
    // The first controller of each uid, rebuilt on the first lookup after the list or a
    // node's uid changed; a miss scans the list (a dangling reference).
    mutable std::unordered_map<unsigned int, NodeController*> firstByUid;
    mutable bool uidIndexStale = true;
    std::list<LinkRecord> links;
    QList<NodeController*> recentNodes;
    std::vector<boost::signals2::scoped_connection> slotConnections;
    // The lists whose listener tells this controller as its receiver, untold when it goes.
    std::vector<ConnectionListBox> receivedLists;
    bool beingDestroyed = false;
};

} // namespace Zelk::QLMDataControl
