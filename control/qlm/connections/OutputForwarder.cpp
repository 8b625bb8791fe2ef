/*
 * Finds which node and output deliver the data of one watched output. The answer is cached as a
 * node and output uid: a change of the watched node's disabled flag or connections runs update(),
 * which asks sourceOf for a pair of uids, looks that node up among the siblings and signals only
 * when the cached pair changed. Any step that fails falls back to the watched output itself.
 */
#include "control/qlm/connections/OutputForwarder.h"

#include "package/content/graphs/CompNode.h"
#include "control/qlm/connections/NodeConnections.h"

#include <optional>
#include <utility>

namespace Zelk::QLMDataControl::DisableNodeHelper {

using namespace QLMData::Content;

namespace {

// (node uid, output uid) that feeds the output: the node's own while it is enabled, the
// link into its routed input while it is disabled; none without routing or link.
std::optional<std::pair<unsigned int, unsigned int>> sourceOf(Node& node, unsigned int outputUid)
{
    if (node.disabled.value() == 0)
        return std::pair(node.uid.value(), outputUid);
    const RoutingList* routings = getRoutingList(&node);
    if (!routings)
        return std::nullopt;
    const Routing* routing = nullptr;
    for (const Data::BaseObject* child : *routings) {
        const auto* candidate = static_cast<const Routing*>(child);
        // Output uid 0 matches whichever routing comes first. With a routing from input "a" to
        // output 7 and a connection "a" reading output 3 of node 12, asking for output 7 gives
        // (12, 3).
        if (outputUid == 0 || candidate->output.value() == outputUid) {
            routing = candidate;
            break;
        }
    }
    if (!routing)
        return std::nullopt;
    for (const Data::BaseObject* child : node.connections) {
        const auto* connection = static_cast<const Connection*>(child);
        if (connection->identifier.value() == routing->input.value())
            return std::pair(connection->connRef.value(), connection->connRefOutput.value());
    }
    return std::nullopt;
}

} // namespace

OutputForwarder::OutputForwarder(const NodeBox& watched, unsigned int uid)
    : node(watched)
    , forwardedNode(watched)
    , outputUid(uid)
    , forwardedOutputUid(watched ? uid : 0)
{
    if (!node)
        return;
    node->disabled.addListener(&listener);
    node->connections.addListener(&listener);
    listener.connect([this](const Data::DataMessage&) {
        if (update())
            Q_EMIT forwardedOutputChanged();
    });
    // The first result is computed without a signal, since nothing can be connected to this object
    // yet.
    update();
}

OutputForwarder::~OutputForwarder() = default;

OutputForwarder::ForwardedOutput OutputForwarder::getForwardedOutput() const
{
    return {forwardedNode, forwardedOutputUid};
}

bool OutputForwarder::update()
{
    // Outside the data tree there are no siblings to search, so the last result is kept.
    if (!node || !node->isInDataTree())
        return false;
    const std::optional<std::pair<unsigned int, unsigned int>> source = sourceOf(*node, outputUid);
    if (!source || source->first == node->uid.value())
        return resetToOwnOutput();
    // Uids are resolved in the list holding the watched node. Only one step is followed: the
    // disabled flag of the node found is not looked at.
    Node* found = nullptr;
    if (const auto* nodes = dynamic_cast<const Data::ContainerListBase*>(node->parent()))
        for (Data::BaseObject* child : *nodes)
            if (auto* candidate = dynamic_cast<Node*>(child); candidate && candidate->uid.value() == source->first) {
                found = candidate;
                break;
            }
    if (!found)
        return resetToOwnOutput();
    if (found == forwardedNode.get() && source->second == forwardedOutputUid)
        return false;
    forwardedNode = NodeBox(found);
    forwardedOutputUid = source->second;
    return true;
}

bool OutputForwarder::resetToOwnOutput()
{
    // Comparing the node is enough: update() never stores the watched node with another output
    // uid. With a null node both boxes are null, so nothing changes.
    if (forwardedNode.get() == node.get())
        return false;
    forwardedNode = node;
    forwardedOutputUid = outputUid;
    return true;
}

} // namespace Zelk::QLMDataControl::DisableNodeHelper
