#include "rendering/GraphHandle.h"

#include "rendering/EngineCallbacks.h"
#include "rendering/EngineContext.h"
#include "rendering/engine/CurrentBackEnd.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace Dyx::DataRendering {

namespace {

void releaseHandle(QuelmHandle_* handle)
{
    Engine::contextRestoreStates(Engine::handleGetParentContext(handle));
    Engine::handleRelease(handle);
}

const ProfilingHandler noProfiling;
const RowsHandler noRows;

} // namespace

GraphHandle::GraphHandle(const EngineContext& context, const LinkedBuffer& linked,
                         const std::optional<QuelmHardResources_>& hardResources)
{
    QuelmHandle_* handle = nullptr;
    Engine::handleInit(&handle, context.context(), linked.data.get(), linked.size,
                       hardResources ? &*hardResources : nullptr);
    if (handle)
        Engine::handleSetUserData(handle, this);
    m_handle = decltype(m_handle)(handle, &releaseHandle);
}

GraphHandle::~GraphHandle()
{
    // The engine handle goes before the input values and the cache files it may refer to.
    m_handle.reset();
    m_inputs.clear();
}

void GraphHandle::computeOutputs(const std::vector<std::uint32_t>& uids, const OutputHandler& onOutput,
                                 Concurrency::stop_token token)
{
    computeOutputs(uids, onOutput, noProfiling, std::move(token));
}

void GraphHandle::computeOutputs(const std::vector<std::uint32_t>& uids, const OutputHandler& onOutput,
                                 const ProfilingHandler& onProfiling, Concurrency::stop_token token)
{
    computeOutputs(uids, onOutput, onProfiling, noRows, std::move(token));
}

void GraphHandle::computeOutputs(const std::vector<std::uint32_t>& uids, const OutputHandler& onOutput,
                                 const ProfilingHandler& onProfiling, const RowsHandler& onRows,
                                 Concurrency::stop_token token)
{
    computeOutputs(uids, {}, onOutput, {}, {}, onProfiling, onRows, std::move(token));
}

void GraphHandle::computeOutputs(const std::vector<std::uint32_t>& uids, const std::vector<std::uint32_t>& rowUids,
                                 const OutputHandler& onOutput, const OutputRowsHandler& onOutputRows,
                                 const OutputRowsPlaceHandler& onOutputRowsPlace, const ProfilingHandler& onProfiling,
                                 const RowsHandler& onRows, Concurrency::stop_token token)
{
    if (uids.empty() || token.stop_requested())
        return;
    QuelmHandle_* const handle = m_handle.get();
    std::int64_t startTime = 0;
    ComputeJob job{&onOutput, &onProfiling, &startTime, &onRows, &onOutputRows, &onOutputRowsPlace, {}};
    QuelmContext_* const context = Engine::handleGetParentContext(handle);
    Engine::contextSetCallback(context, QuelmCallback_Profiling,
                               onProfiling ? reinterpret_cast<QuelmCallbackFn>(&onQuelmCallbackProfiling) : nullptr);
    // Installed only for the computations that listen: the engine counts rows only then.
    if (onRows)
        Engine::contextSetCallback(context, QuelmCallback_RowsRendered,
                                   reinterpret_cast<QuelmCallbackFn>(&onQuelmCallbackRowsRendered));
    std::vector<std::uint32_t> wholeUids;
    for (const std::uint32_t uid : uids)
        if (!onOutputRows || std::find(rowUids.begin(), rowUids.end(), uid) == rowUids.end())
            wholeUids.push_back(uid);
    const bool someAsRows = wholeUids.size() < uids.size();
    if (someAsRows) {
        Engine::contextSetCallback(context, QuelmCallback_OutputRows,
                                   reinterpret_cast<QuelmCallbackFn>(&onQuelmCallbackOutputRows));
        if (onOutputRowsPlace)
            Engine::contextSetCallback(context, QuelmCallback_OutputRowsPlace,
                                       reinterpret_cast<QuelmCallbackFn>(&onQuelmCallbackOutputRowsPlace));
        std::vector<std::uint32_t> asRows;
        std::copy_if(uids.begin(), uids.end(), std::back_inserter(asRows), [&](std::uint32_t uid) {
            return std::find(wholeUids.begin(), wholeUids.end(), uid) == wholeUids.end();
        });
        pushOutputs(handle, asRows, &job, true);
    }
    if (!wholeUids.empty())
        pushOutputs(handle, wholeUids, &job);
    Engine::contextRestoreStates(context);
    {
        // Either the callback sees `finished` and stops nothing, or the stop reaches the
        // engine while Start runs; stop_callback's destructor waits for a callback that is
        // still running on another thread, so it never outlives this frame.
        std::atomic<bool> finished{false};
        Concurrency::stop_callback stopOnRequest(token, [handle, &finished] {
            if (!finished.load())
                Engine::handleStop(handle, 0);
        });
        Engine::handleStart(handle, m_lastComputation ? QUELM_START_LAST_COMPUTATION : 0);
        finished.exchange(true);
    }
    if (onRows)
        Engine::contextSetCallback(context, QuelmCallback_RowsRendered, nullptr);
    if (someAsRows) {
        Engine::contextSetCallback(context, QuelmCallback_OutputRows, nullptr);
        Engine::contextSetCallback(context, QuelmCallback_OutputRowsPlace, nullptr);
    }
}

void GraphHandle::setInputs(const EngineInputTable& inputs)
{
    m_inputs = inputs;
    pushInputs(m_handle.get(), m_inputs);
}

void GraphHandle::setMaxNodeSize(const std::optional<std::uint32_t>& log2Size)
{
    const std::uint32_t value = log2Size.value_or(15u);
    Engine::handleSetMaxNodeSize(m_handle.get(), value, value);
}

void GraphHandle::addError(std::string line)
{
    const std::lock_guard<std::mutex> lock(m_errorsMutex);
    m_errors.push_back(std::move(line));
}

std::vector<std::string> GraphHandle::errors() const
{
    const std::lock_guard<std::mutex> lock(m_errorsMutex);
    return m_errors;
}

std::vector<EngineEvents::OutputCompleted> computeOutputs(GraphHandle& handle, const std::vector<std::uint32_t>& uids,
                                                          Concurrency::stop_token token,
                                                          const ComputeProgressHandler& onProgress)
{
    std::vector<EngineEvents::OutputCompleted> completed;
    QuelmHandleDesc_ description{};
    if (onProgress)
        Engine::handleGetDesc(handle.handle(), &description);
    // A node or an output is 64 parts; the node being rendered moves by the rows its loops have
    // done, as far as the highest so far (a node's later loop starts from 0 again) and short of
    // its end. A node computed again (its result left memory) counts once: the count stays
    // within the nodes.
    constexpr int parts = 64;
    const int nodes = int(description.nodeCount);
    const int total = parts * (nodes + int(uids.size()));
    int nodesDone = 0;
    int rendering = 0; // parts of the node being rendered
    std::uint32_t renderingNode = ~0u;
    const auto report = [&] {
        onProgress(std::min(parts * nodesDone + rendering, parts * nodes) + parts * int(completed.size()), total);
    };
    // The engine calls the output, profiling and rows callbacks of one computation once at a time.
    const OutputHandler collect = [&](const EngineEvents::OutputCompleted& event) {
        completed.push_back(event);
        if (onProgress)
            report();
    };
    const ProfilingHandler countNode = [&](const EngineEvents::ProfilingAvailable&) {
        ++nodesDone;
        rendering = 0;
        renderingNode = ~0u;
        report();
    };
    const RowsHandler countRows = [&](const EngineEvents::RowsRendered& event) {
        if (event.index != renderingNode) {
            renderingNode = event.index;
            rendering = 0;
        }
        const int part = event.rows ? int(std::uint64_t(event.done) * parts / event.rows) : 0;
        if (part > rendering && part < parts) {
            rendering = part;
            report();
        }
    };
    handle.computeOutputs(uids, collect, onProgress ? countNode : noProfiling, onProgress ? countRows : noRows,
                          std::move(token));
    return completed;
}

void pushOutputs(QuelmHandle_* handle, const std::vector<std::uint32_t>& uids, void* job, bool asRows)
{
    const std::uint32_t flags = QUELM_PUSH_OUTPUTS_DEFAULT | (asRows ? QUELM_PUSH_OUTPUTS_AS_ROWS : 0u);
    Engine::handlePushOutputs(handle, flags, uids.data(), std::uint32_t(uids.size()), job);
}

void pushInputs(QuelmHandle_* handle, EngineInputTable& table)
{
    QuelmHandleDesc_ description{};
    Engine::handleGetDesc(handle, &description);
    for (std::uint32_t index = 0; index < description.inputCount; ++index) {
        QuelmInputDesc_ input{};
        Engine::handleGetInputDesc(handle, index, &input);
        const QSharedPointer<EngineInputValue> value = table.value(input.uid);
        if (!value)
            continue;
        Engine::handlePushSetInput(handle, 0, index, std::uint32_t(value->type), value->payload(), &table);
    }
}

} // namespace Dyx::DataRendering
