#pragma once
// One render of a QLM graph instance on the render thread: the request and the call that runs it.

#include "rendering/EngineEvents.h"
#include "rendering/EngineInputValue.h"
#include "rendering/LinkedBuffer.h"
#include "rendering/concurrency/StopToken.h"

#include <cstdint>
#include <vector>

namespace Dyx::DataRendering {
class EngineContext;
}

namespace Dyx::MDLDataEvaluation {

// What one render of a QLM graph instance needs on the render thread, moved into the task:
// it shares nothing with the evaluator but the stop state of the token.
struct QLMGraphInstanceRenderRequest
{
    // The instance's input values by engine input uid; inputs without a value keep the
    // defaults linked into the buffer.
    DataRendering::EngineInputTable inputs;
    // Taken from the proxy; let go once the engine holds its copy.
    DataRendering::LinkedBuffer linkedBuffer;
    // Engine uids of the outputs to compute, in output order.
    std::vector<std::uint32_t> outputUids;
    Concurrency::stop_token stopToken;
};

// The render task, on the "Quelm Render Thread": loads the linked graph, pushes the inputs
// and computes the outputs under the progress text "Rendering outputs...". The completed
// outputs in the order the engine reported them; none for an empty uid list or a stop
// requested before the start, those completed so far for a stop during the computation.
// Throws when the engine refuses the linked graph, or with the first error line it reported
// while computing.
std::vector<DataRendering::EngineEvents::OutputCompleted> renderQLMGraphInstance(DataRendering::EngineContext& context,
                                                                                 QLMGraphInstanceRenderRequest& request);

} // namespace Dyx::MDLDataEvaluation
