#include "tests/platform/quelm_engine/SchedulerFixture.h"
#include "tests/platform/quelm_engine/PngTestFiles.h"

#include "platform/quelm_engine/src/image/PixelMemory.h"
#include "platform/quelm_engine/src/kernels/point/UniformColor.h"
#include "platform/quelm_engine/src/kernels/resources/PngDecode.h"
#include "platform/quelm_engine/src/schedule/BandedRender.h"
#include "platform/quelm_engine/src/schedule/RenderContext.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"
#include "platform/quelm_engine/src/schedule/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <xmmintrin.h>

#include "tests/support/AffinityMask.h"
#include "tests/support/TestPaths.h"

#include <fstream>
#include <iterator>

#include <sched.h>
#include <stdlib.h>
#include <tbb/task_arena.h>
#include <unistd.h>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;

using QuelmSchedulerTest = SchedulerFixture;

OutputPlan imageOutput(uint32_t uid, uint32_t node, uint32_t code)
{
    return {uid, static_cast<uint16_t>((code << 4) | 1), 0, QuelmValueType_Image, node};
}

CallbackEvent profiling(uint32_t node, uint32_t phase)
{
    return {CallbackEvent::Profiling, node, phase};
}

CallbackEvent completed(uint32_t outputIndex)
{
    return {CallbackEvent::OutputCompleted, outputIndex};
}

CallbackEvent event(CallbackEvent::Kind kind, uint32_t index)
{
    return {kind, index};
}

std::vector<std::string> messages(const std::vector<ReportedError>& errors)
{
    std::vector<std::string> texts;
    for (const ReportedError& error : errors)
        texts.push_back(error.message);
    return texts;
}

std::vector<uint8_t> readDataFile(const std::string& relative)
{
    std::ifstream file(VornikTest::dataDir() + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool mentions(const std::vector<ReportedError>& errors, const std::string& text)
{
    for (const ReportedError& error : errors)
        if (error.message.find(text) != std::string::npos)
            return true;
    return false;
}

// Nodes numbered against their evaluation order: 0 = 2 + 3, 1 unrelated, 2 a colour,
// 3 = 2 + a colour. Evaluation order 1, 2, 3, 0. Outputs 0x10 on node 0 and 0x20 on node 3
// (float RGBA), 0x30 on node 1.
// Adds 0.25 to the red of its one input's first texel, written over the input's own pixels
// where the context gives them; records whether it did.
class InPlaceNode final : public EngineNode {
public:
    InPlaceNode(const NodeHeader& header, uint32_t input, std::vector<bool>& reused)
        : EngineNode(header), input_(input), reused_(reused)
    {
    }
    EngineError render(NodeRenderContext& context) const override
    {
        const NodeImage* input = context.inputImage(input_);
        if (!input)
            return engineError(QuelmStatus_NotComputed, "no input", {header().index});
        const float red = input->channel(0, 0, 0);
        NodeImage* output = context.reuseInputAsOutput(input_, header().storage());
        reused_.push_back(output == input);
        EngineError error;
        if (!output && !(output = context.createOutput(header().storage(), error)))
            return error;
        output->setChannel(0, 0, 0, red + 0.25f);
        return {};
    }

private:
    uint32_t input_;
    std::vector<bool>& reused_;
};

LinkedBufferPlan diamondPlan()
{
    LinkedBufferPlan plan;
    plan.nodes = {headerOnlyNode(13, 0x43, {2, 3}), headerOnlyNode(13, 0x43), headerOnlyNode(13, 0x43),
                  headerOnlyNode(13, 0x43, {2})};
    plan.outputs = {imageOutput(0x10, 0, 64), imageOutput(0x20, 3, 64), imageOutput(0x30, 1, 64)};
    plan.inputs = {
        {0x100, QuelmValueType_Float, 16, {3}},
        {0x101, QuelmValueType_Image, 18, {2}},
        {QUELM_TIME_INPUT_UID, QuelmValueType_Float, 0, {}, true},
    };
    plan.inputBlock = {0, 0, 0, 0};
    plan.parameterWordsLog2 = 2;
    return plan;
}

EngineNodes diamondNodes(RenderRecord& record)
{
    EngineNodes nodes;
    nodes.push_back(std::make_unique<MixNode>(testHeader(0, true, 3), Texel{}, record));
    nodes.push_back(std::make_unique<MixNode>(testHeader(1, true, 3), Texel{1, 1, 1, 1}, record));
    nodes.push_back(std::make_unique<MixNode>(testHeader(2, true, 3), Texel{0.125f, 0, 0, 1}, record));
    nodes.push_back(std::make_unique<MixNode>(testHeader(3, true, 3), Texel{0, 0.25f, 0, 0}, record));
    return nodes;
}

TEST_F(QuelmSchedulerTest, RendersTheNeededNodesInEvaluationOrderAndCallsBackFromTheStartThread)
{
    QuelmHandle_* handle = adopt(diamondPlan(), diamondNodes(record_));
    ASSERT_NE(handle, nullptr);
    int job = 0;
    // Kernels must not see the caller's flush-to-zero and denormals-are-zero, and the
    // caller gets its own setting back.
    const uint32_t callerMxcsr = _mm_getcsr();
    _mm_setcsr(0x9FC0);
    const QuelmStatus status = compute(handle, {0x10, 0x20}, &job);
    const uint32_t afterStart = _mm_getcsr();
    _mm_setcsr(callerMxcsr);
    EXPECT_EQ(status, QuelmStatus_Ok);
    EXPECT_EQ(afterStart, 0x9FC0u);
    for (uint32_t seen : record_.mxcsr)
        EXPECT_EQ(seen, 0x1F80u);

    EXPECT_EQ(record_.takeOrder(), (std::vector<uint32_t>{2, 3, 0})) << "node 1 is not needed";
    const auto events = schedulerLog().take();
    const std::vector<CallbackEvent> expected = {
        profiling(2, QUELM_PROFILING_BEGIN), profiling(2, QUELM_PROFILING_END),
        profiling(3, QUELM_PROFILING_BEGIN), profiling(3, QUELM_PROFILING_END),
        completed(1),
        profiling(0, QUELM_PROFILING_BEGIN), profiling(0, QUELM_PROFILING_END),
        completed(0),
    };
    EXPECT_EQ(events, expected);
    for (const CallbackEvent& delivered : events) {
        EXPECT_EQ(delivered.thread, std::this_thread::get_id());
        EXPECT_EQ(delivered.job, &job);
    }
    EXPECT_TRUE(callbackLog().takeErrors().empty());

    const std::vector<float> final = readImage(handle, 0);
    const std::vector<float> middle = readImage(handle, 1);
    ASSERT_EQ(final.size(), 16u * 8u * 4u);
    ASSERT_EQ(middle.size(), final.size());
    EXPECT_EQ((std::vector<float>(final.end() - 4, final.end())), (std::vector<float>{0.25f, 0.25f, 0, 2}));
    EXPECT_EQ((std::vector<float>(middle.begin(), middle.begin() + 4)), (std::vector<float>{0.125f, 0.25f, 0, 1}));
}

TEST_F(QuelmSchedulerTest, KeepsResultsUntilSomethingTheyAreComputedFromChanges)
{
    QuelmHandle_* handle = adopt(diamondPlan(), diamondNodes(record_));
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(compute(handle, {0x10, 0x20}), QuelmStatus_Ok);
    ASSERT_EQ(record_.takeOrder(), (std::vector<uint32_t>{2, 3, 0}));

    const float zero = 0.0f, other = 1.5f;
    QuelmTextureInput_ texture{};
    const struct {
        const char* change;
        std::function<void()> apply;
        std::vector<uint32_t> rendered;
    } steps[] = {
        {"nothing", [] {}, {}},
        {"the float input pushed with its current value",
         [&] { quelmHandlePushSetInput(handle, 0, 0, QuelmValueType_Float, &zero, nullptr); }, {}},
        {"the float input read by node 3 changed",
         [&] { quelmHandlePushSetInput(handle, 0, 0, QuelmValueType_Float, &other, nullptr); }, {3, 0}},
        {"an image pushed to the input node 2 reads",
         [&] { quelmHandlePushSetInput(handle, 0, 1, QuelmValueType_Image, &texture, nullptr); }, {2, 3, 0}},
        {"\"$time\", read by every node",
         [&] { quelmHandlePushSetInput(handle, 0, 2, QuelmValueType_Float, &other, nullptr); }, {2, 3, 0}},
        {"the maximum node size", [&] { quelmHandleSetMaxNodeSize(handle, 3, 3); }, {2, 3, 0}},
        {"the same maximum node size again", [&] { quelmHandleSetMaxNodeSize(handle, 3, 3); }, {}},
        {"the context's memory given back", [&] { quelmContextMemoryFree(context_, 0); }, {2, 3, 0}},
    };
    for (const auto& step : steps) {
        step.apply();
        callbackLog().completedOutputs.clear();
        EXPECT_EQ(compute(handle, {0x10, 0x20}), QuelmStatus_Ok) << step.change;
        EXPECT_EQ(record_.takeOrder(), step.rendered) << step.change;
        auto completedOutputs = callbackLog().completedOutputs;
        std::sort(completedOutputs.begin(), completedOutputs.end());
        EXPECT_EQ(completedOutputs, (std::vector<uint32_t>{0, 1})) << step.change;
    }
    EXPECT_TRUE(callbackLog().takeErrors().empty());
}

TEST_F(QuelmSchedulerTest, AChangedValueNodeRecomputesEveryLaterNode)
{
    // Node 1 gives a value that later nodes' functions may read from the parameter block,
    // with no dependency on it: nodes 2 and 3 come after it, node 0 before.
    LinkedBufferPlan plan;
    plan.nodes = {headerOnlyNode(13, 0x22), headerOnlyNode(12, 0x00), headerOnlyNode(13, 0x22),
                  headerOnlyNode(13, 0x22, {2})};
    plan.outputs = {imageOutput(0x10, 0, 0), {0x11, 0, 0, QuelmValueType_Float, 1}, imageOutput(0x12, 2, 0),
                    imageOutput(0x13, 3, 0)};
    plan.inputs = {{0x100, QuelmValueType_Float, 16, {1}}};
    plan.inputBlock = {0, 0, 0, 0};
    plan.parameterWordsLog2 = 2;
    EngineNodes nodes;
    nodes.push_back(std::make_unique<MixNode>(testHeader(0, true, 0), Texel{}, record_));
    nodes.push_back(std::make_unique<ValueNode>(testHeader(1, false, 2), std::array<uint32_t, 4>{}, record_));
    nodes.push_back(std::make_unique<MixNode>(testHeader(2, true, 0), Texel{}, record_));
    nodes.push_back(std::make_unique<MixNode>(testHeader(3, true, 0), Texel{}, record_));
    QuelmHandle_* handle = adopt(plan, std::move(nodes));
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(compute(handle, {0x10, 0x11, 0x12, 0x13}), QuelmStatus_Ok);
    ASSERT_EQ(record_.takeOrder(), (std::vector<uint32_t>{0, 1, 2, 3}));

    const float value = 2.0f;
    ASSERT_EQ(quelmHandlePushSetInput(handle, 0, 0, QuelmValueType_Float, &value, nullptr), QuelmStatus_Ok);
    ASSERT_EQ(compute(handle, {0x10, 0x11, 0x12, 0x13}), QuelmStatus_Ok);
    EXPECT_EQ(record_.takeOrder(), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(QuelmSchedulerTest, LocksCopiesAndUnlocksAPushedImageBeforeItsReaderRenders)
{
    LinkedBufferPlan plan;
    plan.nodes = {headerOnlyNode(13, 0x22)};
    plan.outputs = {imageOutput(0x10, 0, 0)};
    plan.inputs = {{0x200, QuelmValueType_Image, 16, {0}}};
    plan.inputBlock = {0, 0, 0, 0};
    plan.parameterWordsLog2 = 2;
    EngineNodes nodes;
    nodes.push_back(std::make_unique<PushedImageNode>(testHeader(0, true, 0), 16, record_));
    QuelmHandle_* handle = adopt(plan, std::move(nodes));
    ASSERT_NE(handle, nullptr);

    // 2 x 2 BGRA8 as the program hands it over while locked.
    uint8_t bgra[16] = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 128};
    QuelmTextureInput_ pushed{};
    bool lockGivesImage = true;
    schedulerLog().onLock = [&](uint32_t, QuelmTextureInput_** texture) {
        if (!lockGivesImage) {
            *texture = nullptr;
            return;
        }
        (*texture)->image = {bgra, 2, 2, QuelmPixelFormat_RGBA8, QUELM_CHANNEL_ORDER_BGRA, 1, 0};
    };
    const auto firstTexel = [&] {
        QuelmImage_ record{};
        const auto texels = readImage(handle, 0, &record);
        return std::vector<float>(texels.begin(), texels.begin() + 4);
    };

    ASSERT_EQ(quelmHandlePushSetInput(handle, 0, 0, QuelmValueType_Image, &pushed, nullptr), QuelmStatus_Ok);
    EXPECT_EQ(compute(handle, {0x10}), QuelmStatus_Ok);
    EXPECT_EQ(schedulerLog().take(), (std::vector<CallbackEvent>{event(CallbackEvent::Lock, 0),
                                                                  event(CallbackEvent::Unlock, 0),
                                                                  profiling(0, QUELM_PROFILING_BEGIN),
                                                                  profiling(0, QUELM_PROFILING_END), completed(0)}));
    EXPECT_EQ(firstTexel(), (std::vector<float>{30 / 255.0f, 20 / 255.0f, 10 / 255.0f, 1.0f}));

    // Its reader's result is kept: nothing is locked.
    EXPECT_EQ(compute(handle, {0x10}), QuelmStatus_Ok);
    EXPECT_EQ(schedulerLog().take(), std::vector<CallbackEvent>{completed(0)});

    // A lock that gives no image: the node sees none, and the lock is still undone.
    lockGivesImage = false;
    ASSERT_EQ(quelmHandlePushSetInput(handle, 0, 0, QuelmValueType_Image, &pushed, nullptr), QuelmStatus_Ok);
    EXPECT_EQ(compute(handle, {0x10}), QuelmStatus_Ok);
    EXPECT_EQ(schedulerLog().take(CallbackEvent::Unlock).size(), 1u);
    EXPECT_EQ(firstTexel(), (std::vector<float>{64 / 255.0f, 128 / 255.0f, 191 / 255.0f, 1.0f}));
    EXPECT_EQ(handle->pushedImage(16), nullptr) << "converted images live for one computation";
    EXPECT_TRUE(callbackLog().takeErrors().empty());
}

// A chain of 1024 x 1024 float colour nodes, each adding its own colour to the one before,
// with an output on every node: 96 MiB of results.
struct ChainGraph {
    static constexpr uint32_t length = 6;

    static LinkedBufferPlan plan()
    {
        LinkedBufferPlan plan;
        for (uint32_t k = 0; k < length; ++k) {
            plan.nodes.push_back(
                headerOnlyNode(13, 0xAA, k == 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{k - 1}));
            plan.outputs.push_back(imageOutput(0x10 + k, k, 64));
        }
        return plan;
    }
    static EngineNodes nodes(RenderRecord& record)
    {
        EngineNodes nodes;
        for (uint32_t k = 0; k < length; ++k)
            nodes.push_back(std::make_unique<MixNode>(testHeader(k, true, 3),
                                                      Texel{0.125f * float(k + 1), 1.0f / float(k + 2), 0.5f, 1},
                                                      record));
        return nodes;
    }
    static std::vector<uint32_t> uids()
    {
        std::vector<uint32_t> uids;
        for (uint32_t k = 0; k < length; ++k)
            uids.push_back(0x10 + k);
        return uids;
    }
};

TEST_F(QuelmSchedulerTest, ABudgetSmallerThanTheResultsGivesTheSameImages)
{
    // Read inside the output callback, as the program does: afterwards a result may have
    // left memory.
    std::map<uint32_t, uint64_t> delivered; // output index -> hash of its delivered bytes
    schedulerLog().onOutput = [&](QuelmHandle_* handle, uint32_t index) {
        QuelmImage_ image{};
        ASSERT_EQ(quelmHandleGetOutputs(handle, QUELM_GET_OUTPUTS_IMAGE, index, 1, &image), QuelmStatus_Ok);
        const auto* bytes = static_cast<const uint64_t*>(image.pixels);
        uint64_t hash = 1469598103934665603ull;
        for (std::size_t i = 0; i < std::size_t(image.width) * image.height * 16 / 8; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        std::free(image.pixels);
        delivered[index] = hash;
    };

    QuelmHandle_* unconstrained = adopt(ChainGraph::plan(), ChainGraph::nodes(record_));
    ASSERT_NE(unconstrained, nullptr);
    ASSERT_EQ(compute(unconstrained, ChainGraph::uids()), QuelmStatus_Ok);
    const auto expected = std::exchange(delivered, {});
    ASSERT_EQ(expected.size(), ChainGraph::length);
    record_.takeOrder();

    QuelmHardResources_ resources{};
    resources.memoryBudget = 64u << 20;
    // A block the program could not keep or give back whole is computed again, never
    // delivered from a half-filled buffer.
    const struct {
        const char* situation;
        bool installed;
        CacheFault fault;
    } modes[] = {
        {"evicted through the Cache callback", true, CacheFault::None},
        {"dropped and computed again", false, CacheFault::None},
        {"evictions refused by the program", true, CacheFault::RefusedEvictions},
        {"blocks given back short", true, CacheFault::ShortFetches},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.situation);
        installCache(mode.installed, mode.fault);
        const bool keptBlocks = mode.installed && mode.fault == CacheFault::None;
        QuelmHandle_* handle = adopt(ChainGraph::plan(), ChainGraph::nodes(record_), &resources);
        ASSERT_NE(handle, nullptr);
        for (int pass = 0; pass < 2; ++pass) {
            schedulerLog().take();
            ASSERT_EQ(compute(handle, ChainGraph::uids()), QuelmStatus_Ok);
            EXPECT_TRUE(std::exchange(delivered, {}) == expected) << "pass " << pass;
            EXPECT_LE(handle->results().residentBytes(), resources.memoryBudget);
            const auto order = record_.takeOrder();
            const auto events = schedulerLog().take();
            const auto count = [&](CallbackEvent::Kind kind) {
                return std::count_if(events.begin(), events.end(),
                                     [kind](const CallbackEvent& e) { return e.kind == kind; });
            };
            if (pass == 0) {
                EXPECT_EQ(order.size(), ChainGraph::length);
                EXPECT_EQ(count(CallbackEvent::Evict) > 0, mode.installed);
            } else if (keptBlocks) {
                EXPECT_TRUE(order.empty()) << "every result comes back from its block";
                EXPECT_GT(count(CallbackEvent::Fetch), 0);
                EXPECT_EQ(count(CallbackEvent::Fetch), count(CallbackEvent::Release));
            } else {
                EXPECT_FALSE(order.empty());
                EXPECT_LT(order.size(), ChainGraph::length) << "what stayed in memory is not computed again"
                                                            << ::testing::PrintToString(order);
                EXPECT_EQ(count(CallbackEvent::Fetch) > 0, mode.fault == CacheFault::ShortFetches)
                    << "only a kept block is asked for";
                EXPECT_EQ(count(CallbackEvent::Fetch), count(CallbackEvent::Release));
            }
        }
    }
    EXPECT_TRUE(callbackLog().takeErrors().empty());
}

TEST_F(QuelmSchedulerTest, ANodeTooLargeForMemoryIsSkippedAndTheOthersComplete)
{
    const struct {
        uint64_t budget;
        uint8_t sizeByte;
        const char* bytes;
    } cases[] = {
        {2ull << 30, 0xFF, "17179869184 bytes"}, // 2^15 x 2^15 RGBA float under the program's 2 GiB
        {64u << 20, 0xCC, "268435456 bytes"},    // 4096 x 4096 RGBA float under 64 MiB
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        LinkedBufferPlan plan;
        plan.nodes = {headerOnlyNode(13, c.sizeByte), headerOnlyNode(13, c.sizeByte, {0}), headerOnlyNode(13, 0x22)};
        plan.outputs = {imageOutput(0x10, 0, 64), imageOutput(0x20, 1, 64), imageOutput(0x30, 2, 64)};
        EngineNodes nodes;
        for (uint32_t k = 0; k < 3; ++k)
            nodes.push_back(std::make_unique<MixNode>(testHeader(k, true, 3), Texel{0.5f, 0.5f, 0.5f, 1}, record_));
        QuelmHardResources_ resources{};
        resources.memoryBudget = c.budget;
        QuelmHandle_* handle = adopt(plan, std::move(nodes), &resources);
        ASSERT_NE(handle, nullptr);
        callbackLog().completedOutputs.clear();
        callbackLog().outOfMemory = 0;

        EXPECT_EQ(compute(handle, {0x10, 0x20, 0x30}), QuelmStatus_NotComputed);
        EXPECT_EQ(callbackLog().outOfMemory, 1);
        EXPECT_EQ(callbackLog().completedOutputs, std::vector<uint32_t>{2});
        const auto errors = callbackLog().takeErrors();
        ASSERT_EQ(errors.size(), 4u) << ::testing::PrintToString(messages(errors));
        EXPECT_NE(errors[0].message.find("node 0"), std::string::npos) << errors[0].message;
        EXPECT_NE(errors[0].message.find(c.bytes), std::string::npos) << errors[0].message;
        EXPECT_TRUE(mentions(errors, "output 0x00000010 is not delivered"));
        EXPECT_TRUE(mentions(errors, "node 1 (uniform colour) is not rendered: node 0"));
        EXPECT_TRUE(mentions(errors, "output 0x00000020 is not delivered"));
    }
}

TEST_F(QuelmSchedulerTest, AFailingNodeStopsOnlyWhatIsComputedFromIt)
{
    LinkedBufferPlan plan;
    plan.nodes = {headerOnlyNode(13, 0x22), headerOnlyNode(13, 0x22, {0}), headerOnlyNode(13, 0x22)};
    plan.outputs = {imageOutput(0x10, 0, 0), imageOutput(0x20, 1, 0), imageOutput(0x30, 2, 0)};
    EngineNodes nodes;
    nodes.push_back(std::make_unique<FailingNode>(testHeader(0, true, 0)));
    nodes.push_back(std::make_unique<MixNode>(testHeader(1, true, 0), Texel{}, record_));
    nodes.push_back(std::make_unique<MixNode>(testHeader(2, true, 0), Texel{}, record_));
    QuelmHandle_* handle = adopt(plan, std::move(nodes));
    ASSERT_NE(handle, nullptr);

    for (int pass = 0; pass < 2; ++pass) {
        callbackLog().completedOutputs.clear();
        EXPECT_EQ(compute(handle, {0x10, 0x20, 0x30}), QuelmStatus_NotComputed);
        EXPECT_EQ(callbackLog().completedOutputs, std::vector<uint32_t>{2});
        const auto errors = callbackLog().takeErrors();
        EXPECT_EQ(messages(errors),
                  (std::vector<std::string>{
                      "node 0 failed on purpose",
                      "output 0x00000010 is not delivered: node 0 (uniform colour) has no result",
                      "node 1 (uniform colour) is not rendered: node 0, which it reads, has no result",
                      "output 0x00000020 is not delivered: node 1 (uniform colour) has no result"}))
            << "pass " << pass << ": a failure is not kept, it is tried again";
    }
    EXPECT_EQ(record_.takeOrder(), (std::vector<uint32_t>{2})) << "node 2 is kept after the first pass";
}

TEST_F(QuelmSchedulerTest, StopFromAnotherThreadEndsALongRenderWithoutFurtherCallbacks)
{
    // Node 0 is slow (every row spins); node 1 reads it, node 2 comes after both.
    LinkedBufferPlan plan;
    plan.nodes = {headerOnlyNode(13, 0x6A), headerOnlyNode(13, 0x6A, {0}), headerOnlyNode(13, 0x22)};
    plan.outputs = {imageOutput(0x10, 1, 64), imageOutput(0x20, 2, 64)};
    EngineNodes nodes;
    nodes.push_back(std::make_unique<MixNode>(testHeader(0, true, 3), Texel{}, record_, true));
    nodes.push_back(std::make_unique<MixNode>(testHeader(1, true, 3), Texel{}, record_));
    nodes.push_back(std::make_unique<MixNode>(testHeader(2, true, 3), Texel{}, record_));
    QuelmHandle_* handle = adopt(plan, std::move(nodes));
    ASSERT_NE(handle, nullptr);
    const uint64_t rows = 1024;

    record_.work = 4'000'000; // a few milliseconds per row: seconds for the node
    std::atomic<bool> finished{false};
    std::thread stopper([&] {
        while (record_.rows.load() == 0 && !finished.load())
            std::this_thread::yield();
        EXPECT_EQ(quelmHandleStop(handle, 0), QuelmStatus_Ok);
    });
    const QuelmStatus status = compute(handle, {0x10, 0x20});
    finished = true;
    stopper.join();

    EXPECT_EQ(status, QuelmStatus_Stopped);
    EXPECT_LT(record_.rows.load(), rows) << "the node's remaining rows were cancelled";
    EXPECT_EQ(record_.takeOrder(), std::vector<uint32_t>{0});
    EXPECT_EQ(schedulerLog().take(), std::vector<CallbackEvent>{profiling(0, QUELM_PROFILING_BEGIN)});
    EXPECT_TRUE(callbackLog().takeErrors().empty());

    // The stop ended that computation only; the cut-short result was not kept.
    record_.work = 0;
    EXPECT_EQ(compute(handle, {0x10, 0x20}), QuelmStatus_Ok);
    EXPECT_EQ(record_.takeOrder(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(schedulerLog().take(CallbackEvent::OutputCompleted).size(), 2u);
}

TEST_F(QuelmSchedulerTest, DeliversImagesInTheUncompressedFormatOfTheirCode)
{
    // Colour (0.2, 0.4, 0.6, 1); per output format code: the format delivered and the
    // first pixel's components as read back.
    const struct {
        uint32_t code;
        uint8_t format;
        std::vector<float> first;
    } cases[] = {
        {0, QuelmPixelFormat_RGBA8, {51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1}},
        {1, QuelmPixelFormat_RGBA8, {51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1}},
        {5, QuelmPixelFormat_RGBA8, {51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1}},
        {9, QuelmPixelFormat_RGBA8, {51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1}},
        {13, QuelmPixelFormat_Gray8, {102 / 255.0f, 102 / 255.0f, 102 / 255.0f, 1}},
        {17, QuelmPixelFormat_RGBA16, {13107 / 65535.0f, 26214 / 65535.0f, 39321 / 65535.0f, 1}},
        {21, QuelmPixelFormat_RGBA16, {13107 / 65535.0f, 26214 / 65535.0f, 39321 / 65535.0f, 1}},
        {25, QuelmPixelFormat_RGBA16, {13107 / 65535.0f, 26214 / 65535.0f, 39321 / 65535.0f, 1}},
        {28, QuelmPixelFormat_Gray16, {26214 / 65535.0f, 26214 / 65535.0f, 26214 / 65535.0f, 1}},
        {64, QuelmPixelFormat_RGBA32F, {0.2f, 0.4f, 0.6f, 1}},
        {76, QuelmPixelFormat_Gray32F, {(0.2f + 0.4f + 0.6f) / 3.0f, (0.2f + 0.4f + 0.6f) / 3.0f,
                                         (0.2f + 0.4f + 0.6f) / 3.0f, 1}},
    };
    LinkedBufferPlan plan;
    plan.nodes = {headerOnlyNode(13, 0x11)};
    for (uint32_t k = 0; k < std::size(cases); ++k)
        plan.outputs.push_back(imageOutput(0x10 + k, 0, cases[k].code));
    EngineNodes nodes;
    nodes.push_back(std::make_unique<MixNode>(testHeader(0, true, 3), Texel{0.2f, 0.4f, 0.6f, 1}, record_));
    QuelmHandle_* handle = adopt(plan, std::move(nodes));
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(compute(handle, {0x10}), QuelmStatus_Ok);
    for (uint32_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].code);
        QuelmImage_ record{};
        const auto texels = readImage(handle, k, &record);
        EXPECT_EQ(record.pixelFormat, cases[k].format);
        EXPECT_EQ(record.channelOrder, (cases[k].format & 0x0C) == 0x0C ? 0 : QUELM_CHANNEL_ORDER_RGBA);
        ASSERT_EQ(texels.size(), 2u * 2u * 4u);
        EXPECT_EQ(std::vector<float>(texels.begin(), texels.begin() + 4), cases[k].first);
    }
}

TEST_F(QuelmSchedulerTest, AResultPastTheIdleLimitGoesToTheProgramWholeAtItsLastUse)
{
    // 2048 x 4096 float colour, 128 MiB (past the 64 MiB idle limit), delivered as float
    // colour by two outputs: the first delivery copies (the second still needs the result),
    // the last hands over the result's own pixels, and a second read in that callback copies
    // those. The result then leaves the cache, so the next computation renders it again.
    LinkedBufferPlan plan;
    plan.nodes = {headerOnlyNode(13, 0xBC)};
    plan.outputs = {imageOutput(0x10, 0, 64), imageOutput(0x11, 0, 64)};
    EngineNodes nodes;
    nodes.push_back(std::make_unique<MixNode>(testHeader(0, true, 3), Texel{0.25f, 0.5f, 0.75f, 1}, record_));
    QuelmHandle_* handle = adopt(plan, std::move(nodes));
    ASSERT_NE(handle, nullptr);
    const std::size_t bytes = std::size_t(2048) * 4096 * 16;

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        std::vector<bool> handedOver;
        schedulerLog().onOutput = [&](QuelmHandle_* live, uint32_t index) {
            const uint8_t* held = live->results().image(0)->row(0);
            QuelmImage_ first{}, second{};
            ASSERT_EQ(quelmHandleGetOutputs(live, QUELM_GET_OUTPUTS_IMAGE, index, 1, &first), QuelmStatus_Ok);
            ASSERT_EQ(quelmHandleGetOutputs(live, QUELM_GET_OUTPUTS_IMAGE, index, 1, &second), QuelmStatus_Ok);
            handedOver.push_back(first.pixels == held);
            EXPECT_NE(second.pixels, held);
            EXPECT_EQ(first.pixelFormat, QuelmPixelFormat_RGBA32F);
            EXPECT_EQ(std::memcmp(first.pixels, second.pixels, bytes), 0);
            float texel[4];
            std::memcpy(texel, static_cast<const uint8_t*>(first.pixels) + bytes - sizeof texel, sizeof texel);
            EXPECT_EQ(std::vector<float>(texel, texel + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
            std::free(first.pixels);
            std::free(second.pixels);
        };
        ASSERT_EQ(compute(handle, {0x10, 0x11}), QuelmStatus_Ok);
        EXPECT_EQ(handedOver, (std::vector<bool>{false, true}));
        EXPECT_EQ(handle->results().image(0), nullptr);
        EXPECT_EQ(record_.takeOrder(), std::vector<uint32_t>{0});
    }
}

TEST_F(QuelmSchedulerTest, ALargeResultItsLastReaderAloneNeedsIsWrittenOverInPlace)
{
    // Node 0 (a colour) read by node 1 alone, or by nodes 1 and 2, each an output delivered
    // as RGBA8 (from the engine's memory) or float colour (the program's, for node 0 too when
    // its one reader is delivered so); 2048 x 4096 float colour (128 MiB, past the 64 MiB
    // idle limit) or 4 x 4. Only the last reader of the large result writes over it, which
    // then leaves the cache; the others make their own image and leave node 0's as it was
    // (kept after its last reader only within the idle limit): every output shows 0.5 + 0.25. In the handle's
    // last computation a small result is written over as a large one is, and no result stays
    // once it ends, nor a block kept for reuse (they go back to the system); a later
    // computation without the flag keeps small results again (the same case on the same
    // handle).
    constexpr uint32_t last = QUELM_START_LAST_COMPUTATION;
    const struct {
        uint8_t sizeByte;
        uint32_t code;
        bool secondReader;
        std::vector<bool> reused;
        bool keptSource;
        uint32_t startFlags = 0;
        bool againWithout = false;
    } cases[] = {{0xBC, 0, false, {true}, false},       {0xBC, 64, false, {true}, false},
                 {0xBC, 0, true, {false, true}, false}, {0xBC, 64, true, {false, false}, false},
                 {0x22, 64, false, {false}, true},      {0x22, 0, false, {true}, false, last},
                 {0x22, 64, false, {true}, false, last}, {0x22, 0, true, {false, true}, false, last},
                 {0x22, 64, true, {false, false}, false, last}, {0x22, 64, false, {true}, false, last, true},
                 {0xBC, 0, true, {false, true}, false, last}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size byte " << int(c.sizeByte) << " delivered as " << c.code
                                        << (c.secondReader ? ", two readers" : "") << ", start flags "
                                        << c.startFlags << (c.againWithout ? ", then without" : ""));
        LinkedBufferPlan plan;
        plan.nodes = {headerOnlyNode(13, c.sizeByte), headerOnlyNode(13, c.sizeByte, {0})};
        plan.outputs = {imageOutput(0x10, 1, c.code)};
        if (c.secondReader) {
            plan.nodes.push_back(headerOnlyNode(13, c.sizeByte, {0}));
            plan.outputs.push_back(imageOutput(0x11, 2, c.code));
        }
        std::vector<bool> reused;
        EngineNodes nodes;
        nodes.push_back(std::make_unique<MixNode>(testHeader(0, true, 3), Texel{0.5f, 0, 0, 1}, record_));
        nodes.push_back(std::make_unique<InPlaceNode>(testHeader(1, true, 3), 0, reused));
        if (c.secondReader)
            nodes.push_back(std::make_unique<InPlaceNode>(testHeader(2, true, 3), 0, reused));
        QuelmHandle_* handle = adopt(plan, std::move(nodes));
        ASSERT_NE(handle, nullptr);
        std::vector<float> reds;
        schedulerLog().onOutput = [&](QuelmHandle_* live, uint32_t index) {
            QuelmImage_ image{};
            ASSERT_EQ(quelmHandleGetOutputs(live, QUELM_GET_OUTPUTS_IMAGE, index, 1, &image), QuelmStatus_Ok);
            float red = *static_cast<const uint8_t*>(image.pixels) / 255.0f;
            if (c.code != 0)
                std::memcpy(&red, image.pixels, sizeof red);
            reds.push_back(red);
            std::free(image.pixels);
        };
        const std::vector<uint32_t> uids = c.secondReader ? std::vector<uint32_t>{0x10, 0x11} : std::vector<uint32_t>{0x10};
        ASSERT_EQ(compute(handle, uids, nullptr, c.startFlags), QuelmStatus_Ok);
        EXPECT_EQ(reused, c.reused);
        EXPECT_EQ(reds, std::vector<float>(uids.size(), c.code == 0 ? 191 / 255.0f : 0.75f));
        EXPECT_EQ(handle->results().image(0) != nullptr, c.keptSource);
        if (c.startFlags == last) {
            EXPECT_EQ(recycledPixelBytes(), 0u);
        }
        if (c.againWithout) {
            reused.clear(), reds.clear();
            ASSERT_EQ(compute(handle, uids), QuelmStatus_Ok);
            EXPECT_EQ(reused, std::vector<bool>{false});
            EXPECT_EQ(reds, std::vector<float>(uids.size(), 0.75f));
            EXPECT_NE(handle->results().image(0), nullptr);
        }
        schedulerLog().onOutput = nullptr;
        record_.takeOrder();
    }
}

// Every texel the colour, its result made through the context's uniform output.
class UniformNode final : public EngineNode {
public:
    UniformNode(const NodeHeader& header, Texel color) : EngineNode(header), color_(color) {}
    EngineError render(NodeRenderContext& context) const override
    {
        EngineError error;
        NodeImage* output = context.createUniformOutput(header().storage(), error);
        if (!output)
            return error;
        renderUniformColor(*output, {color_});
        return {};
    }

private:
    Texel color_;
};

TEST_F(QuelmSchedulerTest, AResultLeavesAtItsLastReaderAndAUniformOneIsHeldAsOneRow)
{
    // A chain 0 -> 1 -> 2 -> 3 of 16 x 8 float colour results (2048 bytes each), node 0 a
    // uniform colour, each node also an output. At each delivery the results in memory are
    // what is live: in the handle's last computation (idle limit 0) only the node delivered,
    // its input gone as soon as the node had read it (not at the next image made); without
    // the flag every result stays, within the idle limit, for a next computation. Node 0
    // holds one row (256 bytes) and reads, is delivered and is written over as the colour.
    const Texel color{0.5f, 0.25f, 0.125f, 1.0f};
    const struct {
        uint32_t startFlags;
        std::vector<std::string> live; // per output: the nodes with an image, then the bytes
    } cases[] = {{QUELM_START_LAST_COMPUTATION, {"0 256", "1 2048", "2 2048", "3 2048"}},
                 {0, {"0 256", "01 2304", "012 4352", "0123 6400"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startFlags);
        LinkedBufferPlan plan;
        plan.nodes = {headerOnlyNode(13, 0x43), headerOnlyNode(13, 0x43, {0}), headerOnlyNode(13, 0x43, {1}),
                      headerOnlyNode(13, 0x43, {2})};
        plan.outputs = {imageOutput(0x10, 0, 64), imageOutput(0x11, 1, 64), imageOutput(0x12, 2, 64),
                        imageOutput(0x13, 3, 64)};
        EngineNodes nodes;
        nodes.push_back(std::make_unique<UniformNode>(testHeader(0, true, 3), color));
        for (uint32_t node = 1; node < 4; ++node)
            nodes.push_back(std::make_unique<MixNode>(testHeader(node, true, 3), Texel{}, record_));
        QuelmHandle_* handle = adopt(plan, std::move(nodes));
        ASSERT_NE(handle, nullptr);
        std::vector<std::string> live;
        std::vector<bool> uniform;
        schedulerLog().onOutput = [&](QuelmHandle_* running, uint32_t index) {
            const ResultCache& results = running->results();
            std::string nodes;
            for (uint32_t node = 0; node < 4; ++node)
                if (results.image(node))
                    nodes += char('0' + node);
            live.push_back(nodes + " " + std::to_string(results.residentBytes()));
            uniform.push_back(results.image(index)->isUniform());
            const std::vector<float> texels = readImage(running, index);
            ASSERT_EQ(texels.size(), 16u * 8u * 4u);
            for (std::size_t i = 0; i < texels.size(); ++i)
                ASSERT_EQ(texels[i], color[i % 4]) << "output " << index << ", value " << i;
        };
        ASSERT_EQ(compute(handle, {0x10, 0x11, 0x12, 0x13}, nullptr, c.startFlags), QuelmStatus_Ok);
        EXPECT_EQ(live, c.live);
        EXPECT_EQ(uniform, (std::vector<bool>{true, false, false, false}));
        schedulerLog().onOutput = nullptr;
        record_.takeOrder();
    }
}

TEST_F(QuelmSchedulerTest, TheLastComputationGivesBackTheBitmapPixelsNoNodeReadsAgain)
{
    // A 64 x 64 RGBA8 bitmap record (kind 33, colour) whose pixels are tail piece 0, delivered
    // as RGBA8 by output 0x10, and in one case read by a second bitmap record too (output
    // 0x11); in one case the record carries a 16 x 16 PNG file there instead (decoded by the
    // node, its result the same in a first computation on another handle). Once delivered in the handle's last computation, a piece no other node reads
    // goes back (its engine copy reads zero) unless a budget without a store may drop results
    // that would be computed again from it; a computation after that fails the node instead
    // of giving zeros. Every delivered image holds the stored pixels.
    constexpr uint32_t last = QUELM_START_LAST_COMPUTATION;
    const struct {
        bool sharedPiece;
        uint32_t startFlags;
        uint64_t budget;
        bool cache;
        bool givenBack;
        bool png = false;
    } cases[] = {{false, last, 0, false, true},        {false, 0, 0, false, false},
                 {true, last, 0, false, false},        {false, last, uint64_t(1) << 30, false, false},
                 {false, last, uint64_t(1) << 30, true, true}, {false, last, 0, false, true, true}};
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(1 + i % 251);
    const std::vector<uint8_t> pngFile = readDataFile("engine/resources/point-ramp.png");
    std::vector<std::vector<uint8_t>> delivered;
    schedulerLog().onOutput = [&](QuelmHandle_* live, uint32_t index) {
        QuelmImage_ image{};
        ASSERT_EQ(quelmHandleGetOutputs(live, QUELM_GET_OUTPUTS_IMAGE, index, 1, &image), QuelmStatus_Ok);
        const auto* bytes = static_cast<const uint8_t*>(image.pixels);
        delivered.emplace_back(bytes, bytes + std::size_t{image.width} * image.height * 4);
        std::free(image.pixels);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.sharedPiece ? "shared piece" : "one reader") << ", start flags "
                                        << c.startFlags << ", budget " << c.budget << (c.cache ? ", cache" : "")
                                        << (c.png ? ", PNG file" : ""));
        installCache(c.cache);
        LinkedBufferPlan plan;
        std::vector<uint8_t> body;
        appendU32(body, 0); // tail piece 0
        const NodePlan bitmap = c.png ? NodePlan(33, 0x44, {}, 0x2, 0x8, body) : NodePlan(33, 0x66, {}, 0x2, 0, body);
        plan.nodes = {bitmap};
        plan.outputs = {imageOutput(0x10, 0, 0)};
        if (c.sharedPiece) {
            plan.nodes.push_back(bitmap);
            plan.outputs.push_back(imageOutput(0x11, 1, 0));
        }
        plan.tail = {c.png ? pngFile : pixels};
        const std::vector<uint32_t> uids = c.sharedPiece ? std::vector<uint32_t>{0x10, 0x11} : std::vector<uint32_t>{0x10};
        std::vector<std::vector<uint8_t>> expected(uids.size(), pixels);
        if (c.png) {
            QuelmHandle_* first = makeHandle(buildLinkedBuffer(plan).bytes);
            ASSERT_NE(first, nullptr);
            ASSERT_EQ(compute(first, uids), QuelmStatus_Ok);
            expected = std::exchange(delivered, {});
            ASSERT_EQ(expected.size(), 1u);
            ASSERT_EQ(expected[0].size(), 16u * 16 * 4);
        }
        QuelmHardResources_ resources{};
        resources.memoryBudget = c.budget;
        QuelmHandle_* handle = makeHandle(buildLinkedBuffer(plan).bytes, &resources);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(compute(handle, uids, nullptr, c.startFlags), QuelmStatus_Ok);
        EXPECT_EQ(std::exchange(delivered, {}), expected);
        const QuelmHandle& live = *handle;
        EXPECT_EQ(live.pieceGivenBack(0), c.givenBack);
        if (!c.png) {
            // A whole page inside the engine's copy of the piece.
            const uint8_t* piece = live.graph().bytes.data() + live.graph().tailPieces[0].offset;
            const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
            const auto* page = reinterpret_cast<const uint8_t*>(
                (reinterpret_cast<std::uintptr_t>(piece) + pageSize - 1) / pageSize * pageSize);
            const std::size_t inside = page - piece;
            EXPECT_EQ(std::count(page, page + pageSize, uint8_t(0)) == std::ptrdiff_t(pageSize), c.givenBack);
            if (!c.givenBack) {
                EXPECT_EQ(std::memcmp(page, pixels.data() + inside, pageSize), 0);
            }
        }
        EXPECT_TRUE(callbackLog().takeErrors().empty());
        if (c.givenBack) {
            delivered.clear();
            EXPECT_EQ(compute(handle, uids), QuelmStatus_NotComputed);
            EXPECT_TRUE(delivered.empty());
            EXPECT_TRUE(mentions(callbackLog().takeErrors(), "given back after the handle's last computation"));
        }
        schedulerLog().take();
    }
    schedulerLog().onOutput = nullptr;
}

TEST_F(QuelmSchedulerTest, TheLastComputationGivesBackACarriedPngFileAsItsDecodePassesIt)
{
    // A bitmap record carrying a 256 x 4096 RGBA noise PNG (about 3 MB, several decode bands),
    // delivered by two outputs. At the first delivery, before the result has had its last
    // use, the pages of the file the decode passed are back with the system (read zero) in
    // the handle's last computation, and untouched in another; both deliver the same pixels.
    const std::vector<uint8_t> pngBytes = pngFile(256, 4096, 8, 6, 0, noiseRgbaRows(256, 4096, 3));
    std::vector<std::vector<uint8_t>> delivered;
    for (const uint32_t startFlags : {0u, uint32_t(QUELM_START_LAST_COMPUTATION)}) {
        SCOPED_TRACE(startFlags);
        LinkedBufferPlan plan;
        std::vector<uint8_t> body;
        appendU32(body, 0); // tail piece 0
        plan.nodes = {NodePlan(33, 0x8C, {}, 0x2, 0x8, body)};
        plan.outputs = {imageOutput(0x10, 0, 0), imageOutput(0x11, 0, 0)};
        plan.tail = {pngBytes};
        QuelmHandle_* handle = makeHandle(buildLinkedBuffer(plan).bytes);
        ASSERT_NE(handle, nullptr);
        std::size_t zeroPages = 0, wholePages = 0;
        schedulerLog().onOutput = [&](QuelmHandle_* live, uint32_t index) {
            if (index != 0)
                return;
            const uint8_t* piece = live->graph().bytes.data() + live->graph().tailPieces[0].offset;
            const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
            const auto end = reinterpret_cast<std::uintptr_t>(piece) + pngBytes.size() / 2;
            for (auto page = (reinterpret_cast<std::uintptr_t>(piece) + pageSize - 1) / pageSize * pageSize;
                 page + pageSize <= end; page += pageSize, ++wholePages) {
                const auto* bytes = reinterpret_cast<const uint8_t*>(page);
                zeroPages += std::count(bytes, bytes + pageSize, uint8_t(0)) == std::ptrdiff_t(pageSize);
            }
            QuelmImage_ image{};
            ASSERT_EQ(quelmHandleGetOutputs(live, QUELM_GET_OUTPUTS_IMAGE, index, 1, &image), QuelmStatus_Ok);
            const auto* pixels = static_cast<const uint8_t*>(image.pixels);
            delivered.emplace_back(pixels, pixels + std::size_t{image.width} * image.height * 4);
            std::free(image.pixels);
        };
        ASSERT_EQ(compute(handle, {0x10, 0x11}, nullptr, startFlags), QuelmStatus_Ok);
        ASSERT_GT(wholePages, 300u) << "the first half of the file";
        EXPECT_EQ(zeroPages, startFlags ? wholePages : 0u);
        EXPECT_TRUE(callbackLog().takeErrors().empty());
        schedulerLog().take();
    }
    schedulerLog().onOutput = nullptr;
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].size(), 256u * 4096 * 4);
    EXPECT_TRUE(delivered[0] == delivered[1]);
}

// Adds 1 to every byte of its one RGBA8 input (node 0), a texel at a time; notes the height
// of each render (a band's rows when it renders in bands) and whether its input had a whole
// result meanwhile.
// The program's rows callback hears a rendering node's rows as they are done, on the Start
// thread, with the node, the job of its output and the rows of the node's loop; without the
// callback nothing is heard.
struct HeardRows {
    uint32_t node, done, rows;
    void* job;
    std::thread::id thread;
};
std::vector<HeardRows> heardRows;

void onRowsRendered(QuelmHandle_*, void* job, uint32_t node, uint32_t done, uint32_t rows)
{
    heardRows.push_back({node, done, rows, job, std::this_thread::get_id()});
}

// The rows of an output asked for as rows, as the program hears them.
struct HeardOutputRows {
    uint32_t output, first, count;
    uint32_t width, height, opaque;
    std::vector<uint8_t> pixels;
};
std::vector<HeardOutputRows> heardOutputRows;

void onOutputRows(QuelmHandle_*, uint32_t output, void*, uint32_t first, uint32_t count, const QuelmImage_* rows,
                  uint64_t stride, uint32_t opaque)
{
    HeardOutputRows& heard = heardOutputRows.emplace_back(
        HeardOutputRows{output, first, count, rows->width, rows->height, opaque, {}});
    for (uint32_t y = 0; y < count; ++y) {
        const auto* row = static_cast<const uint8_t*>(rows->pixels) + y * stride;
        heard.pixels.insert(heard.pixels.end(), row, row + std::size_t{rows->width} * 4);
    }
}

// The RGBA8 result of a test node that reads the image of `node`, that image in `input`; null
// with the error when either cannot be had.
NodeImage* outputOfOneInput(NodeRenderContext& context, const NodeHeader& header, uint32_t node,
                            const NodeImage*& input, EngineError& error)
{
    input = context.inputImage(node);
    NodeImage* output = input ? context.createOutput(StorageFormat::RGBA8, error) : nullptr;
    if (!input)
        error = engineError(QuelmStatus_NotComputed, "no input", {header.index});
    return output;
}

// Codes [0, bytes) of `from` plus `add` each (modulo 256) into `to`, through plain pointers: test
// code is not optimised in the sanitized build, where an accessor call per code made the large
// renders take minutes.
void addToCodes(const uint8_t* from, uint8_t add, uint8_t* to, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i)
        to[i] = uint8_t(from[i] + add);
}

class AddOneNode final : public EngineNode {
public:
    // overInput: it writes each texel over the one it reads where the context lets it.
    AddOneNode(const NodeHeader& header, uint32_t input, std::vector<uint32_t>& heights, std::vector<bool>& inputWhole,
               bool opaque = false, bool overInput = false)
        : EngineNode(header), input_(input), heights_(heights), inputWhole_(inputWhole), opaque_(opaque),
          overInput_(overInput)
    {
    }
    bool readsPointwise() const override { return true; }
    // As a test says: a node's word that its alpha is opaque is taken as it is.
    bool opaqueAlpha(const std::function<bool(uint32_t)>&) const override { return opaque_; }
    EngineError render(NodeRenderContext& context) const override
    {
        const NodeImage* input = context.inputImage(input_);
        EngineError error;
        NodeImage* output = overInput_ ? context.reuseInputAsOutput(input_, StorageFormat::RGBA8) : nullptr;
        if (!output && !(output = outputOfOneInput(context, header(), input_, input, error)))
            return error;
        heights_.push_back(context.height());
        inputWhole_.push_back(context.handle().results().image(input_) != nullptr);
        parallelRows(output->height(), [&](uint32_t first, uint32_t last) {
            for (uint32_t y = first; y < last; ++y)
                addToCodes(input->row(y), 1, output->row(y), output->rowBytes());
        });
        return {};
    }

private:
    uint32_t input_;
    std::vector<uint32_t>& heights_;
    std::vector<bool>& inputWhole_;
    bool opaque_;
    bool overInput_;
};

TEST_F(QuelmSchedulerTest, APointwiseReaderOfALargePngAloneTakesItsRowsBandByBand)
{
    // A 256 x 8192 RGBA noise PNG (node 0) read by a chain of pointwise nodes (nodes 1, 2, ...
    // each read by the next alone), the last delivered. Read by node 1 alone, the file is
    // decoded a band of 4096 rows at a time as node 1 renders those rows, and the bitmap never
    // has a whole result; neither has any node of the chain but the last. Delivered itself
    // too, the file is decoded whole first. Either way, in the handle's last computation or
    // not, the last node delivers the file's pixels plus one per node. Asked for as rows, an
    // output rendered in bands is heard band by band and never whole, its word opaque as its
    // node says it beforehand; one that is not rendered in bands is whole.
    const std::vector<uint8_t> pngBytes = pngFile(256, 8192, 8, 6, 0, noiseRgbaRows(256, 8192, 5));
    std::optional<NodeImage> decoded = NodeImage::create(256, 8192, StorageFormat::RGBA8);
    {
        PngFile file;
        std::string error;
        ASSERT_TRUE(readPngHeader(pngBytes.data(), pngBytes.size(), file, error));
        ASSERT_TRUE(decoded && decodePngInto(file, *decoded, error)) << error;
    }
    enum Delivery { Whole, RowsOpaque, RowsUnknownAlpha };
    const struct {
        bool bitmapDelivered;
        uint32_t startFlags;
        uint32_t links;
        Delivery delivery;
        std::vector<uint32_t> heights; // of each node of the chain
        std::vector<uint32_t> heardFirstRows; // of the bands heard as rows
    } cases[] = {{false, QUELM_START_LAST_COMPUTATION, 1, Whole, {4096, 4096}, {}},
                 {false, 0, 1, Whole, {4096, 4096}, {}},
                 {true, QUELM_START_LAST_COMPUTATION, 1, Whole, {8192}, {}},
                 {false, QUELM_START_LAST_COMPUTATION, 3, Whole, {4096, 4096}, {}},
                 {true, 0, 2, Whole, {8192}, {}},
                 {false, QUELM_START_LAST_COMPUTATION, 1, RowsOpaque, {4096, 4096}, {0, 4096}},
                 {false, 0, 2, RowsOpaque, {4096, 4096}, {0, 4096}},
                 {false, 0, 1, RowsUnknownAlpha, {4096, 4096}, {0, 4096}},
                 {true, 0, 1, RowsOpaque, {8192}, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.bitmapDelivered ? "bitmap delivered" : "one reader") << ", start flags "
                                        << c.startFlags << ", " << c.links << " nodes, delivery " << c.delivery);
        std::vector<uint8_t> expected(std::size_t{8192} * decoded->rowBytes());
        for (uint32_t y = 0; y < 8192; ++y)
            addToCodes(decoded->row(y), uint8_t(c.links), expected.data() + y * decoded->rowBytes(),
                       decoded->rowBytes());
        LinkedBufferPlan plan;
        std::vector<uint8_t> body;
        appendU32(body, 0); // tail piece 0
        plan.nodes = {NodePlan(33, 0x8D, {}, 0x2, 0x8, body)};
        std::vector<std::vector<uint32_t>> heights(c.links);
        std::vector<std::vector<bool>> inputWhole(c.links);
        std::map<uint32_t, std::unique_ptr<EngineNode>> replaced;
        for (uint32_t node = 1; node <= c.links; ++node) {
            plan.nodes.push_back(headerOnlyNode(13, 0x8D, {node - 1}));
            replaced[node] = std::make_unique<AddOneNode>(testHeader(node, true, 0), node - 1, heights[node - 1],
                                                          inputWhole[node - 1], c.delivery == RowsOpaque);
        }
        plan.outputs = {imageOutput(0x10, c.links, 0)};
        if (c.bitmapDelivered)
            plan.outputs.push_back(imageOutput(0x11, 0, 0));
        plan.tail = {pngBytes};
        QuelmHandle_* handle = adoptParsed(plan, std::move(replaced));
        ASSERT_NE(handle, nullptr);
        std::vector<uint8_t> delivered;
        bool completed = false;
        schedulerLog().onOutput = [&](QuelmHandle_* live, uint32_t index) {
            if (index != 0)
                return;
            completed = true;
            if (!heardOutputRows.empty())
                return; // after its rows: there is no image to get
            QuelmImage_ image{};
            ASSERT_EQ(quelmHandleGetOutputs(live, QUELM_GET_OUTPUTS_IMAGE, index, 1, &image), QuelmStatus_Ok);
            const auto* pixels = static_cast<const uint8_t*>(image.pixels);
            delivered.assign(pixels, pixels + std::size_t{image.width} * image.height * 4);
            std::free(image.pixels);
        };
        const std::vector<uint32_t> uids =
            c.bitmapDelivered ? std::vector<uint32_t>{0x10, 0x11} : std::vector<uint32_t>{0x10};
        heardRows.clear();
        heardOutputRows.clear();
        ASSERT_EQ(quelmContextSetCallback(context_, QuelmCallback_RowsRendered,
                                          reinterpret_cast<QuelmCallbackFn>(&onRowsRendered)),
                  QuelmStatus_Ok);
        ASSERT_EQ(quelmContextSetCallback(context_, QuelmCallback_OutputRows,
                                          reinterpret_cast<QuelmCallbackFn>(&onOutputRows)),
                  QuelmStatus_Ok);
        const uint32_t pushFlags = QUELM_PUSH_OUTPUTS_DEFAULT | (c.delivery != Whole ? QUELM_PUSH_OUTPUTS_AS_ROWS : 0);
        ASSERT_EQ(quelmHandlePushOutputs(handle, pushFlags, uids.data(), uint32_t(uids.size()), nullptr),
                  QuelmStatus_Ok);
        ASSERT_EQ(quelmHandleStart(handle, c.startFlags), QuelmStatus_Ok);
        ASSERT_EQ(quelmContextSetCallback(context_, QuelmCallback_RowsRendered, nullptr), QuelmStatus_Ok);
        ASSERT_EQ(quelmContextSetCallback(context_, QuelmCallback_OutputRows, nullptr), QuelmStatus_Ok);
        for (uint32_t link = 0; link < c.links; ++link) {
            EXPECT_EQ(heights[link], c.heights) << "node " << link + 1;
            EXPECT_EQ(inputWhole[link], std::vector<bool>(c.heights.size(), c.bitmapDelivered)) << "node " << link + 1;
        }
        // The rows of the chain's last node are heard within its whole height, band after band.
        std::size_t heardOfLast = 0;
        for (const HeardRows& heard : heardRows) {
            if (heard.node != c.links)
                continue;
            ++heardOfLast;
            EXPECT_EQ(heard.rows, 8192u);
            EXPECT_LE(heard.done, 8192u);
        }
        EXPECT_GT(heardOfLast, 0u);
        // Heard as rows, in order, the output's bands are its whole render; it has no image then.
        std::vector<uint32_t> heardFirstRows;
        std::vector<uint8_t> heardPixels;
        for (const HeardOutputRows& heard : heardOutputRows) {
            heardFirstRows.push_back(heard.first);
            EXPECT_EQ(heard.output, 0u);
            EXPECT_EQ(heard.count, 4096u);
            EXPECT_EQ(heard.width, 256u);
            EXPECT_EQ(heard.height, 8192u);
            EXPECT_EQ(heard.opaque, c.delivery == RowsOpaque ? 1u : 0u);
            heardPixels.insert(heardPixels.end(), heard.pixels.begin(), heard.pixels.end());
        }
        EXPECT_EQ(heardFirstRows, c.heardFirstRows);
        EXPECT_TRUE(completed);
        EXPECT_TRUE((heardFirstRows.empty() ? delivered : heardPixels) == expected);
        EXPECT_EQ(delivered.empty(), !heardFirstRows.empty());
        EXPECT_TRUE(callbackLog().takeErrors().empty());
        schedulerLog().take();
        schedulerLog().onOutput = nullptr;
    }
}

// Rows [0, count) of the sums (modulo 256, code by code) of 2 r + 1 rows of `rowAt`: row y
// sums rowAt(y - r) to rowAt(y + r), the window slid down one row at a time.
void slidingColumnSums(const std::function<const uint8_t*(int64_t)>& rowAt, uint32_t count, uint32_t r,
                       std::size_t bytes, const std::function<uint8_t*(uint32_t)>& outRow)
{
    std::vector<uint8_t> sums(bytes, 0);
    uint8_t* sum = sums.data();
    for (int64_t j = -int64_t(r); j <= int64_t(r); ++j) {
        const uint8_t* row = rowAt(j);
        for (std::size_t i = 0; i < bytes; ++i)
            sum[i] = uint8_t(sum[i] + row[i]);
    }
    for (uint32_t y = 0; y < count; ++y) {
        std::memcpy(outRow(y), sum, bytes);
        if (y + 1 == count)
            break;
        const uint8_t* leaving = rowAt(int64_t(y) - r);
        const uint8_t* coming = rowAt(int64_t(y) + r + 1);
        for (std::size_t i = 0; i < bytes; ++i)
            sum[i] = uint8_t(sum[i] - leaving[i] + coming[i]);
    }
}

// The column sums of a whole image, taken round a wrapping column, else the edge row repeated.
void columnSumsOf(const NodeImage& input, uint32_t r, bool wrap, const std::function<uint8_t*(uint32_t)>& outRow)
{
    const auto height = int64_t(input.height());
    slidingColumnSums(
        [&](int64_t y) {
            return input.row(uint32_t(wrap ? (y % height + height) % height : std::clamp<int64_t>(y, 0, height - 1)));
        },
        input.height(), r, input.rowBytes(), outRow);
}

// A node that reads a window of rows of its one RGBA8 input: the column sums of `radius` rows
// either side of each row. Its window is given up to `banded` rows of radius (a wider one asks
// for a whole render); it notes whether its input had a whole result when it gave its window
// or rendered.
class ColumnSumNode final : public EngineNode {
public:
    ColumnSumNode(const NodeHeader& header, uint32_t input, uint32_t radius, bool wrap, uint32_t banded,
                  std::vector<bool>& inputWhole)
        : EngineNode(header), input_(input), radius_(radius), wrap_(wrap), banded_(banded), inputWhole_(inputWhole)
    {
    }
    bool readsRowWindows() const override { return true; }
    bool rowWindowsWrap() const override { return wrap_; }
    std::optional<RowWindow> rowWindow(NodeRenderContext& context) const override
    {
        inputWhole_.push_back(context.handle().results().image(input_) != nullptr);
        if (radius_ > banded_)
            return std::nullopt;
        return RowWindow{input_, radius_, wrap_, [r = radius_](const NodeImage& window, NodeImage& rows, uint32_t) {
                             slidingColumnSums([&](int64_t y) { return window.row(uint32_t(y + r)); }, rows.height(), r,
                                               rows.rowBytes(), [&](uint32_t y) { return rows.row(y); });
                         },
                         {}};
    }
    EngineError render(NodeRenderContext& context) const override
    {
        const NodeImage* input = nullptr;
        EngineError error;
        NodeImage* output = outputOfOneInput(context, header(), input_, input, error);
        if (!output)
            return error;
        inputWhole_.push_back(context.handle().results().image(input_) != nullptr);
        columnSumsOf(*input, radius_, wrap_, [&](uint32_t y) { return output->row(y); });
        return {};
    }

private:
    uint32_t input_;
    uint32_t radius_;
    bool wrap_;
    uint32_t banded_;
    std::vector<bool>& inputWhole_;
};

// Where the program lends an output's rows (OutputRowsPlace), and what it hears of them.
struct LentRows {
    std::unique_ptr<uint8_t, decltype(&std::free)> memory{nullptr, &std::free};
    std::size_t misalignment = 0; // bytes past 64 the places begin at
    bool lends = true;
    std::vector<std::pair<char, uint32_t>> events; // 'p' a place asked, 'r' rows heard, 'l' heard from the place
    uint8_t* placeOf(uint32_t first) const { return memory.get() + misalignment + std::size_t{first} * 1024; }
};
LentRows lentRows;

void* onOutputRowsPlace(QuelmHandle_*, uint32_t output, void*, uint32_t first, uint32_t count, const QuelmImage_* rows,
                        uint64_t rowBytes, uint32_t opaque)
{
    EXPECT_EQ(output, 0u);
    EXPECT_EQ(rows->pixels, nullptr);
    EXPECT_EQ(rows->width, 256u);
    EXPECT_EQ(rows->height, 8192u);
    EXPECT_EQ(rowBytes, 1024u);
    EXPECT_EQ(opaque, 0u);
    EXPECT_GT(count, 0u);
    lentRows.events.emplace_back('p', first);
    return lentRows.lends ? lentRows.placeOf(first) : nullptr;
}

void onLentOutputRows(QuelmHandle_* handle, uint32_t output, void* job, uint32_t first, uint32_t count,
                      const QuelmImage_* rows, uint64_t stride, uint32_t opaque)
{
    lentRows.events.emplace_back(rows->pixels == lentRows.placeOf(first) ? 'l' : 'r', first);
    onOutputRows(handle, output, job, first, count, rows, stride, opaque);
}

TEST_F(QuelmSchedulerTest, AnOutputGivenAsRowsIsWrittenWhereTheProgramLendsItsRows)
{
    // A 256 x 8192 RGBA noise PNG read by a pointwise node whose rows are asked for as rows,
    // with a program that lends a place for each band. A node that writes over its input has
    // the file's band decoded into the place and renders over it there, and its rows are given
    // from there; one that writes elsewhere gives them from its own band, the place only read
    // into; a place off 64 bytes or none leaves the band in the engine's memory. Each place is
    // asked before its rows are given, at most a band ahead, and the rows are the render's.
    const std::vector<uint8_t> pngBytes = pngFile(256, 8192, 8, 6, 0, noiseRgbaRows(256, 8192, 7));
    std::optional<NodeImage> decoded = NodeImage::create(256, 8192, StorageFormat::RGBA8);
    {
        PngFile file;
        std::string error;
        ASSERT_TRUE(readPngHeader(pngBytes.data(), pngBytes.size(), file, error));
        ASSERT_TRUE(decoded && decodePngInto(file, *decoded, error)) << error;
    }
    std::vector<uint8_t> expected(std::size_t{8192} * decoded->rowBytes());
    for (uint32_t y = 0; y < 8192; ++y)
        addToCodes(decoded->row(y), 1, expected.data() + y * decoded->rowBytes(), decoded->rowBytes());
    const struct {
        const char* name;
        bool overInput;
        bool lends;
        std::size_t misalignment;
        bool fromPlace;
    } cases[] = {{"over its input, lent", true, true, 0, true},
                 {"elsewhere, lent", false, true, 0, false},
                 {"over its input, lent off 64 bytes", true, true, 1, false},
                 {"over its input, nothing lent", true, false, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lentRows.memory.reset(static_cast<uint8_t*>(std::aligned_alloc(64, 8192u * 1024 + 64)));
        lentRows.misalignment = c.misalignment;
        lentRows.lends = c.lends;
        lentRows.events.clear();
        LinkedBufferPlan plan;
        std::vector<uint8_t> body;
        appendU32(body, 0); // tail piece 0
        plan.nodes = {NodePlan(33, 0x8D, {}, 0x2, 0x8, body), headerOnlyNode(13, 0x8D, {0})};
        std::vector<uint32_t> heights;
        std::vector<bool> inputWhole;
        std::map<uint32_t, std::unique_ptr<EngineNode>> replaced;
        replaced[1] = std::make_unique<AddOneNode>(testHeader(1, true, 0), 0, heights, inputWhole, false, c.overInput);
        plan.outputs = {imageOutput(0x10, 1, 0)};
        plan.tail = {pngBytes};
        QuelmHandle_* handle = adoptParsed(plan, std::move(replaced));
        ASSERT_NE(handle, nullptr);
        heardOutputRows.clear();
        ASSERT_EQ(quelmContextSetCallback(context_, QuelmCallback_OutputRows,
                                          reinterpret_cast<QuelmCallbackFn>(&onLentOutputRows)),
                  QuelmStatus_Ok);
        ASSERT_EQ(quelmContextSetCallback(context_, QuelmCallback_OutputRowsPlace,
                                          reinterpret_cast<QuelmCallbackFn>(&onOutputRowsPlace)),
                  QuelmStatus_Ok);
        const uint32_t uid = 0x10;
        ASSERT_EQ(quelmHandlePushOutputs(handle, QUELM_PUSH_OUTPUTS_DEFAULT | QUELM_PUSH_OUTPUTS_AS_ROWS, &uid, 1, nullptr),
                  QuelmStatus_Ok);
        ASSERT_EQ(quelmHandleStart(handle, QUELM_START_LAST_COMPUTATION), QuelmStatus_Ok);
        ASSERT_EQ(quelmContextSetCallback(context_, QuelmCallback_OutputRows, nullptr), QuelmStatus_Ok);
        ASSERT_EQ(quelmContextSetCallback(context_, QuelmCallback_OutputRowsPlace, nullptr), QuelmStatus_Ok);
        EXPECT_TRUE(callbackLog().takeErrors().empty());
        // Band k's place, then at most band k + 1's, before band k's rows.
        std::vector<uint32_t> asked;
        std::vector<uint8_t> heardPixels;
        for (const auto& [event, first] : lentRows.events) {
            if (event == 'p') {
                asked.push_back(first);
                continue;
            }
            EXPECT_EQ(event == 'l', c.fromPlace) << "rows from " << first;
            ASSERT_FALSE(asked.empty());
            EXPECT_TRUE(std::find(asked.begin(), asked.end(), first) != asked.end()) << first;
            EXPECT_LE(asked.back(), first + 4096) << first;
        }
        for (const HeardOutputRows& heard : heardOutputRows)
            heardPixels.insert(heardPixels.end(), heard.pixels.begin(), heard.pixels.end());
        EXPECT_EQ(asked, (std::vector<uint32_t>{0, 4096}));
        EXPECT_EQ(heardOutputRows.size(), 2u);
        EXPECT_TRUE(heardPixels == expected);
        schedulerLog().take();
    }
    lentRows.memory.reset();
}

TEST_F(QuelmSchedulerTest, AWindowReaderOfALargePngAloneTakesItsRowsBandByBand)
{
    // A 128 x 32768 RGBA noise PNG (node 0, four bands of rows) read by a node that reads a
    // window of rows around each (node 1), alone or after a pointwise node that alone reads
    // the file. Its rows come band by band and neither the file nor the pointwise node ever
    // has a whole result (but for the file alone under a result that is whole anyway: then it
    // is decoded whole); the result is the whole render's, on wrapping and clamped columns,
    // for windows of a few rows and of an eighth of a band, and where the node asks
    // for a whole render or its window is too wide for two bands (its rows then read whole
    // into an image of the render's own). Asked for as rows, the result is heard band by band
    // and never whole, a wrapping column's first rows from the input's last, read once before
    // from a second reading of the file (through the pointwise node again where there is one).
    // Read by a pointwise node alone (the last), the window node gives it its rows band by band
    // and has no whole result either, whatever that reader's result is, and the file streams
    // into it; where the window node gives no window in bands, it renders whole as before (from
    // the file decoded whole) and its reader reads that.
    const uint32_t width = 128, height = 32768;
    // The most rows of the result held at once: a band (the window bands share them out evenly).
    const uint32_t bandRows = 8192;
    ASSERT_EQ(bandRowsFor(width, height), bandRows);
    const std::vector<uint8_t> pngBytes = pngFile(width, height, 8, 6, 0, noiseRgbaRows(width, height, 7));
    std::optional<NodeImage> decoded = NodeImage::create(width, height, StorageFormat::RGBA8);
    {
        PngFile file;
        std::string error;
        ASSERT_TRUE(readPngHeader(pngBytes.data(), pngBytes.size(), file, error));
        ASSERT_TRUE(decoded && decodePngInto(file, *decoded, error)) << error;
    }
    const struct {
        uint32_t radius;
        bool wrap;
        uint32_t banded; // the widest radius the node gives a window for
        bool pointwiseFirst;
        bool whole;          // rendered from its input's rows read whole
        bool asRows;         // the output asked for as rows
        bool pointwiseAfter; // read by a pointwise node, whose result is the output
    } cases[] = {{3, true, 100, false, false, false, false},      {3, false, 100, true, false, false, false},
                 {1, true, 100, true, false, false, false},       {1000, true, 10000, true, false, false, false},
                 {1000, false, 10000, true, false, false, false}, {9000, true, 10000, true, true, false, false},
                 {3, true, 0, true, true, false, false},          {2, false, 0, true, true, false, false},
                 {3, true, 100, false, false, true, false},       {1000, false, 10000, false, false, true, false},
                 {1000, true, 10000, false, false, true, false},  {2, true, 100, true, false, true, false},
                 {3, false, 0, false, true, true, false},         {3, true, 100, true, false, true, true},
                 {1000, false, 10000, true, false, true, true}, {2, true, 100, true, false, false, true},
                 {1000, true, 10000, true, false, true, true},  {3, true, 0, true, true, true, true},
                 {9000, false, 10000, true, true, false, true}, {3, true, 100, false, false, true, true},
                 {3, false, 100, false, false, false, true},    {3, true, 0, false, true, false, true}};
    // The file's column sums by radius and column.
    std::map<std::pair<uint32_t, bool>, std::vector<uint8_t>> sumsOfFile;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << (c.wrap ? ", wrapping" : ", clamped") << ", banded to "
                                        << c.banded << (c.pointwiseFirst ? ", after a pointwise node" : "")
                                        << (c.asRows ? ", as rows" : "")
                                        << (c.pointwiseAfter ? ", read by a pointwise node" : ""));
        // The expected rows: the node's whole render from the decoded file, its sums of 2 r + 1
        // rows each 2 r + 1 more after the pointwise node, and one more read by a pointwise node.
        std::vector<uint8_t>& sums = sumsOfFile[{c.radius, c.wrap}];
        if (sums.empty()) {
            sums.resize(std::size_t{width} * height * 4);
            columnSumsOf(*decoded, c.radius, c.wrap,
                         [&](uint32_t y) { return sums.data() + std::size_t{y} * width * 4; });
        }
        std::vector<uint8_t> expected(sums.size());
        addToCodes(sums.data(), uint8_t((c.pointwiseFirst ? 2 * c.radius + 1 : 0) + (c.pointwiseAfter ? 1 : 0)),
                   expected.data(), expected.size());
        LinkedBufferPlan plan;
        std::vector<uint8_t> body;
        appendU32(body, 0); // tail piece 0
        plan.nodes = {NodePlan(33, 0x7F, {}, 0x2, 0x8, body)};
        std::map<uint32_t, std::unique_ptr<EngineNode>> replaced;
        std::vector<bool> windowInputWhole;
        std::vector<uint32_t> heights;
        std::vector<bool> pointwiseInputWhole;
        const uint32_t windowNode = c.pointwiseFirst ? 2 : 1;
        if (c.pointwiseFirst) {
            plan.nodes.push_back(headerOnlyNode(13, 0x7F, {0}));
            replaced[1] = std::make_unique<AddOneNode>(testHeader(1, true, 0), 0, heights, pointwiseInputWhole);
        }
        plan.nodes.push_back(headerOnlyNode(13, 0x7F, {windowNode - 1}));
        replaced[windowNode] = std::make_unique<ColumnSumNode>(testHeader(windowNode, true, 0), windowNode - 1,
                                                               c.radius, c.wrap, c.banded, windowInputWhole);
        std::vector<uint32_t> afterHeights;
        std::vector<bool> afterInputWhole;
        if (c.pointwiseAfter) {
            plan.nodes.push_back(headerOnlyNode(13, 0x7F, {windowNode}));
            replaced[windowNode + 1] = std::make_unique<AddOneNode>(testHeader(windowNode + 1, true, 0), windowNode,
                                                                    afterHeights, afterInputWhole);
        }
        plan.outputs = {imageOutput(0x10, windowNode + (c.pointwiseAfter ? 1 : 0), 0)};
        plan.tail = {pngBytes};
        QuelmHandle_* handle = adoptParsed(plan, std::move(replaced));
        ASSERT_NE(handle, nullptr);
        std::vector<uint8_t> delivered;
        // A pointwise reader of a whole result renders it whole.
        const bool heardAsRows = c.asRows && !(c.pointwiseAfter && c.whole);
        schedulerLog().onOutput = [&](QuelmHandle_* live, uint32_t index) {
            if (heardAsRows)
                return; // after its rows: there is no image to get
            QuelmImage_ image{};
            ASSERT_EQ(quelmHandleGetOutputs(live, QUELM_GET_OUTPUTS_IMAGE, index, 1, &image), QuelmStatus_Ok);
            const auto* pixels = static_cast<const uint8_t*>(image.pixels);
            delivered.assign(pixels, pixels + std::size_t{image.width} * image.height * 4);
            std::free(image.pixels);
        };
        heardOutputRows.clear();
        ASSERT_EQ(quelmContextSetCallback(context_, QuelmCallback_OutputRows,
                                          reinterpret_cast<QuelmCallbackFn>(&onOutputRows)),
                  QuelmStatus_Ok);
        const uint32_t uid = 0x10;
        ASSERT_EQ(quelmHandlePushOutputs(handle, QUELM_PUSH_OUTPUTS_DEFAULT | (c.asRows ? QUELM_PUSH_OUTPUTS_AS_ROWS : 0),
                                         &uid, 1, nullptr),
                  QuelmStatus_Ok);
        ASSERT_EQ(quelmHandleStart(handle, QUELM_START_LAST_COMPUTATION), QuelmStatus_Ok);
        ASSERT_EQ(quelmContextSetCallback(context_, QuelmCallback_OutputRows, nullptr), QuelmStatus_Ok);
        EXPECT_TRUE(callbackLog().takeErrors().empty());
        // Asked for as rows, the result is heard band by band, in order, and never whole.
        uint32_t next = 0;
        for (const HeardOutputRows& heard : heardOutputRows) {
            EXPECT_EQ(heard.first, next);
            EXPECT_LE(heard.count, bandRows);
            next += heard.count;
            delivered.insert(delivered.end(), heard.pixels.begin(), heard.pixels.end());
        }
        EXPECT_EQ(next, heardAsRows ? height : 0u);
        // A file whose window reader's result is whole anyway is decoded whole first.
        // A window node that gives no window in bands to its reader renders after that; a file
        // streams into one read by a pointwise node once it said it gives bands (else the file
        // is decoded whole).
        if (!c.pointwiseFirst && c.pointwiseAfter)
            EXPECT_EQ(windowInputWhole, (std::vector<bool>{false, c.whole}));
        else if (!c.pointwiseFirst && !c.asRows)
            EXPECT_EQ(windowInputWhole, std::vector<bool>{true});
        else
            EXPECT_EQ(windowInputWhole, std::vector<bool>((c.whole ? 2 : 1) + (c.whole && c.pointwiseAfter), false));
        EXPECT_EQ(pointwiseInputWhole, std::vector<bool>(heights.size(), false));
        // The pointwise node before renders each band's window at most.
        for (const uint32_t rows : heights)
            EXPECT_LE(rows, c.whole ? height : bandRows + 2 * c.radius);
        if (c.pointwiseAfter) {
            EXPECT_EQ(afterInputWhole, std::vector<bool>(afterHeights.size(), c.whole));
            EXPECT_EQ(afterHeights.size() == 1, c.whole);
            for (const uint32_t rows : afterHeights)
                EXPECT_EQ(rows <= bandRows, !c.whole);
        }
        ASSERT_EQ(delivered.size(), expected.size());
        EXPECT_TRUE(delivered == expected);
        schedulerLog().take();
        schedulerLog().onOutput = nullptr;
    }
}

TEST_F(QuelmSchedulerTest, ValueOutputsWriteTheWordsOfTheirType)
{
    LinkedBufferPlan plan;
    plan.nodes = {headerOnlyNode(12, 0x00), headerOnlyNode(13, 0x11)};
    plan.outputs = {{0x10, 0, 0, QuelmValueType_Float3, 0},
                    {0x11, 0, 0, QuelmValueType_Integer2, 0},
                    {0x12, 0, 0, QuelmValueType_Float4, 0},
                    {0x13, 0x0001, 0, QuelmValueType_Image, 0},
                    {0x14, 0, 0, QuelmValueType_Float, 1}};
    EngineNodes nodes;
    nodes.push_back(std::make_unique<ValueNode>(testHeader(0, false, 2), std::array<uint32_t, 4>{1, 2, 3, 4}, record_));
    nodes.push_back(std::make_unique<MixNode>(testHeader(1, true, 0), Texel{}, record_));
    QuelmHandle_* handle = adopt(plan, std::move(nodes));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(compute(handle, {0x10, 0x11, 0x12, 0x13, 0x14}), QuelmStatus_TypeMismatch);
    EXPECT_EQ(callbackLog().completedOutputs, (std::vector<uint32_t>{0, 1, 2}));
    const auto errors = callbackLog().takeErrors();
    EXPECT_EQ(messages(errors),
              (std::vector<std::string>{"output 0x00000013 is an image, but node 0 (uniform colour) gives a value",
                                        "output 0x00000014 is a value, but node 1 (uniform colour) gives an image"}));

    const struct {
        uint32_t index;
        std::vector<uint32_t> words;
    } cases[] = {{0, {1, 2, 3, 0xEE}}, {1, {1, 2, 0xEE, 0xEE}}, {2, {1, 2, 3, 4}}};
    for (const auto& c : cases) {
        std::vector<uint32_t> words(4, 0xEE);
        EXPECT_EQ(quelmHandleGetOutputs(handle, QUELM_GET_OUTPUTS_VALUE, c.index, 1, words.data()), QuelmStatus_Ok);
        EXPECT_EQ(words, c.words) << c.index;
    }
}

TEST_F(QuelmSchedulerTest, ParametersEvaluateToTheirDefaultsOrConstants)
{
    QuelmHandle_* handle = adoptSample(record_);
    ASSERT_NE(handle, nullptr);
    RenderContext context(*handle, 0, nullptr);
    const Value4 fallback{1, 2, 3, 4};
    const auto parameter = [](ParameterMode mode, uint8_t words, std::array<uint32_t, 4> constant, bool bytes) {
        ParameterRecord made;
        made.mode = mode;
        made.words = words;
        made.constant = constant;
        made.bytesForm = bytes;
        return made;
    };
    const uint32_t half = std::bit_cast<uint32_t>(0.5f), minus = std::bit_cast<uint32_t>(-2.0f);
    const struct {
        const char* form;
        ParameterRecord parameter;
        Value4 value;
    } cases[] = {
        {"default", parameter(ParameterMode::Default, 4, {half, half, half, half}, false), fallback},
        {"absent", parameter(ParameterMode::Absent, 1, {half}, false), fallback},
        {"one float", parameter(ParameterMode::Constant, 1, {half, half}, false), {0.5f, 0, 0, 0}},
        {"four floats", parameter(ParameterMode::Constant, 4, {half, minus, 0, half}, false), {0.5f, -2, 0, 0.5f}},
        {"colour bytes", parameter(ParameterMode::Constant, 4, {255, 0, 51, 128}, true), {1, 0, 0.2f, 128 / 255.0f}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(context.evaluate(c.parameter, fallback), c.value) << c.form;
    EXPECT_EQ(context.width(), 256u);
    EXPECT_EQ(context.height(), 128u);
    EXPECT_EQ(context.parameterBlock(), handle->parameterBlock().data()) << "the master block";
    EXPECT_TRUE(context.takeEvents().empty());
}

TEST(QuelmWorkerPool, TheEnvironmentVariableOnlyLowersTheWorkerCount)
{
    const struct {
        const char* text;
        uint32_t workers;
    } cases[] = {{nullptr, 8}, {"", 8},   {"2", 2},  {"1", 1},     {"8", 8},  {"64", 8},
                 {"0", 8},     {"-2", 8}, {"2x", 8}, {"abc", 8}, {" 2", 8}, {"99999999999999999999", 8}};
    for (const auto& c : cases)
        EXPECT_EQ(workerCountFrom(c.text, 8), c.workers) << (c.text ? c.text : "unset");
    EXPECT_EQ(workerCountFrom("3", 0), 1u) << "an unknown hardware count counts as one";
}

TEST_F(QuelmSchedulerTest, TheRowsOfARenderingNodeAreHeardAsTheyAreDone)
{
    heardRows.clear();
    ASSERT_EQ(quelmContextSetCallback(context_, QuelmCallback_RowsRendered,
                                      reinterpret_cast<QuelmCallbackFn>(&onRowsRendered)),
              QuelmStatus_Ok);
    LinkedBufferPlan plan;
    plan.nodes = {headerOnlyNode(13, 0x8A)}; // 256 x 1024
    plan.outputs = {imageOutput(0x10, 0, 64)};
    EngineNodes nodes;
    nodes.push_back(std::make_unique<MixNode>(testHeader(0, true, 3), Texel{0.5f, 0, 0, 1}, record_));
    QuelmHandle_* handle = adopt(plan, std::move(nodes));
    ASSERT_NE(handle, nullptr);
    int job = 0;
    ASSERT_EQ(compute(handle, {0x10}, &job), QuelmStatus_Ok);
    // The node's rows and then the engine's own loop over the result: each rises from 0.
    ASSERT_FALSE(heardRows.empty());
    std::size_t loops = 1;
    for (std::size_t i = 0; i < heardRows.size(); ++i) {
        EXPECT_EQ(heardRows[i].node, 0u);
        EXPECT_EQ(heardRows[i].rows, 1024u);
        EXPECT_EQ(heardRows[i].job, &job);
        EXPECT_EQ(heardRows[i].thread, std::this_thread::get_id());
        EXPECT_GT(heardRows[i].done, 0u);
        EXPECT_LE(heardRows[i].done, 1024u);
        loops += i > 0 && heardRows[i].done <= heardRows[i - 1].done;
    }
    EXPECT_LE(loops, 2u);
    EXPECT_LE(heardRows.size(), 64 * loops);

    heardRows.clear();
    ASSERT_EQ(quelmContextSetCallback(context_, QuelmCallback_RowsRendered, nullptr), QuelmStatus_Ok);
    EngineNodes again;
    again.push_back(std::make_unique<MixNode>(testHeader(0, true, 3), Texel{0.5f, 0, 0, 1}, record_));
    QuelmHandle_* unheard = adopt(plan, std::move(again));
    ASSERT_NE(unheard, nullptr);
    ASSERT_EQ(compute(unheard, {0x10}, &job), QuelmStatus_Ok);
    EXPECT_TRUE(heardRows.empty());
}


// A pool of one runs its loops serially, a larger one in its arena: either way every row runs
// once, each block on a worker slot below the loop's worker count, and a cancel skips the
// blocks after it.
TEST(QuelmWorkerPool, LoopsCoverEveryRowOnceAndStopAfterACancel)
{
    const char* const before = std::getenv(WorkerPool::threadsVariable);
    const std::string saved = before ? before : "";
    for (const char* threads : {"1", "2"}) {
        setenv(WorkerPool::threadsVariable, threads, 1);
        WorkerPool pool;
        WorkerPool::Cancellation cancellation;
        constexpr uint32_t rows = 1000;
        std::vector<std::atomic<int>> runs(rows);
        std::atomic<bool> slotsBelowCount{true};
        uint32_t workers = 0;
        pool.run(cancellation, [&] {
            workers = parallelWorkers();
            parallelRows(rows, [&](uint32_t first, uint32_t last) {
                if (parallelWorkerIndex() >= parallelWorkers())
                    slotsBelowCount = false;
                for (uint32_t row = first; row < last; ++row)
                    ++runs[row];
            });
        });
        EXPECT_EQ(workers, pool.threads()) << threads;
        EXPECT_TRUE(slotsBelowCount) << threads;
        EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const std::atomic<int>& n) { return n == 1; })) << threads;

        std::atomic<uint32_t> done{0};
        pool.run(cancellation, [&] {
            parallelRows(rows, [&](uint32_t first, uint32_t last) {
                cancellation.cancel();
                done += last - first;
            }, 100);
        });
        EXPECT_LT(done.load(), rows) << threads << ": the blocks after the cancel were skipped";
    }
    if (before)
        setenv(WorkerPool::threadsVariable, saved.c_str(), 1);
    else
        unsetenv(WorkerPool::threadsVariable);
}

// The rows done of each loop that work starts are heard on the thread that started it, rising
// towards the loop's rows at most once per 64th of them; a loop nested in a block is not
// heard, and each loop counts from 0 again.
TEST(QuelmWorkerPool, RowProgressHearsTheLoopsWorkStartsOnItsThread)
{
    const char* const before = std::getenv(WorkerPool::threadsVariable);
    const std::string saved = before ? before : "";
    for (const char* threads : {"1", "3"}) {
        SCOPED_TRACE(threads);
        setenv(WorkerPool::threadsVariable, threads, 1);
        WorkerPool pool;
        WorkerPool::Cancellation cancellation;
        std::vector<std::pair<uint32_t, uint32_t>> heard;
        std::vector<std::thread::id> heardOn;
        std::thread::id starter;
        const std::function<void(uint32_t, uint32_t)> hear = [&](uint32_t done, uint32_t rows) {
            heard.emplace_back(done, rows);
            heardOn.push_back(std::this_thread::get_id());
        };
        pool.run(cancellation, [&] {
            starter = std::this_thread::get_id();
            runWithRowProgress(hear, [&] {
                parallelRows(4096, [&](uint32_t first, uint32_t last) {
                    parallelRows(16, [](uint32_t, uint32_t) {}, 1); // nested: not heard
                    volatile uint32_t spin = 0;
                    for (uint32_t i = 0; i < (last - first) * 2000; ++i)
                        spin = spin + i;
                });
                parallelRows(100, [](uint32_t, uint32_t) {}, 1);
            });
            parallelRows(100, [](uint32_t, uint32_t) {}, 1); // after the run: not heard
        });
        ASSERT_FALSE(heard.empty());
        std::size_t first = 0;
        while (first < heard.size() && heard[first].second == 4096)
            ++first;
        ASSERT_GT(first, 0u);
        EXPECT_LE(first, 64u);
        for (std::size_t i = 0; i < first; ++i) {
            EXPECT_LE(heard[i].first, 4096u);
            if (i > 0) {
                EXPECT_GT(heard[i].first, heard[i - 1].first);
            }
        }
        for (std::size_t i = first; i < heard.size(); ++i)
            EXPECT_EQ(heard[i].second, 100u) << "the second loop, from 0 again";
        EXPECT_TRUE(std::all_of(heardOn.begin(), heardOn.end(), [&](std::thread::id id) { return id == starter; }));
    }
    if (before)
        setenv(WorkerPool::threadsVariable, saved.c_str(), 1);
    else
        unsetenv(WorkerPool::threadsVariable);
}

// Under an affinity mask of one CPU the pool has one worker and runs its loops without an
// arena, where the threading library would use every CPU of the machine.
TEST(QuelmWorkerPool, TheWorkerCountIsTheCpusTheProcessMayUse)
{
    cpu_set_t one;
    if (!VornikTest::narrowedAffinity(1, one))
        GTEST_SKIP() << "needs two CPUs to narrow the mask to one";
    // A fresh process: a fork would inherit a threading library whose workers it lacks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sched_setaffinity(0, sizeof(one), &one);
            unsetenv(WorkerPool::threadsVariable);
            WorkerPool pool;
            WorkerPool::Cancellation cancellation;
            std::atomic<int> threadsSeen{0};
            std::atomic<uint32_t> rows{0};
            pool.run(cancellation, [&] {
                parallelRows(64, [&](uint32_t first, uint32_t last) {
                    thread_local bool counted = false;
                    if (!std::exchange(counted, true))
                        ++threadsSeen;
                    rows += last - first;
                }, 1);
            });
            _exit(pool.threads() == 1 && threadsSeen == 1 && rows == 64 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace QuelmEngineTest
