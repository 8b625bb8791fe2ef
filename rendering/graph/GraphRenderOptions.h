#pragma once
// What the graph render manager hands a render job for one request.

#include "data/object/NodeInstancePath.h"
#include "rendering/EngineInputValue.h"

#include <optional>
#include <vector>

namespace Dyx::DataRendering {

// What the graph render manager hands a render job for one request: built at each render
// start, moved into the job, then dropped.
struct GraphRenderOptions
{
    // The nodes whose outputs are wanted, each with the instance path leading to it.
    std::vector<Zelk::Data::NodeInstancePath> targets;
    // The input values that the graph's EngineInputTableListener carries; empty without one.
    EngineInputTable inputTable;
    int mode = 0;
    // Collect engine timings (the render timing setting is not 0).
    bool profiling = false;
    // The manager's cook size limit, also the graph handles' maximum node size.
    std::optional<int> maxNodeSize;
};

} // namespace Dyx::DataRendering
