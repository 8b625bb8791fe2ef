#pragma once

#include "platform/quelm_engine/src/Context.h"
#include "platform/quelm_engine/src/LinkedGraph.h"

#include <atomic>
#include <vector>

namespace Vornik::QuelmCpu {

// A render handle: one validated linked graph, the values pushed to its inputs, the
// outputs queued for the next computation and the stop request of a running one.
// Everything but stop() runs on the thread that owns the handle.
class Handle {
public:
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    Context& context() const { return context_; }
    const LinkedGraph& graph() const { return graph_; }
    QuelmHandle_* asC();

    EngineError pushOutputs(const uint32_t* uids, uint32_t count, void* job);
    EngineError flush();
    // Computes the queued outputs and reports each failure through the Error callback.
    QuelmStatus start();
    // Any thread: makes a running start return before its next output; idle handles ignore it.
    void stop();
    bool isRunning() const { return activeRun_.load() != 0; }
    // Busy while a computation runs (callbacks may call in), else no error.
    EngineError whenIdle(const char* operation) const;
    uint32_t queuedOutputs() const { return static_cast<uint32_t>(queue_.size()); }

    EngineError getOutputs(uint32_t flags, uint32_t index, uint32_t count, const void* out) const;
    EngineError pushSetInput(uint32_t index, uint32_t type, const void* value, void* inputUser);
    EngineError switchHardResources(const QuelmHardResources_* resources, uint64_t size);

    void describe(QuelmHandleDesc_& desc) const;
    EngineError describeOutput(uint32_t index, QuelmOutputDesc_& desc) const;
    EngineError describeInput(uint32_t index, QuelmInputDesc_& desc) const;
    EngineError describeInputImage(uint32_t index, QuelmInputImageDesc_& desc) const;

    // Exponents (log2) up to 31; larger values are sizes in pixels.
    EngineError setMaxNodeSize(uint32_t maxWidth, uint32_t maxHeight);
    void setLabel(uint64_t label) { label_ = label; }
    uint64_t label() const { return label_; }
    void setUserData(void* userData) { userData_ = userData; }
    void* userData() const { return userData_; }

    // Class-0 words, then the linked input values as pushed.
    const std::vector<uint32_t>& parameterBlock() const { return parameterBlock_; }
    const QuelmHardResources_& hardResources() const { return hardResources_; }
    // Text pushed to a Text input: UTF-16 code units, without the terminating 0.
    const std::vector<uint32_t>& text(uint32_t index) const { return inputStates_.at(index).text; }
    const QuelmTextureInput_* texture(uint32_t index) const { return inputStates_.at(index).texture; }
    void* inputUser(uint32_t index) const { return inputStates_.at(index).user; }

protected:
    Handle(Context& context, LinkedGraph&& graph, const QuelmHardResources_* resources);

private:
    struct InputState {
        void* user = nullptr;
        const QuelmTextureInput_* texture = nullptr;
        std::vector<uint32_t> text;
    };
    struct QueuedOutput {
        uint32_t index;
        void* job;
    };

    EngineError checkOutputIndex(uint32_t index) const;
    EngineError checkInputIndex(uint32_t index) const;
    uint32_t clampedWidth(const LinkedNode& node) const;
    uint32_t clampedHeight(const LinkedNode& node) const;
    EngineError computeOutput(const QueuedOutput& queued);

    Context& context_;
    LinkedGraph graph_;
    QuelmHardResources_ hardResources_{};
    std::vector<uint32_t> parameterBlock_;
    std::vector<InputState> inputStates_;
    std::vector<QueuedOutput> queue_;
    std::atomic<uint64_t> activeRun_{0};  // id of the running start, 0 when idle
    std::atomic<uint64_t> stoppedRun_{0}; // id of the start a stop was asked for
    uint32_t maxWidthLog2_ = 15;
    uint32_t maxHeightLog2_ = 15;
    uint64_t label_ = 0;
    void* userData_ = nullptr;
};

} // namespace Vornik::QuelmCpu

// The C interface's opaque handle is the engine's handle.
struct QuelmHandle_ final : Vornik::QuelmCpu::Handle {
    QuelmHandle_(Vornik::QuelmCpu::Context& context, Vornik::QuelmCpu::LinkedGraph&& graph,
                 const QuelmHardResources_* resources)
        : Handle(context, std::move(graph), resources)
    {
    }
};
