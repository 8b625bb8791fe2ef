#pragma once
// Asks the graph render manager for the outputs of compositing nodes in one request.

#include "data/object/NodeInstancePath.h"
#include "rendering/concurrency/Future.h"
#include "rendering/graph/GraphRenderResult.h"

#include <vector>

namespace Dyx::DataRendering {

class GraphRenderManager;

// Asks the manager for the outputs of compositing nodes (each with the instance path leading
// to it) in one exclusive request whose selection the first node decides. Main thread. The
// future is ready at once with nothing for no nodes, has no state when the first node's graph
// is gone, and otherwise becomes ready with the outputs of the render made for this request;
// it stays pending when that render is superseded or ends without result. Never wait for it
// by blocking the main thread: the result arrives while that thread processes events.
[[nodiscard]] zentask::v1::future<std::vector<GraphRenderResult::Output>>
computeNodesAsync(GraphRenderManager& manager, const std::vector<Zelk::Data::NodeInstancePath>& nodes);

} // namespace Dyx::DataRendering
