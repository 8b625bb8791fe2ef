#pragma once

#include "data/listener/Listener.h"
#include "qlm/content/Graph.h"
#include "qlm/control/controllers/GraphController.h"

#include <QString>

#include <memory>

namespace Zelk::QLMDataControl {

// The least compositing-graph controller: its graph and identifier. It makes no node
// controllers yet, so it has no node to remove.
class CompGraphController : public GraphController
{
public:
    explicit CompGraphController(const Data::DataPointerBox<QLMData::Content::Graph>& graph)
        : graph(graph)
    {
    }

    const Data::DataPointerBox<QLMData::Content::Graph>& getGraph() const { return graph; }
    QString getIdentifier() const override
    {
        return graph ? QString::fromStdString(graph->identifier.value()) : QString();
    }
    void removeNode(NodeController*, bool) override {}

private:
    Data::DataPointerBox<QLMData::Content::Graph> graph;
};

// Owns the controller of the graph it is attached to.
class GraphControllerListener : public Data::ListenerDeaf
{
public:
    explicit GraphControllerListener(QLMData::Content::Graph* graph)
        : controller(std::make_unique<CompGraphController>(Data::DataPointerBox<QLMData::Content::Graph>(graph)))
    {
    }

    static CompGraphController* sGetCompGraphController(const Data::DataPointerBox<QLMData::Content::Graph>& graph)
    {
        for (const auto& entry : graph->listenerEntries())
            if (auto* listener = dynamic_cast<GraphControllerListener*>(entry.listener.get()))
                return listener->controller.get();
        auto* listener = new GraphControllerListener(graph.get());
        graph->addListener(listener);
        return listener->controller.get();
    }

private:
    std::unique_ptr<CompGraphController> controller;
};

} // namespace Zelk::QLMDataControl
