/*
 * Searches an MDL graph from its root node up through the connected inputs and writes a line for
 * each disabled node it meets. The search is breadth first, so lines about nodes closer to the
 * root come first.
 */
#include "control/mdl/checks/DisabledNodes.h"

#include "package/mdl/MDLGraph.h"
#include "control/mdl/checks/MDLEvaluationFailure.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <QObject>

#include <deque>
#include <unordered_set>

namespace Dyx::MDLDataControl {

QStringList findDisabledNodes(MDLGraphController* graph)
{
    QStringList lines;
    auto* root = graph ? dynamic_cast<MDLGraphNodeController*>(graph->getRootNodeController()) : nullptr;
    if (!root)
        return lines;
    // The root counts as visited from the start, so it gets no line itself, and a link cycle
    // cannot bring it back.
    std::unordered_set<const MDLGraphNodeController*> visited{root};
    std::deque<MDLGraphNodeController*> queue{root};
    while (!queue.empty()) {
        MDLGraphNodeController* node = queue.front();
        queue.pop_front();
        for (const auto* input : node->getInputConnectors()) {
            const auto* output = input->getConnectedOutput();
            auto* source = output ? dynamic_cast<MDLGraphNodeController*>(output->getOwner()) : nullptr;
            // Nodes are marked when queued, not when taken out, so one that feeds several inputs
            // is reported for the first of them alone.
            if (!source || !visited.insert(source).second)
                continue;
            queue.push_back(source);
            const auto data = source->getMDLGraphNode();
            const auto target = node->getMDLGraphNode();
            if (data && target && data->disabled.value() != 0)
                lines.append(describeNodeFailure(
                    *data, QObject::tr("is disabled, which an MDL graph does not know: it still feeds the input '%1' of "
                                       "node %2 and is written as it is")
                               .arg(QString::fromStdString(input->getIdentifier()))
                               .arg(target->uid.value())));
        }
    }
    return lines;
}

} // namespace Dyx::MDLDataControl
