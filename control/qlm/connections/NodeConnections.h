#pragma once
// The connections of compositing nodes: visible links, routings and the bypass of disabled nodes.

#include "package/content/graphs/Node.h"

namespace Zelk::QLMData::Content {
struct RoutingList;
}

#include <string>
#include <vector>

namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::QLMDataControl {

// Links live in the content: a Connection held by the node that receives it. A disabled
// compositing node is bypassed: the regular connections downstream point past it, while a
// GUI connection keeps the link as the user drew it, and the node's routings say which of
// its inputs stands in for which output. Every edit here runs in the caller's modification.

// An input of a disabled node that stands in for one of its outputs.
struct RoutingSpec
{
    std::string input;
    unsigned int output = 0;
};

// The node's visible connections: GUI connections first, then the regular connections
// whose input has no GUI connection.
std::vector<QLMData::Content::Connection*> getNodeInputInfos(QLMData::Content::Node* node);
// Whether the node keeps a GUI connection list (compositing nodes).
bool hasGuiConnectionList(const QLMData::Content::Node* node);
// The node's GUI connection list and internal routings (compositing nodes); null otherwise.
QLMData::Content::GUIConnectionList* getGuiConnectionList(QLMData::Content::Node* node);
QLMData::Content::RoutingList* getRoutingList(QLMData::Content::Node* node);
// The connection feeding the input, the GUI one when there is one; null when none.
QLMData::Content::Connection* findInputConnection(QLMData::Content::Node* node, const std::string& entry);

// Makes the input read from the output of the source node (replacing its old link); a
// source uid no node of the graph has only removes the old link.
void writeLink(Data::ModificationContext& context, QLMData::Content::Node* inputNode, const std::string& entry,
               unsigned int sourceNodeUid, unsigned int sourceOutputUid);
// Removes one connection with the regular connections that stood for it; nothing when it
// is no longer in the data tree.
void removeConnection(Data::ModificationContext& context, QLMData::Content::Connection* connection);
void disableNode(Data::ModificationContext& context, QLMData::Content::Node* node,
                 const std::vector<RoutingSpec>& routings);
void enableNode(Data::ModificationContext& context, QLMData::Content::Node* node);
void clearConnectionsWithoutHistory(QLMData::Content::Node* node);

} // namespace Zelk::QLMDataControl
