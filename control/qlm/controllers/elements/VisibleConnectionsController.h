#pragma once
// The links one node receives as the user sees them, GUI connections first.

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "package/content/graphs/Node.h"
#include "control/qlm/connections/NodeConnections.h"

#include <QObject>

#include <vector>

namespace Zelk::QLMDataControl {

using ConnectionBox = Data::DataPointerBox<QLMData::Content::Connection>;

// The links one node receives as the user sees them: its GUI connections, and its regular
// connections for inputs without a GUI connection (a link rerouted past a disabled node
// upstream stays hidden behind the drawn one). Tells additions, removals, every change of
// the lists, and the node being disabled or enabled.
class VisibleConnectionsController : public QObject
{
    Q_OBJECT

public:
    explicit VisibleConnectionsController(QLMData::Content::Node* node);
    ~VisibleConnectionsController() override;

    // GUI connections first, then the regular connections whose input has no GUI one.
    std::vector<QLMData::Content::Connection*> getConnections() const;
    bool isDisabled() const;
    // The node's routings while it is disabled; empty for an enabled node or one without
    // a GUI connection list.
    std::vector<RoutingSpec> getRoutings() const;

signals:
    void connectionAddedSignal(const Zelk::QLMData::Content::Connection* connection);
    void connectionRemovedSignal(Zelk::QLMDataControl::ConnectionBox connection);
    // Once per message on either list, whatever it holds.
    void connectionsChangedSignal();
    void disabledChangedSignal(bool disabled);

private:
    void onConnectionsMessage(const Data::DataMessage& message);

    Data::DataPointerBox<QLMData::Content::Node> node;
    Data::DataPointerBox<QLMData::Content::ConnectionList> connections;
    Data::DataPointerBox<QLMData::Content::GUIConnectionList> guiConnections;
    Data::ListenerBridge<9, Data::ChildModified | Data::Inserted | Data::Removed> connectionsListener;
    Data::ListenerBridge<9, Data::ValueChanged> disabledListener;
};

} // namespace Zelk::QLMDataControl
