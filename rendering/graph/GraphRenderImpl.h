#pragma once
// The state of a render job: main-thread fields and what the render thread touches.

#include "cooker/ObjectPathCache.h"
#include "rendering/graph/GraphRender.h"
#include "rendering/graph/RenderJobState.h"
#include "rendering/graph/SubGraph.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

struct QuelmInputDesc_;

namespace Dyx::DataRendering {

class EngineContext;
class GraphHandle;

// The state of a render job. Lives on the main thread; render() and the functions it calls
// run on the render thread and touch only the state's result, profiling and pending list.
class GraphRender::Impl : public QObject
{
    Q_OBJECT

public:
    // Cooked sub-graphs kept for reuse by key.
    static constexpr int linkedCacheCapacity = 10;

    Impl(GraphRender* q, const Zelk::Data::NodeInstancePath& path, ManagerData managerData);
    ~Impl() override;

    // Main thread.
    [[nodiscard]] bool setTargets(GraphRenderOptions options);
    void cook(std::optional<int> sizeLimit);
    [[nodiscard]] zentask::v1::future<QSharedPointer<GraphRenderResult>> renderAsync();
    // Hands what is pending to the render caches and gives the result; empty when the render
    // was stopped or the graph left the data tree. Drops the state in every case.
    [[nodiscard]] QSharedPointer<GraphRenderResult> finishRender();
    void resetRenderState();
    void onInheritedParamChanged(const Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>& root,
                                 const Zelk::QLMDataControl::InvalidationContext& context);

    // Render thread.
    void render(const EngineContext& context);
    EngineInputTable collectInputValues(const details::SubGraph& subGraph, GraphHandle& handle) const;
    QSharedPointer<EngineInputValue> resolveInputValue(const details::SubGraph& subGraph,
                                                       const QuelmInputDesc_& input) const;
    QSharedPointer<EngineInputValue> findChainedValue(const details::SubGraph& subGraph, std::uint32_t uid) const;
    // The line naming a value of another type than its input takes, by graph and input (the
    // engine knows inputs by uid only); none when the types agree.
    [[nodiscard]] static std::optional<QString>
    inputTypeFault(const details::SubGraph& subGraph, const QuelmInputDesc_& input, const EngineInputValue& value);
    void onOutputCompleted(const details::SubGraph& subGraph, const OutputValue& value, std::uint32_t uid);
    void onProfilingAvailable(const details::SubGraph& subGraph, std::uint32_t index, float seconds);
    // The output record that shows an engine output of the sub-graph, or null.
    const Zelk::Cooker::OutList::Output* outputRecord(const details::SubGraph& subGraph, std::uint32_t uid) const;

    // Whether the object and every instance node leading to it still hang in the data tree.
    static bool isLive(const Zelk::Data::NodeInstancePath& target);
    bool isPathAlive() const { return isLive(path); }

    GraphRender* q;
    Zelk::Data::NodeInstancePath path;
    QSharedPointer<GraphRenderRequest> request;
    ManagerData managerData;
    QMap<QByteArray, std::shared_ptr<details::CookedLinkedData>> linkedCache;
    std::deque<QByteArray> linkedCacheOrder;
    std::unique_ptr<RenderJobState> state;
    int completedCount = 0;
    Zelk::Core::ObjectPathCache objectPathCache;
    QTimer inheritedParamsTimer;
    // Held by a running render; the destructor stops the render and waits for it, so that a
    // render never outlives its job.
    struct RenderGuard
    {
        std::mutex mutex;
        bool alive = true;
    };
    std::shared_ptr<RenderGuard> renderGuard = std::make_shared<RenderGuard>();

signals:
    // A rendered value was added to an empty pending list.
    void outputsGenerated();

private:
    void onOutputsGenerated();
    // Keeps the cooked data of each sub-graph under its key, oldest keys evicted first.
    void rememberCookedData();
    // Finds the engine output of each graph-output record of a cooked whole-graph sub-graph.
    void mapGraphOutputRecords(const details::SubGraph& subGraph);
};

} // namespace Dyx::DataRendering
