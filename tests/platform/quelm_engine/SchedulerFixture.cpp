/*
 * Logs what the engine reports through its callbacks, and builds engine handles whose nodes do
 * known, countable work. The callbacks are plain functions without a test object, so they write to
 * one log shared by the whole process, which SetUp empties before each test. The adopt functions
 * turn a plan into bytes, parse them into a graph and combine it with the test nodes in a handle;
 * compute then queues outputs and starts it. While it runs, the nodes note their renders in a
 * RenderRecord and the callbacks add events, both under mutexes because several threads may write.
 * Tests take the events and read the delivered texels afterwards.
 */
#include "tests/platform/quelm_engine/SchedulerFixture.h"

#include "platform/quelm_engine/src/image/ImageTransfer.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"
#include "platform/quelm_engine/src/native/FunctionRuntime.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace QuelmEngineTest {

using namespace Vornik::QuelmCpu;

namespace {

// Stamps the event with the calling thread, so it has to run on the thread that delivered the
// callback. It takes the log's mutex itself, and that mutex is not recursive: a caller must not
// hold it already.
void schedulerLogEvent(CallbackEvent event)
{
    event.thread = std::this_thread::get_id();
    std::lock_guard lock(schedulerLog().mutex);
    schedulerLog().events.push_back(event);
}

void schedulerOnOutputCompleted(QuelmHandle_* handle, uint32_t outputIndex, void* job)
{
    schedulerLogEvent({CallbackEvent::OutputCompleted, outputIndex, 0, job});
    {
        std::lock_guard lock(callbackLog().mutex);
        callbackLog().completedOutputs.push_back(outputIndex);
    }
    // The hook is copied under the lock but called after it is released, so it may take events or
    // cause further callbacks without deadlocking. Its own OutputCompleted event is already logged
    // by then.
    std::function<void(QuelmHandle_*, uint32_t)> hook;
    {
        std::lock_guard lock(schedulerLog().mutex);
        hook = schedulerLog().onOutput;
    }
    if (hook)
        hook(handle, outputIndex);
}

void schedulerOnProfiling(QuelmHandle_*, void* job, uint32_t phase, uint32_t index)
{
    // The callback gets the phase before the index, while the event stores the index first.
    schedulerLogEvent({CallbackEvent::Profiling, index, phase, job});
}

void schedulerOnLock(QuelmHandle_*, void*, uint32_t inputIndex, QuelmTextureInput_** texture)
{
    schedulerLogEvent({CallbackEvent::Lock, inputIndex});
    std::function<void(uint32_t, QuelmTextureInput_**)> hook;
    {
        std::lock_guard lock(schedulerLog().mutex);
        hook = schedulerLog().onLock;
    }
    // The hook may set the texture through the pointer; without a hook the engine's value stays
    // untouched.
    if (hook)
        hook(inputIndex, texture);
}

void schedulerOnUnlock(QuelmHandle_*, void*, uint32_t inputIndex)
{
    schedulerLogEvent({CallbackEvent::Unlock, inputIndex});
}

// Keeps evicted blocks in the log's map and gives them back on fetch. Evict and fetch exclude each
// other, with evict tested first, but release is tested on its own, so one call can fetch a block
// and then erase it. Each event is logged before the mutex is taken here, because logging locks
// the same mutex; refused operations therefore appear in the log too.
QuelmStatus schedulerOnCache(QuelmHandle_*, uint32_t flags, uint32_t blockId, void* data, uint64_t size)
{
    SchedulerLog& log = schedulerLog();
    QuelmStatus status = QuelmStatus_Ok;
    if (flags & QUELM_CACHE_EVICT) {
        schedulerLogEvent({CallbackEvent::Evict, blockId});
        std::lock_guard lock(log.mutex);
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (log.cacheFault == CacheFault::RefusedEvictions)
            status = QuelmStatus_Internal;
        else
            log.blocks[blockId].assign(bytes, bytes + size);
    } else if (flags & QUELM_CACHE_FETCH) {
        schedulerLogEvent({CallbackEvent::Fetch, blockId});
        std::lock_guard lock(log.mutex);
        const auto found = log.blocks.find(blockId);
        // An unknown block or a different size leaves the destination unwritten.
        if (found == log.blocks.end() || found->second.size() != size) {
            status = QuelmStatus_Internal;
        } else if (log.cacheFault == CacheFault::ShortFetches) {
            // Half the block is real and the rest is filler, so accepting the data despite the
            // error would show up in the image. For 5 bytes, 2 are copied and 3 filled.
            std::memcpy(data, found->second.data(), size / 2);
            std::memset(static_cast<uint8_t*>(data) + size / 2, 0xCD, size - size / 2);
            status = QuelmStatus_Internal;
        } else {
            std::memcpy(data, found->second.data(), size);
        }
    }
    // A release after a failed fetch still erases the block, and the fetch's error is still
    // returned.
    if (flags & QUELM_CACHE_RELEASE) {
        schedulerLogEvent({CallbackEvent::Release, blockId});
        std::lock_guard lock(log.mutex);
        log.blocks.erase(blockId);
    }
    return status;
}

std::vector<uint32_t> schedulerDependenciesOf(NodeRenderContext& context, uint32_t node)
{
    const LinkedGraph& graph = context.handle().graph();
    const LinkedNode& linked = graph.nodes[node];
    // All nodes share one flat dependency list: a first index of 3 and a count of 2 select entries
    // 3 and 4.
    return {graph.dependencies.begin() + linked.firstDependency,
            graph.dependencies.begin() + linked.firstDependency + linked.dependencyCount};
}

} // namespace

std::vector<CallbackEvent> SchedulerLog::take()
{
    std::lock_guard lock(mutex);
    return std::exchange(events, {});
}

// Empties the whole log, not only the events of this kind: the others are lost, so a test that
// needs several kinds must call take() once and filter itself.
std::vector<CallbackEvent> SchedulerLog::take(CallbackEvent::Kind kind)
{
    std::vector<CallbackEvent> kept;
    for (const CallbackEvent& event : take())
        if (event.kind == kind)
            kept.push_back(event);
    return kept;
}

SchedulerLog& schedulerLog()
{
    static SchedulerLog log;
    return log;
}

void RenderRecord::rendered(uint32_t node)
{
    std::lock_guard lock(mutex);
    order.push_back(node);
}

std::vector<uint32_t> RenderRecord::takeOrder()
{
    std::lock_guard lock(mutex);
    return std::exchange(order, {});
}

// Notes the render before creating the output, so a node whose output cannot be created still
// appears in the order. Dependencies without an image are skipped. With a base of 0.2 and one
// input of 0.5, a channel becomes 0.7 before it is stored.
EngineError MixNode::render(NodeRenderContext& context) const
{
    const uint32_t node = header().index;
    record_.rendered(node);
    std::vector<const NodeImage*> inputs;
    for (uint32_t dependency : schedulerDependenciesOf(context, node))
        if (const NodeImage* input = context.inputImage(dependency))
            inputs.push_back(input);
    EngineError error;
    NodeImage* out = context.createOutput(header().storage(), error);
    if (!out)
        return error;
    // Bands of rows may run on several threads at once: the float buffers belong to one band,
    // while the shared record needs its mutex or an atomic.
    parallelRows(out->height(), [&](uint32_t first, uint32_t last) {
        {
            std::lock_guard lock(record_.mutex);
            record_.threads.push_back(std::this_thread::get_id());
            // MXCSR is a register of each thread, so it has to be read inside the band. One entry
            // is added per band, not per row.
            record_.mxcsr.push_back(_mm_getcsr());
        }
        const uint32_t width = out->width();
        std::vector<float> row(4 * std::size_t(width)), add(4 * std::size_t(width));
        for (uint32_t y = first; y < last; ++y) {
            for (uint32_t x = 0; x < width; ++x)
                std::copy(base_.begin(), base_.end(), row.begin() + 4 * x);
            for (const NodeImage* input : inputs) {
                loadColorRow(*input, y, add.data()); // inputs have the node's size
                for (std::size_t i = 0; i < row.size(); ++i)
                    row[i] += add[i];
            }
            storeColorRow(*out, y, row.data());
            // The volatile variable keeps the compiler from removing the loop. The iteration count
            // is read again for each row, so a test can change it during a render.
            volatile double spin = 0;
            const uint64_t work = slow_ ? record_.work.load() : 0;
            for (uint64_t i = 0; i < work; ++i)
                spin = spin + std::sqrt(static_cast<double>(i));
            ++record_.rows;
        }
    });
    return {};
}

EngineError ValueNode::render(NodeRenderContext& context) const
{
    record_.rendered(header().index);
    context.setValue(words_);
    return {};
}

// Puts the node's number in both the message and the error's node list, so a test can check
// either.
EngineError FailingNode::render(NodeRenderContext&) const
{
    return engineError(QuelmStatus_Internal, formatText("node %u failed on purpose", header().index),
                       {header().index});
}

EngineError PushedImageNode::render(NodeRenderContext& context) const
{
    record_.rendered(header().index);
    const NodeImage* pushed = context.handle().pushedImage(slot_);
    EngineError error;
    NodeImage* out = context.createOutput(header().storage(), error);
    if (!out)
        return error;
    // A smaller pushed image repeats and a larger one is cropped: with a width of 4, column 5
    // reads column 1.
    for (uint32_t y = 0; y < out->height(); ++y)
        for (uint32_t x = 0; x < out->width(); ++x)
            out->setTexel(x, y,
                          pushed ? pushed->texel(x % pushed->width(), y % pushed->height())
                                 : Texel{0.25f, 0.5f, 0.75f, 1.0f});
    return {};
}

NodeHeader testHeader(uint32_t index, bool color, uint32_t depth)
{
    NodeHeader header;
    header.index = index;
    header.kind = color ? 13 : 12;
    header.color = color;
    header.depth = depth;
    return header;
}

NodePlan headerOnlyNode(uint8_t kind, uint8_t sizeByte, std::vector<uint32_t> dependencies)
{
    NodePlan node;
    node.kind = kind;
    node.sizeByte = sizeByte;
    node.dependencies = std::move(dependencies);
    return node;
}

void SchedulerFixture::SetUp()
{
    // The base fixture goes first because the callbacks are installed on its context. The Cache
    // callback is left to installCache.
    EngineFixture::SetUp();
    SchedulerLog& log = schedulerLog();
    {
        std::lock_guard lock(log.mutex);
        log.events.clear();
        log.blocks.clear();
        log.cacheFault = CacheFault::None;
        log.onOutput = nullptr;
        log.onLock = nullptr;
    }
    const auto install = [&](uint32_t type, auto function) {
        ASSERT_EQ(quelmContextSetCallback(context_, type, reinterpret_cast<QuelmCallbackFn>(function)),
                  QuelmStatus_Ok);
    };
    install(QuelmCallback_OutputCompleted, &schedulerOnOutputCompleted);
    install(QuelmCallback_Profiling, &schedulerOnProfiling);
    install(QuelmCallback_InputImageLock, &schedulerOnLock);
    install(QuelmCallback_InputImageUnlock, &schedulerOnUnlock);
}

void SchedulerFixture::installCache(bool installed, CacheFault fault)
{
    {
        std::lock_guard lock(schedulerLog().mutex);
        schedulerLog().cacheFault = fault;
    }
    ASSERT_EQ(quelmContextSetCallback(context_, QuelmCallback_Cache,
                                      installed ? reinterpret_cast<QuelmCallbackFn>(&schedulerOnCache) : nullptr),
              QuelmStatus_Ok);
}

QuelmHandle_* SchedulerFixture::adopt(const LinkedBufferPlan& plan, EngineNodes nodes,
                                      const QuelmHardResources_* resources)
{
    // The nodes are moved out, so this function can give them only once; adoptGraph calls it at
    // most once.
    return adoptGraph(plan, [&](const LinkedGraph&) { return std::move(nodes); }, resources);
}

QuelmHandle_* SchedulerFixture::adoptParsed(const LinkedBufferPlan& plan,
                                            std::map<uint32_t, std::unique_ptr<EngineNode>> replaced)
{
    return adoptGraph(plan, [&](const LinkedGraph& graph) {
        EngineNodes nodes;
        const EngineError error = parseNodes(graph, nodes);
        EXPECT_TRUE(error.ok()) << error.message;
        // The replacements are moved in by node number; at() throws for a number the plan does not
        // have.
        for (auto& [index, node] : replaced)
            nodes.at(index) = std::move(node);
        return nodes;
    }, nullptr);
}

// Nodes and function runtime are made while the graph is still owned here, since the handle then
// takes all three. A buffer that does not parse fails the test and gives null, without calling
// makeNodes.
QuelmHandle_* SchedulerFixture::adoptGraph(const LinkedBufferPlan& plan,
                                           const std::function<EngineNodes(const LinkedGraph&)>& makeNodes,
                                           const QuelmHardResources_* resources)
{
    const auto bytes = buildLinkedBuffer(plan).bytes;
    auto graph = std::make_unique<LinkedGraph>();
    const EngineError parsed = parseLinkedGraph(bytes.data(), bytes.size(), *graph);
    EXPECT_TRUE(parsed.ok()) << parsed.message;
    if (!parsed.ok())
        return nullptr;
    EngineNodes nodes = makeNodes(*graph);
    std::unique_ptr<FunctionRuntime> functions;
    // The test nodes call no function: a graph without functions needs no runtime.
    (void)FunctionRuntime::create(*graph, functions);
    auto* context = static_cast<QuelmContext*>(context_);
    QuelmHandle_* handle = publishHandle(
        std::make_unique<QuelmHandle_>(*context, std::move(graph), std::move(nodes), std::move(functions), resources));
    handles_.push_back(handle);
    return handle;
}

// Each node's position in the list matches its header index. Node 1 has a zero base, so it passes
// on node 0's colours. The nodes keep a reference to the record, which must outlive the handle.
QuelmHandle_* SchedulerFixture::adoptSample(RenderRecord& record, const QuelmHardResources_* resources)
{
    EngineNodes nodes;
    nodes.push_back(std::make_unique<MixNode>(testHeader(0, true, 0), Texel{0.2f, 0.4f, 0.6f, 1.0f}, record));
    nodes.push_back(std::make_unique<MixNode>(testHeader(1, true, 0), Texel{0.0f, 0.0f, 0.0f, 0.0f}, record));
    nodes.push_back(std::make_unique<ValueNode>(testHeader(2, false, 2),
                                                std::array<uint32_t, 4>{0x3F000000u, 0, 0, 0}, record));
    return adopt(samplePlan(), std::move(nodes), resources);
}

// A refused push fails the test but Start still runs; the status returned is that of Start alone.
QuelmStatus SchedulerFixture::compute(QuelmHandle_* handle, const std::vector<uint32_t>& uids, void* job,
                                      uint32_t startFlags)
{
    EXPECT_EQ(quelmHandlePushOutputs(handle, QUELM_PUSH_OUTPUTS_DEFAULT, uids.data(),
                                     static_cast<uint32_t>(uids.size()), job),
              QuelmStatus_Ok);
    return quelmHandleStart(handle, startFlags);
}

// Four floats per texel: in an image 256 wide, texel (3, 2) starts at 4 * (2 * 256 + 3) = 2060.
std::vector<float> SchedulerFixture::readImage(QuelmHandle_* handle, uint32_t outputIndex, QuelmImage_* record)
{
    QuelmImage_ image{};
    if (quelmHandleGetOutputs(handle, QUELM_GET_OUTPUTS_IMAGE, outputIndex, 1, &image) != QuelmStatus_Ok)
        return {};
    // The copy serves for the image's description only: its pixels are freed below, so the caller
    // must not read or free them.
    if (record)
        *record = image;
    std::string error;
    auto stored = importImage(image, error);
    std::free(image.pixels);
    EXPECT_TRUE(stored) << error;
    std::vector<float> texels;
    // A failed import skips the loop and gives an empty result.
    for (uint32_t y = 0; stored && y < stored->height(); ++y)
        for (uint32_t x = 0; x < stored->width(); ++x) {
            const Texel texel = stored->texel(x, y);
            texels.insert(texels.end(), texel.begin(), texel.end());
        }
    return texels;
}

} // namespace QuelmEngineTest
