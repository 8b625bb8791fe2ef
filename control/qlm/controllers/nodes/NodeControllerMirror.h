#pragma once

// GraphController::mirrorNodeControllers, the node-list synchroniser that the function-graph
// and FX-map graph controllers share; included only by their sources.

#include "control/qlm/behaviors/IndexChangeWalk.h"
#include "control/qlm/controllers/graphs/GraphController.h"
#include "control/qlm/controllers/nodes/NodeController.h"
#include "control/qlm/controllers/nodes/NodeRemoval.h"

#include <vector>

namespace Zelk::QLMDataControl {

template <class Node, class Controller, class Make, class Watch>
void GraphController::mirrorNodeControllers(Data::ModificationContext* context, const Data::IndexChangeList& script,
                                            const Data::ContainerList<Node>& nodes, std::list<Controller*>& mirror,
                                            NodeSignals& watched, Make&& make, Watch&& watch)
{
    struct Pending
    {
        ConnectionListBox list;
        unsigned int uid;
    };
    std::vector<Pending> pending;
    Data::applyIndexChangeList(
        script, nodes, mirror,
        [this, &pending, &watched, &make, &watch](Data::BaseObject* child, std::size_t) {
            auto* node = static_cast<Node*>(child);
            Controller* controller = make(node);
            insertNodeController(controller, -1);
            watched[controller] = watch(*controller);
            pending.push_back({ConnectionListBox(&node->connections), node->uid.value()});
            return controller;
        },
        nullptr,
        [this, context, &watched](Controller* controller, std::size_t) {
            if (const Data::DataPointerBox<QLMData::Content::Node> node = controller->getData())
                removeConnections(context, node->connections);
            watched.erase(controller);
            removeNodeController(controller);
            deleteNodeControllerLater(controller);
        },
        nullptr);
    // Links only once every node of the batch has its controller: a link between two new
    // nodes finds both ends.
    for (const Pending& entry : pending)
        if (entry.list)
            addConnections(context, *entry.list, entry.uid);
}

} // namespace Zelk::QLMDataControl
