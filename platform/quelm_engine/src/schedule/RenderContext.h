#pragma once
// One node's view of a computation: pinned inputs, parameters, result place, events to report.

#include "platform/quelm_engine/src/nodes/NodeRenderContext.h"
#include "platform/quelm_engine/src/schedule/ResultCache.h"

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Vornik::QuelmCpu {

class QuelmHandle;

// What a node's render reported for the program: delivered by the scheduler on the Start
// thread after the node, never from inside a kernel.
struct NodeEvent {
    bool outOfMemory = false; // an OutOfMemory(0) callback before the error
    EngineError error;
};

// The view one node of one computation has of the handle: its inputs (resolved before it
// renders and pinned meanwhile), its parameters, and where its result goes.
class RenderContext final : public NodeRenderContext {
public:
    // Made once the node's dependencies are resolved (their values are read here).
    // `deliveredFormat`: the pixel format a queued image output delivers the node's result
    // in, when one does, or (for a result one node alone reads) that reader's result, which
    // may be written over this one's pixels.
    RenderContext(QuelmHandle& handle, uint32_t node, BlockStore* store, std::optional<uint8_t> deliveredFormat = std::nullopt);

    uint32_t width() const override { return width_; }
    uint32_t height() const override { return height_; }
    const NodeImage* inputImage(uint32_t node) override;
    const Value4* inputValue(uint32_t node) override;
    Value4 evaluate(const ParameterRecord& parameter, const Value4& defaultValue) override;
    NodeImage* createOutput(StorageFormat format, EngineError& error) override;
    NodeImage* createUniformOutput(StorageFormat format, EngineError& error) override;
    // createOutput with the pixels left unfilled, for a render that writes every texel (a
    // banded render, whose pages are then first touched band by band).
    NodeImage* createUnfilledOutput(StorageFormat format, EngineError& error);
    NodeImage* reuseInputAsOutput(uint32_t node, StorageFormat format) override;
    NodeImage* viewOutput(StorageFormat format, const uint8_t* pixels) override;
    void setValue(const std::array<uint32_t, 4>& words) override;
    void sourcePassed(std::size_t bytes) override;
    FunctionRuntime& functions() override;
    QuelmHandle& handle() override { return handle_; }
    uint32_t* parameterBlock() override;
    bool stopRequested() const override;

    bool hasOutput() const { return output_ != nullptr; }
    bool hasValue() const { return hasValue_; }
    // The events collected while the node rendered, oldest first.
    std::vector<NodeEvent> takeEvents();
    void report(NodeEvent event);

private:
    // The largest image a node may have: the budget when one is set, else physical memory.
    uint64_t imageLimit() const;
    enum class Placement { Zeroed, Unfilled, Uniform };
    // The result image, zeroed, unfilled or uniform (one row held), checked against imageLimit first.
    NodeImage* placeOutput(StorageFormat format, Placement placement, EngineError& error);
    // Where the result's pixels come from: the program's memory for a result that may be
    // handed to it whole when delivered, else the engine's (null).
    const PixelAllocator* outputAllocator(StorageFormat format, uint64_t bytes) const;

    QuelmHandle& handle_;
    uint32_t node_;
    BlockStore* store_;
    uint32_t width_;
    uint32_t height_;
    std::optional<uint8_t> deliveredFormat_;
    bool isDependency(uint32_t node) const;

    std::vector<std::pair<uint32_t, Value4>> inputValues_; // dependencies that gave values, as floats
    NodeImage* output_ = nullptr;
    bool hasValue_ = false;
    std::mutex eventsMutex_; // kernels may report from their row workers
    std::vector<NodeEvent> events_;
};

} // namespace Vornik::QuelmCpu
