#include "platform/quelm_engine/src/schedule/Scheduler.h"

#include "platform/quelm_engine/src/NodeKinds.h"
#include "platform/quelm_engine/src/image/ImageTransfer.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"
#include "platform/quelm_engine/src/native/FunctionRuntime.h"
#include "platform/quelm_engine/src/schedule/BandedRender.h"
#include "platform/quelm_engine/src/schedule/OutputExport.h"
#include "platform/quelm_engine/src/schedule/RowsHandOver.h"
#include "platform/quelm_engine/src/schedule/WindowBands.h"

#include <algorithm>
#include <functional>
#include <new>

namespace Vornik::QuelmCpu {

namespace {

constexpr uint32_t noReader = UINT32_MAX;

const char* kindName(uint8_t kind)
{
    const char* name = nodeKindName(kind);
    return name ? name : "unknown kind";
}

// Whether the node's result can be made from its inputs' rows as they come: it reads them
// texel by texel or in windows of rows.
bool readsRowsOfInputs(const EngineNode& node)
{
    return node.readsPointwise() || node.readsRowWindows();
}

} // namespace

// Evicted results go to the program through the Cache callback (it keeps each block in a
// file of its own and gives it back on a fetch). Only an Ok answer counts: a block the
// program could not keep, or could not give back whole, is computed again.
class Scheduler::CacheCallbackStore final : public BlockStore {
public:
    explicit CacheCallbackStore(QuelmHandle& handle) : handle_(handle) {}

    bool evict(uint32_t blockId, const void* data, uint64_t size) override
    {
        return call(QUELM_CACHE_EVICT, blockId, const_cast<void*>(data), size);
    }
    bool fetch(uint32_t blockId, void* data, uint64_t size) override
    {
        return call(QUELM_CACHE_FETCH, blockId, data, size);
    }
    void release(uint32_t blockId) override { call(QUELM_CACHE_RELEASE, blockId, nullptr, 0); }

private:
    bool call(uint32_t flags, uint32_t blockId, void* data, uint64_t size)
    {
        const auto callback = handle_.context().callback<QuelmCacheFn>(QuelmCallback_Cache);
        if (!callback)
            return false;
        try {
            return callback(handle_.asC(), flags, blockId, data, size) == QuelmStatus_Ok;
        } catch (...) {
            return false; // the program's callback failed: nothing was kept or given back
        }
    }

    QuelmHandle& handle_;
};

Scheduler::Scheduler(QuelmHandle& handle, std::vector<QueuedOutput> queue)
    : handle_(handle), context_(handle.context()), queue_(std::move(queue)),
      callbackStore_(std::make_unique<CacheCallbackStore>(handle)), needed_(handle.graph().nodes.size()),
      failed_(handle.graph().nodes.size()), jobOf_(handle.graph().nodes.size()),
      readerOf_(handle.graph().nodes.size(), noReader), rowsOf_(handle.graph().nodes.size()),
      bandRowsOf_(handle.graph().nodes.size()),
      imported_(handle.graph().inputs.size()), delivered_(queue_.size()), givenAsRows_(queue_.size())
{
    if (context_.callback<QuelmCacheFn>(QuelmCallback_Cache))
        store_ = callbackStore_.get();
}

void Scheduler::reportError(const EngineError& error)
{
    status_ = error.status;
    context_.reportError(handle_.asC(), error);
}

void Scheduler::profile(uint32_t node, uint32_t phase)
{
    context_.deliver<QuelmProfilingFn>(QuelmCallback_Profiling, handle_.asC(), jobOf_[node], phase, node);
}

void Scheduler::plan()
{
    const LinkedGraph& graph = handle_.graph();
    ResultCache& results = handle_.results();
    std::vector<uint32_t> uses(graph.nodes.size(), 0);
    // The nodes the outputs need: walk back from each output, stopping at kept results.
    for (const QueuedOutput& queued : queue_) {
        const uint32_t root = graph.outputs[queued.index].node;
        ++uses[root];
        std::vector<uint32_t> pending{root};
        while (!pending.empty()) {
            const uint32_t node = pending.back();
            pending.pop_back();
            if (needed_[node])
                continue;
            needed_[node] = true;
            jobOf_[node] = queued.job;
            if (results.hasResult(node))
                continue;
            const LinkedNode& linked = graph.nodes[node];
            for (uint32_t i = 0; i < linked.dependencyCount; ++i) {
                const uint32_t dependency = graph.dependencies[linked.firstDependency + i];
                ++uses[dependency];
                readerOf_[dependency] = node;
                pending.push_back(dependency);
            }
        }
    }
    for (uint32_t node = 0; node < uses.size(); ++node)
        results.setPendingUses(node, uses[node]);
}

QuelmStatus Scheduler::compute(QuelmHandle& handle, std::vector<QueuedOutput> queue)
{
    return Scheduler(handle, std::move(queue)).run();
}

QuelmStatus Scheduler::run()
{
    ResultCache& results = handle_.results();
    results.setBudget(handle_.hardResources().memoryBudget);
    results.releaseForgotten(store_);
    results.makeRoom(0, store_); // the budget may have been lowered
    plan();
    // Outputs whose results are still in memory are complete already; delivered first,
    // they no longer hold memory the nodes to render need.
    for (std::size_t queued = 0; queued < queue_.size(); ++queued) {
        const uint32_t node = handle_.graph().outputs[queue_[queued].index].node;
        if (results.image(node) || results.value(node))
            deliver(queued);
        if (stopped())
            return QuelmStatus_Stopped;
    }
    for (const uint32_t node : handle_.graph().evaluationOrder) {
        if (stopped())
            return QuelmStatus_Stopped;
        if (!needed_[node])
            continue;
        // A result that left memory after all its readers had it is not computed again.
        if (!results.hasResult(node) && !failed_[node] && results.pendingUses(node) != 0) {
            if (streamsIntoReader(node))
                continue; // its reader takes its rows as it renders
            renderNode(node);
        }
        if (stopped())
            return QuelmStatus_Stopped;
        deliverOutputs(node);
    }
    return stopped() ? QuelmStatus(QuelmStatus_Stopped) : status_;
}

bool Scheduler::streamsIntoReader(uint32_t node)
{
    const LinkedGraph& graph = handle_.graph();
    const ResultCache& results = handle_.results();
    const uint32_t reader = readerOf_[node];
    if (reader == noReader || results.pendingUses(node) != 1 || !needed_[reader] || results.hasResult(reader))
        return false;
    const EngineNode& readerNode = *handle_.nodes()[reader];
    const bool windows = readerNode.readsRowWindows();
    if (!readerNode.readsPointwise() && !windows)
        return false;
    const uint32_t width = handle_.nodeWidth(reader);
    const uint32_t height = handle_.nodeHeight(reader);
    if (!bandRowsFor(width, height))
        return false;
    const LinkedNode& linked = graph.nodes[reader];
    for (uint32_t i = 0; i < linked.dependencyCount; ++i) {
        const uint32_t dependency = graph.dependencies[linked.firstDependency + i];
        const EngineNode& input = *handle_.nodes()[dependency];
        if (!input.producesValue() &&
            (handle_.nodeWidth(dependency) != width || handle_.nodeHeight(dependency) != height))
            return false;
        // A window reader takes its one image input's rows in its own storage format.
        if (windows && !input.producesValue() && (dependency != node || input.header().storage() != readerNode.header().storage()))
            return false;
    }
    if (const std::optional<uint32_t> piece = handle_.nodes()[node]->sourcePiece();
        piece && handle_.pieceGivenBack(*piece))
        return false; // rendered to say so
    rowsOf_[node] = handle_.nodes()[node]->rowsAt(width, height);
    // A window reader's whole result beside its windows holds more than a whole decode it
    // blurs over: a file streams into it only where its result goes out as rows, or is read
    // as rows by its one reader (bandedRowsOf).
    const uint32_t next = readerOf_[reader];
    const auto readOnAsRows = [&] {
        return next != noReader && results.pendingUses(reader) == 1 && needed_[next] &&
               readsRowsOfInputs(*handle_.nodes()[next]) &&
               bandedWindowOf(reader);
    };
    if (rowsOf_[node] && windows && !rowsOutput(reader) && !readOnAsRows())
        rowsOf_[node].reset();
    else if (!rowsOf_[node])
        rowsOf_[node] = bandedRowsOf(node);
    return rowsOf_[node] != nullptr;
}

std::unique_ptr<NodeRows> Scheduler::bandedRowsOf(uint32_t node)
{
    const LinkedGraph& graph = handle_.graph();
    const EngineNode& engineNode = *handle_.nodes()[node];
    const LinkedNode& linked = graph.nodes[node];
    if (!readsRowsOfInputs(engineNode) || linked.dependencyCount == 0)
        return nullptr;
    for (uint32_t i = 0; i < linked.dependencyCount; ++i)
        if (!rowsOf_[graph.dependencies[linked.firstDependency + i]])
            return nullptr;
    // Its parameters (and its inputs') are evaluated when its reader's first band is rendered:
    // no function of the computation may run on the master parameter block from its place
    // until then.
    const auto& order = graph.evaluationOrder;
    const auto from = std::find(order.begin(), order.end(), node);
    const auto to = std::find(from, order.end(), readerOf_[node]);
    if (to == order.end() || std::any_of(from, to + 1, [&](uint32_t between) {
            return needed_[between] && handle_.nodes()[between]->header().hasFunction;
        }))
        return nullptr;
    if (engineNode.readsRowWindows())
        return windowRowsOf(
            node, 0, [&](uint32_t input, uint32_t) { return std::move(rowsOf_[input]); }, givesBackPassed());
    std::vector<StreamedInput> inputs;
    for (uint32_t i = 0; i < linked.dependencyCount; ++i) {
        const uint32_t dependency = graph.dependencies[linked.firstDependency + i];
        inputs.push_back({dependency, handle_.nodes()[dependency]->header().storage(), std::move(rowsOf_[dependency]),
                          {}, bandRowsOf_[dependency]});
        bandRowsOf_[node] = std::max(bandRowsOf_[node], bandRowsOf_[dependency]);
    }
    return QuelmCpu::bandedRowsOf(engineNode, handle_, std::move(inputs), givesBackPassed());
}

std::unique_ptr<NodeRows> Scheduler::windowRowsOf(uint32_t node, uint32_t from, const InputRows& inputRows,
                                                  std::function<void(uint32_t, std::size_t)> passed)
{
    const LinkedGraph& graph = handle_.graph();
    const LinkedNode& linked = graph.nodes[node];
    if (linked.dependencyCount != 1)
        return nullptr;
    const uint32_t input = graph.dependencies[linked.firstDependency];
    std::optional<std::pair<RowWindow, uint32_t>> banded = bandedWindowOf(node);
    if (!banded)
        return nullptr;
    auto& [window, band] = *banded;
    // A window carrying sums from band to band renders every band.
    if (window.sumAhead)
        from = 0;
    // The rows of a wrapping column's top are its input's last: read again first.
    StreamedInput streamed{input, handle_.nodes()[input]->header().storage(), nullptr, {}, bandRowsOf_[input]};
    if (window.wrap && from < window.radius) {
        if (!rowsComeAgain(input))
            return nullptr;
        streamed.again = [this, input](uint32_t againFrom) { return rowsAgain(input, againFrom); };
    }
    if (!(streamed.rows = inputRows(input, from > window.radius ? from - window.radius : 0)))
        return nullptr;
    bandRowsOf_[node] = band;
    return QuelmCpu::windowRowsOf(std::move(window), band, handle_.nodeWidth(node), handle_.nodeHeight(node),
                                  std::move(streamed), std::move(passed), from);
}

std::optional<std::pair<RowWindow, uint32_t>> Scheduler::bandedWindowOf(uint32_t node)
{
    RenderContext context(handle_, node, store_);
    std::optional<RowWindow> reach = handle_.nodes()[node]->rowWindow(context);
    if (!reach || !context.takeEvents().empty())
        return std::nullopt;
    // Its reader reads its next band beside the render of this one where there are workers to
    // spare (walkBands).
    const std::optional<uint32_t> band = windowBandRowsFor(handle_.nodeWidth(node), handle_.nodeHeight(node),
                                                           reach->radius, context_.workers().threads() > 1);
    if (!band)
        return std::nullopt;
    return std::pair{std::move(*reach), *band};
}

bool Scheduler::rowsComeAgain(uint32_t node) const
{
    const EngineNode& engineNode = *handle_.nodes()[node];
    if (engineNode.rowsAt(handle_.nodeWidth(node), handle_.nodeHeight(node)))
        return true;
    const LinkedNode& linked = handle_.graph().nodes[node];
    if (!readsRowsOfInputs(engineNode) || linked.dependencyCount == 0)
        return false;
    for (uint32_t i = 0; i < linked.dependencyCount; ++i)
        if (!rowsComeAgain(handle_.graph().dependencies[linked.firstDependency + i]))
            return false;
    return true;
}

std::unique_ptr<NodeRows> Scheduler::rowsAgain(uint32_t node, uint32_t from)
{
    const EngineNode& engineNode = *handle_.nodes()[node];
    if (std::unique_ptr<NodeRows> rows = engineNode.rowsAt(handle_.nodeWidth(node), handle_.nodeHeight(node)))
        return rows;
    // The first reading of the rows gives their source pieces back.
    const auto nothingPassed = [](uint32_t, std::size_t) {};
    const auto again = [this](uint32_t input, uint32_t inputFrom) { return rowsAgain(input, inputFrom); };
    if (engineNode.readsRowWindows())
        return windowRowsOf(node, from, again, nothingPassed);
    const LinkedNode& linked = handle_.graph().nodes[node];
    if (!engineNode.readsPointwise() || linked.dependencyCount == 0)
        return nullptr;
    std::vector<StreamedInput> inputs;
    for (uint32_t i = 0; i < linked.dependencyCount; ++i) {
        const uint32_t dependency = handle_.graph().dependencies[linked.firstDependency + i];
        std::unique_ptr<NodeRows> rows = rowsAgain(dependency, from);
        if (!rows)
            return nullptr;
        inputs.push_back({dependency, handle_.nodes()[dependency]->header().storage(), std::move(rows), {},
                          bandRowsOf_[dependency]});
    }
    return QuelmCpu::bandedRowsOf(engineNode, handle_, std::move(inputs), nothingPassed, from);
}

std::function<void(uint32_t, std::size_t)> Scheduler::givesBackPassed()
{
    return [this](uint32_t source, std::size_t bytes) {
        if (handle_.sourcesMayGoBack())
            handle_.giveBackSourcePrefix(source, bytes);
    };
}

bool Scheduler::ensureResult(uint32_t node)
{
    ResultCache& results = handle_.results();
    if (results.isEvicted(node))
        results.restore(node, store_);
    if (!results.image(node) && !results.value(node) && !failed_[node] && !stopped())
        renderNode(node); // dropped to stay in budget: computed again
    if (!results.image(node) && !results.value(node))
        return false;
    results.touch(node);
    return true;
}

bool Scheduler::gatherInputs(uint32_t node, std::vector<StreamedInput>& streamed, std::vector<uint32_t>& pinned)
{
    const LinkedGraph& graph = handle_.graph();
    const LinkedNode& linked = graph.nodes[node];
    ResultCache& results = handle_.results();
    for (uint32_t i = 0; i < linked.dependencyCount; ++i) {
        const uint32_t dependency = graph.dependencies[linked.firstDependency + i];
        if (rowsOf_[dependency]) {
            streamed.push_back({dependency, handle_.nodes()[dependency]->header().storage(),
                                std::move(rowsOf_[dependency]), {}, bandRowsOf_[dependency]});
            continue;
        }
        if (!jobOf_[dependency])
            jobOf_[dependency] = jobOf_[node]; // computed again on demand: profiled for this job
        if (!ensureResult(dependency)) {
            if (stopped())
                return false;
            failed_[node] = true;
            reportError(engineError(QuelmStatus_NotComputed,
                                    formatText("node %u (%s) is not rendered: node %u, which it reads, has no result",
                                               node, kindName(linked.kind), dependency),
                                    {node, linked.kind, dependency}));
            return false;
        }
        results.pin(dependency);
        pinned.push_back(dependency);
    }
    importImagesFor(node);
    if (stopped())
        return false;
    if (const std::optional<uint32_t> piece = handle_.nodes()[node]->sourcePiece();
        piece && handle_.pieceGivenBack(*piece)) {
        failed_[node] = true;
        reportError(engineError(QuelmStatus_NotComputed,
                                formatText("node %u (%s) is not rendered: its pixels were given back after the "
                                           "handle's last computation",
                                           node, kindName(linked.kind)),
                                {node, linked.kind}));
        return false;
    }
    return true;
}

const QueuedOutput* Scheduler::bandsOutput(uint32_t node, std::vector<StreamedInput>& streamed, bool ownRows)
{
    // A node whose first rows need its input's last gives its rows in order only where the
    // input gives its rows again from the start (read through once first); else its result is
    // whole.
    const EngineNode& engineNode = *handle_.nodes()[node];
    bool inOrder = engineNode.readsPointwise() || !engineNode.rowWindowsWrap();
    if (!inOrder && streamed.size() == 1 && rowsOutput(node) && rowsComeAgain(streamed[0].node)) {
        streamed[0].again = [this, input = streamed[0].node](uint32_t from) { return rowsAgain(input, from); };
        inOrder = true;
    }
    return (streamed.empty() || !inOrder) && !ownRows ? nullptr : rowsOutput(node);
}

void Scheduler::renderNode(uint32_t node)
{
    ResultCache& results = handle_.results();
    std::vector<uint32_t> pinned;
    const auto unpinAll = [&] {
        for (uint32_t pinnedNode : pinned)
            results.unpin(pinnedNode);
    };
    std::vector<StreamedInput> streamed;
    if (!gatherInputs(node, streamed, pinned)) {
        unpinAll();
        return;
    }
    results.pin(node);
    pinned.push_back(node);
    RenderContext context(handle_, node, store_, allocationFormat(node));
    // An output asked for as rows takes the bands of a banded render as they are done.
    // A node whose rows come as they are read and go to such an output alone hands them on.
    const EngineNode& engineNode = *handle_.nodes()[node];
    std::unique_ptr<NodeRows> ownRows;
    if (streamed.empty() && handle_.graph().nodes[node].dependencyCount == 0 && rowsOutput(node) &&
        bandRowsFor(context.width(), context.height()))
        ownRows = engineNode.rowsAt(context.width(), context.height());
    const QueuedOutput* asRows = bandsOutput(node, streamed, ownRows != nullptr);
    std::optional<RowsHandOver> handOver;
    if (asRows)
        handOver.emplace(context_, handle_, *asRows, opaqueAlpha(node), context.width(), context.height(),
                         engineNode.header().storage());
    profile(node, QUELM_PROFILING_BEGIN);
    EngineError error;
    const bool finished = renderInArena(node, context, streamed, ownRows.get(), handOver ? &handOver->rows() : nullptr,
                                        handOver ? handOver->place() : nullptr, error);
    if (!finished || stopped()) {
        results.forget(node); // partial: never kept
        unpinAll();
        return;
    }
    profile(node, QUELM_PROFILING_END);
    if (!keepResult(node, context, error, asRows != nullptr)) {
        unpinAll();
        return;
    }
    if (asRows)
        givenAsRows_[std::size_t(asRows - queue_.data())] = true;
    const LinkedGraph& graph = handle_.graph();
    const LinkedNode& linked = graph.nodes[node];
    for (uint32_t i = 0; i < linked.dependencyCount; ++i)
        results.consumeUse(graph.dependencies[linked.firstDependency + i]);
    unpinAll();
    results.dropIdleOverLimit(); // inputs this node read last leave now, not at the next image
    for (uint32_t i = 0; i < linked.dependencyCount; ++i)
        giveBackIfUnread(graph.dependencies[linked.firstDependency + i]);
}

bool Scheduler::keepResult(uint32_t node, RenderContext& context, const EngineError& error, bool asRows)
{
    const uint8_t kind = handle_.graph().nodes[node].kind;
    bool reported = false;
    for (NodeEvent& event : context.takeEvents()) {
        if (event.outOfMemory)
            context_.reportOutOfMemory();
        reported = reported || event.error.message == error.message;
        reportError(event.error);
    }
    const bool produced = handle_.nodes()[node]->producesValue() ? context.hasValue() : context.hasOutput() || asRows;
    if (error.ok() && produced)
        return true;
    handle_.results().forget(node);
    failed_[node] = true;
    if (!error.ok() && !reported)
        reportError(error);
    else if (error.ok())
        reportError(engineError(QuelmStatus_Internal, formatText("node %u (%s) gave no result", node, kindName(kind)),
                                {node, kind}));
    return false;
}

void Scheduler::giveBackIfUnread(uint32_t node)
{
    // Without a store, a result dropped to stay in budget is computed again from its sources,
    // so they stay while a budget may drop results.
    if (handle_.results().pendingUses(node) == 0 && handle_.sourcesMayGoBack())
        handle_.giveBackSourceOf(node);
}

EngineError Scheduler::runNodeFunction(uint32_t node, const NodeHeader& header)
{
    const FunctionRuntime* runtime = handle_.functions();
    if (!runtime)
        return engineError(QuelmStatus_Internal,
                           formatText("node %u: its function cannot run without the graph's code", node), {node});
    // Its writes to the parameter block are what it is for; its lanes are not used.
    FunctionResult result;
    return runtime->call(header.function, FunctionPurpose::Parameter, handle_.masterParameterBlock(),
                         FunctionSamplers{}, 0, result);
}

bool Scheduler::renderInArena(uint32_t node, RenderContext& context, std::vector<StreamedInput>& streamed,
                              NodeRows* ownRows, const BandRows* rowsOut, const BandPlace* place,
                              EngineError& error)
{
    const EngineNode& engineNode = *handle_.nodes()[node];
    const NodeHeader& header = engineNode.header();
    WorkerPool::Cancellation cancellation;
    {
        std::lock_guard lock(handle_.stopMutex_);
        if (handle_.stopRequested())
            return false;
        handle_.runningWork_ = &cancellation;
    }
    // Unpublished before the cancellation goes away, however the work ends.
    struct Unpublish {
        QuelmHandle& handle;
        ~Unpublish()
        {
            std::lock_guard lock(handle.stopMutex_);
            handle.runningWork_ = nullptr;
        }
    } unpublish{handle_};
    bool outOfMemory = false;
    const auto render = [&] {
        try {
            if (header.hasFunction)
                error = runNodeFunction(node, header);
            if (error.ok() && ownRows)
                error = passRowsInBands(engineNode, context, *ownRows, givesBackPassed(), *rowsOut, place);
            else if (error.ok() && streamed.empty())
                error = engineNode.render(context);
            else if (error.ok() && engineNode.readsPointwise())
                error = renderInBands(engineNode, context, streamed, givesBackPassed(), rowsOut, place);
            else if (error.ok())
                error = renderWindowInBands(engineNode, context, streamed, givesBackPassed(), rowsOut, place);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (const std::exception& exception) {
            error = engineError(QuelmStatus_Internal, formatText("node %u: %s", node, exception.what()), {node});
        }
    };
    // The rows done are counted only when the program asked for them.
    if (!context_.callback<QuelmRowsRenderedFn>(QuelmCallback_RowsRendered)) {
        context_.workers().run(cancellation, render);
    } else {
        const std::function<void(uint32_t, uint32_t)> rowsDone = [&](uint32_t done, uint32_t rows) {
            context_.deliver<QuelmRowsRenderedFn>(QuelmCallback_RowsRendered, handle_.asC(), jobOf_[node], node, done,
                                                  rows);
        };
        context_.workers().run(cancellation, [&] { runWithRowProgress(rowsDone, render); });
    }
    if (outOfMemory) {
        error = engineError(QuelmStatus_OutOfMemory, formatText("node %u: out of system memory", node), {node});
        context.report({true, error});
    }
    return !cancellation.cancelled();
}

void Scheduler::importImagesFor(uint32_t node)
{
    const auto& inputs = handle_.graph().inputs;
    for (uint32_t index = 0; index < inputs.size(); ++index) {
        const LinkedInput& input = inputs[index];
        if (imported_[index] || input.type != QuelmValueType_Image)
            continue;
        if (input.manyUsers || std::binary_search(input.users.begin(), input.users.end(), node)) {
            imported_[index] = true;
            importImage(index);
        }
    }
}

void Scheduler::importImage(uint32_t index)
{
    QuelmHandle::InputState& state = handle_.inputStates_[index];
    state.image.reset();
    auto* texture = const_cast<QuelmTextureInput_*>(state.texture);
    if (!texture)
        return;
    // The program fills the record while it is locked; the pixels are copied into the
    // engine's store before the unlock, so nothing stays locked while kernels run.
    const bool locked = context_.deliver<QuelmInputImageLockFn>(QuelmCallback_InputImageLock, handle_.asC(),
                                                                state.user, index, &texture);
    if (texture && texture->image.pixels) {
        std::string error;
        bool outOfMemory = false;
        if (auto image = QuelmCpu::importImage(texture->image, error, &outOfMemory)) {
            state.image = std::move(image);
        } else {
            // The program hears of a want of memory as of a node's: before the error.
            if (outOfMemory)
                context_.reportOutOfMemory();
            reportError(engineError(outOfMemory ? QuelmStatus_OutOfMemory : QuelmStatus_InvalidArgument,
                                    formatText("image input 0x%08x: %s", handle_.graph().inputs[index].uid,
                                               error.c_str()),
                                    {handle_.graph().inputs[index].uid}));
        }
    }
    if (locked)
        context_.deliver<QuelmInputImageUnlockFn>(QuelmCallback_InputImageUnlock, handle_.asC(), state.user, index);
}

bool Scheduler::opaqueAlpha(uint32_t node) const
{
    const EngineNode& engineNode = *handle_.nodes()[node];
    return !storageIsColor(engineNode.header().storage()) ||
           engineNode.opaqueAlpha([this](uint32_t input) { return opaqueAlpha(input); });
}

const QueuedOutput* Scheduler::rowsOutput(uint32_t node) const
{
    // One use: the output's, so no reader and no other output needs a whole result.
    if (!context_.callback<QuelmOutputRowsFn>(QuelmCallback_OutputRows) || handle_.results().pendingUses(node) != 1)
        return nullptr;
    for (std::size_t queued = 0; queued < queue_.size(); ++queued) {
        const LinkedOutput& output = handle_.graph().outputs[queue_[queued].index];
        if (output.node == node && queue_[queued].asRows && output.isImage() && !delivered_[queued])
            return &queue_[queued];
    }
    return nullptr;
}

std::optional<uint8_t> Scheduler::deliveredFormat(uint32_t node) const
{
    for (const QueuedOutput& queued : queue_) {
        const LinkedOutput& output = handle_.graph().outputs[queued.index];
        if (output.node == node && output.isImage())
            return deliveredPixelFormat(output.pixelFormat());
    }
    return std::nullopt;
}

std::optional<uint8_t> Scheduler::allocationFormat(uint32_t node) const
{
    if (const auto delivered = deliveredFormat(node))
        return delivered;
    const uint32_t reader = readerOf_[node];
    if (reader == noReader || handle_.results().pendingUses(node) != 1)
        return std::nullopt;
    return deliveredFormat(reader);
}

void Scheduler::deliverOutputs(uint32_t node)
{
    for (std::size_t queued = 0; queued < queue_.size() && !stopped(); ++queued)
        if (handle_.graph().outputs[queue_[queued].index].node == node)
            deliver(queued);
}

void Scheduler::deliver(std::size_t queued)
{
    if (delivered_[queued])
        return;
    delivered_[queued] = true;
    const LinkedGraph& graph = handle_.graph();
    ResultCache& results = handle_.results();
    const QueuedOutput& entry = queue_[queued];
    const LinkedOutput& output = graph.outputs[entry.index];
    const uint32_t node = output.node;
    const bool givesValue = handle_.nodes()[node]->producesValue();
    if (!output.isImage() && (output.kind == QuelmValueType_Text || output.kind == QuelmValueType_Path ||
                              valueTypeWords(output.kind) == 0)) {
        reportError(engineError(QuelmStatus_NotSupported,
                                formatText("output 0x%08x has the value type %u, which this engine does not deliver",
                                           output.uid, output.kind),
                                {output.uid, output.kind}));
        return;
    }
    if (output.isImage() == givesValue) {
        reportError(engineError(QuelmStatus_TypeMismatch,
                                formatText("output 0x%08x is %s, but node %u (%s) gives %s", output.uid,
                                           output.isImage() ? "an image" : "a value", node,
                                           kindName(graph.nodes[node].kind), givesValue ? "a value" : "an image"),
                                {output.uid, node}));
        return;
    }
    if (givenAsRows_[queued]) {
        context_.deliver<QuelmOutputCompletedFn>(QuelmCallback_OutputCompleted, handle_.asC(), entry.index, entry.job);
        results.consumeUse(node);
        giveBackIfUnread(node);
        return;
    }
    if (!ensureResult(node)) {
        if (stopped())
            return;
        reportError(engineError(QuelmStatus_NotComputed,
                                formatText("output 0x%08x is not delivered: node %u (%s) has no result", output.uid,
                                           node, kindName(graph.nodes[node].kind)),
                                {output.uid, node}));
        return;
    }
    // At the result's last use in this computation, pixels in the program's memory (large
    // results, see RenderContext::outputAllocator) go to the program whole instead of as a
    // copy: at 8192 x 8192 the copy was a third of a one-filter render's peak. The result then
    // leaves the cache, as it would have before the next image was made.
    const NodeImage* image = results.image(node);
    const bool mayHandOver =
        image && image->allocator() == &context_.programPixels() && results.pendingUses(node) == 1;
    if (mayHandOver)
        handle_.handOverOutput_ = entry.index;
    results.pin(node); // the program reads it inside the callback
    context_.deliver<QuelmOutputCompletedFn>(QuelmCallback_OutputCompleted, handle_.asC(), entry.index, entry.job);
    results.unpin(node);
    handle_.handOverOutput_.reset();
    results.consumeUse(node);
    if (const NodeImage* kept = results.image(node); mayHandOver && kept && !kept->allocator())
        results.forget(node); // handed over: the image is only a view of the program's pixels now
    results.dropIdleOverLimit();
    giveBackIfUnread(node);
}

} // namespace Vornik::QuelmCpu
