/*
 * Carries one linked graph through its life: inputs are pushed, outputs queued, a computation
 * started and results read back. Pushing a changed input forgets the cached results that depend on
 * it, so the next computation makes just those again. start() marks the handle busy with a run id,
 * passes the queue to the compute function and restores the idle state however that function ends.
 * Calls that would change inputs, queue or sizes meanwhile are refused through whenIdle, while
 * stop() may come from another thread and is matched to the run by its id. In a computation
 * announced as the last, source bytes and idle results are given back early.
 */
#include "platform/quelm_engine/src/QuelmHandle.h"

#include "platform/quelm_engine/src/LiveObjects.h"
#include "platform/quelm_engine/src/image/PixelMemory.h"
#include "platform/quelm_engine/src/native/FunctionRuntime.h"
#include "platform/quelm_engine/src/schedule/OutputExport.h"
#include "quelm/QuelmValueTypeNames.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <utility>

#include <unistd.h>

namespace Vornik::QuelmCpu {

namespace {

constexpr uint32_t maxSizeLog2 = 15; // the largest node side a record can hold: 2^15
// A text input is read up to its terminating 0; this bounds the walk when it has none.
constexpr uint32_t maxTextUnits = 1u << 20;

// Shared by all handles and incremented before use, so the first id is 1 and 0 stays free to mean
// idle.
std::atomic<uint64_t> runCounter{0};

// Runs its action when the scope is left, by return or by exception. It cannot be copied, so the
// action runs once; as it runs in a destructor, it must not throw.
template <class Action>
class ScopeExit
{
public:
    explicit ScopeExit(Action action)
        : action_(std::move(action))
    {
    }
    ~ScopeExit() { action_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action action_;
};

// Reads a limit as an exponent up to 31 and as a size in pixels above that, rounding sizes down to
// a power of two. 12 stays 12, 31 is cut to 15, 32 has bit width 6 and gives 5, and 5000 has bit
// width 13 and gives 12 (4096). 0 means a side of one pixel.
uint32_t sizeLimitLog2(uint32_t value)
{
    const uint32_t log2 = value > 31 ? static_cast<uint32_t>(std::bit_width(value)) - 1 : value;
    return std::min(log2, maxSizeLog2);
}

} // namespace

// The graph parameter is empty once graph_ has taken it, so the later initialisers read the
// member. Members are initialised in the order of their declaration, which is why graph_ has to
// stay declared above those sized from it.
QuelmHandle::QuelmHandle(QuelmContext& context, std::unique_ptr<LinkedGraph> graph, EngineNodes&& nodes,
                         std::unique_ptr<FunctionRuntime> functions, const QuelmHardResources_* resources)
    : context_(context),
      graph_(std::move(graph)),
      nodes_(std::move(nodes)),
      functions_(std::move(functions)),
      readers_(graph_->nodes.size()),
      pieceSources_(graph_->tailPieces.size(), 0),
      pieceBytesGivenBack_(graph_->tailPieces.size(), 0),
      results_(graph_->nodes.size()),
      parameterBlock_(graph_->parameterWords(), 0),
      inputStates_(graph_->inputs.size())
{
    if (resources)
        hardResources_ = *resources;
    // The linked default values follow the class-0 words, so an input that is never pushed keeps
    // its default. parameterWords() must cover the class-0 words and this whole block.
    if (graph_->inputBlock.size != 0)
        std::memcpy(parameterBlock_.data() + QUELM_CLASS0_WORDS, graph_->bytes.data() + graph_->inputBlock.offset,
                    graph_->inputBlock.size);
    // Turns the dependency lists around: if node 7 depends on 3, readers_[3] gets 7.
    // invalidateFrom walks these lists from a changed node to what was computed from it.
    for (uint32_t node = 0; node < graph_->nodes.size(); ++node) {
        const LinkedNode& linked = graph_->nodes[node];
        for (uint32_t i = 0; i < linked.dependencyCount; ++i)
            readers_[graph_->dependencies[linked.firstDependency + i]].push_back(node);
    }
    // Counts the nodes made from each tail piece. A piece is given back early only when this count
    // is 1, as another node could still need its bytes.
    for (const std::unique_ptr<EngineNode>& node : nodes_)
        if (const std::optional<uint32_t> piece = node->sourcePiece(); piece && *piece < pieceSources_.size())
            ++pieceSources_[*piece];
}

// Defined here, where FunctionRuntime is a complete type, because the unique_ptr member needs that
// to delete it.
QuelmHandle::~QuelmHandle() = default;

QuelmHandle_* publishHandle(std::unique_ptr<QuelmHandle_> handle)
{
    // The handle is registered in both places before release(), so the unique_ptr still owns it if
    // a registration throws. After the return the raw pointer is the owner's only hold on it.
    liveHandles().add(handle.get());
    handle->context().handleCreated(handle.get());
    return handle.release();
}

QuelmHandle_* QuelmHandle::asC()
{
    // The downcast holds because the constructor is protected and handles are made as
    // QuelmHandle_.
    return static_cast<QuelmHandle_*>(this);
}

EngineError QuelmHandle::whenIdle(const char* operation) const
{
    if (!isRunning())
        return {};
    return engineError(QuelmStatus_Busy, formatText("%s is not allowed while the handle computes", operation));
}

EngineError QuelmHandle::checkOutputIndex(uint32_t index) const
{
    if (index < graph_->outputs.size())
        return {};
    return engineError(QuelmStatus_InvalidArgument,
                       formatText("output index %u, the handle has %zu outputs", index, graph_->outputs.size()),
                       {index});
}

EngineError QuelmHandle::checkInputIndex(uint32_t index) const
{
    if (index < graph_->inputs.size())
        return {};
    return engineError(QuelmStatus_InvalidArgument,
                       formatText("input index %u, the handle has %zu inputs", index, graph_->inputs.size()), {index});
}

// Known uids are queued even when others in the list are not: the error then names the unknown
// ones, and the rest stay queued until start() or flush(). A null list is accepted with count 0.
EngineError QuelmHandle::pushOutputs(uint32_t flags, const uint32_t* uids, uint32_t count, void* job)
{
    if (EngineError error = whenIdle("queueing outputs"); !error.ok())
        return error;
    if (!uids && count != 0)
        return engineError(QuelmStatus_InvalidArgument, "null output uid list");
    std::vector<uint32_t> unknown;
    for (uint32_t i = 0; i < count; ++i) {
        // The binary search relies on the graph's outputs being sorted by ascending uid.
        // lower_bound gives the first uid that is not smaller, so equality still has to be
        // checked.
        const auto found = std::lower_bound(graph_->outputs.begin(), graph_->outputs.end(), uids[i],
                                            [](const LinkedOutput& output, uint32_t uid) { return output.uid < uid; });
        if (found == graph_->outputs.end() || found->uid != uids[i]) {
            unknown.push_back(uids[i]);
            continue;
        }
        const auto index = static_cast<uint32_t>(found - graph_->outputs.begin());
        // An output queued twice is computed once, for the job that asked last, as it asked.
        const bool asRows = (flags & QUELM_PUSH_OUTPUTS_AS_ROWS) != 0;
        const auto queued = std::find_if(queue_.begin(), queue_.end(),
                                         [index](const QueuedOutput& entry) { return entry.index == index; });
        // The replaced entry keeps its place in the queue: uids 5, 9, 5 leave two entries, with 5
        // still first.
        if (queued != queue_.end())
            *queued = {index, job, asRows};
        else
            queue_.push_back({index, job, asRows});
    }
    if (unknown.empty())
        return {};
    return engineError(QuelmStatus_InvalidArgument,
                       formatText("%zu of the requested output uids are not outputs of this graph", unknown.size()),
                       std::move(unknown));
}

EngineError QuelmHandle::flush()
{
    if (EngineError error = whenIdle("flushing the output queue"); !error.ok())
        return error;
    queue_.clear();
    return {};
}

QuelmStatus QuelmHandle::start(uint32_t flags, Computation compute)
{
    // Only a status is returned here, so the details of the refusal go to the Error callback.
    if (EngineError error = whenIdle("starting a computation"); !error.ok()) {
        context_.reportError(asC(), error);
        return error.status;
    }
    const uint64_t run = ++runCounter;
    // From here on whenIdle refuses, so a callback that tries to push an input or start again gets
    // Busy instead of changing state under the computation.
    activeRun_.store(run);
    std::vector<QueuedOutput> queue = std::exchange(queue_, {}); // consumed, also when stopped
    // Also when the computation throws (the entry point reports it): converted images live
    // for one computation and the handle becomes idle. The last computation keeps nothing:
    // its idle results (the inputs its nodes read) and the blocks they leave for reuse go
    // back to the system, whose pages the program takes next (its PNG writer's rooms)
    // instead of fresh ones beside them.
    const bool lastComputation = (flags & QUELM_START_LAST_COMPUTATION) != 0;
    lastComputation_ = lastComputation;
    // Made before compute is called, so it also runs when compute throws. The run id is cleared
    // last: until the images and idle results are gone, the handle still counts as running and
    // trimResults leaves it alone.
    const ScopeExit idle([this, lastComputation] {
        lastComputation_ = false;
        for (InputState& state : inputStates_)
            state.image.reset();
        if (lastComputation) {
            results_.dropIdleOverLimit();
            releaseRecycledPixels();
        }
        activeRun_.store(0);
    });
    // Idle results stay for a next computation only when there is one: without, every result
    // may be written over by its one reader or go to the program whole, whatever its size.
    results_.setIdleLimit(lastComputation ? 0 : ResultCache::defaultIdleLimit);
    // The return value is made before the scope exit runs, so compute sees the busy handle for its
    // whole duration.
    return compute(*this, std::move(queue));
}

// Acts only in the last computation, and only on a piece with this node as its single source. The
// caller must know that nothing in the computation reads the node's result any more.
void QuelmHandle::giveBackSourceOf(uint32_t node)
{
    // At 8192 x 8192 a bitmap's pixels are 256 MiB of the graph's copy, kept beside the
    // results made from them until the handle went.
    const std::optional<uint32_t> piece = nodes_[node]->sourcePiece();
    if (!lastComputation_ || !piece || pieceSources_[*piece] != 1)
        return;
    const LinkedPiece& bytes = graph_->tailPieces[*piece];
    // Already given back in full, perhaps by giveBackSourcePrefix as the node rendered. The result
    // is then left in the cache.
    if (pieceBytesGivenBack_[*piece] == bytes.size)
        return;
    // The result may view the piece's bytes, so it has to go before the pages under it do.
    results_.forget(node);
    graph_->bytes.discardPages(bytes.offset, bytes.size);
    pieceBytesGivenBack_[*piece] = bytes.size;
}

bool QuelmHandle::sourcesMayGoBack() const
{
    return context_.callback<QuelmCacheFn>(QuelmCallback_Cache) != nullptr || results_.budget() == 0;
}

// Called repeatedly with a growing end offset, counted from the start of the piece. An offset at
// or below the last one does nothing, and one past the end is cut to the piece's size.
void QuelmHandle::giveBackSourcePrefix(uint32_t node, std::size_t passed)
{
    const std::optional<uint32_t> piece = nodes_[node]->sourcePiece();
    if (!lastComputation_ || !piece || pieceSources_[*piece] != 1)
        return;
    const LinkedPiece& bytes = graph_->tailPieces[*piece];
    uint64_t& given = pieceBytesGivenBack_[*piece];
    const uint64_t upTo = std::min<uint64_t>(passed, bytes.size);
    if (upTo <= given)
        return;
    // Pages are given back whole: from a page before the last end, the page it cut is whole now.
    const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 10000 bytes given back and a new end of 20000, the range starts at
    // 10000 - 4096 = 5904 and is 14096 bytes long. Starting at 10000 would leave the page cut by
    // the earlier end in memory. While at most one page was given, it starts at 0 to keep the
    // subtraction from wrapping.
    const uint64_t from = given > page ? given - page : 0;
    graph_->bytes.discardPages(bytes.offset + from, upTo - from);
    given = upTo;
}

void QuelmHandle::stop()
{
    // The lock keeps runningWork_ from being replaced or cleared between the test and cancel().
    std::lock_guard lock(stopMutex_);
    const uint64_t run = activeRun_.load();
    if (run == 0)
        return;
    // Recorded even when no work is registered at the moment, so that stopRequested() still
    // reports the stop to the computation.
    stoppedRun_.store(run);
    if (runningWork_)
        runningWork_->cancel();
}

bool QuelmHandle::stopRequested() const
{
    const uint64_t run = activeRun_.load();
    // Comparing ids keeps an old stop from reaching a later run: a stop recorded for run 7 means
    // nothing once run 8 is active, so nobody has to clear it.
    return run != 0 && stoppedRun_.load() == run;
}

// There is no whenIdle check here, as outputs are read from within the OutputCompleted callback
// while the computation runs. The flags must name the output's kind exactly, since they tell what
// sort of record `out` points to.
EngineError QuelmHandle::getOutputs(uint32_t flags, uint32_t index, uint32_t count, const void* out)
{
    if (EngineError error = checkOutputIndex(index); !error.ok())
        return error;
    if (count != 1 || !out)
        return engineError(QuelmStatus_InvalidArgument, "outputs are read one at a time into a given record");
    const LinkedOutput& output = graph_->outputs[index];
    const uint32_t expected = output.isImage() ? QUELM_GET_OUTPUTS_IMAGE : QUELM_GET_OUTPUTS_VALUE;
    if (flags != expected)
        return engineError(QuelmStatus_TypeMismatch,
                           formatText("output 0x%08x is read with flags 0x%x, not 0x%x", output.uid, flags, expected),
                           {output.uid, flags});
    if (output.isImage()) {
        NodeImage* image = results_.image(output.node);
        // The parameter is const, but the record is written to: `out` must point to writable
        // memory.
        auto& record = *static_cast<QuelmImage_*>(const_cast<void*>(out));
        // When the pixels cannot be handed over, control falls through to the copying export
        // below. The offer is withdrawn before the attempt, so it is used up either way.
        if (image && handOverOutput_ == index) {
            handOverOutput_.reset(); // once: a second read copies from the pixels handed over
            if (handOverOutputImage(context_, *image, output.pixelFormat(), record))
                return {};
        }
        if (image)
            return exportOutputImage(context_, *image, output.pixelFormat(), output.uid, record);
    } else if (const ResultCache::Words* words = results_.value(output.node)) {
        // Copies at most four words: a kind of 3 words writes 12 bytes and leaves the rest of the
        // caller's record untouched.
        const uint32_t valueWords = std::min<uint32_t>(valueTypeWords(output.kind), 4);
        std::memcpy(const_cast<void*>(out), words->data(), valueWords * sizeof(uint32_t));
        return {};
    }
    // Reached for images and values alike when the cache has nothing in memory for the node.
    return engineError(QuelmStatus_NotComputed,
                       formatText("output 0x%08x has no computed result in memory", output.uid), {output.uid});
}

// The type must match the linked input exactly; no conversion takes place. A refused value leaves
// the stored input and its user pointer as they were.
EngineError QuelmHandle::pushSetInput(uint32_t index, uint32_t type, const void* value, void* inputUser)
{
    if (EngineError error = whenIdle("setting an input"); !error.ok())
        return error;
    if (EngineError error = checkInputIndex(index); !error.ok())
        return error;
    const LinkedInput& input = graph_->inputs[index];
    if (type != input.type)
        return engineError(QuelmStatus_TypeMismatch,
                           formatText("input 0x%08x takes values of type %s (%u), not %s (%u)", input.uid,
                                      quelmValueTypeName(input.type), input.type, quelmValueTypeName(type), type),
                           {input.uid, type});
    InputState& state = inputStates_[index];
    switch (type) {
    case QuelmValueType_Image:
        // The record's contents are filled by the program when the image is locked; what
        // it will hold cannot be compared, so the readers are always computed again.
        state.texture = static_cast<const QuelmTextureInput_*>(value);
        invalidateReaders(input);
        break;
    case QuelmValueType_Text: {
        std::vector<uint32_t> text;
        // The text is gathered in a local vector first, so one that is too long leaves the old
        // text in place. A null pointer counts as an empty text.
        for (const auto* units = static_cast<const uint32_t*>(value); units && *units != 0; ++units) {
            if (text.size() == maxTextUnits)
                return engineError(
                    QuelmStatus_InvalidArgument,
                    formatText("the text for input 0x%08x is longer than %u code units", input.uid, maxTextUnits),
                    {input.uid});
            text.push_back(*units);
        }
        // The first push counts as a change even when the text is empty, because readers tell a
        // text never pushed from an empty one (see pushedText).
        if (!state.textPushed || text != state.text)
            invalidateReaders(input);
        state.text = std::move(text);
        state.textPushed = true;
        break;
    }
    case QuelmValueType_Path:
        return engineError(QuelmStatus_NotSupported,
                           formatText("input 0x%08x is a path, which this engine does not take", input.uid),
                           {input.uid});
    default:
        if (!value)
            return engineError(QuelmStatus_InvalidArgument, formatText("null value for input 0x%08x", input.uid),
                               {input.uid});
        // Numbers go to the input's words of the parameter block, integers as their bits;
        // the same value pushed again keeps the results computed from it.
        const std::size_t bytes = valueTypeWords(type) * sizeof(uint32_t);
        // The comparison is by bits, not by number: 0.0 after -0.0 counts as a change, while the
        // same NaN bits pushed again do not. `value` must point to as many words as the type has.
        if (std::memcmp(parameterBlock_.data() + input.slot, value, bytes) != 0)
            invalidateReaders(input);
        std::memcpy(parameterBlock_.data() + input.slot, value, bytes);
        break;
    }
    state.user = inputUser;
    return {};
}

EngineError QuelmHandle::switchHardResources(const QuelmHardResources_* resources, uint64_t size)
{
    if (EngineError error = whenIdle("changing the hardware resources"); !error.ok())
        return error;
    if (!resources)
        return engineError(QuelmStatus_InvalidArgument, "null hardware resources");
    // Starts from zeros and copies no more than both sides hold: a caller with a shorter record
    // leaves the remaining fields 0, and the surplus of a longer one is ignored.
    QuelmHardResources_ copied{};
    std::memcpy(&copied, resources, std::min<uint64_t>(size, sizeof copied));
    hardResources_ = copied;
    return {};
}

void QuelmHandle::describe(QuelmHandleDesc_& desc) const
{
    desc = QuelmHandleDesc_{};
    desc.outputCount = static_cast<uint32_t>(graph_->outputs.size());
    desc.inputCount = static_cast<uint32_t>(graph_->inputs.size());
    desc.nodeCount = static_cast<uint32_t>(graph_->nodes.size());
    desc.parameterWords = graph_->parameterWords();
    desc.engineId = QuelmEngineID_Sse2Cpu;
}

// Each side is limited on its own, so the proportions may change: a 4096 x 1024 node (12, 10)
// under limits of 10 and 10 becomes 1024 x 1024.
uint32_t QuelmHandle::nodeWidth(uint32_t node) const
{
    return 1u << std::min(graph_->nodes[node].widthLog2(), maxWidthLog2_);
}

uint32_t QuelmHandle::nodeHeight(uint32_t node) const
{
    return 1u << std::min(graph_->nodes[node].heightLog2(), maxHeightLog2_);
}

EngineError QuelmHandle::describeOutput(uint32_t index, QuelmOutputDesc_& desc) const
{
    if (EngineError error = checkOutputIndex(index); !error.ok())
        return error;
    const LinkedOutput& output = graph_->outputs[index];
    desc = QuelmOutputDesc_{};
    desc.uid = output.uid;
    desc.node = output.node;
    desc.valueType = output.kind;
    // For a value output, the size, format, mipmap count and flags stay 0.
    if (output.isImage()) {
        desc.width = nodeWidth(output.node);
        desc.height = nodeHeight(output.node);
        desc.pixelFormat = output.pixelFormat();
        desc.mipmapCount = 1; // level 0 only: the program reads no other
        desc.flags = (output.flags & LinkedOutput::dynamicSize) ? QUELM_OUTPUT_DYNAMIC_SIZE : 0;
    }
    return {};
}

EngineError QuelmHandle::describeInput(uint32_t index, QuelmInputDesc_& desc) const
{
    if (EngineError error = checkInputIndex(index); !error.ok())
        return error;
    const LinkedInput& input = graph_->inputs[index];
    desc = QuelmInputDesc_{};
    desc.uid = input.uid;
    desc.valueType = input.type;
    desc.slot = input.slot;
    desc.userCount = input.userCount();
    desc.words = valueTypeWords(input.type);
    return {};
}

EngineError QuelmHandle::describeInputImage(uint32_t index, QuelmInputImageDesc_& desc) const
{
    if (EngineError error = checkInputIndex(index); !error.ok())
        return error;
    const LinkedInput& input = graph_->inputs[index];
    if (input.type != QuelmValueType_Image)
        return engineError(QuelmStatus_TypeMismatch, formatText("input 0x%08x is not an image", input.uid),
                           {input.uid});
    desc = QuelmInputImageDesc_{};
    desc.uid = input.uid;
    // The size is the one at which the first node reading the input renders, after the size limit.
    // An input without readers reports 0 x 0.
    if (!input.users.empty()) {
        desc.width = nodeWidth(input.users.front());
        desc.height = nodeHeight(input.users.front());
    }
    return {};
}

EngineError QuelmHandle::setMaxNodeSize(uint32_t maxWidth, uint32_t maxHeight)
{
    if (EngineError error = whenIdle("changing the maximum node size"); !error.ok())
        return error;
    const uint32_t widthLog2 = sizeLimitLog2(maxWidth);
    const uint32_t heightLog2 = sizeLimitLog2(maxHeight);
    // Kept results have the old size, so they are all forgotten. Limits that come to the same
    // exponents, such as 12 and then 4096, keep them.
    if (widthLog2 != maxWidthLog2_ || heightLog2 != maxHeightLog2_)
        invalidateAll(); // node sizes change
    maxWidthLog2_ = widthLog2;
    maxHeightLog2_ = heightLog2;
    return {};
}

void QuelmHandle::invalidateReaders(const LinkedInput& input)
{
    // With this mark the input's user list is not consulted: each node's result is forgotten
    // instead.
    if (input.manyUsers) {
        invalidateAll();
        return;
    }
    invalidateFrom(input.users);
}

// Walks from the given nodes to their readers, using the parameter itself as the stack of nodes
// still to visit. `seen` makes sure a node reached along two paths is expanded once, and indices
// outside the graph are skipped.
void QuelmHandle::invalidateFrom(std::vector<uint32_t> nodes)
{
    std::vector<bool> seen(graph_->nodes.size());
    std::optional<std::size_t> firstValueNode; // position in evaluation order
    while (!nodes.empty()) {
        const uint32_t node = nodes.back();
        nodes.pop_back();
        if (node >= seen.size() || seen[node])
            continue;
        seen[node] = true;
        results_.forget(node);
        if (node < nodes_.size() && nodes_[node]->producesValue()) {
            // A value node missing from the evaluation order gets the position past its end, which
            // makes the loop below do nothing on its account.
            const auto at = static_cast<std::size_t>(
                std::find(graph_->evaluationOrder.begin(), graph_->evaluationOrder.end(), node) -
                graph_->evaluationOrder.begin());
            firstValueNode = std::min(firstValueNode.value_or(at), at);
        }
        nodes.insert(nodes.end(), readers_[node].begin(), readers_[node].end());
    }
    // A value reaches later nodes' parameter functions through the parameter block as well,
    // without a dependency: every node after it in evaluation order is computed again.
    if (firstValueNode)
        for (std::size_t at = *firstValueNode; at < graph_->evaluationOrder.size(); ++at)
            results_.forget(graph_->evaluationOrder[at]);
}

void QuelmHandle::invalidateAll()
{
    for (uint32_t node = 0; node < graph_->nodes.size(); ++node)
        results_.forget(node);
}

void QuelmHandle::trimResults(uint64_t bytes)
{
    // A computation may be using its results, so a busy handle keeps them and the request is
    // dropped, not postponed.
    if (!isRunning())
        results_.trim(bytes);
}

std::optional<uint32_t> QuelmHandle::inputAtSlot(uint32_t slot) const
{
    // The time input is passed over even when its slot matches, so a node that refers to that word
    // gets no input.
    for (uint32_t index = 0; index < graph_->inputs.size(); ++index)
        if (graph_->inputs[index].slot == slot && graph_->inputs[index].uid != QUELM_TIME_INPUT_UID)
            return index;
    return std::nullopt;
}

const NodeImage* QuelmHandle::pushedImage(uint32_t slot) const
{
    const auto index = inputAtSlot(slot);
    if (!index || graph_->inputs[*index].type != QuelmValueType_Image)
        return nullptr;
    const auto& image = inputStates_[*index].image;
    // Set only during a computation, since start() drops the converted images at its end: callers
    // must not keep the pointer beyond that.
    return image ? &*image : nullptr;
}

const std::vector<uint32_t>* QuelmHandle::pushedText(uint32_t slot) const
{
    const auto index = inputAtSlot(slot);
    // An empty text that was pushed gives a pointer to an empty vector; null is kept for one never
    // pushed, for other input types and for a slot without an input.
    if (!index || graph_->inputs[*index].type != QuelmValueType_Text || !inputStates_[*index].textPushed)
        return nullptr;
    return &inputStates_[*index].text;
}

} // namespace Vornik::QuelmCpu

QuelmHandle_::QuelmHandle_(Vornik::QuelmCpu::QuelmContext& context,
                           std::unique_ptr<Vornik::QuelmCpu::LinkedGraph> graph, Vornik::QuelmCpu::EngineNodes&& nodes,
                           std::unique_ptr<Vornik::QuelmCpu::FunctionRuntime> functions,
                           const QuelmHardResources_* resources)
    : QuelmHandle(context, std::move(graph), std::move(nodes), std::move(functions), resources)
{
}
