/*
 * Writes, removes and reroutes links so that a disabled node is bypassed. An input's regular
 * connection names the source it really reads, while its GUI connection keeps the link to a
 * disabled node as it was drawn. The routings of a disabled node say which input each output
 * forwards. Changing one link also repairs the regular connections of nodes that read through a
 * disabled one, and disabling or enabling a node converts the links downstream of it. Node views
 * are collected anew in each call, so no state is kept between calls.
 */
#include "control/qlm/connections/NodeConnections.h"

#include "data/modification/ModificationContext.h"
#include "package/content/graphs/CompNode.h"

#include <algorithm>

namespace Zelk::QLMDataControl {

using QLMData::Content::Connection;
using QLMData::Content::ConnectionList;
using QLMData::Content::GUIConnectionList;
using QLMData::Content::Node;
using QLMData::Content::Routing;
using QLMData::Content::RoutingList;

namespace {

// A node's link lists, rebuilt at each call.
struct NodeInfo
{
    Node* node = nullptr;
    unsigned int uid = 0;
    // Points into the node, so it is set for each collected node; the next two stay null for a
    // node without such a list.
    ConnectionList* connections = nullptr;
    GUIConnectionList* guiConnections = nullptr;
    RoutingList* internalRouting = nullptr;

    // Reads the node each time, so a view collected before the flag was changed still answers
    // correctly.
    bool isDisabled() const { return node->disabled.value() != 0; }
};

// Where a downstream input must read instead: the source behind a forwarded output.
struct LinkSource
{
    bool found = false;
    // The bypassed node's output that forwards the link; 0 when the routing or link names no
    // particular output.
    unsigned int routedOutput = 0;
    unsigned int nodeUid = 0;
    unsigned int outputUid = 0;
};

// Copies the pointers, so callers can add to or erase from the list while they walk the result. A
// null list gives an empty result.
template <class T, class List>
std::vector<T*> itemsOf(const List* list)
{
    std::vector<T*> items;
    if (list)
        for (Data::BaseObject* child : *list)
            items.push_back(static_cast<T*>(child));
    return items;
}

NodeInfo collectNodeInfos(Node* node)
{
    NodeInfo info;
    info.node = node;
    info.uid = node->uid.value();
    info.connections = &node->connections;
    // The GUI and routing lists are looked up among the children by type, and the first of each
    // type is taken. Returning false lets the walk go on to the next child.
    node->forEachChild([&info](Data::BaseObject* child) {
        if (!info.guiConnections)
            info.guiConnections = dynamic_cast<GUIConnectionList*>(child);
        if (!info.internalRouting)
            info.internalRouting = dynamic_cast<RoutingList*>(child);
        return false;
    });
    return info;
}

std::vector<NodeInfo> collectNodes(Data::BaseObject* nodeList)
{
    std::vector<NodeInfo> nodes;
    if (nodeList)
        nodeList->forEachChild([&nodes](Data::BaseObject* child) {
            if (auto* node = dynamic_cast<Node*>(child))
                nodes.push_back(collectNodeInfos(node));
            return false;
        });
    return nodes;
}

// The result points into the vector and is good only as long as the vector lives unchanged.
const NodeInfo* findNode(const std::vector<NodeInfo>& nodes, unsigned int uid)
{
    const auto found = std::find_if(nodes.begin(), nodes.end(), [uid](const NodeInfo& node) { return node.uid == uid; });
    return found == nodes.end() ? nullptr : &*found;
}

Connection* findIn(const Data::ContainerList<Connection>* list, const std::string& entry)
{
    for (Connection* connection : itemsOf<Connection>(list))
        if (connection->identifier.value() == entry)
            return connection;
    return nullptr;
}

Connection* findGuiConnection(const NodeInfo& node, const std::string& entry)
{
    return findIn(node.guiConnections, entry);
}

Connection* findRegularConnection(const NodeInfo& node, const std::string& entry)
{
    return findIn(node.connections, entry);
}

// The GUI connection wins when an input has both, since it names the node the input was linked to
// and not the one behind the bypass.
Connection* findConnection(const NodeInfo& node, const std::string& entry)
{
    Connection* gui = findGuiConnection(node, entry);
    return gui ? gui : findRegularConnection(node, entry);
}

// Output uid 0 stands for no particular output and takes the first routing.
Routing* findRouting(const NodeInfo& node, unsigned int outputUid)
{
    for (Routing* routing : itemsOf<Routing>(node.internalRouting))
        if (outputUid == 0 || routing->output.value() == outputUid)
            return routing;
    return nullptr;
}

bool isGuiConnection(const Connection* connection)
{
    return dynamic_cast<const GUIConnectionList*>(connection->parent()) != nullptr;
}

// Uses the regular connection because it already names the source behind any further disabled
// nodes. If output 2 forwards input "a" and "a" reads output 1 of node 3, the result is routed
// output 2 with source (3, 1).
LinkSource resolveRouting(const NodeInfo& node, const Routing* routing)
{
    if (!routing)
        return {};
    const Connection* regular = findRegularConnection(node, routing->input.value());
    if (!regular)
        return {};
    return {true, routing->output.value(), regular->connRef.value(), regular->connRefOutput.value()};
}

// Tells what a connection contributes to the bypass of its own node. A regular connection is
// itself the source; for a GUI connection the regular one of the same input is used. Not found
// when no routing forwards this input.
LinkSource resolveConnection(const NodeInfo& node, const Connection* connection)
{
    for (Routing* routing : itemsOf<Routing>(node.internalRouting)) {
        if (routing->input.value() != connection->identifier.value())
            continue;
        if (!isGuiConnection(connection))
            return {true, routing->output.value(), connection->connRef.value(), connection->connRefOutput.value()};
        return resolveRouting(node, routing);
    }
    return {};
}

// Follows a connection upstream through disabled nodes until it names stopUid (or, with
// stopUid 0, an enabled node); null when the chain breaks. A cycle of disabled nodes
// breaks the chain too.
Connection* traceSource(const std::vector<NodeInfo>& nodes, Connection* connection, unsigned int stopUid)
{
    // An unbroken chain passes each node at most once, so more steps than nodes can only mean a
    // cycle.
    for (std::size_t steps = 0; steps <= nodes.size(); ++steps) {
        // Tested before the look at the source's state, because the node to stop at may itself be
        // disabled.
        if (stopUid != 0 && connection->connRef.value() == stopUid)
            return connection;
        const NodeInfo* source = findNode(nodes, connection->connRef.value());
        if (!source)
            return nullptr;
        if (!source->isDisabled())
            return connection;
        // The source is disabled: go on from the input that it forwards to the output being read.
        const Routing* routing = findRouting(*source, connection->connRefOutput.value());
        if (!routing)
            return nullptr;
        connection = findConnection(*source, routing->input.value());
        if (!connection)
            return nullptr;
    }
    return nullptr;
}

Connection* newConnection(const std::string& entry, unsigned int nodeUid, unsigned int outputUid)
{
    auto* connection = new Connection;
    connection->identifier.setValueWithoutHistory(entry);
    connection->connRef.setValueWithoutHistory(nodeUid);
    connection->connRefOutput.setValueWithoutHistory(outputUid);
    return connection;
}

// Takes care of the new connection in both cases: the list keeps it, or it is deleted when there
// is no list or the list refuses it.
void append(Data::ModificationContext& context, Data::ContainerList<Connection>* list, const std::string& entry,
            unsigned int nodeUid, unsigned int outputUid)
{
    Connection* connection = newConnection(entry, nodeUid, outputUid);
    if (!list || !list->pushBack(context, connection))
        delete connection;
}

// The downstream GUI connections that reach the node through its bypass for output L.
template <class Visit>
void forEachRoutedDownstream(const std::vector<NodeInfo>& nodes, const NodeInfo& node, const LinkSource& source,
                             Visit&& visit)
{
    // Without a particular output there is nothing to match the downstream links against.
    if (source.routedOutput == 0)
        return;
    for (const NodeInfo& downstream : nodes)
        for (Connection* gui : itemsOf<Connection>(downstream.guiConnections)) {
            // With a stop uid the trace may also end at an enabled node on another path, hence the
            // second test on the uid.
            const Connection* traced = traceSource(nodes, gui, node.uid);
            if (!traced || traced->connRef.value() != node.uid)
                continue;
            const unsigned int output = traced->connRefOutput.value();
            // A link that names output 0 reads whichever output is forwarded, so it is visited
            // too.
            if (output == 0 || output == source.routedOutput)
                visit(downstream, gui);
        }
}

Data::BaseObject* nodeListOf(const Node* node)
{
    return node->parent();
}

} // namespace

// One entry per linked input as the user sees it: GUI connections first, then the regular ones
// whose input has no GUI connection. GUI "a" with regular "a" and "b" gives GUI "a" and regular
// "b". The node must not be null; the vector is the caller's own and does not follow later edits.
std::vector<Connection*> getNodeInputInfos(Node* node)
{
    const NodeInfo info = collectNodeInfos(node);
    const std::vector<Connection*> gui = itemsOf<Connection>(info.guiConnections);
    std::vector<Connection*> result;
    result.reserve(gui.size() + info.connections->size());
    result.insert(result.end(), gui.begin(), gui.end());
    for (Connection* connection : itemsOf<Connection>(info.connections)) {
        const std::string& entry = connection->identifier.value();
        if (std::none_of(gui.begin(), gui.end(), [&entry](const Connection* g) { return g->identifier.value() == entry; }))
            result.push_back(connection);
    }
    return result;
}

bool hasGuiConnectionList(const Node* node)
{
    // The const_cast only serves the shared collector, which reads the node without changing it.
    return collectNodeInfos(const_cast<Node*>(node)).guiConnections != nullptr;
}

GUIConnectionList* getGuiConnectionList(Node* node)
{
    return node ? collectNodeInfos(node).guiConnections : nullptr;
}

RoutingList* getRoutingList(Node* node)
{
    return node ? collectNodeInfos(node).internalRouting : nullptr;
}

Connection* findInputConnection(Node* node, const std::string& entry)
{
    return findConnection(collectNodeInfos(node), entry);
}

// Links an input to a source and replaces what was there. Between two enabled nodes this is one
// regular connection. A disabled source gets a GUI connection to itself and a regular one to the
// source behind it.
void writeLink(Data::ModificationContext& context, Node* inputNode, const std::string& entry, unsigned int sourceNodeUid,
               unsigned int sourceOutputUid)
{
    NodeInfo input = collectNodeInfos(inputNode);
    // Removed through removeConnection, so that downstream inputs fed by the old link through a
    // bypass lose it too. This comes before the source is looked up, so an unknown source uid
    // leaves the input unlinked.
    if (Connection* old = findConnection(input, entry))
        removeConnection(context, old);
    const std::vector<NodeInfo> nodes = collectNodes(nodeListOf(inputNode));
    const NodeInfo* source = findNode(nodes, sourceNodeUid);
    if (!source)
        return;
    if (!input.isDisabled() && !source->isDisabled()) {
        append(context, input.connections, entry, sourceNodeUid, sourceOutputUid);
        return;
    }
    Connection* added = nullptr;
    if (source->isDisabled() && input.guiConnections) {
        append(context, input.guiConnections, entry, sourceNodeUid, sourceOutputUid);
        added = findGuiConnection(input, entry);
    }
    // Suppose node 5 is disabled and forwards output 2 from an input that reads (3, 1). Linking to
    // (5, 2) then writes the GUI connection (5, 2) and the regular connection (3, 1). Without a
    // matching routing only the GUI connection is written.
    const LinkSource effective = source->isDisabled()
        ? resolveRouting(*source, findRouting(*source, sourceOutputUid))
        : LinkSource{true, sourceOutputUid, sourceNodeUid, sourceOutputUid};
    if (effective.found) {
        append(context, input.connections, entry, effective.nodeUid, effective.outputUid);
        added = findRegularConnection(input, entry);
    }
    if (!added)
        return;
    // Found only when the input's own node has a routing for this input, that is, when the node
    // passes the new link on to others.
    const LinkSource bypass = resolveConnection(input, added);
    if (!bypass.found)
        return;
    // The input node is bypassed itself: what it forwards now comes from the new source.
    forEachRoutedDownstream(nodes, input, bypass, [&](const NodeInfo& downstream, const Connection* gui) {
        // The downstream GUI connection stays as drawn; only the regular one is replaced, so that
        // the input has one effective source.
        if (Connection* stale = findRegularConnection(downstream, gui->identifier.value()))
            downstream.connections->erase(context, stale);
        append(context, downstream.connections, gui->identifier.value(), bypass.nodeUid, bypass.outputUid);
    });
}

// Accepts null and a connection that has already left the data tree, so callers may go through a
// list collected earlier in which one removal took others along.
void removeConnection(Data::ModificationContext& context, Connection* connection)
{
    if (!connection || !connection->isInDataTree())
        return;
    auto* owner = dynamic_cast<Node*>(connection->parent() ? connection->parent()->parent() : nullptr);
    if (!owner)
        return;
    const NodeInfo node = collectNodeInfos(owner);
    // Must run before the connection is erased: both the bypass and the trace from the downstream
    // nodes are worked out from links that still exist.
    if (node.isDisabled()) {
        const LinkSource bypass = resolveConnection(node, connection);
        if (bypass.found)
            forEachRoutedDownstream(collectNodes(nodeListOf(owner)), node, bypass,
                                    [&](const NodeInfo& downstream, const Connection* gui) {
                                        if (Connection* fed = findRegularConnection(downstream, gui->identifier.value()))
                                            downstream.connections->erase(context, fed);
                                    });
    }
    // The regular connection of the same input was derived from the GUI one and goes with it. It
    // is erased first, while the GUI connection can still give the identifier.
    if (isGuiConnection(connection)) {
        if (Connection* regular = findRegularConnection(node, connection->identifier.value()))
            node.connections->erase(context, regular);
        node.guiConnections->erase(context, connection);
    } else {
        node.connections->erase(context, connection);
    }
}

// Turns each link that reads this node into a GUI connection, plus a regular one to the forwarded
// source if there is one. With output 1 routed from input "in", which reads (3, 2), a downstream
// link to (7, 1) of this node 7 becomes GUI (7, 1) and regular (3, 2). Does nothing to a node
// already disabled.
void disableNode(Data::ModificationContext& context, Node* node, const std::vector<RoutingSpec>& routings)
{
    const NodeInfo info = collectNodeInfos(node);
    if (info.isDisabled())
        return;
    node->disabled.setValue(context, 1u);
    std::vector<LinkSource> forwards;
    for (const RoutingSpec& spec : routings) {
        if (info.internalRouting) {
            auto* routing = new Routing;
            routing->input.setValueWithoutHistory(spec.input);
            routing->output.setValueWithoutHistory(spec.output);
            if (!info.internalRouting->pushBack(context, routing))
                delete routing;
        }
        // An input without a regular connection has nothing to forward, so its outputs leave the
        // downstream inputs without a source.
        if (const Connection* fed = findRegularConnection(info, spec.input))
            forwards.push_back({true, spec.output, fed->connRef.value(), fed->connRefOutput.value()});
    }
    for (const NodeInfo& downstream : collectNodes(nodeListOf(node))) {
        for (Connection* regular : itemsOf<Connection>(downstream.connections)) {
            if (regular->connRef.value() != info.uid)
                continue;
            const unsigned int output = regular->connRefOutput.value();
            const std::string entry = regular->identifier.value();
            // A link to output 0 takes the first forward that names an output.
            const auto forward = std::find_if(forwards.begin(), forwards.end(), [output](const LinkSource& f) {
                return f.routedOutput != 0 && (output == 0 || output == f.routedOutput);
            });
            if (forward != forwards.end())
                append(context, downstream.connections, entry, forward->nodeUid, forward->outputUid);
            // An existing GUI connection means that the input was drawn to another disabled node
            // and reads this one only through it, so it is kept.
            if (!findGuiConnection(downstream, entry))
                append(context, downstream.guiConnections, entry, info.uid, output);
            // Erased last, after its values have been used. The walk goes over a copied vector, so
            // the connection appended above is not visited.
            downstream.connections->erase(context, regular);
        }
    }
}

// The reverse of disableNode: inputs that reach this node through their GUI connection read it
// directly again. Does nothing to a node that is already enabled.
void enableNode(Data::ModificationContext& context, Node* node)
{
    const NodeInfo info = collectNodeInfos(node);
    if (!info.isDisabled())
        return;
    node->disabled.setValue(context, 0u);
    const std::vector<NodeInfo> nodes = collectNodes(nodeListOf(node));
    for (const NodeInfo& downstream : nodes)
        for (Connection* gui : itemsOf<Connection>(downstream.guiConnections)) {
            // Stops at this node even when other disabled nodes lie between, and gives the
            // connection that names it, whose output uid the new link needs.
            const Connection* traced = traceSource(nodes, gui, info.uid);
            if (!traced || traced->connRef.value() != info.uid)
                continue;
            const std::string entry = gui->identifier.value();
            if (Connection* stale = findRegularConnection(downstream, entry))
                downstream.connections->erase(context, stale);
            append(context, downstream.connections, entry, info.uid, traced->connRefOutput.value());
            // A GUI connection straight to this node now says the same as the regular one and
            // goes. One that passes through another disabled node still shows what was drawn and
            // stays.
            if (traced == gui)
                downstream.guiConnections->erase(context, gui);
        }
    // Routings matter only while the node is disabled; cleared here, they do not add up with those
    // of the next disableNode.
    if (info.internalRouting)
        info.internalRouting->clear(context);
}

// Empties only this node's own lists. Unlike removeConnection it repairs nothing downstream and
// takes no modification.
void clearConnectionsWithoutHistory(Node* node)
{
    const NodeInfo info = collectNodeInfos(node);
    info.connections->clearWithoutHistory();
    if (info.guiConnections)
        info.guiConnections->clearWithoutHistory();
}

} // namespace Zelk::QLMDataControl
