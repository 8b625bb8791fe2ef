#pragma once

#include "data/listener/Listener.h"
#include "qlm/content/Graph.h"

#include <QString>

#include <memory>

namespace Zelk::QLMDataControl {

// The least of the graph controllers: the graph and its identifier. The compositing-graph
// controller builds on it.
class GraphController
{
public:
    explicit GraphController(const Data::DataPointerBox<QLMData::Content::Graph>& graph)
        : graph(graph)
    {
    }
    virtual ~GraphController() = default;

    const Data::DataPointerBox<QLMData::Content::Graph>& getGraph() const { return graph; }
    virtual QString getIdentifier() const { return QString::fromStdString(graph->identifier.value()); }

private:
    Data::DataPointerBox<QLMData::Content::Graph> graph;
};

class CompGraphController : public GraphController
{
public:
    using GraphController::GraphController;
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
