#pragma once
// One render job of the graph render manager: the renders of one graph instance, request by request.

#include "data/object/NodeInstancePath.h"
#include "rendering/concurrency/Future.h"
#include "rendering/graph/GraphRenderProgress.h"
#include "rendering/graph/GraphRenderResult.h"

#include <QMetaType>
#include <QObject>
#include <QSharedPointer>

#include <cstdint>
#include <memory>
#include <optional>

namespace Zelk::Image::Core {
class CachedSurfaceMgr;
}
namespace Zelk::QLMDataControl {
class InvalidationContext;
}

namespace Dyx::DataRendering {

class GraphRenderRequest;
struct GraphRenderOptions;

// One render job of the graph render manager: the renders of one graph instance, request
// after request. The manager drives it on the main thread: setRequest, setTargets, cook,
// then renderAsync, whose future delivers the result on the main thread. The render itself
// runs on the engine component's render thread; rendered values reach the render caches in
// batches while it runs.
class GraphRender : public QObject
{
    Q_OBJECT

public:
    using SPtr = std::shared_ptr<GraphRender>;
    using ManagerData = std::shared_ptr<Zelk::Image::Core::CachedSurfaceMgr>;
    class Impl;

    GraphRender(const Zelk::Data::NodeInstancePath& path, ManagerData managerData);
    // A render still queued does nothing; one running is stopped and waited for.
    ~GraphRender() override;

    void setRequest(QSharedPointer<GraphRenderRequest> request);
    // Starts a new request state (dropping the previous one) and turns the targets into
    // sub-graphs; targets whose render cache is valid are answered from it. True when
    // something is left to render.
    [[nodiscard]] bool setTargets(GraphRenderOptions options);
    // No effect between requests.
    void setCancellable(int cancellable);
    // 0 between requests.
    int isCancellable() const;
    const Zelk::Data::NodeInstancePath& path() const;
    const QSharedPointer<GraphRenderRequest>& request() const;
    // Cooks every sub-graph of the current request on the calling (main) thread.
    void cook(std::optional<int> sizeLimit);
    // Renders on the render thread. Ready at once with an empty result without an engine
    // component; fails with the exception of a failed render; empty for a stopped render or
    // a graph that left the data tree meanwhile.
    [[nodiscard]] zentask::v1::future<QSharedPointer<GraphRenderResult>> renderAsync();
    // Asks the current render to stop.
    void stop();
    // Forgets cached cooker results and cooked sub-graphs and invalidates the render caches
    // of the graph's nodes.
    void resetRenderState();
    // Drops the cooker results that the change concerns; tells once per event-loop turn.
    void onInheritedParamChanged(const Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>& root,
                                 const Zelk::QLMDataControl::InvalidationContext& context);

signals:
    void progressChanged(Dyx::DataRendering::GraphRenderProgress progress);
    // On the render thread, after the output pass of the last sub-graph.
    void finalOutputsComputed();
    void inheritedParamsChanged();

private:
    Impl* d;
};

// Registers the render's types for queued signals, under their qualified and short names; the
// first call does the work (the first render or render manager), later calls return at once.
void registerGraphRenderMetaTypes();

} // namespace Dyx::DataRendering

Q_DECLARE_METATYPE(Dyx::DataRendering::GraphRender::SPtr)
