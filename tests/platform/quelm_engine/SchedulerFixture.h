#pragma once
// The fixture of the CPU engine's scheduler tests: nodes of known work, the callbacks and renders
// recorded.

#include "platform/quelm_engine/src/QuelmHandle.h"
#include "platform/quelm_engine/src/nodes/NodeRenderContext.h"
#include "tests/platform/quelm_engine/EngineFixture.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace QuelmEngineTest {

using Vornik::QuelmCpu::EngineNode;
using Vornik::QuelmCpu::EngineNodes;
using Vornik::QuelmCpu::NodeHeader;
using Vornik::QuelmCpu::StorageFormat;
using Vornik::QuelmCpu::Texel;

// One callback as the engine delivered it, with the thread it came from.
struct CallbackEvent {
    enum Kind { OutputCompleted, Profiling, Error, OutOfMemory, Lock, Unlock, Evict, Fetch, Release } kind;
    uint32_t index = 0; // output, node, input or block
    uint32_t phase = 0; // profiling phase
    void* job = nullptr;
    std::thread::id thread{};

    bool operator==(const CallbackEvent& other) const
    {
        return kind == other.kind && index == other.index && phase == other.phase;
    }
};

// How the Cache callback of the tests fails: not at all, by keeping no evicted block, or by
// giving back only the first half of a block (a truncated file), each answered with an error.
enum class CacheFault { None, RefusedEvictions, ShortFetches };

// Every callback of the scheduler's tests in delivery order, plus the blocks the Cache
// callback was given (kept in memory, as the program keeps them in files).
struct SchedulerLog {
    std::mutex mutex;
    std::vector<CallbackEvent> events;
    std::map<uint32_t, std::vector<uint8_t>> blocks;
    CacheFault cacheFault = CacheFault::None;
    std::function<void(QuelmHandle_*, uint32_t outputIndex)> onOutput; // inside OutputCompleted
    std::function<void(uint32_t inputIndex, QuelmTextureInput_** texture)> onLock;

    std::vector<CallbackEvent> take();
    std::vector<CallbackEvent> take(CallbackEvent::Kind kind);
};

SchedulerLog& schedulerLog();

// Shared by the test nodes: how often and on which threads they rendered.
struct RenderRecord {
    std::mutex mutex;
    std::vector<uint32_t> order;          // node numbers, in render order
    std::vector<std::thread::id> threads; // threads that ran rows
    std::atomic<uint64_t> rows{0};
    std::atomic<uint64_t> work{0};        // iterations each row of a slow node spins
    std::vector<uint32_t> mxcsr;          // MXCSR seen in rows

    void rendered(uint32_t node);
    std::vector<uint32_t> takeOrder();
};

// out = base + the sum of the node's dependencies' images at the same pixel (all of the
// node's size). A slow node's rows also spin record.work iterations each (long renders).
class MixNode final : public EngineNode {
public:
    MixNode(const NodeHeader& header, Texel base, RenderRecord& record, bool slow = false)
        : EngineNode(header), base_(base), record_(record), slow_(slow)
    {
    }
    Vornik::QuelmCpu::EngineError render(Vornik::QuelmCpu::NodeRenderContext& context) const override;

private:
    Texel base_;
    RenderRecord& record_;
    bool slow_;
};

// Gives four words as its value.
class ValueNode final : public EngineNode {
public:
    ValueNode(const NodeHeader& header, std::array<uint32_t, 4> words, RenderRecord& record)
        : EngineNode(header), words_(words), record_(record)
    {
    }
    bool producesValue() const override { return true; }
    Vornik::QuelmCpu::EngineError render(Vornik::QuelmCpu::NodeRenderContext& context) const override;

private:
    std::array<uint32_t, 4> words_;
    RenderRecord& record_;
};

// Fails with the given message, without a result.
class FailingNode final : public EngineNode {
public:
    using EngineNode::EngineNode;
    Vornik::QuelmCpu::EngineError render(Vornik::QuelmCpu::NodeRenderContext& context) const override;
};

// Copies the pushed image of the input at `slot` (converted to the node's storage), or
// fills with (0.25, 0.5, 0.75, 1) when none was pushed.
class PushedImageNode final : public EngineNode {
public:
    PushedImageNode(const NodeHeader& header, uint32_t slot, RenderRecord& record)
        : EngineNode(header), slot_(slot), record_(record)
    {
    }
    Vornik::QuelmCpu::EngineError render(Vornik::QuelmCpu::NodeRenderContext& context) const override;

private:
    uint32_t slot_;
    RenderRecord& record_;
};

NodeHeader testHeader(uint32_t index, bool color, uint32_t depth);
// A node of a buffer plan whose record the test nodes never read.
NodePlan headerOnlyNode(uint8_t kind, uint8_t sizeByte, std::vector<uint32_t> dependencies = {});

// The engine fixture plus the profiling, image lock/unlock and (optionally) Cache callbacks,
// and handles made from a buffer's header with test nodes instead of parsed records.
class SchedulerFixture : public EngineFixture {
protected:
    void SetUp() override;
    void installCache(bool installed, CacheFault fault = CacheFault::None);

    QuelmHandle_* adopt(const LinkedBufferPlan& plan, EngineNodes nodes,
                        const QuelmHardResources_* resources = nullptr);
    // The plan's records parsed as the engine parses them, then the given nodes in place of
    // theirs (by number).
    QuelmHandle_* adoptParsed(const LinkedBufferPlan& plan,
                              std::map<uint32_t, std::unique_ptr<EngineNode>> replaced);
    // The sample buffer's header (colour 256 x 128 node 0, node 1 reading it, value node 2)
    // with test nodes.
    QuelmHandle_* adoptSample(RenderRecord& record, const QuelmHardResources_* resources = nullptr);

    // Queues the uids and runs Start.
    QuelmStatus compute(QuelmHandle_* handle, const std::vector<uint32_t>& uids, void* job = nullptr,
                        uint32_t startFlags = 0);
    // The delivered image of an output as float texels (row-major), read through
    // quelmHandleGetOutputs; empty when it has none.
    std::vector<float> readImage(QuelmHandle_* handle, uint32_t outputIndex, QuelmImage_* record = nullptr);

    RenderRecord record_;

private:
    // A handle over the plan's graph with the nodes made from it.
    QuelmHandle_* adoptGraph(const LinkedBufferPlan& plan,
                             const std::function<EngineNodes(const Vornik::QuelmCpu::LinkedGraph&)>& makeNodes,
                             const QuelmHardResources_* resources);
};

} // namespace QuelmEngineTest
