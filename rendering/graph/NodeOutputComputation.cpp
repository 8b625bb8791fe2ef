#include "rendering/graph/NodeOutputComputation.h"

#include "rendering/concurrency/Executors.h"
#include "rendering/concurrency/TaskWithQObjectContext.h"
#include "rendering/graph/GraphRenderManager.h"
#include "rendering/graph/GraphRenderRequest.h"

#include <memory>

namespace Dyx::DataRendering {

zentask::v1::future<std::vector<GraphRenderResult::Output>>
computeNodesAsync(GraphRenderManager& manager, const std::vector<Zelk::Data::NodeInstancePath>& nodes)
{
    using Outputs = std::vector<GraphRenderResult::Output>;
    if (nodes.empty())
        return zentask::v1::make_ready_future(Outputs(), zentask::v1::immediate_executor);
    Zelk::QLMDataControl::GraphSelection selection = requestSelectionOf(nodes.front());
    if (!selection.isAlive())
        return {};
    const auto request = QSharedPointer<GraphRenderRequest>::create(std::move(selection), nodes, 1, 1, EngineInputTable());

    // The state owns the context object: once the outputs are delivered, or the future is
    // dropped, the connection below goes with it.
    Dyx::Concurrency::TaskWithQObjectContext identity([](Outputs outputs) { return outputs; });
    QObject* context = identity.context();
    auto [promise, result] = zentask::v1::make_packaged<Outputs(Outputs)>(zentask::v1::immediate_executor, std::move(identity));
    // Qt copies slot functors: the promise is shared by the copies, and still refers to the
    // state only weakly.
    const auto shared = std::make_shared<zentask::v1::packaged_task<Outputs>>(std::move(promise));
    QObject::connect(&manager, &GraphRenderManager::renderFinished, context,
                     [shared, request](const QSharedPointer<GraphRenderResult>& rendered) {
                         if (!rendered || rendered->request != request)
                             return;
                         (*shared)(Outputs(rendered->outputs.begin(), rendered->outputs.end()));
                     });
    // Refused only without nodes, which were answered above.
    (void)manager.addRequest(request);
    return result;
}

} // namespace Dyx::DataRendering
