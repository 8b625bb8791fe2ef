/*
 * Runs the main-thread side of a render job: it starts the render on the engine's thread, hands
 * rendered values to the render caches and forgets cached data on demand. The public class
 * forwards to Impl, whose request state lives from setTargets to finishRender, so a stop between
 * requests finds nothing to act on. Values gather in a pending list under a mutex;
 * onOutputsGenerated drains it during the render and finishRender takes the rest. A second mutex,
 * shared with the render thread, keeps a job from being destroyed in the middle of its render.
 */
#include "rendering/graph/GraphRender.h"

#include "core/components/ComponentsTable.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/renders/GraphProfilingData.h"
#include "control/qlm/renders/GraphRenderCache.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "rendering/EngineComponent.h"
#include "rendering/graph/GraphRenderImpl.h"
#include "rendering/graph/GraphRenderOptions.h"
#include "rendering/graph/GraphRenderRequest.h"

namespace Dyx::DataRendering {

namespace {

using Zelk::QLMDataControl::GraphRenderCache;

// The render cache's own copy of a rendered value: a module value is cloned, an image shared.
GraphRenderCache::CachedData cachedDataOf(const OutputValue& value)
{
    // A module value without data becomes an owned null, which is a different cache content from
    // the empty state returned at the end.
    if (const auto* module = std::get_if<Zelk::Module::Value>(&value))
        return GraphRenderCache::OwnedValue(module->data() ? module->data()->clone() : nullptr);
    if (const auto* image = std::get_if<std::shared_ptr<Zelk::Image::Core::CachedSurface>>(&value))
        return *image;
    return std::monostate();
}

// Entries whose render cache is gone are dropped.
void deliver(const std::vector<PendingOutput>& pending)
{
    for (const PendingOutput& output : pending)
        if (output.renderCache)
            output.renderCache->setData(cachedDataOf(output.value));
}

// Accepts null so that callers can pass on the answer of findRenderCacheEntry unchecked.
void invalidate(GraphRenderCache* cache)
{
    if (cache)
        cache->invalidate();
}

// The figures of the rendered graph's own nodes reach the profiling data of its controller
// listener (the nodes inside instanced graphs are timed under their own uids).
void handTimingsToGraph(const Zelk::Data::NodeInstancePath& path, const std::unordered_map<std::uint32_t, float>& seconds)
{
    // The cast gives null for a missing node as well as for one that is not a graph, so one test
    // covers both.
    auto* graph = dynamic_cast<Zelk::QLMData::Content::Graph*>(path.node.get());
    if (!graph || seconds.empty())
        return;
    Zelk::QLMDataControl::GraphControllerListener* listener =
        Zelk::QLMDataControl::GraphControllerListener::sGetListener(Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(graph));
    if (!listener)
        return;
    Zelk::QLMDataControl::GraphProfilingData figures;
    // Walks the graph's own nodes, not the timings: with nodes 7 and 9 and timings for 7 and 42,
    // only the time of 7 is handed on.
    for (std::size_t index = 0; index < graph->compNodes.size(); ++index) {
        const unsigned int uid = graph->compNodes.itemAt(index)->uid.value();
        if (const auto found = seconds.find(uid); found != seconds.end())
            figures.setTime(uid, found->second);
    }
    if (!figures.getNodeUids().isEmpty())
        listener->getProfilingData().mergeFrom(figures);
}

} // namespace

void registerGraphRenderMetaTypes()
{
    // The initialiser of a local static runs once, even when several threads make the first call
    // together.
    static const bool registered = [] {
        qRegisterMetaType<GraphRender::SPtr>("Dyx::DataRendering::GraphRender::SPtr");
        qRegisterMetaType<GraphRenderResult::TSPtr>("Dyx::DataRendering::GraphRenderResult::TSPtr");
        qRegisterMetaType<GraphRenderProgress>("Dyx::DataRendering::GraphRenderProgress");
        // Qt looks up the argument types of a string-based queued connection by the spelling in
        // the signature, so the short names need entries of their own.
        qRegisterMetaType<GraphRender::SPtr>("GraphRender::SPtr");
        qRegisterMetaType<GraphRenderResult::TSPtr>("GraphRenderResult::TSPtr");
        qRegisterMetaType<GraphRenderProgress>("GraphRenderProgress");
        return true;
    }();
    (void)registered;
}

GraphRender::GraphRender(const Zelk::Data::NodeInstancePath& path, ManagerData managerData)
    : d(new Impl(this, path, std::move(managerData)))
{
    registerGraphRenderMetaTypes();
}

GraphRender::~GraphRender()
{
    // Impl has no QObject parent, so it is deleted here; this blocks while a render still holds
    // the guard.
    delete d;
}

void GraphRender::setRequest(QSharedPointer<GraphRenderRequest> request)
{
    d->request = std::move(request);
}

bool GraphRender::setTargets(GraphRenderOptions options)
{
    return d->setTargets(std::move(options));
}

void GraphRender::setCancellable(int cancellable)
{
    if (d->state)
        d->state->cancellable = cancellable;
}

int GraphRender::isCancellable() const
{
    return d->state ? d->state->cancellable : 0;
}

const Zelk::Data::NodeInstancePath& GraphRender::path() const
{
    return d->path;
}

const QSharedPointer<GraphRenderRequest>& GraphRender::request() const
{
    return d->request;
}

void GraphRender::cook(std::optional<int> sizeLimit)
{
    d->cook(sizeLimit);
}

zentask::v1::future<QSharedPointer<GraphRenderResult>> GraphRender::renderAsync()
{
    return d->renderAsync();
}

void GraphRender::stop()
{
    // The state stays in place: the request still ends through finishRender, which sees the stop
    // and gives an empty result.
    if (d->state)
        d->state->stopSource.request_stop();
}

void GraphRender::resetRenderState()
{
    d->resetRenderState();
}

void GraphRender::onInheritedParamChanged(const Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>& root,
                                          const Zelk::QLMDataControl::InvalidationContext& context)
{
    d->onInheritedParamChanged(root, context);
}

GraphRender::Impl::Impl(GraphRender* q, const Zelk::Data::NodeInstancePath& path, ManagerData managerData)
    : q(q)
    , path(path)
    , managerData(std::move(managerData))
{
    // The drain runs on the main thread, where this object lives.
    connect(this, &Impl::outputsGenerated, this, &Impl::onOutputsGenerated);
    // A single shot of 0 ms fires once control is back in the event loop, so a burst of parameter
    // changes ends in one signal.
    inheritedParamsTimer.setSingleShot(true);
    inheritedParamsTimer.setInterval(0);
    connect(&inheritedParamsTimer, &QTimer::timeout, q, [q] { emit q->inheritedParamsChanged(); });
}

GraphRender::Impl::~Impl()
{
    // The stop comes before the lock: the other way round, the destructor would wait for a render
    // that had not yet been told to end.
    if (state)
        state->stopSource.request_stop();
    // Acquired only when no render is running. A job that is still queued takes the mutex later,
    // reads alive as false and leaves the deleted object alone.
    std::lock_guard lock(renderGuard->mutex);
    renderGuard->alive = false;
}

bool GraphRender::Impl::isLive(const Zelk::Data::NodeInstancePath& target)
{
    // An object inside an instance that was itself removed is not live, even if its own graph is
    // still in the tree.
    return target.node && target.node->isInDataTree() && Zelk::Data::areAllInDataTree(target.instancePath);
}

zentask::v1::future<QSharedPointer<GraphRenderResult>> GraphRender::Impl::renderAsync()
{
    const QSharedPointer<EngineComponent> engine = Zelk::Core::ComponentsTable::get<EngineComponent>();
    if (!engine)
        return zentask::v1::make_ready_future(QSharedPointer<GraphRenderResult>(), zentask::v1::immediate_executor);
    // A job destroyed before the render starts is found gone on either thread; one destroyed
    // during the render waits for it.
    const QPointer<Impl> self(this);
    // The guard is captured as a shared pointer because the queued job may outlive this object;
    // the raw job pointer may be used only after alive was read under the mutex.
    return engine
        ->runWithEngineContext([job = this, guard = renderGuard](const EngineContext& context) {
            // Held for the whole render, not just for the test, since this is what the destructor
            // waits on.
            std::lock_guard lock(guard->mutex);
            if (guard->alive)
                job->render(context);
        })
        .then(zentask::v1::main_executor,
              [self]() { return self ? self->finishRender() : QSharedPointer<GraphRenderResult>(); });
}

QSharedPointer<GraphRenderResult> GraphRender::Impl::finishRender()
{
    QSharedPointer<GraphRenderResult> result;
    // After a stop, or when the graph has left the tree, the values still pending are dropped
    // along with the state; batches delivered earlier stay in the caches.
    if (state && !state->stopRequested() && isPathAlive()) {
        std::vector<PendingOutput> pending;
        {
            // Only the swap happens under the lock, so the render thread is not held up while
            // values are cloned for the caches.
            std::lock_guard lock(state->pendingMutex);
            pending.swap(state->pending);
        }
        deliver(pending);
        state->result->nodeSeconds = std::move(state->profiling);
        handTimingsToGraph(path, state->contentProfiling);
        result = state->result;
    }
    // Reached on both paths, so the job is between requests again before the caller sees the
    // result.
    state.reset();
    return result;
}

void GraphRender::Impl::onOutputsGenerated()
{
    // The signal crosses threads as a posted event and can arrive after finishRender has dropped
    // the state.
    if (!state || state->stopRequested())
        return;
    std::vector<PendingOutput> pending;
    {
        std::lock_guard lock(state->pendingMutex);
        // The whole list must be taken: the signal is sent only for a value added to an empty
        // list, so leftovers would keep later values from being announced.
        pending.swap(state->pending);
    }
    deliver(pending);
}

void GraphRender::Impl::resetRenderState()
{
    objectPathCache = Zelk::Core::ObjectPathCache();
    // Sent directly, not through the timer, so listeners hear of the reset before the render
    // caches below are invalidated.
    emit q->inheritedParamsChanged();
    using Zelk::QLMData::Content::CompInstance;
    const auto* graph = dynamic_cast<const Zelk::QLMData::Content::Graph*>(path.node.get());
    if (graph && isPathAlive()) {
        for (std::size_t index = 0; index < graph->compNodes.size(); ++index) {
            Zelk::QLMData::Content::CompNode* node = graph->compNodes.itemAt(index);
            if (node->compImplementation.valueAs<CompInstance>()) {
                // An instance shows each of its outputs on its own.
                for (std::size_t output = 0; output < node->compOutputs.size(); ++output)
                    invalidate(Zelk::QLMDataControl::findRenderCacheEntry(
                        Zelk::Data::NodeInstancePath(node->compOutputs.itemAt(output), path.instancePath)));
            } else {
                // Any other node has a single entry, found under the node itself.
                invalidate(Zelk::QLMDataControl::findRenderCacheEntry(
                    Zelk::Data::NodeInstancePath(node, path.instancePath)));
            }
        }
    }
    // The map and its eviction order describe the same keys and have to be emptied together.
    linkedCache.clear();
    linkedCacheOrder.clear();
}

void GraphRender::Impl::onInheritedParamChanged(const Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>& root,
                                                const Zelk::QLMDataControl::InvalidationContext& context)
{
    // The stale results go at once; only the signal is put off, and a timer already running covers
    // this change too.
    objectPathCache.invalidate(root, context);
    if (!inheritedParamsTimer.isActive())
        inheritedParamsTimer.start();
}

} // namespace Dyx::DataRendering
