#include "export/QLMGraphInstanceRender.h"

#include "rendering/EngineContext.h"
#include "rendering/GraphHandle.h"
#include "rendering/graph/MainThreadProgressTask.h"

#include <QCoreApplication>

#include <stdexcept>

namespace Dyx::MDLDataEvaluation {

std::vector<DataRendering::EngineEvents::OutputCompleted> renderQLMGraphInstance(DataRendering::EngineContext& context,
                                                                                 QLMGraphInstanceRenderRequest& request)
{
    if (request.outputUids.empty() || request.stopToken.stop_requested())
        return {};
    // The progress handler lives on the main thread.
    DataRendering::MainThreadProgressTask progress(
        QCoreApplication::translate("MDLGraphNodeEvaluatorQLMGraphInstance::Data", "Rendering outputs..."));
    DataRendering::GraphHandle handle = context.createHandle(request.linkedBuffer);
    if (!handle.handle())
        throw std::runtime_error("the engine refused the linked graph");
    handle.setInputs(request.inputs);
    // The step moves by the outputs completed.
    const int total = int(request.outputUids.size());
    progress.setProgress(0, total);
    std::vector<DataRendering::EngineEvents::OutputCompleted> completed = DataRendering::computeOutputs(
        handle, request.outputUids, request.stopToken, [&](std::size_t done) { progress.setProgress(int(done), total); });
    // An error the engine reported leaves outputs that cannot be trusted, however many came.
    if (const std::vector<std::string> errors = handle.errors(); !errors.empty())
        throw std::runtime_error(errors.front());
    return completed;
}

} // namespace Dyx::MDLDataEvaluation
