#include "export/QLMGraphInstanceRender.h"

#include "rendering/EngineContext.h"
#include "rendering/GraphHandle.h"
#include "rendering/graph/MainThreadProgressTask.h"

#include <QCoreApplication>

#include <new>
#include <stdexcept>

namespace Dyx::MDLDataEvaluation {

std::vector<DataRendering::EngineEvents::OutputCompleted> renderQLMGraphInstance(DataRendering::EngineContext& context,
                                                                                 QLMGraphInstanceRenderRequest& request)
{
    if (request.outputUids.empty() || request.stopToken.stop_requested())
        return {};
    // The progress handler lives on the main thread.
    DataRendering::MainThreadProgressTask progress(
        QCoreApplication::translate("MDLGraphNodeEvaluatorQLMGraphInstance::Data", "Rendering outputs..."), 0.4f);
    DataRendering::GraphHandle handle = context.createHandle(request.linkedBuffer);
    // The engine holds its own copy of the linked graph: ours goes before the render.
    request.linkedBuffer = {};
    if (!handle.handle())
        throw std::runtime_error("the engine refused the linked graph");
    handle.setInputs(request.inputs);
    // The handle renders once and goes: the engine keeps no result for later, writes results
    // over their inputs and hands output pixels over instead of copying them.
    handle.setLastComputation();
    // The step moves with the nodes rendered and the outputs completed.
    progress.setProgress(0, int(request.outputUids.size()));
    std::vector<DataRendering::EngineEvents::OutputCompleted> completed = DataRendering::computeOutputs(
        handle, request.outputUids, request.stopToken, [&progress](int done, int total) { progress.setProgress(done, total); });
    // An error the engine reported leaves outputs that cannot be trusted, however many came;
    // one for want of memory ends the run with the out-of-memory line.
    if (handle.ranOutOfMemory())
        throw std::bad_alloc();
    if (const std::vector<std::string> errors = handle.errors(); !errors.empty())
        throw std::runtime_error(errors.front());
    return completed;
}

} // namespace Dyx::MDLDataEvaluation
