#pragma once
// The application's renderer of compositing graphs: queues, merges and runs render requests.

#include "data/object/NodeInstancePath.h"
#include "control/qlm/renders/GraphSelection.h"
#include "control/qlm/renders/IGlobalInheritedParamsCache.h"
#include "rendering/graph/GraphRenderProgress.h"

#include <QObject>
#include <QSharedPointer>

#include <cstddef>
#include <memory>
#include <optional>

namespace Zelk::Image::Core {
class CachedSurfaceMgr;
}

namespace Dyx::DataRendering {

class GraphRender;
class GraphRenderRequest;
struct GraphRenderResult;

// The application's renderer of compositing graphs, one per process, main thread only. It
// queues requests, merges queued non-exclusive requests of one selection, renders one
// request at a time through the graph render kept for its selection, and stops a running
// render when a newer request for its selection waits and the render allows it.
class GraphRenderManager : public QObject, public Zelk::QLMDataControl::IGlobalInheritedParamsCache
{
    Q_OBJECT

public:
    class Impl;

    explicit GraphRenderManager(std::shared_ptr<Zelk::Image::Core::CachedSurfaceMgr> sharedResource);
    // Waits, processing events, until the render in flight has completed.
    ~GraphRenderManager() override;

    // Handed to every render started afterwards.
    void setCookSizeLimit(std::optional<int> limit);
    std::optional<int> getCookSizeLimit() const;

    // False for a null request or one without nodes.
    [[nodiscard]] bool addRequest(const QSharedPointer<GraphRenderRequest>& request);
    // Drops every queue entry holding that request; stops and schedules nothing.
    void removeRequest(const QSharedPointer<GraphRenderRequest>& request);
    // 1 queued, 2 being rendered, else 0.
    int requestState(const QSharedPointer<GraphRenderRequest>& request) const;
    // The render kept for the locator's selection; never creates one.
    std::shared_ptr<GraphRender> findGraphRender(const Zelk::Data::NodeInstancePath& locator) const;
    std::size_t getRenderCount() const;

    void resetRenderState(const Zelk::QLMDataControl::GraphSelection& selection);
    // Resets every kept render.
    void resetRenderStates();
    void stopCurrentRender();

    // While paused, new requests and finished renders start nothing; the current render goes on.
    void setPaused(bool paused);
    bool isPaused() const;
    // Time during which a newly started render cannot be interrupted.
    void setInterruptDelay(int milliseconds);
    int interruptDelay() const;
    bool isRendering() const;
    void waitForCurrentRender();

    void invalidateInheritedParams(const Zelk::Data::DataPointerBox<Zelk::QLMData::Content::CompNode>& node,
                                   const Zelk::QLMDataControl::InvalidationContext& context) override;

signals:
    void renderStarted(std::shared_ptr<const Dyx::DataRendering::GraphRender> graphRender);
    // Only for renders that produced a result (not stopped, graph still there).
    void renderFinished(QSharedPointer<Dyx::DataRendering::GraphRenderResult> result);
    void renderProgressChanged(Dyx::DataRendering::GraphRenderProgress progress,
                               std::shared_ptr<Dyx::DataRendering::GraphRender> graphRender);
    void renderStatesReset();

private:
    Impl* d;
};

} // namespace Dyx::DataRendering
