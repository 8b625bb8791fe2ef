#pragma once
// A render handle: one validated linked graph, its inputs, kept results and queued outputs.

#include "platform/quelm_engine/src/QuelmContext.h"
#include "platform/quelm_engine/src/LinkedGraph.h"
#include "platform/quelm_engine/src/nodes/EngineNode.h"
#include "platform/quelm_engine/src/schedule/QueuedOutput.h"
#include "platform/quelm_engine/src/schedule/ResultCache.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Vornik::QuelmCpu {

class FunctionRuntime;
class Scheduler;

// A render handle: one validated linked graph with its parsed nodes and functions, the
// values pushed to its inputs, the node results kept between computations, the outputs
// queued for the next computation and the stop request of a running one.
// Everything but stop() runs on the thread that owns the handle.
class QuelmHandle {
public:
    QuelmHandle(const QuelmHandle&) = delete;
    QuelmHandle& operator=(const QuelmHandle&) = delete;
    ~QuelmHandle();

    QuelmContext& context() const { return context_; }
    const LinkedGraph& graph() const { return *graph_; }
    const EngineNodes& nodes() const { return nodes_; }
    // Null only for handles made without functions (tests whose nodes call none).
    const FunctionRuntime* functions() const { return functions_.get(); }
    FunctionRuntime* functions() { return functions_.get(); }
    QuelmHandle_* asC();

    // flags: QUELM_PUSH_OUTPUTS_AS_ROWS asks for the image outputs as rows (Scheduler).
    EngineError pushOutputs(uint32_t flags, const uint32_t* uids, uint32_t count, void* job);
    EngineError flush();
    // One computation of the queued outputs, which the handle hands over (Scheduler::compute).
    using Computation = QuelmStatus (*)(QuelmHandle& handle, std::vector<QueuedOutput> queue);
    // Computes the queued outputs through `compute`, the handle busy meanwhile and its
    // computation's state reset after; every callback comes from the calling thread.
    // flags: QUELM_START_LAST_COMPUTATION or 0.
    QuelmStatus start(uint32_t flags, Computation compute);
    // Any thread: makes a running start return promptly without further callbacks; idle
    // handles ignore it.
    void stop();
    bool isRunning() const { return activeRun_.load() != 0; }
    bool stopRequested() const;
    // Busy while a computation runs (callbacks may call in), else no error.
    EngineError whenIdle(const char* operation) const;
    uint32_t queuedOutputs() const { return static_cast<uint32_t>(queue_.size()); }

    // An image output is copied into memory of the program's, unless the scheduler offered
    // the result's own pixels for this read (see Scheduler::deliver).
    EngineError getOutputs(uint32_t flags, uint32_t index, uint32_t count, const void* out);
    EngineError pushSetInput(uint32_t index, uint32_t type, const void* value, void* inputUser);
    EngineError switchHardResources(const QuelmHardResources_* resources, uint64_t size);
    // Gives up cached results held in memory until at most `bytes` remain (idle handles only).
    void trimResults(uint64_t bytes);

    void describe(QuelmHandleDesc_& desc) const;
    EngineError describeOutput(uint32_t index, QuelmOutputDesc_& desc) const;
    EngineError describeInput(uint32_t index, QuelmInputDesc_& desc) const;
    EngineError describeInputImage(uint32_t index, QuelmInputImageDesc_& desc) const;

    // Exponents (log2) up to 31; larger values are sizes in pixels.
    EngineError setMaxNodeSize(uint32_t maxWidth, uint32_t maxHeight);
    // A node's size after the maximum node size.
    uint32_t nodeWidth(uint32_t node) const;
    uint32_t nodeHeight(uint32_t node) const;
    void setLabel(uint64_t label) { label_ = label; }
    uint64_t label() const { return label_; }
    void setUserData(void* userData) { userData_ = userData; }
    void* userData() const { return userData_; }

    // Class-0 words, then the linked input values as pushed: the master parameter block.
    const std::vector<uint32_t>& parameterBlock() const { return parameterBlock_; }
    uint32_t* masterParameterBlock() { return parameterBlock_.data(); }
    const QuelmHardResources_& hardResources() const { return hardResources_; }
    // Text pushed to a Text input: UTF-16 code units, without the terminating 0.
    const std::vector<uint32_t>& text(uint32_t index) const { return inputStates_.at(index).text; }
    const QuelmTextureInput_* texture(uint32_t index) const { return inputStates_.at(index).texture; }
    void* inputUser(uint32_t index) const { return inputStates_.at(index).user; }

    // What node kernels read of the pushed inputs, by the parameter-block word a record's
    // input-parameter reference names. The input's index; nullopt when no input sits there.
    std::optional<uint32_t> inputAtSlot(uint32_t slot) const;
    // The pushed image of an Image input, converted into the engine's store while the
    // computation runs (locked, copied, unlocked before its first reading node renders);
    // null when none was pushed or the program's lock gave none.
    const NodeImage* pushedImage(uint32_t slot) const;
    // The pushed text of a Text input; null when no text was pushed.
    const std::vector<uint32_t>* pushedText(uint32_t slot) const;

    ResultCache& results() { return results_; }
    const ResultCache& results() const { return results_; }

    // In the last computation, when no node of it reads the node's result any more: a source
    // piece that no other node reads (a bitmap's pixels) goes back to the system, and with it
    // the result that may view it. Nothing happens in other computations.
    void giveBackSourceOf(uint32_t node);
    // The same for the first `bytes` of the node's source piece while the node renders (a
    // carried PNG file as its decode passes it), when the node's result is not made again
    // from the piece in this computation; the caller knows that.
    void giveBackSourcePrefix(uint32_t node, std::size_t bytes);
    // Whether a node's result, once had, is never made again from its source in this
    // computation: evicted results go to the Cache callback, or no budget drops any.
    bool sourcesMayGoBack() const;
    // Whether the piece went back, or part of it: a node reading it can no longer render.
    bool pieceGivenBack(uint32_t piece) const { return piece < pieceBytesGivenBack_.size() && pieceBytesGivenBack_[piece] != 0; }

protected:
    // The graph stays where it is: the functions and nodes made from it may refer to it.
    QuelmHandle(QuelmContext& context, std::unique_ptr<LinkedGraph> graph, EngineNodes&& nodes,
                std::unique_ptr<FunctionRuntime> functions, const QuelmHardResources_* resources);

private:
    friend class Scheduler;

    struct InputState {
        void* user = nullptr;
        const QuelmTextureInput_* texture = nullptr;
        bool textPushed = false;
        std::vector<uint32_t> text;
        std::optional<NodeImage> image; // converted during a computation
    };

    EngineError checkOutputIndex(uint32_t index) const;
    EngineError checkInputIndex(uint32_t index) const;
    // Forgets the results of the nodes that read the input and of everything computed from them.
    void invalidateReaders(const LinkedInput& input);
    void invalidateFrom(std::vector<uint32_t> nodes);
    void invalidateAll();

    QuelmContext& context_;
    std::unique_ptr<LinkedGraph> graph_;
    EngineNodes nodes_;
    std::unique_ptr<FunctionRuntime> functions_;
    std::vector<std::vector<uint32_t>> readers_; // per node, the nodes that read it
    std::vector<uint32_t> pieceSources_;         // per tail piece, the nodes whose source it is
    std::vector<uint64_t> pieceBytesGivenBack_; // per tail piece, from its start
    bool lastComputation_ = false;
    ResultCache results_;
    QuelmHardResources_ hardResources_{};
    std::vector<uint32_t> parameterBlock_;
    std::vector<InputState> inputStates_;
    std::vector<QueuedOutput> queue_;
    std::atomic<uint64_t> activeRun_{0};  // id of the running start, 0 when idle
    std::atomic<uint64_t> stoppedRun_{0}; // id of the start a stop was asked for
    std::mutex stopMutex_;                // guards runningWork_
    WorkerPool::Cancellation* runningWork_ = nullptr;
    // The output whose next read takes the result's pixels whole: set by the scheduler during
    // the OutputCompleted callback of the result's last use.
    std::optional<uint32_t> handOverOutput_;
    uint32_t maxWidthLog2_ = 15;
    uint32_t maxHeightLog2_ = 15;
    uint64_t label_ = 0;
    void* userData_ = nullptr;
};

} // namespace Vornik::QuelmCpu

// The C interface's opaque handle is the engine's handle. Its constructor is out of line: the
// function runtime it takes ownership of is only declared here.
struct QuelmHandle_ final : Vornik::QuelmCpu::QuelmHandle {
    QuelmHandle_(Vornik::QuelmCpu::QuelmContext& context, std::unique_ptr<Vornik::QuelmCpu::LinkedGraph> graph,
                 Vornik::QuelmCpu::EngineNodes&& nodes, std::unique_ptr<Vornik::QuelmCpu::FunctionRuntime> functions,
                 const QuelmHardResources_* resources);
};

namespace Vornik::QuelmCpu {

// Makes a handle known to the entry points (live and counted by its context), as
// quelmHandleInit does after parsing; tests hand in nodes of their own this way.
QuelmHandle_* publishHandle(std::unique_ptr<QuelmHandle_> handle);

} // namespace Vornik::QuelmCpu
