#pragma once
// What one request of a render job works on, and the rendered values waiting for their caches.

#include "data/object/NodeInstancePath.h"
#include "rendering/EngineEvents.h"
#include "rendering/EngineInputValue.h"
#include "rendering/concurrency/StopToken.h"
#include "rendering/graph/GraphRenderResult.h"

#include <QPointer>
#include <QSharedPointer>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Zelk::QLMDataControl {
class GraphRenderCache;
}

namespace Dyx::DataRendering {

namespace details {
struct SubGraph;
}

// A rendered value waiting to be handed to the render cache that shows it.
struct PendingOutput
{
    OutputValue value;
    QPointer<Zelk::QLMDataControl::GraphRenderCache> renderCache;
};

// What one request of a render job works on, from setTargets to the delivery of its result.
struct RenderJobState
{
    QSharedPointer<GraphRenderResult> result;
    std::vector<Zelk::Data::NodeInstancePath> targets;
    // The graph's input values, found by their identifier.
    EngineInputTable inputTable;
    // 1: the requested outputs only, no cache pass.
    std::uint32_t mode = 0;
    // Bit 0: collect engine timings.
    std::uint8_t flags = 0;
    std::optional<std::uint32_t> maxNodeSize;
    int cancellable = 1;
    Concurrency::stop_source stopSource;
    std::vector<std::shared_ptr<details::SubGraph>> subGraphs;
    // Per whole-graph sub-graph: the output record of each engine output uid that a graph-output
    // target shows (a whole graph's engine outputs carry the cooked graph's own uids).
    std::unordered_map<const details::SubGraph*, std::unordered_map<std::uint32_t, std::int32_t>> graphOutputRecords;
    // Engine seconds per node uid (0: outputs without a node).
    std::unordered_map<std::uint32_t, float> profiling;
    // The same seconds per uid of the content node each record shows (the records' own uids
    // are the cooked requests'); what the graph's profiling data takes.
    std::unordered_map<std::uint32_t, float> contentProfiling;

    // Written on the render thread, drained on the main thread.
    std::mutex pendingMutex;
    std::vector<PendingOutput> pending;

    bool stopRequested() const { return stopSource.get_token().stop_requested(); }
};

} // namespace Dyx::DataRendering
