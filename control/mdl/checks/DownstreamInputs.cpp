/*
 * Follows a node's output links to the node inputs they reach. Both public functions share one
 * walk, which passes through dot nodes and stops at any other node; they differ in whether a node
 * fed through several inputs is listed again.
 */
#include "control/mdl/checks/DownstreamInputs.h"

#include "control/mdl/nodes/MDLGraphNodeControllerPassthrough.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <list>
#include <unordered_set>

namespace Dyx::MDLDataControl {

namespace {

void appendLinkedInputs(Zelk::QLMDataControl::OutputConnectorController* output, std::list<DownstreamInput>& queue)
{
    for (Zelk::QLMDataControl::ConnectorController* input : output->getConnectedConnectors())
        if (auto* node = dynamic_cast<MDLGraphNodeController*>(input->getOwner()))
            queue.push_back({node, input->getIdentifier()});
}

// Breadth first through the links; a dot node is expanded once. With eachInput false a node
// is reported once, with the first input met.
std::vector<DownstreamInput> walkDownstream(Zelk::QLMDataControl::BaseNodeController* node, bool eachInput)
{
    // If a node feeds a dot that leads to inputs x and y of one node, eachInput false reports x
    // alone and true reports both.
    std::vector<DownstreamInput> result;
    if (!node)
        return result;
    std::list<DownstreamInput> queue;
    for (Zelk::QLMDataControl::OutputConnectorController* output : node->getOutputConnectors())
        appendLinkedInputs(output, queue);
    std::unordered_set<const MDLGraphNodeController*> taken;
    while (!queue.empty()) {
        DownstreamInput record = std::move(queue.front());
        queue.pop_front();
        const bool dot = dynamic_cast<MDLGraphNodeControllerPassthrough*>(record.node) != nullptr;
        // The insert must come first in the condition, so that each node taken from the queue is
        // recorded. A dot met again is skipped in both modes, which also ends a ring of dots.
        if (!taken.insert(record.node).second && (dot || !eachInput))
            continue;
        if (dot) {
            // A dot is followed through its first output; without outputs it leads nowhere.
            if (!record.node->getOutputConnectors().isEmpty())
                appendLinkedInputs(record.node->getOutputConnectors().front(), queue);
            continue;
        }
        result.push_back(std::move(record));
    }
    return result;
}

} // namespace

std::vector<DownstreamInput> getDownstreamInputs(Zelk::QLMDataControl::BaseNodeController* node)
{
    return walkDownstream(node, false);
}

std::vector<DownstreamInput> getLinkedInputs(Zelk::QLMDataControl::BaseNodeController* node)
{
    return walkDownstream(node, true);
}

} // namespace Dyx::MDLDataControl
