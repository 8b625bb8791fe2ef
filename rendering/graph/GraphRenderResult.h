#pragma once
// What one request of a render job produced, delivered on the main thread.

#include "data/object/NodeInstancePath.h"
#include "rendering/EngineEvents.h"

#include <QList>
#include <QMetaType>
#include <QSharedPointer>

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace Dyx::DataRendering {

class GraphRenderRequest;

// What one request of a render job produced, delivered on the main thread.
struct GraphRenderResult
{
    using TSPtr = QSharedPointer<GraphRenderResult>;

    struct Output
    {
        // The object the output shows (its node, the instance nodes leading to it); null for an
        // engine output that no target describes.
        std::shared_ptr<Zelk::Data::NodeInstancePath> locator;
        OutputValue value;
    };

    QSharedPointer<GraphRenderRequest> request;
    Zelk::Data::NodeInstancePath path;
    // Values answered from valid render caches first, then rendered values in completion order.
    QList<Output> outputs;
    // Engine seconds per node uid, when the render collected timings.
    std::unordered_map<std::uint32_t, float> nodeSeconds;
};

} // namespace Dyx::DataRendering

Q_DECLARE_METATYPE(Dyx::DataRendering::GraphRenderResult::TSPtr)
