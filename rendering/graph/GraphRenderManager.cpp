/*
 * Queues render requests and runs them one at a time on the main thread. addRequest merges and
 * queues, a posted call to renderNextRequest prepares the head request and starts its render, and
 * completeRender clears the current render and posts the next start. Renders are kept per
 * selection, so their cooked data can serve later requests. A render counts as running for as long
 * as current is set, and that ends only when its completion step is delivered by the event loop,
 * for stopped and failed renders too.
 */
#include "rendering/graph/GraphRenderManager.h"

#include "core/log/Log.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "rendering/concurrency/Executors.h"
#include "rendering/graph/EngineInputTableListener.h"
#include "rendering/graph/GraphRender.h"
#include "rendering/graph/GraphRenderOptions.h"
#include "rendering/graph/GraphRenderRequest.h"
#include "rendering/graph/RenderTiming.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <unordered_map>

namespace Dyx::DataRendering {

namespace {

const Zelk::Core::Log::ChannelLogger renderLog("GraphRender");

// Counts Impl constructions and render starts; main thread only.
std::uint64_t serialCounter = 0;

// The table of the first EngineInputTableListener of the graph, in listener order.
EngineInputTable inputTableOf(const Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph>& graph)
{
    // A request may have no root graph; the render then gets an empty table.
    if (!graph)
        return {};
    for (const auto& entry : graph->listenerEntries())
        if (const auto* listener = dynamic_cast<const EngineInputTableListener*>(entry.listener.get()))
            return listener->table;
    return {};
}

} // namespace

// Holds the queue, the kept renders and the one current render. It is a QObject so that posted
// calls and signals from the render thread are delivered on the main thread, and so that QPointer
// can tell late callbacks that it is gone.
class GraphRenderManager::Impl : public QObject
{
public:
    Impl(GraphRenderManager* manager, std::shared_ptr<Zelk::Image::Core::CachedSurfaceMgr> sharedResource)
        : manager(manager)
        , serial(++serialCounter)
        , sharedResource(std::move(sharedResource))
    {
        registerGraphRenderMetaTypes();
    }

    ~Impl() override
    {
        // Has to come first: the completion step reaches this object through a QPointer and needs
        // current, the queue and the manager pointer intact.
        waitForCurrentRender();
        sharedResource.reset();
        completion = {};
        current.reset();
        queue.clear();
        renders.clear();
    }

    void waitForCurrentRender()
    {
        // The completion step arrives as a posted event: the thread sleeps until its next
        // event and delivering it ends the wait.
        while (current)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                            QEventLoop::WaitForMoreEvents);
    }

    bool addRequest(const QSharedPointer<GraphRenderRequest>& request)
    {
        // Rejecting null here lets the rest of the class dereference queue entries without a test.
        if (!request || request->nodes.empty())
            return false;
        if (!request->isExclusive()) {
            // Liveness is asked of both sides before comparing, because selections that died could
            // compare equal without meaning the same graph.
            const bool alive = request->selection.isAlive();
            for (auto entry = queue.begin(); entry != queue.end();) {
                const GraphRenderRequest& queued = **entry;
                if (alive && !queued.isExclusive() && queued.selection.isAlive() && queued.selection == request->selection) {
                    // The newer request takes over the nodes and the older one leaves the queue,
                    // so the merged request waits at the end. With A1 {n1} and B queued, adding A2
                    // {n2} leaves B, then A2 {n1, n2}; requestState now answers 0 for A1.
                    request->nodes.insert(queued.nodes.begin(), queued.nodes.end());
                    entry = queue.erase(entry);
                } else {
                    ++entry;
                }
            }
        }
        // Appended before the interrupt test, which looks at the head of the queue and would
        // otherwise miss this request.
        queue.append(request);
        // Also done while paused: a pause holds back new starts, not the stop of a superseded
        // render.
        interruptIfSuperseded();
        if (!paused)
            scheduleRenderNextRequest();
        return true;
    }

    // Drops dead requests from the head of the queue, and with them the renders kept for
    // selections that died: their keys no longer hash as they did when stored, so they are
    // found by walking the map, not by lookup.
    void purgeDeadRequests()
    {
        bool purged = false;
        // Stops at the first live request; a dead one further back stays until it reaches the
        // head.
        while (!queue.isEmpty() && !queue.first()->selection.isAlive()) {
            queue.removeFirst();
            purged = true;
        }
        if (purged)
            std::erase_if(renders, [](const auto& entry) { return !entry.first.isAlive(); });
    }

    void scheduleRenderNextRequest()
    {
        // One posted start is enough for several requests, as each completed render posts the next
        // one.
        if (queue.isEmpty() || scheduled)
            return;
        scheduled = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                renderNextRequest();
                // Cleared after the start, so a request added by a renderStarted handler posts
                // nothing itself; the completion of the render just begun takes care of it.
                scheduled = false;
            },
            Qt::QueuedConnection);
    }

    void renderNextRequest()
    {
        // A start posted while a render runs, as addRequest does, ends here; completeRender posts
        // another.
        if (current)
            return;
        // Done before the lookup in renders, since a dead selection no longer hashes to the place
        // of its entry.
        purgeDeadRequests();
        if (queue.isEmpty())
            return;
        const QSharedPointer<GraphRenderRequest> request = queue.takeFirst();
        const Zelk::Data::NodeInstancePath path = request->path();
        // Creates an empty entry on the first request for this selection; later requests find the
        // same render with its cooked sub-graphs.
        std::shared_ptr<GraphRender>& render = renders[graphSelectionOf(path)];
        if (!render)
            render = std::make_shared<GraphRender>(path, sharedResource);
        render->setRequest(request);
        // Connected before anything is prepared, so no progress signal is missed, and a
        // renderStarted handler already gets 2 from requestState for this request.
        setCurrentRender(render);
        emit manager->renderStarted(render);

        GraphRenderOptions options;
        options.targets = request->nodeList();
        options.inputTable = inputTableOf(request->rootGraph());
        options.mode = request->mode;
        options.profiling = timingInfoMode() != 0;
        options.maxNodeSize = cookSizeLimit;

        // A failure to prepare the render ends it like a render without result, so that the
        // queue moves on.
        zentask::v1::future<QSharedPointer<GraphRenderResult>> rendered;
        try {
            // The cook and the render below answer the targets the cache held as well, so
            // whether anything is left to render does not change the steps.
            (void)render->setTargets(std::move(options));
            // Gives this start its own number, by which the timer below recognises it.
            serial = ++serialCounter;
            if (interruptDelay > 0) {
                // Must follow setTargets, which creates the state that holds the flag; set
                // earlier, it would be lost.
                render->setCancellable(0);
                // The timer may outlast its render. If start 5 ends after 50 ms of a 200 ms delay
                // and start 6 follows, the timer of 5 finds serial 6 and leaves the newer render
                // protected.
                QTimer::singleShot(interruptDelay, [impl = QPointer<Impl>(this), started = serial] {
                    if (!impl || impl->serial != started || !impl->current)
                        return;
                    impl->current->setCancellable(1);
                    // A request that came in during the protected time had no effect on the
                    // render, so the test is made up for now.
                    impl->interruptIfSuperseded();
                });
            }
            // Runs on the main thread and blocks it until all sub-graphs are cooked; only
            // renderAsync moves work to the render thread.
            render->cook(cookSizeLimit);
            rendered = render->renderAsync();
        } catch (const std::exception& error) {
            renderLog.warning(QStringLiteral("Render preparation failed: %1").arg(QString::fromUtf8(error.what())));
        } catch (...) {
            renderLog.warning(QStringLiteral("Render preparation failed"));
        }
        // The future is still the default, invalid one if preparation threw. Replacing it with a
        // ready empty result sends this case through the same completion step; without that,
        // current would stay set and the queue would stand still.
        if (!rendered.valid())
            rendered = zentask::v1::make_ready_future(QSharedPointer<GraphRenderResult>(), zentask::v1::immediate_executor);
        // A failed render completes as one without result; the next request still starts.
        completion = std::move(rendered).recover(
            zentask::v1::main_executor, [impl = QPointer<Impl>(this)](zentask::v1::future<QSharedPointer<GraphRenderResult>> done) {
                QSharedPointer<GraphRenderResult> result;
                try {
                    // Reading the result of a failed render raises its exception, which is logged
                    // below and leaves the result null.
                    if (const auto value = done.try_get())
                        result = *value;
                } catch (const std::exception& error) {
                    renderLog.warning(QStringLiteral("Render failed: %1").arg(QString::fromUtf8(error.what())));
                } catch (...) {
                    renderLog.warning(QStringLiteral("Render failed"));
                }
                // Called with a null result as well, because current has to be cleared however the
                // render ended.
                if (impl)
                    impl->completeRender(result);
            });
    }

    void setCurrentRender(const std::shared_ptr<GraphRender>& render)
    {
        // Renders are reused, so the old connections must go: otherwise the second request of a
        // selection would report each progress step twice.
        if (current)
            QObject::disconnect(current.get(), nullptr, this, nullptr);
        current = render;
        if (!current)
            return;
        connect(current.get(), &GraphRender::progressChanged, this,
                [this](GraphRenderProgress progress) { emit manager->renderProgressChanged(progress, current); });
        // Once the final outputs are computed the render may be interrupted, even if the protected
        // time has not run out.
        connect(current.get(), &GraphRender::finalOutputsComputed, this, [this] {
            // The signal comes from the render thread as a posted event, and the render may have
            // completed before it is delivered.
            if (!current)
                return;
            current->setCancellable(1);
            interruptIfSuperseded();
        });
    }

    void interruptIfSuperseded()
    {
        if (!current)
            return;
        purgeDeadRequests();
        if (queue.isEmpty() || !current->isCancellable())
            return;
        // Only the head of the queue counts. While A runs, a waiting A stops it if it is next, but
        // not if a request for B stands before it. An exclusive request does not stop a
        // non-exclusive one, nor the reverse.
        const GraphRenderRequest& next = *queue.first();
        const QSharedPointer<GraphRenderRequest>& running = current->request();
        // This only asks for the stop; the waiting request starts after completeRender has run for
        // the old one.
        if (running && next.isExclusive() == running->isExclusive() && next.selection == running->selection)
            current->stop();
    }

    void completeRender(const QSharedPointer<GraphRenderResult>& result)
    {
        // Cleared before the signal, so that renderFinished handlers see isRendering as false.
        setCurrentRender(nullptr);
        if (result)
            emit manager->renderFinished(result);
        if (!paused)
            scheduleRenderNextRequest();
    }

    GraphRenderManager* manager;
    // An entry goes only when a dead request is purged from the queue and its own selection is
    // dead.
    std::unordered_map<Zelk::QLMDataControl::GraphSelection, std::shared_ptr<GraphRender>> renders;
    QList<QSharedPointer<GraphRenderRequest>> queue;
    // Shares ownership with the map, so a running render survives the purge of its entry.
    std::shared_ptr<GraphRender> current;
    zentask::v1::future<void> completion;
    // Number of the latest start, or of the construction before the first one; compared by the
    // interrupt timers.
    std::uint64_t serial;
    std::optional<int> cookSizeLimit;
    std::shared_ptr<Zelk::Image::Core::CachedSurfaceMgr> sharedResource;
    // True from posting a start until renderNextRequest has returned.
    bool scheduled = false;
    bool paused = false;
    // In milliseconds; with 0 or less no timer is set and the render's own cancellable flag is
    // left alone.
    int interruptDelay = 0;
};

GraphRenderManager::GraphRenderManager(std::shared_ptr<Zelk::Image::Core::CachedSurfaceMgr> sharedResource)
    : d(new Impl(this, std::move(sharedResource)))
{
}

GraphRenderManager::~GraphRenderManager()
{
    delete d;
}

void GraphRenderManager::setCookSizeLimit(std::optional<int> limit)
{
    d->cookSizeLimit = limit;
}

std::optional<int> GraphRenderManager::getCookSizeLimit() const
{
    return d->cookSizeLimit;
}

bool GraphRenderManager::addRequest(const QSharedPointer<GraphRenderRequest>& request)
{
    return d->addRequest(request);
}

void GraphRenderManager::removeRequest(const QSharedPointer<GraphRenderRequest>& request)
{
    // Nodes that a later request took over from this one stay queued with that request.
    d->queue.removeAll(request);
}

int GraphRenderManager::requestState(const QSharedPointer<GraphRenderRequest>& request) const
{
    // A request object that is queued again while it renders is reported as queued, since the
    // queue is asked first.
    if (d->queue.contains(request))
        return 1;
    if (d->current && request && d->current->request() == request)
        return 2;
    return 0;
}

std::shared_ptr<GraphRender> GraphRenderManager::findGraphRender(const Zelk::Data::NodeInstancePath& locator) const
{
    // A dead locator gives the empty selection, which must not meet a key that died.
    const Zelk::QLMDataControl::GraphSelection selection = graphSelectionOf(locator);
    if (!selection.isAlive())
        return {};
    const auto found = d->renders.find(selection);
    return found == d->renders.end() ? nullptr : found->second;
}

std::size_t GraphRenderManager::getRenderCount() const
{
    return d->renders.size();
}

void GraphRenderManager::resetRenderState(const Zelk::QLMDataControl::GraphSelection& selection)
{
    // A dead selection must not be looked up, as its hash no longer leads to its entry.
    if (!selection.isAlive())
        return;
    const auto found = d->renders.find(selection);
    if (found != d->renders.end() && found->second)
        found->second->resetRenderState();
}

void GraphRenderManager::resetRenderStates()
{
    // Includes the render in flight, which is reset but not stopped; the signal follows once all
    // of them are done.
    for (const auto& [selection, render] : d->renders)
        if (render)
            render->resetRenderState();
    emit renderStatesReset();
}

void GraphRenderManager::stopCurrentRender()
{
    // The queue is untouched, so the next request starts after the stopped render completes,
    // unless paused.
    if (d->current)
        d->current->stop();
}

void GraphRenderManager::setPaused(bool paused)
{
    if (d->paused == paused)
        return;
    d->paused = paused;
    // Requests may have piled up during the pause with no start posted for them.
    if (!paused)
        d->scheduleRenderNextRequest();
}

bool GraphRenderManager::isPaused() const
{
    return d->paused;
}

void GraphRenderManager::setInterruptDelay(int milliseconds)
{
    // Read when a render starts; one already running keeps the delay it began with.
    d->interruptDelay = milliseconds;
}

int GraphRenderManager::interruptDelay() const
{
    return d->interruptDelay;
}

bool GraphRenderManager::isRendering() const
{
    // Stays true after a stop until the completion step has been delivered.
    return d->current != nullptr;
}

void GraphRenderManager::waitForCurrentRender()
{
    d->waitForCurrentRender();
}

void GraphRenderManager::invalidateInheritedParams(const Zelk::Data::DataPointerBox<Zelk::QLMData::Content::CompNode>& node,
                                                   const Zelk::QLMDataControl::InvalidationContext& context)
{
    // Every kept render is told, not just the current one, because each holds its own cache of
    // cooker results. They answer with a timer, so no listener runs inside this loop.
    const Zelk::Data::DataPointerBox<Zelk::Data::BaseObject> root(node.get());
    for (const auto& [selection, render] : d->renders)
        if (render)
            render->onInheritedParamChanged(root, context);
}

} // namespace Dyx::DataRendering
