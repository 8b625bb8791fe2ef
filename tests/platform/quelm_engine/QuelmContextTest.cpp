#include "tests/platform/quelm_engine/EngineFixture.h"

namespace QuelmEngineTest {
namespace {

void noCallback() {}

TEST(QuelmContextInit, RefusesOtherApiVersionsAndLeavesNoContext)
{
    auto* context = reinterpret_cast<QuelmContext_*>(0x1234);
    EXPECT_EQ(quelmContextInitImpl(&context, nullptr, 0x2000C, 0), QuelmStatus_UnsupportedApiVersion);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(quelmContextInitImpl(nullptr, nullptr, QUELM_API_VERSION, 0), QuelmStatus_InvalidArgument);

    // The device record (GPU adapter, renderer slot) does not matter to a CPU engine.
    const QuelmDeviceInit_ device{0, 3, nullptr, 0xFFFFFFFFu, 0};
    ASSERT_EQ(quelmContextInitImpl(&context, &device, QUELM_API_VERSION, 0), QuelmStatus_Ok);
    EXPECT_EQ(quelmContextGetOpaqueGraphicsDevice(context), nullptr);
    EXPECT_EQ(quelmContextRestoreStates(context), QuelmStatus_Ok);
    EXPECT_EQ(quelmContextMemoryFree(context, 0), QuelmStatus_Ok);
    EXPECT_EQ(quelmContextRelease(context), QuelmStatus_Ok);
    EXPECT_EQ(quelmContextRelease(context), QuelmStatus_InvalidArgument) << "a released context is unknown";
}

using QuelmContextTest = EngineFixture;

TEST_F(QuelmContextTest, AcceptsItsTwelveCallbackTypesOnly)
{
    const auto callback = reinterpret_cast<QuelmCallbackFn>(&noCallback);
    for (uint32_t type : {2u, 3u, 4u, 5u, 6u, 9u, 10u, 11u, 12u, 14u, 15u}) {
        EXPECT_EQ(quelmContextSetCallback(context_, type, callback), QuelmStatus_Ok) << type;
        EXPECT_EQ(quelmContextSetCallback(context_, type, nullptr), QuelmStatus_Ok) << type;
    }
    for (uint32_t type : {0u, 1u, 7u, 8u, 16u, 0xFFFFFFFFu})
        EXPECT_EQ(quelmContextSetCallback(context_, type, callback), QuelmStatus_InvalidArgument) << type;
    const auto errors = callbackLog().takeErrors();
    ASSERT_EQ(errors.size(), 6u);
    EXPECT_NE(errors.back().message.find("unknown callback type"), std::string::npos);
}

TEST_F(QuelmContextTest, RefusesPointersItDidNotMake)
{
    QuelmHandle_* handle = makeSampleHandle();
    ASSERT_NE(handle, nullptr);
    int somewhere = 0;
    auto* asContext = reinterpret_cast<QuelmContext_*>(handle);
    auto* asHandle = reinterpret_cast<QuelmHandle_*>(context_);
    auto* stray = reinterpret_cast<QuelmHandle_*>(&somewhere);

    EXPECT_EQ(quelmContextRestoreStates(asContext), QuelmStatus_InvalidArgument);
    EXPECT_EQ(quelmContextSetCallback(nullptr, QuelmCallback_Error, nullptr), QuelmStatus_InvalidArgument);
    for (QuelmHandle_* foreign : {asHandle, stray, static_cast<QuelmHandle_*>(nullptr)}) {
        EXPECT_EQ(quelmHandleStart(foreign, 0), QuelmStatus_InvalidArgument);
        EXPECT_EQ(quelmHandleStop(foreign, 0), QuelmStatus_InvalidArgument);
        EXPECT_EQ(quelmHandleGetParentContext(foreign), nullptr);
        EXPECT_EQ(quelmHandleRelease(foreign), QuelmStatus_InvalidArgument);
    }
    EXPECT_EQ(quelmHandleGetParentContext(handle), context_);
    QuelmHandle_* refused = reinterpret_cast<QuelmHandle_*>(0x1);
    const auto bytes = buildLinkedBuffer(samplePlan()).bytes;
    EXPECT_EQ(quelmHandleInit(&refused, asContext, bytes.data(), bytes.size(), nullptr), QuelmStatus_InvalidArgument);
    EXPECT_EQ(refused, nullptr);
}

TEST_F(QuelmContextTest, IsNotReleasedWhileItHasHandles)
{
    QuelmHandle_* handle = makeSampleHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(quelmContextRelease(context_), QuelmStatus_Busy);
    const auto errors = callbackLog().takeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].words, std::vector<uint32_t>{1});
    EXPECT_EQ(quelmHandleGetParentContext(handle), context_) << "both are still alive";
}

} // namespace
} // namespace QuelmEngineTest
