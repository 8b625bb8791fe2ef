/*
 * Merges the two link lists of one node into what the user sees and reports their changes as Qt
 * signals. One listener serves both lists: onConnectionsMessage sorts the items of a message into
 * additions and removals, then emits one general change signal. A second listener reports the
 * disabled value. The getters keep no copy but read the node anew on each call, and give empty or
 * false results when the node box is empty.
 */
#include "control/qlm/controllers/elements/VisibleConnectionsController.h"

#include "data/modification/ModificationItem.h"
#include "package/content/graphs/CompNode.h"

#include <algorithm>

namespace Zelk::QLMDataControl {

using QLMData::Content::Connection;
using QLMData::Content::GUIConnectionList;

VisibleConnectionsController::VisibleConnectionsController(QLMData::Content::Node* watched)
    : node(watched)
    , connections(&watched->connections)
    , guiConnections(getGuiConnectionList(watched))
{
    connectionsListener.connect(this, &VisibleConnectionsController::onConnectionsMessage);
    disabledListener.connect([this](const Data::DataMessage&) { emit disabledChangedSignal(isDisabled()); });
    watched->connections.addListener(&connectionsListener);
    // A node without a GUI connection list is followed through its regular list alone.
    if (guiConnections)
        guiConnections->addListener(&connectionsListener);
    watched->disabled.addListener(&disabledListener);
}

VisibleConnectionsController::~VisibleConnectionsController() = default;

void VisibleConnectionsController::onConnectionsMessage(const Data::DataMessage& message)
{
    const Data::BaseObject* list = message.object.get();
    for (const Data::ModificationItem* item : message.items) {
        // Changes recorded inside a connection reach the list too: they are no additions.
        if (item->object != list)
            continue;
        auto* connection = dynamic_cast<Connection*>(item->child);
        if (!connection)
            continue;
        if (item->kind == Data::ModificationItem::ChildInserted) {
            if (!connection->isInDataTree())
                continue;
            // Both lists share this handler, so the parent tells which one took the link. A
            // regular link with identifier "a" is held back while the GUI list has an "a" too; a
            // GUI link is announced at once.
            const bool drawn = dynamic_cast<const GUIConnectionList*>(connection->parent()) != nullptr;
            const std::string& entry = connection->identifier.value();
            const bool hidden = !drawn && guiConnections &&
                std::any_of(guiConnections->begin(), guiConnections->end(), [&entry](const Data::BaseObject* other) {
                    return static_cast<const Connection*>(other)->identifier.value() == entry;
                });
            if (!hidden)
                emit connectionAddedSignal(connection);
        } else if (item->kind == Data::ModificationItem::ChildRemoved) {
            // Removals are not filtered: a regular link hidden behind a GUI one is reported too,
            // so receivers must cope with links they were not told of.
            emit connectionRemovedSignal(ConnectionBox(connection));
        }
    }
    emit connectionsChangedSignal();
}

std::vector<Connection*> VisibleConnectionsController::getConnections() const
{
    return node ? getNodeInputInfos(node.get()) : std::vector<Connection*>();
}

bool VisibleConnectionsController::isDisabled() const
{
    return node && node->disabled.value() == 1;
}

std::vector<RoutingSpec> VisibleConnectionsController::getRoutings() const
{
    std::vector<RoutingSpec> routings;
    // An empty node box reads as not disabled, so the node is not null past this check.
    if (!guiConnections || !isDisabled())
        return routings;
    const QLMData::Content::RoutingList* list = getRoutingList(node.get());
    if (!list)
        return routings;
    routings.reserve(list->size());
    for (const Data::BaseObject* child : *list) {
        const auto* routing = static_cast<const QLMData::Content::Routing*>(child);
        routings.push_back({routing->input.value(), routing->output.value()});
    }
    return routings;
}

} // namespace Zelk::QLMDataControl
