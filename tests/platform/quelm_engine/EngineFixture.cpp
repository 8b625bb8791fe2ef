/*
 * Connects a test to the engine's C interface. SetUp empties the process-wide log, then creates a
 * context and installs callbacks that write to that log under its mutex. Handles made through the
 * fixture are remembered, and TearDown releases them before their context.
 */
#include "tests/platform/quelm_engine/EngineFixture.h"

namespace QuelmEngineTest {

namespace {

void onError(QuelmHandle_* handle, QuelmContext_*, uint64_t wordCount, const uint32_t* words, const char* message)
{
    // Null words give an empty list whatever wordCount says, and a null message becomes an empty
    // string, because a std::string must not be built from null.
    ReportedError error{handle, std::vector<uint32_t>(words, words + (words ? wordCount : 0)), message ? message : ""};
    CallbackLog& log = callbackLog();
    std::function<void(const ReportedError&)> hook;
    {
        std::lock_guard lock(log.mutex);
        log.errors.push_back(error);
        // The hook is copied under the lock and called after it is released. A hook that calls
        // takeErrors would otherwise wait for a mutex its own thread holds.
        hook = log.onError;
    }
    if (hook)
        hook(error);
}

void onOutputCompleted(QuelmHandle_*, uint32_t outputIndex, void*)
{
    std::lock_guard lock(callbackLog().mutex);
    callbackLog().completedOutputs.push_back(outputIndex);
}

void onOutOfMemory(QuelmContext_*, int32_t)
{
    std::lock_guard lock(callbackLog().mutex);
    ++callbackLog().outOfMemory;
}

} // namespace

std::vector<ReportedError> CallbackLog::takeErrors()
{
    std::lock_guard lock(mutex);
    // Leaves the log empty, so a second call returns only what was reported in between.
    return std::exchange(errors, {});
}

CallbackLog& callbackLog()
{
    static CallbackLog log;
    return log;
}

void EngineFixture::SetUp()
{
    CallbackLog& log = callbackLog();
    {
        std::lock_guard lock(log.mutex);
        log.errors.clear();
        log.completedOutputs.clear();
        log.outOfMemory = 0;
        log.onError = nullptr;
    }
    ASSERT_EQ(quelmContextInitImpl(&context_, nullptr, QUELM_API_VERSION, 0), QuelmStatus_Ok);
    ASSERT_NE(context_, nullptr);
    quelmContextSetCallback(context_, QuelmCallback_Error, reinterpret_cast<QuelmCallbackFn>(&onError));
    quelmContextSetCallback(context_, QuelmCallback_OutputCompleted,
                            reinterpret_cast<QuelmCallbackFn>(&onOutputCompleted));
    quelmContextSetCallback(context_, QuelmCallback_OutOfMemory, reinterpret_cast<QuelmCallbackFn>(&onOutOfMemory));
}

void EngineFixture::TearDown()
{
    // The hook may refer to locals of the test body, which has ended by now, so it is dropped
    // before the releases below can report anything.
    callbackLog().onError = nullptr;
    for (QuelmHandle_* handle : handles_) {
        EXPECT_EQ(quelmHandleRelease(handle), QuelmStatus_Ok);
    }
    if (context_) {
        EXPECT_EQ(quelmContextRelease(context_), QuelmStatus_Ok);
    }
}

QuelmHandle_* EngineFixture::makeHandle(const std::vector<uint8_t>& bytes, const QuelmHardResources_* resources)
{
    QuelmHandle_* handle = nullptr;
    const QuelmStatus status = quelmHandleInit(&handle, context_, bytes.data(), bytes.size(), resources);
    // Success and a handle must come together: a refusal that leaves a handle behind fails, and so
    // does a success without one.
    EXPECT_EQ(status == QuelmStatus_Ok, handle != nullptr);
    if (handle)
        handles_.push_back(handle);
    return handle;
}

QuelmHandle_* EngineFixture::makeSampleHandle()
{
    QuelmHandle_* handle = makeHandle(buildLinkedBuffer(samplePlan()).bytes);
    EXPECT_NE(handle, nullptr);
    return handle;
}

} // namespace QuelmEngineTest
