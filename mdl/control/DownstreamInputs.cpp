/*
 * Finds the node inputs fed by a node's outputs, treating passthrough nodes as if the link ran
 * straight through them. A first-in, first-out queue starts with the links of every output; a
 * passthrough is replaced by the links of its first output, and other nodes go into the result in
 * the order they are reached.
 */
#include "mdl/control/DownstreamInputs.h"

#include "mdl/control/MDLGraphNodeControllerPassthrough.h"
#include "qlm/control/controllers/ConnectorControllers.h"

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

} // namespace

std::vector<DownstreamInput> getDownstreamInputs(Zelk::QLMDataControl::BaseNodeController* node)
{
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
        // A node is taken once: if it is linked through two inputs, only the input reached first
        // is listed. The same test ends the walk when passthroughs form a ring.
        if (!taken.insert(record.node).second)
            continue;
        if (dynamic_cast<MDLGraphNodeControllerPassthrough*>(record.node)) {
            if (!record.node->getOutputConnectors().isEmpty())
                appendLinkedInputs(record.node->getOutputConnectors().front(), queue);
            continue;
        }
        result.push_back(std::move(record));
    }
    return result;
}

} // namespace Dyx::MDLDataControl
