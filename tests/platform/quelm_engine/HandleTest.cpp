#include "tests/platform/quelm_engine/SchedulerFixture.h"

#include <algorithm>

#include <bit>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

namespace QuelmEngineTest {
namespace {

class QuelmHandleTest : public SchedulerFixture {
protected:
    QuelmHandle_* makeSampleHandle() { return adoptSample(record_); }
};

TEST_F(QuelmHandleTest, StartDeliversEveryQueuedOutputInItsOwnFormat)
{
    QuelmHandle_* handle = makeSampleHandle();
    ASSERT_NE(handle, nullptr);
    const uint32_t uids[] = {0x30, 0x10, 0x20};
    int job = 0;
    ASSERT_EQ(quelmHandlePushOutputs(handle, QUELM_PUSH_OUTPUTS_DEFAULT, uids, 3, &job), QuelmStatus_Ok);
    EXPECT_EQ(quelmHandleStart(handle, 0), QuelmStatus_Ok);
    EXPECT_TRUE(callbackLog().takeErrors().empty());
    // In the order the nodes render: node 0 (output 2), node 1 (output 0), node 2 (output 1).
    EXPECT_EQ(callbackLog().completedOutputs, (std::vector<uint32_t>{2, 0, 1}));

    QuelmImage_ image{};
    ASSERT_EQ(quelmHandleGetOutputs(handle, QUELM_GET_OUTPUTS_IMAGE, 0, 1, &image), QuelmStatus_Ok);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.width, 256);
    EXPECT_EQ(image.height, 128);
    EXPECT_EQ(image.pixelFormat, QuelmPixelFormat_RGBA8);
    EXPECT_EQ(image.channelOrder, QUELM_CHANNEL_ORDER_RGBA);
    EXPECT_EQ(image.mipmapCount, 1);
    const auto* rgba = static_cast<const uint8_t*>(image.pixels);
    EXPECT_EQ((std::vector<int>{rgba[0], rgba[1], rgba[2], rgba[3]}), (std::vector<int>{51, 102, 153, 255}));
    std::free(image.pixels);
    // Output 0x30 is 8-bit gray: (0.2 + 0.4 + 0.6) / 3 of the colour node.
    ASSERT_EQ(quelmHandleGetOutputs(handle, QUELM_GET_OUTPUTS_IMAGE, 2, 1, &image), QuelmStatus_Ok);
    EXPECT_EQ(image.pixelFormat, QuelmPixelFormat_Gray8);
    EXPECT_EQ(image.channelOrder, 0);
    EXPECT_EQ(static_cast<const uint8_t*>(image.pixels)[256 * 128 - 1], 102);
    std::free(image.pixels);
    float value[2] = {0.0f, -1.0f};
    ASSERT_EQ(quelmHandleGetOutputs(handle, QUELM_GET_OUTPUTS_VALUE, 1, 1, value), QuelmStatus_Ok);
    EXPECT_EQ(value[0], 0.5f);
    EXPECT_EQ(value[1], -1.0f) << "a Float output writes one word";

    image = QuelmImage_{};
    EXPECT_EQ(quelmHandleGetOutputs(handle, QUELM_GET_OUTPUTS_VALUE, 0, 1, &image), QuelmStatus_TypeMismatch);
    // The message names the flags given first, then the ones the output needs.
    const auto mismatch = callbackLog().takeErrors();
    ASSERT_EQ(mismatch.size(), 1u);
    char expected[64];
    std::snprintf(expected, sizeof expected, "is read with flags 0x%x, not 0x%x", unsigned(QUELM_GET_OUTPUTS_VALUE),
                  unsigned(QUELM_GET_OUTPUTS_IMAGE));
    EXPECT_NE(mismatch[0].message.find(expected), std::string::npos) << mismatch[0].message;
    EXPECT_EQ(quelmHandleGetOutputs(handle, QUELM_GET_OUTPUTS_IMAGE, 0, 2, &image), QuelmStatus_InvalidArgument);
    EXPECT_EQ(image.pixels, nullptr);
    callbackLog().takeErrors();

    // The computation consumed its queue.
    callbackLog().completedOutputs.clear();
    EXPECT_EQ(quelmHandleStart(handle, 0), QuelmStatus_Ok);
    EXPECT_TRUE(callbackLog().completedOutputs.empty());
    EXPECT_TRUE(callbackLog().takeErrors().empty());
}

TEST_F(QuelmHandleTest, TheSampleBufferRendersThroughItsParsedNodes)
{
    // Parsed records, the native value function and the blur kernel: a uniform colour
    // stays uniform under the blur, and every output arrives.
    QuelmHandle_* handle = EngineFixture::makeSampleHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(compute(handle, {0x10, 0x20, 0x30}), QuelmStatus_Ok);
    EXPECT_TRUE(callbackLog().takeErrors().empty());
    auto completedOutputs = callbackLog().completedOutputs;
    std::sort(completedOutputs.begin(), completedOutputs.end());
    EXPECT_EQ(completedOutputs, (std::vector<uint32_t>{0, 1, 2}));
    const std::vector<float> blurred = readImage(handle, 0);
    ASSERT_EQ(blurred.size(), 256u * 128u * 4u);
    for (std::size_t i = 4; i < blurred.size(); ++i)
        ASSERT_EQ(blurred[i], blurred[i % 4]) << i;
}

TEST_F(QuelmHandleTest, QueuesKnownOutputsOnceAndReportsUnknownUidsTogether)
{
    QuelmHandle_* handle = makeSampleHandle();
    ASSERT_NE(handle, nullptr);
    const uint32_t uids[] = {0x10, 0x999, 0x20, 0x10, 0x998};
    EXPECT_EQ(quelmHandlePushOutputs(handle, QUELM_PUSH_OUTPUTS_DEFAULT, uids, 5, nullptr),
              QuelmStatus_InvalidArgument);
    const auto errors = callbackLog().takeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].words, (std::vector<uint32_t>{0x999, 0x998}));

    uint32_t state = 99, queued = 0;
    ASSERT_EQ(quelmHandleGetState(handle, &state, &queued), QuelmStatus_Ok);
    EXPECT_EQ(state, QUELM_HANDLE_IDLE);
    EXPECT_EQ(queued, 2u);
    EXPECT_EQ(quelmHandleFlush(handle), QuelmStatus_Ok);
    ASSERT_EQ(quelmHandleGetState(handle, nullptr, &queued), QuelmStatus_Ok);
    EXPECT_EQ(queued, 0u);
}

TEST_F(QuelmHandleTest, StopFromAnotherThreadEndsTheRunningStartOnly)
{
    QuelmHandle_* handle = makeSampleHandle();
    ASSERT_NE(handle, nullptr);
    const uint32_t uids[] = {0x10, 0x20, 0x30};

    // Idle: a stop request is dropped and the next start computes everything.
    EXPECT_EQ(quelmHandleStop(handle, 0), QuelmStatus_Ok);
    EXPECT_EQ(compute(handle, {0x10, 0x20, 0x30}), QuelmStatus_Ok);
    EXPECT_EQ(callbackLog().completedOutputs.size(), 3u);

    // Running: the stop arrives from another thread while the first output is reported
    // (kept results are delivered at once, in queue order); nothing is delivered after it.
    callbackLog().completedOutputs.clear();
    schedulerLog().onOutput = [](QuelmHandle_* running, uint32_t) {
        std::thread([running] { EXPECT_EQ(quelmHandleStop(running, 0), QuelmStatus_Ok); }).join();
    };
    quelmHandlePushOutputs(handle, QUELM_PUSH_OUTPUTS_DEFAULT, uids, 3, nullptr);
    EXPECT_EQ(quelmHandleStart(handle, 0), QuelmStatus_Stopped);
    EXPECT_EQ(callbackLog().completedOutputs, std::vector<uint32_t>{0});
    EXPECT_TRUE(callbackLog().takeErrors().empty());
}

TEST_F(QuelmHandleTest, CallsFromInsideACallbackMayReadButNotChangeTheComputation)
{
    QuelmHandle_* handle = makeSampleHandle();
    ASSERT_NE(handle, nullptr);
    std::vector<QuelmStatus> inside;
    bool entered = false;
    schedulerLog().onOutput = [&](QuelmHandle_*, uint32_t) {
        if (std::exchange(entered, true))
            return;
        QuelmOutputDesc_ desc;
        uint32_t state = 0;
        const float value = 1.0f;
        inside = {quelmHandleGetOutputDesc(handle, 0, &desc),
                  quelmContextRestoreStates(quelmHandleGetParentContext(handle)),
                  quelmHandleGetState(handle, &state, nullptr),
                  quelmHandleStart(handle, 0),
                  quelmHandleRelease(handle),
                  quelmHandlePushSetInput(handle, 0, 0, QuelmValueType_Float, &value, nullptr),
                  quelmHandleSetMaxNodeSize(handle, 4, 4),
                  static_cast<QuelmStatus>(state)};
    };
    const uint32_t uid = 0x10;
    quelmHandlePushOutputs(handle, QUELM_PUSH_OUTPUTS_DEFAULT, &uid, 1, nullptr);
    quelmHandleStart(handle, 0);
    EXPECT_EQ(inside, (std::vector<QuelmStatus>{QuelmStatus_Ok, QuelmStatus_Ok, QuelmStatus_Ok, QuelmStatus_Busy,
                                                QuelmStatus_Busy, QuelmStatus_Busy, QuelmStatus_Busy,
                                                QUELM_HANDLE_RUNNING}));
}

TEST_F(QuelmHandleTest, PushedInputsLandInTheirParameterWords)
{
    QuelmHandle_* handle = makeSampleHandle();
    ASSERT_NE(handle, nullptr);
    const auto& block = handle->parameterBlock();
    ASSERT_EQ(block.size(), QUELM_CLASS0_WORDS + 8);
    EXPECT_EQ(block[16], 0x3F800000u) << "linked default of input 0x100";
    EXPECT_EQ(block[18], 7u);

    const float scalar[4] = {2.5f};
    const int32_t pair[4] = {-3, 5};
    const float time[4] = {0.75f};
    int user = 0;
    EXPECT_EQ(quelmHandlePushSetInput(handle, 0, 0, QuelmValueType_Float, scalar, &user), QuelmStatus_Ok);
    EXPECT_EQ(quelmHandlePushSetInput(handle, 0, 1, QuelmValueType_Integer2, pair, nullptr), QuelmStatus_Ok);
    EXPECT_EQ(quelmHandlePushSetInput(handle, 0, 4, QuelmValueType_Float, time, nullptr), QuelmStatus_Ok);
    EXPECT_EQ(block[16], std::bit_cast<uint32_t>(2.5f));
    EXPECT_EQ(block[17], 0xFFDDFFDDu) << "the hole next to it is untouched";
    EXPECT_EQ(block[18], static_cast<uint32_t>(-3));
    EXPECT_EQ(block[19], 5u);
    EXPECT_EQ(block[0], std::bit_cast<uint32_t>(0.75f)) << "\"$time\" is class-0 word 0";
    EXPECT_EQ(handle->inputUser(0), &user);

    const uint32_t text[] = {'a', 0xD83D, 0xDE00, 0};
    QuelmTextureInput_ texture{};
    EXPECT_EQ(quelmHandlePushSetInput(handle, 0, 3, QuelmValueType_Text, text, nullptr), QuelmStatus_Ok);
    EXPECT_EQ(handle->text(3), (std::vector<uint32_t>{'a', 0xD83D, 0xDE00}));
    EXPECT_EQ(quelmHandlePushSetInput(handle, 0, 3, QuelmValueType_Text, nullptr, nullptr), QuelmStatus_Ok);
    EXPECT_TRUE(handle->text(3).empty());
    EXPECT_EQ(quelmHandlePushSetInput(handle, 0, 2, QuelmValueType_Image, &texture, nullptr), QuelmStatus_Ok);
    EXPECT_EQ(handle->texture(2), &texture);
    EXPECT_TRUE(callbackLog().takeErrors().empty());

    EXPECT_EQ(quelmHandlePushSetInput(handle, 0, 0, QuelmValueType_Integer, pair, nullptr), QuelmStatus_TypeMismatch);
    EXPECT_EQ(quelmHandlePushSetInput(handle, 0, 5, QuelmValueType_Float, scalar, nullptr),
              QuelmStatus_InvalidArgument);
    EXPECT_EQ(quelmHandlePushSetInput(handle, 0, 0, QuelmValueType_Float, nullptr, nullptr),
              QuelmStatus_InvalidArgument);
    EXPECT_EQ(block[16], std::bit_cast<uint32_t>(2.5f)) << "refused pushes change nothing";
    const std::vector<ReportedError> errors = callbackLog().takeErrors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].message.find("input 0x00000100 takes values of type FLOAT1 (0), not INTEGER1 (4)"),
              std::string::npos)
        << errors[0].message;
}

TEST_F(QuelmHandleTest, MaximumNodeSizeTakesExponentsOrPixels)
{
    QuelmHandle_* handle = makeSampleHandle(); // output 0 is 256 x 128
    ASSERT_NE(handle, nullptr);
    const struct {
        uint32_t maxWidth, maxHeight, width, height;
    } cases[] = {
        {15, 15, 256, 128}, {7, 7, 128, 128}, {6, 10, 64, 128}, {0, 0, 1, 1},
        {64, 100, 64, 64},  {1u << 20, 40, 256, 32}, {0xFFFFFFFFu, 31, 256, 128},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(quelmHandleSetMaxNodeSize(handle, c.maxWidth, c.maxHeight), QuelmStatus_Ok);
        QuelmOutputDesc_ desc;
        ASSERT_EQ(quelmHandleGetOutputDesc(handle, 0, &desc), QuelmStatus_Ok);
        EXPECT_EQ(desc.width, c.width) << c.maxWidth;
        EXPECT_EQ(desc.height, c.height) << c.maxHeight;
    }
}

TEST_F(QuelmHandleTest, KeepsUserDataLabelAndHardResources)
{
    QuelmHardResources_ resources{};
    resources.memoryBudget = 0x80000000u;
    QuelmHandle_* handle = adoptSample(record_, &resources);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->hardResources().memoryBudget, 0x80000000u);

    int owner = 0;
    void* userData = nullptr;
    uint64_t label = 0;
    EXPECT_EQ(quelmHandleSetUserData(handle, &owner), QuelmStatus_Ok);
    EXPECT_EQ(quelmHandleGetUserData(handle, &userData), QuelmStatus_Ok);
    EXPECT_EQ(userData, &owner);
    EXPECT_EQ(quelmHandleSyncSetLabel(handle, 42), QuelmStatus_Ok);
    EXPECT_EQ(quelmHandleSyncGetLabel(handle, &label), QuelmStatus_Ok);
    EXPECT_EQ(label, 42u);

    // A record of the larger size some callers assume: only 112 bytes are read.
    uint8_t larger[120];
    std::memset(larger, 0x11, sizeof larger);
    EXPECT_EQ(quelmHandleSwitchHard(handle, 0, reinterpret_cast<QuelmHardResources_*>(larger), sizeof larger, 0),
              QuelmStatus_Ok);
    EXPECT_EQ(handle->hardResources().memoryBudget, 0x1111111111111111u);
    EXPECT_EQ(quelmHandleSwitchHard(handle, 0, reinterpret_cast<QuelmHardResources_*>(larger), 8, 0), QuelmStatus_Ok);
    EXPECT_EQ(handle->hardResources().memoryBudget, 0u) << "a short record leaves the rest at defaults";

    EXPECT_EQ(quelmHandleTransferCache(handle, handle, 0), QuelmStatus_NotSupported);
    EXPECT_EQ(quelmHandleGetUserData(handle, nullptr), QuelmStatus_InvalidArgument);
    EXPECT_EQ(callbackLog().takeErrors().size(), 2u);
}

TEST_F(QuelmHandleTest, AThrowingErrorCallbackDoesNotEscapeTheEntryPoints)
{
    callbackLog().onError = [](const ReportedError&) { throw std::runtime_error("callback failed"); };
    auto bytes = buildLinkedBuffer(samplePlan()).bytes;
    bytes[0] ^= 0xFF;
    QuelmHandle_* handle = nullptr;
    EXPECT_EQ(quelmHandleInit(&handle, context_, bytes.data(), bytes.size(), nullptr),
              QuelmStatus_InvalidLinkedBuffer);
    EXPECT_EQ(handle, nullptr);

    EngineNodes nodes;
    nodes.push_back(std::make_unique<MixNode>(testHeader(0, true, 0), Texel{}, record_));
    nodes.push_back(std::make_unique<FailingNode>(testHeader(1, true, 0)));
    nodes.push_back(std::make_unique<ValueNode>(testHeader(2, false, 2), std::array<uint32_t, 4>{}, record_));
    handle = adopt(samplePlan(), std::move(nodes));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(compute(handle, {0x10}), QuelmStatus_NotComputed);
    // The refused buffer, the failing node and its output that is not delivered.
    EXPECT_EQ(callbackLog().takeErrors().size(), 3u);
}

} // namespace
} // namespace QuelmEngineTest
