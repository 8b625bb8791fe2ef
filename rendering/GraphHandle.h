#pragma once
// One linked graph loaded into an engine context, with the evicted blocks and inputs it reaches.

#include "quelm/QuelmEngineApi.h"
#include "rendering/EngineCache.h"
#include "rendering/EngineEvents.h"
#include "rendering/EngineInputValue.h"
#include "rendering/LinkedBuffer.h"
#include "rendering/concurrency/StopToken.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Dyx::DataRendering {

class EngineContext;

using OutputHandler = std::function<void(const EngineEvents::OutputCompleted&)>;
using ProfilingHandler = std::function<void(const EngineEvents::ProfilingAvailable&)>;
using RowsHandler = std::function<void(const EngineEvents::RowsRendered&)>;
using OutputRowsHandler = std::function<void(const EngineEvents::OutputRows&)>;
// Where the engine is to write rows it will give (packed, a row apart, the first on 64 bytes):
// memory that stays the handler's, or null.
using OutputRowsPlaceHandler = std::function<void*(const EngineEvents::OutputRows&)>;

// The user data of one computation: the engine hands it back to the output, profiling and
// rows callbacks. Lives on the stack of GraphHandle::computeOutputs.
struct ComputeJob
{
    const OutputHandler* onOutput = nullptr;
    const ProfilingHandler* onProfiling = nullptr;
    // Steady clock, microseconds, of the last profiling begin.
    std::int64_t* startTime = nullptr;
    const RowsHandler* onRows = nullptr;
    const OutputRowsHandler* onOutputRows = nullptr;
    const OutputRowsPlaceHandler* onOutputRowsPlace = nullptr;
    std::vector<std::uint32_t> givenAsRows{}; // the output indices whose rows came
};

// One linked graph loaded into an engine context, with what the engine reaches back into
// while it computes: the cache of evicted blocks and the pushed input values. The engine
// finds it again through the handle's user data (this object's address), so it is neither
// copied nor moved. Render thread only; made by EngineContext::createHandle.
class GraphHandle
{
public:
    ~GraphHandle();
    GraphHandle(const GraphHandle&) = delete;
    GraphHandle& operator=(const GraphHandle&) = delete;

    // Null when the engine refused the linked buffer.
    QuelmHandle_* handle() const { return m_handle.get(); }
    EngineCache& cache() { return m_cache; }
    EngineInputTable* inputs() { return &m_inputs; }

    // Computes the outputs, calling onOutput once per completed output that has a value
    // and onProfiling (when it holds a target) at the end of each timed step; returns when
    // the engine has finished or stopped. A stop requested through the token stops the
    // engine; the call returns only after the stop callback has returned.
    void computeOutputs(const std::vector<std::uint32_t>& uids, const OutputHandler& onOutput,
                        const ProfilingHandler& onProfiling, Concurrency::stop_token token);
    // As above, with onRows (when it holds a target) hearing the rows done of the node being
    // rendered, where the engine reports them.
    void computeOutputs(const std::vector<std::uint32_t>& uids, const OutputHandler& onOutput,
                        const ProfilingHandler& onProfiling, const RowsHandler& onRows,
                        Concurrency::stop_token token);
    void computeOutputs(const std::vector<std::uint32_t>& uids, const OutputHandler& onOutput,
                        Concurrency::stop_token token);
    // As above, with the outputs of `rowUids` (among uids) asked for as rows: where the engine
    // gives an output so, onOutputRows hears its rows as they are rendered, never the whole
    // image, and onOutput its end (OutputCompleted::asRows); the others come whole.
    // onOutputRowsPlace (when it holds a target) is asked where the engine may write such rows
    // before it renders them, so that they are handed on from there.
    void computeOutputs(const std::vector<std::uint32_t>& uids, const std::vector<std::uint32_t>& rowUids,
                        const OutputHandler& onOutput, const OutputRowsHandler& onOutputRows,
                        const OutputRowsPlaceHandler& onOutputRowsPlace, const ProfilingHandler& onProfiling,
                        const RowsHandler& onRows, Concurrency::stop_token token);

    // The next computation is the handle's last: the engine need keep no result for another,
    // so it may write results over their inputs and hand output pixels over at any size.
    void setLastComputation() { m_lastComputation = true; }

    // Takes the table over and pushes its values to the engine.
    void setInputs(const EngineInputTable& inputs);
    // Both sides clamped to 2^v; an empty optional means 15.
    void setMaxNodeSize(const std::optional<std::uint32_t>& log2Size);

    // The error lines the engine reported for this handle (the error callback adds them, from
    // any of the engine's threads), in the order they came.
    void addError(std::string line);
    std::vector<std::string> errors() const;
    // Whether one of those errors was a want of system memory (the engine says so before the
    // error): the computation's owner then ends the run as any allocation that fails does.
    void addOutOfMemory() { m_outOfMemory = true; }
    bool ranOutOfMemory() const { return m_outOfMemory; }

private:
    friend class EngineContext;
    GraphHandle(const EngineContext& context, const LinkedBuffer& linked,
                const std::optional<QuelmHardResources_>& hardResources);

    // First field: the handle's address is also the cache's.
    EngineCache m_cache;
    EngineInputTable m_inputs;
    std::unique_ptr<QuelmHandle_, std::function<void(QuelmHandle_*)>> m_handle;
    bool m_lastComputation = false;
    mutable std::mutex m_errorsMutex;
    std::vector<std::string> m_errors;
    std::atomic<bool> m_outOfMemory{false};
};

// The work of one computation done so far and in all, in 64ths of a node or an output: the
// handle's nodes the engine has finished, the part of the node being rendered its rows give,
// and the outputs completed, out of all its nodes and the outputs asked for.
using ComputeProgressHandler = std::function<void(int done, int total)>;

// Computes the outputs and returns the completed ones in the order of completion (those
// completed before a stop, after one); onProgress, when it holds a target, hears the work
// done as rows, nodes and outputs are done, so that a render of few nodes moves as it goes.
std::vector<EngineEvents::OutputCompleted> computeOutputs(GraphHandle& handle, const std::vector<std::uint32_t>& uids,
                                                          Concurrency::stop_token token,
                                                          const ComputeProgressHandler& onProgress = {});

// quelmHandlePushOutputs with the program's flags (and QUELM_PUSH_OUTPUTS_AS_ROWS with asRows).
void pushOutputs(QuelmHandle_* handle, const std::vector<std::uint32_t>& uids, void* job, bool asRows = false);
// Pushes every value of the table whose uid names an input of the handle; the table's
// address is the engine's input user data.
void pushInputs(QuelmHandle_* handle, EngineInputTable& table);

} // namespace Dyx::DataRendering
