/*
 * Works out which connections of a node take effect, and removes one together with its GUI
 * counterparts. In both functions connections belong together when their input identifiers are
 * equal.
 */
#include "qlm/control/NodeConnections.h"

#include "data/modification/ModificationContext.h"

#include <algorithm>

namespace Zelk::QLMDataControl {

using QLMData::Content::CompNode;
using QLMData::Content::Connection;

std::vector<Connection*> getNodeInputInfos(CompNode& node)
{
    std::vector<Connection*> result;
    for (Data::BaseObject* child : node.guiConnections)
        result.push_back(static_cast<Connection*>(child));
    // Fixing the count here compares plain connections with GUI ones only: GUI {a} and plain {a,
    // b, b} give GUI a, then b twice.
    const std::size_t guiCount = result.size();
    for (Data::BaseObject* child : node.connections) {
        auto* connection = static_cast<Connection*>(child);
        const bool shadowed = std::any_of(
            result.begin(), result.begin() + static_cast<std::ptrdiff_t>(guiCount),
            [connection](const Connection* gui) { return gui->identifier.value() == connection->identifier.value(); });
        if (!shadowed)
            result.push_back(connection);
    }
    return result;
}

void removeConnection(Data::ModificationContext& context, Connection& connection)
{
    if (!connection.isInDataTree())
        return;
    // The expected nesting is node, list, connection; with another parent nothing is removed.
    auto* list = dynamic_cast<Data::ContainerListBase*>(connection.parent());
    auto* node = dynamic_cast<CompNode*>(list ? list->parent() : nullptr);
    if (!node)
        return;
    const std::string input = connection.identifier.value();
    // Collected before erasing, so that guiConnections does not change while it is being walked.
    std::vector<Data::BaseObject*> doomed{&connection};
    for (Data::BaseObject* child : node->guiConnections)
        if (child != &connection && static_cast<Connection*>(child)->identifier.value() == input)
            doomed.push_back(child);
    for (Data::BaseObject* child : doomed)
        static_cast<Data::ContainerListBase*>(child->parent())->erase(context, child);
}

} // namespace Zelk::QLMDataControl
